// File actions on the ticked files of a result: move to a folder, move to the
// recycle bin (the trash on Linux), delete permanently, and the batch runner
// that applies one of them to the targets and collects the failure report.
// Each single action returns success or an error text; none throws.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

#include "engine/search_types.h"
#include "results/view_state.h"

namespace imagotwin {

struct FileActionResult {
    bool ok = false;
    std::string error;               // UTF-8, set when !ok
    std::filesystem::path newPath;   // where the file went, when known
    bool skipped = false;            // nothing to do (already in place): neither success nor failure
};

// The one rule for numbering a taken name: "name_N.ext", with stem and
// extension as std::filesystem splits them, so a dot-file keeps its leading
// dot: "a.jpg" -> "a_2.jpg", "a.tar.gz" -> "a.tar_2.gz", ".hidden" ->
// ".hidden_2", "README" -> "README_2".
std::filesystem::path numberedFileName(const std::filesystem::path& fileName, size_t n);

// "name.ext" in `folder`, or the first of "name_2.ext", "name_3.ext", ... that
// does not exist yet (numberedFileName).
std::filesystem::path collisionFreeTarget(const std::filesystem::path& folder,
                                          const std::filesystem::path& fileName);

// Moves the file into `folder` under a collision-free name. A file that
// already lies in `folder` is left alone (skipped). A rename that cannot work
// (another volume) falls back to copyAcrossVolumes and remove; if the source
// cannot be removed the copy is removed again and that error reported. An
// existing file is never overwritten.
FileActionResult moveFileToFolder(const std::filesystem::path& file,
                                  const std::filesystem::path& folder);

// Copies file to target, which must not exist, with its last-write time. A
// copy that fails part-way (a full disk) is removed again; the source always
// stays.
bool copyAcrossVolumes(const std::filesystem::path& file, const std::filesystem::path& target,
                       std::error_code& ec);

// Windows: the shell's recycle bin (undo possible). Linux: the user's home
// trash as desktops share it ($XDG_DATA_HOME/Trash, files/ and info/).
FileActionResult recycleFile(const std::filesystem::path& file);

// Removes the file for good; "File not found" when it was not there.
FileActionResult deleteFilePermanently(const std::filesystem::path& file);

// The platform's message text for an error code, as UTF-8.
std::string systemErrorText(const std::error_code& ec);

// Renames without replacing an existing target: fails with "file exists"
// instead. Platform part of moveFileToFolder.
bool renameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to,
                     std::error_code& ec);

// Outcome of one action over a target set.
struct ActionReport {
    size_t succeeded = 0;
    size_t failed = 0;
    size_t skipped = 0;  // left alone: nothing to do for them
    // "\n" + file name + ": " + error text for each of the first five failures.
    std::string failureLines;
};

inline constexpr size_t kListedFailures = 5;

// Applies `action` to each target in order. A success sets removed = 1 and
// ticked = 0 for that file; a failure is counted and, among the first five,
// listed; a skipped file is counted apart and keeps its flags. One failure never stops the batch.
ActionReport runFileAction(const SearchResult& result, ResultViewState& state,
                           const std::vector<size_t>& targets,
                           const std::function<FileActionResult(const std::filesystem::path&)>& action);

}  // namespace imagotwin
