/*
 * Tests the install log and the plans built from it. formatInstallLog writes a versioned header
 * and one key=value line per entry, and parseInstallLog reads that text back and refuses text
 * without the right header. planRemoval turns a log into the files, folders and shortcuts an
 * uninstall deletes, and mergeInstallLogs joins an earlier log with a new one. Also covered are
 * planPayload, which picks from a setup payload the files to install, versionFromIni and the
 * registry values of the uninstall entry.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/utf.h"
#include "installer/setup/install_log.h"
#include "installer/setup/payload.h"
#include "installer/setup/uninstall_entry.h"

using namespace imagotwin;
using namespace imagotwin::setup;

namespace {

std::string show(std::u16string_view s) { return utf16ToUtf8(s, LoneSurrogates::Replace); }

// Uninstaller.exe and install.log sit mid-list so that planRemoval's reordering shows; shortcuts
// are absolute paths, while files and folders are relative to the install folder.
InstallLog sampleLog() {
    InstallLog log;
    log.version = u"1.2.3.0";
    log.files = {u"imagotwin.exe", u"Uninstaller.exe", u"licenses\\zlib.txt", u"install.log", u"version.ini"};
    log.folders = {u"licenses"};
    log.shortcuts = {u"C:\\Users\\Ann\\Start Menu\\Programs\\Imagotwin.lnk", u"C:\\Users\\Ann\\Desktop\\Imagotwin.lnk"};
    return log;
}

}  // namespace

TEST(InstallLog, WritesHeaderAndOneKeyPerCrLfLine) {
    InstallLog log;
    log.version = u"1.0.0.0";
    log.files = {u"imagotwin.exe", u"Bilder\\Über.txt"};
    log.folders = {u"Bilder"};
    log.shortcuts = {u"C:\\D\\Imagotwin.lnk"};
    // Lines end in CRLF and come in the order header, version, files, folders, shortcuts; the
    // non-ASCII name is written as its UTF-8 bytes.
    EXPECT_EQ(formatInstallLog(log),
              "Imagotwin install log 1\r\nversion=1.0.0.0\r\nfile=imagotwin.exe\r\nfile=Bilder\\\xC3\x9C" "ber.txt\r\n"
              "folder=Bilder\r\nshortcut=C:\\D\\Imagotwin.lnk\r\n");
    // Parsing the formatted text must give back an equal log, field for field.
    EXPECT_EQ(parseInstallLog(formatInstallLog(log)), log);
}

TEST(InstallLog, ReadingNeedsTheHeaderAndSkipsWhatItDoesNotKnow) {
    // Empty text, a log with no header line and header number 2 all give no log at all.
    EXPECT_FALSE(parseInstallLog(""));
    EXPECT_FALSE(parseInstallLog("version=1\r\nfile=imagotwin.exe\r\n"));
    EXPECT_FALSE(parseInstallLog("Imagotwin install log 2\r\nfile=x\r\n"));
    // Bare LF endings are read, the last line needs no ending, and unknown keys or lines without
    // "=" are skipped instead of failing the whole log.
    const auto log = parseInstallLog("Imagotwin install log 1\nfile=a.exe\nregistry=HKLM\\x\nnonsense\nfile=b\\c.txt");
    ASSERT_TRUE(log);
    EXPECT_EQ(log->files, (std::vector<std::u16string>{u"a.exe", u"b\\c.txt"}));
}

TEST(PlanRemoval, NamedFilesOnlyUninstallerAndLogLast) {
    // Uninstaller.exe and then install.log go to the end, so they are the last files deleted; the
    // other files keep the order of the log.
    const Removal r = planRemoval(sampleLog(), true);
    EXPECT_EQ(r.files, (std::vector<std::u16string>{u"imagotwin.exe", u"licenses\\zlib.txt", u"version.ini",
                                                     u"Uninstaller.exe", u"install.log"}));
    EXPECT_EQ(r.folders, (std::vector<std::u16string>{u"licenses"}));
    EXPECT_EQ(r.shortcuts, sampleLog().shortcuts);
}

TEST(PlanRemoval, SettingsGoOnlyWhenNotKept) {
    InstallLog log = sampleLog();
    log.files.push_back(u"Settings\\Settings.ini");  // a log naming it does not make it the setup's
    log.folders = {u"a", u"a\\b\\c", u"a\\b"};
    const Removal kept = planRemoval(log, true);
    // With settings kept, the settings file is left out even though the log lists it.
    EXPECT_EQ(std::count(kept.files.begin(), kept.files.end(), u"Settings\\Settings.ini"), 0);
    // Folders come deepest first, so each one is removed after the folders inside it: a, a\b\c,
    // a\b become a\b\c, a\b, a.
    EXPECT_EQ(kept.folders, (std::vector<std::u16string>{u"a\\b\\c", u"a\\b", u"a"}));

    const Removal dropped = planRemoval(log, false);
    // With settings dropped the file appears once, not twice, although the log names it as well.
    EXPECT_EQ(std::count(dropped.files.begin(), dropped.files.end(), u"Settings\\Settings.ini"), 1);
    EXPECT_EQ(dropped.files.back(), u"install.log");
    // The Settings folder follows the logged folders.
    EXPECT_EQ(dropped.folders, (std::vector<std::u16string>{u"a\\b\\c", u"a\\b", u"a", u"Settings"}));
}

// Every file or folder entry that is absolute, rooted, drive-relative, empty, or holds "..", "."
// or a doubled separator is dropped. Of ok.txt and OK.TXT only the first remains, since names
// compare without case. A shortcut stays only if it is an absolute path whose file name is
// imagotwin.lnk in any case; the relative Imagotwin.lnk is dropped.
TEST(PlanRemoval, EntriesThatReachOutsideAreDropped) {
    InstallLog log;
    log.files = {u"..\\boot.ini", u"C:\\Windows\\win.ini", u"\\x.txt", u"a\\..\\..\\y", u"a\\.\\b", u"", u"a\\\\b",
                 u"d:x", u"ok.txt", u"OK.TXT"};
    log.folders = {u"..", u"C:\\Windows", u"sub"};
    log.shortcuts = {u"C:\\Windows\\explorer.exe", u"Imagotwin.lnk", u"C:\\Desktop\\Other.lnk",
                     u"\\\\srv\\d\\imagotwin.LNK"};
    const Removal r = planRemoval(log, true);
    EXPECT_EQ(r.files, (std::vector<std::u16string>{u"ok.txt"}));
    EXPECT_EQ(r.folders, (std::vector<std::u16string>{u"sub"}));
    EXPECT_EQ(r.shortcuts, (std::vector<std::u16string>{u"\\\\srv\\d\\imagotwin.LNK"}));
}

// The merged files are the new log's, in its order, followed by the earlier files it lacks, and
// the version is the new one. The desktop shortcut differs only in case from an earlier one, so
// the three shortcuts merge into two.
TEST(MergeInstallLogs, EarlierEntriesTheNewLogLacksAreKept) {
    InstallLog earlier = sampleLog();
    earlier.files.push_back(u"old-plugin.dll");
    InstallLog current;
    current.version = u"2.0.0.0";
    current.files = {u"imagotwin.exe", u"install.log"};
    current.shortcuts = {u"C:\\Users\\Ann\\Desktop\\IMAGOTWIN.lnk"};
    const InstallLog merged = mergeInstallLogs(earlier, current);
    EXPECT_EQ(merged.version, u"2.0.0.0");
    EXPECT_EQ(merged.files, (std::vector<std::u16string>{u"imagotwin.exe", u"install.log", u"Uninstaller.exe",
                                                          u"licenses\\zlib.txt", u"version.ini", u"old-plugin.dll"}));
    EXPECT_EQ(merged.shortcuts.size(), 2u) << show(merged.shortcuts.back());
}

// Setup.exe, temp.zip, install.log and anything below Settings (in any case) are not installed;
// folders come from the file paths, each parent before its children.
TEST(PlanPayload, ProgramFilesWithoutSetupArchiveCopyOrSettings) {
    const PayloadPlan p = planPayload({u"Setup.exe", u"temp.zip", u"imagotwin.exe", u"Uninstaller.exe",
                                       u"version.ini", u"licenses\\zlib.txt", u"licenses\\more\\x.txt",
                                       u"Settings\\Settings.ini", u"settings\\updates\\version.txt", u"install.log"});
    EXPECT_FALSE(p.missing);
    EXPECT_EQ(p.files, (std::vector<std::u16string>{u"imagotwin.exe", u"Uninstaller.exe", u"version.ini",
                                                     u"licenses\\zlib.txt", u"licenses\\more\\x.txt"}));
    EXPECT_EQ(p.folders, (std::vector<std::u16string>{u"licenses", u"licenses\\more"}));
}

// Required files are checked in the order imagotwin.exe, Uninstaller.exe, version.ini, and missing
// names the first one absent.
TEST(PlanPayload, NamesTheFirstMissingRequiredFile) {
    EXPECT_EQ(planPayload({u"Setup.exe", u"Uninstaller.exe", u"version.ini"}).missing, u"imagotwin.exe");
    EXPECT_EQ(planPayload({u"imagotwin.exe", u"version.ini"}).missing, u"Uninstaller.exe");
    EXPECT_EQ(planPayload({u"imagotwin.exe", u"Uninstaller.exe"}).missing, u"version.ini");
}

// Key names compare without case and blanks around key and value are trimmed; a missing Version
// key gives no value, and so does the last text, which has no section line and an empty value.
TEST(VersionFromIni, ReadsTheVersionKey) {
    EXPECT_EQ(versionFromIni("[Version]\r\nProduct=Imagotwin\r\nVersion=1.2.3.0\r\n"), "1.2.3.0");
    EXPECT_EQ(versionFromIni("[Version]\nproduct=x\n  VERSION = 2.0.0.1  \n"), "2.0.0.1");
    EXPECT_EQ(versionFromIni("[Version]\r\nProduct=Imagotwin\r\n"), std::nullopt);
    EXPECT_EQ(versionFromIni("Version=\r\n"), std::nullopt);
}

// The uninstaller path is quoted because the folder contains a blank, and the quiet form adds /si
// after the quotes.
TEST(UninstallValues, QuotedUninstallerAndSize) {
    const auto values = uninstallValues(u"C:\\My Apps\\Imagotwin", u"1.2.3.0", 2049);
    auto find = [&](std::u16string_view name) {
        for (const auto& v : values)
            if (v.name == name) return v;
        ADD_FAILURE() << show(name);
        return RegistryValue{};
    };
    EXPECT_EQ(find(u"DisplayName").text, u"Imagotwin");
    EXPECT_EQ(find(u"DisplayVersion").text, u"1.2.3.0");
    EXPECT_EQ(find(u"InstallLocation").text, u"C:\\My Apps\\Imagotwin");
    EXPECT_EQ(find(u"UninstallString").text, u"\"C:\\My Apps\\Imagotwin\\Uninstaller.exe\"");
    EXPECT_EQ(find(u"QuietUninstallString").text, u"\"C:\\My Apps\\Imagotwin\\Uninstaller.exe\" /si");
    EXPECT_TRUE(find(u"EstimatedSize").isNumber);
    EXPECT_EQ(find(u"EstimatedSize").number, 2049u);
    EXPECT_FALSE(find(u"Publisher").text.empty());
    // uninstallValues stores its size argument as given, while estimatedSizeKiB rounds a byte
    // count up to whole KiB: 2048 bytes give 2, and 2049 give 3.
    EXPECT_EQ(estimatedSizeKiB(0), 0u);
    EXPECT_EQ(estimatedSizeKiB(1), 1u);
    EXPECT_EQ(estimatedSizeKiB(2048), 2u);
    EXPECT_EQ(estimatedSizeKiB(2049), 3u);
}
