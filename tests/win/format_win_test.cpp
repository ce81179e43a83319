// Our UI formatter against the C library's swprintf, for every format string
// of every language: both must print the same.
#include <windows.h>

#include <gtest/gtest.h>

#include <cwchar>

#include "ui/format_samples.h"
#include "ui/ui_text.h"

namespace imagotwin {
namespace {

// swprintf with the sample arguments, typed as the signature says. Returns
// false for a signature this table does not know yet.
bool crtFormat(const wchar_t* fmt, const test::FormatSample& s, std::wstring& out) {
    wchar_t buf[kFormatBufferUnits];
    auto text = [&](size_t i) { return std::wstring(s.args[i].text()); };
    auto zu = [&](size_t i) { return static_cast<size_t>(s.args[i].asUnsigned()); };
    auto ul = [&](size_t i) { return static_cast<unsigned long>(s.args[i].asUnsigned()); };
    auto d = [&](size_t i) { return static_cast<int>(s.args[i].asSigned()); };
    int n = -1;
    const std::string& sig = s.signature;
    if (sig.empty()) n = swprintf(buf, kFormatBufferUnits, fmt);
    else if (sig == "zu") n = swprintf(buf, kFormatBufferUnits, fmt, zu(0));
    else if (sig == "zu zu") n = swprintf(buf, kFormatBufferUnits, fmt, zu(0), zu(1));
    else if (sig == "ls") n = swprintf(buf, kFormatBufferUnits, fmt, text(0).c_str());
    else if (sig == "ls ls") n = swprintf(buf, kFormatBufferUnits, fmt, text(0).c_str(), text(1).c_str());
    else if (sig == "d") n = swprintf(buf, kFormatBufferUnits, fmt, d(0));
    else if (sig == "d d d") n = swprintf(buf, kFormatBufferUnits, fmt, d(0), d(1), d(2));
    else if (sig == "lX") n = swprintf(buf, kFormatBufferUnits, fmt, ul(0));
    else if (sig == "ls zu zu") n = swprintf(buf, kFormatBufferUnits, fmt, text(0).c_str(), zu(1), zu(2));
    else if (sig == "zu zu ls") n = swprintf(buf, kFormatBufferUnits, fmt, zu(0), zu(1), text(2).c_str());
    else if (sig == "lu ls ls") n = swprintf(buf, kFormatBufferUnits, fmt, ul(0), text(1).c_str(), text(2).c_str());
    else return false;
    if (n < 0) return false;
    out.assign(buf, static_cast<size_t>(n));
    return true;
}

TEST(FormatUiTextOnWindows, MatchesSwprintfForEveryTableEntry) {
    for (int lang = 0; lang < kUiLanguageCount; ++lang) {
        for (int id = 0; id < kUiStringCount; ++id) {
            const wchar_t* fmt = UiTextIn(lang, id);
            test::FormatSample sample = test::sampleArguments(fmt);
            std::wstring expected;
            ASSERT_TRUE(crtFormat(fmt, sample, expected))
                << "language " << lang << ", id " << id << ": signature '" << sample.signature << "'";
            EXPECT_EQ(formatUiString(fmt, sample.args), expected) << "language " << lang << ", id " << id;
        }
    }
}

TEST(FormatUiTextOnWindows, LongIsThirtyTwoBitsAsInTheCrt) {
    // An HRESULT passed as a (signed, 32-bit) long prints as its unsigned bits.
    long hr = static_cast<long>(0x80040110UL);
    std::vector<FormatArg> args{FormatArg(hr)};
    EXPECT_EQ(formatUiString(L"0x%08lX", args), L"0x80040110");
}

}  // namespace
}  // namespace imagotwin
