// The kernel's symbolic-link table: the game names its drive letters here.
#include <cstring>
#include <mutex>

#include "kernel/bridge.h"
#include "kernel/path_mapping.h"

namespace {

struct symlink_entry {
    char name[64];
    char target[128];
    uint32_t in_use;
};

symlink_entry g_symlinks[XBOX_SYMLINK_SLOTS];
std::mutex s_links_lock;  // create and delete against the translations' lookups

// A counted string copied into `out` (at most `max` characters), stopping at
// a zero byte; an empty result for a null buffer.
void copy_counted(const xbox_ansi_string* s, char* out, size_t max) {
    // `out` needs max + 1 bytes for the terminator, hence the sizeof - 1 at the callers. Longer
    // text is cut: a 70-character link name keeps its first 63.
    size_t n = 0;
    if (s && s->Buffer)
        while (n < s->Length && n < max && s->Buffer[n]) n++;
    if (n) std::memcpy(out, s->Buffer, n);
    out[n] = 0;
}

}  // namespace

const char* xbox_LookupSymbolicLink(const char* name) {
    if (!name) return nullptr;
    std::lock_guard<std::mutex> lock(s_links_lock);
    for (const symlink_entry& e : g_symlinks)
        if (e.in_use && strcmp(e.name, name) == 0) return e.target;
    return nullptr;
}

// Copies the target while the lock is held, so the caller's string stays usable if another thread
// deletes the link straight afterwards.
bool xbox_symlink_target(const char* name, std::string* target) {
    if (!name) return false;
    std::lock_guard<std::mutex> lock(s_links_lock);
    for (const symlink_entry& e : g_symlinks) {
        if (e.in_use && strcmp(e.name, name) == 0) {
            *target = e.target;
            return true;
        }
    }
    return false;
}

uint32_t xbox_IoCreateSymbolicLink(const xbox_ansi_string* link, const xbox_ansi_string* target) {
    if (!link) return XSTATUS_INVALID_PARAMETER;
    char name[64], to[128];
    copy_counted(link, name, sizeof name - 1);
    copy_counted(target, to, sizeof to - 1);
    // Catches a null buffer, a zero length and a leading zero byte alike. An empty target is
    // accepted.
    if (!name[0]) return XSTATUS_INVALID_PARAMETER;
    std::lock_guard<std::mutex> lock(s_links_lock);
    // The whole table is searched for a duplicate before a slot is taken, because a deletion can
    // leave a free slot ahead of the existing entry.
    for (const symlink_entry& e : g_symlinks) {
        if (e.in_use && strcmp(e.name, name) == 0) {
            xbox_log(XBOX_LOG_WARN, "IO", "IoCreateSymbolicLink: '%s' already exists", name);
            return XSTATUS_NAME_COLLISION;
        }
    }
    for (symlink_entry& e : g_symlinks) {
        if (e.in_use) continue;
        std::memcpy(e.name, name, sizeof name);
        std::memcpy(e.target, to, sizeof to);
        e.in_use = 1;
        xbox_log(XBOX_LOG_DEBUG, "IO", "IoCreateSymbolicLink: '%s' -> '%s'", name, to);
        return XSTATUS_SUCCESS;
    }
    xbox_log(XBOX_LOG_ERROR, "IO", "IoCreateSymbolicLink: table full (%d), dropping '%s'",
             static_cast<int>(XBOX_SYMLINK_SLOTS), name);
    return XSTATUS_INSUFFICIENT_RESOURCES;
}

uint32_t xbox_IoDeleteSymbolicLink(const xbox_ansi_string* link) {
    if (!link) return XSTATUS_INVALID_PARAMETER;
    char name[64];
    copy_counted(link, name, sizeof name - 1);
    std::lock_guard<std::mutex> lock(s_links_lock);
    for (symlink_entry& e : g_symlinks) {
        if (!e.in_use || strcmp(e.name, name) != 0) continue;
        xbox_log(XBOX_LOG_DEBUG, "IO", "IoDeleteSymbolicLink: '%s'", name);
        // Clearing the entry also zeroes in_use, which frees the slot for the next create.
        e = symlink_entry{};
        return XSTATUS_SUCCESS;
    }
    xbox_log(XBOX_LOG_WARN, "IO", "IoDeleteSymbolicLink: '%s' not found", name);
    return XSTATUS_NAME_NOT_FOUND;
}

void xbox_symlinks_reset_for_tests() {
    std::lock_guard<std::mutex> lock(s_links_lock);
    for (symlink_entry& e : g_symlinks) e = symlink_entry{};
}
