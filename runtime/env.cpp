#include "runtime/env.h"

#include <atomic>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <shared_mutex>
#include <vector>

#include "platform/hostsync.h"
#include "platform/settings_files.h"
#include "platform/system.h"

namespace {

struct env_slot {
    std::atomic<const char*> key;
    std::atomic<const char*> value;
};

env_slot s_env[1024];
std::shared_mutex s_env_lock;  // taken only to fill a slot

env_slot s_cenv[1024];
std::atomic<int> s_cenv_busy;

std::atomic<int> s_dbg_on{-1};

}  // namespace

FILE* mk_dbg_tee;
void (*mk_dbg_watch)(const char* line);
char g_game_dir[520];
char g_exe_dir[520];

const char* mk_getenv(const char* name) {
    if (!name) return nullptr;
    // Its value changes while the game runs, so it is never cached; the text
    // stays valid until this thread's next lookup of it.
    if (strcmp(name, "MK_FIGSLOT") == 0) {
        static thread_local char* s_figslot;
        free(s_figslot);
        s_figslot = plat_env_get(name);
        return s_figslot;
    }
    uintptr_t key = reinterpret_cast<uintptr_t>(name);
    for (uintptr_t i = 0; i < 64; i++) {
        env_slot& slot = s_env[((key >> 3) * 433 + i) & 1023];
        const char* k = slot.key.load(std::memory_order_acquire);
        if (k == name) return slot.value.load(std::memory_order_relaxed);
        if (k) continue;
        const char* result = nullptr;
        bool mine = false;
        {
            std::unique_lock<std::shared_mutex> lock(s_env_lock);
            if (!slot.key.load(std::memory_order_relaxed)) {
                slot.value.store(plat_env_get(name), std::memory_order_relaxed);
                std::atomic_thread_fence(std::memory_order_seq_cst);
                slot.key.store(name, std::memory_order_release);
            }
            if (slot.key.load(std::memory_order_relaxed) == name) {
                result = slot.value.load(std::memory_order_relaxed);
                mine = true;
            }
        }
        if (mine) return result;
    }
    return plat_env_get(name);
}

const char* vavodo_cgetenv(const char* name) {
    if (!name) return nullptr;
    uint16_t h = static_cast<uint16_t>((reinterpret_cast<uintptr_t>(name) >> 3) * 31153u);
    for (unsigned i = 0; i < 1024; i++) {
        env_slot& slot = s_cenv[(h + i) & 1023];
        const char* k = slot.key.load(std::memory_order_acquire);
        if (k == name) return slot.value.load(std::memory_order_relaxed);
        if (!k) break;
    }
    // The value is a copy owned by this cache (never freed), so a later
    // setenv of the same variable cannot pull it from under a reader. The
    // insertion is a few stores, so a second thread waits for it rather
    // than keep a copy nothing holds.
    char* value = plat_env_get(name);
    while (s_cenv_busy.exchange(1, std::memory_order_acquire) != 0) {
    }
    const char* result = value;
    for (unsigned i = 0; i < 1024; i++) {
        env_slot& slot = s_cenv[(h + i) & 1023];
        const char* k = slot.key.load(std::memory_order_relaxed);
        if (k == name) {  // another thread cached it meanwhile
            result = slot.value.load(std::memory_order_relaxed);
            free(value);
            break;
        }
        if (k) continue;
        slot.value.store(value, std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_seq_cst);
        slot.key.store(name, std::memory_order_release);
        break;
    }
    s_cenv_busy.store(0, std::memory_order_release);
    return result;
}

void mk_setenv(const char* name, const char* value) {
    plat_env_set(name, value);
}

void mk_env_reset_for_tests() {
    // Values handed out stay valid for their readers: the dropped copies are
    // kept here (reachable, so not reported as leaks) instead of freed.
    static auto* retired = new std::vector<const char*>;  // never destroyed
    std::unique_lock<std::shared_mutex> lock(s_env_lock);
    for (env_slot* table : {s_env, s_cenv}) {
        for (unsigned i = 0; i < 1024; i++) {
            env_slot& s = table[i];
            if (const char* v = s.value.load()) retired->push_back(v);
            s.key.store(nullptr);
            s.value.store(nullptr);
        }
    }
    s_dbg_on.store(-1);
}

int mk_dbg_on() {
    int on = s_dbg_on.load(std::memory_order_relaxed);
    if (on < 0) {
        on = mk_getenv("MK_DEBUG") ? 1 : 0;
        s_dbg_on.store(on, std::memory_order_relaxed);
    }
    return on;
}

void mk_dbg(const char* format, ...) {
    // Formatted here and written once: a line is whole in the log, and the
    // Windows runtime library would write a formatted line to the unbuffered
    // stream a character at a time (a desync report's 5,400 lines took
    // seconds of the game thread under Wine).
    char small[512];
    va_list args;
    va_start(args, format);
    int n = vsnprintf(small, sizeof small, format, args);
    va_end(args);
    if (n < 0) return;
    char* text = small;
    if (static_cast<size_t>(n) >= sizeof small) {
        text = static_cast<char*>(malloc(static_cast<size_t>(n) + 1));
        if (text) {
            va_start(args, format);
            vsnprintf(text, static_cast<size_t>(n) + 1, format, args);
            va_end(args);
        } else {
            text = small;  // the line cut to what fits rather than lost
            n = static_cast<int>(sizeof small) - 1;
        }
    }
    const size_t length = static_cast<size_t>(n);
    plat_stderr_write(text, length);
    if (FILE* tee = mk_dbg_tee) fwrite(text, 1, length, tee);
    if (void (*watch)(const char*) = __atomic_load_n(&mk_dbg_watch, __ATOMIC_ACQUIRE)) {
        char line[256];
        std::memcpy(line, text, length < sizeof line ? length + 1 : sizeof line - 1);
        line[sizeof line - 1] = '\0';
        watch(line);
    }
    if (text != small) free(text);
}

const char* mk_game_dir() {
    return g_game_dir;
}

const char* mk_exe_dir() {
    return g_exe_dir;
}

// Names come from game data and mods, so they stay inside their folder: no
// absolute or drive paths and no ".." component.
static bool name_stays_inside(const char* name) {
    if (!name || !*name || name[0] == '/' || name[0] == '\\' || strchr(name, ':')) return false;
    for (const char* part = name; *part;) {
        size_t n = strcspn(part, "/\\");
        if (n == 2 && part[0] == '.' && part[1] == '.') return false;
        part += n;
        if (*part) part++;
    }
    return true;
}

// "folder/name" with every "/" turned into "\\", as the game's own paths are
// written; the platform's file layer accepts either separator.
static FILE* open_in(const char* folder, const char* name) {
    if (!name_stays_inside(name)) return nullptr;
    char path[520];
    int n = snprintf(path, sizeof path, "%s/%s", folder, name);
    if (n < 0 || static_cast<size_t>(n) >= sizeof path) return nullptr;
    for (char* p = path; *p; p++)
        if (*p == '/') *p = '\\';
    return plat_fopen_read(path);
}

FILE* mk_game_fopen(const char* name) {
    return open_in(g_game_dir, name);
}

FILE* mk_exe_fopen(const char* name) {
    return open_in(g_exe_dir, name);
}

// Something of that name in the folder, file or folder.
static bool entry_there(const char* path) {
    return plat_file_exists(path) || plat_folder_exists(path);
}

// Runs `step`, a removal or a rename of `path`, until it succeeds or `path`
// is gone, trying again every 20 ms for up to a second: on Windows another
// program reading the file without sharing deletion (a viewer, a test
// polling the log) keeps it from being removed or renamed for a moment.
// False when `path` is still there after the last try.
template <class Step>
static bool retried_while_there(const char* path, Step step) {
    for (int tries = 0;; tries++) {
        if (step() || !entry_there(path)) return true;
        if (tries == 50) return false;
        hs_sleep(20, false);
    }
}

// Whether the file's last byte ends a line (true when empty or unreadable).
static bool ends_with_line_end(const char* path) {
    FILE* f = fopen(path, "rb");
    if (!f) return true;
    int last = '\n';
    if (fseek(f, -1, SEEK_END) == 0) last = fgetc(f);
    fclose(f);
    return last == '\n' || last == EOF;
}

int mk_log_redirect(const char* exe_dir) {
    char log[600], prev[600];
    snprintf(log, sizeof log, "%s%cmarrowgate_log.txt", exe_dir, PLAT_PATH_SEP);
    snprintf(prev, sizeof prev, "%s%cmarrowgate_log_prev.txt", exe_dir, PLAT_PATH_SEP);
    // The run before the last one's log makes way for the last run's. While
    // it cannot be removed, the last run's cannot take its name (on Windows
    // a rename does not replace a file).
    const bool prev_gone = retried_while_there(prev, [&] { return remove(prev) == 0; });
    const bool moved = prev_gone && retried_while_there(log, [&] { return rename(log, prev) == 0; });
    if (moved || !entry_there(log)) return plat_redirect_stdio(log);
    // The last run's log could not be moved aside: it is kept, and this
    // run's lines follow it in the same file rather than replacing it.
    const char* what = prev_gone ? "marrowgate_log.txt could not be renamed to marrowgate_log_prev.txt"
                                 : "marrowgate_log_prev.txt could not be removed";
    const bool line_ended = ends_with_line_end(log);
    if (!plat_redirect_stdio_append(log)) return 0;
    fprintf(stderr, "%s[LOG] %s (another program has it open?): the last run's log is kept above, this run's follows\n",
            line_ended ? "" : "\n", what);
    return 1;
}
