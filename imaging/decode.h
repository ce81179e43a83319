// Image files in, grey images, sizes and thumbnails out. Decoding works on the
// file's bytes in memory; reading the file is a separate step.
//
//   std::vector<uint8_t> bytes;
//   imagotwin::GreyImage img;
//   if (imagotwin::readFileBytes(path, bytes) && imagotwin::decodeGrey(bytes, 512, img))
//       use(img.width, img.height, img.pixels);   // longer side <= 512
//
// Windows decodes through WIC (one factory per thread), Linux through its own
// codec layer; both fall back to stb_image. Every function returns false on
// unreadable or damaged input and never throws.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "imaging/grey_image.h"

namespace imagotwin {

// Reads the whole file. An empty file gives true with no bytes.
bool readFileBytes(const std::filesystem::path& path, std::vector<uint8_t>& out);

// Decodes the first frame to grey; when maxSide >= 1 and the longer side
// exceeds it, scales so that the longer side is maxSide. The source size
// fields hold the size stored in the file.
bool decodeGrey(const std::vector<uint8_t>& bytes, int32_t maxSide, GreyImage& out);

// Width and height of the first frame without decoding pixels.
bool probeSize(const std::vector<uint8_t>& bytes, int32_t& width, int32_t& height);

// The image scaled to fit boxW x boxH (never enlarged), centred on white;
// out holds boxW * boxH * 3 bytes, RGB, row-major.
bool renderThumbnail(const std::vector<uint8_t>& bytes, int32_t boxW, int32_t boxH,
                     std::vector<uint8_t>& out);

}  // namespace imagotwin
