// Drag and drop on the real window: the OLE drop target, the compatibility
// mode of WM_DROPFILES, and what a drop adds where.
#include "ui/drop_target.h"

#include <commctrl.h>

#include <atomic>

#include "ui/app.h"
#include "ui/drop_rules.h"
#include "ui/settings_view.h"

namespace imagotwin {

namespace {

constexpr UINT kCopyGlobalDataMessage = 0x49;  // WM_COPYGLOBALDATA, used by the shell's drops
constexpr UINT_PTR kDropForwardSubclassId = 0x6446;  // "dF"
constexpr int kIgnoreListId = 312;
constexpr int kDarkHeaderListIds[] = {103, 312, 203};

// Describes the shell's file list as a global-memory HDROP; DragEnter checks for it and Drop
// fetches it in this form.
FORMATETC hdropFormat() { return {CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL}; }

// Asks for the file count with index 0xFFFFFFFF, then asks for each path's length and copies it
// into a string one unit longer for the terminator. The string is then cut to the copied length.
std::vector<std::wstring> pathsOf(HDROP drop) {
    std::vector<std::wstring> paths;
    const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
        const UINT length = DragQueryFileW(drop, i, nullptr, 0);
        std::wstring path(length + 1, L'\0');
        const UINT copied = DragQueryFileW(drop, i, path.data(), length + 1);
        path.resize(copied);
        paths.push_back(std::move(path));
    }
    return paths;
}

// One OLE drop target shared by the main window and every registered child. It accepts only drops
// that offer CF_HDROP and hands their paths to ProcessDroppedPaths.
class DropTarget final : public IDropTarget {
public:
    explicit DropTarget(App& app) : app_(app) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (!object) return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDropTarget)) {
            *object = static_cast<IDropTarget*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++refs_); }
    // When the count reaches zero the object deletes itself; the destructor is private so Release
    // is the only way to end it.
    ULONG STDMETHODCALLTYPE Release() override {
        const LONG left = --refs_;
        if (left == 0) delete this;
        return static_cast<ULONG>(left);
    }

    HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD, POINTL, DWORD* effect) override {
        FORMATETC format = hdropFormat();
        // accept_ is decided once on entry and reused by each DragOver, so the cursor shows copy
        // or none for the whole drag.
        accept_ = data && data->QueryGetData(&format) == S_OK;
        setEffect(effect);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DragOver(DWORD, POINTL, DWORD* effect) override {
        setEffect(effect);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DragLeave() override {
        accept_ = false;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD, POINTL point, DWORD* effect) override {
        // The effect stays none whenever the data cannot be read, so the source does not treat the
        // drop as a copy.
        if (effect) *effect = DROPEFFECT_NONE;
        FORMATETC format = hdropFormat();
        STGMEDIUM medium{};
        if (!data || FAILED(data->GetData(&format, &medium))) return S_OK;
        std::vector<std::wstring> paths;
        // If the memory cannot be locked, paths stays empty and ProcessDroppedPaths still runs,
        // reporting that nothing was added.
        if (auto drop = static_cast<HDROP>(GlobalLock(medium.hGlobal))) {
            paths = pathsOf(drop);
            GlobalUnlock(medium.hGlobal);
        }
        ReleaseStgMedium(&medium);
        ProcessDroppedPaths(app_, paths, POINT{point.x, point.y});
        if (effect) *effect = DROPEFFECT_COPY;
        return S_OK;
    }

private:
    ~DropTarget() = default;
    void setEffect(DWORD* effect) const {
        if (effect) *effect = accept_ ? DROPEFFECT_COPY : DROPEFFECT_NONE;
    }

    App& app_;
    // Starts at 1 for the reference held in app.drop.target, which TearDownDragDrop gives back.
    std::atomic<LONG> refs_{1};
    bool accept_ = false;
};

// A WM_DROPFILES that reaches a child goes on to the main window.
LRESULT CALLBACK forwardDropProc(HWND child, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR id, DWORD_PTR data) {
    // data is the main window's handle, stored by acceptDropsForwarded; the drop is sent there and
    // OnDropFiles handles it.
    if (msg == WM_DROPFILES) return SendMessageW(reinterpret_cast<HWND>(data), WM_DROPFILES, wParam, lParam);
    // The subclass is removed as the child is destroyed, after which the message still goes on to
    // the default procedure.
    if (msg == WM_NCDESTROY) RemoveWindowSubclass(child, forwardDropProc, id);
    return DefSubclassProc(child, msg, wParam, lParam);
}

// EnumChildWindows visits descendants at every depth, so nested children such as list headers are
// included.
std::vector<HWND> childrenOf(HWND window) {
    std::vector<HWND> children;
    EnumChildWindows(
        window,
        [](HWND child, LPARAM list) -> BOOL {
            reinterpret_cast<std::vector<HWND>*>(list)->push_back(child);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&children));
    return children;
}

void allowDropMessages(HWND window) {
    // Opens the message filter for the drop messages, so a window of an elevated process can
    // receive drops from a less privileged shell.
    for (UINT msg : {static_cast<UINT>(WM_DROPFILES), static_cast<UINT>(WM_COPYDATA), kCopyGlobalDataMessage})
        ChangeWindowMessageFilterEx(window, msg, MSGFLT_ALLOW, nullptr);
    DragAcceptFiles(window, TRUE);
}

void acceptDropsForwarded(App& app, const std::vector<HWND>& children) {
    for (HWND child : children) {
        allowDropMessages(child);
        SetWindowSubclass(child, forwardDropProc, kDropForwardSubclassId, reinterpret_cast<DWORD_PTR>(app.window));
    }
}

void registerChildren(App& app, const std::vector<HWND>& children) {
    // Only windows whose registration succeeded are recorded, so TearDownDragDrop revokes exactly
    // those.
    for (HWND child : children)
        if (RegisterDragDrop(child, app.drop.target) == S_OK) app.drop.registered.push_back(child);
}

// Also the way in when the shell runs without administrator rights and the
// program with them: the shell's OLE drops do not reach an elevated window.
void setUpCompatibility(App& app) {
    allowDropMessages(app.window);
    acceptDropsForwarded(app, childrenOf(app.window));
    for (int id : kDarkHeaderListIds)
        if (HWND list = GetDlgItem(app.window, id)) SubclassListForDarkHeader(app, list);
    app.drop.compatibility = true;
}

// Any failure to read the token counts as not elevated, which leads to OLE mode unless legacy drop
// was forced.
bool processElevated() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
    TOKEN_ELEVATION elevation{};
    DWORD size = 0;
    const bool ok = GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size);
    CloseHandle(token);
    return ok && elevation.TokenIsElevated != 0;
}

}  // namespace

void SetUpDragDrop(App& app) {
    DropModeChoice mode = ChooseDropMode(processElevated(), app.forceOleDrop, app.forceLegacyDrop);
    // Children are registered even when the main window's registration failed; the fallback then
    // adds compatibility mode alongside OLE.
    if (mode.ole) {
        app.drop.target = new DropTarget(app);
        const HRESULT main = RegisterDragDrop(app.window, app.drop.target);
        if (main == S_OK) app.drop.registered.push_back(app.window);
        registerChildren(app, childrenOf(app.window));
        if (main != S_OK) {
            mode = OleFallback();
            app.drop.oleError = main;
        }
    }
    // Runs both for a plain compatibility choice and for the OLE fallback, where both mechanisms
    // stay active.
    if (mode.compatibility) setUpCompatibility(app);
    // Always 85 to 88 from the choice functions, so a nonzero value also tells
    // SetUpDragDropForView that this set-up has run.
    app.drop.modeMessageId = mode.messageId;
    SetDropModeStatus(app, DropModeText(mode.messageId, app.drop.oleError));
}

void SetUpDragDropForView(App& app, ViewId view) {
    if (app.drop.modeMessageId == 0) return;  // the window's own set-up has not run yet
    std::vector<HWND> windows;
    for (const ControlSpec& c : ViewControls(view)) {
        HWND control = GetDlgItem(app.window, c.id);
        if (!control) continue;
        windows.push_back(control);
        for (HWND inner : childrenOf(control)) windows.push_back(inner);  // list headers, combobox parts
    }
    // Views made later get the same mechanisms as the window itself; a target exists whenever OLE
    // mode was chosen, including the fallback.
    if (app.drop.target) registerChildren(app, windows);
    if (app.drop.compatibility) {
        acceptDropsForwarded(app, windows);
        for (int id : kDarkHeaderListIds)
            if (IsControlOfView(id, view))
                if (HWND list = GetDlgItem(app.window, id)) SubclassListForDarkHeader(app, list);
    }
}

// Registrations are revoked before the initial reference is released, so any references held by
// the registrations are gone first and the target is deleted at that last Release.
void TearDownDragDrop(App& app) {
    for (HWND window : app.drop.registered) RevokeDragDrop(window);
    app.drop.registered.clear();
    if (app.drop.target) app.drop.target->Release();
    app.drop.target = nullptr;
}

void OnDropFiles(App& app, HDROP drop) {
    const std::vector<std::wstring> paths = pathsOf(drop);
    // Frees the drop handle once the paths are copied out; the drop point is the cursor position
    // when the message is handled.
    DragFinish(drop);
    POINT point{};
    GetCursorPos(&point);
    ProcessDroppedPaths(app, paths, point);
}

void ProcessDroppedPaths(App& app, const std::vector<std::wstring>& paths, POINT screenPoint) {
    HWND ignoreList = GetDlgItem(app.window, kIgnoreListId);
    HWND under = WindowFromPoint(screenPoint);
    // A drop counts as on the ignore list when the window under the point is the list or any
    // descendant of it, such as its header.
    const bool onIgnoreList = ignoreList && under && (under == ignoreList || IsChild(ignoreList, under));
    const DropTargetList list = ChooseDropList(app.view == ViewId::Settings, onIgnoreList);

    size_t added = 0;
    for (const std::wstring& path : paths)
        if (list == DropTargetList::IgnoreList ? AddIgnoredFolder(app, path) : AddSearchFolder(app, path)) ++added;

    // After a drop into the search folders the start view is shown, so the added folders can be
    // seen.
    if (list == DropTargetList::SearchFolders && app.view != ViewId::Start) ShowView(app, ViewId::Start);
    SetStatusText(app, DropResultText(list, added));
}

}  // namespace imagotwin
