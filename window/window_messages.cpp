// Message handling of the game window and its full-screen modes.
#include "window/window_messages.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <mutex>
#include <vector>

#include "input/pads.h"
#include "platform/system.h"
#include "runtime/env.h"
#include "runtime/exit_notices.h"
#include "window/display_modes.h"
#include "window/frame_copy.h"
#include "window/overlay_menu.h"

// Indexed by virtual-key code, 1 while held. Entries 1, 2 and 4 are the left, right and middle
// mouse buttons, filled by the button messages.
uint8_t s_key_down[256];
// Presses counted since the start: [0] left, [1] right. The click that activates the window is not
// counted.
std::atomic<int> xbox_fb_clicks[2];
std::atomic<int> xbox_fb_wheel;
// Above 0 hides the cursor over the client area, below 0 shows the arrow, and 0 hides it in full
// screen only.
int xbox_fb_hide_cursor;
std::atomic<int> xbox_hud_hidden;

namespace {

enum : uint32_t {
    WM_DESTROY = 0x02, WM_ACTIVATE = 0x06, WM_SETFOCUS = 0x07, WM_KILLFOCUS = 0x08, WM_CLOSE = 0x10,
    WM_QUERYENDSESSION = 0x11, WM_ENDSESSION = 0x16, WM_ACTIVATEAPP = 0x1C, WM_SETCURSOR = 0x20,
    WM_DISPLAYCHANGE = 0x7E, WM_KEYDOWN = 0x100, WM_KEYUP = 0x101, WM_SYSKEYDOWN = 0x104, WM_SYSKEYUP = 0x105,
    WM_TIMER = 0x113, WM_LBUTTONDOWN = 0x201, WM_LBUTTONUP = 0x202, WM_RBUTTONDOWN = 0x204, WM_RBUTTONUP = 0x205,
    WM_MBUTTONDOWN = 0x207, WM_MBUTTONUP = 0x208, WM_MOUSEWHEEL = 0x20A, WM_CAPTURECHANGED = 0x215,
};
// The names after VK_F8 count on from 0x77, so VK_F9 is 0x78 and VK_F12 is 0x7B; keep them in
// order.
enum : uint32_t { VK_RETURN = 0x0D, VK_SNAPSHOT = 0x2C, VK_F8 = 0x77, VK_F9, VK_F10, VK_F11, VK_F12 };
constexpr uint32_t WA_CLICKACTIVE = 2, HTCLIENT = 1;

// The mode in force: 0 windowed, 1 borderless, 2 exclusive.
int s_fs;
// The last full-screen kind asked for, never 0, so F11 and Alt+Enter know which one to return to.
int s_fs_kind = 1;
// The rectangle to restore when going back to windowed. It is read only on leaving windowed mode;
// a switch between kinds 1 and 2 must not replace it with the monitor's.
fb_rect s_fs_saved;
// The kind back_timer switches to; 0 means stay as is.
int s_fs_back_kind;
int s_swallow_click;
// Wheel movement short of a full notch, carried to the next message; between messages it lies
// within -119 to 119.
int s_wheel_rest;
// 1 once the cursor has been centred, so that its next offset from the centre is real movement.
std::atomic<int> s_rel_primed;
int s_focus_logs, s_release_logs, s_keydown_logs, s_trace_logs;

void no_op() {}
void no_cursor(int) {}
fb_rect no_rect() {
    return {};
}
void no_rect_set(const fb_rect&) {}
void no_int(int) {}
bool no_bool() {
    return false;
}
void no_size(int, int) {}
void same_size(int*, int*) {}
void no_timer(uint32_t, uint32_t) {}
void no_kill(uint32_t) {}
// Unlike its neighbours this one must act even without a window, because end_now relies on the
// process ending.
void end_process(int code) {
    plat_exit_now(code);
}
uintptr_t no_window() {
    return 0;
}
bool no_point(int*, int*) {
    return false;
}
bool no_client(fb_rect*) {
    return false;
}
bool no_post(uint32_t, uintptr_t, intptr_t) {
    return false;
}
bool no_message(fb_message*) {
    return false;
}
void no_default(const fb_message&) {}
void no_blit(const uint32_t*) {}

// No window yet (or none on this host): nothing to capture, move or show.
const fb_window_services kHeadless = {
    .set_capture = no_op,
    .release_capture = no_op,
    .set_cursor = no_cursor,
    .get_placement = no_rect,
    .set_placement = no_rect_set,
    .set_style = no_int,
    .frame_changed = no_op,
    .monitor_rect = no_rect,
    .move = no_rect_set,
    .is_iconic = no_bool,
    .show = no_int,
    .resize = no_size,
    .adjust = same_size,
    .set_timer = no_timer,
    .kill_timer = no_kill,
    .in_foreground = no_bool,
    .exit_process = end_process,
    .self = no_window,
    .cursor_pos = no_point,
    .client_rect = no_client,
    .set_cursor_pos = no_size,
    .post = no_post,
    .next_message = no_message,
    .default_handler = no_default,
    .blit = no_blit,
};

// Lets go of all keys, since a key released while another window has the focus sends its key-up
// there and would stay held here. With `keep_buttons` the three mouse buttons keep their state.
void release_keys(bool keep_buttons) {
    for (int k = 0; k < 256; k++)
        if (!keep_buttons || (k != 1 && k != 2 && k != 4)) s_key_down[k] = 0;
}

void cover_monitor() {
    g_fb_window.move(g_fb_window.monitor_rect());
}

// Both streams are flushed first, so the log is written out before the notices run and the process
// ends.
[[noreturn]] void end_now() {
    fflush(stdout);
    fflush(stderr);
    mk_exit_notices_run();
    g_fb_window.exit_process(0);
    plat_exit_now(0);  // a replaced exit that returned
}

uint16_t low(uintptr_t v) {
    return static_cast<uint16_t>(v & 0xFFFF);
}

fb_reply handled(intptr_t result = 0) {
    return {true, result};
}
constexpr fb_reply kDefault{false, 0};

fb_reply key_down(uint32_t msg, uint32_t vk, intptr_t lparam) {
    // Bit 30 tells that the key was already down, so this is false for the repeats of a held key.
    bool first = !(lparam & (intptr_t{1} << 30));
    // Repeats are taken too but do nothing: the default handler would answer F10 by entering the
    // window's menu mode.
    if (vk == VK_F10) {
        if (first) xbox_GfxMenuKey(VK_F10);
        return handled();
    }
    // Shortcuts act on the first press only; otherwise holding F11 would flip the mode at each
    // repeat.
    if (first) {
        if (vk == VK_F9) {
            int hidden = !xbox_hud_hidden.load();
            xbox_hud_hidden.store(hidden);
            mk_dbg("  [FBWIN] F9: the HUD %s\n", hidden ? "hidden" : "shown");
            return handled();
        }
        if (vk == VK_F8 || vk == VK_F12 || vk == VK_SNAPSHOT) {
            fb_screenshot();
            return handled();
        }
        // Alt+Enter arrives as WM_SYSKEYDOWN. Enter alone comes as WM_KEYDOWN and goes on to the
        // game as a normal key.
        if (vk == VK_F11 || (vk == VK_RETURN && msg == WM_SYSKEYDOWN)) {
            fb_set_fullscreen(s_fs ? 0 : s_fs_kind);
            return handled();
        }
    }
    if (vk < 256) s_key_down[vk] = 1;
    if (s_keydown_logs < 3) {
        s_keydown_logs++;
        mk_dbg("  [FBWIN] key down vk=0x%02X\n", vk);
    }
    if (mk_getenv("VAVODO_KEY_TRACE") && s_trace_logs < 40) {
        s_trace_logs++;
        mk_dbg("  [KEY] down vk=0x%02X\n", vk);
    }
    // System keys are recorded and still passed on, so that Windows can act on combinations such
    // as Alt+F4.
    return msg == WM_SYSKEYDOWN ? kDefault : handled();
}

void button_up(int entry) {
    s_key_down[entry] = 0;
    // The capture is held until the last button is up: with left and right down, releasing left
    // leaves entry 2 set and the drag goes on.
    if (!s_key_down[1] && !s_key_down[2] && !s_key_down[4]) g_fb_window.release_capture();
}

// Exclusive mode gives up its display mode and minimizes when the program loses the foreground,
// and takes both back on return. Borderless only gets the refresh timer.
void activate_app(bool active) {
    if (!active) release_keys(false);
    if (!s_fs) return;
    if (active) {
        if (!mk_getenv("VAVODO_NO_FS_REFRESH")) g_fb_window.set_timer(FB_TIMER_REFRESH, 1200);
        if (s_fs == 2) {
            if (g_fb_window.is_iconic()) g_fb_window.show(FB_SHOW_RESTORE);
            if (fb_mode_wanted() != 1) fb_mode_apply(1);
            // Comes after the mode change, since cover_monitor reads the monitor's rectangle when
            // called.
            cover_monitor();
        }
    } else if (s_fs == 2 && fb_mode_wanted() != 0) {
        fb_mode_apply(0);
        g_fb_window.show(FB_SHOW_MINIMIZE);
    }
}

void refresh_timer() {
    // Windows timers repeat until killed; this makes it fire once per activation.
    g_fb_window.kill_timer(FB_TIMER_REFRESH);
    if (!s_fs || g_fb_window.is_iconic() || !g_fb_window.in_foreground()) return;
    int back = s_fs;
    if (s_fs == 2 && !mk_getenv("VAVODO_FS_BACK_EXCLUSIVE")) back = 0;
    mk_dbg("  [FBWIN] back in the game: full screen set again (%s%s)\n", s_fs == 2 ? "exclusive" : "borderless",
           back ? "" : "; borderless from now on, this session");
    // fb_set_fullscreen ignores the kind already in force, so the refresh goes through the other
    // kind. From exclusive (2) it goes to 1 and by default stays there with `back` 0; from
    // borderless (1) it goes to 2, and back_timer returns to 1 after 700 ms.
    fb_set_fullscreen(s_fs == 2 ? 1 : 2);
    s_fs_back_kind = back;
    if (back) g_fb_window.set_timer(FB_TIMER_BACK, 700);
}

void back_timer() {
    g_fb_window.kill_timer(FB_TIMER_BACK);
    // If the player went windowed within the 700 ms, s_fs is 0 and the switch back is dropped.
    if (s_fs && s_fs_back_kind && s_fs_back_kind != s_fs) fb_set_fullscreen(s_fs_back_kind);
    s_fs_back_kind = 0;
}

// `width` and `height` are the client area; `adjust` turns them into the outer size that the
// placement and the resize need.
void window_size(int width, int height) {
    int w = width, h = height;
    g_fb_window.adjust(&w, &h);
    // In full screen only the saved rectangle changes, and it takes effect on the return to
    // windowed. With left at 100 and an outer width of 1296, right becomes 1396.
    if (s_fs) {
        s_fs_saved.right = s_fs_saved.left + w;
        s_fs_saved.bottom = s_fs_saved.top + h;
    } else {
        g_fb_window.show(FB_SHOW_RESTORE);
        g_fb_window.resize(w, h);
    }
    mk_dbg("  [FBWIN] window size %dx%d%s\n", width, height, s_fs ? " (when windowed)" : "");
}

}  // namespace

// Starts with the do-nothing table, so calls made before a back-end fills it find a function in
// every slot.
fb_window_services g_fb_window = kHeadless;

// Runs one of three transitions: full screen to full screen, windowed to full screen, or back to
// windowed. Other threads go through xbox_FramebufferSetFullscreen, which posts a message instead.
void fb_set_fullscreen(int kind) {
    if (kind) s_fs_kind = kind;
    if (kind == s_fs) return;
    // The popup style and the saved rectangle are already in place, so only the display mode and
    // the covering change.
    if (s_fs && kind) {
        s_fs = kind;
        fb_mode_apply(kind == 2 ? 1 : 0);
        cover_monitor();
        mk_dbg("  [FBWIN] %s full screen\n", kind == 2 ? "exclusive" : "borderless");
    } else if (kind) {
        // Must come before the style change and the move, or the full-screen rectangle would be
        // saved as the windowed one.
        s_fs_saved = g_fb_window.get_placement();
        if (kind == 2) fb_mode_apply(1);
        g_fb_window.set_style(1);
        cover_monitor();
        // Set after the move: a WM_DISPLAYCHANGE handled before this line still sees windowed mode
        // and moves nothing.
        s_fs = kind;
        mk_dbg("  [FBWIN] %s\n", kind == 2 ? "exclusive full screen" : "full screen");
    } else {
        fb_mode_apply(0);
        g_fb_window.set_style(0);
        // The placement follows the return of the display mode and the style, so the window is put
        // back on the desktop with its frame.
        g_fb_window.set_placement(s_fs_saved);
        g_fb_window.frame_changed();
        s_fs = 0;
        mk_dbg("  [FBWIN] %s\n", "windowed");
    }
    fflush(stderr);
}

fb_reply fb_wndproc(uint32_t msg, uintptr_t wparam, intptr_t lparam) {
    switch (msg) {
    case WM_CLOSE:
    case WM_DESTROY:
        // Only a running window ends the process. The flag is cleared below before the exit, so a
        // further close or destroy goes to the default handler.
        if (s_fb_running.load() != 1) return kDefault;
        mk_dbg("[EXIT] game window closed (%s)\n", msg == WM_CLOSE ? "close" : "destroy");
        xbox_InputStopRumble();
        s_fb_running.exchange(0);
        end_now();
    case WM_ENDSESSION:
        // Zero means that the session is not ending after all.
        if (!wparam) return kDefault;
        [[fallthrough]];
    case WM_QUERYENDSESSION:
        mk_dbg("[EXIT] Windows is ending the session\n");
        end_now();
    case WM_ACTIVATE:
    case WM_SETFOCUS: {
        const char* what = msg == WM_SETFOCUS ? "window has keyboard focus"
                           : low(wparam)      ? "window activated"
                                              : "window deactivated";
        if (s_focus_logs < 6) {
            s_focus_logs++;
            mk_dbg("  [FBWIN] %s\n", what);
        }
        // Remembers that this activation came from a mouse click, so the button press that follows
        // is not taken as a click in the game.
        if (msg == WM_ACTIVATE && low(wparam) == WA_CLICKACTIVE) s_swallow_click = 1;
        // Mouse buttons survive a change of activation here; WM_KILLFOCUS and the loss of the
        // whole program's activation clear them as well.
        release_keys(true);
        if (s_release_logs < 20) {
            s_release_logs++;
            mk_dbg("  [FBWIN] %s: the keys let go\n", msg == WM_SETFOCUS ? "focus back"
                                                      : low(wparam)      ? "activated"
                                                                         : "deactivated");
        }
        return kDefault;
    }
    case WM_KILLFOCUS:
        release_keys(false);
        return handled();
    case WM_ACTIVATEAPP:
        activate_app(wparam != 0);
        return kDefault;
    case WM_SETCURSOR:
        // The low word says which part of the window the cursor is over; outside the client area
        // the default handler keeps its sizing arrows.
        if (low(static_cast<uintptr_t>(lparam)) != HTCLIENT) return kDefault;
        if (xbox_fb_hide_cursor > 0 || (xbox_fb_hide_cursor == 0 && s_fs)) {
            g_fb_window.set_cursor(0);
            // The result 1 stops Windows from setting a cursor of its own afterwards.
            return handled(1);
        }
        if (xbox_fb_hide_cursor < 0) {
            g_fb_window.set_cursor(1);
            return handled(1);
        }
        return kDefault;
    case WM_DISPLAYCHANGE:
        if (s_fs && !g_fb_window.is_iconic()) cover_monitor();
        // The centre may have moved with the display, and an offset measured from the new one
        // would read as a sudden jump.
        s_rel_primed.store(0);
        return kDefault;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        return key_down(msg, static_cast<uint32_t>(wparam), lparam);
    case WM_KEYUP:
    case WM_SYSKEYUP:
        // Swallowed like the press, so the default handler sees neither half of F10.
        if (wparam == VK_F10) return handled();
        if (wparam < 256) s_key_down[wparam] = 0;
        return msg == WM_SYSKEYUP ? kDefault : handled();
    case WM_LBUTTONDOWN:
        if (s_swallow_click) {
            s_swallow_click = 0;
            return handled();
        }
        xbox_fb_clicks[0].fetch_add(1);
        s_key_down[1] = 1;
        // With the capture the button-up arrives even when the cursor has left the window, so the
        // button cannot stay held.
        g_fb_window.set_capture();
        return handled();
    case WM_RBUTTONDOWN:
        xbox_fb_clicks[1].fetch_add(1);
        s_key_down[2] = 1;
        g_fb_window.set_capture();
        return handled();
    case WM_MBUTTONDOWN:
        s_key_down[4] = 1;
        g_fb_window.set_capture();
        return handled();
    case WM_LBUTTONUP:
        button_up(1);
        return handled();
    case WM_RBUTTONUP:
        button_up(2);
        return handled();
    case WM_MBUTTONUP:
        button_up(4);
        return handled();
    case WM_CAPTURECHANGED:
        // `lparam` is the window gaining the capture. When it is another one, the button-ups will
        // go there, so the buttons are let go now.
        if (static_cast<uintptr_t>(lparam) != g_fb_window.self()) s_key_down[1] = s_key_down[2] = s_key_down[4] = 0;
        return handled();
    case WM_MOUSEWHEEL:
        // The high word is a signed distance, 120 to a notch, so the cast must keep the sign. Fine
        // wheels send less: three messages of 50 add up to 150, which counts one notch and leaves
        // 30.
        s_wheel_rest += static_cast<int16_t>((wparam >> 16) & 0xFFFF);
        while (s_wheel_rest >= 120) {
            xbox_fb_wheel.fetch_add(1);
            s_wheel_rest -= 120;
        }
        while (s_wheel_rest <= -120) {
            xbox_fb_wheel.fetch_sub(1);
            s_wheel_rest += 120;
        }
        return handled();
    case WM_TIMER:
        if (wparam == FB_TIMER_REFRESH) {
            refresh_timer();
            return handled();
        }
        if (wparam == FB_TIMER_BACK) {
            back_timer();
            return handled();
        }
        return kDefault;
    case FB_MSG_FULLSCREEN:
        // `lparam` 1 comes from xbox_FramebufferFsModeChanged: the kind stays, and exclusive mode
        // applies its display mode anew. Otherwise `wparam` is the kind to switch to.
        if (lparam == 1) {
            if (s_fs == 2) {
                fb_mode_apply(1);
                cover_monitor();
            }
        } else {
            fb_set_fullscreen(static_cast<int>(wparam));
        }
        return handled();
    case FB_MSG_WINDOW_SIZE:
        window_size(static_cast<int>(wparam), static_cast<int>(lparam));
        return handled();
    case FB_MSG_COVER:
        if (s_fs && !g_fb_window.is_iconic()) cover_monitor();
        return handled();
    default:
        return kDefault;
    }
}

void xbox_FramebufferSetFullscreen(int kind) {
    // A handle of 0 means there is no window to post to, so the request is dropped.
    if (!g_fb_window.self()) return;
    int clamped = kind < 0 ? 0 : kind > 2 ? 1 : kind;
    g_fb_window.post(FB_MSG_FULLSCREEN, static_cast<uintptr_t>(clamped), 0);
}

void xbox_FramebufferFsModeChanged() {
    if (g_fb_window.self()) g_fb_window.post(FB_MSG_FULLSCREEN, 2, 1);
}

void xbox_FramebufferSetWindowSize(int width, int height) {
    // Sizes below 160 x 120 are ignored, not raised to the minimum.
    if (height >= 120 && width >= 160 && g_fb_window.self())
        g_fb_window.post(FB_MSG_WINDOW_SIZE, static_cast<uintptr_t>(width), height);
}

int xbox_FramebufferMouse(float* x, float* y) {
    int sx = 0, sy = 0;
    fb_rect client{};
    if (!g_fb_window.self() || !g_fb_window.cursor_pos(&sx, &sy) || !g_fb_window.client_rect(&client)) return 0;
    int w = client.right - client.left, h = client.bottom - client.top;
    // An empty client area would divide by zero below.
    if (w <= 0 || h <= 0) return 0;
    // The outputs are written for a cursor outside too, so they can fall below 0 or above 1; the
    // result tells the cases apart. In a client 640 wide, column 0 gives 0.5 / 640, about 0.0008.
    int cx = sx - client.left, cy = sy - client.top;
    *x = (static_cast<float>(cx) + 0.5f) / static_cast<float>(w);
    *y = (static_cast<float>(cy) + 0.5f) / static_cast<float>(h);
    return cx >= 0 && cx < w && cy >= 0 && cy < h ? 1 : 0;
}

int xbox_FramebufferMouseDelta(int* dx, int* dy, int* client_w, int* client_h) {
    *dx = *dy = 0;
    fb_rect client{};
    if (!g_fb_window.self() || !g_fb_window.client_rect(&client)) return 0;
    int w = client.right - client.left, h = client.bottom - client.top;
    if (w <= 0 || h <= 0) return 0;
    *client_w = w;
    *client_h = h;
    int centre_x = client.left + w / 2, centre_y = client.top + h / 2;
    // Warp to the part of the client area that is on the monitor.
    fb_rect m = g_fb_window.monitor_rect();
    // Clips the client area to the monitor. With a monitor from 0 to 1920 and a client from 1600
    // to 2240, the plain centre 1920 is off the screen; the clipped one is (1600 + 1920) / 2 =
    // 1760.
    int l = std::max(m.left, client.left), t = std::max(m.top, client.top);
    int r = std::min(m.right, client.right), b = std::min(m.bottom, client.bottom);
    // Without any overlap the plain centre of the client area stays.
    if (l < r && t < b) {
        centre_x = (l + r) / 2;
        centre_y = (t + b) / 2;
    }
    int sx = 0, sy = 0;
    if (!g_fb_window.cursor_pos(&sx, &sy)) return 0;
    // On the first call the cursor may be anywhere, so the movement stays 0 and only the warp
    // below happens.
    if (s_rel_primed.load()) {
        *dx = sx - centre_x;
        *dy = sy - centre_y;
    }
    s_rel_primed.store(1);
    if (sx != centre_x || sy != centre_y) g_fb_window.set_cursor_pos(centre_x, centre_y);
    return 1;
}

void xbox_FramebufferMouseRelease() {
    s_rel_primed.store(0);
}

int xbox_FramebufferKeyDown(uint32_t vk) {
    return vk < 256 && s_key_down[vk] ? 1 : 0;
}

void xbox_FramebufferKeyClear(uint32_t vk) {
    if (vk < 256) s_key_down[vk] = 0;
}

int xbox_FramebufferIsFullscreen() {
    return s_fs;
}

int fb_fullscreen_kind() {
    return s_fs_kind;
}

void fb_window_reset_for_tests() {
    memset(s_key_down, 0, sizeof s_key_down);
    xbox_fb_clicks[0] = xbox_fb_clicks[1] = 0;
    xbox_fb_wheel = 0;
    xbox_fb_hide_cursor = 0;
    xbox_hud_hidden = 0;
    s_fs = 0;
    s_fs_kind = 1;
    s_fs_saved = {};
    s_fs_back_kind = 0;
    s_swallow_click = 0;
    s_wheel_rest = 0;
    s_rel_primed = 0;
    s_focus_logs = s_release_logs = s_keydown_logs = s_trace_logs = 0;
    g_fb_window = kHeadless;
}

void fb_loop_iteration() {
    fb_message m{};
    // Messages are drained first, so the picture is drawn with the mode and size they have set.
    while (g_fb_window.next_message(&m))
        if (!fb_wndproc(m.msg, m.wparam, m.lparam).handled) g_fb_window.default_handler(m);
    // Null means there is nothing to draw this turn.
    if (const uint32_t* picture = fb_present_step()) g_fb_window.blit(picture);
    fb_dump_step();
}

namespace {

// Guards the queue and the picture, as posts may come from other threads than the one that reads
// and blits.
std::mutex s_headless_lock;
std::deque<fb_message> s_headless_queue;
std::vector<uint32_t> s_headless_picture;
fb_rect s_headless_placement{0, 0, 1224, 918};

}  // namespace

void fb_headless_install() {
    {
        std::lock_guard<std::mutex> hold(s_headless_lock);
        s_headless_queue.clear();
        s_headless_picture.clear();
    }
    // Services not replaced below keep their do-nothing version; without a cursor position, for
    // example, both mouse functions return 0.
    g_fb_window = kHeadless;
    // Any handle but 0 lets the posted requests through their check for a window.
    g_fb_window.self = [] { return uintptr_t{1}; };
    g_fb_window.monitor_rect = [] { return fb_rect{0, 0, 1920, 1080}; };
    g_fb_window.get_placement = [] { return s_headless_placement; };
    g_fb_window.set_placement = [](const fb_rect& r) { s_headless_placement = r; };
    g_fb_window.in_foreground = [] { return true; };
    g_fb_window.post = [](uint32_t msg, uintptr_t w, intptr_t l) {
        std::lock_guard<std::mutex> hold(s_headless_lock);
        s_headless_queue.push_back({msg, w, l});
        return true;
    };
    g_fb_window.next_message = [](fb_message* out) {
        std::lock_guard<std::mutex> hold(s_headless_lock);
        if (s_headless_queue.empty()) return false;
        *out = s_headless_queue.front();
        s_headless_queue.pop_front();
        return true;
    };
    g_fb_window.blit = [](const uint32_t* picture) {
        std::lock_guard<std::mutex> hold(s_headless_lock);
        // A copy a frame, 1.2 MB: memcpy, since the address sanitizer's
        // memmove (what assign calls) copies a byte at a time.
        s_headless_picture.resize(FB_WIDTH * FB_HEIGHT);
        std::memcpy(s_headless_picture.data(), picture, FB_WIDTH * FB_HEIGHT * sizeof(uint32_t));
    };
}

void fb_headless_overlay(const uint32_t* pixels, int width, int height, int x, int y) {
    std::lock_guard<std::mutex> hold(s_headless_lock);
    if (s_headless_picture.empty() || !pixels) return;
    for (int row = 0; row < height; row++) {
        int py = y + row;
        // Rows and columns outside the picture are skipped, so `x` and `y` may be negative or
        // reach past the edge.
        if (py < 0 || py >= FB_HEIGHT) continue;
        for (int col = 0; col < width; col++) {
            int px = x + col;
            if (px < 0 || px >= FB_WIDTH) continue;
            uint32_t over = pixels[static_cast<size_t>(row) * width + col], a = over >> 24;
            uint32_t& under = s_headless_picture[static_cast<size_t>(py) * FB_WIDTH + px];
            uint32_t out = 0;
            for (int shift = 0; shift < 24; shift += 8) {
                uint32_t o = (over >> shift) & 0xFF, u = (under >> shift) & 0xFF;
                // Mixes one colour channel by the overlay's alpha: 200 over 100 at alpha 128 gives
                // (200 * 128 + 100 * 127) / 255 = 150. The top byte of the result stays 0.
                out |= ((o * a + u * (255 - a)) / 255) << shift;
            }
            under = out;
        }
    }
}

// The pointer leads to the live buffer, not to a copy, so the next blit or overlay changes what it
// shows.
const uint32_t* fb_headless_picture() {
    std::lock_guard<std::mutex> hold(s_headless_lock);
    return s_headless_picture.empty() ? nullptr : s_headless_picture.data();
}
