// Image input through the public functions, on whatever decoder the platform
// has (WIC on Windows, the codec layer on Linux) with the stb_image fallback.
// Windows runs these under Wine, whose WIC scales by nearest neighbour: sizes
// and uniform colours are exact everywhere, gradients get a tolerance.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "common/image_encoders.h"
#include "imaging/decode.h"

using namespace imagotwin;
using namespace imagotwin::testing;

namespace {

// Pairs a trace label with encoded file bytes, so table loops can name the failing file.
struct Encoded {
    const char* name;
    Bytes bytes;
};

// Every pixel of the image has value v.
::testing::AssertionResult allPixels(const GreyImage& g, uint8_t v) {
    // Stops at the first mismatch and reports its index; an image with no pixels passes.
    for (size_t i = 0; i < g.pixels.size(); ++i)
        if (g.pixels[i] != v)
            return ::testing::AssertionFailure() << "pixel " << i << " is " << int(g.pixels[i]) << ", want " << int(v);
    return ::testing::AssertionSuccess();
}

}  // namespace

// The longer side is scaled to maxSide and the shorter keeps the ratio: 4000x3000 to 512 gives
// 3000 * 512 / 4000 = 384, and 300x400 to 40 gives 300 * 40 / 400 = 30; maxSide 0 or a side
// already at the limit leaves the size alone, and sourceWidth/Height always give the stored size.
TEST(DecodeGrey, TargetSizeAndSourceSize) {
    struct Case {
        const char* name;
        Bytes bytes;
        int maxSide, w, h, sw, sh, tolerance;
    };
    // One flat picture feeds both the PNG and JPEG cases; only the lossy JPEG gets a tolerance of
    // 2.
    const Picture flat = solid(4000, 3000, 200, 100, 50);
    const Case cases[] = {
        {"4000x3000 png to 512", encodePng(flat), 512, 512, 384, 4000, 3000, 0},
        {"4000x3000 jpeg to 512", encodeJpeg(flat), 512, 512, 384, 4000, 3000, 2},
        {"300x400 bmp to 40", encodeBmp(solid(300, 400, 200, 100, 50)), 40, 30, 40, 300, 400, 0},
        {"600x1 keeps one row", encodePng(solid(600, 1, 200, 100, 50)), 512, 512, 1, 600, 1, 0},
        {"1x600 keeps one column", encodeBmp(solid(1, 600, 200, 100, 50)), 512, 1, 512, 1, 600, 0},
        {"512x300 is not scaled", encodePng(solid(512, 300, 200, 100, 50)), 512, 512, 300, 512, 300, 0},
        {"maxSide 0 keeps the size", encodePng(solid(700, 20, 200, 100, 50)), 0, 700, 20, 700, 20, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GreyImage g;
        // ASSERT inside the loop ends the whole test at the first failing case, with SCOPED_TRACE
        // naming it.
        ASSERT_TRUE(decodeGrey(c.bytes, c.maxSide, g));
        EXPECT_EQ(g.width, c.w);
        EXPECT_EQ(g.height, c.h);
        EXPECT_EQ(g.sourceWidth, c.sw);
        EXPECT_EQ(g.sourceHeight, c.sh);
        // Checked before the pixel loop, so a wrong buffer length is reported as such and not as
        // stray pixel values.
        ASSERT_EQ(g.pixels.size(), size_t(c.w) * size_t(c.h));
        // 0.59 * 100 + 0.3 * 200 + 0.11 * 50 = 124.5, rounded up.
        for (uint8_t v : g.pixels) ASSERT_NEAR(v, 125, c.tolerance);
    }
}

// Pure primaries show each weight alone: 0.3 * 255 = 76.5 gives 77, 0.59 * 255 = 150.45 gives 150
// and 0.11 * 255 = 28.05 gives 28; the 16x8 pictures are under the 512 limit, so no scaling blurs
// the result.
TEST(DecodeGrey, GreyFormulaThroughRealFiles) {
    struct Case {
        uint8_t r, g, b, grey;
    };
    const Case colours[] = {{255, 0, 0, 77}, {0, 255, 0, 150}, {0, 0, 255, 28}, {255, 255, 255, 255}, {0, 0, 0, 0}};
    for (const Case& c : colours) {
        const Picture p = solid(16, 8, c.r, c.g, c.b);
        // The same colour in every container, including palette and 16-bit PNG, must give the same
        // grey.
        const Encoded files[] = {{"png", encodePng(p)},           {"bmp", encodeBmp(p)},
                                 {"gif", encodeGif(p)},           {"tiff", encodeTiff(p)},
                                 {"tga", encodeTga(p, false)},    {"ppm", encodePnm(p, false)},
                                 {"png palette", encodePng(p, PngKind::Palette8)},
                                 {"png 16-bit", encodePng(p, PngKind::Rgb16)}};
        for (const Encoded& f : files) {
            SCOPED_TRACE(std::string(f.name) + " colour " + std::to_string(c.r) + "," + std::to_string(c.g) + "," +
                         std::to_string(c.b));
            GreyImage g;
            ASSERT_TRUE(decodeGrey(f.bytes, 512, g));
            ASSERT_EQ(g.width, 16);
            ASSERT_EQ(g.height, 8);
            EXPECT_TRUE(allPixels(g, c.grey));
        }
    }
}

// Lossless files at full size give exactly greyFromRgb of every pixel,
// whatever the storage layout: palette, grey, 16-bit, interlaced, bottom-up.
TEST(DecodeGrey, LosslessLayoutsDecodeExactly) {
    // The gradient serves true-colour layouts; the few-colour blocks serve those limited to a
    // palette (GIF, palette PNG) and the RLE TGA.
    const Picture grad = gradient(37, 23);
    const Picture few = blocks(37, 23);
    Picture grey = grad;
    // Copies red into green and blue so the grey-only layouts (grey PNG, PGM) store exactly the
    // picture the expected image is computed from.
    for (size_t i = 0; i < grey.rgba.size(); i += 4) grey.rgba[i + 1] = grey.rgba[i + 2] = grey.rgba[i];
    struct Case {
        const char* name;
        // Points at the picture these bytes encode, so the expected grey is built from the same
        // source.
        const Picture* picture;
        Bytes bytes;
    };
    const Case cases[] = {
        {"png rgb", &grad, encodePng(grad)},
        {"png rgb interlaced", &grad, encodePng(grad, PngKind::Rgb8, true)},
        {"png rgb 16-bit", &grad, encodePng(grad, PngKind::Rgb16)},
        {"png grey", &grey, encodePng(grey, PngKind::Grey8)},
        {"png grey 16-bit interlaced", &grey, encodePng(grey, PngKind::Grey16, true)},
        {"png grey+alpha", &grey, encodePng(grey, PngKind::GreyAlpha8)},
        {"png palette", &few, encodePng(few, PngKind::Palette8)},
        {"bmp", &grad, encodeBmp(grad)},
        {"gif", &few, encodeGif(few)},
        {"gif interlaced", &few, encodeGif(few, true)},
        {"tiff", &grad, encodeTiff(grad)},
        {"tga", &grad, encodeTga(grad, false)},
        {"tga rle", &few, encodeTga(few, true)},
        {"ppm", &grad, encodePnm(grad, false)},
        {"pgm", &grey, encodePnm(grey, true)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GreyImage g;
        // maxSide 0 keeps full size, so no resampling stands between the decode and an exact
        // comparison.
        ASSERT_TRUE(decodeGrey(c.bytes, 0, g));
        const GreyImage want = expectedGrey(*c.picture);
        ASSERT_EQ(g.width, want.width);
        ASSERT_EQ(g.height, want.height);
        EXPECT_EQ(g.pixels, want.pixels);
    }
}

// Alpha is dropped and the stored colour kept, even where the pixel is fully
// transparent.
TEST(DecodeGrey, AlphaKeepsStoredColour) {
    // Red with alpha 0 in every pixel.
    const Picture clearRed = solid(8, 8, 255, 0, 0, 0);
    const Encoded files[] = {{"png rgba", encodePng(clearRed, PngKind::Rgba8)},
                             {"png palette with tRNS", encodePng(clearRed, PngKind::Palette8)}};
    for (const Encoded& f : files) {
        SCOPED_TRACE(f.name);
        GreyImage g;
        ASSERT_TRUE(decodeGrey(f.bytes, 512, g));
        // 77 is the grey of pure red, the same as when red is fully opaque.
        EXPECT_TRUE(allPixels(g, 77));
    }
}

// 900x600 with a limit of 300 is an exact factor of 3, giving 300x200; the reference is the
// area-resampled exact grey, and the mean difference must stay under 2 since decoders may scale
// differently and JPEG is lossy even at quality 95.
TEST(DecodeGrey, ReducedGradientStaysClose) {
    const Picture grad = gradient(900, 600);
    const GreyImage want = resampleArea(expectedGrey(grad), 300, 200);
    const Encoded files[] = {{"png", encodePng(grad)}, {"bmp", encodeBmp(grad)}, {"jpeg", encodeJpeg(grad, 95)}};
    for (const Encoded& f : files) {
        SCOPED_TRACE(f.name);
        GreyImage g;
        ASSERT_TRUE(decodeGrey(f.bytes, 300, g));
        ASSERT_EQ(g.width, 300);
        ASSERT_EQ(g.height, 200);
        EXPECT_LT(meanAbsDiff(g, want), 2.0);
    }
}

// Formats the platform decoder has no codec for reach stb_image.
TEST(DecodeGrey, FallbackFormats) {
    const Picture grad = gradient(40, 30);
    const Encoded files[] = {{"ppm", encodePnm(grad, false)}, {"tga", encodeTga(grad, false)},
                             {"tga rle", encodeTga(solid(40, 30, 0, 255, 0), true)}};
    for (const Encoded& f : files) {
        SCOPED_TRACE(f.name);
        GreyImage g;
        // 40x30 with a limit of 20 gives 20x15, while the source size stays 40x30.
        ASSERT_TRUE(decodeGrey(f.bytes, 20, g));
        EXPECT_EQ(g.width, 20);
        EXPECT_EQ(g.height, 15);
        EXPECT_EQ(g.sourceWidth, 40);
        EXPECT_EQ(g.sourceHeight, 30);
    }
    // A uniform green survives the RLE path and the reduction exactly: every pixel is 150, the
    // grey of pure green.
    GreyImage g;
    ASSERT_TRUE(decodeGrey(encodeTga(solid(40, 30, 0, 255, 0), true), 20, g));
    EXPECT_TRUE(allPixels(g, 150));
}

// Each damaged or implausible input must be refused by both decodeGrey and renderThumbnail rather
// than produce an image.
TEST(DecodeGrey, BadInputIsRefused) {
    const Picture grad = gradient(64, 48);
    // Intact encodings from which the truncated and resized cases are cut; GIF and the RLE TGA use
    // the few-colour blocks.
    const Bytes png = encodePng(grad), bmp = encodeBmp(grad), jpeg = encodeJpeg(grad), gif = encodeGif(blocks(64, 48)),
                tiff = encodeTiff(grad), tga = encodeTga(grad, false), tgaRle = encodeTga(blocks(64, 48), true),
                ppm = encodePnm(grad, false);
    const Encoded cases[] = {
        {"zero bytes", {}},
        {"one byte", {0xFF}},
        {"random bytes", randomBytes(5000, 7)},
        {"text", Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '\n'}},
        {"png signature only", firstBytes(png, 8)},
        {"png half", firstBytes(png, png.size() / 2)},
        {"bmp half", firstBytes(bmp, bmp.size() / 2)},
        {"bmp header only", firstBytes(bmp, 54)},
        {"bmp with a negative compression code, half", [&] {
             // Bytes 30 to 33 of a BMP hold the compression field; 00 FF FF FF read little-endian
             // is 0xFFFFFF00, which as a signed 32-bit value is -256.
             Bytes b = firstBytes(bmp, bmp.size() / 2);
             b[30] = 0x00, b[31] = b[32] = b[33] = 0xFF;
             return b;
         }()},
        {"jpeg half", firstBytes(jpeg, jpeg.size() / 2)},
        {"gif half", firstBytes(gif, gif.size() / 2)},
        {"tiff half", firstBytes(tiff, tiff.size() / 2)},
        {"tga half", firstBytes(tga, tga.size() / 2)},
        {"tga rle half", firstBytes(tgaRle, tgaRle.size() / 2)},
        {"ppm half", firstBytes(ppm, ppm.size() / 2)},
        {"png 100000x100000", withPngSize(png, 100000, 100000)},
        {"png 65535x65535", withPngSize(png, 65535, 65535)},
        {"bmp 100000x100000", withBmpSize(bmp, 100000, 100000)},
        {"bmp 16000x16000 over 64x48 data", withBmpSize(bmp, 16000, 16000)},
        {"png 16000x16000 over 64x48 data", withPngSize(png, 16000, 16000)},
        {"gif 16000x16000 over 64x48 data", withGifSize(gif, 16000, 16000)},
        {"tiff 16000x16000 over 300 bytes", tiffClaimingSize(16000, 16000)},
        {"jpeg 65535x65535", withJpegSize(jpeg, 65535, 65535)},
        {"jpeg 0x48", withJpegSize(jpeg, 0, 48)},
        {"gif 65535x65535", withGifSize(gif, 65535, 65535)},
        {"tiff 100000x100000", tiffClaimingSize(100000, 100000)},
    };
    for (const Encoded& c : cases) {
        SCOPED_TRACE(c.name);
        GreyImage g;
        // The 64x64 thumbnail box is valid, so a refusal here can come only from the bytes.
        EXPECT_FALSE(decodeGrey(c.bytes, 512, g));
        std::vector<uint8_t> thumb;
        EXPECT_FALSE(renderThumbnail(c.bytes, 64, 64, thumb));
    }
}

// 123x45 avoids sizes a decoder might report by default; for the bad inputs only the return value
// is checked, not what is left in w and h.
TEST(ProbeSize, ReportsStoredSize) {
    const Picture p = gradient(123, 45);
    const Encoded files[] = {{"png", encodePng(p)}, {"jpeg", encodeJpeg(p)}, {"bmp", encodeBmp(p)},
                             {"gif", encodeGif(blocks(123, 45))}, {"tiff", encodeTiff(p)}};
    for (const Encoded& f : files) {
        SCOPED_TRACE(f.name);
        int32_t w = 0, h = 0;
        ASSERT_TRUE(probeSize(f.bytes, w, h));
        EXPECT_EQ(w, 123);
        EXPECT_EQ(h, 45);
    }
    const Encoded bad[] = {{"empty", {}}, {"random", randomBytes(300, 3)}};
    for (const Encoded& f : bad) {
        SCOPED_TRACE(f.name);
        int32_t w = -1, h = -1;
        EXPECT_FALSE(probeSize(f.bytes, w, h));
    }
}

// The header probe of exact mode: the stored size of every format either
// decoder reads, and 0 x 0 for anything else.
TEST(ProbeHeader, ReportsStoredSizeOrNothing) {
    // On failure w and h must be set to 0, which the -1 start values prove were written and not
    // merely left alone.
    const Picture p = gradient(123, 45);
    struct Case {
        const char* name;
        Bytes bytes;
        bool ok;
    };
    // The 40-byte PNG holds the 8-byte signature and the 25-byte IHDR chunk (4 length, 4 type, 13
    // data, 4 CRC), so the size is readable although the image data is gone.
    const Case cases[] = {
        {"png", encodePng(p), true},
        {"jpeg", encodeJpeg(p), true},
        {"bmp", encodeBmp(p), true},
        {"gif", encodeGif(blocks(123, 45)), true},
        {"tiff", encodeTiff(p), true},
        {"tga", encodeTga(p, false), true},
        {"ppm", encodePnm(p, false), true},
        {"pgm", encodePnm(p, true), true},
        {"truncated png still has its header", firstBytes(encodePng(p), 40), true},
        {"empty", {}, false},
        {"random", randomBytes(300, 3), false},
        {"text", Bytes{'P', '5', ' ', 'x'}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int32_t w = -1, h = -1;
        EXPECT_EQ(probeHeader(c.bytes, w, h), c.ok);
        EXPECT_EQ(w, c.ok ? 123 : 0);
        EXPECT_EQ(h, c.ok ? 45 : 0);
    }
}

// The picture is scaled to fit the box without enlarging and centred on white: 100x50 in 64x64
// becomes 64x32 at y0 = (64 - 32) / 2 = 16, 50x100 in 64x40 becomes 20x40 at x0 = (64 - 20) / 2 =
// 22, and 100x50 in 200x200 stays 100x50 at (50, 75).
TEST(RenderThumbnail, FitsCentredOnWhite) {
    struct Case {
        const char* name;
        Bytes bytes;
        int boxW, boxH;
        int x0, y0, w, h;  // where the picture lands
    };
    const Picture wide = solid(100, 50, 200, 100, 50);
    const Case cases[] = {
        {"100x50 png in 64x64", encodePng(wide), 64, 64, 0, 16, 64, 32},
        {"100x50 bmp in 64x64", encodeBmp(wide), 64, 64, 0, 16, 64, 32},
        {"100x50 tga (fallback) in 64x64", encodeTga(wide, false), 64, 64, 0, 16, 64, 32},
        {"100x50 in 200x200 is not enlarged", encodePng(wide), 200, 200, 50, 75, 100, 50},
        {"50x100 png in 64x40", encodePng(solid(50, 100, 200, 100, 50)), 64, 40, 22, 0, 20, 40},
        // Reduced to 128x1 first, then to 64x1: (64 - 1) div 2 = 31.
        {"1000x10 png in 64x64", encodePng(solid(1000, 10, 200, 100, 50)), 64, 64, 0, 31, 64, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> out;
        ASSERT_TRUE(renderThumbnail(c.bytes, c.boxW, c.boxH, out));
        // Output is 3 bytes per pixel, rows top first, covering the whole box.
        ASSERT_EQ(out.size(), size_t(c.boxW) * size_t(c.boxH) * 3);
        for (int y = 0; y < c.boxH; ++y)
            for (int x = 0; x < c.boxW; ++x) {
                // Each pixel inside the placed rectangle must be exactly the solid colour 200,
                // 100, 50, and each pixel outside it pure white.
                const bool inside = x >= c.x0 && x < c.x0 + c.w && y >= c.y0 && y < c.y0 + c.h;
                const uint8_t* px = &out[(size_t(y) * size_t(c.boxW) + size_t(x)) * 3];
                const uint8_t want[3] = {uint8_t(inside ? 200 : 255), uint8_t(inside ? 100 : 255),
                                         uint8_t(inside ? 50 : 255)};
                // ASSERT stops at the first wrong pixel, so a misplaced picture reports one
                // position and not thousands.
                ASSERT_TRUE(px[0] == want[0] && px[1] == want[1] && px[2] == want[2])
                    << "at " << x << "," << y << ": " << int(px[0]) << "," << int(px[1]) << "," << int(px[2]);
            }
    }
}

// A valid PNG is still refused for a zero or negative box side and for a 100000x100000 box; no
// bytes at all are refused with an ordinary box.
TEST(RenderThumbnail, RefusesEmptyBoxOrBytes) {
    const Bytes png = encodePng(solid(10, 10, 1, 2, 3));
    std::vector<uint8_t> out;
    EXPECT_FALSE(renderThumbnail({}, 64, 64, out));
    EXPECT_FALSE(renderThumbnail(png, 0, 64, out));
    EXPECT_FALSE(renderThumbnail(png, 64, -1, out));
    EXPECT_FALSE(renderThumbnail(png, 100000, 100000, out));
}

// Every worker decodes on its own thread (with its own WIC factory on
// Windows); results must not depend on which thread ran first.
TEST(DecodeGrey, ConcurrentDecodesAgree) {
    // References are decoded on the main thread first; then 4 threads each decode both files 5
    // times, 40 decodes in all, and any failure or differing result counts as a mismatch.
    const Bytes jpeg = encodeJpeg(gradient(800, 600));
    const Bytes png = encodePng(gradient(300, 200));
    GreyImage refJpeg, refPng;
    ASSERT_TRUE(decodeGrey(jpeg, 128, refJpeg));
    ASSERT_TRUE(decodeGrey(png, 128, refPng));
    // Atomic because every thread increments the same counter; the byte buffers and references are
    // only read.
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 5; ++i) {
                GreyImage a, b;
                if (!decodeGrey(jpeg, 128, a) || a.pixels != refJpeg.pixels) ++mismatches;
                if (!decodeGrey(png, 128, b) || b.pixels != refPng.pixels) ++mismatches;
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(mismatches.load(), 0);
}

TEST(ReadFileBytes, WholeFileEmptyFileAndMissingFile) {
    // A random suffix keeps parallel or repeated runs from sharing the folder.
    const auto dir = std::filesystem::temp_directory_path() /
                     ("imagotwin-read-test-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(dir);
    const Bytes content = randomBytes(100000, 11);
    {
        // The temporary stream is closed at the end of the statement, so the bytes are on disk
        // before they are read back.
        std::ofstream(dir / "full.bin", std::ios::binary)
            .write(reinterpret_cast<const char*>(content.data()), std::streamsize(content.size()));
        std::ofstream(dir / "empty.bin", std::ios::binary);
    }
    // Starts non-empty to show that a read replaces the contents instead of appending, and that an
    // empty file leaves nothing behind.
    Bytes got = {1, 2, 3};
    EXPECT_TRUE(readFileBytes(dir / "full.bin", got));
    EXPECT_EQ(got, content);
    EXPECT_TRUE(readFileBytes(dir / "empty.bin", got));
    EXPECT_TRUE(got.empty());
    EXPECT_FALSE(readFileBytes(dir / "missing.bin", got));
    EXPECT_FALSE(readFileBytes(dir, got));  // a folder is not a file
    std::filesystem::remove_all(dir);
}

// The chunk sizes lie below, at and above the 300000-byte file size; the pieces joined in callback
// order must rebuild the file, and none may be longer than the chunk.
TEST(ReadFileChunks, PiecesNeverExceedTheChunkAndJoinToTheFile) {
    const auto dir = std::filesystem::temp_directory_path() /
                     ("imagotwin-chunks-test-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(dir);
    const Bytes content = randomBytes(300000, 12);
    std::ofstream(dir / "file.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(content.data()), std::streamsize(content.size()));
    for (const size_t chunkSize : {size_t(1000), size_t(65536), size_t(300000), size_t(16) << 20}) {
        SCOPED_TRACE(chunkSize);
        Bytes joined;
        size_t largest = 0;
        EXPECT_TRUE(readFileChunks(dir / "file.bin", chunkSize, [&](const uint8_t* data, size_t size) {
            joined.insert(joined.end(), data, data + size);
            largest = std::max(largest, size);
        }));
        EXPECT_EQ(joined, content);
        EXPECT_LE(largest, chunkSize);
    }
    std::filesystem::remove_all(dir);
}

// The table expects one byte more than the file, raised to at least 65536, and never more than the
// chunk: 450000 gives 450001, 100 or 0 gives 65536, a 4096 chunk caps the floor, and a 5 GiB file
// or the unknown size UINT64_MAX gives the chunk itself.
TEST(ReadFileChunks, BufferFitsTheFileWithinTheChunkLimit) {
    struct Case {
        const char* name;
        size_t chunkSize;
        uint64_t fileSize;
        size_t buffer;
    };
    const Case cases[] = {
        {"photo under a large chunk", size_t(16) << 20, 450000, 450001},
        {"empty file takes the floor", size_t(16) << 20, 0, 65536},
        {"small file takes the floor", size_t(1) << 20, 100, 65536},
        {"chunk below the floor wins", 4096, 100, 4096},
        {"file larger than the chunk", size_t(1) << 20, uint64_t(5) << 30, size_t(1) << 20},
        {"unknown size takes the chunk", size_t(1) << 20, UINT64_MAX, size_t(1) << 20},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(readBufferSize(c.chunkSize, c.fileSize), c.buffer) << c.name;
    }
}
