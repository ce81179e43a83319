/*
 * Finds the per-user cache file on Windows: LOCALAPPDATA is read twice, first for its length, then
 * into a buffer of that size; an unset or empty variable falls back to a relative name.
 */
#include <windows.h>

#include <string>

#include "cache/feature_cache.h"

namespace imagotwin {

std::filesystem::path defaultCachePath() {
    const DWORD needed = GetEnvironmentVariableW(L"LOCALAPPDATA", nullptr, 0);
    if (needed > 1) {
        std::wstring value(needed, L'\0');
        const DWORD got = GetEnvironmentVariableW(L"LOCALAPPDATA", value.data(), needed);
        if (got > 0 && got < needed) {
            value.resize(got);
            return std::filesystem::path(value) / L"Duplora" / L"features.cache";
        }
    }
    return L"features.cache";
}

}  // namespace imagotwin
