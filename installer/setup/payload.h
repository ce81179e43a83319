// What Setup.exe installs from the folder it was unpacked into, and the
// version it installs (from version.ini).
//
//   setup::PayloadPlan plan = setup::planPayload({u"Setup.exe", u"imagotwin.exe", ...});
//   if (plan.missing) refuse(*plan.missing);
//   for (auto& f : plan.files) copy(payload / f, target / f);
//
// version.ini, which the release build writes, reads:
//   [Version]
//   Product=Imagotwin
//   Version=1.2.3.0
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace imagotwin::setup {

inline constexpr std::u16string_view kVersionIniName = u"version.ini";

struct PayloadPlan {
    std::vector<std::u16string> files;    // relative paths to copy, in the given order
    std::vector<std::u16string> folders;  // the folders they need, parents first
    std::optional<std::u16string> missing;  // a required file the payload lacks
};

// From the files found below the payload folder (relative, "\" separated):
// everything but the setup program itself and the stub's archive copy
// ("temp.zip") at the top level, and anything below "Settings", which belongs
// to the user. The program, the uninstaller and version.ini are required.
PayloadPlan planPayload(const std::vector<std::u16string>& relativeFiles);

// The value of "Version=" in version.ini (key in any letter case, blanks
// around the value dropped); nothing when there is none.
std::optional<std::string> versionFromIni(std::string_view text);

}  // namespace imagotwin::setup
