// The comparison methods, one row each. The registry (createAlgorithm,
// isHashMethodKey), the feature cache tag, the command line's help and the
// settings' method list all read this table; adding a method is its own
// file, one row here and one row in the registry test.
//
//   const MethodInfo* m = findMethod("hash");   // the "dhash" row
//   auto method = m->create({16, 1});
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "methods/algorithm.h"

namespace imagotwin {

struct MethodInfo {
    // The method key of requests, settings and the cache tag.
    std::string_view key;
    // A new method object; the parameters matter only to the hash methods.
    std::unique_ptr<Algorithm> (*create)(const HashParams& params);
    // A bit hash: its hash parameters belong in the cache tag.
    bool isHash;
    // Version of the stored feature layout, the tag's "@v" suffix. Raise it
    // when the method's features change, so that old cache entries miss.
    int32_t cacheVersion;
    // One line of the command line's --help.
    std::string_view help;
};

// Every method, in the order the settings view offers them.
std::span<const MethodInfo> methodTable();

// The row of key (compared exactly; "hash" is the "dhash" row), or null.
const MethodInfo* findMethod(std::string_view key);

// The size of the grey image a method's extract works on, for key and params
// (the method's inputWidth and inputHeight); {0, 0} for an unknown key. A
// decoder need not deliver more than this, before any orientation variants.
struct InputSize {
    int32_t width = 0, height = 0;
};
InputSize methodInputSize(std::string_view key, const HashParams& params);

}  // namespace imagotwin
