// Validation and extraction of the update package.
#include "updater/package.h"

#include "zip/zip_names.h"
#include "zip/zip_reader.h"

namespace imagotwin {

namespace {

// Either slash counts, because the target path joins the payload folder with "\" while entry names
// may use "/".
bool isSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

// Runs the validation pass before writing anything, so a refused package leaves no files behind.
// It stops at the first entry that cannot be described, placed or extracted, and keeps whatever
// was written before that entry.
bool extractAll(ZipReader& zip, UpdateFiles& files, const std::u16string& payloadFolder) {
    if (validatePackage(zip) != PackageFault::None) return false;
    ArchiveEntryInfo info;
    // Entry -1 reports the entry count in info.index; its status is not checked again because
    // validatePackage has just checked it.
    zip.GetEntry(-1, info);
    const int32_t count = info.index;
    for (int32_t i = 0; i < count; ++i) {
        if (zip.GetEntry(i, info) != ZipStatus::Ok) return false;
        const auto target = packageTargetPath(payloadFolder, info.name);
        if (!target) return false;
        // Starts past the payload folder and its joining separator, so only levels below the
        // payload folder are created: for name "a\b\c.txt" it creates "<payload>\a" and
        // "<payload>\a\b". Results are ignored because createFolder fails for folders that already
        // exist.
        for (size_t k = payloadFolder.size() + 1; k < target->size(); ++k)
            if (isSeparator((*target)[k])) files.createFolder(target->substr(0, k));
        // Validation refused empty names, so back() always has a unit to read.
        if (isSeparator(info.name.back())) {
            files.createFolder(*target);
            continue;
        }
        if (zip.ExtractEntry(i, std::filesystem::path(*target)) != ZipStatus::Ok) return false;
    }
    return true;
}

}  // namespace

PackageFault validatePackage(ZipReader& zip) {
    ArchiveEntryInfo info;
    if (zip.GetEntry(-1, info) != ZipStatus::Ok) return PackageFault::EntryUnreadable;
    const int32_t count = info.index;
    if (count < 1 || count > kPackageMaxEntries) return PackageFault::EntryCount;
    int64_t total = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (zip.GetEntry(i, info) != ZipStatus::Ok) return PackageFault::EntryUnreadable;
        // Empty and rooted names, ":" anywhere and ".." components; the
        // reader's name rules also refuse the forms Windows trims to "..".
        if (!entryNameStaysInside(info.name)) return PackageFault::NameRefused;
        if (info.uncompressedSize > 0) {
            // Compares against the remaining allowance instead of adding first, so the sum cannot
            // overflow: with total at 600 MiB minus 10 bytes, an entry of 20 bytes gives TooLarge.
            // Sizes of zero or below add nothing.
            if (info.uncompressedSize > kPackageMaxTotalBytes - total) return PackageFault::TooLarge;
            total += info.uncompressedSize;
        }
    }
    return PackageFault::None;
}

std::optional<std::u16string> packageTargetPath(const std::u16string& payloadFolder, const std::u16string& name) {
    std::u16string path = payloadFolder + u"\\" + name;
    // The +1 counts the terminating zero, so a path of 519 units is accepted and one of 520 is
    // refused.
    if (path.size() + 1 > kPackageTargetUnits) return std::nullopt;
    return path;
}

bool ExtractPackage(UpdateFiles& files, const std::u16string& packagePath, const std::u16string& payloadFolder) {
    // The result is ignored, so a payload folder that already exists does not stop the extraction.
    files.createFolder(payloadFolder);
    auto zip = ZipReader::Open(std::filesystem::path(packagePath));
    if (!zip) return false;
    const bool ok = extractAll(*zip, files, payloadFolder);
    // The archive is closed whether or not extraction succeeded.
    zip->Close();
    return ok;
}

bool payloadHasProgram(UpdateFiles& files, const std::u16string& payloadFolder, const std::u16string& executableName) {
    // An empty name is refused outright, because otherwise the check would test the payload folder
    // followed by a bare "\".
    return !executableName.empty() && files.isFile(payloadFolder + u"\\" + executableName);
}

}  // namespace imagotwin
