// ZipReader, the archive walk: locating the central directory, reading
// central and local headers, listing and extracting entries. The entry
// stream itself (decryption, inflate, CRC-32) is in zip_entry.cpp.
#include "zip/zip_reader.h"

#include <algorithm>
#include <cstring>

#include "zip/zip_bytes.h"
#include "zip/zip_file.h"
#include "zip/zip_names.h"
#include "zip/zip_reader_internal.h"

namespace imagotwin {
namespace {

constexpr uint32_t kSigLocal = 0x04034b50;
constexpr uint32_t kSigCentral = 0x02014b50;
constexpr uint32_t kSigEnd = 0x06054b50;
constexpr uint32_t kSigZip64End = 0x06064b50;
constexpr uint32_t kSigZip64Locator = 0x07064b50;
// Fixed lengths of a central and a local header. Name, extra field and, for the central header,
// the comment follow them.
constexpr size_t kCentralFixed = 46;
constexpr size_t kLocalFixed = 30;
// The end record is 22 bytes and its comment at most 65,535, so this reaches
// the end record of every archive however long its comment.
constexpr uint64_t kEndSearchReach = 65535 + 22;
// Each search window overlaps the previous one by 4 bytes, the size of a signature.
constexpr size_t kEndWindow = 1028;
constexpr size_t kMaxPathUnits = 259;  // plus the terminator: 260

bool isSeparator(char16_t c) {
    return c == u'/' || c == u'\\';
}

// A leading separator or a drive colon in the second unit counts as rooted. Such a target is used
// as given instead of being appended to the root folder.
bool isRooted(const std::u16string& p) {
    return (!p.empty() && isSeparator(p[0])) || (p.size() >= 2 && p[1] == u':');
}

// Rejects values the DOS bit fields can hold but a calendar cannot: month 0 or 13-15, day 0, hour
// 24-31, minute 60-63, second 60-62. February is allowed 29 days in the table and then checked for
// leap years, so 2000 passes while 2100 fails.
bool isCalendarDate(const DosDateTime& t) {
    static const int kDays[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (t.month < 1 || t.month > 12 || t.day < 1 || t.hour > 23 || t.minute > 59 || t.second > 59)
        return false;
    if (t.day > kDays[t.month - 1]) return false;
    const bool leap = (t.year % 4 == 0 && t.year % 100 != 0) || t.year % 400 == 0;
    return !(t.month == 2 && t.day == 29 && !leap);
}

// Creates every missing folder of path up to (not including) its last
// component when lastIsFolder is false, or including it when true. Failures
// are left for the following file creation to report.
void makeFolders(const std::u16string& path, bool lastIsFolder) {
    // Every separator, and the end of the string when lastIsFolder is set, marks a prefix to
    // create. For "/tmp/out/a/b.txt" with false, it creates "/tmp", "/tmp/out" and "/tmp/out/a"
    // when missing. An empty prefix (leading separator) and doubled separators are skipped.
    for (size_t i = 0; i <= path.size(); ++i) {
        const bool end = i == path.size();
        if (!end && !isSeparator(path[i])) continue;
        if (end && !lastIsFolder) break;
        if (i == 0 || (i > 0 && isSeparator(path[i - 1]))) continue;
        const std::u16string prefix = path.substr(0, i);
        // A bare drive such as "C:" is never passed to createFolder.
        if (prefix.size() == 2 && prefix[1] == u':') continue;  // a drive
        // Existing folders are left alone, and a failed creation is ignored here.
        if (!zipfs::pathExists(prefix)) zipfs::createFolder(prefix);
    }
}

}  // namespace

// The read cache and the header buffer are created with the reader, so readBytes and
// readCentralHeader can use them without null checks.
ZipReader::ZipReader(std::unique_ptr<ArchiveSource> source)
    : source_(std::move(source)),
      cache_(std::make_unique<ReadCache>()),
      header_(std::make_unique<CentralHeader>()) {}

// Closing here makes the reader release the archive on destruction. When Close already ran, this
// call just returns NotOpen.
ZipReader::~ZipReader() {
    Close();
}

std::unique_ptr<ZipReader> ZipReader::Open(const std::filesystem::path& path) {
    std::u16string p;
    // u16string() can throw for a path it cannot convert, and that becomes a null reader.
    try {
        p = path.u16string();
    } catch (...) {
        return nullptr;
    }
    // An archive that cannot be opened arrives as null and is refused by the overload below.
    return Open(openArchiveFile(p));
}

std::unique_ptr<ZipReader> ZipReader::Open(std::unique_ptr<ArchiveSource> source) {
    if (!source) return nullptr;
    std::unique_ptr<ZipReader> reader(new ZipReader(std::move(source)));
    // The working folder is captured once, at open. Relative targets given to ExtractEntry are
    // resolved against it later, with a slash added so plain concatenation works. When the folder
    // cannot be read it stays empty and targets stay relative.
    reader->rootFolder_ = zipfs::currentFolder();
    if (!reader->rootFolder_.empty() && !isSeparator(reader->rootFolder_.back()))
        reader->rootFolder_ += u'/';
    // On failure the unique_ptr destroys the half-built reader and, with it, the source.
    if (!reader->locateCentralDirectory()) return nullptr;
    reader->open_ = true;
    // The cursor is put on entry 0 and its header read at once. A bad first header only clears
    // headerOk_, which GetEntry reports later; Open does not fail on it.
    if (reader->entryCount_ > 0) {
        reader->cursorIndex_ = 0;
        reader->cursorPos_ = reader->cdOffset_;
        reader->readCentralHeader();
    }
    return reader;
}

bool ZipReader::readBytes(uint64_t pos, void* buffer, size_t n) {
    ReadCache& c = *cache_;
    // Requests larger than kLargest bypass the cache. Otherwise the cache is used only when [pos,
    // pos + n) lies wholly inside the cached window, tested with subtractions so nothing
    // overflows.
    if (n > ReadCache::kLargest) return source_->readAt(pos, buffer, n);
    if (c.size == 0 || pos < c.pos || pos - c.pos > c.size || n > c.size - (pos - c.pos)) {
        const uint64_t total = source_->size();
        if (pos > total || n > total - pos) return false;
        // Refills at pos with kWindow bytes or whatever is left of the source. The size is zeroed
        // first so a failed read leaves an empty cache rather than stale data under a new
        // position.
        const size_t fill = static_cast<size_t>(std::min<uint64_t>(ReadCache::kWindow, total - pos));
        c.size = 0;
        if (!source_->readAt(pos, c.data.data(), fill)) return false;
        c.pos = pos;
        c.size = fill;
    }
    // A zero-length read copies nothing, so an empty name or extra buffer is fine.
    if (n > 0) std::memcpy(buffer, c.data.data() + (pos - c.pos), n);
    return true;
}

bool ZipReader::locateCentralDirectory() {
    const uint64_t size = source_->size();
    // The search is bounded by the file size and by 65,557 bytes.
    const uint64_t reach = std::min(size, kEndSearchReach);

    // Windows of 1,028 bytes, each 1,024 bytes before the previous one, so a
    // signature straddling two windows is still seen whole in one of them.
    uint8_t window[kEndWindow];
    // back counts the bytes from the end covered so far. For a 3,000-byte file the windows are
    // [1972, 3000), [948, 1976) and finally [0, 1028).
    uint64_t back = 4;
    uint64_t endPos = 0;
    bool found = false;
    while (!found && back < reach) {
        back = std::min<uint64_t>(back + kEndWindow - 4, reach);
        const uint64_t readPos = size - back;
        const size_t readSize = static_cast<size_t>(std::min<uint64_t>(kEndWindow, size - readPos));
        if (!readBytes(readPos, window, readSize)) return false;
        // Scans from the last full four-byte position (readSize - 4) down to 0. Combined with
        // windows that move backwards, the signature nearest the end of the file wins.
        for (size_t i = readSize - 3; i-- > 0;) {
            if (le32(window + i) == kSigEnd) {
                endPos = readPos + i;
                found = true;
                break;
            }
        }
    }
    if (!found) return false;

    uint64_t cdOffset = 0, cdSize = 0, totalEntries = 0;
    bool zip64 = false;
    // A ZIP64 locator is the 20 bytes right before the end record. Its field at +16 (total disks)
    // must be 1, and +8 gives the position of the ZIP64 end record. If no ZIP64 signature is found
    // there, the classic record is used.
    if (endPos >= 20) {
        uint8_t loc[20];
        if (readBytes(endPos - 20, loc, sizeof loc) && le32(loc) == kSigZip64Locator &&
            le32(loc + 16) == 1) {
            const uint64_t recordPos = le64(loc + 8);
            uint8_t rec[56];
            if (readBytes(recordPos, rec, 4) && le32(rec) == kSigZip64End) {
                if (!readBytes(recordPos, rec, sizeof rec)) return false;
                totalEntries = le64(rec + 32);
                cdSize = le64(rec + 40);
                cdOffset = le64(rec + 48);
                // From here on, endPos is the ZIP64 record, so the directory end is compared with
                // it and bytesBefore_ is measured from it.
                endPos = recordPos;
                zip64 = true;
            }
        }
    }
    if (!zip64) {
        uint8_t rec[18];
        if (!readBytes(endPos + 4, rec, sizeof rec)) return false;
        const uint16_t thisDisk = le16(rec), cdDisk = le16(rec + 2);
        const uint16_t entriesHere = le16(rec + 4), entriesTotal = le16(rec + 6);
        // Archives spanning disks are refused: both disk numbers must be 0 and the two entry
        // counts equal.
        if (thisDisk != 0 || cdDisk != 0 || entriesHere != entriesTotal) return false;
        totalEntries = entriesTotal;
        cdSize = le32(rec + 8);
        cdOffset = le32(rec + 12);
        commentSize_ = le16(rec + 16);
    }

    // The central directory ends where the end record starts; whatever lies
    // in front of the archive (an installer stub) shifts every offset. A
    // directory that would reach past the end record is not an archive.
    uint64_t cdEnd = 0;
    // With a 1,000-byte stub, a recorded offset of 5,000, a size of 200 and the end record at
    // 6,200, the directory ends at 5,200 and bytesBefore_ is 1,000.
    if (!addOffset(cdOffset, cdSize, cdEnd) || cdEnd > endPos) return false;
    bytesBefore_ = endPos - cdEnd;

    // Callers count entries in a signed 32-bit index, and every entry needs
    // at least a fixed-size header in the directory: a count beyond either
    // cannot be real and would only send callers round a long empty loop.
    const uint32_t count = static_cast<uint32_t>(totalEntries);
    // A directory of 460 bytes can hold at most 10 entries of 46 bytes each.
    if (count > 0x7FFFFFFFu || count > cdSize / kCentralFixed) return false;
    entryCount_ = count;
    cdOffset_ = cdOffset;
    cdSize_ = cdSize;
    return true;
}

// Parses the header at cursorPos_, an archive-relative offset shifted by bytesBefore_. headerOk_
// is cleared first, so any early return leaves it false, and moveTo and checkLocalHeader refuse to
// go on.
EntryStatus ZipReader::readCentralHeader() {
    headerOk_ = false;
    CentralHeader& h = *header_;
    uint64_t at = 0;
    if (!addOffset(bytesBefore_, cursorPos_, at)) return EntryStatus::ReadError;
    uint8_t b[kCentralFixed];
    if (!readBytes(at, b, sizeof b)) return EntryStatus::ReadError;
    if (le32(b) != kSigCentral) return EntryStatus::BadArchive;
    h.versionMadeBy = le16(b + 4);
    h.versionNeeded = le16(b + 6);
    h.flags = le16(b + 8);
    h.method = le16(b + 10);
    h.dosTime = le32(b + 12);
    h.crc = le32(b + 16);
    h.compressedSize = le32(b + 20);
    h.uncompressedSize = le32(b + 24);
    h.nameLength = le16(b + 28);
    h.extraLength = le16(b + 30);
    h.commentLength = le16(b + 32);
    h.startDisk = le16(b + 34);
    h.internalAttributes = le16(b + 36);
    h.externalAttributes = le32(b + 38);
    h.localHeaderOffset = le32(b + 42);

    // The name is capped at kMaxNameBytes and cut at its first zero byte. The extra field is still
    // read after the full declared name length.
    h.name.resize(std::min<size_t>(h.nameLength, kMaxNameBytes));
    if (!readBytes(at + kCentralFixed, h.name.data(), h.name.size())) return EntryStatus::ReadError;
    const auto zero = std::find(h.name.begin(), h.name.end(), uint8_t{0});
    h.name.erase(zero, h.name.end());

    h.extra.resize(h.extraLength);
    if (!readBytes(at + kCentralFixed + h.nameLength, h.extra.data(), h.extra.size()))
        return EntryStatus::ReadError;
    // Walks the extra blocks as id, length, data until the first ZIP64 block (0x0001). That block
    // replaces only the fields that read 0xFFFFFFFF, in the order uncompressed size, compressed
    // size, offset, taking 8 bytes each. If only the offset is marked, the first 8 bytes of the
    // block are the offset. A short block stops the replacing.
    size_t pos = 0;
    while (pos + 4 <= h.extra.size()) {
        const uint16_t id = le16(&h.extra[pos]);
        const size_t len = le16(&h.extra[pos + 2]);
        size_t p = pos + 4;
        const size_t end = std::min(p + len, h.extra.size());
        if (id == 0x0001) {
            uint64_t* fields[3] = {&h.uncompressedSize, &h.compressedSize, &h.localHeaderOffset};
            for (uint64_t* f : fields) {
                if (*f != 0xFFFFFFFFu) continue;
                if (p + 8 > end) break;
                *f = le64(&h.extra[p]);
                p += 8;
            }
            break;
        }
        pos += 4 + len;
    }
    headerOk_ = true;
    return EntryStatus::Ok;
}

// The cursor only moves forward. An earlier index restarts at entry 0, so going from 5 back to 3
// re-reads entries 0 to 3. Each step skips the fixed 46 bytes plus the name, extra and comment
// lengths.
ZipStatus ZipReader::moveTo(int32_t index) {
    if (index < cursorIndex_) {
        cursorIndex_ = 0;
        cursorPos_ = cdOffset_;
        readCentralHeader();
    }
    while (cursorIndex_ < index) {
        // Without a good header there is no length to step over.
        if (!headerOk_) return ZipStatus::CorruptEntry;
        const CentralHeader& h = *header_;
        cursorPos_ += kCentralFixed + h.nameLength + h.extraLength + h.commentLength;
        ++cursorIndex_;
        readCentralHeader();
    }
    return headerOk_ ? ZipStatus::Ok : ZipStatus::CorruptEntry;
}

// Checks the local header against the central one. The CRC is not compared for AES entries or when
// a data descriptor is flagged, and sizes of 0xFFFFFFFF pass as ZIP64 markers. The name length
// must match but the name bytes are not compared. The local extra field's position and length are
// returned.
EntryStatus ZipReader::checkLocalHeader(uint64_t& extraPos, uint16_t& extraLen) {
    if (!headerOk_) return EntryStatus::BadArchive;
    const CentralHeader& h = *header_;
    uint64_t at = 0;
    if (!addOffset(bytesBefore_, h.localHeaderOffset, at)) return EntryStatus::ReadError;
    uint8_t b[kLocalFixed];
    if (!readBytes(at, b, sizeof b)) return EntryStatus::ReadError;
    if (le32(b) != kSigLocal) return EntryStatus::BadArchive;
    const uint16_t flags = le16(b + 6);
    const uint16_t method = le16(b + 8);
    const bool descriptor = (flags & kFlagDataDescriptor) != 0;
    if (method != h.method ||
        (method != kMethodStored && method != kMethodDeflated && method != kMethodAes))
        return EntryStatus::BadArchive;
    if (method != kMethodAes && le32(b + 14) != h.crc && !descriptor) return EntryStatus::BadArchive;
    const uint32_t csize = le32(b + 18), usize = le32(b + 22);
    if (csize != 0xFFFFFFFFu && csize != h.compressedSize && !descriptor)
        return EntryStatus::BadArchive;
    if (usize != 0xFFFFFFFFu && usize != h.uncompressedSize && !descriptor)
        return EntryStatus::BadArchive;
    if (le16(b + 26) != h.nameLength) return EntryStatus::BadArchive;
    extraLen = le16(b + 28);
    extraPos = at + kLocalFixed + h.nameLength;
    return EntryStatus::Ok;
}

ZipStatus ZipReader::fillEntryInfo(ArchiveEntryInfo& info) {
    // Information is reused only when it was built for the entry the cursor is on.
    if (haveCachedInfo_ && cachedInfo_.index == cursorIndex_) {
        info = cachedInfo_;
        return ZipStatus::Ok;
    }
    uint64_t extraPos = 0;
    uint16_t extraLen = 0;
    if (checkLocalHeader(extraPos, extraLen) != EntryStatus::Ok) return ZipStatus::CorruptEntry;
    const CentralHeader& h = *header_;

    ArchiveEntryInfo e;
    e.index = cursorIndex_;
    // The name is always decoded as UTF-8 and then cleaned; entryNameStaysInside is not applied
    // here.
    e.name = cleanEntryName(utf8ToUtf16(h.name.data(), h.name.size()));
    e.attributes = entryAttributes(h.versionMadeBy, h.externalAttributes);

    // A DOS date that fails the calendar check or the conversion gives 0 for all three times. A UT
    // block in the local extra field then overrides whichever times it carries.
    uint64_t dosTime = 0;
    const DosDateTime d = splitDosTime(h.dosTime);
    if (!isCalendarDate(d) ||
        !zipfs::localTimeToFileTime(d.year, d.month, d.day, d.hour, d.minute, d.second, dosTime))
        dosTime = 0;
    EntryTimes times{dosTime, dosTime, dosTime};
    std::vector<uint8_t> extra(extraLen);
    // An unreadable local extra field fails the lookup, and nothing is cached.
    if (!readBytes(extraPos, extra.data(), extra.size())) return ZipStatus::ExtraUnreadable;
    applyExtendedTimestamp(extra.data(), extra.size(), times);
    e.writeTime = times.write;
    e.accessTime = times.access;
    e.creationTime = times.creation;
    e.compressedSize = static_cast<int64_t>(h.compressedSize);
    e.uncompressedSize = static_cast<int64_t>(h.uncompressedSize);

    cachedInfo_ = e;
    haveCachedInfo_ = true;
    info = std::move(e);
    return ZipStatus::Ok;
}

// Any open entry stream is closed before the cursor moves. Index -1 is a query for the entry
// count, returned in info.index with every other field left empty.
ZipStatus ZipReader::GetEntry(int32_t index, ArchiveEntryInfo& info) {
    if (!open_) return ZipStatus::NotOpen;
    if (stream_) CloseEntry();
    info = ArchiveEntryInfo{};
    if (index == -1) {
        info.index = static_cast<int32_t>(entryCount_);
        return ZipStatus::Ok;
    }
    if (index < 0 || static_cast<uint32_t>(index) >= entryCount_) return ZipStatus::BadArgument;
    const ZipStatus moved = moveTo(index);
    if (moved != ZipStatus::Ok) return moved;
    return fillEntryInfo(info);
}

ZipStatus ZipReader::ExtractEntry(int32_t index, const std::filesystem::path& targetPath) {
    if (!open_) return ZipStatus::NotOpen;
    if (stream_) CloseEntry();
    if (index < 0 || static_cast<uint32_t>(index) >= entryCount_) return ZipStatus::BadArgument;
    ArchiveEntryInfo info;
    const ZipStatus got = GetEntry(index, info);
    if (got != ZipStatus::Ok) return got;

    std::u16string target;
    try {
        target = targetPath.u16string();
    } catch (...) {
        return ZipStatus::CannotOpen;
    }
    if (target.empty()) return ZipStatus::CannotOpen;

    // Directory entries create the whole path, last component included. Success is judged by
    // whether the folder exists afterwards, so an existing folder counts as Ok.
    if (info.attributes & kAttrDirectory) {
        const std::u16string folder = isRooted(target) ? target : rootFolder_ + target;
        if (folder.size() > kMaxPathUnits) return ZipStatus::CannotOpen;
        makeFolders(folder, true);
        // Report a folder that could not be made instead of pretending.
        return zipfs::pathExists(folder) ? ZipStatus::Ok : ZipStatus::CannotOpen;
    }

    // Splits at the last separator. folderPart keeps its trailing separator, so with root
    // "/home/u/" the target "out\\x.bin" becomes "/home/u/out\\x.bin", and nativePath on POSIX
    // turns the backslash into a slash.
    const size_t cut = target.find_last_of(u"/\\");
    const std::u16string folderPart = cut == std::u16string::npos ? u"" : target.substr(0, cut + 1);
    const std::u16string fileName = cut == std::u16string::npos ? target : target.substr(cut + 1);
    const std::u16string full =
        isRooted(folderPart) ? folderPart + fileName : rootFolder_ + folderPart + fileName;
    // A longer path would have to be cut, and a cut path names another file.
    if (full.size() > kMaxPathUnits) return ZipStatus::CannotOpen;
    makeFolders(full, false);
    return writeEntryTo(full, info);
}

ZipStatus ZipReader::writeEntryTo(const std::u16string& full, const ArchiveEntryInfo& info) {
    // The copy buffer is allocated on first use and kept until Close.
    if (copyBuffer_.empty()) copyBuffer_.resize(kPieceSize);
    // The output file exists before the entry is opened. If opening fails, the empty file is
    // closed and deleted.
    auto out = zipfs::OutputFile::create(full, info.attributes);
    if (!out) return ZipStatus::CannotOpen;

    const EntryStatus opened = OpenEntry(nullptr);
    if (opened != EntryStatus::Ok) {
        out->close();
        zipfs::deleteFile(full);
        // Only a bad password keeps its own status; every other failure to open becomes
        // CorruptEntry.
        return opened == EntryStatus::BadPassword ? ZipStatus::BadPassword : ZipStatus::CorruptEntry;
    }
    for (;;) {
        bool atEnd = false;
        // ReadEntry returns the number of bytes, or a negative EntryStatus code on error, which is
        // why n is compared with BadPassword.
        const int n = ReadEntry(copyBuffer_.data(), static_cast<uint32_t>(copyBuffer_.size()), atEnd);
        if (n < 0) {
            CloseEntry();
            return n == static_cast<int>(EntryStatus::BadPassword) ? ZipStatus::BadPassword
                                                                   : ZipStatus::DecompressFailed;
        }
        if (n > 0 && !out->write(copyBuffer_.data(), static_cast<size_t>(n))) {
            CloseEntry();
            return ZipStatus::WriteFailed;
        }
        if (atEnd) {
            // A deflate stream that stops short of the declared size is a
            // damaged entry, not a complete file.
            if (stream_->uncompressedLeft > 0) {
                CloseEntry();
                return ZipStatus::DecompressFailed;
            }
            // The CRC result only arrives from CloseEntry. Times are set only after it passes, and
            // before the file is closed; the result of setTimes is ignored.
            if (CloseEntry() == EntryStatus::CrcMismatch) return ZipStatus::CorruptEntry;
            out->setTimes(info.creationTime, info.accessTime, info.writeTime);
            out->close();
            return ZipStatus::Ok;
        }
        // A read that yields no bytes and has not reached the end could not make progress, so it
        // is treated as a failed decompression.
        if (n == 0) {
            CloseEntry();
            return ZipStatus::DecompressFailed;
        }
    }
}

// Closes any entry stream, drops the source (closing the archive file) and frees the copy buffer.
// open_ = false makes every later call return NotOpen.
ZipStatus ZipReader::Close() {
    if (!open_) return ZipStatus::NotOpen;
    if (stream_) CloseEntry();
    source_.reset();
    copyBuffer_ = {};
    open_ = false;
    return ZipStatus::Ok;
}

// A null reader gives BadArgument instead of being dereferenced.
ZipStatus closeZipReader(ZipReader* reader) {
    return reader ? reader->Close() : ZipStatus::BadArgument;
}

}  // namespace imagotwin
