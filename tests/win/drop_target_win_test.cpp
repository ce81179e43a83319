// Drag and drop on a window: WM_DROPFILES built here, drops onto the ignore
// list and elsewhere, the OLE drop target fed a data object of our own, and
// the compatibility mode forwarding a child's drop to the window.
#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>
#include <shlobj.h>

#include <cstring>

#include "ui/drop_target.h"
#include "ui/settings_win.h"
#include "views_window.h"

namespace imagotwin {
namespace {

using test::ScratchFolder;
using test::ViewsWindow;

// The CF_HDROP block the shell hands over: DROPFILES, then the wide paths,
// each zero-terminated, and a final zero.
HGLOBAL makeHdrop(const std::vector<std::wstring>& paths) {
    // The count starts at 1 for the final zero, and each path adds its length plus its own zero:
    // {L"C:\\a"} gives 4 + 1 + 1 = 6 units.
    size_t units = 1;
    for (const auto& p : paths) units += p.size() + 1;
    // GHND memory is zero-filled, so the point and the fNC field of DROPFILES stay zero.
    HGLOBAL memory = GlobalAlloc(GHND, sizeof(DROPFILES) + units * sizeof(wchar_t));
    auto* drop = static_cast<DROPFILES*>(GlobalLock(memory));
    // pFiles is an offset from the start of the block, so the paths begin right after the
    // structure.
    drop->pFiles = sizeof(DROPFILES);
    drop->fWide = TRUE;
    auto* out = reinterpret_cast<wchar_t*>(drop + 1);
    for (const auto& p : paths) {
        std::memcpy(out, p.c_str(), (p.size() + 1) * sizeof(wchar_t));
        out += p.size() + 1;
    }
    *out = 0;
    GlobalUnlock(memory);
    return memory;
}

// A data object offering CF_HDROP only.
class PathsDataObject final : public IDataObject {
public:
    explicit PathsDataObject(std::vector<std::wstring> paths) : paths_(std::move(paths)) {}
    // The interface is handed out without AddRef, which matches the fixed counts below.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDataObject)) {
            *out = this;
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // The object lives on the test's stack, so the counts are fixed numbers and Release never
    // deletes it.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    // Each call builds a new HGLOBAL; with pUnkForRelease null, the receiver owns it and frees it.
    HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) override {
        if (QueryGetData(format) != S_OK) return DV_E_FORMATETC;
        medium->tymed = TYMED_HGLOBAL;
        medium->hGlobal = makeHdrop(paths_);
        medium->pUnkForRelease = nullptr;
        return S_OK;
    }
    // A null format is rejected. A request passes when its tymed includes TYMED_HGLOBAL, even if
    // other mediums are set too.
    HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* format) override {
        return format && format->cfFormat == CF_HDROP && (format->tymed & TYMED_HGLOBAL) ? S_OK : DV_E_FORMATETC;
    }
    HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override { return E_NOTIMPL; }

private:
    std::vector<std::wstring> paths_;
};

class DropTest : public ::testing::Test {
protected:
    // The screen point in the middle of a control.
    static POINT middleOf(HWND control) {
        RECT r;
        GetWindowRect(control, &r);
        return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }

    ScratchFolder scratch_;
    // This is the settings file that LoadSettings reads back to check what a drop saved.
    const std::wstring ini_ = SettingsFilePath();
};

// The cursor is put over control 103, away from the ignore list, for the WM_DROPFILES messages
// built here.
TEST_F(DropTest, DroppedFilesAddTheirFoldersOnceAndReport) {
    ViewsWindow w;
    const std::wstring a = scratch_.makeFolder(L"Fotos A");
    const std::wstring b = scratch_.makeFolder(L"Fotos B");
    const std::wstring photo = scratch_.makeFile(L"Fotos A\\bild.jpg");
    SetCursorPos(middleOf(w.control(103)).x, middleOf(w.control(103)).y);

    w.command(112);  // a drop outside the ignore list brings the start view back
    // The file's folder is a, which is already in the drop, so only a and b are added, in the
    // order they were dropped.
    SendMessageW(w.app.window, WM_DROPFILES,
                 reinterpret_cast<WPARAM>(makeHdrop({a, b, photo})), 0);
    EXPECT_EQ(w.app.settings.folders, (std::vector<std::wstring>{a, b}));
    EXPECT_EQ(ListView_GetItemCount(w.control(103)), 2);
    EXPECT_EQ(w.text(115), L"2 folder(s) added.");
    EXPECT_EQ(w.app.view, ViewId::Start);

    // Both entries lead to a, which is already listed, so nothing is added and the "no new folder"
    // text appears.
    SendMessageW(w.app.window, WM_DROPFILES, reinterpret_cast<WPARAM>(makeHdrop({photo, a})), 0);
    EXPECT_EQ(w.app.settings.folders.size(), 2u);
    EXPECT_EQ(w.text(115), L"Drop received, but it contains no new folder (already listed, or not a folder).");
    EXPECT_TRUE(std::filesystem::exists(photo)) << "a drop changes nothing on disk";
}

// A dropped link to a folder adds the folder that holds the link, not its target. The test is
// skipped where links cannot be made or are not reported as reparse points.
TEST_F(DropTest, ADroppedLinkToAFolderAddsTheLinksParent) {
    const std::wstring target = scratch_.makeFolder(L"Ziel");
    const std::wstring parent = scratch_.makeFolder(L"Verweise");
    const std::wstring link = parent + L"\\Verweis";
    if (!CreateSymbolicLinkW(link.c_str(), target.c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY))
        GTEST_SKIP() << "symbolic links cannot be made here (error " << GetLastError() << ")";
    if (!(GetFileAttributesW(link.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT))
        GTEST_SKIP() << "this system does not report the link as one";
    ViewsWindow w;
    ProcessDroppedPaths(w.app, {link}, middleOf(w.control(103)));
    EXPECT_EQ(w.app.settings.folders, std::vector<std::wstring>{parent});
}

TEST_F(DropTest, OntoTheIgnoreListOnlyInTheSettingsView) {
    ViewsWindow w;
    const std::wstring a = scratch_.makeFolder(L"Nicht durchsuchen");
    w.command(112);
    const POINT onList = middleOf(w.control(312));
    // This assertion makes sure the point really hits the ignore list and not a window lying over
    // it.
    ASSERT_EQ(WindowFromPoint(onList), w.control(312));

    ProcessDroppedPaths(w.app, {a}, onList);
    EXPECT_EQ(w.app.settings.ignore, std::vector<std::wstring>{a});
    EXPECT_EQ(LoadSettings(ini_).ignore, std::vector<std::wstring>{a}) << "saved after each folder";
    EXPECT_EQ(ListView_GetItemCount(w.control(312)), 1);
    EXPECT_EQ(w.text(115), L"1 folder(s) added to the ignore list.");
    EXPECT_EQ(w.app.view, ViewId::Settings);
    EXPECT_TRUE(w.app.settings.folders.empty());

    // With a trailing backslash, the path still counts as the folder already listed.
    ProcessDroppedPaths(w.app, {a + L"\\"}, onList);
    EXPECT_EQ(w.app.settings.ignore.size(), 1u) << "a drop does not list a folder twice";
    EXPECT_EQ(w.text(115), L"Drop received, but it contains no new folder (already listed, or not a folder).");

    // Elsewhere in the settings view the folder becomes a search folder.
    ProcessDroppedPaths(w.app, {a}, middleOf(w.control(301)));
    // Adding a search folder from the settings view switches back to the start view.
    EXPECT_EQ(w.app.settings.folders, std::vector<std::wstring>{a});
    EXPECT_EQ(w.app.view, ViewId::Start);
}

// With --ole-drop, the main window is the first one registered.
TEST_F(DropTest, OleModeRegistersEveryWindowAndTakesDataObjects) {
    ViewsWindow w({}, {L"--ole-drop"});
    EXPECT_FALSE(w.app.drop.compatibility);
    EXPECT_EQ(w.app.drop.modeMessageId, 85);
    EXPECT_EQ(w.text(115), L"Drag & drop ready: drop folders here");
    EXPECT_TRUE(w.app.statusIsDropMode);
    ASSERT_FALSE(w.app.drop.registered.empty());
    EXPECT_EQ(w.app.drop.registered.front(), w.app.window);
    // Every control of every view takes drops, also those of views made
    // after the window (on their first show or when the window was idle).
    for (const ViewTable& view : AllViewTables()) {
        // EnsureView creates views that do not exist yet, so the check also covers controls that
        // were made after the window.
        EnsureView(w.app, view.view);
        for (const ControlSpec& c : view.controls)
            EXPECT_NE(std::find(w.app.drop.registered.begin(), w.app.drop.registered.end(), w.control(c.id)),
                      w.app.drop.registered.end())
                << "control " << c.id;
    }
    // A list view's header is a separate child window, so it needs its own registration.
    HWND ignoreHeader = ListView_GetHeader(w.control(312));
    EXPECT_NE(std::find(w.app.drop.registered.begin(), w.app.drop.registered.end(), ignoreHeader),
              w.app.drop.registered.end())
        << "a list's header too";

    const std::wstring a = scratch_.makeFolder(L"Per OLE");
    PathsDataObject data({a});
    IDropTarget* target = w.app.drop.target;
    ASSERT_NE(target, nullptr);
    const POINT p = middleOf(w.control(103));
    DWORD effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
    // Without a data object, DragEnter still succeeds but offers no effect.
    EXPECT_EQ(target->DragEnter(nullptr, 0, {p.x, p.y}, &effect), S_OK);
    EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_NONE));
    effect = DROPEFFECT_COPY;
    target->DragEnter(&data, 0, {p.x, p.y}, &effect);
    EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_COPY));
    effect = DROPEFFECT_COPY;
    // While a drag that offers CF_HDROP is over the window, DragOver keeps the copy effect.
    target->DragOver(0, {p.x, p.y}, &effect);
    EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_COPY));
    target->DragLeave();
    effect = DROPEFFECT_COPY;
    // After DragLeave, no drag is held, so DragOver refuses.
    target->DragOver(0, {p.x, p.y}, &effect);
    EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_NONE));

    effect = DROPEFFECT_COPY;
    // Drop uses the data object passed to it, so it works even after DragLeave. Afterwards the
    // status shows the drop's result instead of the drop mode text.
    EXPECT_EQ(target->Drop(&data, 0, {p.x, p.y}, &effect), S_OK);
    EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_COPY));
    EXPECT_EQ(w.app.settings.folders, std::vector<std::wstring>{a});
    EXPECT_FALSE(w.app.statusIsDropMode);

    TearDownDragDrop(w.app);
    EXPECT_TRUE(w.app.drop.registered.empty());
    EXPECT_EQ(w.app.drop.target, nullptr);
    // DRAGDROP_E_NOTREGISTERED shows that the teardown revoked the window itself.
    EXPECT_EQ(RevokeDragDrop(w.app.window), DRAGDROP_E_NOTREGISTERED);
}

TEST_F(DropTest, CompatibilityModeForwardsAChildsDropToTheWindow) {
    // With --legacy-drop, nothing is registered with OLE; the controls accept WM_DROPFILES
    // instead, and its message id is either 86 or 87.
    ViewsWindow w({}, {L"--legacy-drop"});
    EXPECT_TRUE(w.app.drop.compatibility);
    EXPECT_TRUE(w.app.drop.registered.empty());
    EXPECT_TRUE(w.app.drop.modeMessageId == 86 || w.app.drop.modeMessageId == 87) << w.app.drop.modeMessageId;
    EXPECT_EQ(w.text(115), UiText(w.app.drop.modeMessageId));
    EXPECT_TRUE(GetWindowLongW(w.control(103), GWL_EXSTYLE) & WS_EX_ACCEPTFILES);
    w.command(112);  // the settings view, made now or when the window was idle
    EXPECT_TRUE(GetWindowLongW(w.control(312), GWL_EXSTYLE) & WS_EX_ACCEPTFILES);
    const std::wstring ignored = scratch_.makeFolder(L"Ignoriert");
    SetCursorPos(middleOf(w.control(312)).x, middleOf(w.control(312)).y);
    // The drop goes to the child control, and with the cursor over the ignore list it ends up
    // there, which shows the forwarding keeps the cursor's target.
    SendMessageW(w.control(312), WM_DROPFILES, reinterpret_cast<WPARAM>(makeHdrop({ignored})), 0);
    EXPECT_EQ(w.app.settings.ignore, std::vector<std::wstring>{ignored});

    const std::wstring a = scratch_.makeFolder(L"Alt");
    SetCursorPos(middleOf(w.control(103)).x, middleOf(w.control(103)).y);
    SendMessageW(w.control(103), WM_DROPFILES, reinterpret_cast<WPARAM>(makeHdrop({a})), 0);
    EXPECT_EQ(w.app.settings.folders, std::vector<std::wstring>{a});
    EXPECT_EQ(w.text(115), L"1 folder(s) added.");
}

}  // namespace
}  // namespace imagotwin
