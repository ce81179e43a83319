// The receiving end of every decoder: it takes the first frame of an image row
// by row, turns it into grey (or keeps RGB for thumbnails) and reduces it to
// the caller's size on the fly. Decoders report the stored size first, so the
// limits are checked before they allocate anything for pixels.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "imaging/area_reducer.h"
#include "imaging/grey_image.h"

namespace imagotwin {

enum class RowFormat { Grey = 1, Rgb = 3 };

class FrameSink {
public:
    // Grey output (colour false) or RGB output, reduced so that the longer
    // side is maxSide when the image is larger (maxSide < 1: full size).
    FrameSink(int32_t maxSide, bool colour) : maxSide_(maxSide), colour_(colour) {}

    // RGB output fitted into a boxW x boxH thumbnail box (see fitBox).
    static FrameSink forBox(int32_t boxW, int32_t boxH) {
        FrameSink s(0, true);
        s.boxW_ = boxW;
        s.boxH_ = boxH;
        return s;
    }

    // The size stored in the file. False when it is outside the limits; the
    // decoder must then stop.
    bool setSourceSize(int32_t w, int32_t h);
    int32_t sourceWidth() const { return srcW_; }
    int32_t sourceHeight() const { return srcH_; }

    // The size the caller gets (fitLongerSide of the source size). A decoder
    // that can reduce cheaply (JPEG DCT scaling) may deliver any frame at
    // least this large.
    int32_t targetWidth() const { return tw_; }
    int32_t targetHeight() const { return th_; }

    // Announces the rows that follow: frameW x frameH pixels in `format`.
    bool begin(int32_t frameW, int32_t frameH, RowFormat format);

    // The next row, top to bottom: frameW pixels of 1 (grey) or 3 (R, G, B) bytes.
    void row(const uint8_t* px);

    bool complete() const;

    // Valid once complete(). The grey image carries the source size.
    GreyImage takeGrey();
    std::vector<uint8_t> takeRgb();  // targetWidth * targetHeight * 3 bytes

private:
    int32_t maxSide_;
    bool colour_;
    int32_t boxW_ = 0, boxH_ = 0;
    int32_t srcW_ = 0, srcH_ = 0, tw_ = 0, th_ = 0;
    int32_t frameW_ = 0, frameH_ = 0, rows_ = 0;
    RowFormat format_ = RowFormat::Grey;
    bool started_ = false;
    std::vector<uint8_t> line_;    // one converted row
    std::vector<uint8_t> direct_;  // the output when the frame is already the target size
    std::optional<AreaReducer> reducer_;
};

// Thumbnail size of a w x h image in a boxW x boxH box: scale
// s = min(1, boxW / w, boxH / h), each side rounded half away from zero and at
// least 1 (and never more than the box).
void fitBox(int32_t w, int32_t h, int32_t boxW, int32_t boxH, int32_t& outW, int32_t& outH);

// Grey value of each RGB triple of a row (0.59 G + 0.3 R + 0.11 B, half away
// from zero), the same arithmetic as greyFromRgb.
void greyRowFromRgb(const uint8_t* rgb, size_t count, uint8_t* grey);

}  // namespace imagotwin
