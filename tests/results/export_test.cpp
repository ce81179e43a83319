/*
 * Checks the result export end to end: makeExportSnapshot turns a SearchResult and its
 * ResultViewState into a snapshot, jsonExportText and csvExportText render that snapshot as text,
 * and WriteJsonExport and WriteCsvExport put the same text on disk. The tests fix the exact output
 * layout, the string escaping, the one-decimal percent format and the choice of format by file
 * name. The writer tests expect an existing target to survive a failed write, devices and symbolic
 * links to be written through rather than replaced, and each failure to carry a fixed error text.
 * writeFileNameList is covered last.
 */
#include "results/export.h"

#include <gtest/gtest.h>

#include <iterator>
#ifndef _WIN32
#include <unistd.h>
#endif

#include "common/file_size_limit.h"
#include "common/temp_folder.h"

namespace imagotwin {
namespace {

using testing::TempFolder;

// Builds a ResultFile from the four fields the export prints besides similarity.
ResultFile file(const char8_t* path, uint64_t size, int32_t w, int32_t h) {
    ResultFile f;
    f.path = std::filesystem::path(path);
    f.size = size;
    f.width = w;
    f.height = h;
    return f;
}

// Three groups: {0,1,2}, {3,4}, {5,6}. Removing file 1 shrinks the first group,
// removing file 4 drops the second, so the third becomes group 2.
SearchResult threeGroups() {
    SearchResult r;
    r.algorithm = "dHash (Difference Hash)";
    r.threshold = 75.0f;
    r.files = {file(u8"/p/a.jpg", 1000, 640, 480), file(u8"/p/b.jpg", 900, 640, 480),
               file(u8"/p/c.jpg", 800, 320, 240), file(u8"/p/d.png", 700, 10, 10),
               file(u8"/p/e.png", 600, 10, 10),   file(u8"/q/f.gif", 500, 1, 2),
               file(u8"/q/g.gif", 400, 2, 1)};
    // Each group lists file indices with their similarity. The first member carries 100 and the
    // others their own score, which the export prints rounded to one decimal, so 81.25 appears as
    // 81.2.
    r.groups = {{{0, 100.0f}, {1, 93.75f}, {2, 81.25f}}, {{3, 100.0f}, {4, 90.0f}},
                {{5, 100.0f}, {6, 99.5f}}};
    return r;
}

TEST(ExportSnapshot, DropsRemovedMembersAndShortGroupsAndRenumbers) {
    const SearchResult r = threeGroups();
    ResultViewState state(r.files.size());
    state.removed[1] = 1;
    state.removed[4] = 1;
    state.ticked[2] = 1;  // ticks play no part in the export

    // Removing file 1 leaves group one with files 0 and 2. Removing file 4 leaves file 3 alone, so
    // its group is dropped and the {5,6} group is written with id 2.
    const ExportSnapshot snap = makeExportSnapshot(r, state);
    EXPECT_EQ(snap.files.size(), 7u) << "filesScanned counts every record";

    // The JSON layout is fixed: two-space indent, one line per file, and no comma after the last
    // element of either array.
    EXPECT_EQ(jsonExportText(snap),
              "{\n"
              "  \"algorithm\": \"dHash (Difference Hash)\",\n"
              "  \"threshold\": 75.0,\n"
              "  \"filesScanned\": 7,\n"
              "  \"groups\": [\n"
              "    {\n"
              "      \"id\": 1,\n"
              "      \"files\": [\n"
              "        {\"path\": \"/p/a.jpg\", \"size\": 1000, \"width\": 640, \"height\": 480, \"similarity\": 100.0},\n"
              "        {\"path\": \"/p/c.jpg\", \"size\": 800, \"width\": 320, \"height\": 240, \"similarity\": 81.2}\n"
              "      ]\n"
              "    },\n"
              "    {\n"
              "      \"id\": 2,\n"
              "      \"files\": [\n"
              "        {\"path\": \"/q/f.gif\", \"size\": 500, \"width\": 1, \"height\": 2, \"similarity\": 100.0},\n"
              "        {\"path\": \"/q/g.gif\", \"size\": 400, \"width\": 2, \"height\": 1, \"similarity\": 99.5}\n"
              "      ]\n"
              "    }\n"
              "  ]\n"
              "}\n");

    // The CSV starts with the UTF-8 byte-order mark and ends every line with CRLF. The path column
    // is always quoted, even when it holds no comma or quote.
    EXPECT_EQ(csvExportText(snap),
              "\xEF\xBB\xBFgroup,similarity,size,width,height,path\r\n"
              "1,100.0,1000,640,480,\"/p/a.jpg\"\r\n"
              "1,81.2,800,320,240,\"/p/c.jpg\"\r\n"
              "2,100.0,500,1,2,\"/q/f.gif\"\r\n"
              "2,99.5,400,2,1,\"/q/g.gif\"\r\n");
}

TEST(ExportSnapshot, WithoutGroupsTheDocumentsAreHeaderOnly) {
    SearchResult r;
    r.algorithm = "Exakt (SHA-256)";
    r.threshold = 100.0f;
    r.files = {file(u8"x.jpg", 1, 1, 1)};
    // With no groups both outputs keep their full frame: the JSON groups array is present but
    // empty, and the CSV holds only the header line.
    const ExportSnapshot snap = makeExportSnapshot(r, ResultViewState(1));
    EXPECT_EQ(jsonExportText(snap),
              "{\n  \"algorithm\": \"Exakt (SHA-256)\",\n  \"threshold\": 100.0,\n"
              "  \"filesScanned\": 1,\n  \"groups\": [\n  ]\n}\n");
    EXPECT_EQ(csvExportText(snap), "\xEF\xBB\xBFgroup,similarity,size,width,height,path\r\n");
}

TEST(Export, EscapesQuotesAndControlsButKeepsUtf8Raw) {
    struct Case {
        const char8_t* path;
        const char* json;  // escaped path as it appears in JSON
        const char* csv;   // quoted path field in CSV
    };
    const Case cases[] = {
        {u8"/a/say \"cheese\".jpg", "/a/say \\\"cheese\\\".jpg", "\"/a/say \"\"cheese\"\".jpg\""},
        {u8"/Bilder/Größe-日本.png", "/Bilder/Größe-日本.png", "\"/Bilder/Größe-日本.png\""},
        {u8"/a\\b\tc\nd\re\x01" u8"f\x1f.jpg", "/a\\\\b\\tc\\nd\\re\\u0001f\\u001f.jpg",
         "\"/a\\b\tc\nd\re\x01" "f\x1f.jpg\""},
    };
    for (const Case& c : cases) {
        SearchResult r;
        r.algorithm = "x";
        r.threshold = 90.0f;
        r.files = {file(c.path, 5, 3, 4), file(u8"/b.jpg", 6, 3, 4)};
        // The tested file sits in a two-member group so that it survives the snapshot. A lone file
        // would be dropped together with its group.
        r.groups = {{{0, 100.0f}, {1, 95.0f}}};
        const ExportSnapshot snap = makeExportSnapshot(r, ResultViewState(2));
        const std::string json = jsonExportText(snap);
        // Only the path field and the size after it are matched, so the rest of the line need not
        // be restated.
        EXPECT_NE(json.find(std::string("{\"path\": \"") + c.json + "\", \"size\": 5"), std::string::npos)
            << json;
        EXPECT_NE(csvExportText(snap).find(std::string("1,100.0,5,3,4,") + c.csv + "\r\n"),
                  std::string::npos)
            << c.csv;
    }
}

TEST(Export, AlgorithmNameIsEscapedToo) {
    SearchResult r;
    // The algorithm name goes through the same JSON escaping as paths: each quote becomes a
    // backslash-quote, and the trailing backslash is doubled before the closing quote.
    r.algorithm = "odd \"name\"\\";
    const std::string json = jsonExportText(makeExportSnapshot(r, ResultViewState(0)));
    EXPECT_NE(json.find("\"algorithm\": \"odd \\\"name\\\"\\\\\","), std::string::npos) << json;
}

TEST(Export, PercentFormatIsOneDecimalWithTiesToEven) {
    // Values are rounded to the nearest tenth, and exact ties go to the even digit: 81.25 gives
    // 81.2, and 93.75 gives 93.8. Values that only look like ties round by their stored float
    // value: 81.35f is stored as 81.3499985 and so becomes 81.3.
    const std::pair<float, const char*> cases[] = {
        {75.0f, "75.0"},   {100.0f, "100.0"}, {0.0f, "0.0"},    {81.25f, "81.2"},
        {12.75f, "12.8"},  {0.25f, "0.2"},    {93.75f, "93.8"}, {81.35f, "81.3"},  // 81.3499985
        {99.95f, "99.9"},  {0.05f, "0.1"},    {66.6666f, "66.7"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(formatPercent(value), text) << value;
}

TEST(Export, ChosenNameDecidesTheFormat) {
    // Only a final name component ending in .json, in any letter case, selects JSON. A name that
    // is just .json counts too, although std::filesystem::path treats it as a stem with no
    // extension. The function returns false for .jsonl, .json.txt, or .json appearing only in a
    // folder name.
    const std::pair<const char*, bool> cases[] = {
        {"Result.JSON", true},     {"out/result.json", true}, {"a.Json", true},
        {"result.json.txt", false}, {"result", false},         {"result.csv", false},
        {"dir.json/result", false}, {".json", true},           {"..", false},
        {"x.jsonl", false},
    };
    for (const auto& [name, json] : cases) EXPECT_EQ(exportWantsJson(name), json) << name;
}

TEST(ExportWriters, WriteTheTextToDiskAndReportOpenFailures) {
    TempFolder tmp;
    const SearchResult r = threeGroups();
    const ExportSnapshot snap = makeExportSnapshot(r, ResultViewState(r.files.size()));
    std::string error;

    // The written file must match the in-memory text byte for byte.
    ASSERT_TRUE(WriteJsonExport(tmp / "r.json", snap, error)) << error;
    EXPECT_EQ(testing::readBytes(tmp / "r.json"), jsonExportText(snap));
    // The file put here first is far larger than the export, so any leftover bytes would show up
    // in the comparison below.
    testing::writeBytes(tmp / "r.csv", std::string(100000, 'x'));  // truncated, not appended
    ASSERT_TRUE(WriteCsvExport(tmp / "r.csv", snap, error)) << error;
    EXPECT_EQ(testing::readBytes(tmp / "r.csv"), csvExportText(snap));

    error.clear();
    // Failures return false and set error to a fixed text naming the cause: a missing parent
    // folder, or a target that is a folder.
    EXPECT_FALSE(WriteJsonExport(tmp / "missing" / "r.json", snap, error));
    EXPECT_EQ(error, "File cannot be written: no such folder");
    error.clear();
    EXPECT_FALSE(WriteCsvExport(tmp.path(), snap, error)) << "a folder is not a file";
    EXPECT_EQ(error, "File cannot be written: is a folder");
    // The failed write must leave the folder itself in place.
    EXPECT_TRUE(std::filesystem::is_directory(tmp.path()));
}

TEST(ExportWriters, ReadOnlyExportIsNotReplaced) {
    TempFolder tmp;
    const SearchResult r = threeGroups();
    const ExportSnapshot snap = makeExportSnapshot(r, ResultViewState(r.files.size()));
    testing::writeBytes(tmp / "r.csv", "kept");
    namespace fs = std::filesystem;
    // Clearing every write bit makes the existing file read-only. The writer must then fail rather
    // than put a new file in its place.
    fs::permissions(tmp / "r.csv", fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
#ifndef _WIN32
    // Some users, such as root, can still write a file whose write bits are cleared, so the test
    // skips when access reports the file as writable.
    if (::access((tmp / "r.csv").c_str(), W_OK) == 0) GTEST_SKIP() << "permissions do not bind this user";
#endif
    std::string error;
    EXPECT_FALSE(WriteCsvExport(tmp / "r.csv", snap, error));
    EXPECT_EQ(error, "File cannot be written: read-only or access denied");
    EXPECT_EQ(testing::readBytes(tmp / "r.csv"), "kept");
    // Write permission is given back before the test ends so that cleanup can remove the file.
    fs::permissions(tmp / "r.csv", fs::perms::owner_write, fs::perm_options::add);
}

#ifndef _WIN32
TEST(ExportWriters, FailedWriteKeepsThePreviousExport) {
    TempFolder tmp;
    const SearchResult r = threeGroups();
    const ExportSnapshot snap = makeExportSnapshot(r, ResultViewState(r.files.size()));
    testing::writeBytes(tmp / "r.json", "the previous export");
    std::string error;
    {
        testing::FileSizeLimit full(64);  // the disk fills up after 64 bytes
        // The limit applies only inside this block, so the checks after it read the file without
        // it.
        EXPECT_FALSE(WriteJsonExport(tmp / "r.json", snap, error));
    }
    // The error names the cause as disk full, and the earlier contents must still be intact.
    EXPECT_EQ(error, "Write error: disk full");
    EXPECT_EQ(testing::readBytes(tmp / "r.json"), "the previous export");
    // A single directory entry shows that nothing the writer created beside the target remains
    // after the failure.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tmp.path()), {}), 1)
        << "no temporary file is left behind";
}

TEST(ExportWriters, DevicesAreWrittenInPlaceAndLinksKept) {
    TempFolder tmp;
    const SearchResult r = threeGroups();
    const ExportSnapshot snap = makeExportSnapshot(r, ResultViewState(r.files.size()));
    std::string error;
    // A device cannot be replaced by a file: it takes the bytes.
    EXPECT_TRUE(WriteCsvExport("/dev/null", snap, error)) << error;
    EXPECT_FALSE(WriteCsvExport("/dev/full", snap, error));
    EXPECT_EQ(error, "Write error: disk full");
    // The device node must still be a character device afterwards, not a regular file put in its
    // place.
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));

    // Through a link the file behind it gets the export; the link stays.
    testing::writeBytes(tmp / "real.json", "old");
    std::error_code ec;
    std::filesystem::create_symlink(tmp / "real.json", tmp / "link.json", ec);
    // Filesystems that refuse symbolic links skip the rest of the test instead of failing it.
    if (ec) GTEST_SKIP() << "no symbolic links here";
    ASSERT_TRUE(WriteJsonExport(tmp / "link.json", snap, error)) << error;
    // The link itself survives, and the file it points to holds the new export.
    EXPECT_TRUE(std::filesystem::is_symlink(tmp / "link.json"));
    EXPECT_EQ(testing::readBytes(tmp / "real.json"), jsonExportText(snap));
}

TEST(Export, BytesThatAreNotUtf8BecomeReplacementCharacters) {
    SearchResult r;
    r.algorithm = "x";
    r.threshold = 90.0f;
    ResultFile bad;
    // A path built from a narrow string keeps the raw bytes, here two that do not form valid
    // UTF-8.
    bad.path = std::filesystem::path(std::string("/p/caf\xE9-\xFF.jpg"));  // Latin-1 name
    r.files = {bad, file(u8"/p/b.jpg", 6, 3, 4)};
    r.groups = {{{0, 100.0f}, {1, 95.0f}}};
    const ExportSnapshot snap = makeExportSnapshot(r, ResultViewState(2));
    // Each invalid byte becomes the three-byte UTF-8 replacement character, in JSON and CSV alike.
    const std::string fixed = "/p/caf\xEF\xBF\xBD-\xEF\xBF\xBD.jpg";
    EXPECT_NE(jsonExportText(snap).find("{\"path\": \"" + fixed + "\""), std::string::npos);
    EXPECT_NE(csvExportText(snap).find(",\"" + fixed + "\"\r\n"), std::string::npos);
}
#endif

TEST(FileNameList, WritesTickedLiveNamesInDisplayOrder) {
    TempFolder tmp;
    SearchResult r;
    r.files = {file(u8"/one/same.jpg", 1, 1, 1), file(u8"/two/same.jpg", 1, 1, 1),
               file(u8"/two/gone.jpg", 1, 1, 1), file(u8"/two/Ünter.jpg", 1, 1, 1),
               file(u8"/two/unticked.jpg", 1, 1, 1)};
    ResultViewState state(r.files.size());
    // Files 0 to 3 are ticked and file 4 is not. File 2 is then removed, so it drops out even
    // though it is ticked.
    state.ticked = {1, 1, 1, 1, 0};
    state.removed[2] = 1;

    // Rows are walked in the given order 3, 4, 2, 1, 0: file 3 is written, 4 is unticked, 2 is
    // removed, then 1 and 0 follow. Only the final name component is written, so both same.jpg
    // entries appear. The list starts with a byte-order mark, and each line ends in CRLF.
    ASSERT_TRUE(writeFileNameList(tmp / "names.txt", r, state, {3, 4, 2, 1, 0}));
    EXPECT_EQ(testing::readBytes(tmp / "names.txt"),
              "\xEF\xBB\xBF\xC3\x9Cnter.jpg\r\nsame.jpg\r\nsame.jpg\r\n");

    // With nothing ticked, the file still gets the byte-order mark and nothing else.
    ASSERT_TRUE(writeFileNameList(tmp / "none.txt", r, ResultViewState(r.files.size()), {0, 1, 2}));
    EXPECT_EQ(testing::readBytes(tmp / "none.txt"), "\xEF\xBB\xBF");
    // A missing parent folder makes the call return false.
    EXPECT_FALSE(writeFileNameList(tmp / "no" / "such.txt", r, state, {0}));
}

}  // namespace
}  // namespace imagotwin
