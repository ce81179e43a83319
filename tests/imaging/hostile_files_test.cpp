// Files built to hit the faults of the stb_image fallback (Debian's 2.27),
// and files that are not files: each must be refused or read correctly, never
// crash, read out of bounds or block.
#include <gtest/gtest.h>

#include <zlib.h>

#include <atomic>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include "common/image_encoders.h"
#include "imaging/decode.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

using namespace imagotwin;
using namespace imagotwin::testing;

namespace {

void put16be(Bytes& b, uint32_t v) {
    b.push_back(uint8_t(v >> 8));
    b.push_back(uint8_t(v));
}

// A Softimage PIC header (w x h, one uncompressed RGB channel packet) whose
// pixel data is missing: stb fails inside its loader and then converts the
// null result.
Bytes truncatedPic(uint16_t w, uint16_t h) {
    Bytes b = {0x53, 0x80, 0xF6, 0x34};
    b.resize(88, 0);  // version and comment
    b.insert(b.end(), {'P', 'I', 'C', 'T'});
    put16be(b, w);
    put16be(b, h);
    b.insert(b.end(), {0x3F, 0x80, 0, 0});  // ratio 1.0
    put16be(b, 3);                          // full frame
    put16be(b, 0);                          // padding
    b.insert(b.end(), {0, 8, 0, 0xE0});     // last packet: 8 bits, uncompressed, R G B
    b.insert(b.end(), {10, 20, 30});        // one pixel, then nothing
    return b;
}

// A binary PNM with the given maximum value; samples of two bytes above 255.
Bytes pnm(bool rgb, int w, int h, uint32_t maxValue, const std::function<uint32_t(size_t)>& sample) {
    const std::string header = std::string(rgb ? "P6" : "P5") + "\n" + std::to_string(w) + " " + std::to_string(h) +
                               "\n" + std::to_string(maxValue) + "\n";
    Bytes b(header.begin(), header.end());
    const size_t n = size_t(w) * size_t(h) * (rgb ? 3 : 1);
    for (size_t i = 0; i < n; ++i) {
        const uint32_t v = sample(i);
        if (maxValue > 255) b.push_back(uint8_t(v >> 8));
        b.push_back(uint8_t(v));
    }
    return b;
}

struct Encoded {
    const char* name;
    Bytes bytes;
};

// The text's bytes followed by `zeros` zero bytes.
Bytes text(const std::string& s, size_t zeros = 0) {
    Bytes b(s.begin(), s.end());
    b.resize(b.size() + zeros, 0);
    return b;
}

// A palette PNG with a critical chunk nobody knows right after IHDR: stb's
// header probe reads on to look for transparency and reaches it.
Bytes pngWithUnknownCriticalChunk() {
    Bytes png = encodePng(blocks(20, 10), PngKind::Palette8);
    Bytes chunk = {0, 0, 0, 0, 'Q', 'u', 'X', 'x'};
    const uLong crc = crc32(crc32(0, nullptr, 0), chunk.data() + 4, 4);
    chunk.insert(chunk.end(), {uint8_t(crc >> 24), uint8_t(crc >> 16), uint8_t(crc >> 8), uint8_t(crc)});
    png.insert(png.begin() + 33, chunk.begin(), chunk.end());
    return png;
}

}  // namespace

TEST(HostileFiles, SoftimagePicIsRefused) {
    const Bytes pic = truncatedPic(40, 30);
    GreyImage g;
    EXPECT_FALSE(decodeGrey(pic, 512, g));
    std::vector<uint8_t> thumb;
    EXPECT_FALSE(renderThumbnail(pic, 32, 32, thumb));
    int32_t w = -1, h = -1;
    EXPECT_FALSE(probeHeader(pic, w, h));
}

// Samples scale from 0 ... maxValue to 0 ... 255, half away from zero; a
// sample above the maximum counts as the maximum.
TEST(HostileFiles, PnmOfEveryDepthDecodesExactly) {
    struct Case {
        const char* name;
        bool rgb;
        uint32_t maxValue;
        std::vector<uint32_t> samples;  // per pixel: grey, or R G B
        std::vector<uint8_t> grey;
    };
    const Case cases[] = {
        {"pgm 8-bit", false, 255, {0, 1, 128, 255}, {0, 1, 128, 255}},
        {"pgm 16-bit", false, 65535, {0, 257, 32896, 65535}, {0, 1, 128, 255}},
        {"pgm 16-bit rounds", false, 65535, {128, 129, 65406, 65407}, {0, 1, 254, 255}},
        {"pgm maxval 15", false, 15, {0, 1, 8, 15}, {0, 17, 136, 255}},
        {"pgm maxval 1000", false, 1000, {0, 2, 500, 1000}, {0, 1, 128, 255}},
        {"pgm sample over maxval", false, 100, {0, 50, 101, 255}, {0, 128, 255, 255}},
        // 0.59 G + 0.3 R + 0.11 B of pure red, green, blue and white.
        {"ppm 16-bit", true, 65535, {65535, 0, 0, 0, 65535, 0, 0, 0, 65535, 65535, 65535, 65535}, {77, 150, 28, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes file = pnm(c.rgb, 2, 2, c.maxValue, [&](size_t i) { return c.samples[i]; });
        GreyImage g;
        ASSERT_TRUE(decodeGrey(file, 0, g));
        EXPECT_EQ(g.width, 2);
        EXPECT_EQ(g.height, 2);
        EXPECT_EQ(g.pixels, c.grey);
    }
}

// The size at which stb_image 2.27 read past its buffer on an ordinary
// 16-bit PGM.
TEST(HostileFiles, Large16BitPgmDecodes) {
    const Bytes file = pnm(false, 2000, 2000, 65535, [](size_t i) { return uint32_t(i % 2000) * 32; });
    GreyImage g;
    ASSERT_TRUE(decodeGrey(file, 500, g));
    EXPECT_EQ(g.width, 500);
    EXPECT_EQ(g.height, 500);
    EXPECT_EQ(g.sourceWidth, 2000);
    int32_t w = 0, h = 0;
    ASSERT_TRUE(probeHeader(file, w, h));
    EXPECT_EQ(w, 2000);
    EXPECT_EQ(h, 2000);
}

TEST(HostileFiles, DamagedPnmHeadersAreRefused) {
    const Bytes grey4 = pnm(false, 2, 2, 255, [](size_t i) { return uint32_t(i); });
    const Encoded cases[] = {
        {"width past 2^31", text("P5\n99999999999 1\n255\n", 8)},
        {"height past 2^63", text("P5 1 99999999999999999999999\n255\n", 8)},
        {"maxval 65536", text("P5 1 1 65536\n", 4)},
        {"maxval 0", text("P5 1 1 0\n", 4)},
        {"width 0", text("P5 0 1 255\n", 4)},
        {"no whitespace after maxval", text("P5 1 1 255")},
        {"16-bit data one byte short", firstBytes(pnm(false, 3, 3, 65535, [](size_t) { return 7u; }), 13 + 17)},
        {"8-bit data one byte short", firstBytes(grey4, grey4.size() - 1)},
        {"comment to the end", text("P6 4 4 # and nothing else")},
    };
    for (const Encoded& c : cases) {
        SCOPED_TRACE(c.name);
        GreyImage g;
        EXPECT_FALSE(decodeGrey(c.bytes, 512, g));
    }
}

// Run under ThreadSanitizer this is where stb's header probe wrote its
// static failure text from every thread.
TEST(HostileFiles, ConcurrentHeaderProbesAgree) {
    const Bytes files[] = {pngWithUnknownCriticalChunk(), encodePng(blocks(20, 10), PngKind::Palette8),
                           encodeBmp(gradient(20, 10)), pnm(false, 20, 10, 65535, [](size_t) { return 1u; })};
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i)
                for (const Bytes& f : files) {
                    int32_t w = 0, h = 0;
                    // The unknown chunk may make a probe fail; a success must be right.
                    if (probeHeader(f, w, h) && (w != 20 || h != 10)) ++wrong;
                }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(wrong.load(), 0);
}

#ifndef _WIN32
// A path that turned into a FIFO after discovery: open() and read() would
// wait for a writer for good.
TEST(HostileFiles, FifoIsNotReadAndDoesNotBlock) {
    const auto dir = std::filesystem::temp_directory_path() /
                     ("imagotwin-fifo-test-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(dir);
    const auto fifo = dir / "photo.jpg";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    Bytes got = {1};
    EXPECT_FALSE(readFileBytes(fifo, got));
    EXPECT_TRUE(got.empty());
    size_t chunks = 0;
    EXPECT_FALSE(readFileChunks(fifo, 4096, [&](const uint8_t*, size_t) { ++chunks; }));
    EXPECT_EQ(chunks, 0u);
    std::filesystem::remove_all(dir);
}
#endif
