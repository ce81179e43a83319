// The stb_image fallback: used when the platform decoder cannot read a file.
// stb decodes whole frames and, for several formats, reads zeros past the end
// of a truncated file without complaint; the checks here keep both of those
// from turning damaged or hostile files into images. Two of its loaders are
// left out: Softimage PIC (a truncated file dereferences a null pointer in
// the format conversion) and PNM (16-bit files read past the buffer, and the
// header's integers overflow); PNM is read here instead.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "imaging/decode.h"
#include "imaging/decode_internal.h"

#define STBI_NO_STDIO
#define STBI_NO_HDR
#define STBI_NO_LINEAR
// stb's JPEG decoder reads out of bounds on some damaged Huffman data (its
// symbol index is not range-checked), and it only ever sees JPEGs that the
// platform decoder has already rejected, that is, damaged ones. libjpeg-turbo
// and WIC read every JPEG stb would, so the fallback leaves JPEG out.
#define STBI_NO_JPEG
#define STBI_NO_PIC
#define STBI_NO_PNM
// The failure strings are never read here, and one of them is a static
// buffer that every PNG header probe with an unknown chunk writes, from
// whatever thread it runs on.
#define STBI_NO_FAILURE_STRINGS
#define STBI_MAX_DIMENSIONS 65535
// stb's assertions check internal consistency that a hostile file can break
// (a damaged Huffman table trips one); the code after them stays in bounds.
// Release builds compile them out; this keeps debug and fuzz builds the same
// instead of aborting on such files.
#define STBI_ASSERT(x) ((void)0)
#define STB_IMAGE_IMPLEMENTATION
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#endif
#include "stb_image.h"
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

static_assert(STBI_MAX_DIMENSIONS == imagotwin::kMaxImageSide);

namespace imagotwin {

namespace {

enum class StbFormat { Unknown, Png, Bmp, Gif, Psd, Tga };

// The loader stb_image will pick, tested in its own order.
StbFormat stbFormat(const uint8_t* data, size_t size) {
    stbi__context s;
    stbi__start_mem(&s, data, static_cast<int>(size));
    if (stbi__png_test(&s)) return StbFormat::Png;
    if (stbi__bmp_test(&s)) return StbFormat::Bmp;
    if (stbi__gif_test(&s)) return StbFormat::Gif;
    if (stbi__psd_test(&s)) return StbFormat::Psd;
    if (stbi__tga_test(&s)) return StbFormat::Tga;
    return StbFormat::Unknown;
}

// Bytes per pixel that stb holds at its peak, 3-channel conversion included.
int64_t stbBytesPerPixel(StbFormat f) {
    switch (f) {
        case StbFormat::Png: return 16;   // 16-bit RGBA: inflated rows plus output
        case StbFormat::Gif: return 12;   // frame, background, history, conversion
        case StbFormat::Psd: return 11;
        case StbFormat::Tga: return 7;
        case StbFormat::Bmp: return 3;
        case StbFormat::Unknown: break;
    }
    return 16;
}

uint32_t le16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t le32(const uint8_t* p) { return le16(p) | le16(p + 2) << 16; }
uint32_t be16(const uint8_t* p) { return uint32_t(p[0]) << 8 | uint32_t(p[1]); }
uint32_t be32(const uint8_t* p) { return be16(p) << 16 | be16(p + 2); }

bool bmpComplete(const uint8_t* d, size_t n) {
    if (n < 30) return false;
    const int64_t offBits = le32(d + 10);
    const uint32_t hsz = le32(d + 14);
    int64_t w, h, bpp;
    int32_t compression = 0;
    if (hsz == 12) {
        w = le16(d + 18);
        h = le16(d + 20);
        bpp = le16(d + 24);
    } else {
        if (n < 34) return false;
        w = int32_t(le32(d + 18));
        h = int32_t(le32(d + 22));
        bpp = le16(d + 28);
        compression = int32_t(le32(d + 30));
    }
    // stb refuses RLE (1, 2) and codes from 4 up; everything else, negative
    // codes included, it reads as a plain raster.
    if (compression == 1 || compression == 2 || compression >= 4) return true;
    if (w < 1 || h == 0 || bpp < 1 || bpp > 32) return true;
    if (h < 0) h = -h;
    const int64_t stride = (w * bpp + 31) / 32 * 4;
    const int64_t lastRow = (w * bpp + 7) / 8;
    return int64_t(n) >= offBits + stride * (h - 1) + lastRow;
}

// Walks the blocks up to the end of the first image's data.
bool gifComplete(const uint8_t* d, size_t n) {
    if (n < 13) return false;
    size_t pos = 13;
    if (d[10] & 0x80) pos += 3u << ((d[10] & 7) + 1);
    auto skipSubBlocks = [&]() {
        for (;;) {
            if (pos >= n) return false;
            const uint8_t len = d[pos++];
            if (len == 0) return true;
            pos += len;
        }
    };
    for (;;) {
        if (pos >= n) return false;
        const uint8_t b = d[pos++];
        if (b == 0x21) {
            ++pos;
            if (!skipSubBlocks()) return false;
        } else if (b == 0x2C) {
            if (pos + 9 > n) return false;
            const uint8_t flags = d[pos + 8];
            pos += 9;
            if (flags & 0x80) pos += 3u << ((flags & 7) + 1);
            ++pos;  // LZW minimum code size
            return skipSubBlocks();
        } else {
            return true;  // trailer or garbage: stb decides
        }
    }
}

bool tgaComplete(const uint8_t* d, size_t n) {
    if (n < 18) return false;
    const int type = d[2];
    const bool indexed = type == 1 || type == 9;
    const int64_t w = le16(d + 12), h = le16(d + 14);
    const int64_t pixelBytes = (d[16] + 7) / 8;
    int64_t pos = 18 + d[0];
    // stb skips the first-entry field as a byte count before the palette.
    if (indexed) pos += int64_t(le16(d + 3)) + int64_t(le16(d + 5)) * ((d[7] + 7) / 8);
    if (pixelBytes < 1) return true;
    const int64_t pixels = w * h;
    if (type >= 9 && type <= 11) {
        int64_t done = 0;
        while (done < pixels) {
            if (pos >= int64_t(n)) return false;
            const uint8_t hdr = d[pos++];
            const int64_t count = (hdr & 0x7f) + 1;
            pos += (hdr & 0x80) ? pixelBytes : count * pixelBytes;
            done += count;
        }
        return pos <= int64_t(n);
    }
    return int64_t(n) >= pos + pixels * pixelBytes;
}

bool psdComplete(const uint8_t* d, size_t n) {
    if (n < 26) return false;
    const int64_t channels = be16(d + 12), h = be32(d + 14), w = be32(d + 18);
    const int64_t bytes = be16(d + 22) == 16 ? 2 : 1;
    int64_t pos = 26;
    for (int section = 0; section < 3; ++section) {
        if (pos + 4 > int64_t(n)) return false;
        pos += 4 + be32(d + pos);
    }
    if (pos + 2 > int64_t(n)) return false;
    const uint32_t compression = be16(d + pos);
    pos += 2;
    const int64_t read = std::min<int64_t>(channels, 4);
    if (compression == 0) return int64_t(n) >= pos + read * w * h * bytes;
    if (compression != 1) return true;
    // RLE: a table of byte counts per row and channel, then the rows.
    const int64_t table = pos;
    if (table + channels * h * 2 > int64_t(n)) return false;
    int64_t data = 0;
    for (int64_t i = 0; i < read * h; ++i) data += be16(d + table + 2 * i);
    return int64_t(n) >= table + channels * h * 2 + data;
}

bool inputComplete(StbFormat f, const uint8_t* d, size_t n) {
    switch (f) {
        case StbFormat::Bmp: return bmpComplete(d, n);
        case StbFormat::Gif: return gifComplete(d, n);
        case StbFormat::Tga: return tgaComplete(d, n);
        case StbFormat::Psd: return psdComplete(d, n);
        default: return true;  // stb notices truncated PNG data itself
    }
}

// PNM: "P5" (grey) or "P6" (RGB), then width, height and maximum value as
// decimal numbers separated by whitespace and '#' comments, one whitespace
// byte, and the samples: one byte each up to a maximum of 255, two (most
// significant first) up to 65535. Samples are scaled to 0 ... 255.
struct PnmHeader {
    bool rgb = false;
    int32_t width = 0, height = 0;
    uint32_t maxValue = 0;
    size_t dataOffset = 0;
};

bool readPnmHeader(const uint8_t* d, size_t n, PnmHeader& h) {
    if (n < 3 || d[0] != 'P' || (d[1] != '5' && d[1] != '6')) return false;
    h.rgb = d[1] == '6';
    size_t pos = 2;
    auto isSpace = [](uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; };
    auto number = [&](uint32_t limit, uint32_t& out) {
        for (;;) {  // whitespace and comments
            if (pos >= n) return false;
            if (isSpace(d[pos])) {
                ++pos;
            } else if (d[pos] == '#') {
                while (pos < n && d[pos] != '\n' && d[pos] != '\r') ++pos;
            } else {
                break;
            }
        }
        if (d[pos] < '0' || d[pos] > '9') return false;
        uint64_t v = 0;
        while (pos < n && d[pos] >= '0' && d[pos] <= '9') {
            v = v * 10 + uint64_t(d[pos++] - '0');
            if (v > limit) return false;
        }
        out = uint32_t(v);
        return true;
    };
    uint32_t w = 0, ht = 0, maxv = 0;
    if (!isSpace(d[pos]) && d[pos] != '#') return false;
    if (!number(uint32_t(INT32_MAX), w) || !number(uint32_t(INT32_MAX), ht) || !number(65535, maxv)) return false;
    if (w < 1 || ht < 1 || maxv < 1) return false;
    if (pos >= n || !isSpace(d[pos])) return false;
    h.width = int32_t(w);
    h.height = int32_t(ht);
    h.maxValue = maxv;
    h.dataOffset = pos + 1;
    return true;
}

bool pnmDecode(const uint8_t* d, size_t n, const PnmHeader& h, FrameSink& sink) {
    const int channels = h.rgb ? 3 : 1;
    const size_t sampleBytes = h.maxValue > 255 ? 2 : 1;
    const uint64_t rowBytes = uint64_t(h.width) * uint64_t(channels) * sampleBytes;
    if (rowBytes / sampleBytes / uint64_t(channels) != uint64_t(h.width)) return false;
    const uint64_t available = n - h.dataOffset;
    if (rowBytes == 0 || available / rowBytes < uint64_t(h.height)) return false;  // truncated
    if (!sink.setSourceSize(h.width, h.height)) return false;
    const int64_t rowPixels = int64_t(h.width) * channels;
    if (!sink.reserve(rowPixels, h.width, h.height)) return false;
    if (!sink.begin(h.width, h.height, h.rgb ? RowFormat::Rgb : RowFormat::Grey)) return false;
    std::vector<uint8_t> row(static_cast<size_t>(rowPixels));
    const uint8_t* p = d + h.dataOffset;
    const uint32_t maxv = h.maxValue;
    for (int32_t y = 0; y < h.height; ++y) {
        if ((y & 255) == 0 && sink.cancelled()) return false;
        if (sampleBytes == 1 && maxv == 255) {
            std::memcpy(row.data(), p, row.size());
        } else {
            for (size_t i = 0; i < row.size(); ++i) {
                const uint32_t v = sampleBytes == 2 ? uint32_t(p[2 * i]) << 8 | p[2 * i + 1] : p[i];
                // Out-of-range samples count as the maximum; the rest scale
                // to 0 ... 255, half away from zero.
                row[i] = uint8_t((uint64_t(std::min(v, maxv)) * 255 * 2 + maxv) / (2 * uint64_t(maxv)));
            }
        }
        sink.row(row.data());
        p += rowBytes;
    }
    return sink.complete();
}

}  // namespace

bool stbProbe(const uint8_t* data, size_t size, int32_t& w, int32_t& h) {
    if (size == 0 || size > size_t(INT_MAX)) return false;
    PnmHeader pnm;
    if (readPnmHeader(data, size, pnm)) {
        w = pnm.width;
        h = pnm.height;
        return true;
    }
    int x = 0, y = 0, comp = 0;
    if (!stbi_info_from_memory(data, static_cast<int>(size), &x, &y, &comp) || x < 1 || y < 1) return false;
    w = x;
    h = y;
    return true;
}

bool stbDecode(const uint8_t* data, size_t size, FrameSink& sink) {
    if (size == 0 || size > size_t(INT_MAX)) return false;
    PnmHeader pnm;
    if (readPnmHeader(data, size, pnm)) return pnmDecode(data, size, pnm, sink);
    int32_t w = 0, h = 0;
    if (!stbProbe(data, size, w, h)) return false;
    const StbFormat format = stbFormat(data, size);
    if (!inputComplete(format, data, size)) return false;
    if (!sink.setSourceSize(w, h)) return false;
    // stb holds the whole frame; the sink delivers it from there.
    if (!sink.reserve(int64_t(w) * h * stbBytesPerPixel(format), w, h)) return false;
    int x = 0, y = 0, comp = 0;
    std::unique_ptr<stbi_uc, void (*)(void*)> px(
        stbi_load_from_memory(data, static_cast<int>(size), &x, &y, &comp, 3), stbi_image_free);
    if (!px || x != w || y != h) return false;
    if (!sink.begin(w, h, RowFormat::Rgb)) return false;
    for (int32_t row = 0; row < h; ++row) sink.row(px.get() + size_t(row) * size_t(w) * 3);
    return sink.complete();
}

}  // namespace imagotwin
