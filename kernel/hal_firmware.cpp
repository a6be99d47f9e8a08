// The way out of the game: a return to the firmware (reboot, power off) or a
// shutdown ends the process; crash checks log and let the game go on.
#include <chrono>
#include <cstdio>
#include <thread>

#include "kernel/bridge.h"
#include "kernel/hal_services.h"
#include "kernel/upper_hooks.h"
#include "kernel/memory_services_access.h"
#include "platform/system.h"
#include "runtime/clock.h"
#include "runtime/diagnostics.h"
#include "runtime/exit_notices.h"
#include "runtime/startup.h"
#include "runtime/startup_failure.h"

static const uint32_t kLaunchDataPageVa = 0x960030;  // word holding the launch data block's address
static const int kStackWords = 200;
static const uint64_t kMovieWaitMs = 60000;

static void report_launch_data() {
    uint32_t page = kmem_readable(kLaunchDataPageVa, 4) ? rd32(kLaunchDataPageVa) : 0;
    if (!page) {
        fprintf(stderr, "  [KERNEL] no launch data page set\n");
        return;
    }
    if (!kmem_readable(page, 0x420)) {
        fprintf(stderr, "  [KERNEL] launch data page 0x%08X: not readable\n", page);
        return;
    }
    char path[64];
    int n = 0;
    while (n < 63 && rd8(page + 8 + n)) {
        path[n] = static_cast<char>(rd8(page + 8 + n));
        n++;
    }
    path[n] = 0;
    fprintf(stderr, "  [KERNEL] launch data page 0x%08X: type=%u titleid=0x%08X path='%s'\n", page, rd32(page),
            rd32(page + 4), path);
    fprintf(stderr, "  [KERNEL]   launch data:");
    for (int i = 0; i < 8; i++) fprintf(stderr, " %08X", rd32(page + 0x400 + 4 * i));
    fprintf(stderr, "\n");
}

static void report_guest_stack() {
    uint32_t esp = g_esp;
    fprintf(stderr, "  [KERNEL] exit requested, guest esp=0x%08X:\n", esp);
    for (int i = 0; i < kStackWords; i++) {
        uint64_t address = uint64_t{esp} + 4u * i;
        if (address < 0x10000 || address + 4 > 0x4000000 || !kmem_readable(static_cast<uint32_t>(address), 4)) break;
        fprintf(stderr, "    GS %08X %08X\n", static_cast<uint32_t>(address), rd32(static_cast<uint32_t>(address)));
    }
    fflush(stderr);
}

void xbox_firmware_exit_report(uint32_t routine) {
    report_launch_data();
    report_guest_stack();
    xbox_PeekSample("exit peek");
    fprintf(stderr, "  [KERNEL] HalReturnToFirmware: routine=%u - title is exiting\n", routine);
    fflush(stderr);
    // Let a movie the host player shows run to its end first.
    uint64_t start = mk_tick_ms();
    bool waited = false;
    while (g_kernel_movie.playing() && mk_tick_ms() - start < kMovieWaitMs) {
        waited = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (waited) {
        fprintf(stderr, "  [KERNEL] waited %dms for the video to finish\n", static_cast<int>(mk_tick_ms() - start));
        fflush(stderr);
    }
}

void xbox_HalReturnToFirmware(uint32_t routine) {
    xbox_log(XBOX_LOG_INFO, "HAL", "HalReturnToFirmware: routine=%u (exiting)", routine);
    runtime_refuse_missing_game_file();
    // A start-up that failed (or a main that returned) boots to the dashboard
    // as the console would; here that would end the program without a word.
    char step[160];
    if (runtime_startup_failure_text(step, sizeof step)) {
        char text[200];
        snprintf(text, sizeof text, "start-up failed: %s", step);
        fprintf(stderr, "[BOOT] %s\n", text);
        fflush(nullptr);
        plat_message_box("Vavodo", text);
        plat_exit_now(1);
    }
    fflush(nullptr);
    mk_exit_notices_run();
    plat_exit_now(0);
}

// (routine): reboot, quick reboot or power off; no other title is started.
void bridge_HalReturnToFirmware() {
    uint32_t routine = bridge_arg(0);
    xbox_firmware_exit_report(routine);
    xbox_HalReturnToFirmware(routine);
}

void xbox_HalInitiateShutdown() {
    xbox_log(XBOX_LOG_INFO, "HAL", "HalInitiateShutdown (exiting)");
    fflush(nullptr);
    mk_exit_notices_run();
    plat_exit_now(0);
}

void bridge_HalInitiateShutdown() {
    xbox_HalInitiateShutdown();
}

uint32_t xbox_HalIsResetOrShutdownPending() {
    return 0;
}

void bridge_HalIsResetOrShutdownPending() {
    g_eax = xbox_HalIsResetOrShutdownPending();
}

void xbox_HalRegisterShutdownNotification(void* registration, int register_it) {
    xbox_log(XBOX_LOG_INFO, "HAL", "HalRegisterShutdownNotification: %s registration=%p (never invoked)",
             register_it ? "register" : "unregister", registration);
}

// (registration, register flag): the notification is never delivered.
void bridge_HalRegisterShutdownNotification() {
    g_eax = 0;
}

void xbox_KeBugCheck(uint32_t code) {
    xbox_log(XBOX_LOG_ERROR, "HAL", "*** KeBugCheck: code=0x%08X ***", code);
    fflush(nullptr);
    plat_exit_now(static_cast<int>(code));
}

void xbox_KeBugCheckEx(uint32_t code, void* p1, void* p2, void* p3, void* p4) {
    xbox_log(XBOX_LOG_ERROR, "HAL", "*** KeBugCheckEx: code=0x%08X, params=(0x%p, 0x%p, 0x%p, 0x%p) ***", code, p1, p2,
             p3, p4);
    fflush(nullptr);
    plat_exit_now(static_cast<int>(code));
}

// (code): the game goes on.
void bridge_KeBugCheck() {
    fprintf(stderr, "  [KERNEL] *** KeBugCheck: code=0x%08X ***\n", bridge_arg(0));
    fflush(stderr);
    g_eax = 0;
}

// (code, four parameters): the game goes on.
void bridge_KeBugCheckEx() {
    fprintf(stderr, "  [KERNEL] *** KeBugCheckEx: code=0x%08X (0x%08X, 0x%08X, 0x%08X, 0x%08X) ***\n", bridge_arg(0),
            bridge_arg(1), bridge_arg(2), bridge_arg(3), bridge_arg(4));
    fflush(stderr);
    g_eax = 0;
}

void xbox_Unknown_8() {
    xbox_log(XBOX_LOG_WARN, "HAL", "Unknown ordinal 8 called (stubbed)");
}

void xbox_Unknown_23() {
    xbox_log(XBOX_LOG_WARN, "HAL", "Unknown ordinal 23 called (stubbed)");
}

void xbox_Unknown_42() {
    xbox_log(XBOX_LOG_WARN, "HAL", "Unknown ordinal 42 called (stubbed)");
}
