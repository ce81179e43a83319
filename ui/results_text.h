// Texts of the results view that need no window: the summary line, the
// method label in it, and the save dialog's filter lists.
//
//   SetWindowTextW(summary, ResultsSummaryText(rows.groupCount, rows.files.size(), outcome.algo).c_str());
#pragma once

#include <cstddef>
#include <filesystem>
#include <string_view>

#include "ui/ui_text.h"

namespace imagotwin {

// String 1 for "exact", the label of a MethodChoices() key, else the key itself.
UiString ResultsMethodLabel(std::string_view algoKey);

// String 66 with the listed groups, the listed files and the method label.
UiString ResultsSummaryText(size_t groups, size_t files, std::string_view algoKey);

// The export's filter list, double-zero terminated: string 79 ("CSV (*.csv)"),
// "*.csv", "JSON (*.json)", "*.json".
UiString ExportFilter();
// The file-name list's filter and default name, the same in every language.
UiString FileNameListFilter();
inline constexpr UiChar kFileNameListDefault[] = IMAGOTWIN_UI_TEXT("dateinamen.txt");

// What the save dialog's default extension does: a chosen name whose last
// component has no "." gets "." + `extension` appended.
std::filesystem::path WithDefaultExtension(const std::filesystem::path& chosen, std::string_view extension);

}  // namespace imagotwin
