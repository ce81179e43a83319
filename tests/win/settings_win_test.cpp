// The settings file through the real private-profile functions, in scratch
// folders: never beside the program.
#include "ui/settings_win.h"
#include "ui/expect_same_settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace imagotwin {
namespace {

namespace fs = std::filesystem;

// Gives each test a fresh root folder under %TEMP% and restores the UI language afterwards, since
// some tests call setCurrentUiLanguage.
class SettingsFileTest : public testing::Test {
protected:
    void SetUp() override {
        // The static atomic counter gives each test in the process its own name, e.g.
        // imagotwin-settings-4120-0 and then imagotwin-settings-4120-1 for process id 4120.
        static std::atomic<int> counter{0};
        wchar_t temp[MAX_PATH + 1];
        // GetTempPathW returns 0 on failure; the buffer size passed matches the array of MAX_PATH
        // + 1 characters.
        ASSERT_GT(GetTempPathW(MAX_PATH + 1, temp), 0u);
        root_ = fs::path(temp) / (L"imagotwin-settings-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                                  std::to_wstring(counter++));
        // Removes leftovers of an earlier run that had the same process id and counter.
        fs::remove_all(root_);
        savedLanguage_ = currentUiLanguage();
    }
    void TearDown() override {
        std::error_code ec;
        // The error_code overload keeps TearDown from throwing when a file cannot be removed.
        fs::remove_all(root_, ec);
        setCurrentUiLanguage(savedLanguage_);
    }

    // A folder name with a space and a non-ASCII letter checks that paths pass through the
    // wide-character calls intact.
    std::wstring programFolder() const { return (root_ / L"Programm Ü").wstring(); }

    static std::string bytes(const std::wstring& path) {
        std::ifstream f(fs::path(path), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), {});
    }

    // The file as text, without its byte-order mark.
    static std::wstring utf16Text(const std::wstring& path) {
        std::string b = bytes(path);
        std::wstring text;
        // Starts at byte 2 to skip FF FE and joins each byte pair little-endian, e.g. bytes 41 00
        // give L'A'; an odd last byte is dropped.
        for (size_t i = 2; i + 1 < b.size(); i += 2)
            text.push_back(static_cast<wchar_t>(static_cast<unsigned char>(b[i]) | (static_cast<unsigned char>(b[i + 1]) << 8)));
        return text;
    }

    // "[section]" and key names in the order they appear in the file.
    static std::vector<std::wstring> layout(const std::wstring& path) {
        std::vector<std::wstring> out;
        std::wstring text = utf16Text(path);
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find(L'\n', start);
            if (end == std::wstring::npos) end = text.size();
            std::wstring line = text.substr(start, end - start);
            // Strips the CR of a CRLF line end before the line is examined.
            if (!line.empty() && line.back() == L'\r') line.pop_back();
            if (!line.empty() && line[0] == L'[') out.push_back(line);
            else if (size_t eq = line.find(L'='); eq != std::wstring::npos) out.push_back(line.substr(0, eq));
            start = end + 1;
        }
        return out;
    }

    static void put(const std::wstring& ini, const wchar_t* section, const wchar_t* key, const wchar_t* value) {
        // WritePrivateProfileStringW returns zero on failure, which fails the test at this call.
        ASSERT_TRUE(WritePrivateProfileStringW(section, key, value, ini.c_str()));
    }

    fs::path root_;
    // Holds kEnglish only until SetUp stores the language in force.
    int savedLanguage_ = kEnglish;
};

TEST_F(SettingsFileTest, FreshFileHoldsOnlyTheByteOrderMark) {
    std::wstring ini = PrepareSettingsFile(programFolder());
    EXPECT_EQ(ini, programFolder() + L"\\Settings\\Settings.ini");
    // A prepared file holds only the UTF-16 little-endian mark FF FE, so the profile writes that
    // follow are stored as UTF-16.
    EXPECT_EQ(bytes(ini), std::string("\xFF\xFE", 2));

    // Values then go in as UTF-16, and preparing again keeps them.
    put(ini, L"folders", L"list", L"C:\\Fotos Ärger|");
    // Preparing an existing file returns the same path and leaves its contents in place.
    EXPECT_EQ(PrepareSettingsFile(programFolder()), ini);
    std::string b = bytes(ini);
    ASSERT_GE(b.size(), 2u);
    EXPECT_EQ(b.substr(0, 2), std::string("\xFF\xFE", 2));
    EXPECT_NE(utf16Text(ini).find(L"list=C:\\Fotos Ärger|"), std::wstring::npos);
}

TEST_F(SettingsFileTest, LoadsWithClampsAndTheMethodAlias) {
    const struct {
        const wchar_t* key;
        const wchar_t* value;
        // A pointer to an int member of AppSettings lets one loop check a different field per
        // case.
        int AppSettings::*field;
        int expected;
    } cases[] = {
        {L"threshold", L"150", &AppSettings::threshold, 100},
        {L"thumbW", L"5", &AppSettings::thumbW, 10},
        {L"thumbH", L"999", &AppSettings::thumbH, 300},
        {L"hashSize", L"12", &AppSettings::hashSize, 12},
        {L"hashSize", L"x", &AppSettings::hashSize, 8},
        {L"theme", L"-3", &AppSettings::theme, 0},
        {L"updateMode", L"9", &AppSettings::updateMode, 2},
    };
    // n gives each case its own program folder, so no key from one case is read in the next.
    int n = 0;
    for (const auto& c : cases) {
        std::wstring ini = PrepareSettingsFile(programFolder() + std::to_wstring(n++));
        put(ini, L"app", c.key, c.value);
        // The expectations give the load bounds: threshold 150 becomes 100, thumbW 5 becomes 10,
        // thumbH 999 becomes 300, theme -3 becomes 0 and updateMode 9 becomes 2, while hashSize 12
        // stays and a non-number gives 8.
        EXPECT_EQ(LoadSettings(ini).*c.field, c.expected) << c.key << L"=" << c.value;
    }

    const struct {
        const wchar_t* stored;
        const char* expected;
    } methods[] = {{L"hash", "dhash"}, {L"DHASH", "dhash"}, {L"mssim", "mssim"}, {L"sift3", "dhash"}};
    // "hash" and "DHASH" load as "dhash", "mssim" is kept, and an unknown name such as "sift3"
    // falls back to "dhash".
    for (const auto& m : methods) {
        std::wstring ini = PrepareSettingsFile(programFolder() + std::to_wstring(n++));
        put(ini, L"app", L"algo", m.stored);
        EXPECT_EQ(LoadSettings(ini).algo, m.expected) << m.stored;
    }

    std::wstring ini = PrepareSettingsFile(programFolder() + std::to_wstring(n++));
    // Empty entries between bars are dropped, so "a||b|" loads as two paths.
    put(ini, L"app", L"ignore", L"a||b|");
    AppSettings s = LoadSettings(ini);
    EXPECT_EQ(s.ignore, (std::vector<std::wstring>{L"a", L"b"}));
    EXPECT_EQ(s.threshold, 75) << "missing keys keep their defaults";
    EXPECT_TRUE(s.cache);
}

// Sets the fields the round trip compares to distinctive values, with paths in several scripts, a
// UNC path and a character outside the Basic Multilingual Plane that UTF-16 stores as a surrogate
// pair.
AppSettings everyKeyChanged() {
    AppSettings s;
    s.algo = "levenshtein";
    s.theme = 1;
    s.hashSize = 64;
    s.includeFlat = true;
    s.rot = true;
    s.mirror = true;
    s.sameName = true;
    s.sameExt = true;
    s.sameDims = true;
    s.sameOri = true;
    s.sameAsp = true;
    s.thumbW = 300;
    s.thumbH = 10;
    s.cache = false;
    s.exact = true;
    s.recursive = true;
    s.threshold = 0;
    s.updateMode = 2;
    s.ignore = {L"D:\\Ærø\\tmp", L"E:\\写真\\skip"};
    s.folders = {L"C:\\Users\\Zoë\\Фото", L"\\\\server\\share\\Ölbilder \U0001F4F7", L"F:\\"};
    return s;
}

HWND placedWindow(RECT normal, int showCmd) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"ImagotwinSettingsTestWnd";
    // A second registration of the same class fails, the return value is ignored, and
    // CreateWindowExW still uses the class registered first.
    RegisterClassW(&wc);
    HWND w = CreateWindowExW(0, wc.lpszClassName, L"t", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr, nullptr,
                             wc.hInstance, nullptr);
    if (!w) return nullptr;
    WINDOWPLACEMENT wp{};
    wp.length = sizeof wp;
    wp.showCmd = static_cast<UINT>(showCmd);
    wp.rcNormalPosition = normal;
    // rcNormalPosition is the restored rectangle, which is kept even for SW_SHOWMAXIMIZED, as the
    // key-order test checks.
    SetWindowPlacement(w, &wp);
    return w;
}

TEST_F(SettingsFileTest, RoundTripOfEveryKeyKeepsNonAsciiPaths) {
    std::wstring ini = PrepareSettingsFile(programFolder());
    AppSettings saved = everyKeyChanged();
    // The language is set before SaveSettings so that LoadLanguageSetting can read the same 27
    // back from the file.
    setCurrentUiLanguage(27);
    HWND window = placedWindow({120, 80, 1020, 740}, SW_SHOWNORMAL);
    ASSERT_NE(window, nullptr);
    SaveSettings(ini, saved, window);
    DestroyWindow(window);

    AppSettings loaded = LoadSettings(ini);
    test::expectSameSettings(loaded, saved);

    ProfileSettingsStore store(ini);
    EXPECT_EQ(LoadLanguageSetting(store), 27);
    WindowRectSetting r = LoadWindowRect(store);
    // SW_SHOWNORMAL gives maximized false and the rectangle exactly as placed.
    EXPECT_EQ(std::tie(r.left, r.top, r.right, r.bottom, r.maximized), std::make_tuple(120, 80, 1020, 740, false));

    // Stored as UTF-16 text, not as '?' of a code page.
    std::string b = bytes(ini);
    EXPECT_EQ(b.substr(0, 2), std::string("\xFF\xFE", 2));
    // Each folder is followed by a bar, including the last one.
    EXPECT_NE(utf16Text(ini).find(L"list=C:\\Users\\Zoë\\Фото|\\\\server\\share\\Ölbilder \U0001F4F7|F:\\|"),
              std::wstring::npos);
}

TEST_F(SettingsFileTest, SavesTheKeysInOrder) {
    std::wstring ini = PrepareSettingsFile(programFolder());
    HWND window = placedWindow({10, 20, 910, 720}, SW_SHOWMAXIMIZED);
    ASSERT_NE(window, nullptr);
    // layout compares only section and key names, so a default AppSettings is enough to check that
    // every key is written and in which order.
    SaveSettings(ini, AppSettings{}, window);
    DestroyWindow(window);
    const std::vector<std::wstring> expected = {
        L"[app]",       L"updateMode", L"algo",    L"theme",     L"hashSize",  L"includeFlat", L"rot",
        L"mirror",      L"sameName",   L"sameExt", L"sameDims",  L"sameOri",   L"sameAsp",     L"thumbW",
        L"thumbH",      L"cache",      L"exact",   L"recursive", L"threshold", L"ignore",      L"[options]",
        L"Language",    L"[folders]",  L"list",    L"[window]",  L"left",      L"top",         L"right",
        L"bottom",      L"maximized",
    };
    EXPECT_EQ(layout(ini), expected);
    ProfileSettingsStore store(ini);
    WindowRectSetting r = LoadWindowRect(store);
    EXPECT_TRUE(r.maximized);
    // The stored rectangle is the normal position, not the area the maximized window covers.
    EXPECT_EQ(std::tie(r.left, r.top, r.right, r.bottom), std::make_tuple(10, 20, 910, 720));
}

TEST_F(SettingsFileTest, WithoutAWindowNoRectangleIsWritten) {
    std::wstring ini = PrepareSettingsFile(programFolder());
    // With a null window no [window] section is written, and LoadWindowRect then falls back to
    // INT_MIN for left and top and 0 for right and bottom.
    SaveSettings(ini, AppSettings{}, nullptr);
    std::vector<std::wstring> keys = layout(ini);
    EXPECT_EQ(std::find(keys.begin(), keys.end(), L"[window]"), keys.end());
    ProfileSettingsStore store(ini);
    WindowRectSetting r = LoadWindowRect(store);
    EXPECT_EQ(std::tie(r.left, r.top, r.right, r.bottom), std::make_tuple(INT_MIN, INT_MIN, 0, 0));
}

TEST_F(SettingsFileTest, SavingRecreatesAVanishedFolderAsUtf16) {
    std::wstring ini = PrepareSettingsFile(programFolder());
    // With the Settings folder gone, SaveSettings has to recreate both the folder and the FF FE
    // mark, as the next check shows.
    fs::remove_all(fs::path(programFolder()) / L"Settings");
    AppSettings saved;
    saved.folders = {L"C:\\Ürlaub\\照片"};
    SaveSettings(ini, saved, nullptr);
    EXPECT_EQ(bytes(ini).substr(0, 2), std::string("\xFF\xFE", 2));
    EXPECT_EQ(LoadSettings(ini).folders, saved.folders);
}

TEST_F(SettingsFileTest, ColumnWidthsAreClampedOnLoad) {
    std::wstring ini = PrepareSettingsFile(programFolder());
    ProfileSettingsStore store(ini);
    EXPECT_EQ(LoadColumnWidths(store), (std::array<int, 5>{100, 100, 100, 100, 100}));
    // Widths below 20 load as 20 and widths above 4000 as 4000; the raw 4001 remains in the file,
    // so the bounds apply on load only.
    SaveColumnWidths(store, {5, 250, 4001, 20, 4000});
    EXPECT_EQ(LoadColumnWidths(store), (std::array<int, 5>{20, 250, 4000, 20, 4000}));
    EXPECT_NE(utf16Text(ini).find(L"[resultcols]"), std::wstring::npos);
    EXPECT_NE(utf16Text(ini).find(L"col2=4001"), std::wstring::npos);
}

TEST_F(SettingsFileTest, AFolderThatCannotBeCreatedLeavesTheDefaults) {
    // A file where the folder should be: nothing can be created below it.
    fs::create_directories(root_);
    std::ofstream(root_ / L"blocked") << "x";
    // The Settings folder would have to lie below a plain file, so neither it nor the file can be
    // created.
    std::wstring ini = PrepareSettingsFile((root_ / L"blocked").wstring());
    AppSettings saved = everyKeyChanged();
    SaveSettings(ini, saved, nullptr);  // fails silently
    AppSettings loaded = LoadSettings(ini);
    // Loading from the absent file gives the defaults, algo "dhash" and no folders.
    EXPECT_EQ(loaded.algo, "dhash");
    EXPECT_TRUE(loaded.folders.empty());
}

}  // namespace
}  // namespace imagotwin
