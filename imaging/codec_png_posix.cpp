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
    png_set_user_limits(st.png, uint32_t(kMaxImageSide), uint32_t(kMaxImageSide));
    png_set_chunk_malloc_max(st.png, 8u << 20);
    return true;
}

bool probe(PngState& st, int32_t& w, int32_t& h) {
    if (setjmp(png_jmpbuf(st.png))) return false;
    png_read_info(st.png, st.info);
    const png_uint_32 pw = png_get_image_width(st.png, st.info), ph = png_get_image_height(st.png, st.info);
    if (!imageSizeAllowed(pw, ph)) return false;
    w = int32_t(pw);
    h = int32_t(ph);
    return true;
}

bool decode(PngState& st, FrameSink& sink) {
    png_structp png = st.png;
    png_infop info = st.info;
    if (setjmp(png_jmpbuf(png))) return false;
    png_read_info(png, info);
    const png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
    if (w > uint32_t(kMaxImageSide) || h > uint32_t(kMaxImageSide)) return false;
    if (!sink.setSourceSize(int32_t(w), int32_t(h))) return false;

    const int colorType = png_get_color_type(png, info);
    const int bitDepth = png_get_bit_depth(png, info);
    if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (bitDepth == 16) png_set_scale_16(png);
    png_set_strip_alpha(png);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);

    const int channels = png_get_channels(png, info);
    const size_t rowBytes = png_get_rowbytes(png, info);
    if ((channels != 1 && channels != 3) || rowBytes != size_t(w) * size_t(channels)) return false;
    if (!sink.begin(int32_t(w), int32_t(h), channels == 1 ? RowFormat::Grey : RowFormat::Rgb)) return false;

    if (passes == 1) {
        st.row.resize(rowBytes);
        for (png_uint_32 y = 0; y < h; ++y) {
            png_read_row(png, st.row.data(), nullptr);
            sink.row(st.row.data());
        }
    } else {
        // Left uninitialised on purpose: pages are only touched as rows arrive,
        // so a truncated file with a large header costs little memory.
        st.frame.reset(new uint8_t[rowBytes * h]);
        for (int pass = 0; pass < passes; ++pass)
            for (png_uint_32 y = 0; y < h; ++y) png_read_row(png, st.frame.get() + rowBytes * y, nullptr);
        for (png_uint_32 y = 0; y < h; ++y) sink.row(st.frame.get() + rowBytes * y);
    }
    return sink.complete();
}

bool matches(const uint8_t* d, size_t n) {
    static const uint8_t sig[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    return n >= 8 && std::memcmp(d, sig, 8) == 0;
}

bool probePng(const uint8_t* data, size_t size, int32_t& w, int32_t& h) {
    PngState st;
    return open(st, data, size) && probe(st, w, h);
}

bool decodePng(const uint8_t* data, size_t size, FrameSink& sink) {
    PngState st;
    return open(st, data, size) && decode(st, sink);
}

}  // namespace

const Codec kPngCodec = {"png", matches, probePng, decodePng};

}  // namespace imagotwin::posix
