// The settings view's control values as plain data, and the rules that move
// them between the view and the settings model. settings_view.cpp only reads
// and writes the controls; every decision is here.
//
//   SettingsForm form = SettingsFormFromModel(app.settings);   // filling the view
//   ... the user edits; the view reads its controls into `form` ...
//   CopySettingsForm(form, app.settings);                      // "Back"
//   SaveSettings(...);
#pragma once

#include <array>
#include <vector>

#include "ui/settings.h"
#include "ui/ui_text.h"

namespace imagotwin {

// The comparison sizes of list 316, in list order.
inline constexpr std::array<int, 4> kComparisonSizes{8, 16, 32, 64};
// The entry list 316 shows for a hash size that is not one of them (16 x 16).
inline constexpr int kDefaultComparisonSizeIndex = 1;

// Control values of the settings view. A list index of -1 means no entry selected.
struct SettingsForm {
    int methodIndex = 0;      // 303, position in MethodChoices()
    int themeIndex = 0;       // 326
    int languageIndex = 0;    // 329
    int sizeIndex = kDefaultComparisonSizeIndex;  // 316, position in kComparisonSizes
    int updateModeIndex = 0;  // 501
    UiString thumbW;          // 305
    UiString thumbH;          // 307
    bool rotations = false;   // 317
    bool mirror = false;      // 324
    bool cache = true;        // 309
    bool includeFlat = false; // 327
    bool sameName = false;    // 319
    bool sameExt = false;     // 320
    bool sameDims = false;    // 321
    bool sameOri = false;     // 322
    bool sameAsp = false;     // 323
    friend bool operator==(const SettingsForm&, const SettingsForm&) = default;
};

// What the view shows for the model: the method's entry (0 for an unknown
// key), the size entry of the hash size (16 x 16 when it is not offered),
// rotation ticked when rotations or mirroring is on.
SettingsForm SettingsFormFromModel(const AppSettings& settings, int language);

// Copies the form back ("Back"): method and hash size from their selected
// entries and the update mode when an entry is selected (a list without a
// selection leaves the model's value); thumbnail sizes read as unsigned
// numbers and clamped to 10 to 300; every tick. The theme and the language
// are not copied: they take effect on their own selection change.
void CopySettingsForm(const SettingsForm& form, AppSettings& settings);

// An edit's digits as an unsigned number: leading blanks skipped, digits up
// to the first other character, no digits 0, a number too large for 32 bits
// the largest unsigned 32-bit value (it clamps to the maximum like any other
// large number).
uint32_t ParseUnsignedEdit(UiStringView text);

// Rotation and mirror detection depend on each other: unticking rotation
// (317) unticks mirroring, ticking mirroring (324) ticks rotation.
// `changedId` is the check box the user clicked.
void CoupleRotationMirror(int changedId, bool& rotations, bool& mirror);

// The ids of the settings view's drop-down lists.
inline constexpr int kThemeListId = 326;
inline constexpr int kLanguageListId = 329;
inline constexpr int kMethodListId = 303;
inline constexpr int kSizeListId = 316;
inline constexpr int kUpdateModeListId = 501;
inline constexpr std::array<int, 5> kSettingsListIds{kThemeListId, kLanguageListId, kMethodListId, kSizeListId,
                                                     kUpdateModeListId};

// The entries of one of those lists in the current language (empty for any
// other id): themes 15 to 17, the 37 language names, the method labels, the
// four comparison sizes (string 96 with n, n and n x n), update modes 121 to 123.
std::vector<UiString> SettingsListEntries(int listId);

}  // namespace imagotwin
