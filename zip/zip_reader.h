// ZipReader: lists and extracts the entries of a ZIP archive (PKWARE format
// with ZIP64, stored and deflated entries, traditional and WinZip-AES
// encryption). Both the program's updater and the installer stub use it.
//
//   auto zip = imagotwin::ZipReader::Open(u"update.zip");
//   imagotwin::ArchiveEntryInfo info;
//   zip->GetEntry(-1, info);                         // info.index = entry count
//   for (int32_t i = 0, n = info.index; i < n; ++i)
//       if (zip->GetEntry(i, info) == imagotwin::ZipStatus::Ok)
//           zip->ExtractEntry(i, folder / std::filesystem::path(info.name));
//
// Entry names are cleaned of drive prefixes, leading separators and embedded
// "dir/../" sequences, but "../x" survives: a caller writing below a folder
// checks the name itself (entryNameStaysInside). A reader belongs to one
// thread at a time. Nothing throws; every operation returns a status.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "zip/zip_source.h"

namespace imagotwin {

// Results of the low-level entry operations (OpenEntry, ReadEntry, CloseEntry).
enum class EntryStatus : int {
    Ok = 0,
    ReadError = -1,       // read or seek failure
    BadParameter = -102,  // no open entry
    BadArchive = -103,    // wrong signature, inconsistent local header, unsupported method
    Internal = -104,      // allocation or cryptographic provider failure
    CrcMismatch = -105,
    BadPassword = -106,   // wrong password or failed authentication
};

// Results of the caller-facing operations.
enum class ZipStatus : uint32_t {
    Ok = 0,
    CannotOpen = 0x200,          // archive cannot be opened, or target cannot be created
    WriteFailed = 0x400,
    CorruptEntry = 0x700,        // bad header, entry cannot be opened, CRC-32 mismatch
    ExtraUnreadable = 0x800,     // local extra field cannot be read
    BadPassword = 0x1000,        // wrong password or failed authentication
    BadArgument = 0x10000,       // index out of range
    NotOpen = 0x80000,           // the reader was closed
    DecompressFailed = 0x5000000 // inflate error, or the entry ended early
};

// Windows file attribute bits as ArchiveEntryInfo reports them.
inline constexpr uint32_t kAttrReadOnly = 0x01;
inline constexpr uint32_t kAttrHidden = 0x02;
inline constexpr uint32_t kAttrSystem = 0x04;
inline constexpr uint32_t kAttrDirectory = 0x10;
inline constexpr uint32_t kAttrArchive = 0x20;

// What a caller sees of one entry. Times are FILETIME values (100 ns units
// since 1601-01-01 UTC).
struct ArchiveEntryInfo {
    int32_t index = 0;      // the entry number; for GetEntry(-1) the entry count
    std::u16string name;    // cleaned name, at most 259 UTF-16 units
    uint32_t attributes = 0;
    uint64_t accessTime = 0;
    uint64_t creationTime = 0;
    uint64_t writeTime = 0;
    int64_t compressedSize = 0;
    int64_t uncompressedSize = 0;
};

class ZipReader {
public:
    // Opens the archive read-only and reads its central directory. Null when
    // the file cannot be opened or is not a ZIP archive (status CannotOpen).
    static std::unique_ptr<ZipReader> Open(const std::filesystem::path& path);
    // The same over any byte source (an archive in memory, for instance).
    static std::unique_ptr<ZipReader> Open(std::unique_ptr<ArchiveSource> source);

    ~ZipReader();
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;

    // Index -1 fills only info.index with the entry count. Moves the cursor
    // to the entry, so OpenEntry afterwards opens that entry.
    ZipStatus GetEntry(int32_t index, ArchiveEntryInfo& info);

    // Writes the entry to targetPath (a relative path is taken from the
    // current folder at Open), creating missing folders; a folder entry
    // creates the folder. Paths longer than 259 units are refused.
    ZipStatus ExtractEntry(int32_t index, const std::filesystem::path& targetPath);

    // Releases the open entry and the archive. A second call gives NotOpen.
    ZipStatus Close();

    // Low level, on the entry under the cursor. A null password is the
    // empty password.
    EntryStatus OpenEntry(const char* password);
    // Delivers at most size bytes (never more than the declared uncompressed
    // size); returns the byte count or a negative EntryStatus or zlib code.
    int ReadEntry(void* buffer, uint32_t size, bool& atEnd);
    // Ok, or CrcMismatch when every byte was delivered and the CRC-32 differs.
    EntryStatus CloseEntry();

private:
    struct CentralHeader;
    struct EntryStream;
    struct ReadCache;

    explicit ZipReader(std::unique_ptr<ArchiveSource> source);
    bool readBytes(uint64_t pos, void* buffer, size_t n);
    bool locateCentralDirectory();
    EntryStatus readCentralHeader();
    ZipStatus moveTo(int32_t index);
    EntryStatus checkLocalHeader(uint64_t& extraPos, uint16_t& extraLen);
    ZipStatus fillEntryInfo(ArchiveEntryInfo& info);
    EntryStatus openAes(EntryStream& s, const char* password, uint64_t dataStart);
    int fillInput(EntryStream& s);
    ZipStatus writeEntryTo(const std::u16string& fullPath, const ArchiveEntryInfo& info);

    std::unique_ptr<ArchiveSource> source_;
    std::unique_ptr<ReadCache> cache_;
    bool open_ = false;
    uint32_t entryCount_ = 0;
    uint16_t commentSize_ = 0;
    uint64_t cdOffset_ = 0;
    uint64_t cdSize_ = 0;
    uint64_t bytesBefore_ = 0;

    int32_t cursorIndex_ = 0;
    uint64_t cursorPos_ = 0;
    std::unique_ptr<CentralHeader> header_;
    bool headerOk_ = false;

    std::unique_ptr<EntryStream> stream_;
    std::u16string rootFolder_;
    std::vector<uint8_t> copyBuffer_;

    bool haveCachedInfo_ = false;
    ArchiveEntryInfo cachedInfo_;
};

// The same as a free function, for callers that hold a reader pointer:
// BadArgument for none.
ZipStatus closeZipReader(ZipReader* reader);

}  // namespace imagotwin
