// Defaults of the method interface, the registry and the shared helpers.
#include "methods/algorithm.h"

#include "methods/block_hashes.h"
#include "methods/gradient_hashes.h"
#include "methods/pixel_metrics.h"
#include "methods/string_distances.h"

#include <algorithm>
#include <cmath>

namespace imagotwin {

FeatureBytes Algorithm::extract(const GreyImage& image) const {
    GreyImage small = resampleArea(image, inputWidth(), inputHeight());
    return std::move(small.pixels);
}

float Algorithm::compareAtLeast(FeatureView a, FeatureView b, float) const { return compare(a, b); }

FeatureBytes Algorithm::signature(FeatureView) const { return {}; }

bool Algorithm::mayMatch(FeatureView, FeatureView, uint64_t, uint64_t, float) const { return true; }

bool Algorithm::isFlat(FeatureView) const { return false; }

std::unique_ptr<Algorithm> createAlgorithm(std::string_view key, const HashParams& params) {
    using namespace methods;
    if (key == "dhash" || key == "hash") return std::make_unique<DHash>(params);
    if (key == "ahash") return std::make_unique<AHash>(params);
    if (key == "mhash") return std::make_unique<MHash>(params);
    if (key == "vhash") return std::make_unique<VHash>(params);
    if (key == "ddhash") return std::make_unique<DDHash>(params);
    if (key == "bhash") return std::make_unique<BHash>(params);
    if (key == "phash") return std::make_unique<PHash>(params);
    if (key == "mse") return std::make_unique<MSE>();
    if (key == "mae") return std::make_unique<MAE>();
    if (key == "ssim") return std::make_unique<SSIM>();
    if (key == "mssim") return std::make_unique<MSSIM>();
    if (key == "levenshtein") return std::make_unique<Levenshtein>();
    if (key == "sift") return std::make_unique<Sift>();
    return nullptr;
}

bool isHashMethodKey(std::string_view key) {
    return key == "hash" || key == "dhash" || key == "ahash" || key == "bhash" || key == "mhash" ||
           key == "phash" || key == "vhash" || key == "ddhash";
}

float similarityFromDistance(double distance, uint64_t lengthA, uint64_t lengthB) {
    double m = std::max({double(lengthA), double(lengthB), distance});
    if (m == 0) return 100.0f;
    double s = (1.0 - distance / m) * 100.0;
    if (s > 100.0) s = 100.0;
    if (!(s >= 0.0)) s = 0.0;
    return static_cast<float>(s);
}

float effectiveThreshold(bool exactMode, float requestThreshold, float methodDefault) {
    if (exactMode) return 100.0f;
    return requestThreshold >= 0.0f ? requestThreshold : methodDefault;
}

}  // namespace imagotwin
