/*
 * Checks the strings that key cached features. methodTag turns a search's algorithm, hash size and
 * variant count into a versioned tag, and cacheKey joins a tag and a file path with '|' into one
 * UTF-8 key. The last test requires every spelling of the same file, whether relative or holding .
 * and .., to give the key of its absolute, lexically normal path.
 */
#include "engine/cache_tag.h"

#include <gtest/gtest.h>

#include "common/path_text.h"

namespace imagotwin {
namespace {

namespace fs = std::filesystem;

// The rows show that "hash" is spelled "dhash", that the variant count is left out when it is 1,
// and that mse, levenshtein, ssim, mssim and exact ignore both hash size and variants.
TEST(MethodTag, NamesTheMethodConfiguration) {
    const struct {
        const char* algo;
        int32_t hashSize, variants;
        const char* tag;
    } cases[] = {
        {"dhash", 16, 1, "dhash:16@v2"},
        {"hash", 16, 1, "dhash:16@v2"},
        {"dhash", 8, 1, "dhash:8@v2"},
        {"ahash", 16, 4, "ahash:16:v4@v2"},
        {"phash", 16, 8, "phash:16:v8@v2"},
        {"ddhash", 32, 2, "ddhash:32:v2@v2"},
        {"mse", 16, 8, "mse@v2"},
        {"levenshtein", 64, 1, "levenshtein@v2"},
        {"ssim", 16, 1, "ssim@v3"},
        {"mssim", 16, 4, "mssim@v3"},
        {"exact", 32, 8, "sha256"},
    };
    for (const auto& c : cases) {
        SearchRequest r;
        r.algo = c.algo;
        r.hashSize = c.hashSize;
        r.variants = c.variants;
        EXPECT_EQ(methodTag(r), c.tag) << c.algo << " " << c.hashSize << " " << c.variants;
    }
}

TEST(MethodTag, KeyIsTagBarPath) {
#ifdef _WIN32
    // On Windows the wide path is turned into UTF-8 inside the key, so ä appears as its two bytes
    // C3 A4.
    EXPECT_EQ(cacheKey("sha256", L"C:\\Bilder\\\u00e4.jpg"), "sha256|C:\\Bilder\\\xC3\xA4.jpg");
#else
    EXPECT_EQ(cacheKey("sha256", "/home/u/\xC3\xA4.jpg"), "sha256|/home/u/\xC3\xA4.jpg");
#endif
}

TEST(MethodTag, KeyNamesTheFileWhateverTheSpellingAndWorkingFolder) {
    const fs::path cwd = fs::current_path();
    // Relative spellings are resolved against the working folder, so the expected key is built
    // from the absolute, lexically normal path.
    const fs::path full = (cwd / "pics" / "a.jpg").lexically_normal();
    const std::string expected = "dhash:16@v2|" + pathKeyUtf8(full);
    for (const fs::path& spelling : {fs::path("pics/a.jpg"), fs::path("./pics/a.jpg"),
                                     fs::path("pics/./x/../a.jpg"), full})
        EXPECT_EQ(cacheKey("dhash:16@v2", spelling), expected) << spelling;
}

}  // namespace
}  // namespace imagotwin
