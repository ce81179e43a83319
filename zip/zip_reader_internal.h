// State shared by the two halves of ZipReader: the archive walk
// (zip_reader.cpp) and the entry stream (zip_entry.cpp).
#pragma once

#include <zlib.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "zip/zip_crypto.h"
#include "zip/zip_reader.h"

namespace imagotwin {

inline constexpr size_t kPieceSize = 16384;  // input buffer and copy buffer
inline constexpr size_t kMaxNameBytes = 259;
inline constexpr uint16_t kMethodStored = 0;
inline constexpr uint16_t kMethodDeflated = 8;
inline constexpr uint16_t kMethodAes = 99;
inline constexpr uint16_t kFlagEncrypted = 0x0001;
inline constexpr uint16_t kFlagDataDescriptor = 0x0008;
inline constexpr uint64_t kAesOverhead = 28;  // salt 16, verifier 2, code 10

struct ZipReader::CentralHeader {
    uint16_t versionMadeBy = 0;
    uint16_t versionNeeded = 0;
    uint16_t flags = 0;
    uint16_t method = 0;
    uint32_t dosTime = 0;
    uint32_t crc = 0;
    uint64_t compressedSize = 0;
    uint64_t uncompressedSize = 0;
    uint16_t nameLength = 0;
    uint16_t extraLength = 0;
    uint16_t commentLength = 0;
    uint16_t startDisk = 0;
    uint16_t internalAttributes = 0;
    uint32_t externalAttributes = 0;
    uint64_t localHeaderOffset = 0;
    std::vector<uint8_t> name;   // at most kMaxNameBytes, cut at a zero byte
    std::vector<uint8_t> extra;  // the whole central extra field
};

struct ZipReader::EntryStream {
    enum class Cipher { None, Traditional, Aes };

    std::vector<uint8_t> input = std::vector<uint8_t>(kPieceSize);
    size_t inputPos = 0;
    size_t inputLeft = 0;
    uint64_t compressedLeft = 0;
    uint64_t nextReadPos = 0;
    uint64_t uncompressedLeft = 0;
    uint32_t crc = 0;
    uint32_t expectedCrc = 0;
    uint16_t method = kMethodStored;
    z_stream zs{};
    bool inflating = false;
    bool streamEnded = false;

    Cipher cipher = Cipher::None;
    uint32_t keys[3] = {0, 0, 0};
    int headerLeft = 0;
    uint8_t checkByte = 0;

    std::unique_ptr<zipcrypto::Aes256Ecb> aes;
    uint8_t counter[16] = {};
    std::vector<uint8_t> keyStream;  // whole blocks, generated ahead
    size_t keyStreamPos = 0;

    ~EntryStream();
    // XORs the WinZip counter-mode key stream onto data.
    bool aesCrypt(uint8_t* data, size_t n);
};

}  // namespace imagotwin

namespace imagotwin {

// Small reads (headers, extra fields) come from one window of the archive, so
// that walking a central directory of many entries costs a read per window
// instead of several per entry.
struct ZipReader::ReadCache {
    static constexpr size_t kWindow = 8192;
    static constexpr size_t kLargest = 2048;  // larger reads go straight to the source
    std::vector<uint8_t> data = std::vector<uint8_t>(kWindow);
    uint64_t pos = 0;
    size_t size = 0;
};

}  // namespace imagotwin
