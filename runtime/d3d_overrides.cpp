#include "runtime/d3d_overrides.h"

#include "gpu/pb_front.h"
#include "kernel/guest_priority.h"
#include "kernel/irql.h"
#include "kernel/timer_thread.h"
#include "mods/net/frame_pacing.h"
#include "runtime/clock.h"
#include "runtime/env.h"
#include "runtime/host_calls.h"
#include "runtime/vavodo.h"

uint32_t mk_bot_target, mk_bot_issued, mk_bot_done, mk_bot_flags, mk_bot_caller, mk_bot_in;
uint32_t mk_vbh_calls, mk_vbh_isr;
uint32_t mk_bot_idle_completions, mk_bot_spin_completions;
void (*g_vblank_body_for_tests)();

namespace {

// Guest words of the library.
constexpr uint32_t kDevicePointer = 0x00124180;
constexpr uint32_t kNoGpuRegisters = 0x00124138;  // the dummy channel block
constexpr uint32_t kIdleAfterKick = 0x00124184;
constexpr uint32_t kBusyTest = 0x00117D10;
constexpr uint32_t kSoundStreamSection = 0x00139F58;
constexpr uint32_t kCrtcInterrupt = 0xFD600100, kMasterInterrupt = 0xFD000100;

// Device fields.
enum : uint32_t {
    kPut = 0x0000,
    kStateFlags = 0x0008,
    kCallBytes = 0x0040,
    kKickedPut = 0x002C,
    kNextTime = 0x0030,
    kDoneTimeAddress = 0x0034,
    kSavedPut = 0x035C,
    kChannelRegisters = 0x23BC,
    kSwapCountCopy = 0x257C,
    kCallBytesDone = 0x2BD8,
    kSwapCount = 0x2C10,
};
constexpr uint32_t kRecording = 0x4, kNoGpu = 0x2000;

// The spin guard's tracker, one per thread: the game thread and the loading
// screen's both wait on time stamps, and one's entering its wait must not
// restart the other's idle time (at a frame every 33 ms the other thread's
// forced completion never came).
thread_local uint32_t bot_va, bot_n;
thread_local uint64_t bot_idle;  // ms of the first idle sighting, 0 when none

// The kick's watched words (MK_DEBUG).
constexpr uint32_t kWatched[4] = {0x001E7850, 0x001EE220, 0x001E7820, 0x001E7BA0};
uint32_t mk_w_last[4];

uint32_t load(uint32_t address) { return __atomic_load_n(gptr<uint32_t>(address), __ATOMIC_ACQUIRE); }
void store(uint32_t address, uint32_t v) { __atomic_store_n(gptr<uint32_t>(address), v, __ATOMIC_RELEASE); }

uint32_t done_of(uint32_t d) { return load(rd32(d + kDoneTimeAddress)); }

void watch_words() {
    for (int i = 0; i < 4; i++) {
        const uint32_t now = rd32(kWatched[i]);
        if (now == mk_w_last[i]) continue;
        const uint32_t sp = g_esp;
        mk_dbg("[WATCH] %s [%08X] %08X -> %08X  esp=%08X stk %08X %08X %08X %08X %08X %08X\n", "kick", kWatched[i],
               mk_w_last[i], now, sp, rd32(sp), rd32(sp + 4), rd32(sp + 8), rd32(sp + 12), rd32(sp + 16),
               rd32(sp + 20));
        mk_w_last[i] = now;
    }
}

bool sem_trace() {
    static const bool on = [] {
        const char* v = mk_getenv("VAVODO_SEM_TRACE");
        return v && *v && *v != '0';
    }();
    return on;
}

double elapsed_ms(uint64_t since) {
    return static_cast<double>(mk_perf_counter() - since) * 1000.0 / static_cast<double>(mk_perf_frequency());
}

}  // namespace

void d3d_overrides_reset_for_tests() {
    mk_bot_target = mk_bot_issued = mk_bot_done = mk_bot_flags = mk_bot_caller = mk_bot_in = 0;
    mk_vbh_calls = mk_vbh_isr = 0;
    mk_bot_idle_completions = mk_bot_spin_completions = 0;
    bot_va = bot_n = 0;
    bot_idle = 0;
    for (uint32_t& w : mk_w_last) w = 0;
}

// Empty routines the library and the game call indirectly.
void sub_0011A710() { vavodo_ret(); }
void sub_000E60B0() { vavodo_ret(); }
void sub_000E6AC0() { vavodo_ret(); }

// The kick, ecx = device: hands everything up to the put position to the
// emulation, which walks it at once. In no-GPU mode every issued stamp
// completes instead. Pops nothing.
void sub_0011A740() {
    const uint32_t d = g_ecx;
    if (mk_dbg_on()) watch_words();
    const uint32_t flags = rd32(d + kStateFlags);
    // While recording, Put points into the recorded buffer: the ring's put
    // is the saved one, in both paths.
    const uint32_t p = (flags & kRecording) ? rd32(d + kSavedPut) : rd32(d + kPut);
    wr32(d + kKickedPut, p);
    if (sem_trace())
        mk_dbg("  [KICK] ptr %08X flags %08X issued %u done %u\n", p, flags, rd32(d + kNextTime), done_of(d));
    if (flags & kNoGpu) {
        wr32(d + kChannelRegisters, kNoGpuRegisters);
        wr32(0x00124178, p & 0x0FFFFFFF);
        wr32(0x0012417C, p & 0x0FFFFFFF);
        store(rd32(d + kDoneTimeAddress), rd32(d + kNextTime) - 2);
        wr32(d + kSwapCountCopy, rd32(d + kSwapCount));
        wr32(d + kCallBytesDone, rd32(d + kCallBytes));
    } else {
        store(rd32(d + kChannelRegisters) + 0x40, p & 0x0FFFFFFF);
        xbox_Nv2aKickNow();
        if (rd32(kIdleAfterKick) != 0) {
            while (mk_gcall_at(kBusyTest, 0x0011A7B5, d, 0, nullptr) != 0) {
            }
            wr32(d + kStateFlags, rd32(d + kStateFlags) | kNoGpu);
        }
    }
    vavodo_ret();
}

// BlockOnTime (time, flags): waits in host code first, bounded, and
// completes a stamp an idle GPU will never release; then the translated
// body (which returns at once for a reached stamp). While recording only
// the drain is awaited. Pops 8.
void sub_0011A8E0() {
    // A point: a guest thread of higher priority that waits for the processor
    // (the game thread, when the loading screen's is idle) runs first, and its
    // frame does not meet this one's recording.
    gp_preempt_point();
    const uint32_t d = rd32(kDevicePointer);
    if (d != 0) {
        const uint32_t time = vavodo_arg(0);
        const uint32_t done_address = rd32(d + kDoneTimeAddress);
        mk_bot_target = time;
        mk_bot_issued = rd32(d + kNextTime);
        mk_bot_done = load(done_address);
        mk_bot_flags = vavodo_arg(1);
        mk_bot_caller = vavodo_caller_ra();
        mk_bot_in = 1;
        const bool ahead = static_cast<int32_t>(time - mk_bot_done) > 0;
        if (ahead && (rd32(d + kStateFlags) & kRecording)) {
            gp_blocking waiting_for_the_gpu;
            const uint64_t start = mk_tick_ms();
            while (!xbox_Nv2aDrained() && mk_tick_ms() - start < 2000) xbox_PbWaitProgress(1);
            mk_bot_in = 0;
            vavodo_ret(8);
            return;
        }
        if (ahead && time != rd32(d + kNextTime)) {
            // The console's thread waits on the graphics processor's event
            // here: the processor goes to the others meanwhile.
            gp_blocking waiting_for_the_gpu;
            const uint64_t start = mk_tick_ms();
            uint64_t idle_since = 0;
            bool idle = false;
            while (static_cast<int32_t>(time - load(done_address)) > 0) {
                if (xbox_Nv2aDrained()) {
                    if (!idle) {
                        idle = true;
                        idle_since = mk_perf_counter();
                    } else if (elapsed_ms(idle_since) > 2.0) {
                        const uint32_t issued = rd32(d + kNextTime);
                        if (mk_bot_idle_completions++ < 20)
                            mk_dbg("  [BLOCKONTIME] GPU idle, time %u never released (done %u, issued %u): "
                                   "completing\n",
                                   time, load(done_address), issued);
                        store(done_address, issued);
                        break;
                    }
                } else {
                    idle = false;
                }
                if (mk_tick_ms() - start >= 10000) break;
                xbox_PbWaitProgress(1);
            }
        }
    }
    bot_va = 0;
    sub_0011A8E0_gen();
    mk_bot_in = 0;
}

int mk_bot_spin(uint32_t address) {
    // The spin polls the graphics processor: a point.
    gp_preempt_point();
    const uint32_t d = rd32(kDevicePointer);
    if (d == 0) return 0;
    if (address == bot_va) {
        if (++bot_n % 1024 != 0) return 0;
    } else {
        bot_va = address;
        bot_n = 1;
        bot_idle = 0;
    }
    if (!xbox_Nv2aDrained()) {
        bot_idle = 0;
        return 0;
    }
    const uint64_t now = mk_tick_ms();
    if (bot_idle == 0) {
        bot_idle = now ? now : 1;
        return 0;
    }
    if (now - bot_idle < 250) return 0;
    const uint32_t issued = rd32(d + kNextTime);
    if (mk_bot_spin_completions++ < 20)
        mk_dbg("  [BLOCKONTIME] spinning: GPU idle 250 ms, time never released (done %u, issued %u): completing\n",
               load(address), issued);
    store(address, issued);
    bot_va = bot_n = 0;
    bot_idle = 0;
    return 1;
}

// The vertical-blank routine, ecx = the GPU record: the pending bits are
// plain memory here, so they are cleared around the body (whose acknowledge
// loop ends on them) and stay clear on return.
void sub_0011DA80() {
    mk_vbh_calls++;
    if (xbox_InIsr()) mk_vbh_isr++;
    atomic_and32(kCrtcInterrupt, ~1u);
    atomic_and32(kMasterInterrupt, ~(1u << 24));
    if (g_vblank_body_for_tests)
        g_vblank_body_for_tests();
    else
        sub_0011DA80_gen();
    atomic_and32(kCrtcInterrupt, ~1u);
}

// The sound streams' lock: at IRQL 0 the body enters the section; at raised
// IRQL the section is entered letting go of the CPU lock, for at most 50 ms.
// eax 1 entered, 0 not. Pops nothing.
void sub_00134940() {
    if (rd8(g_fs_base + 0x24) == 0) {
        sub_00134940_gen();
        return;
    }
    g_eax = static_cast<uint32_t>(xbox_DpcLockGuestCs(kSoundStreamSection, 50));
    vavodo_ret();
}

void mk_dump_dev() {
    // The hang report may run before the guest memory exists.
    if (g_xbox_mem_offset == 0) return;
    const uint32_t d = rd32(kDevicePointer);
    if (d == 0) return;
    mk_dbg("  [DEVSTATE] PUT %08X GET %08X issued %u done %u flags %08X put %08X\n", load(0xFD800040),
           load(0xFD800044), rd32(d + kNextTime), done_of(d), rd32(d + kStateFlags), rd32(d + kPut));
    mk_dbg("  [DEVSTATE] vblank handler ran %u times (%u from the interrupt)\n", mk_vbh_calls, mk_vbh_isr);
    mk_dbg("  [DEVSTATE] vblank claimed %u declined %u; PMC %08X PCRTC %08X; sound irq claimed %u declined %u\n",
           g_vblank_claimed.load(), g_vblank_declined.load(), load(kMasterInterrupt), load(kCrtcInterrupt),
           g_apu_irq_claimed.load(), g_apu_irq_declined.load());
    mk_dbg("  [DEVSTATE] timer thread phase %d, loops %u\n", g_timer_phase, g_timer_loops.load());
    uint32_t last[4];
    for (uint32_t i = 0; i < 4; i++) last[i] = mk_cb_last[(mk_cb_n + 4 + i) % 8];
    mk_dbg("  [DEVSTATE] flush flag 0x1BB3BC = %u, frame flag 0x4B7601 = %u; last callbacks %u %u %u %u (newest "
           "last)\n",
           rd32(0x001BB3BC), rd8(0x004B7601), last[0], last[1], last[2], last[3]);
    if (mk_bot_in)
        mk_dbg("  [DEVSTATE] in BlockOnTime(%u, %u) from %08X; at entry issued %u done %u\n", mk_bot_target,
               mk_bot_flags, mk_bot_caller, mk_bot_issued, mk_bot_done);
}
