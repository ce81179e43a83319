#include "imaging/frame_sink.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "imaging/decode.h"

namespace imagotwin {

namespace {

// The three products of the grey formula for every byte value. They are the
// same double multiplications the formula does inline, so the sum below
// rounds exactly like greyFromRgb; the tables only skip the conversions.
struct GreyProducts {
    double r[256], g[256], b[256];
    constexpr GreyProducts() : r(), g(), b() {
        for (int v = 0; v < 256; ++v) {
            g[v] = 0.59 * v;
            r[v] = 0.3 * v;
            b[v] = 0.11 * v;
        }
    }
};
constexpr GreyProducts kProducts;

}  // namespace

void greyRowFromRgb(const uint8_t* rgb, size_t count, uint8_t* grey) {
    const GreyProducts& t = kProducts;
    for (size_t i = 0; i < count; ++i) {
        const double v = t.g[rgb[3 * i + 1]] + t.r[rgb[3 * i]] + t.b[rgb[3 * i + 2]];
        // v >= 0, so half away from zero is floor(v + 0.5).
        grey[i] = static_cast<uint8_t>(std::min(255.0, std::floor(v + 0.5)));
    }
}

void fitBox(int32_t w, int32_t h, int32_t boxW, int32_t boxH, int32_t& outW, int32_t& outH) {
    const double s = std::min({1.0, double(boxW) / double(w), double(boxH) / double(h)});
    outW = static_cast<int32_t>(std::clamp<int64_t>(roundHalfAway(w * s), 1, std::max(1, boxW)));
    outH = static_cast<int32_t>(std::clamp<int64_t>(roundHalfAway(h * s), 1, std::max(1, boxH)));
}

namespace {

// A grey source pixel is R = G = B = g; the formula maps it back to g, but the
// table keeps the arithmetic literally the same as for colour pixels.
struct GreyOfGrey {
    uint8_t v[256];
    GreyOfGrey() {
        for (int g = 0; g < 256; ++g) v[g] = greyFromRgb(uint8_t(g), uint8_t(g), uint8_t(g));
    }
};
const GreyOfGrey kGreyOfGrey;

}  // namespace

FrameSink::FrameSink(FrameSink&& o) noexcept
    : maxSide_(o.maxSide_), colour_(o.colour_), options_(o.options_), heldFrom_(o.heldFrom_),
      reserved_(o.reserved_), ownBudget_(std::move(o.ownBudget_)), boxW_(o.boxW_), boxH_(o.boxH_),
      srcW_(o.srcW_), srcH_(o.srcH_), tw_(o.tw_), th_(o.th_), frameW_(o.frameW_), frameH_(o.frameH_),
      rows_(o.rows_), format_(o.format_), started_(o.started_), line_(std::move(o.line_)),
      direct_(std::move(o.direct_)), reducer_(std::move(o.reducer_)) {
    o.heldFrom_ = nullptr;
    o.reserved_ = 0;
}

FrameSink::~FrameSink() {
    if (heldFrom_) heldFrom_->release(reserved_);
}

int32_t FrameSink::coverWidth() const {
    return options_.coverSide >= 1 && boxW_ == 0 ? std::min(tw_, options_.coverSide) : tw_;
}

int32_t FrameSink::coverHeight() const {
    return options_.coverSide >= 1 && boxW_ == 0 ? std::min(th_, options_.coverSide) : th_;
}

// The row being converted, and either the whole output (a frame already at
// the target size) or the reducer: its output, and the target rows it sums
// at once (one per source row it spans, plus the one being closed), each
// tw sums per channel and tw weights in double.
int64_t FrameSink::sinkBytes(int32_t frameW, int32_t frameH) const {
    const int64_t ch = colour_ ? 3 : 1;
    const int64_t w = std::max<int64_t>(frameW, 1), h = std::max<int64_t>(frameH, 1);
    int64_t tw = tw_, th = th_;
    if (w <= tw && h <= th) {
        tw = w;
        th = h;
    }
    const int64_t line = w * ch;
    const int64_t out = tw * th * ch;
    if (w == tw && h == th) return line + out + std::min<int64_t>(4, th + 1) * w * (ch + 1) * 8;  // or trimmed to its extent
    const int64_t openRows = std::max<int64_t>(1, th > 0 ? h / th : 1) + 2;
    const int64_t reducer = out + std::min<int64_t>(openRows, th + 1) * tw * (ch + 1) * 8 +
                            (w + h) * 24;  // the span tables
    return line + reducer;
}

bool FrameSink::reserve(int64_t codecBytes, int32_t frameW, int32_t frameH) {
    if (heldFrom_ || reserved_ > 0) return false;  // once per decode
    const int64_t bytes = std::max<int64_t>(0, codecBytes) + sinkBytes(frameW, frameH);
    DecodeBudget* budget = options_.budget;
    if (!budget) {
        ownBudget_ = std::make_unique<DecodeBudget>(kDefaultDecodeBudget);
        budget = ownBudget_.get();
    }
    if (!budget->acquire(bytes, options_.cancel)) return false;
    heldFrom_ = budget;
    reserved_ = bytes;
    return true;
}

bool FrameSink::setSourceSize(int32_t w, int32_t h) {
    if (w < 1 || h < 1) return false;
    srcW_ = w;
    srcH_ = h;
    if (boxW_ > 0)
        fitBox(w, h, boxW_, boxH_, tw_, th_);
    else
        fitLongerSide(w, h, maxSide_, tw_, th_);
    return true;
}

bool FrameSink::begin(int32_t frameW, int32_t frameH, RowFormat format, double extentW, double extentH) {
    if (srcW_ < 1 || started_ || frameW < 1 || frameH < 1) return false;
    if (!heldFrom_ && !reserve(0, frameW, frameH)) return false;
    if (cancelled()) return false;
    // A cheaply reduced frame that already covers what the caller needs and
    // is no larger than the target is the result itself; if its last column
    // or row is only partly picture, the result is the whole pixels of its
    // extent, so that the picture is not stretched by a fraction of a pixel,
    // as long as that still covers what the caller needs.
    bool useExtent = false;
    if (frameW <= tw_ && frameH <= th_ && frameW >= coverWidth() && frameH >= coverHeight()) {
        const auto whole = [](double extent, int32_t frame, int32_t cover) {
            const int32_t w = extent > 0 && extent < frame ? static_cast<int32_t>(extent) : frame;
            return w >= cover ? w : frame;
        };
        const int32_t cw = whole(extentW, frameW, coverWidth()), ch = whole(extentH, frameH, coverHeight());
        useExtent = cw != frameW || ch != frameH;
        tw_ = cw;
        th_ = ch;
    }
    started_ = true;
    frameW_ = frameW;
    frameH_ = frameH;
    format_ = format;
    const int outChannels = colour_ ? 3 : 1;
    line_.resize(size_t(frameW) * size_t(outChannels));
    if (frameW == tw_ && frameH == th_)
        direct_.resize(size_t(tw_) * size_t(th_) * size_t(outChannels));
    else
        reducer_.emplace(frameW, frameH, tw_, th_, outChannels, useExtent && extentW > 0 ? extentW : 0.0,
                         useExtent && extentH > 0 ? extentH : 0.0);
    return true;
}

void FrameSink::row(const uint8_t* px) {
    if (!started_ || rows_ >= frameH_) return;
    const size_t n = size_t(frameW_);
    uint8_t* line = line_.data();
    if (!colour_) {
        if (format_ == RowFormat::Rgb)
            greyRowFromRgb(px, n, line);
        else
            for (size_t i = 0; i < n; ++i) line[i] = kGreyOfGrey.v[px[i]];
    } else if (format_ == RowFormat::Rgb) {
        std::memcpy(line, px, n * 3);
    } else {
        for (size_t i = 0; i < n; ++i) line[3 * i] = line[3 * i + 1] = line[3 * i + 2] = px[i];
    }
    if (reducer_)
        reducer_->pushRow(line);
    else
        std::memcpy(direct_.data() + size_t(rows_) * line_.size(), line, line_.size());
    ++rows_;
}

bool FrameSink::complete() const { return started_ && rows_ == frameH_; }

GreyImage FrameSink::takeGrey() {
    GreyImage g;
    g.width = tw_;
    g.height = th_;
    g.sourceWidth = srcW_;
    g.sourceHeight = srcH_;
    g.pixels = reducer_ ? std::move(reducer_->pixels()) : std::move(direct_);
    return g;
}

std::vector<uint8_t> FrameSink::takeRgb() {
    return reducer_ ? std::move(reducer_->pixels()) : std::move(direct_);
}

}  // namespace imagotwin
