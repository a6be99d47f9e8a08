// The launcher's layer on Windows: real windows, common controls, the
// file-open dialog, the shell's folder browser, message boxes and process
// start; and the probe with which the window test looks at a running
// launcher from outside.
#include "platform/launcher_ui.h"

#include <windows.h>
#include <commctrl.h>
#include <commdlg.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>

#include <map>
#include <string>
#include <thread>

namespace {

const wchar_t* wide(const std::u16string& s) {
    return reinterpret_cast<const wchar_t*>(s.c_str());
}

std::u16string u16(const wchar_t* s) {
    return std::u16string(reinterpret_cast<const char16_t*>(s));
}

HWND hw(lui_wnd w) {
    return reinterpret_cast<HWND>(w);
}

lui_wnd lw(HWND h) {
    return reinterpret_cast<lui_wnd>(h);
}

DWORD frame_style(lui_frame f) {
    return f == lui_frame::Main ? (WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX)
                                : (WS_POPUPWINDOW | WS_DLGFRAME);
}

DWORD frame_ex_style(lui_frame f) {
    return f == lui_frame::Main ? 0 : WS_EX_DLGMODALFRAME;
}

LRESULT CALLBACK window_proc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_NCCREATE) {
        auto* cs = reinterpret_cast<CREATESTRUCTW*>(l);
        SetWindowLongPtrW(h, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    }
    if (m == WM_CTLCOLORSTATIC) {
        SetBkMode(reinterpret_cast<HDC>(w), TRANSPARENT);
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW));
    }
    auto proc = reinterpret_cast<lui_proc>(GetWindowLongPtrW(h, GWLP_USERDATA));
    if (proc && proc(lw(h), m, w, l)) return 0;
    return DefWindowProcW(h, m, w, l);
}

class Win32LauncherUi : public LauncherUi {
public:
    void init() override {
        SetProcessDPIAware();
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        INITCOMMONCONTROLSEX icc{sizeof icc, ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS};
        InitCommonControlsEx(&icc);
    }

    std::u16string program_path() override {
        wchar_t path[MAX_PATH];
        DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
        if (n == 0 || n >= MAX_PATH) return {};
        return u16(path);
    }

    int make_font(const std::u16string& face) override {
        NONCLIENTMETRICSW ncm{};
        // The 504-byte form (without the padded border) works on every version.
        ncm.cbSize = sizeof(NONCLIENTMETRICSW) - sizeof(ncm.iPaddedBorderWidth);
        SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, ncm.cbSize, &ncm, 0);
        LOGFONTW lf = ncm.lfMessageFont;
        if (!face.empty()) {
            size_t n = face.size() < 31 ? face.size() : 31;
            for (size_t i = 0; i < n; i++) lf.lfFaceName[i] = static_cast<wchar_t>(face[i]);
            lf.lfFaceName[n] = 0;
        }
        font_ = CreateFontIndirectW(&lf);
        HDC dc = GetDC(nullptr);
        HGDIOBJ old = SelectObject(dc, font_ ? font_ : GetStockObject(DEFAULT_GUI_FONT));
        TEXTMETRICW tm{};
        GetTextMetricsW(dc, &tm);
        SelectObject(dc, old);
        ReleaseDC(nullptr, dc);
        return tm.tmHeight + tm.tmExternalLeading;
    }

    int text_width(lui_wnd control) override {
        std::u16string t = text(control);
        HDC dc = GetDC(hw(control));
        HGDIOBJ old = SelectObject(dc, font_);
        SIZE size{};
        GetTextExtentPoint32W(dc, wide(t), static_cast<int>(t.size()), &size);
        SelectObject(dc, old);
        ReleaseDC(hw(control), dc);
        return size.cx;
    }

    int text_extent(const std::u16string& t) override {
        HDC dc = GetDC(nullptr);
        HGDIOBJ old = SelectObject(dc, font_);
        SIZE size{};
        GetTextExtentPoint32W(dc, wide(t), static_cast<int>(t.size()), &size);
        SelectObject(dc, old);
        ReleaseDC(nullptr, dc);
        return size.cx;
    }

    int text_height(const std::u16string& t, int width) override {
        HDC dc = GetDC(nullptr);
        HGDIOBJ old = SelectObject(dc, font_);
        RECT r{0, 0, width, 0};
        int h = DrawTextW(dc, wide(t), static_cast<int>(t.size()), &r, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
        SelectObject(dc, old);
        ReleaseDC(nullptr, dc);
        return h;
    }

    lui_wnd create_window(const std::u16string& cls, lui_proc proc, lui_frame frame, const std::u16string& title,
                          lui_wnd owner, int x, int y, int w, int h) override {
        HINSTANCE inst = GetModuleHandleW(nullptr);
        if (!registered_.count(cls)) {
            WNDCLASSW wc{};
            wc.lpfnWndProc = window_proc;
            wc.hInstance = inst;
            wc.hIcon = LoadIconW(inst, MAKEINTRESOURCEW(1));
            wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
            wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
            wc.lpszClassName = wide(cls);
            if (RegisterClassW(&wc)) registered_[cls] = true;
        }
        HWND hwnd = CreateWindowExW(frame_ex_style(frame), wide(cls), wide(title), frame_style(frame),
                                    x == kDefaultPos ? CW_USEDEFAULT : x, y == kDefaultPos ? CW_USEDEFAULT : y, w, h,
                                    hw(owner), nullptr, inst, reinterpret_cast<void*>(proc));
        return lw(hwnd);
    }

    void window_size_for_client(lui_frame frame, int* w, int* h) override {
        RECT r{0, 0, *w, *h};
        AdjustWindowRectEx(&r, frame_style(frame), FALSE, frame_ex_style(frame));
        *w = r.right - r.left;
        *h = r.bottom - r.top;
    }

    lui_rect window_rect(lui_wnd wnd) override {
        RECT r{};
        GetWindowRect(hw(wnd), &r);
        return {r.left, r.top, r.right, r.bottom};
    }

    lui_rect work_area() override {
        RECT r{};
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &r, 0);
        return {r.left, r.top, r.right, r.bottom};
    }

    void set_window_size(lui_wnd wnd, int w, int h) override {
        SetWindowPos(hw(wnd), nullptr, 0, 0, w, h, SWP_NOMOVE | SWP_NOZORDER);
    }

    lui_wnd create_control(lui_wnd parent, lui_control kind, const std::u16string& t, uint32_t style, int id,
                           bool rtl, int x, int y, int w, int h) override {
        const wchar_t* cls = L"STATIC";
        DWORD s = WS_CHILD | WS_VISIBLE;
        switch (kind) {
        case lui_control::Static: cls = L"STATIC"; break;
        case lui_control::Button: cls = L"BUTTON"; break;
        case lui_control::ComboBox: cls = L"COMBOBOX"; break;
        case lui_control::Progress: cls = PROGRESS_CLASSW; break;
        }
        if (style & LUI_TABSTOP) s |= WS_TABSTOP;
        if (style & LUI_CHECKBOX) s |= BS_AUTOCHECKBOX;
        if (style & LUI_DEFAULT) s |= BS_DEFPUSHBUTTON;
        if (style & LUI_DROPDOWN) s |= CBS_DROPDOWNLIST | WS_VSCROLL;
        if (style & LUI_PICTURE) s |= SS_BITMAP | SS_REALSIZECONTROL;
        if (style & LUI_NOPREFIX) s |= SS_NOPREFIX;
        if (style & LUI_LEFTTEXT) s |= BS_LEFT;
        HWND c = CreateWindowExW(rtl ? WS_EX_LAYOUTRTL : 0, cls, wide(t), s, x, y, w, h, hw(parent),
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
        if (c && font_) SendMessageW(c, WM_SETFONT, reinterpret_cast<WPARAM>(font_), TRUE);
        return lw(c);
    }

    void move(lui_wnd wnd, int x, int y, int w, int h) override { MoveWindow(hw(wnd), x, y, w, h, TRUE); }
    void set_text(lui_wnd wnd, const std::u16string& t) override { SetWindowTextW(hw(wnd), wide(t)); }
    std::u16string text(lui_wnd wnd) override {
        int n = GetWindowTextLengthW(hw(wnd));
        if (n <= 0) return {};
        std::wstring buf(static_cast<size_t>(n) + 1, L'\0');
        int got = GetWindowTextW(hw(wnd), buf.data(), n + 1);
        buf.resize(got > 0 ? static_cast<size_t>(got) : 0);
        return std::u16string(buf.begin(), buf.end());
    }
    void enable(lui_wnd wnd, bool on) override { EnableWindow(hw(wnd), on ? TRUE : FALSE); }
    bool enabled(lui_wnd wnd) override { return IsWindowEnabled(hw(wnd)) != FALSE; }
    void show(lui_wnd wnd, bool on) override {
        if (!on) {
            ShowWindow(hw(wnd), SW_HIDE);
        } else {
            // The first top-level window takes the show command the program was started with.
            const bool top = (GetWindowLongPtrW(hw(wnd), GWL_STYLE) & WS_CHILD) == 0;
            ShowWindow(hw(wnd), top && !shown_top_ ? SW_SHOWDEFAULT : SW_SHOW);
            if (top) shown_top_ = true;
        }
    }
    void set_check(lui_wnd c, bool on) override { SendMessageW(hw(c), BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0); }
    bool checked(lui_wnd c) override { return SendMessageW(hw(c), BM_GETCHECK, 0, 0) == BST_CHECKED; }
    void progress_range(lui_wnd c, int lo, int hi) override { SendMessageW(hw(c), PBM_SETRANGE32, lo, hi); }
    void progress_pos(lui_wnd c, int pos) override { SendMessageW(hw(c), PBM_SETPOS, static_cast<WPARAM>(pos), 0); }
    void combo_clear(lui_wnd c) override { SendMessageW(hw(c), CB_RESETCONTENT, 0, 0); }
    int combo_add(lui_wnd c, const std::u16string& t) override {
        LRESULT r = SendMessageW(hw(c), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide(t)));
        return r < 0 ? -1 : static_cast<int>(r);
    }
    void combo_select(lui_wnd c, int index) override { SendMessageW(hw(c), CB_SETCURSEL, static_cast<WPARAM>(index), 0); }
    int combo_selection(lui_wnd c) override {
        LRESULT r = SendMessageW(hw(c), CB_GETCURSEL, 0, 0);
        return r < 0 ? -1 : static_cast<int>(r);
    }
    bool set_picture(lui_wnd control, const std::u16string& bmp_file) override {
        HANDLE bmp = LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(2), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION);
        if (!bmp) bmp = LoadImageW(nullptr, wide(bmp_file), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION);
        if (!bmp) return false;
        SendMessageW(hw(control), STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bmp));
        return true;
    }
    void repaint(lui_wnd wnd) override { UpdateWindow(hw(wnd)); }
    void focus(lui_wnd wnd) override { SetFocus(hw(wnd)); }
    void to_foreground(lui_wnd wnd) override { SetForegroundWindow(hw(wnd)); }
    void destroy(lui_wnd wnd) override { DestroyWindow(hw(wnd)); }

    bool post(lui_wnd wnd, uint32_t m, uintptr_t w, intptr_t l) override {
        return PostMessageW(hw(wnd), m, w, l) != FALSE;
    }
    bool get_message(lui_msg* msg) override {
        MSG m;
        BOOL r = GetMessageW(&m, nullptr, 0, 0);
        if (r <= 0) {
            *msg = lui_msg{0, LUI_WM_QUIT, 0, 0};
            return false;
        }
        last_ = m;
        *msg = lui_msg{lw(m.hwnd), m.message, m.wParam, m.lParam};
        return true;
    }
    bool dialog_message(lui_wnd dialog, const lui_msg& msg) override {
        MSG m = to_msg(msg);
        return dialog && IsDialogMessageW(hw(dialog), &m) != FALSE;
    }
    void dispatch(const lui_msg& msg) override {
        MSG m = to_msg(msg);
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
    void quit(int code) override { PostQuitMessage(code); }

    int message_box(lui_wnd owner, const std::u16string& caption, const std::u16string& t, lui_box kind) override {
        UINT flags = MB_OK;
        switch (kind) {
        case lui_box::Warning: flags = MB_OK | MB_ICONWARNING; break;
        case lui_box::Information: flags = MB_OK | MB_ICONINFORMATION; break;
        case lui_box::Error: flags = MB_OK | MB_ICONERROR; break;
        case lui_box::YesNo: flags = MB_YESNO; break;
        }
        return MessageBoxW(hw(owner), wide(t), wide(caption), flags);
    }

    bool pick_file(lui_wnd owner, const std::vector<std::pair<std::u16string, std::u16string>>& filters,
                   std::u16string* path) override {
        std::u16string filter;
        for (const auto& [label, pattern] : filters) {
            filter += label;
            filter += u'\0';
            filter += pattern;
            filter += u'\0';
        }
        filter += u'\0';
        wchar_t buf[260] = {0};
        OPENFILENAMEW ofn{};
        ofn.lStructSize = sizeof ofn;
        ofn.hwndOwner = hw(owner);
        ofn.lpstrFilter = wide(filter);
        ofn.lpstrFile = buf;
        ofn.nMaxFile = 260;
        ofn.Flags = OFN_FILEMUSTEXIST;
        if (!GetOpenFileNameW(&ofn)) return false;
        *path = u16(buf);
        return true;
    }

    bool pick_folder(lui_wnd owner, const std::u16string& title, std::u16string* path) override {
        BROWSEINFOW bi{};
        bi.hwndOwner = hw(owner);
        bi.lpszTitle = wide(title);
        bi.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
        PIDLIST_ABSOLUTE pidl = SHBrowseForFolderW(&bi);
        if (!pidl) return false;
        wchar_t buf[MAX_PATH] = {0};
        bool ok = SHGetPathFromIDListW(pidl, buf) != FALSE;
        CoTaskMemFree(pidl);
        if (!ok) return false;
        *path = u16(buf);
        return true;
    }

    bool start_process(const std::u16string& command_line, const std::u16string& folder, bool no_window) override {
        std::wstring cmd(wide(command_line));
        STARTUPINFOW si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi{};
        if (!CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, no_window ? CREATE_NO_WINDOW : 0, nullptr,
                            folder.empty() ? nullptr : wide(folder), &si, &pi))
            return false;
        CloseHandle(pi.hProcess);
        CloseHandle(pi.hThread);
        return true;
    }

    void open_folder(const std::u16string& folder) override {
        ShellExecuteW(nullptr, L"open", wide(folder), nullptr, nullptr, SW_SHOWNORMAL);
    }

    std::vector<lui_mode> display_modes(int limit) override {
        std::vector<lui_mode> out;
        for (int i = 0; i < limit; i++) {
            DEVMODEW dm{};
            dm.dmSize = sizeof dm;
            if (!EnumDisplaySettingsW(nullptr, static_cast<DWORD>(i), &dm)) break;
            out.push_back({dm.dmPelsWidth, dm.dmPelsHeight, dm.dmBitsPerPel});
        }
        return out;
    }

    bool start_thread(std::function<void()> body) override {
        try {
            std::thread(std::move(body)).detach();
            return true;
        } catch (...) {
            return false;
        }
    }

private:
    MSG to_msg(const lui_msg& msg) const {
        // The message as GetMessageW gave it (time and point included) when it is that one.
        if (lw(last_.hwnd) == msg.wnd && last_.message == msg.message && last_.wParam == msg.wparam &&
            last_.lParam == msg.lparam)
            return last_;
        MSG m{};
        m.hwnd = hw(msg.wnd);
        m.message = msg.message;
        m.wParam = msg.wparam;
        m.lParam = msg.lparam;
        return m;
    }

    HFONT font_ = nullptr;
    std::map<std::u16string, bool> registered_;
    bool shown_top_ = false;
    MSG last_{};
};

// --- the probe -------------------------------------------------------------------

struct TopSearch {
    DWORD pid;
    std::wstring cls;
    HWND found;
};

BOOL CALLBACK find_top(HWND h, LPARAM l) {
    auto* f = reinterpret_cast<TopSearch*>(l);
    DWORD pid = 0;
    GetWindowThreadProcessId(h, &pid);
    wchar_t cls[256];
    if (pid == f->pid && IsWindowVisible(h) && GetClassNameW(h, cls, 256) && f->cls == cls) {
        f->found = h;
        return FALSE;
    }
    return TRUE;
}

// Any visible top-level window of the process (an enabled one first).
BOOL CALLBACK find_any_top(HWND h, LPARAM l) {
    auto* f = reinterpret_cast<TopSearch*>(l);
    DWORD pid = 0;
    GetWindowThreadProcessId(h, &pid);
    if (pid == f->pid && IsWindowVisible(h) && IsWindowEnabled(h)) {
        f->found = h;
        return FALSE;
    }
    return TRUE;
}

struct Children {
    HWND parent;
    std::vector<HWND> list;
};

BOOL CALLBACK collect_child(HWND h, LPARAM l) {
    auto* c = reinterpret_cast<Children*>(l);
    if (GetParent(h) == c->parent) c->list.push_back(h);
    return TRUE;
}

std::u16string remote_text(HWND h) {
    wchar_t buf[1024] = {0};
    DWORD_PTR got = 0;
    SendMessageTimeoutW(h, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(buf), SMTO_ABORTIFHUNG, 2000, &got);
    buf[1023] = 0;
    return u16(buf);
}

// The control's text and items measured in the font the launcher uses (the
// message font: the probe cannot use the other process's font handle).
void measure(HWND h, lui_probe_control* pc) {
    NONCLIENTMETRICSW ncm{};
    ncm.cbSize = sizeof(NONCLIENTMETRICSW) - sizeof(ncm.iPaddedBorderWidth);
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, ncm.cbSize, &ncm, 0);
    HFONT font = CreateFontIndirectW(&ncm.lfMessageFont);
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    RECT client{};
    GetClientRect(h, &client);
    if (!pc->text.empty()) {
        RECT r{0, 0, client.right, 0};
        const std::wstring t(pc->text.begin(), pc->text.end());
        pc->text_height = DrawTextW(dc, t.c_str(), static_cast<int>(t.size()), &r, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    }
    DWORD_PTR count = 0;
    if (_wcsicmp(wide(pc->cls), L"ComboBox") == 0 &&
        SendMessageTimeoutW(h, CB_GETCOUNT, 0, 0, SMTO_ABORTIFHUNG, 2000, &count) && count != static_cast<DWORD_PTR>(CB_ERR)) {
        for (DWORD_PTR i = 0; i < count; i++) {
            wchar_t item[1024] = {0};
            DWORD_PTR n = 0;
            if (!SendMessageTimeoutW(h, CB_GETLBTEXTLEN, i, 0, SMTO_ABORTIFHUNG, 2000, &n) || n >= 1024) continue;
            SendMessageTimeoutW(h, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(item), SMTO_ABORTIFHUNG, 2000, &n);
            SIZE size{};
            GetTextExtentPoint32W(dc, item, static_cast<int>(wcslen(item)), &size);
            if (size.cx > pc->widest_item) pc->widest_item = size.cx;
        }
    }
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    DeleteObject(font);
}

bool capture(HWND h, lui_probe* out) {
    RECT r{};
    GetWindowRect(h, &r);
    const int w = r.right - r.left, ht = r.bottom - r.top;
    if (w <= 0 || ht <= 0) return false;
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    HBITMAP bmp = CreateCompatibleBitmap(screen, w, ht);
    HGDIOBJ old = SelectObject(mem, bmp);
    BitBlt(mem, 0, 0, w, ht, screen, r.left, r.top, SRCCOPY);
    SelectObject(mem, old);
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = -ht;  // top row first
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    out->bgra.assign(static_cast<size_t>(w) * static_cast<size_t>(ht) * 4, 0);
    int lines = GetDIBits(mem, bmp, 0, static_cast<UINT>(ht), out->bgra.data(), &bi, DIB_RGB_COLORS);
    DeleteObject(bmp);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
    out->width = w;
    out->height = ht;
    return lines == ht;
}

}  // namespace

LauncherUi& plat_launcher_ui() {
    static Win32LauncherUi ui;
    return ui;
}

bool plat_launcher_probe(const std::u16string& exe, const std::u16string& folder, const std::u16string& args,
                         const std::u16string& cls, uint32_t timeout_ms, lui_probe* out) {
    std::wstring cmd = L"\"" + std::wstring(wide(exe)) + L"\"";
    if (!args.empty()) cmd += L" " + std::wstring(wide(args));
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(wide(exe), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, wide(folder), &si, &pi))
        return false;
    TopSearch f{pi.dwProcessId, std::wstring(wide(cls)), nullptr};
    const ULONGLONG until = GetTickCount64() + timeout_ms;
    while (!f.found && GetTickCount64() < until) {
        EnumWindows(find_top, reinterpret_cast<LPARAM>(&f));
        if (!f.found) {
            if (WaitForSingleObject(pi.hProcess, 100) == WAIT_OBJECT_0) break;  // it ended without a window
        }
    }
    bool ok = f.found != nullptr;
    if (ok) {
        // Let the window finish painting before its picture is taken.
        DWORD_PTR unused = 0;
        SendMessageTimeoutW(f.found, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 5000, &unused);
        RedrawWindow(f.found, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        Sleep(500);
        out->title = remote_text(f.found);
        Children c{f.found, {}};
        EnumChildWindows(f.found, collect_child, reinterpret_cast<LPARAM>(&c));
        for (HWND h : c.list) {
            lui_probe_control pc;
            wchar_t name[256] = {0};
            GetClassNameW(h, name, 256);
            pc.cls = u16(name);
            pc.text = remote_text(h);
            pc.id = GetDlgCtrlID(h);
            pc.visible = IsWindowVisible(h) != FALSE;
            RECT r{};
            GetWindowRect(h, &r);
            pc.rect = {r.left, r.top, r.right, r.bottom};
            measure(h, &pc);
            out->controls.push_back(pc);
        }
        out->arrow_width = GetSystemMetrics(SM_CXVSCROLL);
        SetForegroundWindow(f.found);
        ok = capture(f.found, out);
        PostMessageW(f.found, WM_CLOSE, 0, 0);
    }
    // Closing a dialog leaves its main window: close whatever the program
    // still shows until it ends.
    const ULONGLONG end_by = GetTickCount64() + timeout_ms;
    while (WaitForSingleObject(pi.hProcess, 200) != WAIT_OBJECT_0 && GetTickCount64() < end_by) {
        TopSearch more{pi.dwProcessId, L"", nullptr};
        EnumWindows(find_any_top, reinterpret_cast<LPARAM>(&more));
        if (more.found) PostMessageW(more.found, WM_CLOSE, 0, 0);
    }
    if (WaitForSingleObject(pi.hProcess, 0) != WAIT_OBJECT_0) {
        TerminateProcess(pi.hProcess, 1);  // our own child, by its handle
        WaitForSingleObject(pi.hProcess, 5000);
        ok = false;
    }
    DWORD code = 0;
    if (GetExitCodeProcess(pi.hProcess, &code)) out->exit_code = static_cast<int>(code);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    return ok;
}
