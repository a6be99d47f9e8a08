// The console runs its guest threads on one processor by strict priority, so
// a thread set to the idle priority runs only while every other guest thread
// waits. Here guest threads run on host threads at once; this keeps that one
// rule: an idle guest thread, coming out of a kernel wait, goes on only when
// no other guest thread is running (each is blocked in a kernel wait or has
// the idle priority too). Threads that are not guest threads (the timer,
// graphics and sound service threads) take no part.
#pragma once
#include <cstdint>

// The calling thread takes part from now on (counted as running) until it
// ends or calls gp_thread_end().
void gp_thread_begin();
void gp_thread_end();

// Sets the priority increment of the guest thread with host id `tid`:
// -15 or below is the idle priority. False when the thread takes no part.
bool gp_set_priority(uint32_t tid, int32_t increment);

// Brackets a kernel wait that can block: the caller stops counting as
// running, and on the way out an idle thread waits until no other guest
// thread runs. No effect on a thread that takes no part.
class gp_blocking {
public:
    // `can_block` false (a poll or a zero-length sleep) changes nothing: the
    // one processor would not have left the thread for it.
    explicit gp_blocking(bool can_block = true);
    ~gp_blocking();
    gp_blocking(const gp_blocking&) = delete;
    gp_blocking& operator=(const gp_blocking&) = delete;

private:
    bool active_;
};

// A point where an idle guest thread gives way: it waits until no other
// guest thread runs, as the one processor would have run those first. No
// effect on any other thread.
void gp_idle_gate();

// Tests only: how many taking part are running, and the record emptied.
uint32_t gp_running_for_tests();
void gp_reset_for_tests();
