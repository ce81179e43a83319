/*
 * Runs runCli end to end inside a temporary working folder that holds five pictures and one text
 * file. It checks exit codes, both output streams, the JSON and CSV exports, and the files moved
 * on disk. SetUp switches into the folder and TearDown switches back, so relative arguments such
 * as "pics/" resolve inside it. The run helper turns strings into paths, empties both streams and
 * passes a cancel flag the test can set beforehand. Expected texts are compared byte for byte, so
 * column widths, line endings, escaping and group order are all part of each check.
 */
#include "cli/run.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <streambuf>
#ifndef _WIN32
#include <sys/wait.h>
#endif

#include "common/temp_folder.h"
#include "common/test_images.h"

namespace imagotwin::cli {
namespace {

namespace fs = std::filesystem;
using testing::readBytes;
using testing::TempFolder;
using testing::writeBytes;

// A 64 x 48 24-bit BMP of random 8 x 8 grey blocks; each seed gives a picture
// that no hash mistakes for another seed's. 54 + 64 * 3 * 48 = 9270 bytes.
std::string blockBmp(uint32_t seed) {
    const testing::Bytes bmp = testing::encodeBmp(testing::greyCells(64, 48, 8, seed));
    return std::string(bmp.begin(), bmp.end());
}

class CliRun : public ::testing::Test {
protected:
    void SetUp() override {
        // The old working folder is saved so TearDown can restore it; otherwise the next test
        // would start inside a folder that is deleted with tmp_.
        saved_ = fs::current_path();
        fs::current_path(tmp_.path());
        // Names sort a-copy, a, b, c-copy, c: the copies become the references.
        writeBytes("pics/a.bmp", blockBmp(1));
        writeBytes("pics/a-copy.bmp", blockBmp(1));
        writeBytes("pics/b.bmp", blockBmp(2));
        writeBytes("pics/c.bmp", blockBmp(3));
        writeBytes("pics/c-copy.bmp", blockBmp(3));
        // A non-image file; the summaries below count 5 files scanned out of the 6 written, so it
        // never enters a search.
        writeBytes("pics/notes.txt", "not an image");
    }
    void TearDown() override { fs::current_path(saved_); }

    int run(std::vector<std::string> args) {
        std::vector<fs::path> paths;
        for (const std::string& a : args) paths.emplace_back(a);
        // Both streams are emptied on every call, so a test that runs twice reads only the second
        // run's output.
        out_.str("");
        err_.str("");
        // The cancel flag is passed by pointer, so setting cancel_ before run, as the cancellation
        // test does, reaches the search.
        CliEnvironment env{out_, err_, false, &cancel_};
        return runCli(paths, env);
    }

    TempFolder tmp_;
    fs::path saved_;
    std::ostringstream out_, err_;
    std::atomic<bool> cancel_{false};
};

// Builds the expected JSON export for the fixture: group 1 lists a-copy.bmp then a.bmp, group 2
// lists c-copy.bmp then c.bmp, each at 100.0 similarity, while b.bmp is in no group; the algorithm
// and threshold text are inserted exactly as given.
std::string groupsJson(const char* algorithm, const char* threshold) {
    // The %s takes the bare file name, so m("a.bmp") gives a member whose path reads "pics/a.bmp";
    // the 256-byte buffer has room for the short names used here.
    const char* member = "\n        {\"path\": \"pics/%s\", \"size\": 9270, \"width\": 64, \"height\": 48, "
                         "\"similarity\": 100.0}";
    auto m = [&](const char* name) {
        char buf[256];
        std::snprintf(buf, sizeof buf, member, name);
        return std::string(buf);
    };
    return std::string("{\n  \"algorithm\": \"") + algorithm + "\",\n  \"threshold\": " + threshold +
           ",\n  \"filesScanned\": 5,\n  \"groups\": [" +
           "\n    {\n      \"id\": 1,\n      \"files\": [" + m("a-copy.bmp") + "," + m("a.bmp") +
           "\n      ]\n    }," +
           "\n    {\n      \"id\": 2,\n      \"files\": [" + m("c-copy.bmp") + "," + m("c.bmp") +
           "\n      ]\n    }" + "\n  ]\n}\n";
}

TEST_F(CliRun, SimilarAndExactSearchesWriteTheExportsByteForByte) {
    // Default dHash at 90, exact mode with one thread and its own cache file, and MSE at 99 must
    // all give the same groups, so only the algorithm and threshold fields of the JSON differ.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"--no-cache", "--json", "out.json", "--csv", "out.csv", "pics/"},
         groupsJson("dHash (Difference Hash)", "90.0")},
        {{"--exact", "--threads", "1", "--cache", "feat.cache", "--json", "out.json", "--csv", "out.csv", "pics/"},
         groupsJson("Exakt (SHA-256)", "100.0")},
        {{"--method", "mse", "--threshold", "99", "--no-cache", "--json", "out.json", "--csv", "out.csv",
          "pics/"},
         groupsJson("Mean Squared Error", "99.0")},
    };
    for (const auto& [args, json] : cases) {
        // args[0] tells the three cases apart in a failure message, and the error stream is shown
        // to explain a bad exit code.
        ASSERT_EQ(run(args), kExitOk) << args[0] << "\n" << err_.str();
        EXPECT_EQ(readBytes("out.json"), json) << args[0];
        EXPECT_EQ(readBytes("out.csv"),
                  "\xEF\xBB\xBFgroup,similarity,size,width,height,path\r\n"
                  "1,100.0,9270,64,48,\"pics/a-copy.bmp\"\r\n"
                  "1,100.0,9270,64,48,\"pics/a.bmp\"\r\n"
                  "2,100.0,9270,64,48,\"pics/c-copy.bmp\"\r\n"
                  "2,100.0,9270,64,48,\"pics/c.bmp\"\r\n")
            << args[0];
        EXPECT_NE(out_.str().find("2 groups with 4 files"), std::string::npos) << out_.str();
        EXPECT_NE(out_.str().find("5 files found: 5 compared"), std::string::npos) << out_.str();
        // The first member of each group is listed as the reference, with its size right-aligned
        // in bytes, then width x height, then its path.
        EXPECT_NE(out_.str().find("reference          9270 B        64x48  pics/a-copy.bmp\n"),
                  std::string::npos)
            << out_.str();
    }
    // Only the second case names a --cache file, so its existence after the loop shows that the
    // cache was written.
    EXPECT_TRUE(fs::exists("feat.cache")) << "--cache FILE is written";
}

TEST_F(CliRun, AutoSelectListsTheCopiesToTickAndQuietPrintsNothingElse) {
    // --auto-select ticks every member except the reference, and --list-selected prints only the
    // ticked paths, one per line.
    ASSERT_EQ(run({"--no-cache", "--auto-select", "--list-selected", "pics/"}), kExitOk) << err_.str();
    EXPECT_EQ(out_.str(), "pics/a.bmp\npics/c.bmp\n");

    // --quiet leaves both streams empty even though the search and selection run.
    ASSERT_EQ(run({"--no-cache", "--quiet", "--auto-select", "pics/"}), kExitOk);
    EXPECT_EQ(out_.str(), "");
    EXPECT_EQ(err_.str(), "");

    ASSERT_EQ(run({"--no-cache", "--auto-select", "pics/"}), kExitOk);
    // In the normal listing the reference gets an empty box and a ticked copy gets [x] and its
    // similarity in percent.
    EXPECT_NE(out_.str().find("  [ ] reference          9270 B        64x48  pics/a-copy.bmp\n"), std::string::npos) << out_.str();
    EXPECT_NE(out_.str().find("  [x]    100.0%          9270 B        64x48  pics/a.bmp\n"), std::string::npos) << out_.str();
}

TEST_F(CliRun, MoveKeepsOneCopyPerGroupAndRenamesCollisions) {
    // An older file already named a.bmp in the target forces a collision; it must stay untouched
    // while the moved a.bmp is renamed a_2.bmp.
    writeBytes("dupes/a.bmp", "older file of the same name");
    ASSERT_EQ(run({"--no-cache", "--auto-select", "--move-to", "dupes", "--yes", "pics/"}), kExitOk)
        << err_.str();
    EXPECT_NE(out_.str().find("2 files moved to dupes."), std::string::npos) << out_.str();
    EXPECT_EQ(readBytes("dupes/a.bmp"), "older file of the same name");
    EXPECT_EQ(readBytes("dupes/a_2.bmp"), blockBmp(1));
    EXPECT_EQ(readBytes("dupes/c.bmp"), blockBmp(3));
    // The references are kept in place and only the ticked copies leave pics.
    EXPECT_TRUE(fs::exists("pics/a-copy.bmp"));
    EXPECT_TRUE(fs::exists("pics/c-copy.bmp"));
    EXPECT_FALSE(fs::exists("pics/a.bmp"));

    // Nothing left to group: a second run moves nothing.
    ASSERT_EQ(run({"--no-cache", "--auto-select", "--move-to", "dupes", "--yes", "pics/"}), kExitOk);
    // After the first move each picture exists once in pics, so there are no groups and nothing is
    // ticked.
    EXPECT_NE(out_.str().find("No file is ticked"), std::string::npos) << out_.str();
}

TEST_F(CliRun, UsageErrorsExitWithTwoAndOneLine) {
    // Each usage error must write exactly one line, starting with the program name, to the error
    // stream and nothing to standard output; this includes a missing --move-to folder, which is
    // reported before any search output.
    const std::pair<std::vector<std::string>, const char*> cases[] = {
        {{}, "imagotwin-cli: no folder given: name at least one folder to search (see --help)\n"},
        {{"--bogus", "pics"}, "imagotwin-cli: unknown option --bogus (see --help)\n"},
        {{"--hash-size", "x", "pics"}, "imagotwin-cli: --hash-size wants a whole number from 8 to 64, not \"x\"\n"},
        {{"--method", "Hash", "--no-cache", "pics"}, "imagotwin-cli: Unknown algorithm: Hash\n"},
        {{"--auto-select", "--move-to", "nowhere", "--yes", "pics"},
         "imagotwin-cli: --move-to: no such folder: nowhere\n"},
    };
    for (const auto& [args, message] : cases) {
        EXPECT_EQ(run(args), kExitUsage) << message;
        EXPECT_EQ(err_.str(), message);
        EXPECT_EQ(out_.str(), "") << message;
    }
    EXPECT_EQ(run({"--help"}), kExitOk);
    // rfind with start 0 returning 0 checks that the help text begins with the usage line.
    EXPECT_EQ(out_.str().rfind("Usage: imagotwin-cli [options] FOLDER...", 0), 0u);
}

TEST_F(CliRun, CancelledSearchExitsWithOneAndWritesNoExport) {
    // The flag is set before the run, so the search stops early, exits with kExitCancelled and
    // creates no export file.
    cancel_ = true;
    EXPECT_EQ(run({"--no-cache", "--json", "out.json", "pics/"}), kExitCancelled);
    EXPECT_FALSE(fs::exists("out.json"));
    EXPECT_NE(err_.str().find("search cancelled"), std::string::npos) << err_.str();
}

TEST_F(CliRun, ExportFailureIsReportedWithItsTextAndExitThree) {
    // An export into a missing folder still lets the run finish, but it exits with kExitIncomplete
    // and names the path and the reason.
    ASSERT_EQ(run({"--no-cache", "--json", "no/such/dir/out.json", "pics/"}), kExitIncomplete);
    EXPECT_NE(err_.str().find("imagotwin-cli: no/such/dir/out.json: File cannot be written: no such folder\n"),
              std::string::npos)
        << err_.str();
}

TEST_F(CliRun, OneFileUnderSeveralNamesIsNeverItsOwnDuplicate) {
    writeBytes("solo/only.bmp", blockBmp(7));
    std::error_code ec;
    // The hard link and the four spellings of the same folder (plain, ./, /. and absolute) must
    // all collapse into one file, or exact mode would pair the file with itself.
    fs::create_hard_link("solo/only.bmp", "solo/hard-link.bmp", ec);
    // Some file systems refuse hard links; the test is skipped there rather than failed.
    if (ec) GTEST_SKIP() << "no hard links here";
    const std::string absolute = (fs::current_path() / "solo").string();
    ASSERT_EQ(run({"--no-cache", "--exact", "--auto-select", "--move-to", "pics", "--yes", "solo", "./solo",
                   "solo/.", absolute}),
              kExitOk)
        << err_.str();
    // The summary counts one file, so every spelling and the link were merged before comparing.
    EXPECT_NE(out_.str().find("1 file found: 1 compared"), std::string::npos) << out_.str();
    EXPECT_NE(out_.str().find("No file is ticked"), std::string::npos) << out_.str();
    // Nothing was ticked, so the move into pics changed nothing and the picture keeps its content.
    EXPECT_EQ(readBytes("solo/only.bmp"), blockBmp(7));
}

TEST_F(CliRun, CacheEntriesOfOneFolderNameFromTwoWorkingFoldersStayApart) {
    // Two different files with one relative name, one size and one time.
    writeBytes("one/pics/x.bmp", blockBmp(1));
    writeBytes("two/pics/x.bmp", blockBmp(2));
    const auto when = fs::last_write_time("one/pics/x.bmp");
    // Copying the write time makes the two files agree on relative name, size and time; only the
    // folder the run starts from tells them apart.
    fs::last_write_time("two/pics/x.bmp", when);
    const std::string cache = (fs::current_path() / "shared.cache").string();
    const fs::path top = fs::current_path();

    fs::current_path(top / "one");
    // The first run, started from "one", fills the shared cache.
    ASSERT_EQ(run({"--exact", "--cache", cache, "pics"}), kExitOk) << err_.str();
    fs::current_path(top / "two");
    // The second run, started from "two", scans its own pics and one/pics by absolute path. If
    // cache entries were keyed by the relative name alone, two/pics/x.bmp would take one's hash
    // and the two files would be reported as identical.
    ASSERT_EQ(run({"--exact", "--cache", cache, "pics", (top / "one" / "pics").string()}), kExitOk)
        << err_.str();
    fs::current_path(top);
    EXPECT_NE(out_.str().find("No duplicates found."), std::string::npos)
        << "two different files were reported byte-identical:\n"
        << out_.str();
    // Exactly one of the two files may come from the cache: the entry written in the first run.
    EXPECT_NE(out_.str().find("2 files found: 2 compared, 0 unreadable, 0 single-colour skipped, 1 from cache"),
              std::string::npos)
        << out_.str();
}

TEST_F(CliRun, MoveIntoTheFolderThatHoldsTheFilesLeavesThemAlone) {
    // Both ticked files already live in the target folder, so none is moved and no renamed copy
    // such as a_2.bmp appears.
    ASSERT_EQ(run({"--no-cache", "--auto-select", "--move-to", "./pics/", "--yes", "pics"}), kExitOk)
        << err_.str();
    EXPECT_NE(out_.str().find("0 files moved to ./pics/.\n2 files already in ./pics/, left alone.\n"),
              std::string::npos)
        << out_.str();
    EXPECT_FALSE(fs::exists("pics/a_2.bmp"));
    EXPECT_EQ(readBytes("pics/a.bmp"), blockBmp(1));
    EXPECT_EQ(readBytes("pics/c.bmp"), blockBmp(3));
}

TEST_F(CliRun, CachePathThatIsNoCacheIsLeftUntouchedAndReported) {
    fs::create_directories("empty");
    const struct {
        const char* path;
        const char* why;
    } cases[] = {
        {"pics/b.bmp", "is not a cache file"},
        {"empty", "is a folder, not a cache file"},
    };
    for (const auto& c : cases) {
        // An image file or a folder given as --cache is not a cache, so the search runs without it
        // and exits with kExitIncomplete with a reason.
        ASSERT_EQ(run({"--cache", c.path, "pics"}), kExitIncomplete) << c.path;
        EXPECT_NE(err_.str().find(std::string("imagotwin-cli: cache file ") + c.path + " " + c.why),
                  std::string::npos)
            << err_.str();
        EXPECT_NE(out_.str().find("2 groups with 4 files"), std::string::npos) << "the search still ran";
    }
    // Neither path may be overwritten: b.bmp keeps its picture and the folder still exists.
    EXPECT_EQ(readBytes("pics/b.bmp"), blockBmp(2));
    EXPECT_TRUE(fs::is_directory("empty"));
}

TEST_F(CliRun, NamesWithLineBreaksCannotMisleadAScript) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows names cannot hold line breaks";
#else
    // A copy of b.bmp whose name holds a line break; it sorts after b.bmp and is ticked.
    writeBytes("pics/b.bmp\nz.bmp", blockBmp(2));
    // --print0 ends each path with a NUL, so a name that holds a line break stays one entry.
    ASSERT_EQ(run({"--no-cache", "--auto-select", "--list-selected", "--print0", "pics"}), kExitOk)
        << err_.str();
    using namespace std::string_literals;
    EXPECT_EQ(out_.str(), "pics/a.bmp\0pics/b.bmp\nz.bmp\0pics/c.bmp\0"s);

    // One a line, the name would read as two paths: it is left out and named.
    EXPECT_EQ(run({"--no-cache", "--auto-select", "--list-selected", "pics"}), kExitIncomplete);
    EXPECT_EQ(out_.str(), "pics/a.bmp\npics/c.bmp\n");
    EXPECT_NE(err_.str().find("(use --print0): pics/b.bmp\\nz.bmp\n"), std::string::npos) << err_.str();

    // The listing for people shows the name escaped, on one line.
    ASSERT_EQ(run({"--no-cache", "pics"}), kExitOk);
    // The human listing shows the same name escaped, so it stays on one line.
    EXPECT_NE(out_.str().find("64x48  pics/b.bmp\\nz.bmp\n"), std::string::npos) << out_.str();
#endif
}

TEST_F(CliRun, ExactModeIsListedInEnglishAndExportedUnchanged) {
    ASSERT_EQ(run({"--no-cache", "--exact", "--json", "out.json", "pics"}), kExitOk) << err_.str();
    // The listing prints the mode as "Exact", while the JSON export keeps the spelling "Exakt".
    EXPECT_EQ(out_.str().rfind("Exact (SHA-256), threshold 100.0%\n", 0), 0u) << out_.str();
    EXPECT_NE(readBytes("out.json").find("\"algorithm\": \"Exakt (SHA-256)\""), std::string::npos);
}

// A standard output whose every write fails, like one redirected to a full disk.
class FullDisk : public std::streambuf {
protected:
    // overflow returning eof fails every single-character write, and xsputn returning 0 fails
    // every bulk write, so the stream sets its error state on any output.
    int_type overflow(int_type) override { return traits_type::eof(); }
    std::streamsize xsputn(const char*, std::streamsize) override { return 0; }
};

TEST_F(CliRun, FailedWriteToStandardOutputExitsThree) {
    FullDisk full;
    std::ostream out(&full);
    CliEnvironment env{out, err_, false, &cancel_};
    // A plain listing, a selected-files list and the help text must each detect the failed write.
    const std::vector<fs::path> cases[] = {
        {"--no-cache", "pics"},
        {"--no-cache", "--auto-select", "--list-selected", "pics"},
        {"--help"},
    };
    for (const auto& args : cases) {
        err_.str("");
        // clear() drops the error state left by the previous case, or the next case would start on
        // a stream that has already failed.
        out.clear();
        EXPECT_EQ(runCli(args, env), kExitIncomplete) << args.back();
        EXPECT_EQ(err_.str().rfind("imagotwin-cli: cannot write to standard output", 0), 0u) << err_.str();
    }
}

#ifdef IMAGOTWIN_CLI_EXE
// Uses the built program and /dev/full, so here the failure comes from the real standard output
// and the message carries the system's reason.
TEST_F(CliRun, ListingToAFullDiskExitsThreeWithItsReason) {
    // A short listing fails at the last flush, the help text (larger than the
    // output buffer) while it is written.
    for (const char* args : {"--no-cache pics", "--help"}) {
        // The executable path is single-quoted for the shell, and the error stream goes to err.txt
        // so its exact text can be read back.
        const std::string command = std::string("'") + IMAGOTWIN_CLI_EXE + "' " + args + " >/dev/full 2>err.txt";
        const int rc = std::system(command.c_str());
        // WEXITSTATUS is only meaningful after a normal exit, so WIFEXITED is checked first.
        ASSERT_TRUE(WIFEXITED(rc)) << args;
        EXPECT_EQ(WEXITSTATUS(rc), kExitIncomplete) << args;
        EXPECT_EQ(readBytes("err.txt"), "imagotwin-cli: cannot write to standard output: No space left on device\n")
            << args;
    }
}
#endif

}  // namespace
}  // namespace imagotwin::cli
