/*
 * A single name slot under a mutex joins the asking threads to the drawing one: a new request
 * overwrites a name not yet taken, and taking empties the slot, so a stored name is handed out
 * once.
 */
#include "window/present_request.h"

#include <cstdio>
#include <cstring>
#include <mutex>

namespace {
constexpr size_t kLongest = 258;
std::mutex s_lock;
char s_name[kLongest + 1];
char s_peek[kLongest + 1];
}  // namespace

void xbox_PresentDumpRequest(const char* name) {
    if (!name || strnlen(name, kLongest + 1) > kLongest) return;
    std::lock_guard<std::mutex> hold(s_lock);
    snprintf(s_name, sizeof s_name, "%s", name);
}

bool present_dump_take(char* out, size_t size) {
    std::lock_guard<std::mutex> hold(s_lock);
    // An `out` too small for the name and its terminator leaves the name pending.
    if (!s_name[0] || size <= strlen(s_name)) return false;
    snprintf(out, size, "%s", s_name);
    s_name[0] = 0;
    return true;
}

const char* present_dump_pending_for_tests() {
    std::lock_guard<std::mutex> hold(s_lock);
    memcpy(s_peek, s_name, sizeof s_peek);
    return s_peek;
}
