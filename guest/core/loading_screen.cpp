// The loading screen: while the game thread loads, a second guest thread
// keeps the display alive, drawing one frame per vertical blank (fades, the
// picture and the spinning model, or the debug console, and the notice) and
// sleeping on an event in between. The game thread starts it with a mode and
// stops it with a fade-out handshake.
//
// Both threads touch the control block: every word or byte of it that the
// other thread reads or writes goes through the atomic accessors below, so
// that neither the compiler nor the processor keeps a stale copy (the stop's
// spin must see the loading thread's fade move).
#include "guest/core/loading_screen.h"

#include <atomic>

#include "kernel/guest_priority.h"
#include "platform/hostsync.h"
#include "runtime/clock.h"
#include "runtime/vavodo.h"

namespace {

// LoadingScreen control block at g:0x6B2000.
const uint32_t kBlock = 0x6B2000;
const uint32_t kMode = 0x00, kFadeA = 0x04, kFadeB = 0x14, kCallback = 0x24, kView = 0x30, kActive = 0x720,
               kNotice = 0x721, kConsole = 0x722;
// A ScreenFade record's fields.
const uint32_t kFadeState = 0, kFadeAmount = 4, kFadeSpeed = 8;
// Fade states the screen sets: fading in, shown, fading out; 0 is finished.
const uint32_t kFadeIn = 1, kFadeShown = 2, kFadeOut = 3;

// The loading thread's handle, the event it sleeps on, the content's headers
// and the texture bank.
const uint32_t kThread = 0x6B1D68, kEvent = 0x6B1DF0;
const uint32_t kBank = 0x6B1D50, kModelHeader = 0x6B1D70, kPictureHeader = 0x6B1DF8, kShadowHeader = 0x6B1F78,
               kPictureHeaderPointer = 0x6B1FF8;

// Image data: the fades' speed and the names of the event and the sections.
const uint32_t kFadeSpeedConstant = 0x17C6D8, kEventName = 0x17C708, kBankSection = 0x17C700,
               kModelSection = 0x17C6F8, kShadowSection = 0x17C6EC, kPictureSection = 0x17C6E4;

// The ResourceFactory word the view set-up takes.
const uint32_t kFactoryWord = 0x4B8328;

// GameLock (the debug console's critical section) and the kernel import
// slots of its try-enter and leave.
const uint32_t kGameLock = 0x4BB400, kSlotLeave = 0x16FFA0, kSlotTryEnter = 0x16FFAC;

// One frame's fade step: 1/60 s as the float the code pushes.
const uint32_t kFrameSeconds = 0x3C888889;
// The thread priorities: raised while the screen runs, idle otherwise.
const uint32_t kPriorityRunning = 1, kPriorityIdle = static_cast<uint32_t>(-15);
// The perspective of the model's view: 45 degrees, 4:3, near 2, far 300.
const uint32_t kFieldOfView = 0x3F490FD8, kAspect = 0x3FAAAAAB, kNear = 0x40000000, kFar = 0x43960000;

// How long the stop waits for the fade-out to move, in host milliseconds.
const uint64_t kFadeOutBoundMs = 5000;

// Set while the loading thread draws a frame (from taking GameLock to
// letting it go). The console's strict priority finishes that frame before
// the stopping game thread runs on; here the game thread can see the
// fade-out end at the frame's first step and reach its own frame end while
// the loading thread is still in its present, both in the graphics library.
std::atomic<bool> s_drawing{false};

uint32_t load_shared(uint32_t address) {
    return __atomic_load_n(gptr<uint32_t>(address), __ATOMIC_ACQUIRE);
}
void store_shared(uint32_t address, uint32_t value) {
    __atomic_store_n(gptr<uint32_t>(address), value, __ATOMIC_RELEASE);
}
uint8_t load_shared8(uint32_t address) {
    return __atomic_load_n(gptr<uint8_t>(address), __ATOMIC_ACQUIRE);
}
void store_shared8(uint32_t address, uint8_t value) {
    __atomic_store_n(gptr<uint8_t>(address), value, __ATOMIC_RELEASE);
}

// A kernel import through its slot word: stdcall, the lock's address.
void game_lock_call(uint32_t slot, uint32_t return_address) {
    vavodo_push32(kGameLock);
    vavodo_icall(rd32(slot), return_address);
}

// The stop's wait for fade A to leave the fade-out (state 0 or 2). Only the
// loading thread moves the fade, and only in modes 1 and 2 and when it is
// woken: in any other mode the wait would never end, so it is skipped, and
// when the fade has not moved for five seconds of host time (no vertical
// blanks) it gives up. A fade that moves, however slowly its frames are
// drawn on a busy machine, is waited for to its end. The console's loading
// thread, of the higher priority, takes the processor from the spinning game
// thread the moment it wakes: each read is a point that hands it over, and
// between reads the host processor rests for a millisecond (the fade moves
// once a frame), leaving it to the loading and service threads.
void wait_for_fade_out(uint32_t block) {
    uint64_t since = mk_tick_ms();
    uint32_t amount = load_shared(block + kFadeA + kFadeAmount);
    for (;;) {
        const uint32_t state = load_shared(block + kFadeA + kFadeState);
        if (state == 0 || state == kFadeShown) return;
        const uint32_t mode = load_shared(block + kMode);
        if (mode != 1 && mode != 2) return;
        const uint64_t now = mk_tick_ms();
        if (const uint32_t moved = load_shared(block + kFadeA + kFadeAmount); moved != amount) {
            amount = moved;
            since = now;
        }
        if (now - since >= kFadeOutBoundMs) {
            VAVODO_LOG_ONCE("[LOADSCR] fade-out did not finish; stopping anyway\n");
            return;
        }
        gp_preempt_point();
        hs_sleep(1, false);
    }
}

// The stop's wait for a frame the loading thread is drawing: the processor
// goes to it meanwhile; as long as the fade-out's wait at most.
void wait_for_frame_end() {
    if (!s_drawing.load(std::memory_order_seq_cst)) return;
    gp_blocking letting_it_draw;
    const uint64_t start = mk_tick_ms();
    while (s_drawing.load(std::memory_order_acquire)) {
        if (mk_tick_ms() - start >= kFadeOutBoundMs) {
            VAVODO_LOG_ONCE("[LOADSCR] the loading thread's frame did not end; stopping anyway\n");
            return;
        }
        __builtin_ia32_pause();
    }
}

}  // namespace

// Start (mode): al = the active byte. The mode is stored first, so a second
// start only changes it.
void sub_000E7340() {
    const uint32_t mode = vavodo_arg(0);
    store_shared(kBlock + kMode, mode);
    if (load_shared8(kBlock + kActive)) {
        vavodo_set_al(1);
        vavodo_ret();
        return;
    }
    vavodo_call_cdecl(sub_000E0460, 0x000E7341, {1});
    vavodo_call_args(sub_000F9D59, 0x000E7342, {rd32(kThread), kPriorityRunning});
    store_shared(kBlock + kFadeA + kFadeState, kFadeIn);
    store_shared(kBlock + kFadeB + kFadeState, kFadeShown);
    store_shared(kBlock + kFadeB + kFadeAmount, std::bit_cast<uint32_t>(1.0f));
    store_shared8(kBlock + kActive, 1);
    store_shared8(kBlock + kNotice, 0);
    vavodo_set_al(1);
    vavodo_ret();
}

// The console byte (byte): al = the byte.
void sub_000E73A0() {
    const uint8_t value = static_cast<uint8_t>(vavodo_arg(0));
    store_shared8(kBlock + kConsole, value);
    vavodo_set_al(value);
    vavodo_ret();
}

// Fade B starts its fade-out.
void sub_000E73B0() {
    store_shared(kBlock + kFadeB + kFadeState, kFadeOut);
    vavodo_ret();
}

// Waits for fade A's fade-out; ecx = the control block.
void sub_000E73C0() {
    wait_for_fade_out(g_ecx);
    vavodo_ret();
}

// The mode-2 callback (guest address): eax = the argument.
void sub_000E73F0() {
    const uint32_t callback = vavodo_arg(0);
    store_shared(kBlock + kCallback, callback);
    g_eax = callback;
    vavodo_ret();
}

// The console byte: al.
void sub_000E7400() {
    vavodo_set_al(load_shared8(kBlock + kConsole));
    vavodo_ret();
}

// Stop: al = 0 when the screen was not active. Fade A fades out while the
// game thread waits, and the frame the loading thread draws ends; then the
// screen goes idle and the render code's pass
// that restores the normal frame ends the stop.
void sub_000E7940() {
    if (!load_shared8(kBlock + kActive)) {
        vavodo_set_al(0);
        vavodo_ret();
        return;
    }
    store_shared(kBlock + kFadeA + kFadeState, kFadeOut);
    wait_for_fade_out(kBlock);
    vavodo_call_cdecl(sub_000E0460, 0x000E7941, {0});
    // Inactive before the frame's wait: a frame the loading thread begins
    // from now on sees it and draws nothing, and one it began before is
    // waited for (both sides in one total order).
    __atomic_store_n(gptr<uint8_t>(kBlock + kActive), uint8_t{0}, __ATOMIC_SEQ_CST);
    wait_for_frame_end();
    store_shared8(kBlock + kNotice, 0);
    vavodo_call_args(sub_000F9D59, 0x000E7942, {rd32(kThread), kPriorityIdle});
    vavodo_call_args(sub_000F8F31, 0x000E7943, {0});
    vavodo_call(sub_000E45C0, 0x000E7944);
    vavodo_jump(sub_000E08D0);
}

// One frame; ecx = the control block. Drawn only in modes 1 and 2, only
// when GameLock is free at once (a game thread holding it skips the frame)
// and only while the screen is active.
void sub_000E7A10() {
    const uint32_t block = g_ecx;
    const uint32_t mode = load_shared(block + kMode);
    if (mode != 1 && mode != 2) {
        vavodo_ret();
        return;
    }
    game_lock_call(kSlotTryEnter, 0x000E7A11);
    if (g_eax == 0) {
        vavodo_ret();
        return;
    }
    s_drawing.store(true, std::memory_order_seq_cst);
    // Stopped: a wake-up that came late (its vertical blank was before the
    // stop, its thread ran after it) would draw into the game thread's
    // frames, and the graphics processor would lose its place.
    if (__atomic_load_n(gptr<uint8_t>(block + kActive), __ATOMIC_SEQ_CST) == 0) {
        game_lock_call(kSlotLeave, 0x000E7A20);
        s_drawing.store(false, std::memory_order_release);
        vavodo_ret();
        return;
    }
    g_ecx = block + kFadeA;
    vavodo_call_args(sub_0003EC40, 0x000E7A12, {kFrameSeconds});
    g_ecx = block + kFadeB;
    vavodo_call_args(sub_0003EC40, 0x000E7A13, {kFrameSeconds});
    vavodo_call(sub_000E00E0, 0x000E7A14);
    vavodo_call(sub_000E01E0, 0x000E7A15);
    vavodo_call_cdecl(sub_000E0370, 0x000E7A16, {0, 0, 0, 0});
    if (load_shared8(block + kConsole)) {
        vavodo_call_cdecl(sub_000E3DB0, 0x000E7A17, {0});
        vavodo_call(sub_000E41E0, 0x000E7A18);
        vavodo_call(sub_000E45C0, 0x000E7A19);
    } else {
        g_ecx = block;
        vavodo_call(sub_000E7410, 0x000E7A1A);
        g_ecx = block + kFadeB;
        vavodo_call(sub_0003ECD0, 0x000E7A1B);
        const uint32_t callback = load_shared(block + kCallback);
        if (load_shared(block + kMode) == 2 && callback != 0) vavodo_icall(callback, 0x000E7A1C);
    }
    g_ecx = block + kFadeA;
    vavodo_call(sub_0003ECD0, 0x000E7A1D);
    if (load_shared8(block + kNotice)) vavodo_call(sub_000E79A0, 0x000E7A1E);
    vavodo_call(sub_000E0280, 0x000E7A1F);
    game_lock_call(kSlotLeave, 0x000E7A20);
    s_drawing.store(false, std::memory_order_release);
    vavodo_ret();
}

void loading_screen_pass() {
    g_ecx = kBlock;
    vavodo_call(sub_000E7A10, 0x000E7AE1);
    const uint32_t event = rd32(kEvent);
    vavodo_call_args(sub_000F8D59, 0x000E7AE2, {event});
    vavodo_call_args(sub_000F8F05, 0x000E7AE3, {event, 0xFFFFFFFF});
}

// The loading thread's routine (its parameter is not read): never returns.
void sub_000E7AE0() {
    for (;;) loading_screen_pass();
}

// Start-up, once, before the pool exists: the control block, the event and
// the thread (parked at idle priority), the content, and the model's view.
void sub_000E7B10() {
    const uint32_t speed = rd32(kFadeSpeedConstant);
    store_shared(kBlock + kMode, 0);
    for (uint32_t fade : {kFadeA, kFadeB}) {
        store_shared(kBlock + fade + kFadeState, 0);
        store_shared(kBlock + fade + kFadeAmount, 0);
        wr32(kBlock + fade + kFadeSpeed, speed);
    }
    store_shared8(kBlock + kActive, 0);
    store_shared8(kBlock + kNotice, 0);

    vavodo_call_args(sub_000F8CD8, 0x000E7B11, {0, 0, 0, kEventName});
    wr32(kEvent, g_eax);
    vavodo_call_args(sub_000F9F56, 0x000E7B12, {0, 0, 0x000E7AE0, 0, 0, 0});
    wr32(kThread, g_eax);
    vavodo_call_args(sub_000F9D59, 0x000E7B13, {rd32(kThread), kPriorityIdle});
    store_shared8(kBlock + kConsole, 1);

    vavodo_call_cdecl(sub_000E7260, 0x000E7B14, {kBank, kBankSection});
    vavodo_call_cdecl(sub_000E72C0, 0x000E7B15, {kModelHeader, kModelSection});
    vavodo_call_cdecl(sub_000E72C0, 0x000E7B16, {kShadowHeader, kShadowSection});
    vavodo_call_cdecl(sub_000E72C0, 0x000E7B17, {kPictureHeader, kPictureSection});
    wr32(kPictureHeaderPointer, kPictureHeader);

    const uint32_t view = kBlock + kView;
    g_ecx = view;
    vavodo_call_args(sub_0004F110, 0x000E7B18, {rd32(kFactoryWord)});
    g_ecx = view;
    vavodo_call_args(sub_0004E890, 0x000E7B19, {kFieldOfView, kAspect, kNear, kFar});
    g_ecx = view;
    vavodo_call_args(sub_0004E7C0, 0x000E7B1A, {0, 0, 0});
    g_ecx = view;
    vavodo_jump(sub_0004F310);
}
