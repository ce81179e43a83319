// The Linux codec layer: every format that discovery accepts decodes, the
// layouts each library offers come out right, JPEG reduction in the DCT domain
// stays close to a full decode, and damaged files fail quietly.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "codec_fixtures_posix.h"
#include "common/image_encoders.h"
#include "imaging/decode.h"

using namespace imagotwin;
using namespace imagotwin::testing;

namespace {

// Pairs a case name, used in SCOPED_TRACE, with an encoded file.
struct Encoded {
    const char* name;
    Bytes bytes;
};

}  // namespace

// One row per accepted extension's format (jpg/jpeg/jfif, png, bmp, gif, tga,
// ppm, pgm, pnm, tif/tiff, webp, heic/heif), plus the layouts that take
// separate paths inside a codec. Lossless rows must match exactly.
TEST(LinuxCodecs, EveryFormatDecodes) {
    // Neither 61 nor 45 is a multiple of 8 or 16, so JPEG blocks, the 16-pixel TIFF tiles and the
    // 7-row TIFF strips all end part-filled at the right and bottom edges.
    const Picture grad = gradient(61, 45);
    const Picture few = blocks(61, 45);
    Picture grey = grad;
    // Copies red into green and blue, so every pixel is grey and the Grey JPEG and PGM rows encode
    // exactly the picture they are compared against.
    for (size_t i = 0; i < grey.rgba.size(); i += 4) grey.rgba[i + 1] = grey.rgba[i + 2] = grey.rgba[i];
    Picture seeThrough = grad;
    // Zeroes the alpha of every second pixel in raster order. With an odd width of 61 the pattern
    // shifts by one each row: row 0 is transparent at even x, row 1 at odd x.
    for (size_t i = 3; i < seeThrough.rgba.size(); i += 8) seeThrough.rgba[i] = 0;
    struct Case {
        const char* name;
        const Picture* picture;
        Bytes bytes;
        double maxMeanDiff;  // 0: exact
    };
    // Lossy formats get a bound on the mean absolute grey difference instead of an exact match.
    // The inverted-CMYK JPEG, written at quality 95, is allowed 2.5.
    const Case cases[] = {
        {"jpeg baseline", &grad, libJpeg(grad, JpegKind::Baseline), 2.0},
        {"jpeg progressive", &grad, libJpeg(grad, JpegKind::Progressive), 2.0},
        {"jpeg grey", &grey, libJpeg(grey, JpegKind::Grey), 2.0},
        {"jpeg cmyk (Adobe, inverted)", &grad, libJpeg(grad, JpegKind::AdobeCmyk, 95), 2.5},
        {"png", &grad, encodePng(grad), 0},
        {"bmp", &grad, encodeBmp(grad), 0},
        {"gif", &few, encodeGif(few), 0},
        {"tga", &grad, encodeTga(grad, false), 0},
        {"ppm", &grad, encodePnm(grad, false), 0},
        {"pgm", &grey, encodePnm(grey, true), 0},
        {"tiff uncompressed", &grad, encodeTiff(grad), 0},
        {"tiff lzw strips", &grad, libTiff(grad, TiffKind::Lzw), 0},
        {"tiff deflate tiles", &grad, libTiff(grad, TiffKind::DeflateTiled), 0},
        {"tiff 16-bit", &grad, libTiff(grad, TiffKind::Rgb16), 0},
        {"tiff palette", &few, libTiff(few, TiffKind::Palette), 0},
        {"tiff rgba keeps stored colour", &seeThrough, libTiff(seeThrough, TiffKind::RgbaUnassociated), 0},
        {"tiff jpeg ycbcr", &grad, libTiff(grad, TiffKind::JpegYCbCr), 2.0},
        {"webp lossy", &grad, libWebp(grad, false), 3.0},
        {"webp lossless with alpha", &seeThrough, libWebp(seeThrough, true), 0},
        {"heic", &grad, libHeif(grad, 90), 3.0},
    };
    // An ASSERT failure returns from the test body, so one broken row skips all rows after it;
    // SCOPED_TRACE names the row that failed.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.bytes.empty()) << "fixture could not be written";
        GreyImage g;
        // maxSide 0 asks for the full size here, which the width and height checks against
        // expectedGrey confirm.
        ASSERT_TRUE(decodeGrey(c.bytes, 0, g));
        const GreyImage want = expectedGrey(*c.picture);
        ASSERT_EQ(g.width, want.width);
        ASSERT_EQ(g.height, want.height);
        EXPECT_EQ(g.sourceWidth, want.width);
        EXPECT_EQ(g.sourceHeight, want.height);
        if (c.maxMeanDiff == 0) {
            EXPECT_EQ(g.pixels, want.pixels);
        } else {
            EXPECT_LT(meanAbsDiff(g, want), c.maxMeanDiff);
        }
        // probeSize must read the same dimensions from the header as the full decode produced.
        int32_t w = 0, h = 0;
        ASSERT_TRUE(probeSize(c.bytes, w, h));
        EXPECT_EQ(w, want.width);
        EXPECT_EQ(h, want.height);
    }
}

TEST(LinuxCodecs, FirstFrameOfMultiFrameFiles) {
    const Picture first = blocks(40, 24);
    // The second frame is solid black, so any part of it leaking into the result changes the
    // pixels compared against the first frame.
    const Picture second = solid(40, 24, 0, 0, 0);
    const Encoded files[] = {
        {"gif", gifWithSecondFrame(encodeGif(first), encodeGif(second))},
        {"animated webp", libWebpAnimated(first, second)},
        {"two-page tiff", libTiff(first, TiffKind::TwoPages, &second)},
    };
    for (const Encoded& f : files) {
        SCOPED_TRACE(f.name);
        GreyImage g;
        ASSERT_TRUE(decodeGrey(f.bytes, 0, g));
        EXPECT_EQ(g.pixels, expectedGrey(first).pixels);
    }
}

// The reduced JPEG path (n/8 IDCT, no fancy upsampling, then the area
// filter) against a full-size decode reduced with resampleArea.
TEST(LinuxCodecs, JpegScaledDecodeMatchesFullDecode) {
    struct Case {
        // Source size, maxSide, then the expected reduced size. The long side becomes maxSide and
        // the short side scales with it: 1800*512/2400 = 384, 40*512/3000 = 6.83 rounded to 7,
        // 900*100/1200 = 75.
        int w, h, maxSide, tw, th;
    };
    const Case cases[] = {{2400, 1800, 512, 512, 384}, {1800, 2400, 512, 384, 512}, {3000, 40, 512, 512, 7},
                          {1200, 900, 100, 100, 75}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        const Bytes jpeg = libJpeg(photoLikePicture(c.w, c.h), JpegKind::Baseline, 90);
        GreyImage full, scaled;
        ASSERT_TRUE(decodeGrey(jpeg, 0, full));
        ASSERT_TRUE(decodeGrey(jpeg, c.maxSide, scaled));
        ASSERT_EQ(scaled.width, c.tw);
        ASSERT_EQ(scaled.height, c.th);
        EXPECT_EQ(scaled.sourceWidth, c.w);
        EXPECT_EQ(scaled.sourceHeight, c.h);
        // The reference is the full decode reduced by resampleArea to the same size. The
        // DCT-scaled path must stay within a mean of one grey level of it.
        EXPECT_LT(meanAbsDiff(scaled, resampleArea(full, c.tw, c.th)), 1.0);
    }
}

TEST(LinuxCodecs, JpegEndings) {
    const Picture grad = gradient(64, 48);
    const Bytes jpeg = libJpeg(grad, JpegKind::Baseline);
    const Bytes progressive = libJpeg(grad, JpegKind::Progressive);
    GreyImage whole;
    ASSERT_TRUE(decodeGrey(jpeg, 0, whole));
    GreyImage wholeProgressive;
    ASSERT_TRUE(decodeGrey(progressive, 0, wholeProgressive));
    // Only the end marker missing: every block is there, so it decodes.
    GreyImage g;
    // A JPEG ends with the two-byte end marker. Dropping the last two bytes removes only that
    // marker, so the pixels must equal the whole decode.
    ASSERT_TRUE(decodeGrey(firstBytes(jpeg, jpeg.size() - 2), 0, g));
    EXPECT_EQ(g.pixels, whole.pixels);
    ASSERT_TRUE(decodeGrey(firstBytes(progressive, progressive.size() - 2), 0, g));
    EXPECT_EQ(g.pixels, wholeProgressive.pixels);
    // Cut inside the compressed data, or a header claiming more than the data holds.
    const Encoded bad[] = {
        {"baseline at 90%", firstBytes(jpeg, jpeg.size() * 9 / 10)},
        {"progressive at 60%", firstBytes(progressive, progressive.size() * 6 / 10)},
        {"16000x16000 header over 64x48 data", withJpegSize(jpeg, 16000, 16000)},
    };
    for (const Encoded& f : bad) {
        SCOPED_TRACE(f.name);
        EXPECT_FALSE(decodeGrey(f.bytes, 512, g));
    }
}

TEST(LinuxCodecs, DamagedFilesFailQuietly) {
    const Picture grad = gradient(64, 48);
    std::vector<Encoded> files = {
        {"jpeg", libJpeg(grad, JpegKind::Progressive)}, {"png", encodePng(grad, PngKind::Rgb8, true)},
        {"gif", encodeGif(blocks(64, 48), true)},       {"tiff lzw", libTiff(grad, TiffKind::Lzw)},
        {"tiff tiles", libTiff(grad, TiffKind::DeflateTiled)}, {"tiff jpeg", libTiff(grad, TiffKind::JpegYCbCr)},
        {"webp", libWebp(grad, false)},                 {"webp lossless", libWebp(grad, true)},
        {"heic", libHeif(grad)},
    };
    std::vector<Encoded> damaged;
    for (const Encoded& f : files) {
        // Each file adds three variants in a fixed order: half, 90%, then flipped. That order lets
        // i % 3 tell them apart below.
        damaged.push_back({f.name, firstBytes(f.bytes, f.bytes.size() / 2)});
        damaged.push_back({f.name, firstBytes(f.bytes, f.bytes.size() * 9 / 10)});
        Bytes flipped = f.bytes;  // header intact, data scrambled
        // XORs every seventh byte from one third of the way in. For a 3000-byte file that is bytes
        // 1000, 1007, 1014 and on, leaving the leading header bytes alone.
        for (size_t i = flipped.size() / 3; i < flipped.size(); i += 7) flipped[i] ^= 0x5A;
        damaged.push_back({f.name, flipped});
    }
    ::testing::internal::CaptureStderr();
    ::testing::internal::CaptureStdout();
    for (size_t i = 0; i < damaged.size(); ++i) {
        GreyImage g;
        std::vector<uint8_t> thumb;
        // A scrambled file may still decode to something; it must not crash,
        // and the cut ones must fail.
        const bool ok = decodeGrey(damaged[i].bytes, 512, g);
        // renderThumbnail's result is ignored here; it only has to return without crashing or
        // printing.
        renderThumbnail(damaged[i].bytes, 32, 32, thumb);
        // i % 3 == 2 is the flipped variant, which may still decode; the half and 90% cuts must
        // fail.
        if (i % 3 != 2) {
            EXPECT_FALSE(ok) << damaged[i].name << (i % 3 == 0 ? " half" : " 90%");
        }
    }
    // Each GetCaptured call ends its own capture. Both outputs must be empty, so no library may
    // print for any damaged file, whether or not it decoded.
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "");
}

// Sizes beyond WIC's limits are real (panoramas, scans): the header is
// reported as stored, and only the missing data makes the decode fail.
TEST(LinuxCodecs, LargeHeadersAreProbedAndTheirMissingDataRefused) {
    const Picture small = gradient(16, 16);
    struct Case {
        const char* name;
        Bytes bytes;
        int32_t w, h;
    };
    const Case files[] = {
        {"tiff 65536x10", tiffClaimingSize(65536, 10), 65536, 10},
        {"tiff 30000x30000", tiffClaimingSize(30000, 30000), 30000, 30000},
        {"png 70000x1", withPngSize(encodePng(small), 70000, 1), 70000, 1},
        {"png 100000x100000", withPngSize(encodePng(small), 100000, 100000), 100000, 100000},
    };
    for (const Case& f : files) {
        SCOPED_TRACE(f.name);
        GreyImage g;
        // Only the header carries the large size. The decode must be refused, while probeSize and
        // probeHeader still report the width and height as stored; 65536 is one past the 16-bit
        // range.
        EXPECT_FALSE(decodeGrey(f.bytes, 512, g));
        int32_t w = 0, h = 0;
        EXPECT_TRUE(probeSize(f.bytes, w, h));
        EXPECT_EQ(w, f.w);
        EXPECT_EQ(h, f.h);
        // Reset so probeHeader's output is checked on its own rather than left over from
        // probeSize.
        w = h = 0;
        EXPECT_TRUE(probeHeader(f.bytes, w, h));
        EXPECT_EQ(w, f.w);
        EXPECT_EQ(h, f.h);
    }
}

// The libraries keep no shared state between decodes (libheif registers its
// codecs once, on first use).
TEST(LinuxCodecs, ConcurrentDecodesOfEveryCodecAgree) {
    const Picture grad = gradient(96, 64);
    const Encoded files[] = {{"heic", libHeif(grad)},         {"webp", libWebp(grad, false)},
                             {"tiff", libTiff(grad, TiffKind::Lzw)}, {"gif", encodeGif(blocks(96, 64))},
                             {"jpeg", libJpeg(grad, JpegKind::Progressive)}, {"png", encodePng(grad, PngKind::Rgb16, true)}};
    std::vector<GreyImage> reference(std::size(files));
    for (size_t i = 0; i < std::size(files); ++i) {
        SCOPED_TRACE(files[i].name);
        // References come from single-threaded decodes made before any thread starts. At maxSide
        // 48, the 96x64 source gives 48x32 for every format.
        ASSERT_TRUE(decodeGrey(files[i].bytes, 48, reference[i]));
        EXPECT_EQ(reference[i].width, 48);
        EXPECT_EQ(reference[i].height, 32);
    }
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (size_t i = 0; i < 3 * std::size(files); ++i) {
                // Thread t starts at file t, so the four begin on heic, webp, tiff and gif and
                // keep different codecs in flight at the same time.
                const size_t k = (size_t(t) + i) % std::size(files);
                GreyImage g;
                // A failed decode or any pixel differing from the reference counts. The atomic
                // counter is shared by all threads and checked once they are joined.
                if (!decodeGrey(files[k].bytes, 48, g) || g.pixels != reference[k].pixels) ++failures;
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(failures.load(), 0);
}
