// The game window's thread, its start and its end.
#include "window/game_window.h"

#include <lodepng.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>
#include <vector>

#include "input/input_host.h"
#include "input/pads.h"
#include "kernel/upper_hooks.h"
#include "platform/system.h"
#include "platform/window_native.h"
#include "runtime/env.h"
#include "runtime/exit_notices.h"
#include "runtime/service_threads.h"
#include "window/frame_copy.h"
#include "window/overlay_menu.h"
#include "window/window_messages.h"
#include "window/window_size.h"

// Runs the game window on its own detached thread, from the first start request to the end of the
// process. fb_window_start claims s_fb_running and starts fb_thread, which measures the scaling,
// makes a host or headless window and loops until the flag leaves 1. Window calls go through the
// g_fb_window table, so the loop is the same for both kinds of window. Order matters: scaling
// before the window, the table before the handle is published, and the exit notices before the
// process ends.
int fb_dpi_scale100 = 100;

namespace {

std::atomic<uintptr_t> s_fb_hwnd;
// The service lambdas capture nothing; they find their window here.
std::atomic<uintptr_t> s_native;  // the host's window, when there is one
std::atomic<int> s_stop;           // tests: leave the loop without ending the process
bool s_force_headless;             // tests: the headless window even where the host has one
std::atomic<int> s_dpi_done;  // the DPI set-up ran (once per process)

// Turns the exception of a failed thread start into false. Nobody joins the thread; it lasts until
// its body returns or the process ends.
bool start_detached(void (*body)()) {
    try {
        std::thread(body).detach();
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

void sleep_real(uint32_t ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

bool (*s_start_thread)(void (*)()) = start_detached;
void (*s_sleep)(uint32_t) = sleep_real;

bool route(uint32_t msg, uintptr_t wparam, intptr_t lparam, intptr_t* result) {
    // The result is filled in even when the message was not handled; the return value tells the
    // host which it was.
    fb_reply reply = fb_wndproc(msg, wparam, lparam);
    *result = reply.result;
    return reply.handled;
}

uintptr_t native() {
    return s_native.load();
}

fb_rect rect_of(const int r[4]) {
    return {r[0], r[1], r[2], r[3]};
}

// The window services over the host's window.
void install_native(uintptr_t window) {
    s_native.store(window);
    // Starts from the present table, so services not replaced below, such as exit_process, keep
    // their functions.
    fb_window_services w = g_fb_window;
    w.set_capture = [] { plat_native_set_capture(native()); };
    w.release_capture = [] { plat_native_release_capture(); };
    w.set_cursor = [](int arrow) { plat_native_set_cursor(arrow); };
    w.get_placement = [] {
        int r[4] = {};
        // Zeroed first, so a value the host does not fill in reads as 0.
        plat_native_get_placement(native(), r);
        return rect_of(r);
    };
    w.set_placement = [](const fb_rect& rect) {
        int r[4] = {rect.left, rect.top, rect.right, rect.bottom};
        plat_native_set_placement(native(), r);
    };
    w.set_style = [](int popup) { plat_native_set_style(native(), popup); };
    w.frame_changed = [] { plat_native_frame_changed(native()); };
    w.monitor_rect = [] {
        int r[4] = {};
        plat_native_monitor_rect(native(), r);
        return rect_of(r);
    };
    w.move = [](const fb_rect& rect) {
        int r[4] = {rect.left, rect.top, rect.right, rect.bottom};
        plat_native_move(native(), r);
    };
    w.is_iconic = [] { return plat_native_is_iconic(native()); };
    w.show = [](int how) { plat_native_show(native(), how); };
    w.resize = [](int width, int height) { plat_native_resize(native(), width, height); };
    w.adjust = [](int* width, int* height) { plat_native_adjust(width, height); };
    w.set_timer = [](uint32_t id, uint32_t ms) { plat_native_set_timer(native(), id, ms); };
    w.kill_timer = [](uint32_t id) { plat_native_kill_timer(native(), id); };
    w.in_foreground = [] { return plat_native_in_foreground(native()); };
    w.self = [] { return native(); };
    w.cursor_pos = [](int* x, int* y) { return plat_native_cursor_pos(x, y); };
    w.client_rect = [](fb_rect* rect) {
        int r[4] = {};
        // On failure the caller's rectangle stays untouched.
        if (!plat_native_client_rect(native(), r)) return false;
        *rect = rect_of(r);
        return true;
    };
    w.set_cursor_pos = [](int x, int y) { plat_native_set_cursor_pos(x, y); };
    w.post = [](uint32_t msg, uintptr_t wparam, intptr_t lparam) {
        return plat_native_window_post(native(), msg, wparam, lparam);
    };
    // The host's queue hands every message to the handler itself.
    w.next_message = [](fb_message*) {
        // Messages reach fb_wndproc through route during this call, so there is none left to
        // return.
        plat_native_window_pump();
        return false;
    };
    w.default_handler = [](const fb_message&) {};
    w.blit = [](const uint32_t* picture) { plat_native_window_blit(native(), picture); };
    g_fb_window = w;
}

void dpi_setup() {
    if (mk_getenv("VAVODO_DPI_UNAWARE")) return;
    int dpi = plat_native_dpi_setup();
    // 96 dots per inch is 100 percent: 120 gives 125 and 144 gives 150. A value outside 96 to 960
    // is ignored and the scale stays as it was.
    if (dpi >= 96 && dpi <= 960) fb_dpi_scale100 = dpi * 100 / 96;
    if (fb_dpi_scale100 != 100) mk_dbg("  [FBWIN] display scaling %d%%: the window in real pixels\n", fb_dpi_scale100);
}

// Makes the window; false when the host's window could not be made.
bool make_window() {
    if (s_force_headless || !plat_native_window_available()) {
        fb_headless_install();
        return true;
    }
    // Stand in when the host leaves the work area unset.
    int work_w = 1920, work_h = 1080;
    plat_native_work_area(&work_w, &work_h);
    int w = 0, h = 0;
    fb_client_size(mk_getenv("VAVODO_WINDOW_SIZE"), mk_getenv("VAVODO_ASPECT"), work_w, work_h, fb_dpi_scale100, &w,
                   &h);
    const char* title = mk_getenv("VAVODO_WINDOW_TITLE");
    // route is handed over before install_native runs, so a message delivered while the window is
    // being created meets the table as it was before.
    uintptr_t window = plat_native_window_create(title ? title : "Kelvane - Framebuffer", w, h, route);
    if (!window) return false;
    install_native(window);
    return true;
}

void alttab_body() {
    // A thread body takes no argument, so the delay is read here; text that is not a number gives
    // 0.
    const char* v = mk_getenv("VAVODO_TEST_ALTTAB");
    fb_alttab_test(v ? static_cast<uint32_t>(strtoul(v, nullptr, 10)) : 0);
}

}  // namespace

int fb_window_start() {
    if (!mk_getenv("VAVODO_FB_WINDOW")) return 0;
    int idle = 0;
    // Only one caller changes 0 to 1 and starts the thread. For the others the failed exchange
    // puts the current value in idle, so they return 1 while the window runs or is being made.
    if (!s_fb_running.compare_exchange_strong(idle, 1)) return idle;
    if (!s_start_thread(fb_thread)) {
        // Back to 0 so that a later call can try again.
        s_fb_running.store(0);
        return 0;
    }
    return 1;
}

void fb_thread() {
    xbox_UnpinServiceThread();
    // Before make_window, which sizes the window by the scale. The exchange keeps a second thread,
    // started after a failed first one, from repeating it.
    if (!s_dpi_done.exchange(1)) dpi_setup();
    if (!make_window()) {
        mk_dbg("  [FBWIN] the game window could not be made\n");
        // Stops the frame copies and lets a later fb_window_start try again.
        s_fb_running.store(0);
        return;
    }
    // Published only now, so whoever sees a handle also finds the table filled in.
    s_fb_hwnd.store(g_fb_window.self());
    // Only the first character counts, and only 1 or 2 is taken; anything else leaves the window
    // as it was made.
    if (const char* fs = mk_getenv("VAVODO_FULLSCREEN"); fs && (fs[0] == '1' || fs[0] == '2'))
        fb_set_fullscreen(fs[0] - '0');
    // On a thread of its own, because the script sleeps for seconds and would stall the message
    // loop.
    if (mk_getenv("VAVODO_TEST_ALTTAB")) s_start_thread(alttab_body);
    mk_dbg("  [FBWIN] framebuffer window open (%ux%u)\n", 640u, 480u);
    while (s_fb_running.load() == 1 && !s_stop.load()) {
        fb_loop_iteration();
        // Limits the loop to about 60 rounds a second.
        s_sleep(16);
    }
    // A test's stop leaves the process alive and s_fb_running at 1.
    if (s_stop.load()) return;
    mk_dbg("[EXIT] the game window's loop ended: the game ends with it\n");
    fflush(stdout);
    fflush(stderr);
    mk_exit_notices_run();
    // The table's function may be a test's and return; the next call then ends the process.
    g_fb_window.exit_process(0);
    plat_exit_now(0);
}

void fb_alttab_test(uint32_t delay_ms) {
    s_sleep(delay_ms);
    for (int i = 0; i < 2; i++) {
        mk_dbg("  [FBWIN] test: leaving the game\n");
        // Posted, not called, so the window thread handles it like a real switch. wParam 0 means
        // the program loses the foreground, 1 that it gets it back.
        g_fb_window.post(0x1C, 0, 0);  // WM_ACTIVATEAPP
        s_sleep(3000);
        mk_dbg("  [FBWIN] test: back to the game\n");
        g_fb_window.post(0x1C, 1, 0);
        s_sleep(6000);
    }
}

uintptr_t xbox_FramebufferHwnd() {
    return s_fb_hwnd.load();
}

void xbox_FramebufferRequestClose() {
    mk_dbg("[EXIT] Exit chosen in the main menu\n");
    fflush(stdout);
    fflush(stderr);
    // Before the process goes, so the pads are not left shaking.
    xbox_InputStopRumble();
    // The render thread tests this flag on each flip, so no further frame copy starts.
    s_fb_running.store(0);
    mk_exit_notices_run();
    g_fb_window.exit_process(0);
    // The function is declared noreturn, so this call must follow even if exit_process comes back.
    plat_exit_now(0);
}

void xbox_KeyScriptArm() {}

void fb_window_install() {
    // Only pointers are stored here; no window or thread exists until the kernel side calls
    // fb_window_start.
    g_kernel_window = {fb_set_framebuffer, fb_window_start};
    g_input_host.window = xbox_FramebufferHwnd;
    g_input_host.window_key_down = xbox_FramebufferKeyDown;
    g_input_host.window_key_clear = xbox_FramebufferKeyClear;
    g_input_host.window_is_fullscreen = xbox_FramebufferIsFullscreen;
    g_input_host.window_set_fullscreen = xbox_FramebufferSetFullscreen;
    g_input_host.window_set_size = xbox_FramebufferSetWindowSize;
    g_input_host.window_fs_mode_changed = xbox_FramebufferFsModeChanged;
    g_input_host.menu_pad = xbox_GfxMenuPad;
}

bool fb_headless_write_png(const char* path) {
    const uint32_t* picture = fb_headless_picture();
    if (!picture || !path) return false;
    std::vector<unsigned char> rgba(FB_WIDTH * FB_HEIGHT * 4);
    for (int i = 0; i < FB_WIDTH * FB_HEIGHT; i++) {
        uint32_t p = picture[i];
        // The picture holds 0x00RRGGBB words while the PNG encoder wants the bytes red, green,
        // blue, alpha. Alpha is set to 255, since the top byte of a pixel carries no opacity.
        rgba[4 * i] = static_cast<unsigned char>(p >> 16);
        rgba[4 * i + 1] = static_cast<unsigned char>(p >> 8);
        rgba[4 * i + 2] = static_cast<unsigned char>(p);
        rgba[4 * i + 3] = 255;
    }
    // The encoder returns 0 on success and an error number otherwise.
    return lodepng::encode(path, rgba, FB_WIDTH, FB_HEIGHT) == 0;
}

void fb_set_thread_starter_for_tests(bool (*start)(void (*body)())) {
    // Null puts the real starter back.
    s_start_thread = start ? start : start_detached;
}

void fb_set_sleep_for_tests(void (*sleep_ms)(uint32_t ms)) {
    s_sleep = sleep_ms ? sleep_ms : sleep_real;
}

void fb_set_headless_for_tests(bool headless) {
    s_force_headless = headless;
}

void fb_window_stop_for_tests() {
    // The loop tests this before each round, so when it is set early the window is made but no
    // round runs.
    s_stop.store(1);
}

// s_dpi_done stays set, so a later window thread does not measure again and works with 100
// percent. s_fb_running and the g_fb_window table are not touched either.
void fb_game_window_reset_for_tests() {
    s_fb_hwnd.store(0);
    s_native.store(0);
    s_stop.store(0);
    s_force_headless = false;
    s_start_thread = start_detached;
    s_sleep = sleep_real;
    fb_dpi_scale100 = 100;
}
