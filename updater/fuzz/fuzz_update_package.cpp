// Outside bytes as an update package: the validation pass must end in a
// verdict, and a package it accepts must name only entries that stay inside
// the payload folder.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "updater/package.h"
#include "zip/zip_names.h"
#include "zip/zip_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace imagotwin;
    auto zip = ZipReader::Open(memoryArchiveSource(std::vector<uint8_t>(data, data + size)));
    if (!zip) return 0;
    if (validatePackage(*zip) != PackageFault::None) return 0;
    ArchiveEntryInfo info;
    zip->GetEntry(-1, info);
    const int32_t count = info.index;
    if (count < 1 || count > kPackageMaxEntries) std::abort();
    int64_t total = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (zip->GetEntry(i, info) != ZipStatus::Ok || !entryNameStaysInside(info.name)) std::abort();
        if (info.uncompressedSize > 0) total += info.uncompressedSize;
        if (total > kPackageMaxTotalBytes) std::abort();
    }
    return 0;
}
