// Image input on Linux: the codec layer picks a decoder by signature, which
// stands where WIC stands on Windows. Formats without a codec here (BMP, TGA,
// PNM, PSD) go to the stb_image fallback; a file whose signature names one of
// the codecs is that codec's to read or refuse, since the only files the
// fallback would add are damaged ones (a GIF whose image data stops short,
// which stb pads with background).
#include "imaging/codecs_posix.h"
#include "imaging/decode.h"
#include "imaging/decode_internal.h"

namespace imagotwin {

namespace {

const posix::Codec* const kCodecs[] = {&posix::kJpegCodec, &posix::kPngCodec,  &posix::kGifCodec,
                                       &posix::kTiffCodec, &posix::kWebpCodec, &posix::kHeifCodec};

const posix::Codec* findCodec(const uint8_t* data, size_t size) {
    for (const posix::Codec* c : kCodecs)
        if (c->matches(data, size)) return c;
    return nullptr;
}

// The codec's result, or the fallback's when no codec claims the file.
bool decodeInto(const std::vector<uint8_t>& bytes, FrameSink& sink) {
    if (const posix::Codec* codec = findCodec(bytes.data(), bytes.size()))
        return codec->decode(bytes.data(), bytes.size(), sink) && sink.complete();
    return stbDecode(bytes.data(), bytes.size(), sink);
}

}  // namespace

bool decodeGrey(const std::vector<uint8_t>& bytes, int32_t maxSide, GreyImage& out, const DecodeOptions& options) {
    if (bytes.empty()) return false;
    try {
        FrameSink sink(maxSide, false, options);
        if (!decodeInto(bytes, sink)) return false;
        out = sink.takeGrey();
        return true;
    } catch (...) {
        // Out of memory in a codec or the sink: the file counts as unreadable.
    }
    return false;
}

bool probeSize(const std::vector<uint8_t>& bytes, int32_t& width, int32_t& height) {
    if (bytes.empty()) return false;
    try {
        int32_t w = 0, h = 0;
        const posix::Codec* codec = findCodec(bytes.data(), bytes.size());
        const bool ok = codec ? codec->probe(bytes.data(), bytes.size(), w, h)
                              : stbProbe(bytes.data(), bytes.size(), w, h);
        if (!ok || w < 1 || h < 1) return false;
        width = w;
        height = h;
        return true;
    } catch (...) {
        return false;
    }
}

bool platformProbe(const std::vector<uint8_t>& bytes, int32_t& width, int32_t& height) {
    return probeSize(bytes, width, height);
}

bool renderThumbnail(const std::vector<uint8_t>& bytes, int32_t boxW, int32_t boxH, std::vector<uint8_t>& out) {
    if (bytes.empty() || boxW < 1 || boxH < 1 || !imageSizeAllowed(boxW, boxH)) return false;
    try {
        if (findCodec(bytes.data(), bytes.size())) {
            FrameSink sink(thumbnailDecodeSide(boxW, boxH), true);
            if (!decodeInto(bytes, sink)) return false;
            const int32_t w = sink.targetWidth(), h = sink.targetHeight();
            const std::vector<uint8_t> rgb = sink.takeRgb();
            return composeThumbnail(rgb.data(), w, h, boxW, boxH, out);
        }
        return stbThumbnail(bytes, boxW, boxH, out);
    } catch (...) {
    }
    return false;
}

}  // namespace imagotwin
