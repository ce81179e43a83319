// The setup program of packrun's default payload, a stand-in for a real
// installer: it records the command line it was started with in
// "cmdline.txt" (UTF-8) next to itself, so that the stub's hand-over can be
// checked, and ends.
#include <windows.h>

#include <string>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    wchar_t module[1040] = {};
    const DWORD n = GetModuleFileNameW(nullptr, module, 1040);
    std::wstring folder(module, n);
    folder.erase(folder.find_last_of(L'\\') + 1);

    const wchar_t* line = GetCommandLineW();
    const int size = WideCharToMultiByte(CP_UTF8, 0, line, -1, nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<size_t>(size > 0 ? size - 1 : 0), '\0');
    if (size > 1) WideCharToMultiByte(CP_UTF8, 0, line, -1, text.data(), size, nullptr, nullptr);

    // Written under another name and renamed, so a reader never sees half.
    const std::wstring part = folder + L"cmdline.part", done = folder + L"cmdline.txt";
    HANDLE h = CreateFileW(part.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return 1;
    DWORD put = 0;
    const BOOL ok = WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &put, nullptr);
    CloseHandle(h);
    return ok && MoveFileExW(part.c_str(), done.c_str(), MOVEFILE_REPLACE_EXISTING) ? 0 : 1;
}
