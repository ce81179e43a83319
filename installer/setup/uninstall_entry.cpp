// The values of the uninstall entry.
#include "installer/setup/uninstall_entry.h"

#include "installer/setup/install_log.h"

namespace imagotwin::setup {
namespace {

// Builds a REG_SZ value: the fields follow RegistryValue's order (name, isNumber, text, number),
// and number stays 0 because isNumber is false.
RegistryValue text(std::u16string_view name, std::u16string value) {
    return {std::u16string(name), false, std::move(value), 0};
}

// Builds a REG_DWORD value with empty text.
RegistryValue number(std::u16string_view name, uint32_t value) { return {std::u16string(name), true, {}, value}; }

}  // namespace

std::vector<RegistryValue> uninstallValues(std::u16string_view folder, std::u16string_view version,
                                           uint32_t sizeKiB) {
    const std::u16string dir(folder);
    // The quotes keep a folder with spaces as one command-line token, e.g. C:\Program
    // Files\Imagotwin stays one path to the uninstaller.
    const std::u16string uninstaller = u"\"" + dir + u"\\" + std::u16string(kUninstallerName) + u"\"";
    // DisplayIcon names icon index 0 of the program. The quiet string adds /si, which the
    // uninstaller reads as silent. EstimatedSize is passed through in KiB. NoModify and NoRepair
    // are 1.
    return {
        text(u"DisplayName", std::u16string(kDisplayName)),
        text(u"DisplayVersion", std::u16string(version)),
        text(u"Publisher", std::u16string(kPublisher)),
        text(u"InstallLocation", dir),
        text(u"DisplayIcon", dir + u"\\" + std::u16string(kProgramName) + u",0"),
        text(u"UninstallString", uninstaller),
        text(u"QuietUninstallString", uninstaller + u" /si"),
        number(u"EstimatedSize", sizeKiB),
        number(u"NoModify", 1),
        number(u"NoRepair", 1),
    };
}

}  // namespace imagotwin::setup
