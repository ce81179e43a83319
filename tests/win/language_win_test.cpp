// The start language from the registry and a language change, against a
// scratch registry key so that the real "Software\Duplora" stays untouched.
#include "ui/language_win.h"

#include <gtest/gtest.h>

#include <string>

namespace imagotwin {
namespace {

// Each test process gets its own key under HKEY_CURRENT_USER, named after the process id so
// parallel runs never share one. The in-memory UI language is saved before the test and put back
// after it, so the languages set here do not leak into later tests.
class RegistryLanguageTest : public testing::Test {
protected:
    void SetUp() override {
        key_ = L"Software\\ImagotwinTests\\Language" + std::to_wstring(GetCurrentProcessId());
        // Any tree left by an earlier run with the same process id is deleted, so each test starts
        // with no key at all.
        RegDeleteTreeW(HKEY_CURRENT_USER, key_.c_str());
        saved_ = currentUiLanguage();
    }
    void TearDown() override {
        RegDeleteTreeW(HKEY_CURRENT_USER, key_.c_str());
        // RegDeleteKeyW only removes a key that has no subkeys, and its result is ignored, so the
        // shared parent survives while any other run's key is under it.
        RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\ImagotwinTests");  // only when no other run uses it
        setCurrentUiLanguage(saved_);
    }
    // Creates the key when needed and writes the "Language" value with the given registry type and
    // raw bytes. An ASSERT failing in here returns only from this helper, not from the calling
    // test.
    void store(DWORD type, const void* data, DWORD size) {
        HKEY h = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, key_.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &h, nullptr),
                  ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueExW(h, L"Language", 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
        RegCloseKey(h);
    }
    void storeDword(DWORD v) { store(REG_DWORD, &v, sizeof v); }

    std::wstring key_;
    int saved_ = kEnglish;
};

// With no key, the start language comes from the user's default UI language. A stored DWORD
// replaces it only within 0..36, so 37 and 0xFFFFFFFF fall back to the system language.
// ChooseStartLanguage also makes its choice the current language.
TEST_F(RegistryLanguageTest, StoredValueBelow37ReplacesTheSystemLanguage) {
    const int system = uiLanguageFromLangId(GetUserDefaultUILanguage());
    EXPECT_EQ(ChooseStartLanguage(key_.c_str()), system) << "no key";
    EXPECT_EQ(currentUiLanguage(), system);

    const struct {
        DWORD value;
        int expected;
    } cases[] = {{0, 0}, {36, 36}, {9, 9}, {37, system}, {0xFFFFFFFF, system}};
    for (const auto& c : cases) {
        storeDword(c.value);
        EXPECT_EQ(ChooseStartLanguage(key_.c_str()), c.expected) << "registry " << c.value;
        EXPECT_EQ(currentUiLanguage(), c.expected) << "registry " << c.value;
    }

    const wchar_t text[] = L"3";
    // sizeof text covers both UTF-16 units, the digit and its terminating null, so 4 bytes are
    // stored as REG_SZ.
    store(REG_SZ, text, sizeof text);
    EXPECT_EQ(ReadRegistryLanguage(key_.c_str()), std::nullopt) << "only a DWORD counts";
    EXPECT_EQ(ChooseStartLanguage(key_.c_str()), system);
}

// Global because the window procedure has no other place to count. It is reset to zero before the
// test that reads it.
int g_languageMessages = 0;

LRESULT CALLBACK countingProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == kLanguageChangedMessage) ++g_languageMessages;
    return DefWindowProcW(hwnd, msg, wp, lp);
}

// An accepted change stores the index, switches the current language and sends the window exactly
// one message. A rejected index changes none of the three.
TEST_F(RegistryLanguageTest, ChangeStoresTheIndexAndTellsTheWindow) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = countingProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"ImagotwinLanguageTestWnd";
    RegisterClassW(&wc);
    // A window with the HWND_MESSAGE parent is message-only. It receives sent messages without
    // ever being shown.
    HWND window = CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
    ASSERT_NE(window, nullptr);
    g_languageMessages = 0;

    EXPECT_TRUE(ChangeLanguage(5, window, key_.c_str()));
    EXPECT_EQ(currentUiLanguage(), 5);
    EXPECT_EQ(ReadRegistryLanguage(key_.c_str()), 5u);
    EXPECT_EQ(g_languageMessages, 1);
    EXPECT_EQ(std::wstring(UiText(78)), L"duplicados.csv");

    for (int bad : {37, -1, 1000}) {
        EXPECT_FALSE(ChangeLanguage(bad, window, key_.c_str())) << bad;
    }
    EXPECT_EQ(currentUiLanguage(), 5);
    EXPECT_EQ(ReadRegistryLanguage(key_.c_str()), 5u);
    EXPECT_EQ(g_languageMessages, 1);

    // A null window is accepted: the index is still stored, and the next start reads it back.
    EXPECT_TRUE(ChangeLanguage(0, nullptr, key_.c_str())) << "no window yet";
    EXPECT_EQ(ReadRegistryLanguage(key_.c_str()), 0u);
    EXPECT_EQ(ChooseStartLanguage(key_.c_str()), 0);
    DestroyWindow(window);
}

}  // namespace
}  // namespace imagotwin
