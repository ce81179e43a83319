#include <cstdlib>

#include "cache/feature_cache.h"

namespace imagotwin {

std::filesystem::path defaultCachePath() {
    // Relative values are ignored as the base-directory rules require.
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg == '/')
        return std::filesystem::path(xdg) / "imagotwin" / "features.cache";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::filesystem::path(home) / ".cache" / "imagotwin" / "features.cache";
    return "features.cache";
}

}  // namespace imagotwin
