// Sample arguments for a UI format string: one distinctive argument per
// directive, and how printf renders it, so that a test can check that a
// formatted text shows every argument.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "ui/ui_text.h"

namespace imagotwin::test {

// args and renderings are parallel: renderings[i] is what printf prints for args[i] under its own
// directive, so a test can look for each one in the formatted text.
struct FormatSample {
    std::vector<FormatArg> args;
    std::vector<std::string> renderings;  // UTF-8, one per argument
    std::string signature;                // e.g. "ls zu zu"
};

// Scans the format once, left to right, and gives each conversion the next index k. A "%%" adds no
// argument, and a directive cut off at the end of the string ends the scan.
inline FormatSample sampleArguments(UiStringView format) {
    FormatSample sample;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') continue;
        std::string directive = "%";
        size_t j = i + 1;
        // Flags, width and precision stay in the directive, so numeric renderings get the same
        // padding as the real text.
        while (j < format.size() && std::string("-+ #0123456789.").find(static_cast<char>(format[j])) != std::string::npos)
            directive.push_back(static_cast<char>(format[j++]));
        std::string length;
        // Length modifiers are collected apart from the flags so the signature can record them
        // with the conversion.
        while (j < format.size() && std::string("hlzjt").find(static_cast<char>(format[j])) != std::string::npos)
            length.push_back(static_cast<char>(format[j++]));
        if (j >= format.size()) break;
        char conv = static_cast<char>(format[j]);
        // Moving i to the conversion character lets the loop's ++i continue right after this
        // directive.
        i = j;
        if (conv == '%') continue;
        directive += length;
        directive.push_back(conv);
        size_t k = sample.args.size();
        char buf[64];
        if (conv == 's') {
            // The text mixes non-ASCII letters, CJK characters and the index, so each string
            // argument is unique and broken UTF-8 handling shows up. It is stored as it is, not
            // passed through snprintf.
            std::string text = "«Ärg" + std::to_string(k) + " 写真»";
            sample.args.emplace_back(text);
            sample.renderings.push_back(text);
        } else if (conv == 'd' || conv == 'i') {
            // Values step by 111 per index, so distinct directives never render alike; for
            // example, k = 2 gives 4222.
            int v = 4000 + static_cast<int>(k) * 111;
            std::snprintf(buf, sizeof buf, directive.c_str(), v);
            sample.args.emplace_back(v);
            sample.renderings.push_back(buf);
        } else if (length == "z") {
            size_t v = 7000 + k * 111;
            std::snprintf(buf, sizeof buf, directive.c_str(), v);
            sample.args.emplace_back(v);
            sample.renderings.push_back(buf);
        } else if (length == "l") {
            unsigned long v = 0xC0DEUL + k;
            std::snprintf(buf, sizeof buf, directive.c_str(), v);
            sample.args.emplace_back(v);
            sample.renderings.push_back(buf);
        } else {
            unsigned v = 9000u + static_cast<unsigned>(k);
            std::snprintf(buf, sizeof buf, directive.c_str(), v);
            sample.args.emplace_back(v);
            sample.renderings.push_back(buf);
        }
        // For example, "%ls ... %zu" builds the signature "ls zu".
        if (!sample.signature.empty()) sample.signature.push_back(' ');
        sample.signature += length + conv;
    }
    return sample;
}

}  // namespace imagotwin::test
