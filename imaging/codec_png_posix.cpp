// PNG through libpng, read row by row from memory. Palette, low bit depths and
// 16-bit samples become 8-bit grey or RGB; alpha is dropped with the colours
// kept as stored. Interlaced files need the whole frame before the first
// complete row exists.
#include <csetjmp>
#include <cstring>
#include <memory>
#include <vector>

#include <png.h>

#include "imaging/codecs_posix.h"
#include "imaging/decode.h"

namespace imagotwin::posix {

namespace {

struct MemoryReader {
    const uint8_t* data;
    size_t size;
    size_t pos = 0;
};

void readData(png_structp png, png_bytep out, png_size_t length) {
    auto* r = static_cast<MemoryReader*>(png_get_io_ptr(png));
    if (length > r->size - r->pos) png_error(png, "truncated");
    std::memcpy(out, r->data + r->pos, length);
    r->pos += length;
}

[[noreturn]] void onError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void onWarning(png_structp, png_const_charp) {}

// Owned outside the frame that calls setjmp.
struct PngState {
    png_structp png = nullptr;
    png_infop info = nullptr;
    MemoryReader reader{nullptr, 0};
    std::vector<uint8_t> row;
    std::unique_ptr<uint8_t[]> frame;  // interlaced files only
    ~PngState() {
        if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    }
};

bool open(PngState& st, const uint8_t* data, size_t size) {
    st.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, onError, onWarning);
    if (!st.png) return false;
    st.info = png_create_info_struct(st.png);
    if (!st.info) return false;
    st.reader = MemoryReader{data, size};
    png_set_read_fn(st.png, &st.reader, readData);
    // A wrong chunk checksum with intact data still reads, as it did when
    // such files went on to the fallback, which never checks them.
    png_set_crc_action(st.png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
    // The size is limited by the decode budget, not by libpng's default caps.
    png_set_user_limits(st.png, 0x7fffffffu, 0x7fffffffu);
    png_set_chunk_malloc_max(st.png, 8u << 20);
    return true;
}

bool decode(PngState& st, FrameSink& sink) {
    png_structp png = st.png;
    png_infop info = st.info;
    if (setjmp(png_jmpbuf(png))) return false;
    png_read_info(png, info);
    const png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
    if (w > 0x7fffffffu || h > 0x7fffffffu) return false;
    if (!sink.setSourceSize(int32_t(w), int32_t(h))) return false;
    const int64_t storedRowBytes = (int64_t(w) * png_get_channels(png, info) * png_get_bit_depth(png, info) + 7) / 8;

    const int colorType = png_get_color_type(png, info);
    const int bitDepth = png_get_bit_depth(png, info);
    if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (bitDepth == 16) png_set_scale_16(png);
    png_set_strip_alpha(png);
    const int passes = png_set_interlace_handling(png);

    // Reserved before png_read_update_info, which allocates libpng's row
    // buffers: a header claiming a billion-pixel row must be refused by the
    // budget before anything of that size exists. libpng's current and
    // previous stored rows and its transformed row, our row, zlib's window;
    // an interlaced file also the whole frame.
    const int expectedChannels = (colorType & PNG_COLOR_MASK_COLOR) ? 3 : 1;
    const int64_t expectedRowBytes = int64_t(w) * expectedChannels;
    const int64_t codecBytes = 3 * (storedRowBytes + 16) + 2 * expectedRowBytes + (int64_t(1) << 20) +
                               (passes > 1 ? expectedRowBytes * int64_t(h) : 0);
    if (!sink.reserve(codecBytes, int32_t(w), int32_t(h))) return false;
    png_read_update_info(png, info);

    const int channels = png_get_channels(png, info);
    const size_t rowBytes = png_get_rowbytes(png, info);
    if (channels != expectedChannels || int64_t(rowBytes) != expectedRowBytes) return false;
    if (!sink.begin(int32_t(w), int32_t(h), channels == 1 ? RowFormat::Grey : RowFormat::Rgb)) return false;

    if (passes == 1) {
        st.row.resize(rowBytes);
        for (png_uint_32 y = 0; y < h; ++y) {
            if ((y & 63) == 0 && sink.cancelled()) return false;
            png_read_row(png, st.row.data(), nullptr);
            sink.row(st.row.data());
        }
    } else {
        // Left uninitialised on purpose: pages are only touched as rows arrive,
        // so a truncated file with a large header costs little memory.
        st.frame.reset(new uint8_t[rowBytes * h]);
        for (int pass = 0; pass < passes; ++pass) {
            if (sink.cancelled()) return false;
            for (png_uint_32 y = 0; y < h; ++y) png_read_row(png, st.frame.get() + rowBytes * y, nullptr);
        }
        for (png_uint_32 y = 0; y < h; ++y) sink.row(st.frame.get() + rowBytes * y);
    }
    return sink.complete();
}

bool matches(const uint8_t* d, size_t n) {
    static const uint8_t sig[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    return n >= 8 && std::memcmp(d, sig, 8) == 0;
}

// The size from IHDR, which must be the first chunk. libpng's own header
// reading goes on to the first IDAT and fails on a file cut before it.
bool probePng(const uint8_t* data, size_t size, int32_t& w, int32_t& h) {
    if (size < 8 + 8 + 13 || std::memcmp(data + 8, "\0\0\0\x0dIHDR", 8) != 0) return false;
    auto be32 = [&](size_t at) {
        return uint32_t(data[at]) << 24 | uint32_t(data[at + 1]) << 16 | uint32_t(data[at + 2]) << 8 | data[at + 3];
    };
    const uint32_t pw = be32(16), ph = be32(20);
    if (pw < 1 || ph < 1 || pw > 0x7fffffffu || ph > 0x7fffffffu) return false;
    w = int32_t(pw);
    h = int32_t(ph);
    return true;
}

bool decodePng(const uint8_t* data, size_t size, FrameSink& sink) {
    PngState st;
    return open(st, data, size) && decode(st, sink);
}

}  // namespace

const Codec kPngCodec = {"png", matches, probePng, decodePng};

}  // namespace imagotwin::posix
