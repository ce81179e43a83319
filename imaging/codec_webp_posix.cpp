// WebP through libwebp. The first frame is taken through the demuxer (so
// animated files decode too, at the first frame's own size); images larger
// than the target are reduced by libwebp's own area-averaging scaler while
// decoding, so the full frame is never held.
#include <cstring>
#include <memory>
#include <vector>

#include <webp/decode.h>
#include <webp/demux.h>

#include "imaging/codecs_posix.h"
#include "imaging/decode.h"

namespace imagotwin::posix {

namespace {

struct DemuxDeleter {
    void operator()(WebPDemuxer* d) const { WebPDemuxDelete(d); }
};

// The first frame's bitstream and size. The demuxer refuses incomplete files.
struct FirstFrame {
    std::unique_ptr<WebPDemuxer, DemuxDeleter> demux;
    WebPIterator iter{};
    bool valid = false;
    ~FirstFrame() {
        if (valid) WebPDemuxReleaseIterator(&iter);
    }
};

bool openFirstFrame(const uint8_t* data, size_t size, FirstFrame& f) {
    WebPData wd{data, size};
    f.demux.reset(WebPDemux(&wd));
    if (!f.demux) return false;
    f.valid = WebPDemuxGetFrame(f.demux.get(), 1, &f.iter) != 0;
    return f.valid && f.iter.fragment.bytes && f.iter.fragment.size > 0;
}

bool matches(const uint8_t* d, size_t n) {
    return n >= 12 && std::memcmp(d, "RIFF", 4) == 0 && std::memcmp(d + 8, "WEBP", 4) == 0;
}

bool probeWebp(const uint8_t* data, size_t size, int32_t& w, int32_t& h) {
    FirstFrame f;
    if (!openFirstFrame(data, size, f) || f.iter.width < 1 || f.iter.height < 1) return false;
    w = f.iter.width;
    h = f.iter.height;
    return true;
}

bool decodeWebp(const uint8_t* data, size_t size, FrameSink& sink) {
    FirstFrame f;
    if (!openFirstFrame(data, size, f)) return false;
    WebPBitstreamFeatures features;
    if (WebPGetFeatures(f.iter.fragment.bytes, f.iter.fragment.size, &features) != VP8_STATUS_OK) return false;
    if (!sink.setSourceSize(features.width, features.height)) return false;

    const int tw = sink.targetWidth(), th = sink.targetHeight();
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config)) return false;
    if (tw != features.width || th != features.height) {
        config.options.use_scaling = 1;
        config.options.scaled_width = tw;
        config.options.scaled_height = th;
    }
    // The scaled output; a lossless stream keeps its whole ARGB frame, a lossy
    // one a few macroblock rows of YUV.
    const int64_t fw = features.width, fh = features.height;
    const int64_t codecBytes = int64_t(tw) * th * 3 + (features.format == 2 ? fw * fh * 4 + fw * 16 : fw * 16 * 6) +
                               (int64_t(1) << 20);
    if (!sink.reserve(codecBytes, tw, th)) return false;
    std::vector<uint8_t> rgb(size_t(tw) * size_t(th) * 3);
    config.output.colorspace = MODE_RGB;
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = rgb.data();
    config.output.u.RGBA.stride = tw * 3;
    config.output.u.RGBA.size = rgb.size();
    const VP8StatusCode status = WebPDecode(f.iter.fragment.bytes, f.iter.fragment.size, &config);
    WebPFreeDecBuffer(&config.output);
    if (status != VP8_STATUS_OK) return false;
    if (!sink.begin(tw, th, RowFormat::Rgb)) return false;
    for (int y = 0; y < th; ++y) sink.row(rgb.data() + size_t(y) * size_t(tw) * 3);
    return sink.complete();
}

}  // namespace

const Codec kWebpCodec = {"webp", matches, probeWebp, decodeWebp};

}  // namespace imagotwin::posix
