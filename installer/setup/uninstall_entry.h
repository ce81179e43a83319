// The entry of the installation in "Programs and Features": the registry key
// and its values, computed without the registry so that they are tested
// natively.
//
//   for (const auto& v : setup::uninstallValues(u"C:\\Apps\\Imagotwin", u"1.0.0.0", 2048))
//       v.isNumber ? setDword(key, v.name, v.number) : setString(key, v.name, v.text);
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace imagotwin::setup {

// Below HKEY_LOCAL_MACHINE, in the 64-bit view.
inline constexpr std::u16string_view kUninstallKey =
    u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Imagotwin";
inline constexpr std::u16string_view kDisplayName = u"Imagotwin";
inline constexpr std::u16string_view kPublisher = u"Imagotwin";

struct RegistryValue {
    std::u16string name;
    bool isNumber = false;  // REG_DWORD when set, REG_SZ otherwise
    std::u16string text;
    uint32_t number = 0;
};

// DisplayName, DisplayVersion, Publisher, InstallLocation, DisplayIcon,
// UninstallString ("<folder>\Uninstaller.exe" in quotes),
// QuietUninstallString (the same with /si), EstimatedSize (KiB), NoModify, NoRepair.
std::vector<RegistryValue> uninstallValues(std::u16string_view folder, std::u16string_view version,
                                           uint32_t sizeKiB);

}  // namespace imagotwin::setup
