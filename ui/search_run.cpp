/*
 * Turns the engine's progress reports and a finished search's counts into the status text, the
 * progress bar's range and the no-duplicates message. Phase keys go through the single table below
 * to string ids; a key missing from it falls back to its own UTF-8 text. The no-duplicates message
 * appends only the counts that are non-zero and borrows its closing mark from the first line of
 * string 55, so each language ends it with its own punctuation.
 */
#include "ui/search_run.h"

#include <array>
#include <limits>
#include <utility>

#include "engine/pipeline.h"

namespace imagotwin {
namespace {

// The engine's phase keys and the string ids of their labels: the one list.
constexpr std::array<std::pair<const char*, int>, 5> kPhaseTexts{{
    {kPhaseDiscover, 46},
    {kPhaseAnalyse, 47},
    {kPhaseCompare, 48},
    {kPhaseGroup, 49},
    {kPhaseIndex, 50},
}};

bool isSentenceMark(UiChar c) {
    switch (c) {
        case u'.':
        case u'!':
        case u'\u3002':  // ideographic full stop
        case u'\uFF0E':  // fullwidth full stop
        case u'\u0964':  // Devanagari and Bengali danda
        case u'\u06D4':  // Arabic full stop (Urdu)
            return true;
        default:
            return false;
    }
}

}  // namespace

// Compares by content: the string_view is built from each table key, so two equal keys at
// different addresses still match.
int phaseStringId(std::string_view phaseKey) {
    for (const auto& [key, id] : kPhaseTexts)
        if (phaseKey == key) return id;
    return -1;
}

UiString phaseText(const char* phaseKey) {
    if (!phaseKey) return {};
    const int id = phaseStringId(phaseKey);
    return id >= 0 ? UiString(UiText(id)) : uiStringFromUtf8(phaseKey);
}

UiString searchProgressText(const char* phaseKey, uint64_t current, uint64_t total) {
    UiString phase = phaseText(phaseKey);
    if (total == 0) return phase;
    return FormatUiText(51, phase, current, total);
}

// Clamping first keeps the position at or below the maximum. Halving both counts keeps their
// ratio: a total of 5,000,000,000 becomes 2,500,000,000 and then 1,250,000,000, which fits an int,
// with current halved twice as well.
ProgressBarState searchProgressBar(uint64_t current, uint64_t total) {
    if (total == 0) return {1, 0};
    if (current > total) current = total;
    constexpr uint64_t kMax = static_cast<uint64_t>(std::numeric_limits<int>::max());
    while (total > kMax) {
        total >>= 1;
        current >>= 1;
    }
    return {static_cast<int>(total), static_cast<int>(current)};
}

UiString sentenceEnd() {
    UiStringView first(UiText(55));
    // With no newline, find returns npos and substr keeps the whole string; "No duplicates
    // found.\n\n..." becomes "No duplicates found." and gives ".".
    first = first.substr(0, first.find(u'\n'));
    if (!first.empty() && isSentenceMark(first.back())) return UiString(1, first.back());
    return {};
}

UiString noDuplicatesText(const SearchResult& result) {
    UiString text = FormatUiText(55, static_cast<uint64_t>(result.files.size()));
    if (result.unreadable != 0) text += FormatUiText(56, result.unreadable);
    if (result.singleColourSkipped != 0) text += FormatUiText(57, result.singleColourSkipped);
    if (result.fromCache != 0) text += FormatUiText(58, result.fromCache);
    return text + sentenceEnd();
}

}  // namespace imagotwin
