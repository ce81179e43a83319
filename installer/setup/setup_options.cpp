// Command-line splitting, quoting and option reading of the setup programs.
#include "installer/setup/setup_options.h"

#include <array>
#include <charconv>

namespace imagotwin::setup {
namespace {

// Only space and tab separate arguments, as in splitCommandLine.
bool isBlank(char16_t c) { return c == u' ' || c == u'\t'; }

// "/name=value" or "/name": the name folded to lower case, the value as given.
struct Option {
    std::u16string name;
    std::optional<std::u16string> value;
};

// "/Dir=C:\X" gives name "dir" and value "C:\X". "/si" gives name "si" and no value. "/x=" gives
// an empty value. Only the first '=' splits, so "/dir=a=b" has the value "a=b". Arguments not
// starting with '/', and a lone "/", are no option.
std::optional<Option> readOption(const std::u16string& arg) {
    if (arg.size() < 2 || arg[0] != u'/') return std::nullopt;
    const size_t eq = arg.find(u'=');
    Option o;
    o.name = asciiLower(std::u16string_view(arg).substr(1, eq == std::u16string::npos ? arg.npos : eq - 1));
    if (eq != std::u16string::npos) o.value = arg.substr(eq + 1);
    return o;
}

// Language tags in index order; the same codes name the string files.
constexpr std::array<std::u16string_view, 37> kLanguageCodes{
    u"de", u"en", u"fr", u"es", u"hu", u"pt", u"nl", u"ru", u"zh-hans", u"zh-hant", u"hi", u"ja", u"it",
    u"tr", u"ar", u"ko", u"sl", u"bg", u"pl", u"sv", u"ur", u"bn", u"vi", u"sw", u"id", u"no", u"da",
    u"cs", u"el", u"ro", u"sk", u"fi", u"th", u"uz", u"hr", u"lv", u"et"};

}  // namespace

std::vector<std::u16string> splitCommandLine(std::u16string_view line) {
    std::vector<std::u16string> args;
    size_t i = 0;
    // The program name: backslashes are path separators here, not escapes.
    std::u16string program;
    if (i < line.size() && line[i] == u'"') {
        ++i;
        while (i < line.size() && line[i] != u'"') program += line[i++];
        // An unclosed quote makes the rest of the line the program name.
        if (i < line.size()) ++i;
    } else {
        while (i < line.size() && !isBlank(line[i])) program += line[i++];
    }
    args.push_back(std::move(program));

    for (;;) {
        while (i < line.size() && isBlank(line[i])) ++i;
        if (i >= line.size()) break;
        std::u16string arg;
        bool quoted = false;
        while (i < line.size() && (quoted || !isBlank(line[i]))) {
            if (line[i] == u'\\') {
                size_t n = 0;
                while (i < line.size() && line[i] == u'\\') ++n, ++i;
                if (i < line.size() && line[i] == u'"') {
                    arg.append(n / 2, u'\\');
                    if (n % 2 == 1) {
                        arg += u'"';
                        ++i;
                    }
                } else {
                    arg.append(n, u'\\');
                }
            } else if (line[i] == u'"') {
                // Inside a quoted part, "" gives one literal quote, and the part stays quoted.
                if (quoted && i + 1 < line.size() && line[i + 1] == u'"') {
                    arg += u'"';
                    i += 2;
                } else {
                    quoted = !quoted;
                    ++i;
                }
            } else {
                arg += line[i++];
            }
        }
        // A bare "" gives an empty argument, because the loop began on a non-blank character.
        args.push_back(std::move(arg));
    }
    return args;
}

// An empty argument becomes "" so that it is not lost. For example, a\"b becomes "a\\\"b": the
// backslash before the quote is doubled, and one more escapes the quote.
std::u16string quoteArgument(std::u16string_view argument) {
    if (!argument.empty() && argument.find_first_of(u" \t\"") == std::u16string_view::npos)
        return std::u16string(argument);
    std::u16string out = u"\"";
    size_t backslashes = 0;
    for (char16_t c : argument) {
        if (c == u'\\') {
            ++backslashes;
            continue;
        }
        if (c == u'"') {
            out.append(backslashes * 2 + 1, u'\\');
        } else {
            out.append(backslashes, u'\\');
        }
        backslashes = 0;
        out += c;
    }
    // Backslashes before the closing quote are doubled so that they stay.
    out.append(backslashes * 2, u'\\');
    out += u'"';
    return out;
}

// "LANG_DE" gives 0. "lang_" alone is rejected by the size check, and the short "zh" maps to the
// same index as "zh-hans".
std::optional<int> languageFromTag(std::u16string_view tag) {
    const std::u16string lower = asciiLower(tag);
    constexpr std::u16string_view prefix = u"lang_";
    if (lower.size() <= prefix.size() || lower.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
    const std::u16string_view code = std::u16string_view(lower).substr(prefix.size());
    if (code == u"zh") return 8;
    for (size_t i = 0; i < kLanguageCodes.size(); ++i)
        if (code == kLanguageCodes[i]) return static_cast<int>(i);
    return std::nullopt;
}

SetupOptions parseSetupOptions(const std::vector<std::u16string>& args) {
    SetupOptions o;
    for (const std::u16string& arg : args) {
        const std::optional<Option> opt = readOption(arg);
        bool used = false;
        // Flags count only without a value, so "/si=1" lands in ignored. /dir and /lg without a
        // value also land here, match no flag and are ignored, which makes dereferencing the value
        // in the branches below safe.
        if (opt && !opt->value) {
            const std::u16string& n = opt->name;
            bool* flag = n == u"si"   ? &o.silent
                         : n == u"re" ? &o.restorePoint
                         : n == u"st" ? &o.startMenu
                         : n == u"de" ? &o.desktop
                         : n == u"la" ? &o.launch
                         : n == u"up" ? &o.checkUpdates
                         : n == u"us" ? &o.allUsers
                         : n == u"deltempfolder" ? &o.deleteTempFolder
                                                 : nullptr;
            // Sets both the chosen flag and used to true. A repeated option is harmless; for /dir
            // and /lg the last usable value wins.
            if (flag) *flag = used = true;
        } else if (opt && opt->name == u"dir" && !opt->value->empty()) {
            o.folder = *opt->value;
            used = true;
        } else if (opt && opt->name == u"lg") {
            if (const std::optional<int> lang = languageFromTag(*opt->value)) {
                o.language = lang;
                used = true;
            }
        }
        // An unused argument is kept in its original spelling, not the lower-cased name.
        if (!used) o.ignored.push_back(arg);
    }
    return o;
}

// Unknown or malformed arguments are dropped silently. A /keepSettings value other than 0 or 1
// leaves the earlier setting.
UninstallOptions parseUninstallOptions(const std::vector<std::u16string>& args) {
    UninstallOptions o;
    for (const std::u16string& arg : args) {
        const std::optional<Option> opt = readOption(arg);
        if (!opt) continue;
        if (opt->name == u"si" && !opt->value) {
            o.silent = true;
        } else if (opt->name == u"from" && opt->value && !opt->value->empty()) {
            o.from = *opt->value;
        } else if (opt->name == u"keepsettings" && opt->value) {
            if (*opt->value == u"1") o.keepSettings = true;
            if (*opt->value == u"0") o.keepSettings = false;
        } else if (opt->name == u"removesetupfolder" && opt->value && !opt->value->empty()) {
            o.removeSetupFolder = *opt->value;
        } else if (opt->name == u"waithandle" && opt->value) {
            std::string digits;
            // Non-ASCII characters become '?', so from_chars stops before the end and the value is
            // rejected. An empty value, trailing text ("12x") or overflow is rejected too.
            for (char16_t c : *opt->value) digits += c < 128 ? static_cast<char>(c) : '?';
            unsigned long long n = 0;
            const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
            if (ec == std::errc() && end == digits.data() + digits.size()) o.waitHandle = n;
        }
    }
    return o;
}

}  // namespace imagotwin::setup
