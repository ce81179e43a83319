// The settings file on Windows: Settings\Settings.ini beside the program,
// read and written with the private-profile functions. The file is created
// holding only the UTF-16 byte-order mark, so that the profile functions keep
// every value (non-ASCII folder names included) as UTF-16 text.
#pragma once

#include <windows.h>

#include <array>
#include <optional>
#include <string>

#include "ui/settings.h"

namespace imagotwin {

class ProfileSettingsStore final : public SettingsStore {
public:
    explicit ProfileSettingsStore(std::wstring iniPath) : path_(std::move(iniPath)) {}
    int readInt(const char* section, const char* key, int def) override;
    UiString readString(const char* section, const char* key, int bufferUnits) override;
    void writeString(const char* section, const char* key, UiStringView value) override;
    const std::wstring& path() const { return path_; }

private:
    std::wstring path_;
};

// Makes sure <programFolder>\Settings exists (with all missing parents) and
// holds Settings.ini, creating the file with just the bytes FF FE when it is
// missing. Returns the file's path; failures are silent (the program then
// runs with the defaults and writes fail).
std::wstring PrepareSettingsFile(const std::wstring& programFolder);

// The running executable's folder, computed on the first call.
std::wstring ProgramFolder();

// Computed once, before anything else reads settings: the settings file of
// the program's folder. The first call also makes the program's folder the
// current directory and prepares the file (PrepareSettingsFile).
const std::wstring& SettingsFilePath();

// The model and the values read where they are used, from SettingsFilePath().
AppSettings LoadSettings();
WindowRectSetting LoadWindowRect();
std::array<int, kResultColumnCount> LoadColumnWidths();
std::optional<std::array<int, kResultColumnCount>> LoadStoredColumnWidths();
std::optional<int> LoadLanguageSetting();

// Writes the model with the current UI language and, when `mainWindow` is a
// window whose placement can be read, its restored rectangle and maximized
// state. Recreates the settings folder (and the UTF-16 file) if it went away.
void SaveSettings(const AppSettings& settings, HWND mainWindow);
void SaveColumnWidths(const std::array<int, kResultColumnCount>& widths);

// The same against an explicit file, for tests and tools.
AppSettings LoadSettings(const std::wstring& iniPath);
void SaveSettings(const std::wstring& iniPath, const AppSettings& settings, HWND mainWindow);

}  // namespace imagotwin
