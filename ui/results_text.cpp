/*
 * Builds the results view's window-free texts: the method label, the summary line and the save
 * dialogs' filter strings, plus the default-extension rule for chosen save paths. Filter strings
 * are zero-separated and end with an extra zero, as Win32 file dialogs read them.
 */
#include "ui/results_text.h"

#include "ui/settings.h"

namespace imagotwin {

namespace {

// Each part is followed by a zero and one more zero ends the list, so {"a", "b"} gives "a\0b\0\0".
UiString withZeros(std::initializer_list<UiStringView> parts) {
    UiString s;
    for (UiStringView p : parts) {
        s.append(p);
        s.push_back(0);
    }
    s.push_back(0);
    return s;
}

}  // namespace

UiString ResultsMethodLabel(std::string_view algoKey) {
    if (algoKey == "exact") return UiText(1);
    const int i = methodChoiceIndex(algoKey);
    if (i >= 0) return methodChoiceLabel(MethodChoices()[size_t(i)]);
    return uiStringFromUtf8(algoKey);
}

UiString ResultsSummaryText(size_t groups, size_t files, std::string_view algoKey) {
    return FormatUiText(66, groups, files, ResultsMethodLabel(algoKey));
}

UiString ExportFilter() {
    return withZeros({UiText(79), IMAGOTWIN_UI_TEXT("*.csv"), IMAGOTWIN_UI_TEXT("JSON (*.json)"),
                      IMAGOTWIN_UI_TEXT("*.json")});
}

UiString FileNameListFilter() {
    return withZeros({IMAGOTWIN_UI_TEXT("Textdatei (*.txt)"), IMAGOTWIN_UI_TEXT("*.txt"),
                      IMAGOTWIN_UI_TEXT("Alle Dateien (*.*)"), IMAGOTWIN_UI_TEXT("*.*")});
}

std::filesystem::path WithDefaultExtension(const std::filesystem::path& chosen, std::string_view extension) {
    const auto name = chosen.filename().native();
    // A name with a dot anywhere, such as "report.v2", is kept as it is, and so is an empty file
    // name (a path ending in a separator).
    if (name.empty() || name.find(typename std::filesystem::path::value_type('.')) != name.npos) return chosen;
    std::filesystem::path out = chosen;
    out += ".";
    out += std::string(extension);
    return out;
}

}  // namespace imagotwin
