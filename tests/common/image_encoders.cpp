/*
 * Turns a Picture into byte-exact image files (PNG, PNM, TGA, GIF, TIFF and JPEG) and patches the
 * size fields of such files to make headers that claim other dimensions. Small little- and
 * big-endian writers at the top feed every hand-written encoder. PNG rows go through zlib and each
 * chunk gets zlib's crc32, GIF emits only 9-bit literal LZW codes, and JPEG is handed to
 * stb_image_write through a callback that appends to the output. The with*Size helpers patch fixed
 * offsets that depend on the exact layouts these encoders write, so a change in an encoder's
 * header layout must be matched there.
 */
#include "common/image_encoders.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <stdexcept>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#endif
#include "stb_image_write.h"
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace imagotwin::testing {

namespace {

// Keeps only the low 16 bits of v, low byte first; put32le builds on it by writing the low half,
// then the high half.
void put16le(Bytes& b, uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
void put32le(Bytes& b, uint32_t v) {
    put16le(b, v & 0xFFFF);
    put16le(b, v >> 16);
}
void put32be(Bytes& b, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) b.push_back(uint8_t(v >> s));
}
// Overwrites four bytes already in the buffer, so existing headers can be patched in place.
void set32be(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (24 - 8 * i));
}

}  // namespace

// ---- PNG ------------------------------------------------------------------

namespace {

// The length counts only the data, while the CRC covers the type and the data but not the length,
// which is why start is taken after the length. An empty IEND comes out as 12 bytes: a zero
// length, the type and the CRC.
void pngChunk(Bytes& out, const char* type, const Bytes& data) {
    put32be(out, uint32_t(data.size()));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    put32be(out, uint32_t(crc32(0, &out[start], uInt(out.size() - start))));
}

}  // namespace

Bytes encodePng(const Picture& p, PngKind kind, bool interlaced) {
    int channels = 3, depth = 8, colourType = 2;
    switch (kind) {
        case PngKind::Grey8: channels = 1, colourType = 0; break;
        case PngKind::Grey16: channels = 1, colourType = 0, depth = 16; break;
        case PngKind::Rgb8: break;
        case PngKind::Rgb16: depth = 16; break;
        case PngKind::Rgba8: channels = 4, colourType = 6; break;
        case PngKind::GreyAlpha8: channels = 2, colourType = 4; break;
        case PngKind::Palette8: channels = 1, colourType = 3; break;
    }
    // Palette entries are numbered in order of first appearance. The key is all four RGBA bytes,
    // so one colour at two alpha levels takes two entries. A 257th distinct key throws before any
    // output is made.
    std::map<uint32_t, uint8_t> index;
    Bytes plte, trns;
    if (kind == PngKind::Palette8) {
        for (size_t i = 0; i < p.rgba.size(); i += 4) {
            uint32_t key;
            std::memcpy(&key, &p.rgba[i], 4);
            if (index.count(key)) continue;
            if (index.size() == 256) throw std::runtime_error("too many colours for a palette");
            const uint8_t n = uint8_t(index.size());
            index[key] = n;
            plte.insert(plte.end(), &p.rgba[i], &p.rgba[i] + 3);
            trns.push_back(p.rgba[i + 3]);
        }
    }
    // Appends one pixel in the layout of the chosen kind. The grey kinds read only the red byte,
    // and GreyAlpha8 pairs red with alpha.
    auto sample = [&](int x, int y, Bytes& row) {
        const uint8_t* px = p.at(x, y);
        auto put = [&](uint8_t v) {
            row.push_back(v);
            if (depth == 16) row.push_back(v);  // v * 257
        };
        switch (kind) {
            case PngKind::Grey8:
            case PngKind::Grey16: put(px[0]); break;
            case PngKind::Rgb8:
            case PngKind::Rgb16: put(px[0]), put(px[1]), put(px[2]); break;
            case PngKind::Rgba8: put(px[0]), put(px[1]), put(px[2]), put(px[3]); break;
            case PngKind::GreyAlpha8: put(px[0]), put(px[3]); break;
            case PngKind::Palette8: {
                uint32_t key;
                std::memcpy(&key, px, 4);
                row.push_back(index[key]);
                break;
            }
        }
    };
    Bytes raw;
    // Each row of a pass starts with filter byte 0. A pass whose first column or row lies outside
    // the picture adds nothing. In a 3 x 3 picture, pass 0 adds one row holding pixel (0,0), while
    // passes 1 (x0 = 4) and 2 (y0 = 4) add no bytes.
    auto addImage = [&](int x0, int y0, int dx, int dy) {
        for (int y = y0; y < p.h; y += dy) {
            if (x0 >= p.w) break;
            raw.push_back(0);  // filter: none
            for (int x = x0; x < p.w; x += dx) sample(x, y, raw);
        }
    };
    if (!interlaced) {
        addImage(0, 0, 1, 1);
    } else {
        // The seven Adam7 passes of the PNG standard, as start column, start row, column step and
        // row step.
        static const int xs[7] = {0, 4, 0, 2, 0, 1, 0}, ys[7] = {0, 0, 4, 0, 2, 0, 1};
        static const int dxs[7] = {8, 8, 4, 4, 2, 2, 1}, dys[7] = {8, 8, 8, 4, 4, 2, 2};
        for (int pass = 0; pass < 7; ++pass) addImage(xs[pass], ys[pass], dxs[pass], dys[pass]);
    }
    uLongf zsize = compressBound(uLong(raw.size()));
    Bytes z(zsize);
    if (compress2(z.data(), &zsize, raw.data(), uLong(raw.size()), 1) != Z_OK) throw std::runtime_error("zlib");
    z.resize(zsize);

    // The PNG signature. In IHDR, the three bytes after depth and colour type are compression,
    // filter and interlace method.
    Bytes out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    Bytes ihdr;
    put32be(ihdr, uint32_t(p.w));
    put32be(ihdr, uint32_t(p.h));
    ihdr.push_back(uint8_t(depth));
    ihdr.push_back(uint8_t(colourType));
    ihdr.push_back(0);
    ihdr.push_back(0);
    ihdr.push_back(interlaced ? 1 : 0);
    pngChunk(out, "IHDR", ihdr);
    if (kind == PngKind::Palette8) {
        pngChunk(out, "PLTE", plte);
        // tRNS is written only when some palette entry is not fully opaque.
        if (std::any_of(trns.begin(), trns.end(), [](uint8_t a) { return a != 255; })) pngChunk(out, "tRNS", trns);
    }
    pngChunk(out, "IDAT", z);
    pngChunk(out, "IEND", {});
    (void)channels;
    return out;
}

// The offsets fit the layout written above and in pngHeaderOnly: IHDR's type sits at 12, width at
// 16, height at 20, and its CRC at 29 covers the 17 bytes of type and data. Only the header
// changes, so IDAT still holds the old pixels.
Bytes withPngSize(Bytes png, uint32_t w, uint32_t h) {
    set32be(&png[16], w);
    set32be(&png[20], h);
    set32be(&png[29], uint32_t(crc32(0, &png[12], 17)));
    return png;
}

// ---- BMP, PNM, TGA ---------------------------------------------------------

Bytes withBmpSize(Bytes bmp, int32_t w, int32_t h) {
    // Width and height sit at offsets 18 and 22, in the info header that follows the 14-byte file
    // header.
    std::memcpy(&bmp[18], &w, 4);  // the test machines are little-endian
    std::memcpy(&bmp[22], &h, 4);
    return bmp;
}

// The comment line in the header tests that readers skip comments. Grey output takes the red byte
// of each pixel.
Bytes encodePnm(const Picture& p, bool grey) {
    const std::string header = std::string(grey ? "P5" : "P6") + "\n# made by a test\n" + std::to_string(p.w) + " " +
                               std::to_string(p.h) + "\n255\n";
    Bytes b(header.begin(), header.end());
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x) {
            const uint8_t* px = p.at(x, y);
            if (grey)
                b.push_back(px[0]);
            else
                b.insert(b.end(), px, px + 3);
        }
    return b;
}

Bytes encodeTga(const Picture& p, bool rle) {
    Bytes b(18, 0);
    // Image type 10 is run-length true colour and 2 is uncompressed true colour. Pixel depth is
    // 24, stored as BGR.
    b[2] = rle ? 10 : 2;
    b[12] = uint8_t(p.w);
    b[13] = uint8_t(p.w >> 8);
    b[14] = uint8_t(p.h);
    b[15] = uint8_t(p.h >> 8);
    b[16] = 24;
    b[17] = 0x20;  // top-left origin
    auto bgr = [&](size_t i, Bytes& out) {
        const uint8_t* px = &p.rgba[4 * i];
        out.push_back(px[2]);
        out.push_back(px[1]);
        out.push_back(px[0]);
    };
    const size_t n = size_t(p.w) * size_t(p.h);
    if (!rle) {
        for (size_t i = 0; i < n; ++i) bgr(i, b);
        return b;
    }
    // Only run packets are written, never raw ones: the high bit is set and the low seven bits
    // hold run - 1, so a run spans at most 128 pixels. Three equal pixels and then one other give
    // 0x82 and BGR, then 0x80 and BGR. Alpha is ignored when comparing.
    for (size_t i = 0; i < n;) {
        size_t run = 1;
        while (i + run < n && run < 128 && std::memcmp(&p.rgba[4 * i], &p.rgba[4 * (i + run)], 3) == 0) ++run;
        b.push_back(uint8_t(0x80 | (run - 1)));
        bgr(i, b);
        i += run;
    }
    return b;
}

// ---- GIF ------------------------------------------------------------------

// LZW without compression: only literal codes at 9 bits, with a clear code
// often enough that the decoder's table never grows to 10-bit codes.
Bytes encodeGif(const Picture& p, bool interlaced) {
    // Keys pack only RGB, so alpha is ignored. The table is padded with zero bytes to the 256
    // entries the header announces.
    std::map<uint32_t, uint8_t> index;
    Bytes palette;
    for (size_t i = 0; i < p.rgba.size(); i += 4) {
        const uint32_t key = uint32_t(p.rgba[i]) | uint32_t(p.rgba[i + 1]) << 8 | uint32_t(p.rgba[i + 2]) << 16;
        if (index.count(key)) continue;
        if (index.size() == 256) throw std::runtime_error("too many colours for GIF");
        const uint8_t n = uint8_t(index.size());
        index[key] = n;
        palette.insert(palette.end(), &p.rgba[i], &p.rgba[i] + 3);
    }
    palette.resize(256 * 3, 0);

    Bytes b = {'G', 'I', 'F', '8', '9', 'a'};
    put16le(b, uint16_t(p.w));
    put16le(b, uint16_t(p.h));
    b.push_back(0xF7);  // global table of 256 entries
    b.push_back(0);
    b.push_back(0);
    b.insert(b.end(), palette.begin(), palette.end());
    // One image descriptor at (0,0) covering the whole screen, with no local colour table; 0x40
    // marks it as interlaced.
    b.push_back(0x2C);
    put16le(b, 0);
    put16le(b, 0);
    put16le(b, uint16_t(p.w));
    put16le(b, uint16_t(p.h));
    b.push_back(interlaced ? 0x40 : 0);
    b.push_back(8);  // minimum code size

    std::vector<int> rows;
    if (!interlaced) {
        for (int y = 0; y < p.h; ++y) rows.push_back(y);
    } else {
        // The four GIF interlace passes, as start row and row step.
        static const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
        for (int pass = 0; pass < 4; ++pass)
            for (int y = start[pass]; y < p.h; y += step[pass]) rows.push_back(y);
    }
    Bytes data;
    uint32_t acc = 0;
    int bits = 0;
    // Codes are packed least significant bit first, 9 bits each. After each call, acc holds fewer
    // than 8 pending bits.
    auto code = [&](uint32_t c) {
        acc |= c << bits;
        bits += 9;
        while (bits >= 8) {
            data.push_back(uint8_t(acc));
            acc >>= 8;
            bits -= 8;
        }
    };
    int sinceClear = 0;
    code(256);
    for (int y : rows)
        for (int x = 0; x < p.w; ++x) {
            // After a clear, the table holds 258 entries. 250 literals add at most 249 more,
            // leaving the next free slot at 507, below 512, so the decoder stays at 9 bits.
            if (sinceClear == 250) {
                code(256);
                sinceClear = 0;
            }
            const uint8_t* px = p.at(x, y);
            code(index[uint32_t(px[0]) | uint32_t(px[1]) << 8 | uint32_t(px[2]) << 16]);
            ++sinceClear;
        }
    // 257 is the end code. Any pending bits are flushed as one last partial byte.
    code(257);
    if (bits > 0) data.push_back(uint8_t(acc));
    // Data goes out in sub-blocks of at most 255 bytes, each led by its length. A zero-length
    // block ends the image and 0x3B ends the file.
    for (size_t i = 0; i < data.size(); i += 255) {
        const size_t n = std::min<size_t>(255, data.size() - i);
        b.push_back(uint8_t(n));
        b.insert(b.end(), data.begin() + std::ptrdiff_t(i), data.begin() + std::ptrdiff_t(i + n));
    }
    b.push_back(0);
    b.push_back(0x3B);
    return b;
}

Bytes withGifSize(Bytes gif, uint16_t w, uint16_t h) {
    // The descriptor follows the 13-byte header and the 768 palette bytes. Its width is at +5 and
    // its height at +7, after the separator and the left and top fields. memcpy writes native byte
    // order.
    const size_t desc = 13 + 256 * 3;  // the encoder's layout
    std::memcpy(&gif[6], &w, 2);
    std::memcpy(&gif[8], &h, 2);
    std::memcpy(&gif[desc + 5], &w, 2);
    std::memcpy(&gif[desc + 7], &h, 2);
    return gif;
}

// ---- TIFF -----------------------------------------------------------------

namespace {

// Layout: an 8-byte header, then an IFD of 10 entries (2 + 120 + 4 = 126 bytes), then three 16-bit
// bits-per-sample values at offset 134, then the strip at 140.
Bytes tiffFile(uint32_t w, uint32_t h, const Bytes& pixels) {
    // Header, IFD right after it, then the bits-per-sample array and the strip.
    const uint16_t entries = 10;
    const uint32_t ifdSize = 2 + entries * 12 + 4;
    const uint32_t bpsOffset = 8 + ifdSize;
    const uint32_t stripOffset = bpsOffset + 6;
    Bytes b = {'I', 'I', 42, 0};
    put32le(b, 8);
    put16le(b, entries);
    auto entry = [&](uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
        put16le(b, tag);
        put16le(b, type);
        put32le(b, count);
        // A single 16-bit value sits in the first two bytes of the 4-byte value field, padded with
        // zero. Every other value is written as 32 bits.
        if (type == 3 && count == 1) {
            put16le(b, value);
            put16le(b, 0);
        } else {
            put32le(b, value);
        }
    };
    // Entries go in ascending tag order, with one strip holding every row.
    entry(256, 4, 1, w);
    entry(257, 4, 1, h);
    entry(258, 3, 3, bpsOffset);
    entry(259, 3, 1, 1);
    entry(262, 3, 1, 2);
    entry(273, 4, 1, stripOffset);
    entry(277, 3, 1, 3);
    entry(278, 4, 1, h);
    entry(279, 4, 1, uint32_t(size_t(w) * h * 3));
    entry(284, 3, 1, 1);
    // A next-IFD offset of zero ends the chain.
    put32le(b, 0);
    put16le(b, 8);
    put16le(b, 8);
    put16le(b, 8);
    b.insert(b.end(), pixels.begin(), pixels.end());
    return b;
}

}  // namespace

Bytes encodeTiff(const Picture& p) { return tiffFile(uint32_t(p.w), uint32_t(p.h), p.rgb()); }

// The header's byte count and size describe w x h, but only 300 bytes of pixels follow.
Bytes tiffClaimingSize(uint32_t w, uint32_t h) { return tiffFile(w, h, Bytes(300, 0x80)); }

// ---- JPEG -----------------------------------------------------------------

Bytes encodeJpeg(const Picture& p, int quality) {
    Bytes out;
    const std::vector<uint8_t> rgb = p.rgb();
    // The callback may be called several times, and each call appends its chunk. Alpha is dropped
    // through rgb().
    stbi_write_jpg_to_func(
        [](void* ctx, void* data, int size) {
            auto* o = static_cast<Bytes*>(ctx);
            o->insert(o->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
        },
        &out, p.w, p.h, 3, rgb.data(), quality);
    return out;
}

Bytes withJpegSize(Bytes jpeg, uint16_t w, uint16_t h) {
    // Walks segments from just after SOI at offset 2. A segment's length counts its own two length
    // bytes but not the marker, hence i += 2 + len. The walk stops at the first byte that is not
    // 0xFF.
    for (size_t i = 2; i + 9 < jpeg.size();) {
        if (jpeg[i] != 0xFF) break;
        const uint8_t marker = jpeg[i + 1];
        const size_t len = size_t(jpeg[i + 2]) << 8 | jpeg[i + 3];
        // Frame markers C0 to CF, leaving out C4, C8 and CC. After the marker and length comes one
        // precision byte, then height and width, big-endian, at i + 5 to i + 8.
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
            jpeg[i + 5] = uint8_t(h >> 8);
            jpeg[i + 6] = uint8_t(h);
            jpeg[i + 7] = uint8_t(w >> 8);
            jpeg[i + 8] = uint8_t(w);
            return jpeg;
        }
        i += 2 + len;
    }
    throw std::runtime_error("no SOF marker");
}

// ---- helpers --------------------------------------------------------------

Bytes firstBytes(const Bytes& b, size_t n) { return Bytes(b.begin(), b.begin() + std::ptrdiff_t(std::min(n, b.size()))); }

// mt19937 is fully specified by the standard, so a seed gives the same bytes everywhere. Each byte
// is the low 8 bits of one draw.
Bytes randomBytes(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes b(n);
    for (auto& v : b) v = uint8_t(rng());
    return b;
}

}  // namespace imagotwin::testing
