// Scripted input: player 1's timed script and the menus' test pad.
#include "mods/menus/scripted_input.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "mods/menus/front_end.h"
#include "platform/settings_files.h"
#include "runtime/clock.h"
#include "runtime/env.h"
#include "runtime/guest_memory.h"
#include "window/present_request.h"

namespace {

using namespace front_end;

// Guest address of the word that names the primary pad port; during play the script reaches port 0
// and this port only.
constexpr uint32_t kPrimaryPort = 0x001CB8B4;
// The guest span a memory snapshot holds.
constexpr uint32_t kSnapFrom = 0x00400000, kSnapBytes = 0x000D0000;
constexpr size_t kShotNameBytes = 301;

struct script_state {
    p1_step ev[kP1Steps];
    int n;
    bool loaded;
    uint64_t t0, tm, title, tp;  // load, main menu reached, title seen, play reached (0: not yet)
    char cb[8];                  // the token without its screen suffix
    // Kept per step for the whole run, so a step that is held over many calls or comes round again
    // logs once and takes its shot once.
    bool logged[kP1Steps], done[kP1Steps];
    int inplay_logs;
};
script_state s_script;  // not per player
uint64_t s_testpad_t0;  // not per player

// The lowest bit is forced on so that a time taken here is never 0, which the script's time fields
// use for "not yet". It moves a time by at most 1 ms: 1000 becomes 1001, and 1001 stays.
uint64_t tick() { return mk_tick_ms() | 1; }
bool set(const char* name) { return mk_getenv(name) != nullptr; }

// The script file whole (at most kScriptBytes), parsed as its lines.
constexpr size_t kScriptBytes = 1 << 20;
void load(const char* path) {
    // Set before the file is opened, so a file that can't be opened is not tried again on every
    // call; the script then simply has no steps.
    s_script.loaded = true;
    s_script.t0 = tick();
    s_script.n = 0;
    if (FILE* f = std::fopen(path, "rb")) {
        std::vector<char> text(kScriptBytes);
        const size_t size = std::fread(text.data(), 1, text.size(), f);
        std::fclose(f);
        s_script.n = p1_script_parse(text.data(), size, s_script.ev, kP1Steps);
    }
    mk_dbg("[P1SCRIPT] %d steps from %s\n", s_script.n, path);
}

void press_analog(xbox_pad_state* s, int which) { s->analog[which] = 255; }

// The token's effect on the packet (SHOT is handled by the caller).
void apply(const char* name, xbox_pad_state* s) {
    struct digital { const char* name; uint16_t bit; };
    static const digital kDigital[] = {  // not per player: constant
        {"START", XPAD_START}, {"BACK", XPAD_BACK}, {"UP", XPAD_DPAD_UP},
        {"DOWN", XPAD_DPAD_DOWN}, {"LEFT", XPAD_DPAD_LEFT}, {"RIGHT", XPAD_DPAD_RIGHT}};
    struct analog { const char* name; int which; };
    static const analog kAnalog[] = {  // not per player: constant
        {"A", XPAD_A}, {"B", XPAD_B}, {"X", XPAD_X}, {"Y", XPAD_Y}, {"BLACK", XPAD_BLACK},
        {"WHITE", XPAD_WHITE}, {"LT", XPAD_LT}, {"RT", XPAD_RT}};
    // Names must match whole, and an unknown one changes nothing. Digital bits are ORed into the
    // word, so presses already in the packet stay, while the stick values further down replace
    // what was there.
    for (const digital& d : kDigital)
        if (!std::strcmp(name, d.name)) s->buttons |= d.bit;
    for (const analog& a : kAnalog)
        if (!std::strcmp(name, a.name)) press_analog(s, a.which);
    if (!std::strcmp(name, "LUP")) s->ly = 32767;
    if (!std::strcmp(name, "LDOWN")) s->ly = -32767;
    if (!std::strcmp(name, "LLEFT")) s->lx = -32767;
    if (!std::strcmp(name, "LRIGHT")) s->lx = 32767;
    if (!std::strcmp(name, "RUP")) s->ry = 32767;
    if (!std::strcmp(name, "RDOWN")) s->ry = -32767;
    if (!std::strncmp(name, "LY=", 3)) {
        // The clamp comes before the narrowing to 16 bits, which would otherwise change the value:
        // "LY=40000" gives 32767. Without digits the result is 0, a centred axis.
        long v = std::strtol(name + 3, nullptr, 10);
        if (v > 32767) v = 32767;
        if (v < -32768) v = -32768;
        s->ly = static_cast<int16_t>(v);
    }
}

void shot(int i, uint32_t screen) {
    if (s_script.done[i]) return;
    // Marked before the directory is looked up, so a step gets one attempt even when no picture is
    // requested.
    s_script.done[i] = true;
    const char* dir = mk_getenv("MK_P1SCRIPT_SHOTDIR");
    if (!dir) return;
    char name[kShotNameBytes];
    // Named after the step's start, so a step at 1500 gives p1s_1500.bmp, and two SHOT steps with
    // the same start share one name.
    std::snprintf(name, sizeof name, "%s/p1s_%lu.bmp", dir, static_cast<unsigned long>(s_script.ev[i].start));
    xbox_PresentDumpRequest(name);
    if (set("MK_MEMSNAP")) {
        // Four bytes more than the picture's name, room for the ".mem" added to it.
        char mem[kShotNameBytes + 4];
        std::snprintf(mem, sizeof mem, "%s.mem", name);
        std::vector<uint32_t> words(kSnapBytes / 4);
        for (uint32_t w = 0; w < kSnapBytes / 4; w++) words[w] = rd32(kSnapFrom + 4 * w);
        if (!plat_file_write_replace(mem, words.data(), kSnapBytes))
            mk_dbg("[P1SCRIPT] the memory snapshot %s could not be written\n", mem);
    }
    mk_dbg("[P1SCRIPT] shot %s (screen %u, menu state %u item %u, co-op %d)\n", name, screen, rd32(kMmState),
           rd32(kMmItem), mk_coop_menu_on);
}

}  // namespace

void p1_script(uint32_t port, xbox_pad_state* s) {
    const char* path = mk_getenv("MK_P1SCRIPT");
    if (!path || port > 3) return;
    const uint32_t screen = rd32(kScreenId);
    if (screen == kScreenPlay || screen == kScreenPlayOther) {
        const uint32_t primary = rd32(kPrimaryPort);
        // Leaving here also keeps the script from loading, so its clock does not start on a play
        // screen unless MK_P1SCRIPT_INPLAY is set.
        if (!set("MK_P1SCRIPT_INPLAY") || (port != 0 && port != primary)) return;
        if (s_script.inplay_logs < 6) {
            s_script.inplay_logs++;
            mk_dbg("[P1SCRIPT] in play: pad port %lu, primary %u\n", static_cast<unsigned long>(port), primary);
        }
    }
    if (!s_script.loaded) load(path);
    const uint64_t now = tick();
    const uint32_t state = rd32(kMmState);
    uint64_t base = s_script.t0;
    if (set("MK_P1SCRIPT_FROMMENU")) {
        if (screen == kScreenMenu && state == kMmTitle) s_script.title = now;
        // The list counts only after the title has been seen. The time is taken once, so coming
        // back to the menu later does not restart the steps.
        if (!s_script.tm && s_script.title && screen == kScreenMenu && state == kMmList) {
            s_script.tm = now;
            mk_dbg("[P1SCRIPT] main menu up (after the title screen): steps timed from now\n");
        }
        if (!s_script.tm) {
            // START is down for 700 ms and up for 700 ms in turn (down when now is 700 to 1399, up
            // from 1400), so the title gets fresh presses, not one long hold.
            if (screen == kScreenMenu && state == kMmTitle && (now / 700) % 2 == 1) s->buttons |= XPAD_START;
            return;
        }
        base = s_script.tm;
    } else if (set("MK_P1SCRIPT_FROMPLAY")) {
        // Reached on the play screen only with MK_P1SCRIPT_INPLAY set as well, because the check
        // above returns without it.
        if (!s_script.tp && screen == kScreenPlay) s_script.tp = now;
        if (!s_script.tp) return;
        base = s_script.tp;
    }
    uint64_t time = now - base;
    if (const char* repeat = mk_getenv("MK_P1SCRIPT_REPEAT")) {
        const unsigned long n = std::strtoul(repeat, nullptr, 10);
        // With a repeat of 5000, 12000 ms becomes 2000. A value of 0 or one that is no number
        // leaves the time as it is and avoids a division by zero.
        if (n) time %= n;
    }
    for (int i = 0; i < s_script.n; i++) {
        const p1_step& e = s_script.ev[i];
        // The end is exclusive. Steps that overlap all act in file order, so the later one decides
        // a stick axis both of them set.
        if (time < e.start || time >= e.end) continue;
        // "name@k": only on screen k.
        char name[12];
        std::memcpy(name, e.token, sizeof name);
        name[11] = 0;
        if (char* at = std::strchr(name, '@')) {
            *at = 0;
            if (std::strtoul(at + 1, nullptr, 10) != screen) continue;
        }
        std::snprintf(s_script.cb, sizeof s_script.cb, "%s", name);
        if (!s_script.logged[i]) {
            s_script.logged[i] = true;
            mk_dbg("[P1SCRIPT] step %d: %s at %lu ms (screen %u)\n", i, e.token, static_cast<unsigned long>(time),
                   screen);
        }
        const uint32_t step = static_cast<uint32_t>(i + 1);
        // Moves the packet number by an amount that depends on the step: the third step adds
        // 0x3000000 here and 0x300000 more after its press, while a SHOT adds only the first.
        s->packet += step * 0x1000000u;
        if (!std::strcmp(name, "SHOT")) {
            shot(i, screen);
            continue;
        }
        apply(name, s);
        s->packet += step * 0x100000u;
    }
}

void coop_test_pad(xbox_pad_state* s) {
    const char* items = mk_getenv("MK_COOP_TESTPAD");
    // The clock starts at the first call, not at program start, so the items' times count from the
    // first time the menus ask for this pad.
    if (!s_testpad_t0) s_testpad_t0 = tick();
    coop_test_pad_at(items ? items : "", tick() - s_testpad_t0, s);
}

void scripted_input_reset_for_tests() {
    // Clearing `loaded` makes the next p1_script call read the file again and take a new start
    // time.
    s_script = {};
    s_testpad_t0 = 0;
}
