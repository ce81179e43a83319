/*
 * Checks both Sha256 engines, Portable and Hardware, against known digests, and checks that
 * feeding a message in pieces gives the same digest as hashing it in one call. kVectors pairs
 * messages with their expected lowercase hex, and hex renders a digest the same way so the two can
 * be compared as strings. The suite is parameterised by engine, so each test runs once for every
 * engine.
 */
#include "engine/sha256.h"

#include <gtest/gtest.h>

#include <string>

namespace imagotwin {
namespace {

// Each byte becomes two lowercase hex digits, high nibble first, so a 32-byte digest becomes 64
// characters.
std::string hex(const Sha256Digest& d) {
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (const uint8_t b : d) s.push_back(digits[b >> 4]), s.push_back(digits[b & 15]);
    return s;
}

// A message together with its expected digest in lowercase hex.
struct Vector {
    std::string message;
    const char* digest;
};

// Standard vectors plus lengths on both sides of the padding boundaries
// (55/56 bytes: length fits the last block or not; 64: whole block).
const Vector kVectors[] = {
    {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
     "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
     "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
    {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
    {std::string(56, 'a'), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
    {std::string(57, 'a'), "f13b2d724659eb3bf47f2dd6af1accc87b81f09f59f2b75e5c0bed6589dfe8c6"},
    {std::string(63, 'a'), "7d3e74a05d7db15bce4ad9ec0658ea98e3f06eeecf16b4c6fff2da457ddc2f34"},
    {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
    {std::string(65, 'a'), "635361c48bb9eab14198e76ea8ab7f1a41685d6ad62aa9146d301d4f17eb0ae0"},
    {std::string(119, 'a'), "31eba51c313a5c08226adf18d4a359cfdfd8d2e816b13f4af952f7ea6584dcfb"},
    {std::string(120, 'a'), "2f3d335432c70b580af0e8e1b3674a7c020d683aa5f73aaaedfdc55af904c21c"},
    {std::string(128, 'a'), "6836cf13bac400e9105071cd6af47084dfacad4e5e302c94bfed24e013afb73e"},
    {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
};

// The parameter picks the engine, so both engines must give the same digests.
class Sha256Engines : public ::testing::TestWithParam<Sha256::Engine> {};

TEST_P(Sha256Engines, KnownDigests) {
    for (const auto& v : kVectors) {
        // A fresh hasher for each vector, since finish ends a hash.
        Sha256 h(GetParam());
        h.update(v.message.data(), v.message.size());
        EXPECT_EQ(hex(h.finish()), v.digest) << "length " << v.message.size();
    }
}

TEST_P(Sha256Engines, PiecewiseUpdatesGiveTheSameDigest) {
    std::string message;
    // 300 bytes span more than four 64-byte blocks, with values that change from byte to byte.
    for (int i = 0; i < 300; ++i) message.push_back(char(i * 7 + 3));
    // The one-call helper gives the reference digest.
    const Sha256Digest whole = sha256(message.data(), message.size());
    // Pieces smaller than, equal to and larger than a 64-byte block make update join partial
    // blocks across calls.
    for (const size_t piece : {size_t(1), size_t(3), size_t(55), size_t(63), size_t(64), size_t(65), size_t(200)}) {
        Sha256 h(GetParam());
        for (size_t at = 0; at < message.size(); at += piece)
            h.update(message.data() + at, std::min(piece, message.size() - at));
        EXPECT_EQ(h.finish(), whole) << "pieces of " << piece;
    }
}

INSTANTIATE_TEST_SUITE_P(, Sha256Engines,
                         ::testing::Values(Sha256::Engine::Portable, Sha256::Engine::Hardware),
                         [](const auto& info) {
                             // The engine's name is added to each test's name.
                             return info.param == Sha256::Engine::Portable ? "Portable" : "Hardware";
                         });

}  // namespace
}  // namespace imagotwin
