/*
 * Converts between the settings model and the settings view's control values.
 * SettingsFormFromModel turns method and hash size into list positions and the thumbnail sizes
 * into decimal text; CopySettingsForm takes a list value only when its index is valid and parses
 * and clamps the edits. The positions only line up because SettingsListEntries fills the lists in
 * the same order as MethodChoices() and kComparisonSizes. Rotation and mirroring are kept
 * consistent both when the form is filled and when a box is clicked.
 */
#include "ui/settings_form.h"

#include <algorithm>
#include <limits>

#include "ui/language.h"

namespace imagotwin {

namespace {

UiString decimal(int value) {
    UiString text;
    for (char c : std::to_string(value)) text.push_back(static_cast<UiChar>(c));
    return text;
}

int sizeIndexOf(int hashSize) {
    // A size that is not offered, such as 24, selects index 1 (16 x 16).
    auto it = std::find(kComparisonSizes.begin(), kComparisonSizes.end(), hashSize);
    return it == kComparisonSizes.end() ? kDefaultComparisonSizeIndex
                                        : static_cast<int>(it - kComparisonSizes.begin());
}

bool validIndex(int index, size_t count) { return index >= 0 && static_cast<size_t>(index) < count; }

int clampedThumbnail(UiStringView text) {
    const uint32_t n = ParseUnsignedEdit(text);
    // The min comes before the int cast, so 4294967295 cannot turn negative: "5000" gives 300, and
    // "" gives 0, which is clamped up to 10.
    return kThumbRange.clamp(static_cast<int>(std::min<uint32_t>(n, static_cast<uint32_t>(kThumbRange.hi))));
}

}  // namespace

SettingsForm SettingsFormFromModel(const AppSettings& s, int language) {
    SettingsForm f;
    // An unknown key gives -1, which max turns into the first entry.
    f.methodIndex = std::max(0, methodChoiceIndex(s.algo));
    f.themeIndex = s.theme;
    f.languageIndex = language;
    f.sizeIndex = sizeIndexOf(s.hashSize);
    f.updateModeIndex = s.updateMode;
    f.thumbW = decimal(s.thumbW);
    f.thumbH = decimal(s.thumbH);
    // Mirroring on its own still ticks rotation, matching the rule of CoupleRotationMirror.
    f.rotations = s.rot || s.mirror;
    f.mirror = s.mirror;
    f.cache = s.cache;
    f.includeFlat = s.includeFlat;
    f.sameName = s.sameName;
    f.sameExt = s.sameExt;
    f.sameDims = s.sameDims;
    f.sameOri = s.sameOri;
    f.sameAsp = s.sameAsp;
    return f;
}

void CopySettingsForm(const SettingsForm& f, AppSettings& s) {
    if (validIndex(f.methodIndex, MethodChoices().size()))
        s.algo = std::string(MethodChoices()[static_cast<size_t>(f.methodIndex)].key);
    if (f.updateModeIndex >= kUpdateModeRange.lo && f.updateModeIndex <= kUpdateModeRange.hi)
        s.updateMode = f.updateModeIndex;
    s.thumbW = clampedThumbnail(f.thumbW);
    s.thumbH = clampedThumbnail(f.thumbH);
    if (validIndex(f.sizeIndex, kComparisonSizes.size())) s.hashSize = kComparisonSizes[static_cast<size_t>(f.sizeIndex)];
    s.includeFlat = f.includeFlat;
    s.cache = f.cache;
    s.rot = f.rotations;
    s.mirror = f.mirror;
    s.sameName = f.sameName;
    s.sameExt = f.sameExt;
    s.sameDims = f.sameDims;
    s.sameOri = f.sameOri;
    s.sameAsp = f.sameAsp;
}

uint32_t ParseUnsignedEdit(UiStringView text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t')) ++i;
    uint64_t n = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        n = n * 10 + static_cast<uint64_t>(text[i] - u'0');
        // The check runs after every digit; uint64_t holds any 32-bit value times 10 plus 9, so n
        // cannot wrap before it. "  42px" gives 42.
        if (n > std::numeric_limits<uint32_t>::max()) return std::numeric_limits<uint32_t>::max();
    }
    return static_cast<uint32_t>(n);
}

void CoupleRotationMirror(int changedId, bool& rotations, bool& mirror) {
    // Clicks on any other id leave both flags unchanged.
    if (changedId == 317 && !rotations) mirror = false;
    if (changedId == 324 && mirror) rotations = true;
}

std::vector<UiString> SettingsListEntries(int listId) {
    std::vector<UiString> entries;
    switch (listId) {
        case kThemeListId:
            for (int id : {15, 16, 17}) entries.emplace_back(UiText(id));
            break;
        case kLanguageListId:
            for (int i = 0; i < kUiLanguageCount; ++i) entries.emplace_back(uiLanguageName(i));
            break;
        case kMethodListId:
            for (const MethodChoice& m : MethodChoices()) entries.push_back(methodChoiceLabel(m));
            break;
        case kSizeListId:
            // Each size gives string 96 with n, n and n * n, for example 16, 16 and 256.
            for (int n : kComparisonSizes) entries.push_back(FormatUiText(96, n, n, n * n));
            break;
        case kUpdateModeListId:
            for (int id : {121, 122, 123}) entries.emplace_back(UiText(id));
            break;
        default:
            break;
    }
    return entries;
}

}  // namespace imagotwin
