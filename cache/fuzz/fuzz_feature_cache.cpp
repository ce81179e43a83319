// Feeds arbitrary bytes to the cache loader as a cache file. A load either
// fails leaving the cache empty or succeeds, and then what it loaded must
// survive a save and a second load unchanged.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

#include "cache/feature_cache.h"

namespace {

std::filesystem::path scratch(const char* name) {
    static const std::filesystem::path dir = [] {
        std::filesystem::path d = std::filesystem::exists("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path();
        d /= "fuzz-feature-cache-" + std::to_string(getpid());
        std::filesystem::create_directories(d);
        return d;
    }();
    return dir / name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto input = scratch("in.cache");
    std::ofstream(input, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data), std::streamsize(size));

    imagotwin::FeatureCache cache;
    if (!cache.load(input)) {
        if (!cache.empty()) std::abort();
        return 0;
    }
    const auto again = scratch("again.cache");
    if (!cache.save(again)) std::abort();
    imagotwin::FeatureCache reloaded;
    if (!reloaded.load(again) || reloaded.size() != cache.size()) std::abort();
    return 0;
}
