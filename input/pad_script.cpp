// Pad scripts: a text file of whitespace-separated pairs, a time and an
// action. The time is milliseconds from the script's load, or an anchor text,
// "+" and milliseconds from the first moment the game touched a path holding
// that text. An anchor "log:" and a text counts from the first log line
// holding that text instead, each "_" of it standing for a blank (the text
// cannot hold one): the program's own word that a state was reached, such
// as a lobby's welcome, which no time can stand for. Each press lasts 400 ms.
#include "input/pad_script.h"

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/system.h"
#include "runtime/clock.h"
#include "runtime/env.h"

uint32_t (*xbox_pad_clock)();

namespace {

constexpr int kMaxLines = 512;
constexpr int kMaxAnchors = 32;
constexpr uint32_t kPressMs = 400;

struct pad_script_line {
    uint32_t time;
    int32_t anchor;  // -1 for none
    char action[8];
};

pad_script_line s_ps_ev[kMaxLines];
int s_ps_n;
std::atomic<int> s_ps_loaded;
std::mutex s_load_lock;

char s_anchor_name[kMaxAnchors][32];
std::atomic<uint32_t> s_anchor_t[kMaxAnchors];
std::atomic<int> s_anchor_seen[kMaxAnchors];
int s_anchor_n;

uint32_t s_ps_t0;
std::atomic<uint32_t> s_ps_flags;
std::atomic<int> s_ps_cleared;
// Each line is told once, when its press begins (overlapping presses
// would otherwise be told again every frame).
std::atomic<bool> s_said[kMaxLines];
std::atomic<int> s_gametime{-1};

// The next whitespace-separated token; its full length goes to *length, at
// most size - 1 characters of it to `out`. False at the end of the file.
bool next_token(FILE* f, char* out, size_t size, size_t* length) {
    int c;
    while ((c = fgetc(f)) != EOF && isspace(c)) {
    }
    if (c == EOF) return false;
    size_t n = 0;
    for (; c != EOF && !isspace(c); c = fgetc(f), n++)
        if (n + 1 < size) out[n] = static_cast<char>(c);
    out[n + 1 < size ? n : size - 1] = '\0';
    *length = n;
    return true;
}

// A whole unsigned number in C notation (decimal, 0x hexadecimal, 0 octal).
bool parse_number(const char* text, uint32_t* out) {
    if (!isdigit(static_cast<unsigned char>(text[0]))) return false;
    char* end;
    unsigned long long v = strtoull(text, &end, 0);
    if (*end || v > 0xFFFFFFFFull) return false;
    *out = static_cast<uint32_t>(v);
    return true;
}

int anchor_slot(const char* name) {
    for (int k = 0; k < s_anchor_n; k++)
        if (strcmp(s_anchor_name[k], name) == 0) return k;
    if (s_anchor_n == kMaxAnchors) return -1;
    snprintf(s_anchor_name[s_anchor_n], sizeof s_anchor_name[0], "%s", name);
    return s_anchor_n++;
}

constexpr char kLogAnchor[] = "log:";
constexpr size_t kLogAnchorLength = sizeof kLogAnchor - 1;

bool is_log_anchor(int k) { return strncmp(s_anchor_name[k], kLogAnchor, kLogAnchorLength) == 0; }

// Whether `line` holds `text`, each "_" of the text matching a blank.
bool holds(const char* line, const char* text) {
    for (const char* at = line; *at; at++) {
        size_t i = 0;
        for (; text[i]; i++) {
            const char want = text[i] == '_' ? ' ' : text[i];
            if (at[i] != want) break;
        }
        if (!text[i]) return true;
    }
    return false;
}

void note(int k) {
    s_anchor_t[k].store(pad_now(), std::memory_order_relaxed);
    s_anchor_seen[k].store(1, std::memory_order_release);
}

// Every log anchor not seen yet whose text the line holds is stamped.
void note_log_line(const char* line) {
    for (int k = 0; k < s_anchor_n; k++)
        if (is_log_anchor(k) && !s_anchor_seen[k].load(std::memory_order_acquire) &&
            holds(line, s_anchor_name[k] + kLogAnchorLength))
            note(k);
}

void report(const char* path, int pair, const char* time, const char* action, const char* why) {
    mk_dbg("  [PADSCRIPT] %s: pair %d \"%s %s\" skipped: %s\n", path, pair, time, action, why);
}

void load(const char* path) {
    FILE* f = plat_fopen_read(path);
    if (!f) {
        mk_dbg("  [PADSCRIPT] cannot open %s: no scripted input\n", path);
        return;
    }
    char time[64] = {}, action[16] = {};
    size_t time_len, action_len;
    for (int pair = 1; next_token(f, time, sizeof time, &time_len); pair++) {
        if (!next_token(f, action, sizeof action, &action_len)) {
            report(path, pair, time, "", "a time without an action at the end");
            break;
        }
        if (s_ps_n == kMaxLines) {
            mk_dbg("  [PADSCRIPT] %s: only the first %d lines are used\n", path, kMaxLines);
            break;
        }
        if (time_len >= sizeof time || action_len >= sizeof action) {
            report(path, pair, time, action, "too long");
            continue;
        }
        pad_script_line line{};
        line.anchor = -1;
        char* plus = strrchr(time, '+');
        const char* number = time;
        if (plus) {
            *plus = '\0';
            number = plus + 1;
            if (!time[0] || strlen(time) >= sizeof s_anchor_name[0]) {
                *plus = '+';
                report(path, pair, time, action, "an anchor text needs 1 to 31 characters");
                continue;
            }
        }
        if (!parse_number(number, &line.time)) {
            if (plus) *plus = '+';
            report(path, pair, time, action, "not a time");
            continue;
        }
        if (plus) {
            line.anchor = anchor_slot(time);
            *plus = '+';
            if (line.anchor < 0) {
                report(path, pair, time, action, "more than 32 anchors");
                continue;
            }
        }
        // Seven characters are kept.
        memcpy(line.action, action, sizeof line.action - 1);
        line.action[sizeof line.action - 1] = '\0';
        s_ps_ev[s_ps_n++] = line;
    }
    fclose(f);
    mk_dbg("  [PADSCRIPT] %s: %d lines, %d anchors\n", path, s_ps_n, s_anchor_n);
    for (int k = 0; k < s_anchor_n; k++)
        if (is_log_anchor(k)) {
            void (*const watch)(const char*) = note_log_line;
            __atomic_store_n(&mk_dbg_watch, watch, __ATOMIC_RELEASE);
            break;
        }
}

// The number after `prefix`, or -1 when the action is not prefix + digits.
long suffix_number(const char* action, const char* prefix) {
    size_t n = strlen(prefix);
    if (strncmp(action, prefix, n) != 0 || !action[n]) return -1;
    for (const char* p = action + n; *p; p++)
        if (!isdigit(static_cast<unsigned char>(*p))) return -1;
    return strtol(action + n, nullptr, 10);
}

// A full push reaches the axis's end as a real pad's does: 32767 one way,
// -32768 the other (a game may wait for both ends exactly).
constexpr long kAxisEnd[2] = {32767, 32768};

// n percent of a full push, kept on the stick's scale.
int16_t percent(long n, int sign) {
    const long end = kAxisEnd[sign < 0];
    long v = n * end / 100;
    if (v > end) v = end;
    return static_cast<int16_t>(sign * v);
}

void apply(const char* a, xbox_pad_state* s) {
    struct button {
        const char* name;
        uint16_t bit;
    };
    static const button kButtons[] = {{"UP", XPAD_DPAD_UP},       {"DOWN", XPAD_DPAD_DOWN}, {"LEFT", XPAD_DPAD_LEFT},
                                      {"RIGHT", XPAD_DPAD_RIGHT}, {"START", XPAD_START},    {"BACK", XPAD_BACK},
                                      {"L3", XPAD_LS_CLICK}};
    for (const button& b : kButtons)
        if (strcmp(a, b.name) == 0) {
            s->buttons |= b.bit;
            return;
        }
    static const char* const kAnalog[8] = {"A", "B", "X", "Y", "BLACK", "WHITE", "LT", "RT"};
    for (int k = 0; k < 8; k++)
        if (strcmp(a, kAnalog[k]) == 0) {
            s->analog[k] = 255;
            return;
        }
    struct push {
        const char* name;
        int16_t* axis;
        int16_t value;
    };
    const push kPushes[] = {{"LSU", &s->ly, 32767},  {"LSD", &s->ly, -32768}, {"LSL", &s->lx, -32768},
                            {"LSR", &s->lx, 32767},  {"RSU", &s->ry, 32767},  {"RSD", &s->ry, -32768},
                            {"RSL", &s->rx, -32768}, {"RSR", &s->rx, 32767}};
    for (const push& p : kPushes)
        if (strcmp(a, p.name) == 0) {
            *p.axis = p.value;
            return;
        }
    long n;
    if ((n = suffix_number(a, "LSU")) >= 0)
        s->ly = percent(n, 1);
    else if ((n = suffix_number(a, "LSR")) >= 0)
        s->lx = percent(n, 1);
    else if ((n = suffix_number(a, "LSL")) >= 0)
        s->lx = percent(n, -1);
}

}  // namespace

uint32_t pad_now() {
    int gametime = s_gametime.load(std::memory_order_relaxed);
    if (gametime < 0) {
        // Frames of a fixed length run on the fast clock, as fast as their
        // code: the host's time would land a press on whichever frame the
        // machine's load chose.
        const char* fixed = vavodo_cgetenv("MK_FAKE_FRAME_MS");
        gametime = vavodo_cgetenv("VAVODO_PAD_GAMETIME") || (fixed && std::atof(fixed) > 0) ? 1 : 0;
        s_gametime.store(gametime, std::memory_order_relaxed);
    }
    if (!gametime) return static_cast<uint32_t>(mk_tick_ms());
    // Game time has not begun before the frame clock is installed: a script
    // loaded that early counts from 0 on the game's clock, as it does later.
    uint32_t (*clock)() = __atomic_load_n(&xbox_pad_clock, __ATOMIC_ACQUIRE);
    return clock ? clock() : 0;
}

void pad_script_load() {
    if (s_ps_loaded.load(std::memory_order_acquire)) return;
    std::lock_guard<std::mutex> hold(s_load_lock);
    if (s_ps_loaded.load(std::memory_order_relaxed)) return;
    if (const char* path = vavodo_cgetenv("VAVODO_PAD_SCRIPT"); path && path[0]) load(path);
    s_ps_t0 = pad_now();
    s_ps_loaded.store(1, std::memory_order_release);
}

void pad_script(xbox_pad_state* state) {
    pad_script_load();
    uint32_t now = pad_now();
    for (int i = 0; i < s_ps_n; i++) {
        const pad_script_line& line = s_ps_ev[i];
        uint32_t base;
        if (line.anchor < 0) {
            if (s_ps_cleared.load(std::memory_order_relaxed)) continue;
            base = s_ps_t0;
        } else {
            if (!s_anchor_seen[line.anchor].load(std::memory_order_acquire)) continue;
            base = s_anchor_t[line.anchor].load(std::memory_order_relaxed);
        }
        uint32_t elapsed = now - base;
        if (strncmp(line.action, "FLAG", 4) == 0) {
            long n = suffix_number(line.action, "FLAG");
            if (n >= 1 && n <= 31 && elapsed >= line.time) {
                uint32_t bit = 1u << n;
                if (!(s_ps_flags.fetch_or(bit) & bit))
                    mk_dbg("  [PADSCRIPT] %lu ms: flag %d\n", static_cast<unsigned long>(line.time),
                           static_cast<int>(n));
            }
            continue;
        }
        if (strcmp(line.action, "CLEAR") == 0) {
            if (elapsed >= line.time && !s_ps_cleared.exchange(1)) mk_dbg("  [PADSCRIPT] cleared the timed lines\n");
            continue;
        }
        if (!state || elapsed < line.time || uint64_t{elapsed} >= uint64_t{line.time} + kPressMs) continue;
        if (!s_said[i].exchange(true))
            mk_dbg("  [PADSCRIPT] %lu ms: %s\n", static_cast<unsigned long>(line.time), line.action);
        apply(line.action, state);
    }
}

void xbox_PadScriptNotePath(const char* path) {
    pad_script_load();
    if (!path) return;
    for (int k = 0; k < s_anchor_n; k++) {
        if (is_log_anchor(k) || s_anchor_seen[k].load(std::memory_order_acquire) || !strstr(path, s_anchor_name[k]))
            continue;
        note(k);
    }
}

int xbox_PadScriptFlag(int n) {
    pad_script_load();
    if (n < 1 || n > 31) return 0;
    return (s_ps_flags.load() >> n) & 1;
}

void pad_script_reset_for_tests() {
    std::lock_guard<std::mutex> hold(s_load_lock);
    void (*const none)(const char*) = nullptr;
    __atomic_store_n(&mk_dbg_watch, none, __ATOMIC_RELEASE);
    s_ps_loaded = 0;
    s_ps_n = 0;
    s_anchor_n = 0;
    for (int k = 0; k < kMaxAnchors; k++) {
        s_anchor_t[k] = 0;
        s_anchor_seen[k] = 0;
        s_anchor_name[k][0] = '\0';
    }
    s_ps_t0 = 0;
    s_ps_flags = 0;
    s_ps_cleared = 0;
    for (std::atomic<bool>& said : s_said) said = false;
    s_gametime = -1;
    xbox_pad_clock = nullptr;
}
