/*
 * Runs native windows for the platform layer: it creates them, pumps their messages, shows and
 * captures pixels and places them on the desktop. Windows are passed around as integers that hold
 * an HWND. A pump takes messages off the calling thread's queue and dispatches them to one of two
 * window procedures, which offer them to a plat_window_handler and fall back to the system's
 * default. The built-in class shares one handler in s_handler, while windows created with a class
 * name carry their own. The pumps must run on the thread that created the windows.
 */
#include <windows.h>

#include "front_window_win32.h"
#include "platform/window_native.h"

namespace {

plat_window_handler s_handler;
const char kClass[] = "KelvaneFramebuffer";

// Uses the handler given to the latest plat_native_window_create, so a second window of this class
// also redirects the messages of the first. A handler that returns true has dealt with the
// message, and its result goes back to Windows.
LRESULT CALLBACK window_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    if (front_window_message(msg)) front_window_changed();
    intptr_t result = 0;
    if (s_handler && s_handler(msg, wparam, lparam, &result)) return result;
    return DefWindowProcA(hwnd, msg, wparam, lparam);
}

// Windows of their own class keep their handler in the window's user data,
// put there while the window is being created (the first messages come
// before CreateWindowEx returns); until then the default handling runs.
LRESULT CALLBACK classed_window_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    if (front_window_message(msg)) front_window_changed();
    // Stored ahead of the lookup below, so the handler already sees WM_NCCREATE itself.
    if (msg == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lparam);
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto handler = reinterpret_cast<plat_window_handler>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    intptr_t result = 0;
    if (handler && handler(msg, wparam, lparam, &result)) return result;
    return DefWindowProcA(hwnd, msg, wparam, lparam);
}

// The negative height puts row 0 at the top, so pixel (x, y) is at index y * width + x. Rows of
// 32-bit pixels need no padding.
BITMAPINFO top_down(int width, int height) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    return info;
}

}  // namespace

uintptr_t plat_native_window_create(const char* title, int width, int height, plat_window_handler handler) {
    // Set before the window exists, because CreateWindowExA already sends messages through
    // window_proc.
    s_handler = handler;
    WNDCLASSA wc{};
    wc.lpfnWndProc = window_proc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.lpszClassName = kClass;
    RegisterClassA(&wc);  // an existing class is fine
    RECT r{0, 0, width, height};
    // Grows the client size to the outer size. With borders of 8 pixels and a top edge of 31,
    // 640x480 becomes {-8, -31, 648, 488}, and the window is made 656x519.
    AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, FALSE);
    HWND hwnd = CreateWindowExA(0, kClass, title, WS_VISIBLE | WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                                r.right - r.left, r.bottom - r.top, nullptr, nullptr, wc.hInstance, nullptr);
    return reinterpret_cast<uintptr_t>(hwnd);
}

// A class that exists already keeps its first registration, so class_name must be one whose
// windows run classed_window_proc. The handler travels as the creation parameter; with a null one
// the default handling stays in force. Returns 0 when no window could be made.
uintptr_t plat_native_window_create_classed(const char* class_name, const char* title, int width, int height,
                                            plat_window_handler handler) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = classed_window_proc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.lpszClassName = class_name;
    RegisterClassA(&wc);  // from the second window on, the class exists already
    RECT r{0, 0, width, height};
    AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, FALSE);
    HWND hwnd = CreateWindowExA(0, class_name, title, WS_VISIBLE | WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                                r.right - r.left, r.bottom - r.top, nullptr, nullptr, wc.hInstance,
                                reinterpret_cast<void*>(handler));
    return reinterpret_cast<uintptr_t>(hwnd);
}

// Empties the queue without waiting for more. A WM_QUIT is removed here too and not reported, so a
// loop that has to end on quit uses plat_native_window_pump_quit.
void plat_native_window_pump() {
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
}

bool plat_native_window_pump_quit() {
    bool quit = false;
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        // Noted but not dispatched; the loop goes on so that messages still queued are handled
        // before the caller learns of the quit.
        if (m.message == WM_QUIT) {
            quit = true;
            continue;
        }
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
    return quit;
}

void plat_native_post_quit(int exit_code) {
    PostQuitMessage(exit_code);
}

// Only queues the message: the window's handler gets it at a later pump. False means it could not
// be queued.
bool plat_native_window_post(uintptr_t window, uint32_t msg, uintptr_t wparam, intptr_t lparam) {
    return PostMessageA(reinterpret_cast<HWND>(window), msg, wparam, lparam) != 0;
}

// picture must hold 640 * 480 = 307200 pixels. It is stretched over the whole client area without
// keeping its proportions.
void plat_native_window_blit(uintptr_t window, const uint32_t* picture) {
    HWND hwnd = reinterpret_cast<HWND>(window);
    RECT client;
    if (!GetClientRect(hwnd, &client)) return;
    HDC dc = GetDC(hwnd);
    if (!dc) return;
    BITMAPINFO info = top_down(640, 480);
    SetStretchBltMode(dc, HALFTONE);
    // A client rectangle starts at 0,0, so right and bottom are its width and height.
    StretchDIBits(dc, 0, 0, client.right, client.bottom, 0, 0, 640, 480, picture, &info, DIB_RGB_COLORS, SRCCOPY);
    GdiFlush();
    ReleaseDC(hwnd, dc);
}

// pixels holds width * height values with plain, not premultiplied, alpha in the top byte. They
// are blended over what the window shows at that moment, so a later blit paints over them.
void plat_native_window_overlay(uintptr_t window, const uint32_t* pixels, int width, int height, int x, int y) {
    HWND hwnd = reinterpret_cast<HWND>(window);
    HDC dc = GetDC(hwnd);
    if (!dc) return;
    HDC mem = CreateCompatibleDC(dc);
    BITMAPINFO info = top_down(width, height);
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(mem, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (dib && bits) {
        // AlphaBlend takes premultiplied colours.
        auto* out = static_cast<uint32_t*>(bits);
        for (int i = 0; i < width * height; i++) {
            uint32_t p = pixels[i], a = p >> 24;
            // Half-transparent 0x80FF4000 has a = 128, which gives r = 255 * 128 / 255 = 128 and g
            // = 64 * 128 / 255 = 32, so 0x80802000 is stored.
            uint32_t r = ((p >> 16) & 0xFF) * a / 255, g = ((p >> 8) & 0xFF) * a / 255, b = (p & 0xFF) * a / 255;
            out[i] = a << 24 | r << 16 | g << 8 | b;
        }
        HGDIOBJ old = SelectObject(mem, dib);
        // The constant alpha of 255 leaves the transparency to the pixels alone.
        BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
        GdiAlphaBlend(dc, x, y, width, height, mem, 0, 0, width, height, blend);
        SelectObject(mem, old);
    }
    if (dib) DeleteObject(dib);
    DeleteDC(mem);
    GdiFlush();
    ReleaseDC(hwnd, dc);
}

// Copies the client area into a DIB section, whose memory can be read directly. The outputs are
// written only on success; an empty client area, as a minimised window has, gives false.
bool plat_native_window_capture(uintptr_t window, std::vector<uint32_t>* pixels, int* width, int* height) {
    HWND hwnd = reinterpret_cast<HWND>(window);
    RECT client;
    if (!GetClientRect(hwnd, &client) || client.right <= 0 || client.bottom <= 0) return false;
    int w = client.right, h = client.bottom;
    HDC dc = GetDC(hwnd);
    if (!dc) return false;
    HDC mem = CreateCompatibleDC(dc);
    BITMAPINFO info = top_down(w, h);
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(mem, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    bool ok = false;
    if (dib && bits) {
        HGDIOBJ old = SelectObject(mem, dib);
        ok = BitBlt(mem, 0, 0, w, h, dc, 0, 0, SRCCOPY) != 0;
        // The batched copy must have reached the DIB before bits is read.
        GdiFlush();
        if (ok) {
            auto* src = static_cast<const uint32_t*>(bits);
            pixels->assign(src, src + static_cast<size_t>(w) * h);
            *width = w;
            *height = h;
        }
        SelectObject(mem, old);
    }
    if (dib) DeleteObject(dib);
    DeleteDC(mem);
    ReleaseDC(hwnd, dc);
    return ok;
}

// Puts the window above ordinary ones, in the top right corner of the work area, without
// activating it.
void plat_native_window_keep_in_view(uintptr_t window) {
    const HWND hwnd = reinterpret_cast<HWND>(window);
    RECT work{}, frame{};
    UINT flags = SWP_NOSIZE | SWP_NOACTIVATE;
    int x = 0, y = 0;
    if (SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0) && GetWindowRect(hwnd, &frame)) {
        // With a work area 1920 wide, an 800 pixel window goes to x = 1120. One of 2000 pixels
        // would start at -80 and is moved to the left edge, so its right side runs off instead.
        x = work.right - (frame.right - frame.left);
        y = work.top;
        if (x < work.left) x = work.left;
    } else {
        // There is no position to compute then, but the window still becomes topmost.
        flags |= SWP_NOMOVE;
    }
    SetWindowPos(hwnd, HWND_TOPMOST, x, y, 0, 0, flags);
}

void plat_native_window_destroy(uintptr_t window) {
    DestroyWindow(reinterpret_cast<HWND>(window));
}

namespace {

HWND as_hwnd(uintptr_t window) {
    return reinterpret_cast<HWND>(window);
}

void to_array(const RECT& r, int out[4]) {
    out[0] = r.left;
    out[1] = r.top;
    out[2] = r.right;
    out[3] = r.bottom;
}

// Windows reports 0 or 1 for the hardware's default rate, which is no figure in Hz; both come back
// as 0, meaning unknown.
int refresh_of(const wchar_t* device) {
    DEVMODEW dm{};
    dm.dmSize = sizeof dm;
    if (!EnumDisplaySettingsW(device, ENUM_CURRENT_SETTINGS, &dm)) return 0;
    return dm.dmDisplayFrequency >= 2 ? static_cast<int>(dm.dmDisplayFrequency) : 0;
}

}  // namespace

bool plat_native_window_available() {
    return true;
}

// Has to run before the first window is made. The newer functions are looked up at run time, so
// the program still loads where user32 lacks them. Returns the system DPI, or 0 when it cannot be
// asked.
int plat_native_dpi_setup() {
    HMODULE user = GetModuleHandleA("user32.dll");
    using set_context_fn = BOOL(WINAPI*)(HANDLE);
    using dpi_fn = UINT(WINAPI*)();
    auto set_context = user ? reinterpret_cast<set_context_fn>(
                                  reinterpret_cast<void*>(GetProcAddress(user, "SetProcessDpiAwarenessContext")))
                            : nullptr;
    // DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2
    if (!set_context || !set_context(reinterpret_cast<HANDLE>(static_cast<intptr_t>(-4)))) SetProcessDPIAware();
    // Asked after the awareness is set, because a process that is not DPI aware is told 96.
    auto system_dpi =
        user ? reinterpret_cast<dpi_fn>(reinterpret_cast<void*>(GetProcAddress(user, "GetDpiForSystem"))) : nullptr;
    return system_dpi ? static_cast<int>(system_dpi()) : 0;
}

bool plat_native_work_area(int* width, int* height) {
    RECT r{};
    if (!SystemParametersInfoA(SPI_GETWORKAREA, 0, &r, 0)) return false;
    *width = r.right - r.left;
    *height = r.bottom - r.top;
    return true;
}

// Turns a client size into the outer size of an overlapped window, which is what
// plat_native_resize takes.
void plat_native_adjust(int* width, int* height) {
    RECT r{0, 0, *width, *height};
    AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, FALSE);
    *width = r.right - r.left;
    *height = r.bottom - r.top;
}

// Mouse input then keeps coming to this window when the pointer leaves it, as a drag needs.
void plat_native_set_capture(uintptr_t window) {
    SetCapture(as_hwnd(window));
}

void plat_native_release_capture() {
    ReleaseCapture();
}

// 0 hides the cursor. The window classes have an arrow of their own that the default WM_SETCURSOR
// handling puts back, so a handler must deal with that message to keep it hidden.
void plat_native_set_cursor(int arrow) {
    SetCursor(arrow ? LoadCursor(nullptr, IDC_ARROW) : nullptr);
}

// Gives the restored rectangle even while the window is minimised or maximised. It is in workspace
// coordinates, so it belongs in plat_native_set_placement and not in plat_native_move, which takes
// screen coordinates.
bool plat_native_get_placement(uintptr_t window, int rect[4]) {
    WINDOWPLACEMENT wp{};
    wp.length = sizeof wp;
    if (!GetWindowPlacement(as_hwnd(window), &wp)) return false;
    to_array(wp.rcNormalPosition, rect);
    return true;
}

void plat_native_set_placement(uintptr_t window, const int rect[4]) {
    WINDOWPLACEMENT wp{};
    wp.length = sizeof wp;
    // Read first so that the fields not changed below go back as they were.
    if (!GetWindowPlacement(as_hwnd(window), &wp)) return;
    wp.rcNormalPosition = {rect[0], rect[1], rect[2], rect[3]};
    wp.showCmd = SW_SHOWNORMAL;
    SetWindowPlacement(as_hwnd(window), &wp);
}

// The frame follows the new style only after plat_native_frame_changed or plat_native_move, which
// both pass SWP_FRAMECHANGED. The call replaces the whole style, so WS_VISIBLE has to be part of
// both values.
void plat_native_set_style(uintptr_t window, int popup) {
    LONG_PTR style = popup ? (WS_POPUP | WS_VISIBLE) : (WS_VISIBLE | WS_OVERLAPPEDWINDOW);
    SetWindowLongPtrA(as_hwnd(window), GWL_STYLE, style);
}

void plat_native_frame_changed(uintptr_t window) {
    SetWindowPos(as_hwnd(window), nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
}

// Gives the whole monitor, taskbar included, in screen coordinates. Window 0, or one that touches
// no monitor, gets the primary.
bool plat_native_monitor_rect(uintptr_t window, int rect[4]) {
    HMONITOR monitor = window ? MonitorFromWindow(as_hwnd(window), MONITOR_DEFAULTTOPRIMARY)
                              : MonitorFromWindow(nullptr, MONITOR_DEFAULTTOPRIMARY);
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (!monitor || !GetMonitorInfoW(monitor, &info)) return false;
    to_array(info.rcMonitor, rect);
    return true;
}

// Takes edges, not a size: {100, 50, 740, 530} puts a 640x480 outer frame at 100,50.
void plat_native_move(uintptr_t window, const int rect[4]) {
    SetWindowPos(as_hwnd(window), nullptr, rect[0], rect[1], rect[2] - rect[0], rect[3] - rect[1],
                 SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
}

bool plat_native_is_iconic(uintptr_t window) {
    return IsIconic(as_hwnd(window)) != 0;
}

void plat_native_show(uintptr_t window, int how) {
    ShowWindow(as_hwnd(window), how);
}

void plat_native_resize(uintptr_t window, int width, int height) {
    SetWindowPos(as_hwnd(window), nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOOWNERZORDER);
}

// With no callback the timer arrives as WM_TIMER through the window's handler. Setting an id that
// is already running replaces that timer.
void plat_native_set_timer(uintptr_t window, uint32_t id, uint32_t ms) {
    SetTimer(as_hwnd(window), id, ms, nullptr);
}

// A WM_TIMER that is already queued can still arrive afterwards.
void plat_native_kill_timer(uintptr_t window, uint32_t id) {
    KillTimer(as_hwnd(window), id);
}

// Asks about the process and not the window, so any of its windows in front counts. There may be
// no foreground window at all while the focus is moving.
bool plat_native_in_foreground(uintptr_t) {
    HWND front = GetForegroundWindow();
    DWORD pid = 0;
    if (!front) return false;
    GetWindowThreadProcessId(front, &pid);
    return pid == GetCurrentProcessId();
}

bool plat_native_cursor_pos(int* x, int* y) {
    POINT p{};
    if (!GetCursorPos(&p)) return false;
    *x = p.x;
    *y = p.y;
    return true;
}

// The corners are converted to screen coordinates, the same ones the cursor position functions
// use.
bool plat_native_client_rect(uintptr_t window, int rect[4]) {
    RECT r{};
    if (!GetClientRect(as_hwnd(window), &r)) return false;
    POINT tl{r.left, r.top}, br{r.right, r.bottom};
    if (!ClientToScreen(as_hwnd(window), &tl) || !ClientToScreen(as_hwnd(window), &br)) return false;
    rect[0] = tl.x;
    rect[1] = tl.y;
    rect[2] = br.x;
    rect[3] = br.y;
    return true;
}

void plat_native_set_cursor_pos(int x, int y) {
    SetCursorPos(x, y);
}

// Tries the window's own monitor, then the default display; 0 when neither rate is known.
int plat_native_refresh_hz(uintptr_t window) {
    HMONITOR monitor = MonitorFromWindow(window ? as_hwnd(window) : nullptr, MONITOR_DEFAULTTOPRIMARY);
    MONITORINFOEXW info{};
    info.cbSize = sizeof info;
    int hz = 0;
    if (monitor && GetMonitorInfoW(monitor, &info)) hz = refresh_of(info.szDevice);
    if (!hz) hz = refresh_of(nullptr);
    return hz;
}
