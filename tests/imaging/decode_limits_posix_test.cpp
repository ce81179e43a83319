// What bounds a decode on Linux: the shared memory budget (not a side limit),
// the number of JPEG scans, the cancel flag and truncated frames; and how far
// the decoders reduce while reading, for images far larger than the result
// and for callers that need less than the 512-pixel image.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "codec_fixtures_posix.h"
#include "common/image_encoders.h"
#include "imaging/decode.h"

using namespace imagotwin;
using namespace imagotwin::testing;

namespace {

struct Encoded {
    const char* name;
    Bytes bytes;
};

// The progressive JPEG with its first AC scan (one that sets coefficients
// rather than refining them, so its data reads the same every time) repeated
// `copies` more times before the end marker. libjpeg warns about the bogus
// progression and goes on; each copy is another pass over the image.
Bytes withRepeatedScan(const Bytes& jpeg, int copies) {
    size_t begin = 0, end = 0;
    for (size_t i = 2; i + 8 < jpeg.size() && end == 0; ++i) {
        if (jpeg[i] != 0xFF || jpeg[i + 1] != 0xDA) continue;
        const size_t len = size_t(jpeg[i + 2]) << 8 | jpeg[i + 3];
        const size_t ns = jpeg[i + 4];
        const uint8_t ss = jpeg[i + 5 + 2 * ns], ahAl = jpeg[i + 7 + 2 * ns];
        if (ss == 0 || (ahAl >> 4) != 0) continue;
        begin = i;
        // The entropy data runs to the next marker that is not a stuffed
        // byte or a restart marker.
        for (size_t k = i + 2 + len; k + 1 < jpeg.size(); ++k)
            if (jpeg[k] == 0xFF && jpeg[k + 1] != 0 && (jpeg[k + 1] < 0xD0 || jpeg[k + 1] > 0xD7)) {
                end = k;
                break;
            }
    }
    EXPECT_LT(begin, end);
    const size_t eoi = jpeg.size() - 2;
    Bytes out(jpeg.begin(), jpeg.begin() + std::ptrdiff_t(eoi));
    for (int k = 0; k < copies; ++k)
        out.insert(out.end(), jpeg.begin() + std::ptrdiff_t(begin), jpeg.begin() + std::ptrdiff_t(end));
    out.insert(out.end(), {0xFF, 0xD9});
    return out;
}

// What one decode reserves, read from a budget of its own.
int64_t reservationOf(const Bytes& file, int32_t maxSide) {
    DecodeBudget alone;
    DecodeOptions options;
    options.budget = &alone;
    GreyImage g;
    EXPECT_TRUE(decodeGrey(file, maxSide, g, options));
    return alone.peak();
}

}  // namespace

TEST(DecodeLimits, ProgressiveJpegScansAreCounted) {
    const Bytes progressive = libJpeg(gradient(64, 48), JpegKind::Progressive);
    struct Case {
        const char* name;
        int extraScans;
        bool decodes;
    };
    const Case cases[] = {{"as written", 0, true}, {"100 more scans", 100, true}, {"1,100 more scans", 1100, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GreyImage g;
        EXPECT_EQ(decodeGrey(withRepeatedScan(progressive, c.extraScans), 32, g), c.decodes);
    }
}

// A set flag stops every codec, before its first row or between rows.
TEST(DecodeLimits, CancelFlagStopsDecodes) {
    const Picture grad = gradient(300, 200);
    const Encoded files[] = {{"jpeg", libJpeg(grad, JpegKind::Baseline)},
                             {"progressive jpeg", libJpeg(grad, JpegKind::Progressive)},
                             {"png", encodePng(grad)},
                             {"interlaced png", encodePng(grad, PngKind::Rgb8, true)},
                             {"gif", encodeGif(blocks(300, 200))},
                             {"tiff", libTiff(grad, TiffKind::Lzw)},
                             {"ppm", encodePnm(grad, false)}};
    for (const Encoded& f : files) {
        SCOPED_TRACE(f.name);
        std::atomic<bool> cancel{false};
        DecodeOptions options;
        options.cancel = &cancel;
        GreyImage g;
        EXPECT_TRUE(decodeGrey(f.bytes, 64, g, options));
        cancel = true;
        EXPECT_FALSE(decodeGrey(f.bytes, 64, g, options));
    }
}

// giflib stops at the missing data; the fallback would fill the image with
// the background colour, so a GIF never reaches it.
TEST(DecodeLimits, TruncatedGifFramesAreRefused) {
    const Bytes gif = encodeGif(blocks(64, 48));
    const Encoded cases[] = {{"9000x9000 over 64x48 data", withGifSize(gif, 9000, 9000)},
                             {"64x48 cut in its data", firstBytes(gif, gif.size() - 20)},
                             {"64x200 over 64x48 data", withGifSize(gif, 64, 200)}};
    for (const Encoded& c : cases) {
        SCOPED_TRACE(c.name);
        GreyImage g;
        EXPECT_FALSE(decodeGrey(c.bytes, 512, g));
        std::vector<uint8_t> thumb;
        EXPECT_FALSE(renderThumbnail(c.bytes, 32, 32, thumb));
    }
}

// Progressive JPEGs hold all their coefficients: with room for one and a
// half of them, decodes on four threads take turns instead of adding up.
TEST(DecodeLimits, SharedBudgetBoundsConcurrentDecodes) {
    const Bytes big = libJpeg(gradient(1024, 1024), JpegKind::Progressive);
    const int64_t one = reservationOf(big, 512);
    ASSERT_GT(one, 1024 * 1024 * 3);  // at least the luma coefficients
    DecodeBudget shared(one + one / 2);
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 2; ++i) {
                DecodeOptions options;
                options.budget = &shared;
                GreyImage g;
                if (!decodeGrey(big, 512, g, options) || g.width != 512) ++failures;
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(shared.peak(), one);

    DecodeBudget tooSmall(one - 1);
    DecodeOptions options;
    options.budget = &tooSmall;
    GreyImage g;
    EXPECT_FALSE(decodeGrey(big, 512, g, options));
    EXPECT_EQ(tooSmall.peak(), 0);
}

// Reduced while reading, an image far past WIC's limits costs a few rows.
// A decode at full size is charged for the whole frame and refused when the
// budget cannot hold it.
TEST(DecodeLimits, LargeImagesReduceWhileReading) {
    const Picture strip = gradient(70000, 8);
    struct Case {
        const char* name;
        Bytes bytes;
        int32_t maxSide, w, h;
        bool decodes;
    };
    const Case cases[] = {
        {"png 70000x8 to 512", encodePng(strip), 512, 512, 1, true},
        {"tiff 70000x8 to 512", libTiff(strip, TiffKind::Lzw), 512, 512, 1, true},
        {"jpeg 60000x60 to 512", libJpeg(gradient(60000, 60), JpegKind::Baseline), 512, 512, 1, true},
        {"png 70000x8 at full size", encodePng(strip), 0, 70000, 8, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DecodeBudget budget;
        DecodeOptions options;
        options.budget = &budget;
        GreyImage g;
        ASSERT_EQ(decodeGrey(c.bytes, c.maxSide, g, options), c.decodes);
        EXPECT_EQ(g.width, c.w);
        EXPECT_EQ(g.height, c.h);
        EXPECT_EQ(g.effectiveSourceWidth(), c.name[0] == 'j' ? 60000 : 70000);
        EXPECT_LT(budget.peak(), 16 << 20) << "reserved " << budget.peak();
    }
    DecodeBudget small(4 << 20);
    DecodeOptions options;
    options.budget = &small;
    GreyImage g;
    EXPECT_TRUE(decodeGrey(encodePng(strip), 512, g, options));
    EXPECT_FALSE(decodeGrey(encodePng(strip, PngKind::Rgb8, true), 512, g, options));  // interlaced: whole frame
}

// With a cover size, a JPEG stops at the smallest DCT scale that still covers
// it on both sides (and never exceeds the maxSide image); other formats and
// smaller images are delivered exactly as without it.
TEST(DecodeLimits, CoverSideStopsJpegAtTheSmallestCoveringScale) {
    const Picture photo = gradient(1920, 1080);
    const Bytes jpeg = libJpeg(photo, JpegKind::Baseline), png = encodePng(photo);
    const Bytes half = libJpeg(gradient(960, 540), JpegKind::Baseline);
    struct Case {
        const char* name;
        const Bytes* bytes;
        int32_t cover, w, h;
    };
    const Case cases[] = {
        {"jpeg, no cover: the 512 image", &jpeg, 0, 512, 288},
        {"jpeg, cover 17: 1/8", &jpeg, 17, 240, 135},
        {"jpeg, cover 32: 1/8", &jpeg, 32, 240, 135},
        {"jpeg, cover 136: 2/8", &jpeg, 136, 480, 270},
        {"jpeg, cover 256: 2/8", &jpeg, 256, 480, 270},
        {"jpeg, cover 300: 3/8 reduced to 512", &jpeg, 300, 512, 288},
        {"png, cover 17: the 512 image", &png, 17, 512, 288},
        // 540 / 8 = 67.5: the 68th row is half a block, trimmed off.
        {"jpeg 960x540, cover 17: 1/8 in whole pixels", &half, 17, 120, 67},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DecodeOptions options;
        options.coverSide = c.cover;
        GreyImage g;
        ASSERT_TRUE(decodeGrey(*c.bytes, 512, g, options));
        EXPECT_EQ(g.width, c.w);
        EXPECT_EQ(g.height, c.h);
        EXPECT_EQ(g.sourceWidth, c.bytes == &half ? 960 : 1920);
        EXPECT_EQ(g.sourceHeight, c.bytes == &half ? 540 : 1080);
    }
    GreyImage withCover, without;
    DecodeOptions options;
    options.coverSide = 17;
    ASSERT_TRUE(decodeGrey(png, 512, withCover, options));
    ASSERT_TRUE(decodeGrey(png, 512, without));
    EXPECT_EQ(withCover.pixels, without.pixels);
    // A small JPEG that no smaller scale covers is decoded whole.
    const Bytes small = libJpeg(gradient(100, 60), JpegKind::Baseline);
    options.coverSide = 64;
    ASSERT_TRUE(decodeGrey(small, 512, withCover, options));
    ASSERT_TRUE(decodeGrey(small, 512, without));
    EXPECT_EQ(withCover.width, 100);
    EXPECT_EQ(withCover.pixels, without.pixels);
}

// PNG no longer falls back to stb_image on Linux; what stb read and libpng
// would refuse by default, a wrong chunk checksum over intact data, still
// reads.
TEST(DecodeLimits, PngWithWrongChecksumsStillDecodes) {
    const Picture grad = gradient(40, 30);
    Bytes png = encodePng(grad);
    png[8 + 8 + 13] ^= 0x55;  // IHDR's CRC
    png[png.size() - 12 - 1] ^= 0x55;  // the last IDAT's CRC
    GreyImage g;
    ASSERT_TRUE(decodeGrey(png, 0, g));
    EXPECT_EQ(g.pixels, expectedGrey(grad).pixels);
}
