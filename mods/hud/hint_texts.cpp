// The hint texts rewritten to key names. A worker thread walks the guest RAM
// for the game's 13 texts that name pad buttons; the render thread keeps the
// places it found, checks each again before every rewrite and writes the
// bound keys (or the current pad family's button names) into the room of the
// game's text.
#include "mods/hud/hint_texts.h"

#include <algorithm>
#include <cstring>

#include "input/bindings.h"
#include "mods/fixes/game_words.h"
#include "mods/hud/prompt_family.h"
#include "mods/menus/lang.h"
#include "platform/hostsync.h"
#include "platform/memory.h"
#include "runtime/address_space.h"
#include "runtime/clock.h"
#include "runtime/env.h"
#include "runtime/guest_memory.h"
#include "runtime/protection_shadow.h"
#include "runtime/runtime_threads.h"

std::atomic<int32_t> s_kb_txt_state{-1};  // not per player: the render thread's rewrite mode
std::atomic<int32_t> s_kb_txt_n{0};       // not per player: places known
std::atomic<int32_t> s_kb_load_seen{0};   // not per player: shared with the texture observer

namespace {

constexpr int kRows = 13;
constexpr int kUnits = 256, kMostOut = kUnits - 1;
constexpr int kPlaces = 64;
constexpr int kMostSlack = 47;
// The console's RAM as the kernel's addresses see it. This runtime keeps the
// window there apart from the RAM the game's image, heap and stacks live in
// (guest 0x00010000 up to the mapped size), so the scan walks both.
constexpr uint32_t kScanFirst = 0x80010000u, kScanLast = 0x83FFFEFEu;
constexpr uint32_t kLowFirst = 0x00010000u;
constexpr uint32_t kPage = 4096;
constexpr uint64_t kScanEveryMs = 1001;
constexpr uint32_t kScanStack = 256 * 1024;
constexpr int32_t kBelowNormal = -1;

// A row's game text, keyboard template and pad template; a null pad
// template writes the game's text as the game holds it.
struct hint_row {
    const char* game;
    const char* keyboard;
    const char* pad;
};
const hint_row s_kb_txt[kRows] = {
    {"Pull and hold the left trigger to switch to your Ranged Weapon.  Press the A button to fire.  Use the left "
     "thumbstick to aim.",
     "Hold {6} to switch to your Ranged Weapon.  Press {0} to fire.  Use {M} to aim.",
     "Pull and hold {6} to switch to your Ranged Weapon.  Press {0} to fire.  Use {M} to aim."},
    {"Pull and hold the left trigger to use.  Fire with the A button (hold down to increase damage).",
     "Hold {6} to use.  Fire with {0} (hold down to increase damage).",
     "Pull and hold {6} to use.  Fire with {0} (hold down to increase damage)."},
    {"Pull and hold the left trigger to use.  Throw with the A button (hold down to increase damage).",
     "Hold {6} to use.  Throw with {0} (hold down to increase damage).",
     "Pull and hold {6} to use.  Throw with {0} (hold down to increase damage)."},
    {"A devastating attack.  Press and hold the Y button to use.", "A devastating attack.  Press and hold {3} to use.",
     "A devastating attack.  Press and hold {3} to use."},
    {"Game Saved.  Press the A button to continue.", "Game Saved.  Press {8} to continue.",
     "Game Saved.  Press {0} to continue."},
    {"Unable to save game. Press the A button to continue.", "Unable to save game. Press {8} to continue.",
     "Unable to save game. Press {0} to continue."},
    {"Unable to load game. Press the A button to continue.", "Unable to load game. Press {8} to continue.",
     "Unable to load game. Press {0} to continue."},
    {"No saved games. Press the A button to continue.", "No saved games. Press {8} to continue.",
     "No saved games. Press {0} to continue."},
    {"Not unlocked yet. Press the A button to continue.", "Not unlocked yet. Press {8} to continue.",
     "Not unlocked yet. Press {0} to continue."},
    {"You have not collected enough upgrade points to purchase this upgrade. Press the A button to continue.",
     "You have not collected enough upgrade points to purchase this upgrade. Press {8} to continue.",
     "You have not collected enough upgrade points to purchase this upgrade. Press {0} to continue."},
    {"Press START to resume", "Press {8} to resume", nullptr},
    {"2) Press the START button to pause.", "2) Press {8} to pause.", "2) Press {8} to pause."},
    {"3) Pull and hold", "3) Hold down", nullptr},
};

// Pad button names by family, indexed by pad button 0 to 16.
struct pad_words {
    const char* xb[17];
    const char* x1[17];
    const char* ps[17];
};
const pad_words pr_pad_word = {
    {"?", "the A button", "the B button", "the X button", "the Y button", "the Black button", "the White button",
     "the left trigger", "the right trigger", "Start", "Back", "up on the d-pad", "down on the d-pad",
     "left on the d-pad", "right on the d-pad", "the left thumbstick button", "the right thumbstick button"},
    {"?", "the A button", "the B button", "the X button", "the Y button", "LB", "RB", "the left trigger",
     "the right trigger", "the Menu button", "the View button", "up on the d-pad", "down on the d-pad",
     "left on the d-pad", "right on the d-pad", "LS", "RS"},
    {"?", "the cross button", "the circle button", "the square button", "the triangle button", "L1", "R1", "L2",
     "R2", "OPTIONS", "SHARE", "up on the d-pad", "down on the d-pad", "left on the d-pad", "right on the d-pad",
     "L3", "R3"},
};

// Mouse buttons by flag bit (the codes 1, 2, 4, 5, 6): long and short names.
const char* const k_mouse_long[5] = {"the left mouse button", "the right mouse button", "the middle mouse button",
                                     "mouse button 4", "mouse button 5"};
const char* const k_mouse_short[5] = {"Left Click", "Right Click", "Middle Click", "Mouse 4", "Mouse 5"};

// The movement actions {M} names, in the order they are written.
const int k_move_actions[4] = {16, 18, 17, 19};

struct text16 {
    uint16_t u[kUnits];
    int32_t n;
};
struct place {
    uint32_t at;  // 0: dropped
    uint32_t row;
};

// Render thread, and read by the scan, which starts after they are built.
text16 s_kb_orig[kRows];  // not per player: the game's texts as held in memory
bool s_kb_orig_ok;        // not per player

// The scan's result, handed over by the release exchange of s_kb_scan_done.
place s_kb_found[kPlaces];               // not per player
std::atomic<int32_t> s_kb_found_n{0};    // not per player
std::atomic<int32_t> s_kb_scan_done{0};  // not per player
std::atomic<int32_t> s_kb_scan_busy{0};  // not per player
std::atomic<bool> s_scan_stop{false};    // not per player: the shutdown's request
runtime_thread s_scan_thread;            // not per player

// Render thread only.
place s_kb_txt_at[kPlaces];      // not per player
int32_t s_kb_slack[kPlaces];     // not per player: zero units free after each place's text
text16 s_kb_last[kPlaces];       // not per player: the text last written at each place
int s_kb_txt_pad;                // not per player: kb_txt_make's pad mode
int s_kb_short;                  // not per player: 0 full, 1 short, 2 shortest key names
uint64_t s_scanned;              // not per player: the last scan's start
bool s_scanned_ever;             // not per player
int s_said = -1;                 // not per player: the count last logged

// The end of the low view of RAM (its mapped size, below the window).
uint32_t low_end() { return uint32_t(std::min<uint64_t>(g_memory_size, XBOX_CONTIG_VA)); }

// `bytes` from guest `p` lie in the RAM the scan walks and are there to be
// read: the low view, or the window by the fixes' test.
bool there(uint32_t p, uint32_t bytes) {
    const uint64_t end = uint64_t(p) + bytes;
    if (p >= kLowFirst && end <= low_end()) return fixes::readable(p) && fixes::readable(uint32_t(end - 1));
    return fixes::there(p, bytes);
}

// `bytes` from guest `p` are there and may be written (a page made
// read-only is only read).
bool writable(uint32_t p, uint32_t bytes) {
    return there(p, bytes) && xbox_query_protect(p) == PLAT_PROT_RW &&
           xbox_query_protect(uint32_t(uint64_t(p) + bytes - 1)) == PLAT_PROT_RW;
}

// The units of `t` at guest `at`, when they are there to be read.
bool holds(uint32_t at, const text16& t) {
    if (t.n <= 0 || !there(at, 2u * uint32_t(t.n))) return false;
    for (int i = 0; i < t.n; i++)
        if (rd16(at + 2u * uint32_t(i)) != t.u[i]) return false;
    return true;
}

// A whole string: the text and its terminator. A row's text that only
// begins a longer string of the game is left alone (its 0 would cut it).
bool holds_whole(uint32_t at, const text16& t) {
    const uint32_t end = at + 2u * uint32_t(t.n);
    return holds(at, t) && there(end, 2) && rd16(end) == 0;
}

// The zero units after the terminator of a text of `length` units at `at`,
// at most `most`: room a translated game string carries, and no other.
int32_t zeros_after(uint32_t at, int32_t length, int32_t most) {
    uint32_t p = at + 2u * uint32_t(length);
    if (most <= 0 || !there(p, 2) || rd16(p) != 0) return 0;
    int32_t n = 0;
    for (p += 2; n < most && there(p, 2) && rd16(p) == 0; p += 2) n++;
    return n;
}

// The most a rewrite may outgrow the game's text: with a language pack 47
// units, never more than the pack's spare room less the terminator's unit.
int32_t slack_most() {
    if (!mk_lang_on()) return 0;
    return std::max(0, std::min(kMostSlack, mk_lang_room() - 1));
}

void build_originals() {
    for (int r = 0; r < kRows; r++) {
        text16& t = s_kb_orig[r];
        const char* g = s_kb_txt[r].game;
        t.n = 0;
        for (; g[t.n] && t.n < kMostOut; t.n++) t.u[t.n] = uint8_t(g[t.n]);
        const uint16_t* tr = nullptr;
        const int k = mk_lang_game16(t.u, t.n, &tr);
        if (k >= 0 && tr) {
            t.n = std::min(k, kMostOut);
            std::memcpy(t.u, tr, sizeof(uint16_t) * size_t(t.n));
        }
        t.u[t.n] = 0;
    }
    s_kb_orig_ok = true;
}

// Appends the translation of `text` to out, cut at the end of the 255 units.
void put(const char* text, uint16_t* out, int& n) {
    uint16_t piece[kUnits];
    const int k = mk_tr16(text, piece, kUnits);
    for (int i = 0; i < k && n < kMostOut; i++) out[n++] = piece[i];
}

const char* pad_name(int button) {
    if (button < 0 || button > kPadRs) button = kPadNone;
    switch (prompts_kind_now()) {
    case kPromptXboxOne: return pr_pad_word.x1[button];
    case kPromptPlayStation: {
        const int model = pr_ps_model();
        if (model == 3 && button == kPadStart) return "START";
        if (model == 3 && button == kPadBack) return "SELECT";
        if (model == 5 && button == kPadBack) return "CREATE";
        return pr_pad_word.ps[button];
    }
    default: return pr_pad_word.xb[button];
    }
}

// The keys of action `d` (keyboard mode).
void put_action_keys(int d, uint16_t* out, int& n) {
    uint32_t keys[3] = {};
    uint32_t flags = 0;
    const int count = kb_bound(d, keys, &flags);
    bool wrote = false;
    if (count > 0) {
        put(xbox_BindKeyName(keys[0]), out, n);  // kb_bound keeps the mouse buttons apart
        wrote = true;
    }
    if (flags && !(wrote && s_kb_short == 2)) {
        int bit = 0;
        while (!(flags >> bit & 1)) bit++;
        if (wrote) put(s_kb_short ? " / " : " or ", out, n);
        put(s_kb_short ? k_mouse_short[bit] : k_mouse_long[bit], out, n);
        wrote = true;
    }
    if (!wrote) put("?", out, n);
}

void put_placeholder(uint16_t name, uint16_t* out, int& n) {
    if (name == 'M') {
        if (s_kb_txt_pad) {
            put("the left thumbstick", out, n);
            return;
        }
        for (int i = 0; i < 4; i++) {
            if (i) put(" ", out, n);
            const uint32_t code = xbox_BindKey(k_move_actions[i], 0);
            put(code ? xbox_BindKeyName(code) : "?", out, n);
        }
        return;
    }
    const int d = name - '0';
    if (s_kb_txt_pad) {
        const uint32_t button = xbox_BindPad(d);
        put(pad_name(button > uint32_t(kPadRs) ? kPadNone : int(button)), out, n);
    } else {
        put_action_keys(d, out, n);
    }
}

// The one rewrite of place k; returns nothing, the place's last text kept.
void rewrite(int k, int mode) {
    const place& pl = s_kb_txt_at[k];
    const text16& orig = s_kb_orig[pl.row];
    const int32_t length = orig.n;
    const int32_t limit = length + s_kb_slack[k];
    text16& result = s_kb_last[k];
    const char* templ = mode == 1 ? s_kb_txt[pl.row].keyboard : s_kb_txt[pl.row].pad;
    if (templ) {
        s_kb_txt_pad = mode == 2;
        result.n = kb_txt_make(templ, result.u);
        while (mode == 1 && result.n > limit && s_kb_short < 2) {
            s_kb_short++;
            result.n = kb_txt_make(templ, result.u);
        }
        s_kb_short = 0;
        s_kb_txt_pad = 0;
    }
    if (!templ || result.n > limit) result = orig;
    const int32_t end = std::max(result.n, length);
    if (!writable(pl.at, 2u * uint32_t(end + 1))) return;
    for (int32_t i = 0; i < end; i++) wr16(pl.at + 2u * uint32_t(i), i < result.n ? result.u[i] : uint16_t(' '));
    wr16(pl.at + 2u * uint32_t(end), 0);
}

void scan_body(void* param) { kb_scan_thread(param); }
void scan_request_stop(void*) { s_scan_stop.store(true, std::memory_order_release); }

// A new scan on a thread of its own; false when none could be started.
bool start_scan() {
    runtime_thread_stop(s_scan_thread);  // the last scan's ended thread, joined
    s_scan_stop.store(false, std::memory_order_relaxed);
    s_kb_scan_busy.exchange(1, std::memory_order_acq_rel);
    if (runtime_thread_start(s_scan_thread, "hint text scan", scan_body, nullptr, scan_request_stop, kScanStack))
        return true;
    s_kb_scan_busy.exchange(0, std::memory_order_acq_rel);
    return false;
}

// Both units of the page at `page` are there to be read.
bool page_there(uint32_t page) { return fixes::readable(page) && fixes::readable(page + kPage - 4); }

// The scan's tables: the first unit of every row, every unit of every row
// and the shortest row it compares (2 units at least).
struct scan_tables {
    uint8_t first[65536 / 8];
    uint8_t used[65536 / 8];
    uint32_t shortest;
};

bool marked(const uint8_t* table, uint16_t u) { return table[u >> 3] >> (u & 7) & 1; }
void mark(uint8_t* table, uint16_t u) { table[u >> 3] = uint8_t(table[u >> 3] | 1u << (u & 7)); }

void build_tables(scan_tables& t) {
    std::memset(&t, 0, sizeof t);
    t.shortest = kUnits;
    for (const text16& row : s_kb_orig) {
        if (row.n > 0) mark(t.first, row.u[0]);
        if (row.n < 2) continue;  // never compared
        for (int i = 0; i < row.n; i++) mark(t.used, row.u[i]);
        t.shortest = std::min(t.shortest, uint32_t(row.n));
    }
}

// Records the rows' texts from guest `from` to `last` (the last unit
// whose next one is compared) after the `n` found before, at most 64 in all;
// true when the shutdown asked the scan to stop.
bool scan_range(uint32_t from, uint32_t last, const scan_tables& tables, int& n) {
    for (uint32_t page = from; page <= last && n < kPlaces; page += kPage) {
        // The shutdown asks between pages: guest memory goes right after.
        if (s_scan_stop.load(std::memory_order_acquire)) return true;
        if (!page_there(page)) continue;
        // One copy of the page, then one table test for almost every unit.
        static uint16_t units[kPage / 2];  // not per player: one scan at a time
        vavodo_copy_out(units, page, kPage);
        const uint32_t count = std::min(kPage, last + 2 - page) / 2;
        const uint32_t reach = tables.shortest - 1;
        for (uint32_t i = 0; i < count && n < kPlaces; i++) {
            // A unit no row holds ends every text that could start in the
            // shortest row's length before it: most of the RAM (zeros, code,
            // pictures) is stepped over that many units at a time.
            if (i + reach < count && !marked(tables.used, units[i + reach])) {
                i += reach;
                continue;
            }
            const uint16_t u = units[i];
            if (!marked(tables.first, u)) continue;
            const uint32_t a = page + 2 * i;
            if (!there(a, 4)) continue;
            const uint16_t second = rd16(a + 2);
            for (int r = 0; r < kRows; r++) {
                const text16& t = s_kb_orig[r];
                if (t.n < 2 || t.u[0] != u || t.u[1] != second || !holds(a, t)) continue;
                s_kb_found[n++] = {a, uint32_t(r)};
                break;
            }
        }
    }
    return false;
}

}  // namespace

int kb_txt_make(const char* templ, uint16_t* out) {
    uint16_t t[kUnits];
    const int len = mk_tr16(templ, t, kUnits);
    int n = 0;
    for (int i = 0; i < len && n < kMostOut;) {
        if (t[i] == '{' && i + 2 < len && t[i + 2] == '}' && (t[i + 1] == 'M' || (t[i + 1] >= '0' && t[i + 1] <= '9'))) {
            put_placeholder(t[i + 1], out, n);
            i += 3;
        } else {
            out[n++] = t[i++];
        }
    }
    out[n] = 0;
    return n;
}

int kb_scan_thread(void*) {
    if (hs_thread* me = hs_thread_current()) {
        hs_thread_set_priority(me, kBelowNormal);
        hs_thread_release(me);
    }
    static scan_tables tables;  // not per player: one scan at a time
    build_tables(tables);
    int n = 0;
    const bool stopped = scan_range(kLowFirst, low_end() >= kLowFirst + 4 ? low_end() - 4 : 0, tables, n) ||
                         scan_range(kScanFirst, kScanLast, tables, n);
    if (!stopped) {
        s_kb_found_n.exchange(n, std::memory_order_release);
        s_kb_scan_done.exchange(1, std::memory_order_release);
    }
    s_kb_scan_busy.exchange(0, std::memory_order_release);
    return 0;
}

void kb_txt_apply(int mode) {
    if (mk_getenv("MK_KB_NOTEXT")) return;
    if (mode != 1 && mode != 2) return;
    const int32_t most = slack_most();
    if (!s_kb_orig_ok) build_originals();
    int listed = s_kb_txt_n.load(std::memory_order_relaxed);
    int stayed = 0;
    for (int k = 0; k < listed; k++) {
        place& pl = s_kb_txt_at[k];
        if (!pl.at) continue;
        if (holds(pl.at, s_kb_orig[pl.row]) || (s_kb_last[k].n > 0 && holds(pl.at, s_kb_last[k])))
            stayed++;
        else
            pl.at = 0;
    }
    if (s_kb_scan_done.exchange(0, std::memory_order_acq_rel) == 1) {
        const int found = std::min(s_kb_found_n.load(std::memory_order_acquire), kPlaces);
        int kept = 0;
        for (int i = 0; i < found; i++) {
            const place f = s_kb_found[i];
            if (f.row >= uint32_t(kRows) || !holds_whole(f.at, s_kb_orig[f.row])) continue;
            s_kb_txt_at[kept] = f;
            s_kb_slack[kept] = zeros_after(f.at, s_kb_orig[f.row].n, most);
            s_kb_last[kept].n = 0;
            kept++;
        }
        s_kb_txt_n.store(kept, std::memory_order_relaxed);
        listed = stayed = kept;
        if (kept != s_said) {
            mk_dbg("[PROMPTS] the hints naming the pad's buttons: %d found in memory\n", kept);
            s_said = kept;
        }
    }
    if (listed == 0 || stayed < listed) {
        const uint64_t now = mk_tick_ms();
        if ((!s_scanned_ever || now - s_scanned >= kScanEveryMs) &&
            s_kb_scan_busy.load(std::memory_order_acquire) == 0) {
            s_scanned = now;
            s_scanned_ever = true;
            start_scan();
        }
    }
    for (int k = 0; k < listed; k++)
        if (s_kb_txt_at[k].at) rewrite(k, mode);
    s_kb_txt_state.store(mode, std::memory_order_relaxed);
}

bool hint_scan_running() { return s_kb_scan_busy.load(std::memory_order_acquire) != 0; }

void hint_texts_reset_for_tests() {
    runtime_thread_stop(s_scan_thread);
    s_scan_stop.store(false, std::memory_order_relaxed);
    s_kb_scan_busy.store(0, std::memory_order_relaxed);
    s_kb_scan_done.store(0, std::memory_order_relaxed);
    s_kb_found_n.store(0, std::memory_order_relaxed);
    s_kb_orig_ok = false;
    s_kb_txt_pad = s_kb_short = 0;
    s_scanned = 0;
    s_scanned_ever = false;
    s_said = -1;
    s_kb_txt_state.store(-1, std::memory_order_relaxed);
    s_kb_txt_n.store(0, std::memory_order_relaxed);
    s_kb_load_seen.store(0, std::memory_order_relaxed);
}
