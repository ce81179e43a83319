// packrun: the self-extracting installer stub. It unpacks the ZIP archive in
// its resources into a fresh folder below %temp% and starts Setup.exe from
// there with the options it was given plus /deltempFolder, which asks the
// setup program to remove the folder when it is done. It has no visible
// window; all the work happens while its hidden window is being created.
#include <windows.h>
#include <commctrl.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "common/utf.h"
#include "installer/packrun_resource.h"
#include "installer/packrun_text.h"
#include "zip/zip_reader.h"

namespace {

using namespace imagotwin;

// Set by wWinMain before the window is created and read by extractAndLaunch during WM_CREATE, so
// it must be filled before CreateWindowExW.
std::wstring g_setupOptions;

#ifdef PACKRUN_TEST_HOOKS
// Test builds only. PACKRUN_HELP_FILE receives the help box's caption and
// text (UTF-8, caption on the first line) instead of showing the box, and
// PACKRUN_PAYLOAD_FILE replaces the embedded archive.
std::wstring testSetting(const wchar_t* name) {
    wchar_t buf[1040];
    const DWORD n = GetEnvironmentVariableW(name, buf, 1040);
    // GetEnvironmentVariableW returns the size it needs (1040 or more) when the value does not
    // fit, and 0 when the variable is unset; both cases give an empty string, which callers treat
    // as no override.
    return n > 0 && n < 1040 ? std::wstring(buf, n) : std::wstring();
}

std::string toUtf8(const std::wstring& s) { return wideToUtf8(s, LoneSurrogates::Replace); }
#endif

void showHelp() {
    wchar_t module[260] = {};
    GetModuleFileNameW(nullptr, module, 260);
    // The help text names the stub by its current file name, so a renamed copy shows its own name
    // in every example.
    const std::wstring name = packrun::stubName(module);
    const std::wstring text = packrun::helpText(name);
    const std::wstring caption = name + L"-Help";
#ifdef PACKRUN_TEST_HOOKS
    const std::wstring helpFile = testSetting(L"PACKRUN_HELP_FILE");
    if (!helpFile.empty()) {
        std::ofstream f(std::filesystem::path(helpFile), std::ios::out | std::ios::binary);
        f << toUtf8(caption) << '\n' << toUtf8(text);
        return;
    }
#endif
    MessageBoxExW(nullptr, text.c_str(), caption.c_str(), MB_ICONINFORMATION, 0);
}

std::wstring makeWorkFolder() {
    wchar_t temp[1040] = {};
    // The expanded %temp% goes into a fixed buffer; the folder name comes from a new GUID, so each
    // run gets a folder of its own.
    ExpandEnvironmentStringsW(L"%temp%", temp, 1040);
    GUID guid{};
    std::wstring folderName;
    if (SUCCEEDED(CoCreateGuid(&guid))) {
        LPOLESTR text = nullptr;
        if (SUCCEEDED(StringFromCLSID(guid, &text)) && text) {
            // StringFromCLSID allocates the braced text with the COM allocator, hence the
            // CoTaskMemFree once it has been converted.
            folderName = packrun::folderNameFromGuid(text);
            CoTaskMemFree(text);
        }
    }
    const std::wstring work = std::wstring(temp) + L"\\" + folderName;
    // SHCreateDirectoryExW also creates any missing parent folders on the way.
    SHCreateDirectoryExW(nullptr, work.c_str(), nullptr);
    return work;
}

void writePayload(const std::wstring& archivePath) {
#ifdef PACKRUN_TEST_HOOKS
    const std::wstring payloadFile = testSetting(L"PACKRUN_PAYLOAD_FILE");
    if (!payloadFile.empty()) {
        std::error_code ec;
        std::filesystem::copy_file(payloadFile, archivePath,
                                   std::filesystem::copy_options::overwrite_existing, ec);
        return;
    }
#endif
    // The archive is a custom resource type in the stub's own module (nullptr). If there is none,
    // no archive is written and ZipReader::Open below has nothing to open.
    HRSRC found = FindResourceW(nullptr, MAKEINTRESOURCEW(IDR_PAYLOAD), MAKEINTRESOURCEW(RT_PAYLOAD));
    if (!found) return;
    const DWORD size = SizeofResource(nullptr, found);
    HGLOBAL loaded = LoadResource(nullptr, found);
    // LockResource only gives a pointer to the loaded bytes; exactly SizeofResource bytes of it
    // are written out unchanged.
    const void* bytes = loaded ? LockResource(loaded) : nullptr;
    if (bytes) {
        std::ofstream out(std::filesystem::path(archivePath), std::ios::out | std::ios::binary);
        out.write(static_cast<const char*>(bytes), static_cast<std::streamsize>(size));
    }
    if (loaded) FreeResource(loaded);
}

void extractAndLaunch() {
    const std::wstring work = makeWorkFolder();
    // The archive is written inside the work folder, so it lies beside the extracted files and
    // goes with the folder when the setup program deletes it.
    const std::wstring archivePath = work + L"\\temp.zip";
    writePayload(archivePath);

    if (auto zip = ZipReader::Open(std::filesystem::path(archivePath))) {
        ArchiveEntryInfo info;
        // Asking for entry -1 fills info.index with the number of entries, and that number bounds
        // the loop.
        zip->GetEntry(-1, info);
        const int32_t count = info.index;
        // A failing entry is skipped; the setup program reports what it misses.
        for (int32_t i = 0; i < count; ++i) {
            if (zip->GetEntry(i, info) != ZipStatus::Ok) continue;
            const std::wstring target = packrun::entryTarget(work, info.name);
            // An empty target means entryTarget refused the name, so that entry is not extracted.
            if (target.empty()) continue;
            zip->ExtractEntry(i, std::filesystem::path(target));
        }
        zip->Close();
    }

    const std::wstring setup = work + L"\\Setup.exe";
    // The stub's own options come first and /deltempFolder last, with a space between them even
    // when no options were forwarded.
    const std::wstring parameters = g_setupOptions + L" /deltempFolder";
    // Setup.exe is started whether or not extraction succeeded, and the stub does not wait for it
    // to finish.
    ShellExecuteW(nullptr, L"open", setup.c_str(), parameters.c_str(), nullptr, SW_SHOW);
}

LRESULT CALLBACK windowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_CREATE: {
        // Those style bits are replaced by a thin border, and the window is centred on the primary
        // screen even though it is never shown.
        const LONG style = GetWindowLongW(hwnd, GWL_STYLE);
        SetWindowLongW(hwnd, GWL_STYLE, (style & ~0x00C00000L) | WS_BORDER);
        RECT r{};
        GetWindowRect(hwnd, &r);
        SetWindowPos(hwnd, nullptr, GetSystemMetrics(SM_CXSCREEN) / 2 - (r.right - r.left) / 2,
                     GetSystemMetrics(SM_CYSCREEN) / 2 - (r.bottom - r.top) / 2, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER);
        InitCommonControls();
        // All the work runs here, inside the CreateWindowExW call, before wWinMain hides the
        // window.
        extractAndLaunch();
        // Queues WM_QUIT, so the message loop in wWinMain ends on its first GetMessageW and the
        // stub exits soon after Setup.exe has been started.
        PostQuitMessage(0);
        return 0;
    }
    // Returning 0 without calling DefWindowProcW keeps a close request from destroying the window.
    case WM_CLOSE:
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        RECT client;
        GetClientRect(hwnd, &client);
        // The brush is made for each paint and deleted right after FillRect, so no GDI object
        // outlives the message.
        HBRUSH brush = CreateSolidBrush(RGB(37, 49, 63));
        FillRect(dc, &client, brush);
        DeleteObject(brush);
        EndPaint(hwnd, &ps);
        return 0;
    }
    default:
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    const std::wstring commandLine = GetCommandLineW();
    if (packrun::wantsHelp(commandLine)) {
        showHelp();
        // A help request ends the process at once with exit code 1; nothing is extracted or
        // launched.
        ExitProcess(1);
    }
    // The options are taken from the raw command line, so their quoting and spacing reach the
    // setup program unchanged.
    g_setupOptions = packrun::forwardedOptions(commandLine);

    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(commandLine.c_str(), &argc);
    if (!argv) return 0;
    LocalFree(argv);

    wchar_t title[100] = {}, windowClass[100] = {};
    LoadStringW(instance, IDS_APP_TITLE, title, 100);
    LoadStringW(instance, IDC_PACKRUN, windowClass, 100);

    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = windowProc;
    wc.hInstance = instance;
    wc.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(IDI_PACKRUN));
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = windowClass;
    wc.hIconSm = LoadIconW(instance, MAKEINTRESOURCEW(IDI_SMALL));
    RegisterClassExW(&wc);

    HWND hwnd = CreateWindowExW(0, windowClass, title, WS_BORDER, 0, 0, 600, 300, nullptr, nullptr,
                                instance, nullptr);
    if (!hwnd) return 0;
    // The window is kept hidden; by this point WM_CREATE has already extracted the archive and
    // launched setup.
    ShowWindow(hwnd, SW_HIDE);
    UpdateWindow(hwnd);

    HACCEL accelerators = LoadAcceleratorsW(instance, MAKEINTRESOURCEW(IDC_PACKRUN));
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0)) {
        if (!TranslateAcceleratorW(msg.hwnd, accelerators, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    // This is the wParam of WM_QUIT, which is 0 because it came from PostQuitMessage(0).
    return static_cast<int>(msg.wParam);
}
