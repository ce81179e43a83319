// The window's update entry points against the local HTTPS server: the run
// starts on a thread of its own, its boxes carry the string tables' texts and
// captions and are owned by the main window, and the automatic start happens
// once per process and only in update modes 1 and 2. This test program has no
// file version, so it counts as 0.0.0.0.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "ui/dialogs.h"
#include "ui/update_hook.h"
#include "update_test_server.h"
#include "updater/update_run.h"

namespace imagotwin {
namespace {

using namespace updatetest;

struct Box {
    HWND owner;
    std::wstring text, caption;
    UINT type;
};

// Records the boxes and answers questions with No, so no run gets further
// than its first question.
class RecordingDialogs final : public DialogHost {
public:
    int messageBox(HWND owner, const std::wstring& text, const std::wstring& caption, UINT type) override {
        std::unique_lock lock(mutex_);
        boxes_.push_back({owner, text, caption, type});
        changed_.notify_all();
        // A held box stays open, like one the user has not answered yet.
        changed_.wait(lock, [&] { return !hold_; });
        return (type & MB_YESNO) ? IDNO : IDOK;
    }
    void hold(bool on) {
        std::lock_guard lock(mutex_);
        hold_ = on;
        changed_.notify_all();
    }
    std::vector<Box> shown() {
        std::lock_guard lock(mutex_);
        return boxes_;
    }
    std::optional<std::wstring> browseFolder(HWND, const std::wstring&) override { return std::nullopt; }
    std::optional<std::wstring> saveFileName(HWND, const std::wstring&, const std::wstring&,
                                             const std::wstring&) override {
        return std::nullopt;
    }
    // The boxes once `count` were shown and the run has ended.
    std::vector<Box> waitFor(size_t count) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::seconds(60), [&] { return boxes_.size() >= count; });
        lock.unlock();
        for (int i = 0; i < 600 && processUpdateGate().busy.load(); ++i) Sleep(100);
        lock.lock();
        return boxes_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Box> boxes_;
    bool hold_ = false;
};

class UpdateHook : public ::testing::Test {
protected:
    static void SetUpTestSuite() { trustTestCa(); }
    void SetUp() override {
        IMAGOTWIN_NEED_TEST_SERVER();
        SetDialogHostForTest(&dialogs);
        const std::string host = testServerHost();
        settings.updateHost.assign(host.begin(), host.end());
    }
    void TearDown() override { SetDialogHostForTest(nullptr); }

    RecordingDialogs dialogs;
    AppSettings settings;
    HWND owner = reinterpret_cast<HWND>(0x1234);  // only handed through to the boxes
};

TEST_F(UpdateHook, CheckNowShowsTheTablesTexts) {
    struct Case {
        const char* name;
        std::string manifest;
        std::string control;
        std::wstring text, caption;
        UINT type;
    } cases[] = {
        {"no update", "versioninfo=0.0.0.0\r\n", "{}", L"No update available.\n\nInstalled: 0.0.0.0\nServer: 0.0.0.0",
         L"Update", MB_ICONINFORMATION | MB_OK},
        {"update offered", "versioninfo=0.5\r\n", "{}",
         L"New version available!\n\nInstalled: 0.0.0.0\nAvailable: 0.5\n\nDownload and install now?", L"Update",
         MB_ICONQUESTION | MB_YESNO},
        {"server error", "", R"({"/updates/imagotwinversion.ini": {"status": 500}})", L"Update: Server unreachable.",
         L"Update error", MB_ICONERROR | MB_OK},
    };
    for (const auto& c : cases) {
        RecordingDialogs fresh;
        SetDialogHostForTest(&fresh);
        serve(c.manifest, nullptr, c.control);
        CheckForUpdatesNow(owner, settings);
        const auto boxes = fresh.waitFor(1);
        ASSERT_EQ(boxes.size(), 1u) << c.name;
        EXPECT_EQ(boxes[0].owner, owner) << c.name;
        EXPECT_EQ(boxes[0].text, c.text) << c.name;
        EXPECT_EQ(boxes[0].caption, c.caption) << c.name;
        EXPECT_EQ(boxes[0].type, c.type) << c.name;
    }
    SetDialogHostForTest(&dialogs);
}

TEST_F(UpdateHook, ASecondCheckWhileOneRunsHasNoEffect) {
    serve("versioninfo=0.0.0.0\r\n", nullptr);
    dialogs.hold(true);
    CheckForUpdatesNow(owner, settings);
    for (int i = 0; i < 600 && dialogs.shown().empty(); ++i) Sleep(100);  // first box up: that run is busy
    ASSERT_EQ(dialogs.shown().size(), 1u);
    CheckForUpdatesNow(owner, settings);
    Sleep(2000);  // the second click's thread has found the run busy and ended
    dialogs.hold(false);
    EXPECT_EQ(dialogs.waitFor(1).size(), 1u);
    Sleep(1000);
    EXPECT_EQ(dialogs.shown().size(), 1u);
}

// The only test of the process's once flag: it must run first of its kind.
TEST_F(UpdateHook, AutomaticStartOncePerProcessInModes1And2) {
    serve("versioninfo=0.0.0.0\r\n", nullptr);
    settings.updateMode = 0;
    StartupUpdateCheck(owner, settings);  // manual mode: nothing, and the once flag stays free
    Sleep(1000);
    EXPECT_TRUE(dialogs.waitFor(0).empty());

    settings.updateMode = 1;  // changed in the settings view, then "Back"
    StartupUpdateCheck(owner, settings);
    EXPECT_EQ(dialogs.waitFor(1).size(), 1u);

    StartupUpdateCheck(owner, settings);  // "Back" again: nothing
    Sleep(1000);
    EXPECT_EQ(dialogs.waitFor(1).size(), 1u);
}

}  // namespace
}  // namespace imagotwin
