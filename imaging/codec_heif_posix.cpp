// HEIF/HEIC (and whatever else libheif reads, such as AVIF) through libheif:
// the primary image, with the rotation and mirroring the file asks for, as
// 8-bit interleaved RGB.
#include <cstring>
#include <memory>
#include <mutex>

#include <libheif/heif.h>

#include "imaging/codecs_posix.h"
#include "imaging/decode.h"

namespace imagotwin::posix {

namespace {

// Decodes HEIF-family files held in memory through libheif. The deleter types let unique_ptr
// release each libheif object on every early return. openPrimary sets up a context over the
// caller's bytes and fetches the primary image handle. Both probeHeif, which reads only the
// handle's size, and decodeHeif use it; decodeHeif reserves memory from the sink, decodes to 8-bit
// interleaved RGB and feeds the rows to the sink.
struct ContextDeleter {
    void operator()(heif_context* c) const { heif_context_free(c); }
};
struct HandleDeleter {
    void operator()(heif_image_handle* h) const { heif_image_handle_release(h); }
};
struct ImageDeleter {
    void operator()(heif_image* i) const { heif_image_release(i); }
};
struct OptionsDeleter {
    void operator()(heif_decoding_options* o) const { heif_decoding_options_free(o); }
};

// ctx is declared before handle, so the handle is released before the context it came from is
// freed.
struct Primary {
    std::unique_ptr<heif_context, ContextDeleter> ctx;
    std::unique_ptr<heif_image_handle, HandleDeleter> handle;
};

bool openPrimary(const uint8_t* data, size_t size, Primary& p) {
    // Registers the built-in codecs once, before any worker thread looks them
    // up; the registration lives as long as the process.
    static std::once_flag initialised;
    std::call_once(initialised, [] { heif_init(nullptr); });
    p.ctx.reset(heif_context_alloc());
    if (!p.ctx) return false;
    // The context reads the caller's buffer without copying, so data must outlive p; both callers
    // use p only within their own call.
    if (heif_context_read_from_memory_without_copy(p.ctx.get(), data, size, nullptr).code != heif_error_Ok)
        return false;
    // p takes ownership of the handle only after the call succeeds; on failure it holds just the
    // context.
    heif_image_handle* h = nullptr;
    if (heif_context_get_primary_image_handle(p.ctx.get(), &h).code != heif_error_Ok) return false;
    p.handle.reset(h);
    return true;
}

bool matches(const uint8_t* d, size_t n) {
    // Requires the ftyp tag at offset 4, then lets libheif judge at most the first 64 bytes; any
    // answer other than heif_filetype_no counts as a match.
    return n >= 12 && std::memcmp(d + 4, "ftyp", 4) == 0 && heif_check_filetype(d, int(n > 64 ? 64 : n)) != heif_filetype_no;
}

bool probeHeif(const uint8_t* data, size_t size, int32_t& w, int32_t& h) {
    Primary p;
    if (!openPrimary(data, size, p)) return false;
    const int pw = heif_image_handle_get_width(p.handle.get()), ph = heif_image_handle_get_height(p.handle.get());
    // Images with no pixels are refused.
    if (pw < 1 || ph < 1) return false;
    w = pw;
    h = ph;
    return true;
}

bool decodeHeif(const uint8_t* data, size_t size, FrameSink& sink) {
    Primary p;
    if (!openPrimary(data, size, p)) return false;
    const int sw = heif_image_handle_get_width(p.handle.get()), sh = heif_image_handle_get_height(p.handle.get());
    if (!sink.setSourceSize(sw, sh)) return false;
    // libheif decodes the whole image: its YCbCr planes (up to 16 bits) and
    // the interleaved RGB result.
    if (!sink.reserve(int64_t(sw) * sh * (6 + 3) + (int64_t(4) << 20), sw, sh)) return false;
    // The reservation above, for a 4000 x 3000 image: 12,000,000 pixels x 9 bytes = 108,000,000
    // bytes, plus 4 MiB.
    std::unique_ptr<heif_decoding_options, OptionsDeleter> options(heif_decoding_options_alloc());
    if (!options) return false;
    // Images deeper than 8 bits are asked to come out at 8 bits per sample; the range check below
    // refuses any that do not.
    options->convert_hdr_to_8bit = 1;
    options->strict_decoding = 1;
    heif_image* decoded = nullptr;
    if (heif_decode_image(p.handle.get(), &decoded, heif_colorspace_RGB, heif_chroma_interleaved_RGB, options.get())
            .code != heif_error_Ok)
        return false;
    // Owned at once, so the decoded image is released on every return below.
    std::unique_ptr<heif_image, ImageDeleter> image(decoded);
    int stride = 0;
    const uint8_t* plane = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    // The rows are described by the decoded plane's own size, which is what begin receives, rather
    // than by the handle's size given to setSourceSize.
    const int w = heif_image_get_width(image.get(), heif_channel_interleaved);
    const int h = heif_image_get_height(image.get(), heif_channel_interleaved);
    // Each row must hold at least w RGB triples; the rows are then read stride bytes apart.
    if (!plane || w < 1 || h < 1 || stride < w * 3) return false;
    if (heif_image_get_bits_per_pixel_range(image.get(), heif_channel_interleaved) != 8) return false;
    if (!sink.begin(w, h, RowFormat::Rgb)) return false;
    for (int y = 0; y < h; ++y) sink.row(plane + size_t(y) * size_t(stride));
    return sink.complete();
}

}  // namespace

const Codec kHeifCodec = {"heif", matches, probeHeif, decodeHeif};

}  // namespace imagotwin::posix
