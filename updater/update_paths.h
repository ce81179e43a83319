// Where an update run keeps its files, and the two addresses on the update
// server. Pure text functions: nothing here touches the disk.
//
//   UpdatePaths p = buildUpdatePaths(u"C:\\Tools\\Imagotwin\\imagotwin.exe");
//   // p.updatesFolder == u"C:\\Tools\\Imagotwin\\settings\\updates"
//   auto url = updateUrl(u"updates.example.org:8443", kManifestPath);
//   // u"https://updates.example.org:8443/updates/imagotwinversion.ini"
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace imagotwin {

inline constexpr std::u16string_view kManifestPath = u"/updates/imagotwinversion.ini";
inline constexpr std::u16string_view kPackagePath = u"/updates/UpdateQVx64.zip";
inline constexpr std::u16string_view kDefaultUpdateHost = u"imagotwin.example";
inline constexpr std::u16string_view kUserAgent = u"Duplora-Updater/1.0";

// Paths are built in full, never cut to a fixed buffer: a cut path names
// another folder, and the run deletes folder trees.
struct UpdatePaths {
    std::u16string executablePath;
    std::u16string executableFolder;  // cut before the last separator
    std::u16string executableName;    // the last component: the file the payload must carry
    std::u16string updatesFolder;     // <executable folder>\settings\updates
    std::u16string payloadFolder;     // <updates folder>\payload
    std::u16string versionMarker;     // <updates folder>\version.txt
    std::u16string packageFile;       // <updates folder>\UpdateQVx64.zip
};

UpdatePaths buildUpdatePaths(std::u16string_view executablePath);

// "https://" + host + path, for a host name or IPv4 address or a bracketed
// IPv6 address, optionally followed by ":port" (1 to 65535). Nothing for any
// other host text: the setting must not be able to change the scheme or the
// fixed paths.
std::optional<std::u16string> updateUrl(std::u16string_view host, std::u16string_view path);

}  // namespace imagotwin
