/*
 * Pure drag-and-drop decisions, kept apart from any window so they can be tested. They choose the
 * mode and its message id and the target list, and they build the status texts.
 */
#include "ui/drop_rules.h"

namespace imagotwin {

DropModeChoice ChooseDropMode(bool elevated, bool forceOle, bool forceLegacy) {
    // For example, elevated with neither flag gives {false, true, 87}; not elevated with
    // forceLegacy gives {false, true, 86}.
    if (forceOle || (!elevated && !forceLegacy)) return {true, false, 85};
    return {false, true, elevated ? 87 : 86};
}

DropModeChoice OleFallback() { return {true, true, 88}; }

UiString DropModeText(int messageId, long oleError) {
    // "%08lX" of an HRESULT: the bits as an unsigned 32-bit number.
    if (messageId == 88) return FormatUiText(88, static_cast<unsigned long>(static_cast<uint32_t>(oleError)));
    return UiText(messageId);
}

DropTargetList ChooseDropList(bool settingsViewShown, bool pointOnIgnoreList) {
    return settingsViewShown && pointOnIgnoreList ? DropTargetList::IgnoreList : DropTargetList::SearchFolders;
}

UiString DropResultText(DropTargetList list, size_t added) {
    if (added == 0) return UiText(84);
    // For example, three folders added to the search folders format message 82 with 3.
    return FormatUiText(list == DropTargetList::IgnoreList ? 83 : 82, added);
}

}  // namespace imagotwin
