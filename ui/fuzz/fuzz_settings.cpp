// Fuzz target: a settings file edited by hand may hold anything. The input is
// read as UTF-16 units split at NUL into the values of the keys below, loaded
// like a settings file, and also used as a format string.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "tests/ui/memory_settings_store.h"
#include "ui/settings.h"
#include "ui/ui_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace imagotwin;
    static const char* const kKeys[][2] = {
        {"app", "algo"},       {"app", "ignore"},   {"folders", "list"}, {"app", "threshold"}, {"app", "hashSize"},
        {"app", "thumbW"},     {"app", "thumbH"},   {"app", "theme"},    {"app", "updateMode"}, {"app", "cache"},
        {"options", "Language"}, {"window", "left"}, {"resultcols", "col3"},
    };
    UiString all;
    for (size_t i = 0; i + 1 < size; i += 2) all.push_back(static_cast<UiChar>(data[i] | (data[i + 1] << 8)));

    test::MemorySettingsStore store;
    size_t start = 0;
    for (const auto& key : kKeys) {
        if (start > all.size()) break;
        size_t end = all.find(UiChar(0), start);
        if (end == UiString::npos) end = all.size();
        store.setRaw(key[0], key[1], all.substr(start, end - start));
        start = end + 1;
    }
    AppSettings s = LoadSettings(store);
    if (s.threshold < 0 || s.threshold > 100 || s.hashSize < 8 || s.hashSize > 64 || methodChoiceIndex(s.algo) < 0)
        __builtin_trap();
    for (const UiString& f : s.folders)
        if (f.empty() || f.find(UiChar('|')) != UiString::npos) __builtin_trap();
    LoadColumnWidths(store);
    LoadLanguageSetting(store);
    SaveSettings(store, s, 1, LoadWindowRect(store));

    const FormatArg args[] = {FormatArg(size_t{7}), FormatArg(IMAGOTWIN_UI_TEXT("text")), FormatArg(-3)};
    if (formatUiString(all, args).size() >= kFormatBufferUnits) __builtin_trap();
    return 0;
}
