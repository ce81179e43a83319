// The benchmark packages: a 200 MiB file to hash and a 100 MiB update
// package (100 entries of 1 MiB; stored and deflated in turn, the deflated
// ones half incompressible) to extract.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "zip/zip_test_builder.h"
#include "zip/zip_test_util.h"

namespace imagotwin::bench {

inline void writeHashInput(const std::filesystem::path& path) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    const std::string block = ziptest::pseudoRandom(1 << 20, 7);
    for (int i = 0; i < 200; ++i) out.write(block.data(), std::streamsize(block.size()));
}

inline void writePackage(const std::filesystem::path& path, const std::string& programName) {
    std::vector<ziptest::Entry> entries;
    for (int i = 0; i < 100; ++i) {
        ziptest::Entry e;
        e.name = i == 0 ? programName : "data/part" + std::to_string(i) + ".bin";
        const std::string noise = ziptest::pseudoRandom(1 << 19, static_cast<uint32_t>(i + 1));
        e.data = i % 2 ? noise + std::string(1 << 19, static_cast<char>('a' + i % 26)) : noise + noise;
        e.method = i % 2 ? 8 : 0;
        entries.push_back(std::move(e));
    }
    const auto bytes = ziptest::build(entries);
    ziptest::writeFile(path, bytes);
}

}  // namespace imagotwin::bench
