// The receiving end of every decoder: it takes the first frame of an image row
// by row, turns it into grey (or keeps RGB for thumbnails) and reduces it to
// the caller's size on the fly. Decoders report the stored size first, so the
// memory a decode needs is reserved before they allocate anything for pixels.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "imaging/area_reducer.h"
#include "imaging/decode.h"
#include "imaging/grey_image.h"

namespace imagotwin {

enum class RowFormat { Grey = 1, Rgb = 3 };

class FrameSink {
public:
    // Grey output (colour false) or RGB output, reduced so that the longer
    // side is maxSide when the image is larger (maxSide < 1: full size).
    FrameSink(int32_t maxSide, bool colour, const DecodeOptions& options = {})
        : maxSide_(maxSide), colour_(colour), options_(options) {}
    FrameSink(FrameSink&& other) noexcept;
    FrameSink& operator=(FrameSink&&) = delete;
    ~FrameSink();

    // RGB output fitted into a boxW x boxH thumbnail box (see fitBox).
    static FrameSink forBox(int32_t boxW, int32_t boxH) {
        FrameSink s(0, true);
        s.boxW_ = boxW;
        s.boxH_ = boxH;
        return s;
    }

    // The size stored in the file. False when it is not a size at all; the
    // decoder must then stop.
    bool setSourceSize(int32_t w, int32_t h);
    int32_t sourceWidth() const { return srcW_; }
    int32_t sourceHeight() const { return srcH_; }

    // The size the caller gets (fitLongerSide of the source size). A decoder
    // that can reduce cheaply (JPEG DCT scaling) may deliver any frame at
    // least as large as coverWidth x coverHeight.
    int32_t targetWidth() const { return tw_; }
    int32_t targetHeight() const { return th_; }
    // The smallest frame the caller can use: the target size, or less when
    // the caller asked only for coverSide (see DecodeOptions). A frame that
    // covers this and is no larger than the target is delivered as it is.
    int32_t coverWidth() const;
    int32_t coverHeight() const;

    // Reserves, once per decode, the memory the decode will hold at its peak:
    // codecBytes of the decoder's own plus what the sink needs for a
    // frameW x frameH frame. Waits while concurrent decodes hold the shared
    // budget; false (the decoder must stop) when the budget cannot hold it or
    // the decode was cancelled. begin() reserves the sink's part itself when
    // the decoder has not.
    bool reserve(int64_t codecBytes, int32_t frameW, int32_t frameH);

    // True once the caller's cancel flag is set; decoders test it between rows.
    bool cancelled() const { return options_.cancel && options_.cancel->load(std::memory_order_relaxed); }
    const std::atomic<bool>* cancelFlag() const { return options_.cancel; }

    // Announces the rows that follow: frameW x frameH pixels in `format`.
    // extentW / extentH (0: the frame size) give how much of the last column
    // and row is picture, for a frame scaled by a factor that does not divide
    // the source size (see AreaReducer).
    bool begin(int32_t frameW, int32_t frameH, RowFormat format, double extentW = 0, double extentH = 0);

    // The next row, top to bottom: frameW pixels of 1 (grey) or 3 (R, G, B) bytes.
    void row(const uint8_t* px);

    bool complete() const;

    // Valid once complete(). The grey image carries the source size.
    GreyImage takeGrey();
    std::vector<uint8_t> takeRgb();  // targetWidth * targetHeight * 3 bytes

private:
    int64_t sinkBytes(int32_t frameW, int32_t frameH) const;

    int32_t maxSide_;
    bool colour_;
    DecodeOptions options_;
    DecodeBudget* heldFrom_ = nullptr;  // where reserved_ came from
    int64_t reserved_ = 0;
    std::unique_ptr<DecodeBudget> ownBudget_;  // when the caller gave none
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
