// The feature cache's view of a search: which method configuration an entry
// belongs to (the tag) and the key of one file under it.
#pragma once

#include <filesystem>
#include <string>

#include "engine/search_types.h"

namespace imagotwin {

// "sha256" in exact mode; else the method key ("hash" written as "dhash"),
// for bit hashes ":<hashSize>" and, with 2 or more variants, ":v<variants>",
// then "@v" and the method's feature layout version from the method table.
// Examples: dhash:16@v2, phash:16:v8@v2, ssim@v3, mse@v2.
std::string methodTag(const SearchRequest& request);

// tag + "|" + the absolute, lexically normal form of the path as UTF-8, so
// that one file has one key whatever the working folder and spelling.
// Displayed and exported paths keep the form discovery produced.
std::string cacheKey(const std::string& tag, const std::filesystem::path& path);

}  // namespace imagotwin
