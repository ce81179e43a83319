// The texts of a search run, decided without a window: the status line for
// the engine's phase key and counts, the progress bar's range, and the
// message for a search that found no duplicates. Portable, tested natively.
//
//   SetStatusText(app, searchProgressText(run.phase, run.current, run.total));
//   ProgressBarState bar = searchProgressBar(run.current, run.total);
//   if (result.groups.empty()) Dialogs().messageBox(hwnd, noDuplicatesText(result), UiText(0), MB_ICONINFORMATION);
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/search_types.h"
#include "ui/ui_text.h"

namespace imagotwin {

// The string id of an engine phase key, or -1 for a key the window does not know.
int phaseStringId(std::string_view phaseKey);

// The phase in the current language; an unknown key is shown literally and
// no key (a search not yet started) as nothing.
UiString phaseText(const char* phaseKey);

// String 51 ("%ls: %zu / %zu") when the total is known, else the phase alone.
UiString searchProgressText(const char* phaseKey, uint64_t current, uint64_t total);

// A progress bar's range 0..maximum and position. The bar takes 32-bit
// signed values, so larger counts are scaled down together.
struct ProgressBarState {
    int maximum = 1;
    int position = 0;
    friend bool operator==(const ProgressBarState&, const ProgressBarState&) = default;
};
ProgressBarState searchProgressBar(uint64_t current, uint64_t total);

// The mark that ends a sentence in the current language: the one that ends
// the first sentence of string 55 ("." in English, "。" in Japanese, "।" in
// Hindi), or nothing for a language that ends sentences without one (Thai).
UiString sentenceEnd();

// "No duplicates found.\n\n%zu images checked" with the unreadable,
// single-colour and cache counts that are non-zero, ended by sentenceEnd().
UiString noDuplicatesText(const SearchResult& result);

}  // namespace imagotwin
