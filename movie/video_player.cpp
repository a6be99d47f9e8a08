// The host movie player's entry points and its thread.
#include "movie/video_player.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <thread>

#include "kernel/upper_hooks.h"
#include "movie/d3d8_device.h"
#include "movie/video_decoder.h"
#include "platform/window_native.h"
#include "runtime/clock.h"
#include "runtime/env.h"

namespace {

// Window messages the movie window answers itself.
constexpr uint32_t kWmDestroy = 0x0002;
constexpr uint32_t kWmClose = 0x0010;

// Claimed with 1 by xbox_VideoPlayFile and returned to 0 by the movie thread's last step, or by
// the claiming caller when no thread starts. Since the thread is detached, this is the only sign
// that it has ended.
uint32_t s_playing;
// Set by the window handler, the message pump or a device quit request, and cleared only when the
// next movie is claimed.
uint32_t s_stop;
// Written only by the caller that won s_playing, before the thread starts;
// read only by the movie thread.
char s_path[kVideoPathBytes + 1];

video_player_host s_host;

// std::thread reports a failed start by throwing, which is turned into false here so that the
// caller can give its claim on s_playing back.
bool start_detached(void (*body)()) {
    try {
        std::thread(body).detach();
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}
uintptr_t create_movie_window() {
    return plat_native_window_create_classed("KelvaneVideo", "Kelvane - Video", 640, 480, vp_wndproc);
}

bool host_start(void (*body)()) { return s_host.start_thread ? s_host.start_thread(body) : start_detached(body); }
uintptr_t host_window() { return s_host.create_window ? s_host.create_window() : create_movie_window(); }
void host_destroy(uintptr_t window) {
    if (s_host.destroy_window) return s_host.destroy_window(window);
    plat_native_window_destroy(window);
}
bool host_pump() { return s_host.pump ? s_host.pump() : plat_native_window_pump_quit(); }
void host_sleep(uint32_t ms) {
    if (s_host.sleep_ms) return s_host.sleep_ms(ms);
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Only differences of this value are used, and unsigned subtraction survives the 32-bit wrap: from
// 0xFFFFFFF0 to 0x00000010 is still 32 ms.
uint32_t tick() { return static_cast<uint32_t>(mk_tick_ms()); }

bool stop_requested() {
    // A quit request the device's presents took from the queue ends the
    // movie, not the process.
    if (d3d8_QuitRequested()) {
        // Taking the request away keeps it from ending the next movie as well; s_stop carries it
        // on for this one.
        d3d8_ClearQuitRequest();
        __atomic_store_n(&s_stop, 1, __ATOMIC_RELEASE);
    }
    return __atomic_load_n(&s_stop, __ATOMIC_ACQUIRE) != 0;
}

// Does nothing unless the variable is set. With the prefix "out", frame 60 goes to "out.60.bmp".
void dump_frame(uint32_t count) {
    const char* prefix = mk_getenv("VAVODO_FMV_DUMP");
    if (!prefix) return;
    char name[260];
    const int n = std::snprintf(name, sizeof name, "%s.%u.bmp", prefix, count);
    // A cut name would write another file.
    if (n < 0 || static_cast<size_t>(n) >= sizeof name) {
        mk_dbg("  [VIDEO] dump name too long, frame %u not written\n", count);
        return;
    }
    video_dump_frame_bmp(name);
}

// Step 7: frames until the movie ends or a stop is asked for.
uint32_t play_loop(d3d8_device_object* device) {
    uint32_t presented = 0;
    uint32_t previous = tick();
    while (!stop_requested()) {
        const uint32_t now = tick();
        // A quit only sets the flag here, so this turn still runs to its end and the loop stops at
        // its next test.
        if (host_pump()) __atomic_store_n(&s_stop, 1, __ATOMIC_RELEASE);
        const float dt = static_cast<float>(now - previous) / 1000.0f;
        // Tested before drawing, so the turn that fails or finds the movie finished presents
        // nothing and is not counted.
        if (video_update(dt) < 0 || video_is_finished()) break;
        dev_Clear(device, 0, nullptr, 3, 0xFF000000u, 1.0f, 0);
        dev_BeginScene(device);
        video_render();
        dev_EndScene(device);
        dev_Present(device, nullptr, nullptr, 0, nullptr);
        ++presented;
        if (presented == 60 || presented == 80) dump_frame(presented);
        host_sleep(1);
        // Taking over the time read at the top of the turn, not a new one, makes the next dt
        // include this turn's decoding, presenting and sleep.
        previous = now;
    }
    return presented;
}

// Steps 2 to 8; the device made in step 4 is handed back for the ending.
void play(uintptr_t* window, d3d8_device_object** device) {
    *window = host_window();
    if (!*window) {
        mk_dbg("  [VIDEO] window creation failed\n");
        return;
    }
    d3d8_object* d3d = xbox_Direct3DCreate8(0);
    if (!d3d) {
        mk_dbg("  [VIDEO] Direct3DCreate8 failed\n");
        return;
    }
    d3d8_present_parameters params{};
    params.BackBufferWidth = 640;
    params.BackBufferHeight = 480;
    params.BackBufferFormat = 7;
    params.BackBufferCount = 1;
    params.MultiSampleType = 0;
    params.SwapEffect = 1;
    params.hDeviceWindow = *window;
    params.Windowed = 1;
    params.EnableAutoDepthStencil = 1;
    params.AutoDepthStencilFormat = 0x2A;
    const uint32_t rc = d3d8_CreateDevice(d3d, 0, 0, *window, 0, &params, device);
    // A failing HRESULT is negative when read as signed. The device pointer is nulled so that
    // vp_thread does not release one after a failure.
    if (static_cast<int32_t>(rc) < 0 || !*device) {
        *device = nullptr;
        mk_dbg("  [VIDEO] CreateDevice failed: 0x%08lX\n", static_cast<unsigned long>(rc));
        return;
    }
    if (video_init() != 0) return;
    if (video_open(s_path) != 0) {
        mk_dbg("  [VIDEO] could not open %s\n", s_path);
        return;
    }
    mk_dbg("  [VIDEO] playing %s\n", s_path);
    const uint32_t presented = play_loop(*device);
    mk_dbg("  [VIDEO] finished %s after %u presented frames\n", s_path, presented);
    video_close();
    video_shutdown();
}

void vp_thread() {
    uintptr_t window = 0;
    d3d8_device_object* device = nullptr;
    // play returns early on a failure and leaves in these two variables whatever it had made,
    // which is why both start out empty and are tested below.
    play(&window, &device);
    // Step 9, on every path: the next movie starts from a fresh device.
    if (device) dev_Release(device);
    // The window goes after the device, which was created to present into it.
    if (window) host_destroy(window);
    // This must stay last: as soon as it reads 0, another caller may overwrite s_path and start a
    // new thread.
    __atomic_exchange_n(&s_playing, 0, __ATOMIC_ACQ_REL);
}

}  // namespace

int xbox_VideoPlayFile(const char* path) {
    if (!path || !path[0]) return -1;
    const size_t length = std::strlen(path);
    if (length > kVideoPathBytes) {
        // Cut, it would name another file.
        mk_dbg("  [VIDEO] path of %zu bytes is too long, not played\n", length);
        return -1;
    }
    uint32_t idle = 0;
    // Of two callers arriving together only one changes 0 to 1. The other leaves before it touches
    // s_path or s_stop, which the running movie still uses.
    if (!__atomic_compare_exchange_n(&s_playing, &idle, 1, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE)) return -1;
    // The extra byte is the terminator; a path of 2047 bytes fills the array exactly.
    std::memcpy(s_path, path, length + 1);
    // Drops a stop left over from the previous movie. Done after the thread start, it could wipe
    // out a close meant for this one.
    __atomic_store_n(&s_stop, 0, __ATOMIC_RELEASE);
    if (!host_start(vp_thread)) {
        __atomic_exchange_n(&s_playing, 0, __ATOMIC_ACQ_REL);
        return -1;
    }
    return 0;
}

int xbox_VideoIsPlaying() { return __atomic_load_n(&s_playing, __ATOMIC_ACQUIRE) ? 1 : 0; }

bool vp_wndproc(uint32_t msg, uintptr_t, intptr_t, intptr_t* result) {
    if (msg != kWmClose && msg != kWmDestroy) return false;
    __atomic_store_n(&s_stop, 1, __ATOMIC_RELEASE);
    *result = 0;
    return true;
}

void movie_install() { g_kernel_movie = {xbox_VideoIsPlaying, xbox_VideoPlayFile}; }

void video_player_set_host_for_tests(const video_player_host* host) {
    s_host = host ? *host : video_player_host{};
}
