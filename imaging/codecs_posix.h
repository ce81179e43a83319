// The Linux decoder layer that stands in for WIC: one entry per codec library.
// Each decoder reports the stored size to the sink first (the sink refuses
// sizes outside the limits), then delivers the first frame's rows top to
// bottom. Decoders never print: library warnings and errors are swallowed and
// turn into a false result.
#pragma once

#include <cstddef>
#include <cstdint>

#include "imaging/frame_sink.h"

namespace imagotwin::posix {

struct Codec {
    const char* name;
    bool (*matches)(const uint8_t* data, size_t size);  // by signature
    bool (*probe)(const uint8_t* data, size_t size, int32_t& w, int32_t& h);
    bool (*decode)(const uint8_t* data, size_t size, FrameSink& sink);
};

extern const Codec kJpegCodec;
extern const Codec kPngCodec;
extern const Codec kGifCodec;
extern const Codec kTiffCodec;
extern const Codec kWebpCodec;
extern const Codec kHeifCodec;

}  // namespace imagotwin::posix
