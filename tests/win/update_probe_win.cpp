// A stand-in for the program in the updater's end-to-end tests: it runs one
// interactive update run with the real Windows pieces and writes what the
// user would have seen to a log. Started without arguments (as the hand-over
// script restarts it) it does nothing.
//
//   update_probe.exe HOST LOG [silent]
//
// Log lines: "box E|I|Q <text id or fixed text> <caption id>",
// "start <application>|<command line>" (the script is copied to LOG.cmd
// before the interpreter starts), "exit <code>", "outcome <n>". Every
// question is answered Yes. The exit code is 100 + the outcome, or 0 after a
// hand-over.
#include <windows.h>

#include <cstdio>
#include <string>

#include "common/utf.h"
#include "updater/update_win.h"
#include "updater/wide_text_win.h"

namespace {

using namespace imagotwin;

std::wstring g_log;

void logLine(const std::string& line) {
    if (FILE* f = _wfopen(g_log.c_str(), L"ab")) {
        fputs((line + "\n").c_str(), f);
        fclose(f);
    }
}

std::string utf8(const std::u16string& s) { return utf16ToUtf8(s, LoneSurrogates::Replace); }

class LoggingPrompts final : public UpdatePrompts {
public:
    bool show(const UpdateMessage& m) override {
        const char kind = m.kind == UpdateBoxKind::Error ? 'E' : m.kind == UpdateBoxKind::Question ? 'Q' : 'I';
        std::string what = m.fixedText.empty() ? std::to_string(m.textId) : utf8(m.fixedText);
        logLine(std::string("box ") + kind + " " + what + " " + std::to_string(m.captionId));
        return true;
    }
};

// The real system, with the start of the interpreter and the exit logged.
class LoggingSystem final : public UpdateSystem {
public:
    std::u16string executablePath() override { return real_->executablePath(); }
    std::u16string installedVersion() override { return real_->installedVersion(); }
    std::optional<std::u16string> createTempFile() override { return real_->createTempFile(); }
    std::optional<std::u16string> systemFolder() override { return real_->systemFolder(); }
    uint32_t startProcess(const std::u16string& application, const std::u16string& commandLine) override {
        // The script path sits between /c "" and the closing "".
        const size_t open = commandLine.find(u"/c \"\"");
        if (open != std::u16string::npos && commandLine.size() >= open + 7) {
            const std::u16string script = commandLine.substr(open + 5, commandLine.size() - open - 7);
            CopyFileW(toWide(script).c_str(), (g_log + L".cmd").c_str(), FALSE);
        }
        logLine("start " + utf8(application) + "|" + utf8(commandLine));
        return real_->startProcess(application, commandLine);
    }
    uint32_t processId() override { return real_->processId(); }
    void exitProcess(int code) override {
        logLine("exit " + std::to_string(code));
        real_->exitProcess(code);
    }

private:
    std::unique_ptr<UpdateSystem> real_ = windowsUpdateSystem();
};

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) return 0;
    g_log = argv[2];
    const bool silent = argc > 3 && std::wstring(argv[3]) == L"silent";
    auto transport = winHttpTransport();
    auto files = systemUpdateFiles();
    LoggingSystem system;
    LoggingPrompts prompts;
    UpdateEnvironment env{*transport, *files, system, prompts, fromWide(argv[1])};
    const UpdateOutcome outcome = RunUpdate(silent, env, processUpdateGate());
    logLine("outcome " + std::to_string(static_cast<int>(outcome)));
    return 100 + static_cast<int>(outcome);
}
