/*
 * Checks that one method object gives the same results from several threads at once as from one
 * thread. runAll computes features, flatness, compareAtLeast scores and mayMatch flags for a fixed
 * image set. Six threads run it on the same object, and their results are compared with a later
 * run on the main thread.
 */
#include <gtest/gtest.h>

#include <thread>

#include "methods/algorithm.h"
#include "common/test_images.h"
#include "methods/method_test_helpers.h"

using namespace imagotwin;
using namespace imagotwin::testing;

namespace {

struct MethodRun {
    std::vector<FeatureBytes> features;
    // One score per ordered pair, each image paired with itself too, so n images give n squared
    // scores.
    std::vector<float> scores;  // compareAtLeast of every ordered pair
    // n flatness flags followed by n squared mayMatch flags, in the same pair order as scores.
    std::vector<uint8_t> flags;  // isFlat per image, then mayMatch per pair
};

MethodRun runAll(const Algorithm& m, const std::vector<GreyImage>& images) {
    MethodRun r;
    for (const GreyImage& img : images) {
        r.features.push_back(m.extract(img));
        r.flags.push_back(m.isFlat(r.features.back()));
    }
    const float t = m.defaultThreshold();
    for (const FeatureBytes& a : r.features)
        for (const FeatureBytes& b : r.features) {
            r.scores.push_back(m.compareAtLeast(a, b, t));
            r.flags.push_back(m.mayMatch(m.signature(a), m.signature(b), a.size(), b.size(), t));
        }
    return r;
}

}  // namespace

// Worker threads share one method object; every thread must see exactly what
// a single thread computes, including the first use of the shared tables.
TEST(MethodConcurrency, ThreadsOnOneObjectMatchOneThread) {
    std::vector<GreyImage> images;
    for (uint64_t seed = 1; seed <= 3; ++seed) {
        images.push_back(photoLike(240 + int(seed) * 20, 180, seed));
        images.push_back(perturbed(images.back(), seed + 100));
    }
    images.push_back(uniform(50, 40, 128));

    // The single-thread run comes after the join, so the threads are the first users of the new
    // object and of any tables it builds on first use.
    constexpr int kThreads = 6;
    for (int variants : {1, 8})
        for (const char* key : kAllKeys) {
            SCOPED_TRACE(std::string(key) + " variants " + std::to_string(variants));
            const auto method = createAlgorithm(key, {16, variants});
            std::vector<MethodRun> runs(kThreads);
            std::vector<std::thread> threads;
            for (int i = 0; i < kThreads; ++i)
                threads.emplace_back([&, i] { runs[size_t(i)] = runAll(*method, images); });
            for (std::thread& th : threads) th.join();
            const MethodRun single = runAll(*method, images);
            for (int i = 0; i < kThreads; ++i) {
                EXPECT_EQ(runs[size_t(i)].features, single.features) << "thread " << i;
                EXPECT_EQ(runs[size_t(i)].scores, single.scores) << "thread " << i;
                EXPECT_EQ(runs[size_t(i)].flags, single.flags) << "thread " << i;
            }
        }
}
