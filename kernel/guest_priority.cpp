#include "kernel/guest_priority.h"

#include <condition_variable>
#include <map>
#include <mutex>

#include "platform/system.h"

namespace {

constexpr int32_t kIdle = -15;

struct taking_part {
    bool idle = false;
    bool blocked = false;
};

std::mutex s_lock;
std::condition_variable s_none_running;
std::map<uint32_t, taking_part> s_threads;
uint32_t s_running = 0;  // taking part, not idle, not blocked

bool counts(const taking_part& t) { return !t.idle && !t.blocked; }

void leave_count(const taking_part& t) {
    if (counts(t) && --s_running == 0) s_none_running.notify_all();
}

}  // namespace

void gp_thread_begin() {
    std::lock_guard<std::mutex> hold(s_lock);
    auto [it, added] = s_threads.try_emplace(plat_thread_id());
    if (added) s_running++;
}

void gp_thread_end() {
    std::lock_guard<std::mutex> hold(s_lock);
    auto it = s_threads.find(plat_thread_id());
    if (it == s_threads.end()) return;
    leave_count(it->second);
    s_threads.erase(it);
}

bool gp_set_priority(uint32_t tid, int32_t increment) {
    std::lock_guard<std::mutex> hold(s_lock);
    auto it = s_threads.find(tid);
    if (it == s_threads.end()) return false;
    taking_part& t = it->second;
    const bool idle = increment <= kIdle;
    if (idle == t.idle) return true;
    leave_count(t);
    t.idle = idle;
    if (counts(t)) s_running++;
    // A thread no longer idle that waits at a wait's end goes on.
    if (!idle) s_none_running.notify_all();
    return true;
}

gp_blocking::gp_blocking(bool can_block) : active_(false) {
    if (!can_block) return;
    std::lock_guard<std::mutex> hold(s_lock);
    auto it = s_threads.find(plat_thread_id());
    if (it == s_threads.end() || it->second.blocked) return;
    leave_count(it->second);
    it->second.blocked = true;
    active_ = true;
}

gp_blocking::~gp_blocking() {
    if (!active_) return;
    std::unique_lock<std::mutex> hold(s_lock);
    auto it = s_threads.find(plat_thread_id());
    if (it == s_threads.end()) return;
    // An idle thread waits here for the others, as the one processor would
    // not have given it time while they ran.
    while (it->second.idle && s_running != 0) {
        s_none_running.wait(hold);
        it = s_threads.find(plat_thread_id());
        if (it == s_threads.end()) return;
    }
    it->second.blocked = false;
    if (counts(it->second)) s_running++;
}

void gp_idle_gate() {
    std::unique_lock<std::mutex> hold(s_lock);
    auto it = s_threads.find(plat_thread_id());
    while (it != s_threads.end() && it->second.idle && s_running != 0) {
        s_none_running.wait(hold);
        it = s_threads.find(plat_thread_id());
    }
}

uint32_t gp_running_for_tests() {
    std::lock_guard<std::mutex> hold(s_lock);
    return s_running;
}

void gp_reset_for_tests() {
    std::lock_guard<std::mutex> hold(s_lock);
    s_threads.clear();
    s_running = 0;
    s_none_running.notify_all();
}
