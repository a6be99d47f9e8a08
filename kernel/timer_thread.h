// The kernel timer thread: every 2 ms it takes the CPU lock, raises itself to
// DISPATCH_LEVEL and delivers, in this order, the vertical-blank interrupt
// (every 16667 us), the audio interrupt, the queued pushbuffer callbacks,
// the queued DPCs and the expired guest timers. It starts with the first
// guest timer. Also the guest timer, DPC and interrupt services that feed it.
#pragma once
#include <atomic>
#include <cstdint>

struct hs_object;

// What the timer thread is doing: 1 waiting, 2 taking the CPU lock,
// 3 vertical blank, 4 audio interrupt, 5 pushbuffer callbacks, 6 DPCs,
// 7 timers (printed by the CPU lock's report and the hang report).
extern volatile int g_timer_phase;
extern std::atomic<uint32_t> g_timer_loops;

// Early wake of the timer thread for queued pushbuffer callbacks: the NV2A
// register mirrors set the flag and then the event.
extern hs_object* g_pb_cb_wake;
extern std::atomic<uint32_t> g_pb_cb_poke;
// Wakes the timer thread's wait at once (the flag, then the event; one
// wake until the thread took it). Nothing without the event.
void xbox_TimerThreadWake();
// A vertical blank at the timer thread's next pass, before the 16667 us
// cadence has it due; the thread is woken. The cadence goes on from that
// blank. The fast clock's frame waits ask for their blanks so.
void xbox_VblankAsk();

extern std::atomic<uint32_t> g_vblank_claimed, g_vblank_declined;
extern std::atomic<uint32_t> g_apu_irq_claimed, g_apu_irq_declined;

enum : uint32_t {
    TIMER_SLOTS = 32,
    DPC_RING = 64,
    ISR_VECTORS = 32,
    VECTOR_USB = 1,
    VECTOR_GPU = 3,
    VECTOR_APU = 5,
};

// Interrupt objects connected by vector (0: none).
extern std::atomic<uint32_t> g_connected_isr[ISR_VECTORS];

// Arms the guest KTIMER (due: negative relative 100 ns units, else an
// absolute system time); 1 when it already had a slot. Starts the timer
// thread on first use.
uint32_t kernel_set_timer(uint32_t ktimer, int64_t due, int32_t period_ms, uint32_t dpc);
// Empties every slot of the KTIMER; 1 when there was one.
uint32_t xbox_kernel_cancel_timer(uint32_t ktimer);
// Queues a guest KDPC; 1 when queued, 0 when already queued or the ring is full.
uint32_t kernel_insert_dpc(uint32_t dpc, uint32_t argument1, uint32_t argument2);
// Runs one guest DPC on the calling thread.
void kernel_run_dpc(uint32_t dpc, uint32_t argument1, uint32_t argument2);
// One tick's delivery (CPU lock, DPC level, the five phases, back down).
void kernel_timer_tick();
// The thread body.
void kernel_timer_thread();

// The interrupt object connected at a vector (0: none, or vector >= 32).
uint32_t xbox_GetConnectedInterrupt(uint32_t vector);
// 1 on the timer thread while a guest interrupt routine runs.
uint32_t xbox_InIsr();

// Called after each pushbuffer callback with (guest routine, data word).
extern void (*xbox_pb_callback_hook)(uint32_t routine, uint32_t data);
// The second guest range the pushbuffer walk accepts (with bit 31 set).
void xbox_PbRange2(uint32_t low, uint32_t high);
extern uint32_t g_pb_range2_lo, g_pb_range2_hi;

// Hooks into the layers above the kernel that a tick reads: the NV2A
// register mirrors' callback queue (1 with a routine and its data word, 0
// when empty) and the audio processor's interrupt line. Null until their
// owners set them.
extern int (*xbox_pb_take_callback_hook)(uint32_t* routine, uint32_t* data);
extern int (*xbox_apu_irq_line_hook)();

// Tests only: whether the first timer starts the thread (default yes), and
// a fresh start of the slots, the ring, the vectors, the counters and the
// switches read once.
void kernel_timer_autostart_for_tests(bool on);
// Tests only: ends a running timer thread's loop and waits for it.
void kernel_timer_stop_for_tests();
void timer_thread_reset_for_tests();
