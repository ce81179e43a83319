// File discovery: the request's folders, ignore list and recursion flag turn
// into the sorted, duplicate-free list of image paths a search analyses. The
// index of a path in that list decides which file becomes a group's
// reference.
#pragma once

#include <filesystem>
#include <vector>

#include "engine/search_types.h"

namespace imagotwin {

// The image paths of the request in path order (std::filesystem::path
// comparison), each file once: of several names of one file (FileIdentity)
// the first in path order stays. Each path is the folder as the user gave it joined
// with the relative path found below it. Never fails: folders that cannot be
// listed contribute what was found before the failure.
std::vector<std::filesystem::path> discoverFiles(const SearchRequest& request);

// Absolute, lexically normal form without trailing separators (a root
// separator stays). Used only for the ignore test.
std::filesystem::path normalizeFolder(const std::filesystem::path& path);

// true when some entry of normalIgnore matches path element by element from
// its start (letter case counts), i.e. names the path or a folder above it.
// Both sides must be in normalizeFolder form; empty entries match nothing.
bool isIgnored(const std::filesystem::path& normalPath,
               const std::vector<std::filesystem::path>& normalIgnore);

// true for the accepted image extensions, compared without regard to ASCII
// case: .jpg .jpeg .png .bmp .gif .tga .ppm .pgm .pnm .tif .tiff .webp .heic
// .heif .jfif
bool hasImageExtension(const std::filesystem::path& path);

}  // namespace imagotwin
