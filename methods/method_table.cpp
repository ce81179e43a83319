// The table of comparison methods and the registry that reads it.
#include "methods/method_table.h"

#include <array>
#include <type_traits>

#include "methods/block_hashes.h"
#include "methods/gradient_hashes.h"
#include "methods/pixel_metrics.h"
#include "methods/string_distances.h"

namespace imagotwin {

namespace {

// Chooses the constructor at compile time: a method that can be built from HashParams gets params,
// any other is default-constructed and params is ignored. Each instantiation is a plain function,
// so its address fills the create slot of a constexpr row.
template <class Method>
std::unique_ptr<Algorithm> make(const HashParams& params) {
    if constexpr (std::is_constructible_v<Method, const HashParams&>) return std::make_unique<Method>(params);
    else return std::make_unique<Method>();
}

using namespace methods;

// The rows in the order methodTable hands them out. findMethod scans from the top and returns the
// first row whose key matches, so a repeated key would only ever reach its first row.
constexpr std::array kMethods = {
    MethodInfo{"dhash", make<DHash>, true, 2, "difference hash (\"hash\" is the same)"},
    MethodInfo{"ahash", make<AHash>, true, 2, "average hash"},
    MethodInfo{"vhash", make<VHash>, true, 2, "vertical gradient hash"},
    MethodInfo{"ddhash", make<DDHash>, true, 2, "double gradient hash"},
    MethodInfo{"mhash", make<MHash>, true, 2, "median hash"},
    MethodInfo{"bhash", make<BHash>, true, 2, "blockhash"},
    MethodInfo{"phash", make<PHash>, true, 2, "perceptual (DCT) hash, always 64 bits"},
    MethodInfo{"mse", make<MSE>, false, 2, "mean squared error"},
    MethodInfo{"mae", make<MAE>, false, 2, "mean absolute error"},
    MethodInfo{"ssim", make<SSIM>, false, 3, "structural similarity (SSIM)"},
    MethodInfo{"mssim", make<MSSIM>, false, 3, "mean SSIM of 16 blocks"},
    MethodInfo{"levenshtein", make<Levenshtein>, false, 2, "edit distance over the pixels (slow)"},
    MethodInfo{"sift", make<Sift>, false, 2, "Sift3 distance over the pixels (fast)"},
};

}  // namespace

std::span<const MethodInfo> methodTable() { return kMethods; }

const MethodInfo* findMethod(std::string_view key) {
    // The alias is rewritten before the scan, so "hash" yields the address of the dhash row itself
    // rather than a separate row.
    if (key == "hash") key = "dhash";
    for (const MethodInfo& m : kMethods)
        if (m.key == key) return &m;
    return nullptr;
}

InputSize methodInputSize(std::string_view key, const HashParams& params) {
    const MethodInfo* m = findMethod(key);
    if (!m) return {};
    // A whole method object is built only to ask its input size, then destroyed on return. For a
    // pixel metric the size does not depend on params.
    const auto method = m->create(params);
    return {method->inputWidth(), method->inputHeight()};
}

std::unique_ptr<Algorithm> createAlgorithm(std::string_view key, const HashParams& params) {
    const MethodInfo* m = findMethod(key);
    return m ? m->create(params) : nullptr;
}

// False both for an unknown key and for the pixel metrics.
bool isHashMethodKey(std::string_view key) {
    const MethodInfo* m = findMethod(key);
    return m && m->isHash;
}

}  // namespace imagotwin
