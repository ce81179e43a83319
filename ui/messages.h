// The main window's private message numbers, in one place. Portable (plain
// numbers) so that code outside the window can name them too.
#pragma once

namespace imagotwin {

inline constexpr unsigned kAppMessageBase = 0x8000;  // WM_APP

// Posted by the search thread; lParam is a SearchOutcome* the window frees.
inline constexpr unsigned kSearchDoneMessage = kAppMessageBase + 1;
// Posted by a thumbnail worker; lParam is a thumbnail record the window frees.
inline constexpr unsigned kThumbnailReadyMessage = kAppMessageBase + 2;
// Sent by the window to itself after a language choice: re-apply every text.
inline constexpr unsigned kLanguageChangedMessage = kAppMessageBase + 77;

}  // namespace imagotwin
