// Stands in for imagotwin.exe in the setup tests: when started it writes its
// own path to "started.txt" beside itself (UTF-8), so a test can see that the
// installed program runs from the installation folder.
#include <windows.h>

#include <string>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    wchar_t module[32768] = {};
    const DWORD n = GetModuleFileNameW(nullptr, module, 32768);
    const std::wstring path(module, n);
    const std::wstring marker = path.substr(0, path.find_last_of(L'\\') + 1) + L"started.txt";
    const int size = WideCharToMultiByte(CP_UTF8, 0, path.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<size_t>(size > 0 ? size - 1 : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, path.c_str(), -1, text.data(), size, nullptr, nullptr);
    HANDLE h = CreateFileW(marker.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return 1;
    DWORD put = 0;
    WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &put, nullptr);
    CloseHandle(h);
    return 0;
}
