// The window's two entry points into the updater, and the message boxes of
// an update run: texts from the string tables, owned by the main window.
#include "ui/update_hook.h"

#include <memory>
#include <vector>

#include "ui/dialogs.h"
#include "ui/ui_text.h"
#include "updater/update_win.h"

namespace imagotwin {

namespace {

// Shows each UpdateMessage as a message box owned by the main window; startUpdateRun receives it
// as a shared pointer.
class WindowPrompts final : public UpdatePrompts {
public:
    explicit WindowPrompts(HWND owner) : owner_(owner) {}

    bool show(const UpdateMessage& m) override {
        std::wstring text;
        // fixedText is shown as it is; otherwise string textId is formatted with the message's
        // arguments.
        if (!m.fixedText.empty()) {
            text.assign(m.fixedText.begin(), m.fixedText.end());
        } else {
            // The texts outlive the arguments that point into them.
            std::vector<UiString> texts;
            // With room reserved, the emplace_back calls never reallocate, so the strings already
            // taken by earlier args do not move.
            texts.reserve(m.args.size());
            std::vector<FormatArg> args;
            for (const auto& a : m.args) {
                if (const auto* n = std::get_if<uint32_t>(&a)) {
                    // Numbers go in as unsigned long.
                    args.emplace_back(static_cast<unsigned long>(*n));
                } else {
                    const auto& s = std::get<std::u16string>(a);
                    texts.emplace_back(s.begin(), s.end());
                    args.emplace_back(texts.back());
                }
            }
            text = formatUiString(UiText(m.textId), args);
        }
        // Any kind other than Information and Question gets the error box.
        UINT type = MB_ICONERROR | MB_OK;
        if (m.kind == UpdateBoxKind::Information) type = MB_ICONINFORMATION | MB_OK;
        if (m.kind == UpdateBoxKind::Question) type = MB_ICONQUESTION | MB_YESNO;
        const int answer = Dialogs().messageBox(owner_, text, UiText(m.captionId), type);
        // True for Yes and for OK, so an error or information box always reports true and only No
        // on a question reports false.
        return answer == IDYES || answer == IDOK;
    }

private:
    HWND owner_;
};

void start(HWND mainWindow, const AppSettings& settings, bool silent) {
    startUpdateRun(silent, std::u16string(settings.updateHost.begin(), settings.updateHost.end()),
                   std::make_shared<WindowPrompts>(mainWindow));
}

}  // namespace

void StartupUpdateCheck(HWND mainWindow, const AppSettings& settings) {
    // claimAutomaticRun gives the silent flag when a run may start now, and nothing otherwise.
    if (const auto silent = claimAutomaticRun(settings.updateMode, processUpdateGate()))
        start(mainWindow, settings, *silent);
}

void CheckForUpdatesNow(HWND mainWindow, const AppSettings& settings) { start(mainWindow, settings, false); }

}  // namespace imagotwin
