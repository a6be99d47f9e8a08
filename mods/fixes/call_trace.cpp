// The indirect call trace. Calls come from every guest thread: marking an
// address and writing its line are one step under one lock. Once started
// the trace lasts for the process and its file stays open.
#include "mods/fixes/call_trace.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "mods/net/frame_clock.h"
#include "runtime/call_trace_hook.h"
#include "runtime/env.h"
#include "runtime/hook_word.h"

namespace {

constexpr uint32_t kTraced = 0x200000;  // one map byte per guest address below

std::atomic<uint64_t> s_ct_t0{0};  // tick at the start with bit 0 set; 0 not tracing
std::mutex s_ct_lock;              // guards the map and the file
uint8_t* s_ct_seen;
FILE* s_ct_f;

}  // namespace

void mk_calltrace(uint32_t address) {
    if (address >= kTraced) return;
    const uint64_t t0 = s_ct_t0.load(std::memory_order_acquire);
    if (t0 == 0) return;
    std::lock_guard<std::mutex> hold(s_ct_lock);
    if (!s_ct_seen) {
        s_ct_seen = static_cast<uint8_t*>(std::calloc(kTraced, 1));
        if (!s_ct_seen) {
            s_ct_t0.store(0, std::memory_order_release);
            mk_dbg("[CALLTRACE] no memory for the map of called addresses; trace stopped\n");
            return;
        }
    }
    if (s_ct_seen[address]) return;
    s_ct_seen[address] = 1;
    if (!s_ct_f) {
        s_ct_f = std::fopen("calltrace.txt", "w");
        if (!s_ct_f) return;
    }
    // The start's tick has bit 0 set: a call in its own millisecond is at 0.
    const uint64_t now = mk_sim_tick();
    std::fprintf(s_ct_f, "%u %06X\n", now > t0 ? static_cast<uint32_t>(now - t0) : 0u, address);
    std::fflush(s_ct_f);
}

void mk_calltrace_start(const char* path) {
    const char* text = mk_getenv("MK_CALLTRACE");
    if (!text || !path || s_ct_t0.load(std::memory_order_acquire) != 0 || !std::strstr(path, text)) return;
    uint64_t expected = 0;
    if (!s_ct_t0.compare_exchange_strong(expected, mk_sim_tick() | 1)) return;
    vavodo_hook_set(vavodo_calltrace_hook, mk_calltrace);
}

void call_trace_reset() {
    vavodo_hook_set(vavodo_calltrace_hook, static_cast<void (*)(uint32_t)>(nullptr));
    std::lock_guard<std::mutex> hold(s_ct_lock);
    s_ct_t0.store(0);
    std::free(s_ct_seen);
    s_ct_seen = nullptr;
    if (s_ct_f) std::fclose(s_ct_f);
    s_ct_f = nullptr;
}
