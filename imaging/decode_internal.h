// Pieces shared by the platform decoders (decode_win.cpp, decode_posix.cpp):
// the stb_image fallback and the thumbnail layout. Not part of the public API.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "imaging/frame_sink.h"

namespace imagotwin {

// Decodes the first frame of a fallback format into the sink: PNG, BMP, GIF,
// PSD and TGA through stb_image (3 channels), PNM (P5, P6) through our own
// reader; not JPEG and not PIC (see decode_stb.cpp). Reserves stb's whole
// frame from the sink's budget first, and refuses truncated files stb would
// pad with black.
bool stbDecode(const uint8_t* data, size_t size, FrameSink& sink);

// The fallback's header probe (stb_image's, our own for PNM), thread-safe.
bool stbProbe(const uint8_t* data, size_t size, int32_t& w, int32_t& h);

// The platform decoder's size probe without any size limit (WIC on
// Windows, the codec layer and the fallback's probe on Linux).
bool platformProbe(const std::vector<uint8_t>& bytes, int32_t& width, int32_t& height);

// Fits an RGB image (w x h, 3 bytes per pixel) into the box and places it,
// centred, on white: out becomes boxW * boxH * 3 bytes.
bool composeThumbnail(const uint8_t* rgb, int32_t w, int32_t h, int32_t boxW, int32_t boxH,
                      std::vector<uint8_t>& out);

// Places an already fitted RGB image (w x h, no larger than the box) centred
// on white.
void placeThumbnail(const uint8_t* rgb, int32_t w, int32_t h, int32_t boxW, int32_t boxH,
                    std::vector<uint8_t>& out);

// The stb_image fallback of decodeGrey, with the same reduction to maxSide.
// Out of memory throws; the callers count that as a failed decode.
bool stbGrey(const std::vector<uint8_t>& bytes, int32_t maxSide, GreyImage& out, const DecodeOptions& options);

// The stb_image fallback of renderThumbnail: decodes straight into the box
// and places the fitted image centred on white. Out of memory throws; the
// callers count that as a failed decode.
bool stbThumbnail(const std::vector<uint8_t>& bytes, int32_t boxW, int32_t boxH, std::vector<uint8_t>& out);

// Thumbnail decodes first reduce to twice the larger box side, as the
// platform decoder does, before the exact fit.
int32_t thumbnailDecodeSide(int32_t boxW, int32_t boxH);

}  // namespace imagotwin
