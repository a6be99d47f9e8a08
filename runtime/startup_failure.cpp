// The start-up failure note and the text of each failing step, by the site
// the boot to the dashboard was called from and its arguments.
#include "runtime/startup_failure.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/system.h"
#include "runtime/env.h"

namespace {

// One recorded boot to the dashboard. runtime_note_startup_failure fills it, and
// runtime_startup_failure_text turns it into a sentence, choosing by `site` first and by the other
// values only where one site serves several steps.
struct Note {
    uint32_t reason, parameter1, parameter2, site;
};

// Read only after s_noted has been seen true: the flag's release store follows the write here, so
// a reader that acquires it sees all four values.
Note s_note;
std::atomic<bool> s_noted{false};

inline constexpr uint32_t kThreadSite = 0x000FB786;   // the game thread's creation
inline constexpr uint32_t kMainSite = 0x000FB718;     // after the game's main function
inline constexpr uint32_t kProcessSite = 0x000FE514;  // a step of process initialisation
inline constexpr uint32_t kUtilitySite = 0x000FE584;  // the utility drive

// The missing game file: written by the guest's file opens, read on the way out.
std::atomic<bool> s_first_screen_shown{false};
// Guards s_missing, whose empty string means that no file was noted.
std::mutex s_missing_lock;
char s_missing[520];

bool separator(char c) {
    return c == '/' || c == '\\';
}

// The part of `path` below `folder` (either separator in either), or null.
const char* below(const char* path, const char* folder) {
    // Trailing separators don't count: "C:\game\" and "C:\game" both compare as 7 characters.
    size_t n = std::strlen(folder);
    while (n && separator(folder[n - 1])) n--;
    // An empty folder, or one of separators alone, would otherwise match far too much.
    if (!n) return nullptr;
    // A path shorter than the folder stops here too, as its terminating zero matches no folder
    // character.
    for (size_t i = 0; i < n; i++)
        if (path[i] != folder[i] && !(separator(path[i]) && separator(folder[i]))) return nullptr;
    // The match must end at a folder boundary: with the folder "C:\game", "C:\game2\a.bin" has '2'
    // here and is refused.
    if (!separator(path[n])) return nullptr;
    while (separator(path[n])) n++;
    // The folder itself names no file, so it gives null.
    return path[n] ? path + n : nullptr;
}

}  // namespace

void runtime_note_first_screen_shown() {
    s_first_screen_shown.store(true, std::memory_order_release);
}

void runtime_note_missing_game_file(const char* host_path) {
    if (!host_path || s_first_screen_shown.load(std::memory_order_acquire)) return;
    const char* name = below(host_path, g_game_dir);
    if (!name) return;
    std::lock_guard<std::mutex> hold(s_missing_lock);
    size_t i = 0;
    // Stores the host's separator whichever one the path used, and cuts the name at 519 characters
    // to leave room for the zero.
    for (; name[i] && i + 1 < sizeof s_missing; i++) s_missing[i] = separator(name[i]) ? PLAT_PATH_SEP : name[i];
    s_missing[i] = 0;
}

bool runtime_missing_game_file(char* name, size_t size) {
    std::lock_guard<std::mutex> hold(s_missing_lock);
    if (size) snprintf(name, size, "%s", s_missing);
    // Tells whether a file is kept even when `size` is 0 and nothing is copied.
    return s_missing[0] != 0;
}

void runtime_note_startup_failure(uint32_t reason, uint32_t parameter1, uint32_t parameter2, uint32_t site) {
    s_note = {reason, parameter1, parameter2, site};
    s_noted.store(true, std::memory_order_release);
}

void runtime_clear_startup_failure() {
    // Lowering the flag is enough to forget the note; s_note keeps its old values, which are not
    // read until a new note replaces them.
    s_noted.store(false, std::memory_order_release);
    s_first_screen_shown.store(false, std::memory_order_release);
    std::lock_guard<std::mutex> hold(s_missing_lock);
    s_missing[0] = 0;
}

bool runtime_startup_failure_text(char* text, size_t size) {
    if (size) text[0] = 0;
    if (!s_noted.load(std::memory_order_acquire)) return false;
    const Note n = s_note;
    if (n.site == kThreadSite) {
        snprintf(text, size, "the game thread could not be created");
    } else if (n.site == kMainSite) {
        snprintf(text, size, "the game's main function returned");
    } else if (n.site == kUtilitySite) {
        snprintf(text, size, "the utility drive could not be mounted");
    } else if (n.site == kProcessSite && n.reason == 1 && n.parameter1 == 1) {
        // The process initialisation site is shared by several steps, so reason and parameter 1
        // tell them apart.
        snprintf(text, size, "the process heap could not be created or the DVD drive could not be linked");
    } else if (n.site == kProcessSite && n.reason == 1 && n.parameter1 == 2) {
        snprintf(text, size, "the hard-disk volume or the title's data drives could not be set up");
    } else if (n.site == kProcessSite && n.reason == 1 && n.parameter1 == 4) {
        snprintf(text, size, "the game's rating (%u) is above the parental-control limit", n.parameter2);
    } else if (n.site == kProcessSite && n.reason == 2 && n.parameter1 == 0x54) {
        snprintf(text, size, "there is not enough free space for the title's data");
    } else {
        // Any other combination, such as the process site with reason 1 and parameter 1 of 3, is
        // printed as raw numbers.
        snprintf(text, size, "boot to the dashboard (%u, %u, %u) from 0x%08X", n.reason, n.parameter1, n.parameter2,
                 n.site);
    }
    return true;
}
