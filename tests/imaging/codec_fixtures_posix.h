// Test files written with the codec libraries themselves, for the layouts the
// hand-written encoders do not cover (progressive and CMYK JPEG, compressed
// and tiled TIFF, WebP, HEIF). Linux only.
#pragma once

#include "common/image_encoders.h"

namespace imagotwin::testing {

enum class JpegKind { Baseline, Progressive, Grey, AdobeCmyk };
Bytes libJpeg(const Picture& p, JpegKind kind, int quality = 90);

enum class TiffKind { Lzw, DeflateTiled, Rgb16, Palette, RgbaUnassociated, JpegYCbCr, TwoPages };
Bytes libTiff(const Picture& p, TiffKind kind, const Picture* second = nullptr);

Bytes libWebp(const Picture& p, bool lossless);
// Two frames, 100 ms each, lossless.
Bytes libWebpAnimated(const Picture& first, const Picture& second);

// HEVC-coded HEIF through libheif's x265 encoder.
Bytes libHeif(const Picture& p, int quality = 90);

// A second image appended to a single-image GIF from encodeGif (both must
// have the same size; the second reuses the first's global colour table).
Bytes gifWithSecondFrame(const Bytes& first, const Bytes& secondGif);

}  // namespace imagotwin::testing
