/*
 * Tests the actions run on result files: moving into a folder with numbered names on collision,
 * copying across volumes, permanent deletion, moving to the trash, and the batch runner that
 * applies one action to many files. Each action returns a FileActionResult, and the tests check
 * its ok, skipped, error and newPath fields. runFileAction passes each target path to the action
 * and updates the shared ResultViewState, marking successes removed and unticked. On non-Windows
 * systems the trash tests point XDG_DATA_HOME at a temporary folder, so nothing reaches the user's
 * real trash.
 */
#include "results/file_ops.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "common/file_size_limit.h"
#include "common/temp_folder.h"

namespace imagotwin {
namespace {

namespace fs = std::filesystem;
using testing::readBytes;
using testing::TempFolder;
using testing::writeBytes;

TEST(MoveToFolder, CollisionsGetTheNextFreeNumber) {
    struct Case {
        const char* name;
        std::vector<std::string> existing;  // already in the destination
        const char* expected;
    };
    // The suffix _N goes before the last extension, with N starting at 2 and taking the lowest
    // free value, so a_2.jpg is chosen even when a_3.jpg exists. A name without an extension gets
    // the suffix at its end.
    const Case cases[] = {
        {"a.jpg", {}, "a.jpg"},
        {"a.jpg", {"a.jpg"}, "a_2.jpg"},
        {"a.jpg", {"a.jpg", "a_2.jpg"}, "a_3.jpg"},
        {"a.jpg", {"a.jpg", "a_3.jpg"}, "a_2.jpg"},
        {"photo.tar.jpg", {"photo.tar.jpg"}, "photo.tar_2.jpg"},
        {"README", {"README"}, "README_2"},
        // A dot-file keeps its leading dot, in the move as in the trash.
        {".hidden", {".hidden"}, ".hidden_2"},
        {".hidden.jpg", {".hidden.jpg"}, ".hidden_2.jpg"},
    };
    for (const Case& c : cases) {
        TempFolder tmp;
        writeBytes(tmp / "src" / c.name, "new");
        for (const std::string& e : c.existing) writeBytes(tmp / "dst" / e, "old " + e);
        // The destination is created here because the case without a collision writes nothing into
        // it.
        fs::create_directories(tmp / "dst");

        const FileActionResult r = moveFileToFolder(tmp / "src" / c.name, tmp / "dst");
        ASSERT_TRUE(r.ok) << c.expected << ": " << r.error;
        EXPECT_EQ(r.newPath, tmp / "dst" / c.expected);
        EXPECT_EQ(readBytes(tmp / "dst" / c.expected), "new");
        EXPECT_FALSE(fs::exists(tmp / "src" / c.name));
        // Files already in the destination must keep their content, because a collision never
        // overwrites.
        for (const std::string& e : c.existing) EXPECT_EQ(readBytes(tmp / "dst" / e), "old " + e);
    }
}

TEST(MoveToFolder, MissingSourceOrDestinationFailsWithText) {
    TempFolder tmp;
    writeBytes(tmp / "a.jpg", "x");
    // Both failures must set a non-empty error and leave the source untouched.
    FileActionResult r = moveFileToFolder(tmp / "nothing.jpg", tmp.path());
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.error.empty());
    r = moveFileToFolder(tmp / "a.jpg", tmp / "no-such-folder");
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.error.empty());
    EXPECT_EQ(readBytes(tmp / "a.jpg"), "x");
}

TEST(MoveToFolder, AFileAlreadyInTheFolderIsLeftAlone) {
    TempFolder tmp;
    writeBytes(tmp / "dst" / "a.jpg", "only copy");
    // The same folder is spelled three ways: plain, with a trailing dot, and through sub/.. . Each
    // spelling must be recognised as the file's own folder.
    const fs::path spellings[] = {tmp / "dst", tmp / "dst" / ".", tmp / "dst" / "sub" / ".."};
    fs::create_directories(tmp / "dst" / "sub");
    for (const fs::path& folder : spellings) {
        const FileActionResult r = moveFileToFolder(tmp / "dst" / "a.jpg", folder);
        // Such a move is reported as skipped, not as a success, and no numbered copy like a_2.jpg
        // may appear.
        EXPECT_TRUE(r.skipped) << folder;
        EXPECT_FALSE(r.ok) << folder;
    }
    EXPECT_EQ(readBytes(tmp / "dst" / "a.jpg"), "only copy");
    EXPECT_FALSE(fs::exists(tmp / "dst" / "a_2.jpg"));
}

#ifndef _WIN32
TEST(MoveToFolder, ACopyThatFailsPartWayIsRemovedAndTheSourceStays) {
    TempFolder tmp;
    const std::string photo(200000, 'p');
    writeBytes(tmp / "src" / "a.jpg", photo);
    fs::create_directories(tmp / "dst");
    std::error_code ec;
    {
        // The cap is far below the 200000-byte source, so the copy must fail partway.
        testing::FileSizeLimit full(4096);  // the destination disk fills up
        EXPECT_FALSE(copyAcrossVolumes(tmp / "src" / "a.jpg", tmp / "dst" / "a.jpg", ec));
    }
    EXPECT_TRUE(ec);
    // On failure the error code is set, the partial target is deleted, and the source keeps its
    // full content.
    EXPECT_FALSE(fs::exists(tmp / "dst" / "a.jpg")) << "no partial copy is left";
    EXPECT_EQ(readBytes(tmp / "src" / "a.jpg"), photo);

    // A name taken meanwhile is not ours to remove.
    writeBytes(tmp / "dst" / "b.jpg", "someone else's");
    // When the target name already exists, the copy fails, and the existing file is not deleted as
    // if it were a partial copy.
    EXPECT_FALSE(copyAcrossVolumes(tmp / "src" / "a.jpg", tmp / "dst" / "b.jpg", ec));
    EXPECT_EQ(readBytes(tmp / "dst" / "b.jpg"), "someone else's");
}
#endif

TEST(DeletePermanently, RemovesOrSaysNotFound) {
    TempFolder tmp;
    writeBytes(tmp / "a.jpg", "x");
    EXPECT_TRUE(deleteFilePermanently(tmp / "a.jpg").ok);
    EXPECT_FALSE(fs::exists(tmp / "a.jpg"));
    // A second delete of the same path fails with the fixed text File not found.
    const FileActionResult r = deleteFilePermanently(tmp / "a.jpg");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "File not found");
}

TEST(FileActionBatch, CountsEveryFailureButListsFive) {
    SearchResult result;
    for (int i = 0; i < 9; ++i) {
        ResultFile f;
        f.path = fs::path("dir") / ("f" + std::to_string(i) + ".jpg");
        result.files.push_back(f);
    }
    ResultViewState state(9);
    // Targets start with file 8, so the failure list shows that it follows the given order, not
    // index order.
    std::vector<size_t> targets = {8, 0, 1, 2, 3, 4, 5, 6, 7};
    for (size_t i : targets) state.ticked[i] = 1;
    // Files 0 and 5 succeed, the seven others fail.
    const ActionReport report = runFileAction(result, state, targets, [](const fs::path& p) {
        FileActionResult r;
        r.ok = p.filename() == "f0.jpg" || p.filename() == "f5.jpg";
        if (!r.ok) r.error = "denied";
        return r;
    });
    EXPECT_EQ(report.succeeded, 2u);
    EXPECT_EQ(report.failed, 7u);
    // Seven failures are counted, but only the first five are listed. Each listed failure is a
    // leading newline, the file name without its folder, a colon and the action's error text.
    EXPECT_EQ(report.failureLines,
              "\nf8.jpg: denied\nf1.jpg: denied\nf2.jpg: denied\nf3.jpg: denied\nf4.jpg: denied");
    // Only the two successes are marked removed and unticked. The failed files stay ticked.
    EXPECT_EQ(state.removed, (std::vector<uint8_t>{1, 0, 0, 0, 0, 1, 0, 0, 0}));
    EXPECT_EQ(state.ticked, (std::vector<uint8_t>{0, 1, 1, 1, 1, 0, 1, 1, 1}));
}

TEST(FileActionBatch, SkippedFilesAreNeitherSuccessesNorFailures) {
    SearchResult result;
    result.files.resize(3);
    for (int i = 0; i < 3; ++i) result.files[i].path = "f" + std::to_string(i) + ".jpg";
    ResultViewState state(3);
    state.ticked = {1, 1, 1};
    const ActionReport report = runFileAction(result, state, {0, 1, 2}, [](const fs::path& p) {
        FileActionResult r;
        // The action reports f1.jpg as skipped and not ok.
        r.skipped = p == "f1.jpg";
        r.ok = !r.skipped;
        return r;
    });
    EXPECT_EQ(report.succeeded, 2u);
    EXPECT_EQ(report.failed, 0u);
    EXPECT_EQ(report.skipped, 1u);
    // A skipped file is counted only under skipped. It keeps its tick and its place in the list.
    EXPECT_EQ(state.removed, (std::vector<uint8_t>{1, 0, 1}));
    EXPECT_EQ(state.ticked, (std::vector<uint8_t>{0, 1, 0}));
}

#ifndef _WIN32
// For each test, points XDG_DATA_HOME at a folder inside the test's temporary folder. Afterwards
// it restores the previous value, or unsets the variable if there was none.
class TrashTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* old = std::getenv("XDG_DATA_HOME");
        if (old) saved_ = old;
        hadOld_ = old != nullptr;
        setenv("XDG_DATA_HOME", (tmp_ / "data").c_str(), 1);
    }
    void TearDown() override {
        if (hadOld_)
            setenv("XDG_DATA_HOME", saved_.c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
    }
    TempFolder tmp_;
    std::string saved_;
    bool hadOld_ = false;
};

TEST_F(TrashTest, MovesIntoTheHomeTrashWithInfoAndUniqueNames) {
    writeBytes(tmp_ / "one" / "a b%.jpg", "first");
    writeBytes(tmp_ / "two" / "a b%.jpg", "second");
    // With XDG_DATA_HOME redirected, the trash lives at data/Trash, with files and info
    // subfolders.
    const fs::path trash = tmp_ / "data" / "Trash";

    const FileActionResult first = recycleFile(tmp_ / "one" / "a b%.jpg");
    ASSERT_TRUE(first.ok) << first.error;
    const FileActionResult second = recycleFile(tmp_ / "two" / "a b%.jpg");
    ASSERT_TRUE(second.ok) << second.error;

    EXPECT_FALSE(fs::exists(tmp_ / "one" / "a b%.jpg"));
    EXPECT_EQ(readBytes(trash / "files" / "a b%.jpg"), "first");
    // The second file of the same name gets the _2 suffix, the same rule as for moves.
    EXPECT_EQ(readBytes(trash / "files" / "a b%_2.jpg"), "second");
    const std::string info = readBytes(trash / "info" / "a b%_2.jpg.trashinfo");
    // The info Path is the absolute original path, with a space written as %20 and a percent sign
    // as %25.
    const std::string expectedPath = "Path=" + (tmp_ / "two").native() + "/a%20b%25.jpg\n";
    EXPECT_EQ(info.rfind("[Trash Info]\n" + expectedPath + "DeletionDate=", 0), 0u) << info;
    // The info file holds exactly three lines, and its length leaves room only for a deletion
    // timestamp as wide as the sample, with no extra text.
    EXPECT_EQ(info.size(), std::string("[Trash Info]\n").size() + expectedPath.size() +
                               std::string("DeletionDate=2024-01-01T00:00:00\n").size());
    // The files folder is created with owner-only access.
    EXPECT_EQ(fs::status(trash / "files").permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST_F(TrashTest, MissingFileFailsAndLeavesNoInfo) {
    const FileActionResult r = recycleFile(tmp_ / "absent.jpg");
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.error.empty());
    // A failed recycle must not leave a .trashinfo behind for a file that was never moved.
    EXPECT_FALSE(fs::exists(tmp_ / "data" / "Trash" / "info" / "absent.jpg.trashinfo"));
}
#else
TEST(RecycleBin, TakesTheFileAway) {
    TempFolder tmp;
    writeBytes(tmp / "a.jpg", "x");
    const FileActionResult r = recycleFile(tmp / "a.jpg");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_FALSE(fs::exists(tmp / "a.jpg"));
    // Recycling the same path a second time fails because the file is already gone.
    EXPECT_FALSE(recycleFile(tmp / "a.jpg").ok);
}
#endif

}  // namespace
}  // namespace imagotwin
