// The console runs its guest threads on one processor by strict priority,
// and the game relies on it (its loading screen's thread draws only while
// the game thread waits; a thread set to the idle priority runs only while
// every other guest thread waits). Here guest threads run on host threads at
// once; this emulates that one processor. A guest thread holds it while it
// runs guest code, lets it go in a kernel wait that can block (and in the
// graphics library's waits on the graphics processor), and takes it back on
// the way out. A processor let go is handed to the highest-priority thread
// waiting for it, first come first served among equals.
//
// A host thread cannot be preempted, so two rules stand in for the
// console's preemption:
// - at a preemption point (every kernel call, the graphics library's polls)
//   the holder hands the processor to a waiting thread of higher priority;
// - a thread of equal or higher priority than the holder that has waited
//   longer than `kGpHandoverBoundMs` takes the processor anyway (counted,
//   logged once per pair of threads); the holder runs on without it until
//   its next point, where it waits its turn. Without this, a thread spinning
//   in guest code on a word another thread sets would never let it run.
// A thread of lower priority than the holder waits for it as on the
// console, but for `kGpLastResortMs` at most: the holder may be held in a
// host wait that does not let the processor go (a host lock the waiting
// thread holds), and the program must not stop for good. Threads that are not guest threads (the timer, graphics
// and sound service threads, the host's own) take no part and never wait;
// nor does a guest thread at a raised IRQL, whose processor the console
// would not switch.
#pragma once
#include <cstdint>

// Wall time, not the holder's processor time: long enough that guest code
// working between two kernel calls never meets it even on a loaded host,
// whose scheduler can keep a holder off a processor for tens of
// milliseconds (at 4 ms the game's threads met it there and drove the
// graphics library together); short enough that a thread a spinning holder
// keeps out (the loading screen's thread, while the game thread spins on its
// fade) still gets a frame in every few.
constexpr uint32_t kGpHandoverBoundMs = 40;
// As long as the CPU lock waits before it goes ahead without its holder.
constexpr uint32_t kGpLastResortMs = 2000;

// The calling thread takes part from now on until it ends or calls
// gp_thread_end(): it holds the processor when it is free, and otherwise
// runs without it up to its first point (gp_preempt_point() there makes it
// wait for the processor).
void gp_thread_begin();
// The creator of guest thread `tid` makes it take part before it runs, so
// that a priority set at once is kept; it waits for nothing until it begins.
void gp_thread_created(uint32_t tid);
// Lets the processor go (to the next thread) and takes no part any more.
void gp_thread_end();

// Sets the priority increment of the guest thread with host id `tid` (a
// higher increment runs first; -15 and below are all the idle priority).
// False when the thread takes no part.
bool gp_set_priority(uint32_t tid, int32_t increment);

// Brackets a kernel wait that can block: the processor goes to the next
// thread, and the caller waits for it again on the way out.
class gp_blocking {
public:
    // `can_block` false (a poll or a zero-length wait) changes nothing: the
    // one processor would not have left the thread for it.
    explicit gp_blocking(bool can_block = true);
    ~gp_blocking();
    gp_blocking(const gp_blocking&) = delete;
    gp_blocking& operator=(const gp_blocking&) = delete;

private:
    bool active_;
};

// A point where the holder hands the processor to a waiting thread of
// higher priority and waits for it back; a thread running without the
// processor waits for it here.
void gp_preempt_point();
// A zero-length sleep or a yield: as a preemption point, but a waiting
// thread of equal priority is handed the processor too.
void gp_yield();

// Tests only: how many taking part are ready to run (neither idle nor in a
// blocking wait), how many wait for the processor, how many times a bound
// let a thread in, the two bounds (0 back to kGpHandoverBoundMs and
// kGpLastResortMs), and the record emptied.
uint32_t gp_running_for_tests();
uint32_t gp_waiting_for_tests();
uint32_t gp_forced_for_tests();
void gp_set_bounds_for_tests(uint32_t handover_ms, uint32_t last_resort_ms);
void gp_reset_for_tests();
