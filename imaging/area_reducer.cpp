/*
 * Shrinks an image by area averaging while its source rows arrive one at a time. The constructor
 * precomputes, for each target column and row, the range of source cells it covers and each cell's
 * overlap weight. pushRow opens every target row whose range starts at the incoming row, adds the
 * row into all open target rows with its weight, and closes from the front those whose range has
 * ended. finish turns each closed row's weighted sums into bytes in out_, so rows must be pushed
 * top to bottom.
 */
#include "imaging/area_reducer.h"

#include <algorithm>
#include <cmath>

#include "imaging/grey_image.h"

namespace imagotwin {

AreaReducer::AreaReducer(int32_t sw, int32_t sh, int32_t tw, int32_t th, int channels, double extentW,
                         double extentH)
    : sh_(sh), tw_(tw), th_(th), channels_(channels) {
    // A non-positive extent means the source covers its full pixel count.
    buildSpans(sw, extentW > 0 ? extentW : double(sw), tw, cols_, colWeights_);
    buildSpans(sh, extentH > 0 ? extentH : double(sh), th, rows_, rowWeights_);
    // Zero-filled, so target rows that no source row reaches stay 0.
    out_.assign(size_t(tw) * size_t(th) * size_t(channels), 0);
}

void AreaReducer::buildSpans(int32_t sourceCount, double extent, int32_t targetCount, std::vector<Span>& spans,
                             std::vector<double>& weights) {
    spans.resize(size_t(targetCount));
    // Each target cell spans [i*f, (i+1)*f) in source units, and every source cell it touches is
    // weighted by the overlap. Example: 7 source columns with an extent of 6.5, reduced to 2, give
    // f = 3.25. Target 1 then covers [3.25, 6.5): cells 3 to 6 with weights 0.75, 1, 1 and 0.5.
    const double f = extent / double(targetCount);
    for (int32_t i = 0; i < targetCount; ++i) {
        const double a = i * f;
        const double b = (i + 1) * f;
        const int32_t k0 = static_cast<int32_t>(std::floor(a));
        int32_t k1 = std::min(static_cast<int32_t>(std::ceil(b)), sourceCount);
        // This is reached only when a cell starts at or past sourceCount, which can happen when
        // the extent exceeds the source. Its count clamps to 0 and it adds no weights.
        if (k0 >= k1) k1 = std::min(k0 + 1, sourceCount);
        Span& s = spans[size_t(i)];
        s.first = k0;
        s.count = std::max(0, k1 - k0);
        // Offsets point into one weight table shared by all spans of this axis, filled in span
        // order.
        s.offset = weights.size();
        for (int32_t k = k0; k < k1; ++k) {
            const double w = std::min(b, double(k) + 1) - std::max(a, double(k));
            weights.push_back(w > 0 ? w : 0.0);
        }
    }
}

void AreaReducer::pushRow(const uint8_t* row) {
    // Rows beyond the source height are dropped, so extra calls do not disturb the result.
    if (next_ >= sh_) return;
    const int32_t r = next_++;
    // Span starts never decrease with y, so target rows open in order and open_ stays sorted by y.
    while (nextOpen_ < th_ && rows_[size_t(nextOpen_)].first <= r) {
        const int32_t y = nextOpen_++;
        if (rows_[size_t(y)].count == 0) continue;  // covers no source row: stays 0
        OpenRow acc;
        // Buffers of closed rows are reused, which avoids a fresh allocation for every target row.
        if (!spare_.empty()) {
            acc = std::move(spare_.back());
            spare_.pop_back();
        }
        acc.y = y;
        acc.sum.assign(size_t(tw_) * size_t(channels_), 0.0);
        acc.weight.assign(size_t(tw_), 0.0);
        open_.push_back(std::move(acc));
    }
    for (OpenRow& acc : open_) {
        const Span& rs = rows_[size_t(acc.y)];
        // The weight of source row r within this target row's span.
        accumulate(acc, row, rowWeights_[rs.offset + size_t(r - rs.first)]);
    }
    size_t closed = 0;
    // Span ends also never decrease with y, so once the front row still needs later source rows,
    // every row behind it does too.
    while (closed < open_.size()) {
        const Span& rs = rows_[size_t(open_[closed].y)];
        // A span [first, first + count) is finished once row first + count - 1 has been added.
        if (rs.first + rs.count > r + 1) break;
        finish(open_[closed]);
        ++closed;
    }
    if (closed > 0) {
        // Closed rows always sit at the front, so a single erase removes them.
        for (size_t i = 0; i < closed; ++i) spare_.push_back(std::move(open_[i]));
        open_.erase(open_.begin(), open_.begin() + std::ptrdiff_t(closed));
    }
}

// The products and sums are written exactly as resampleArea's reference form
// (w = rowWeight * columnWeight; sum += pixel * w; weight += w) so that the
// rounding of every step is the same.
void AreaReducer::accumulate(OpenRow& acc, const uint8_t* row, double rw) {
    const double* cwAll = colWeights_.data();
    double* sum = acc.sum.data();
    double* weight = acc.weight.data();
    if (channels_ == 1) {
        // The single-channel path keeps the running sum and weight in locals while adding in the
        // same order as the general path.
        for (int32_t x = 0; x < tw_; ++x) {
            const Span& cs = cols_[size_t(x)];
            const double* cw = cwAll + cs.offset;
            const uint8_t* p = row + cs.first;
            double s = sum[x], wt = weight[x];
            for (int32_t i = 0; i < cs.count; ++i) {
                const double w = rw * cw[i];
                s += p[i] * w;
                wt += w;
            }
            sum[x] = s;
            weight[x] = wt;
        }
    } else {
        const int ch = channels_;
        for (int32_t x = 0; x < tw_; ++x) {
            const Span& cs = cols_[size_t(x)];
            const double* cw = cwAll + cs.offset;
            const uint8_t* p = row + size_t(cs.first) * size_t(ch);
            double* s = sum + size_t(x) * size_t(ch);
            double wt = weight[x];
            for (int32_t i = 0; i < cs.count; ++i) {
                const double w = rw * cw[i];
                // All channels of a pixel share one weight, so the weight total grows once per
                // source pixel, not once per channel.
                for (int c = 0; c < ch; ++c) s[c] += p[size_t(i) * size_t(ch) + size_t(c)] * w;
                wt += w;
            }
            weight[x] = wt;
        }
    }
}

void AreaReducer::finish(OpenRow& acc) {
    uint8_t* dst = out_.data() + size_t(acc.y) * size_t(tw_) * size_t(channels_);
    for (int32_t x = 0; x < tw_; ++x) {
        const double wt = acc.weight[size_t(x)];
        for (int c = 0; c < channels_; ++c) {
            const size_t i = size_t(x) * size_t(channels_) + size_t(c);
            // Weighted mean of the covered source bytes; a cell with no weight becomes 0. Example:
            // a sum of 300 over a weight of 2 gives 150, clamped and then rounded into a byte.
            double v = wt > 0 ? acc.sum[i] / wt : 0.0;
            v = std::clamp(v, 0.0, 255.0);
            dst[i] = static_cast<uint8_t>(roundHalfAway(v));
        }
    }
}

}  // namespace imagotwin
