// Streaming form of the area-averaging resampler. Source rows go in top to
// bottom and only the target rows that are still being summed are held, so a
// codec can reduce while it decodes instead of keeping the whole frame.
// Feeding a whole image gives exactly the bytes of resampleArea: every target
// pixel sums its source pixels in the same order (rows, then columns) with the
// same weights. Interleaved channels (RGB) are reduced independently, as if
// each were its own grey plane.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace imagotwin {

class AreaReducer {
public:
    // Source sw x sh, target tw x th (all >= 1), `channels` interleaved bytes
    // per pixel. extentW / extentH (0: sw / sh) are the widths the source
    // really covers when its last column or row stands for only part of a
    // pixel (a JPEG decoded at a DCT scale that does not divide its size):
    // the target then spans that extent and the last cells weigh only their
    // part.
    AreaReducer(int32_t sw, int32_t sh, int32_t tw, int32_t th, int channels, double extentW = 0,
                double extentH = 0);

    // The next source row: sw * channels bytes. Rows past the last are ignored.
    void pushRow(const uint8_t* row);

    int32_t rowsPushed() const { return next_; }
    bool complete() const { return next_ == sh_; }

    // tw * th * channels bytes; valid once complete().
    std::vector<uint8_t>& pixels() { return out_; }

private:
    // Source cells [first, first + count) and their weights at `offset` in
    // the shared weight table.
    struct Span {
        int32_t first;
        int32_t count;
        std::size_t offset;
    };
    struct OpenRow {
        int32_t y;
        std::vector<double> sum;     // tw * channels
        std::vector<double> weight;  // tw
    };

    static void buildSpans(int32_t sourceCount, double extent, int32_t targetCount, std::vector<Span>& spans,
                           std::vector<double>& weights);
    void accumulate(OpenRow& acc, const uint8_t* row, double rowWeight);
    void finish(OpenRow& acc);

    int32_t sh_, tw_, th_, channels_;
    std::vector<Span> cols_, rows_;
    std::vector<double> colWeights_, rowWeights_;
    std::vector<OpenRow> open_;   // ordered by y; front closes first
    std::vector<OpenRow> spare_;  // buffers to reuse
    int32_t next_ = 0;            // next source row
    int32_t nextOpen_ = 0;        // next target row to open
    std::vector<uint8_t> out_;
};

}  // namespace imagotwin
