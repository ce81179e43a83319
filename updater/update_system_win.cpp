// The running program as the update run sees it on Windows, and the thread a
// run executes on.
#include <windows.h>

#include <thread>
#include <vector>

#include "updater/manifest.h"
#include "updater/update_win.h"
#include "updater/wide_text_win.h"

namespace imagotwin {

namespace {

// Win32 implementation of UpdateSystem with no state of its own: each call asks the system again.
class WindowsUpdateSystem final : public UpdateSystem {
public:
    std::u16string executablePath() override {
        // Grown until it fits: with long paths enabled the program may live
        // deeper than MAX_PATH, and a cut path names another file.
        std::vector<wchar_t> buffer(MAX_PATH);
        for (;;) {
            // GetModuleFileNameW returns the buffer size when it had to truncate, so only n < size
            // means the whole path fit. For example, a 300-character path in a 260-slot buffer
            // gives 260, and the buffer is doubled to 520.
            const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
            if (n == 0) return {};
            if (n < buffer.size()) return fromWide(std::wstring(buffer.data(), n));
            // Once the buffer has reached 32768 characters, the path is given up as empty rather
            // than growing the buffer without end.
            if (buffer.size() >= 32768) return {};
            buffer.resize(buffer.size() * 2);
        }
    }

    std::u16string installedVersion() override {
        const std::wstring exe = toWide(executablePath());
        DWORD ignored = 0;
        const DWORD size = GetFileVersionInfoSizeW(exe.c_str(), &ignored);
        if (size == 0) return u"0.0.0.0";
        std::vector<BYTE> data(size);
        if (!GetFileVersionInfoW(exe.c_str(), 0, size, data.data())) return u"0.0.0.0";
        void* block = nullptr;
        UINT length = 0;
        if (!VerQueryValueW(data.data(), L"\\", &block, &length) || !block || length < sizeof(VS_FIXEDFILEINFO))
            return u"0.0.0.0";
        const auto* info = static_cast<const VS_FIXEDFILEINFO*>(block);
        if (info->dwSignature != 0xFEEF04BD) return u"0.0.0.0";
        // The file version is built from the high and low doublewords of VS_FIXEDFILEINFO.
        return formatFileVersion(info->dwFileVersionMS, info->dwFileVersionLS);
    }

    std::optional<std::u16string> createTempFile() override {
        wchar_t folder[MAX_PATH + 1] = {};
        const DWORD n = GetTempPathW(MAX_PATH + 1, folder);
        // GetTempPathW returns the size it needs when the buffer is too small, so a result above
        // MAX_PATH is a failure, not a length.
        if (n == 0 || n > MAX_PATH) return std::nullopt;
        wchar_t name[MAX_PATH] = {};
        // With 0 as the unique number, GetTempFileNameW picks the name itself and also creates the
        // empty file. The path returned therefore already exists.
        if (GetTempFileNameW(folder, L"dup", 0, name) == 0) return std::nullopt;
        return fromWide(name);
    }

    std::optional<std::u16string> systemFolder() override {
        wchar_t folder[MAX_PATH] = {};
        const UINT n = GetSystemDirectoryW(folder, MAX_PATH);
        // A result of MAX_PATH or more means the folder did not fit in the buffer.
        if (n == 0 || n >= MAX_PATH) return std::nullopt;
        return fromWide(folder);
    }

    uint32_t startProcess(const std::u16string& application, const std::u16string& commandLine) override {
        std::vector<wchar_t> line(commandLine.begin(), commandLine.end());
        line.push_back(L'\0');  // CreateProcessW may write into the command line
        STARTUPINFOW si{};
        si.cb = sizeof si;
        si.dwFlags = STARTF_USESHOWWINDOW;
        si.wShowWindow = SW_HIDE;
        PROCESS_INFORMATION pi{};
        // The child starts hidden and without a console window. Its handles are closed at once
        // because the run never waits for it.
        if (!CreateProcessW(toWide(application).c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                            nullptr, nullptr, &si, &pi)) {
            const DWORD error = GetLastError();
            // Returns 0 on success, so a failure whose last error reads 0 is reported as
            // ERROR_GEN_FAILURE instead.
            return error ? error : ERROR_GEN_FAILURE;
        }
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
        return 0;
    }

    uint32_t processId() override { return GetCurrentProcessId(); }

    void exitProcess(int code) override { ExitProcess(static_cast<UINT>(code)); }
};

}  // namespace

std::unique_ptr<UpdateSystem> windowsUpdateSystem() { return std::make_unique<WindowsUpdateSystem>(); }

// The three seams live on this stack only for the length of the call. RunUpdate closes the
// transport's session before they are destroyed.
UpdateOutcome runUpdateHere(bool silent, const std::u16string& host, UpdatePrompts& prompts) {
    auto transport = winHttpTransport();
    auto files = systemUpdateFiles();
    auto system = windowsUpdateSystem();
    UpdateEnvironment env{*transport, *files, *system, prompts, host};
    return RunUpdate(silent, env, processUpdateGate());
}

void startUpdateRun(bool silent, std::u16string host, std::shared_ptr<UpdatePrompts> prompts) {
    // Host and prompts are moved into the thread. The shared pointer keeps the prompts alive for
    // as long as the detached thread runs, even after the caller has released its copy.
    std::thread([silent, host = std::move(host), prompts = std::move(prompts)] {
        // The run has already closed its session and freed the gate when an
        // exception gets here; a detached thread must not let it escape.
        try {
            runUpdateHere(silent, host, *prompts);
        } catch (...) {
        }
    }).detach();
}

}  // namespace imagotwin
