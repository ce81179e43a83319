// The start view's control ids (commands and colours are routed by them).
// Portable, so that the layout table and its tests can name them.
#pragma once

namespace imagotwin {

inline constexpr int kDropHintId = 100;
inline constexpr int kOrLabelId = 101;
inline constexpr int kAddFolderId = 102;
inline constexpr int kFolderListId = 103;
inline constexpr int kRemoveFolderId = 104;
inline constexpr int kSearchOptionsId = 105;
inline constexpr int kExactRadioId = 106;
inline constexpr int kSimilarRadioId = 107;
inline constexpr int kMatchLabelId = 108;
inline constexpr int kThresholdTrackId = 109;
inline constexpr int kThresholdLabelId = 110;
inline constexpr int kSubfoldersCheckId = 111;
inline constexpr int kSettingsLinkId = 112;
inline constexpr int kSearchButtonId = 113;
inline constexpr int kProgressBarId = 114;
inline constexpr int kStatusLineId = 115;

// The progress timer of a running search (100 ms).
inline constexpr unsigned kProgressTimerId = 1;
inline constexpr unsigned kProgressTimerMs = 100;

}  // namespace imagotwin
