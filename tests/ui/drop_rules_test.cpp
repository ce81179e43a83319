/*
 * Tests which drag-and-drop mode the window picks, and the texts shown around a drop. The table
 * test runs ChooseDropMode over elevation and the two command-line switches. For each row it
 * compares the OLE flag, the compatibility flag and the message id. OleFallback gives the mode
 * after an OLE error. DropTextsTest fixes the UI language to English and restores it afterwards,
 * so the string comparisons hold on any machine and in any test order.
 */
#include "ui/drop_rules.h"

#include <gtest/gtest.h>

namespace imagotwin {
namespace {

TEST(ChooseDropMode, ElevationAndCommandLine) {
    // The rows show the precedence: forceOle beats both forceLegacy and elevation. Otherwise
    // elevation gives message 87, and forceLegacy alone gives 86, both without OLE.
    const struct {
        const char* name;
        bool elevated, forceOle, forceLegacy;
        bool ole, compatibility;
        int message;
    } cases[] = {
        {"normal user", false, false, false, true, false, 85},
        {"elevated", true, false, false, false, true, 87},
        {"--legacy-drop", false, false, true, false, true, 86},
        {"--legacy-drop, elevated", true, false, true, false, true, 87},
        {"--ole-drop, elevated", true, true, false, true, false, 85},
        {"both options: OLE wins", false, true, true, true, false, 85},
    };
    // Each expectation streams the row name, so a failure names the combination that broke.
    for (const auto& c : cases) {
        const DropModeChoice mode = ChooseDropMode(c.elevated, c.forceOle, c.forceLegacy);
        EXPECT_EQ(mode.ole, c.ole) << c.name;
        EXPECT_EQ(mode.compatibility, c.compatibility) << c.name;
        EXPECT_EQ(mode.messageId, c.message) << c.name;
    }
    // The fallback only has to switch compatibility on and carry message 88, whose text (tested
    // below) includes the error code.
    const DropModeChoice fallback = OleFallback();
    EXPECT_TRUE(fallback.compatibility);
    EXPECT_EQ(fallback.messageId, 88);
}

class DropTextsTest : public testing::Test {
protected:
    void SetUp() override {
        // The language is saved before English is set, so TearDown can put back whatever an
        // earlier test left.
        saved_ = currentUiLanguage();
        setCurrentUiLanguage(kEnglish);
    }
    void TearDown() override { setCurrentUiLanguage(saved_); }
    static UiString ui(const char* s) { return uiStringFromUtf8(s); }
    int saved_ = kEnglish;
};

TEST_F(DropTextsTest, ModeMessages) {
    EXPECT_EQ(DropModeText(85, 0), ui("Drag & drop ready: drop folders here"));
    EXPECT_EQ(DropModeText(87, 0), ui("Drag & drop: compatibility mode (administrator)"));
    // An HRESULT is negative as a long; the message shows its eight hex digits.
    EXPECT_EQ(DropModeText(88, static_cast<long>(static_cast<int32_t>(0x80040101u))),
              ui("Drag & drop: compatibility mode (OLE error 0x80040101)"));
}

// Only a drop that is both true goes to the ignore list; one true flag alone still goes to the
// search folders.
TEST_F(DropTextsTest, TargetListAndResult) {
    EXPECT_EQ(ChooseDropList(true, true), DropTargetList::IgnoreList);
    EXPECT_EQ(ChooseDropList(true, false), DropTargetList::SearchFolders);
    EXPECT_EQ(ChooseDropList(false, true), DropTargetList::SearchFolders);

    // The count is formatted into the text, but a count of 0 gives one shared message whichever
    // list was chosen.
    EXPECT_EQ(DropResultText(DropTargetList::SearchFolders, 2), ui("2 folder(s) added."));
    EXPECT_EQ(DropResultText(DropTargetList::IgnoreList, 1), ui("1 folder(s) added to the ignore list."));
    const UiString none = ui("Drop received, but it contains no new folder (already listed, or not a folder).");
    EXPECT_EQ(DropResultText(DropTargetList::SearchFolders, 0), none);
    EXPECT_EQ(DropResultText(DropTargetList::IgnoreList, 0), none);
}

}  // namespace
}  // namespace imagotwin
