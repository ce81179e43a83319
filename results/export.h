// The JSON and CSV exports of a search result and the plain list of ticked
// file names. The writers work on an ExportSnapshot, so they need no window:
//
//   imagotwin::ExportSnapshot snap = imagotwin::makeExportSnapshot(result, state);
//   std::string error;
//   if (!imagotwin::WriteJsonExport(L"out.json", snap, error)) report(error);
//
// Both files are written byte for byte the same on every build: "%.1f" figures
// go through formatPercent, paths are written as raw UTF-8 in their readable
// form (pathReadableUtf8).
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/search_types.h"
#include "results/view_state.h"

namespace imagotwin {

// The shown result minus what the user already got rid of: members whose file
// is `removed` are dropped, then every group with fewer than two members left.
// The file list is kept whole, so "filesScanned" still counts every record.
struct ExportSnapshot {
    std::string algorithm;
    float threshold = 0.0f;
    std::vector<ResultFile> files;
    std::vector<std::vector<GroupMember>> groups;
};

ExportSnapshot makeExportSnapshot(const SearchResult& result, const ResultViewState& state);

// Error texts of the two writers. The writers add ": " and the reason: "is a
// folder", "no such folder", "read-only or access denied", "disk full" or the
// system's text.
inline constexpr const char* kExportOpenError = "File cannot be written";
inline constexpr const char* kExportWriteError = "Write error";

// Each writes the whole file in binary mode and returns true, or returns
// false with one of the two texts above in `error`. The file is written to a
// temporary file beside it that replaces it when complete, so a failed write
// (a full disk) leaves the previous export as it was.
bool WriteJsonExport(const std::filesystem::path& target, const ExportSnapshot& snapshot,
                     std::string& error);
bool WriteCsvExport(const std::filesystem::path& target, const ExportSnapshot& snapshot,
                     std::string& error);

// The documents themselves, for callers that want the bytes in memory.
std::string jsonExportText(const ExportSnapshot& snapshot);
std::string csvExportText(const ExportSnapshot& snapshot);

// True when the chosen file name asks for JSON: the extension of its last
// component, lower-cased, is exactly ".json". Everything else gets CSV.
bool exportWantsJson(const std::filesystem::path& chosen);

// A single-precision percentage widened to double and written like "%.1f"
// with "." as the decimal point; exact ties round to even (81.25 -> "81.2")
// in every build.
std::string formatPercent(float value);

// The name list: UTF-8 byte-order mark, then for each row in `displayRows`
// (file indices in the order the list shows them) whose file is ticked and not
// removed, its file name and CR LF. Returns false when the file cannot be
// written.
bool writeFileNameList(const std::filesystem::path& target, const SearchResult& result,
                       const ResultViewState& state, const std::vector<size_t>& displayRows);

}  // namespace imagotwin
