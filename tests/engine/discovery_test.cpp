/*
 * Tests how a search request becomes a file list. discoverFiles walks the requested folders and
 * keeps files whose extension hasImageExtension accepts. It drops anything isIgnored matches and
 * passes over symbolic links met during the walk. It lists each file once, even when the file is
 * reached under several names, in path order compared element by element. normalizeFolder makes a
 * folder absolute and lexically normal, with no trailing separator except at a root. Each test
 * builds its files in a fresh TempFolder, and under() spells the expected paths relative to its
 * root.
 */
#include "engine/discovery.h"

#include <gtest/gtest.h>

#include <system_error>

#include "common/temp_folder.h"

namespace imagotwin {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;
using testing::writeBytes;

// Converts each expected path to the platform's preferred separators so that it compares equal to
// what discoverFiles returns on Windows as well.
std::vector<fs::path> under(const fs::path& root, std::initializer_list<const char*> rel) {
    std::vector<fs::path> out;
    for (const char* r : rel) out.push_back((root / fs::path(r)).make_preferred());
    return out;
}

// Sets only folders, recursion and the ignore list; every other request field keeps its default.
SearchRequest requestFor(std::vector<fs::path> folders, bool recursive, std::vector<fs::path> ignore = {}) {
    SearchRequest r;
    r.folders = std::move(folders);
    r.recursive = recursive;
    r.ignore = std::move(ignore);
    return r;
}

TEST(Discovery, EmptyFolderListYieldsNothing) {
    EXPECT_TRUE(discoverFiles(SearchRequest{}).empty());
}

// Matching ignores letter case and looks at the text after the last dot. A name that is only
// ".jpg", has a trailing space or ends in a dot is refused, while ".hidden.png" is accepted.
TEST(Discovery, AcceptedExtensions) {
    const struct {
        const char* name;
        bool taken;
    } cases[] = {
        {"a.jpg", true},   {"a.jpeg", true}, {"a.png", true},  {"a.bmp", true},   {"a.gif", true},
        {"a.tga", true},   {"a.ppm", true},  {"a.pgm", true},  {"a.pnm", true},   {"a.tif", true},
        {"a.tiff", true},  {"a.webp", true}, {"a.heic", true}, {"a.heif", true},  {"a.jfif", true},
        {"Photo.JPG", true}, {"x.TiFf", true}, {".hidden.png", true}, {"photo.jpg.txt", false},
        {"jpg", false},    {".jpg", false},  {"a.jpg ", false}, {"a.jp", false}, {"a.svg", false},
        {"a.psd", false},  {"a.", false},
    };
    for (const auto& c : cases) EXPECT_EQ(hasImageExtension(c.name), c.taken) << c.name;
}

TEST(Discovery, DirectEntriesOnlyWithoutRecursion) {
    TempFolder dir;
    for (const char* f : {"Photo.JPG", "photo.jpg.txt", "b.png", ".hidden.gif", "noext", "sub/c.jpg"})
        writeBytes(dir / f, "x");
    fs::create_directories(dir / "x.jpg");  // a folder named like an image
    EXPECT_EQ(discoverFiles(requestFor({dir.path()}, false)),
              under(dir.path(), {".hidden.gif", "Photo.JPG", "b.png"}));
}

// Capital names sort before lowercase (B.jpg before a.jpg). The folder x.jpg is still walked into,
// because only files need an image extension.
TEST(Discovery, RecursiveWalkComesOutInPathOrder) {
    TempFolder dir;
    for (const char* f : {"a.jpg", "B.jpg", "A-b/a.jpg", "A/z.jpg", "A/sub/deep.png", "x.jpg/inner.bmp"})
        writeBytes(dir / f, "x");
    // Element-wise order: "A" ends before "A-b" begins, although '-' < '/'.
    EXPECT_EQ(discoverFiles(requestFor({dir.path()}, true)),
              under(dir.path(), {"A/sub/deep.png", "A/z.jpg", "A-b/a.jpg", "B.jpg", "a.jpg", "x.jpg/inner.bmp"}));
}

TEST(Discovery, FolderListedTwiceYieldsEachFileOnce) {
    TempFolder dir;
    writeBytes(dir / "one.jpg", "x");
    writeBytes(dir / "sub" / "two.jpg", "x");
    // The same folder with a trailing separator, a subfolder of it and a folder that does not
    // exist add nothing to the result, and the missing folder does not make the call fail.
    fs::path withSeparator = dir.path();
    withSeparator += fs::path::preferred_separator;
    const auto found = discoverFiles(requestFor({dir.path(), withSeparator, dir / "sub", dir / "missing"}, true));
    EXPECT_EQ(found, under(dir.path(), {"one.jpg", "sub/two.jpg"}));
}

// An ignore entry covers a folder and everything below it. It matches after normalising trailing
// separators, forward slashes and .., only on whole path elements and with letter case counted. An
// empty entry ignores nothing.
TEST(Discovery, IgnoreEntries) {
    TempFolder dir;
    for (const char* f : {"Pics/a.jpg", "Pics/Old/b.jpg", "Pictures/c.jpg"}) writeBytes(dir / f, "x");
    const fs::path root = dir.path();
    // generic_string uses forward slashes on every platform, so the first two rows also check that
    // '/' spellings match on Windows.
    const std::string generic = root.generic_string();
    const struct {
        const char* name;
        std::vector<fs::path> ignore;
        std::vector<fs::path> expected;
    } cases[] = {
        {"trailing separator", {generic + "/Pics/"}, under(root, {"Pictures/c.jpg"})},
        {"forward slashes and ..", {generic + "/Other/../Pics"}, under(root, {"Pictures/c.jpg"})},
        {"subfolder", {root / "Pics" / "Old"}, under(root, {"Pics/a.jpg", "Pictures/c.jpg"})},
        {"single file", {root / "Pics" / "a.jpg"}, under(root, {"Pics/Old/b.jpg", "Pictures/c.jpg"})},
        {"letter case counts", {root / "pics"}, under(root, {"Pics/Old/b.jpg", "Pics/a.jpg", "Pictures/c.jpg"})},
        {"whole elements only", {root / "Pic"}, under(root, {"Pics/Old/b.jpg", "Pics/a.jpg", "Pictures/c.jpg"})},
        {"empty entry", {fs::path()}, under(root, {"Pics/Old/b.jpg", "Pics/a.jpg", "Pictures/c.jpg"})},
        {"the searched folder", {root}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(discoverFiles(requestFor({root}, true, c.ignore)), c.expected) << c.name;
}

// Both tables show the same rules: separators become the preferred kind, . and .. are folded, and
// a trailing separator is dropped except on a root. Going up from a top folder stops at the root.
TEST(Discovery, NormalForm) {
    const fs::path cwd = fs::current_path();
#ifdef _WIN32
    const struct {
        fs::path in, out;
    } cases[] = {
        {L"C:\\Pics\\", L"C:\\Pics"},
        {L"C:/Pics/../Pics/./Old//", L"C:\\Pics\\Old"},
        {L"C:\\", L"C:\\"},
        {L"C:\\Pics\\..", L"C:\\"},
    };
#else
    const struct {
        fs::path in, out;
    } cases[] = {
        {"/x/./y//", "/x/y"},
        {"/x/y/../z/", "/x/z"},
        {"/", "/"},
        {"/x/..", "/"},
    };
#endif
    for (const auto& c : cases) EXPECT_EQ(normalizeFolder(c.in).native(), c.out.native()) << c.in;
    // A relative folder is first resolved against the working folder.
    EXPECT_EQ(normalizeFolder("rel/a/../b/"), (cwd / "rel" / "b").lexically_normal());
}

// A path is ignored when some entry equals it or is a whole-element prefix of it. A longer entry
// never ignores its parent, a root entry ignores everything under that root, and an empty list
// ignores nothing.
TEST(Discovery, IgnoreMatchesWholeLeadingElements) {
#ifdef _WIN32
    const fs::path pics = L"C:\\Pics", file = L"C:\\Pics\\Old\\a.jpg", other = L"C:\\Pictures\\a.jpg";
    const fs::path root = L"C:\\", otherDrive = L"D:\\Pics\\a.jpg";
#else
    const fs::path pics = "/Pics", file = "/Pics/Old/a.jpg", other = "/Pictures/a.jpg";
    const fs::path root = "/", otherDrive = "/mnt/Pics/a.jpg";
#endif
    const struct {
        fs::path path;
        std::vector<fs::path> ignore;
        bool ignored;
    } cases[] = {
        {file, {pics}, true},       {pics, {pics}, true},       {other, {pics}, false},
        {file, {root}, true},       {otherDrive, {pics}, false}, {file, {}, false},
        {file, {other, pics}, true}, {pics, {file}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(isIgnored(c.path, c.ignore), c.ignored) << c.path;
}

// Three links are made: one to a folder, one to a file, and real/loop, which points back at the
// top and would make a recursive walk loop if it were followed.
TEST(Discovery, LinksAreNeitherTakenNorEntered) {
    TempFolder dir;
    writeBytes(dir / "real" / "a.jpg", "x");
    std::error_code ec1, ec2, ec3;
    fs::create_directory_symlink(dir / "real", dir / "linked", ec1);
    fs::create_symlink(dir / "real" / "a.jpg", dir / "alias.jpg", ec2);
    fs::create_directory_symlink(dir.path(), dir / "real" / "loop", ec3);
    // Creating links can fail for lack of rights on some systems, so the test is skipped rather
    // than failed.
    if (ec1 || ec2 || ec3) GTEST_SKIP() << "this system cannot create symbolic links";
    // Recursively only the real file appears, because linked, alias.jpg and real/loop are passed
    // over; without recursion the top level holds only links and a folder, so nothing is listed.
    EXPECT_EQ(discoverFiles(requestFor({dir.path()}, true)), under(dir.path(), {"real/a.jpg"}));
    EXPECT_EQ(discoverFiles(requestFor({dir.path()}, false)), std::vector<fs::path>{});
    // A link given as the folder itself is listed: the user chose it.
    EXPECT_EQ(discoverFiles(requestFor({dir / "linked"}, false)), under(dir.path(), {"linked/a.jpg"}));
}

// Two names count as one file when they reach the same file on disk, as the hard link shows. Where
// several names reach one file, the one that sorts first is kept.
TEST(Discovery, OneFileReachedUnderSeveralNamesIsListedOnce) {
    TempFolder dir;
    writeBytes(dir / "pics" / "a.jpg", "a");
    writeBytes(dir / "pics" / "phone" / "p.jpg", "p");
    std::error_code linkEc, hardEc;
    fs::create_directory_symlink(dir / "pics", dir / "linked", linkEc);
    // hard.jpg is a second name of a.jpg and sorts after it: never listed.
    fs::create_hard_link(dir / "pics" / "a.jpg", dir / "pics" / "hard.jpg", hardEc);
    if (hardEc) GTEST_SKIP() << "this system cannot create hard links";
    const fs::path pics = dir / "pics";
    const struct {
        const char* name;
        std::vector<fs::path> folders;
        bool recursive;
        std::vector<fs::path> expected;
        bool needsLink;
    } cases[] = {
        {"folder and a subfolder of it", {pics, pics / "phone"}, true,
         under(dir.path(), {"pics/a.jpg", "pics/phone/p.jpg"}), false},
        // "." sorts before letters, so pics/./a.jpg is the name that stays.
        {"folder and folder/.", {pics, pics / "."}, false, under(dir.path(), {"pics/./a.jpg"}), false},
        {"folder and folder/sub/..", {pics / "phone" / "..", pics}, false, under(dir.path(), {"pics/a.jpg"}), false},
        {"folder and a link to it", {dir / "linked", pics}, true,
         under(dir.path(), {"linked/a.jpg", "linked/phone/p.jpg"}), true},
    };
    for (const auto& c : cases) {
        // Only the last row needs the directory link; every row relies on hard.jpg existing and
        // being dropped.
        if (c.needsLink && linkEc) continue;  // no symbolic links on this system
        EXPECT_EQ(discoverFiles(requestFor(c.folders, c.recursive)), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace imagotwin
