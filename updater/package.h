// The update package: the checks made before anything is written, and the
// extraction into the payload folder with the ZIP reader.
//
//   if (!ExtractPackage(files, paths.packageFile, paths.payloadFolder)) ...  // string 142
//   if (!payloadHasProgram(files, paths.payloadFolder, paths.executableName)) ...
//
// A refused package writes nothing. A failure during extraction may leave the
// entries written so far; the caller deletes the payload folder.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "updater/update_io.h"

namespace imagotwin {

class ZipReader;

inline constexpr int32_t kPackageMaxEntries = 20000;
inline constexpr int64_t kPackageMaxTotalBytes = 629145600;  // 600 MiB, uncompressed
inline constexpr size_t kPackageTargetUnits = 520;          // including the terminating zero

enum class PackageFault {
    None,
    EntryCount,       // no entry, or more than 20,000
    EntryUnreadable,  // the reader cannot describe an entry
    NameRefused,      // a name that could leave the payload folder
    TooLarge,         // declared uncompressed sizes add up past 600 MiB
};

// The validation pass over an open archive.
PackageFault validatePackage(ZipReader& zip);

// payload + "\" + name, or nothing when it does not fit into 520 units with
// its terminating zero.
std::optional<std::u16string> packageTargetPath(const std::u16string& payloadFolder, const std::u16string& name);

// Creates the payload folder (one level), opens the package, validates it and
// writes every entry below the payload folder, creating intermediate folders;
// a name ending in a separator is a folder. True when every entry was written.
bool ExtractPackage(UpdateFiles& files, const std::u16string& packagePath, const std::u16string& payloadFolder);

// The program's own executable file directly in the payload folder.
bool payloadHasProgram(UpdateFiles& files, const std::u16string& payloadFolder, const std::u16string& executableName);

}  // namespace imagotwin
