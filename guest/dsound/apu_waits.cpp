/*
 * Two polling loops wait for the audio processor, one for front-end space and one for a mailbox
 * word to clear. Each gives up after a fixed number of milliseconds and lets the caller go on.
 * Every kind of failure is logged once, through its own flag.
 */
#include "guest/dsound/apu_waits.h"

#include <atomic>

#include "guest/dsound/apu_access.h"
#include "runtime/clock.h"
#include "runtime/env.h"
#include "runtime/vavodo.h"

namespace dsound {

namespace {

const uint64_t kFreeSpaceBoundMs = 100, kMailboxBoundMs = 50;

std::atomic<bool> g_silent_logged{false}, g_full_logged{false}, g_mailbox_logged{false}, g_reset_logged{false};

// The exchange returns the old value, so of several racing threads just one gets true.
bool first_time(std::atomic<bool>& flag) { return !flag.exchange(true, std::memory_order_relaxed); }

// A method takes four bytes: 64 bytes are 16 methods.
uint32_t in_unit(uint32_t value, bool in_methods) { return in_methods ? value >> 2 : value; }

}  // namespace

// The result is the raw register value, unscaled even when the bound counts methods. After a
// time-out it is still below the bound, and it is 0 without a processor.
uint32_t wait_free_space(uint32_t bound, bool in_methods) {
    if (!apu_present()) {
        if (first_time(g_silent_logged)) mk_dbg("[DSOUND] no audio processor: sound is silent\n");
        return 0;
    }
    uint32_t value = apu_read(kFreeSpaceRegister);
    if (in_unit(value, in_methods) >= bound) return value;
    const uint64_t start = mk_tick_ms();
    while (in_unit(value = apu_read(kFreeSpaceRegister), in_methods) < bound) {
        if (mk_tick_ms() - start >= kFreeSpaceBoundMs) {
            if (first_time(g_full_logged))
                mk_dbg("[DSOUND] audio processor front end stays full (%u %s wanted); going on\n", bound,
                       in_methods ? "methods" : "bytes");
            return value;
        }
    }
    return value;
}

void wait_mailbox(uint32_t word, uint32_t command) {
    // Another thread (or the fault handler) clears the word.
    auto read = [word] { return __atomic_load_n(gptr<uint32_t>(word), __ATOMIC_RELAXED); };
    if (read() == 0) return;
    const uint64_t start = mk_tick_ms();
    while (read() != 0) {
        if (mk_tick_ms() - start >= kMailboxBoundMs) {
            // Clearing the word here makes the command count as taken, so the next wait on it
            // returns at once.
            __atomic_store_n(gptr<uint32_t>(word), 0u, __ATOMIC_RELAXED);
            if (first_time(g_mailbox_logged))
                mk_dbg("[DSOUND] effects processor did not take command %u at 0x%08X; completing it\n", command, word);
            return;
        }
    }
}

void report_channel_reset_stuck(uint32_t channel) {
    if (first_time(g_reset_logged)) mk_dbg("[DSOUND] AC97 channel %u stays in reset; going on\n", channel);
}

void apu_waits_reset_for_tests() {
    g_reset_logged = false;
    g_silent_logged = false;
    g_full_logged = false;
    g_mailbox_logged = false;
}

}  // namespace dsound
