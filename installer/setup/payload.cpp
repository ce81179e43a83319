// The payload's file list and version.
#include "installer/setup/payload.h"

#include <algorithm>

#include "installer/setup/install_log.h"
#include "installer/setup/setup_options.h"

namespace imagotwin::setup {

PayloadPlan planPayload(const std::vector<std::u16string>& relativeFiles) {
    PayloadPlan plan;
    // The prefix "settings\" matches only entries inside the Settings folder, not a top-level file
    // that is itself named "settings".
    const std::u16string settingsPrefix = asciiLower(kSettingsFolder) + u"\\";
    for (const std::u16string& f : relativeFiles) {
        const std::u16string lower = asciiLower(f);
        // Unsafe paths are dropped first, so they never add folders either.
        if (!isSafeRelativePath(f)) continue;
        // The whole lowercased path is compared, so only top-level names are skipped;
        // "sub\Setup.exe" would still be copied.
        if (lower == asciiLower(kSetupName) || lower == u"temp.zip" || lower == asciiLower(kInstallLogName))
            continue;
        if (lower.compare(0, settingsPrefix.size(), settingsPrefix) == 0) continue;
        plan.files.push_back(f);
        // Each separator gives one parent prefix: "a\b\c.txt" adds "a" and then "a\b", so parents
        // come before their children.
        for (size_t slash = f.find(u'\\'); slash != std::u16string::npos; slash = f.find(u'\\', slash + 1)) {
            const std::u16string folder = f.substr(0, slash);
            const bool known = std::any_of(plan.folders.begin(), plan.folders.end(), [&](const auto& d) {
                return asciiLower(d) == asciiLower(folder);
            });
            if (!known) plan.folders.push_back(folder);
        }
    }
    // Stops at the first required file that is absent, so only one missing name is reported.
    for (std::u16string_view required : {kProgramName, kUninstallerName, kVersionIniName}) {
        const bool present = std::any_of(plan.files.begin(), plan.files.end(), [&](const auto& f) {
            return asciiLower(f) == asciiLower(required);
        });
        if (!present) {
            plan.missing = std::u16string(required);
            break;
        }
    }
    return plan;
}

std::optional<std::string> versionFromIni(std::string_view text) {
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.remove_suffix(1);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
        const size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        std::string key(line.substr(0, eq));
        while (!key.empty() && (key.back() == ' ' || key.back() == '\t')) key.pop_back();
        // Sections are not tracked, so the first non-empty "version" key in any section wins; a
        // key with an empty value is passed over and the search goes on.
        if (!equalsIgnoringAsciiCase(key, "version")) continue;
        std::string_view value = line.substr(eq + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
        if (!value.empty()) return std::string(value);
    }
    return std::nullopt;
}

}  // namespace imagotwin::setup
