// What flies when an extra hero or player 2 launches a projectile, the rock
// slots the frame hook draws trails and bursts for, and the launch logs.
//
// Beyond the game: a fire pot every n-th throw takes n <= 0 as no pot (the
// count was divided by it), and every record or object these hooks read
// from game data is read only where guest memory is there.
#include "mods/fixes/hook_launch.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop_combat/projectile_hits.h"
#include "mods/fixes/combat_log.h"
#include "mods/fixes/fix_text.h"
#include "mods/fixes/game_words.h"
#include "mods/fixes/hook_bolts.h"
#include "mods/fixes/hero_state.h"
#include "mods/fixes/projectile_table.h"
#include "mods/heroes/heroes_switch.h"
#include "mods/heroes/skin_weapons.h"
#include "mods/net/frame_clock.h"
#include "runtime/contiguous_memory.h"
#include "runtime/env.h"
#include "runtime/vavodo.h"

using fixes::guest_ram;
using fixes::kHeroByte;
using fixes::kPlayer;
using fixes::readable;
using fixes::there;

namespace {

// The launch's arguments above the return address.
constexpr uint32_t kArgLauncher = 4, kArgLocked = 8, kArgDirection = 12, kArgType = 16, kArgShooter = 24;
// The launching object and the projectile.
constexpr uint32_t kLauncherId = 756, kLauncherModel = 1172;
// The record word holds an address, which register_rock redirects to a record of its own making.
constexpr uint32_t kProjType = 976, kProjRecord = 988;
constexpr uint32_t kBolt = 15, kStone = 10, kTrollRock = 8, kFirePot = 4;
// The fire rock's record lies at the page's start and the pot's 256 bytes on, so page + 256 *
// s_rock_pot picks between them.
constexpr uint32_t kPageBytes = 4096, kPotOffset = 256;
constexpr int32_t kShotDumpLines = 16, kShotDumpMost = 400;
constexpr uint32_t kDumpFrom = 0x80000000u, kDumpBytes = 64u << 20;
constexpr uint32_t kModelHeaderA = 0x62787270, kModelHeaderB = 0x47425820;
constexpr uint32_t kAniz = 0x7A696E61;  // "aniz"

// Compared with the whole skin key, case included, so "troll" does not take in "troll2".
const char* const kRockThrowers[] = {"grak", "troll", "nightwarden", "orc", "brannoc", "sylvar"};

// Player 2's character and the projectile he shoots.
struct OwnType {
    const char* name;
    uint32_t type;
};
// The size must equal the number of rows: a missing row would leave a null name for coop_shot_type
// to compare.
const OwnType kOwnTypes[17] = {
    {"caldrin", 13}, {"ithvane", 19}, {"borrik", 16},      {"halvard", 15}, {"pellin", 10},  {"grak", 10},
    {"mervald", 15}, {"vaxarath", 15}, {"nightwarden", 10}, {"orc", 10},     {"brannoc", 10}, {"troll", 8},
    {"elvenwarrior", 19}, {"corvath", 15}, {"grakcap", 10}, {"sylvar", 10},  {"troll2", 8},
};

// Not only log state: rock_throws decides which throws become pots. The candidate is the
// projectile noted before a launch, and it becomes the tracked one after it.
struct LaunchLog {
    uint32_t rock_throws = 0;
    int deepcoil_lines = 0, coopshot_lines = 0, coop_shotlog_lines = 0;
    uint32_t candidate = 0, tracked = 0, updates = 0, update_calls = 0;
};
LaunchLog s_launch;

bool on(const char* name) { return mk_getenv(name) != nullptr; }

// Indexes s_skins without a range check, so callers must have checked the skin first, as
// launch_enter does.
bool named(int skin, const char* key) {
    const char* k = s_skins[skin].key;
    return k && std::strcmp(k, key) == 0;
}
bool rock_thrower(int skin) {
    for (const char* key : kRockThrowers)
        if (named(skin, key)) return true;
    return false;
}

uint32_t word_if_there(uint32_t p) { return there(p, 4) ? rd32(p) : 0; }

void arm_shot_dump() {
    // Arms again only when the previous lines are used up and the total is below 400, so one dump
    // does not run into the next.
    if (on("MK_SHOTDUMP") && s_shotdump_left < 1 && s_shotdump_n < kShotDumpMost) s_shotdump_left = kShotDumpLines;
}

// MK_FIREROCK "a,b,c,d" replaces the four fire words when it holds four numbers.
void fire_words(int32_t w[4]) {
    if (const char* v = mk_getenv("MK_FIREROCK")) {
        // Parsed aside first, so that text with fewer than four numbers changes none of the words.
        int32_t parsed[4];
        if (std::sscanf(v, "%d,%d,%d,%d", &parsed[0], &parsed[1], &parsed[2], &parsed[3]) == 4)
            for (int k = 0; k < 4; k++) w[k] = parsed[k];
    }
}

// Every n-th throw is a pot: n from MK_POTEVERY (3 by default), none for n <= 0.
bool pot_throw(uint32_t throws) {
    // Throws count from 1, so the default makes throws 3, 6 and 9 pots. Text that is no number
    // reads as 0, which means no pot.
    int32_t n = 3;
    if (const char* v = mk_getenv("MK_POTEVERY")) n = static_cast<int32_t>(std::strtol(v, nullptr, 10));
    return n > 0 && throws % static_cast<uint32_t>(n) == 0;
}

// The fire rock's record at the page's start and the pot's at +256.
void fire_rock(uint32_t pot) {
    // These replace the stone record's words at +44, +48, +52 and +56. The first gives way to the
    // pot record's own word at +44 when that is not negative.
    int32_t w[4] = {-1, 7, 53, 864};
    const int32_t pot_trail = pot ? static_cast<int32_t>(rd32(pot + 44)) : -1;
    if (pot && pot_trail >= 0 && !on("MK_ROCKOLDFIRE")) {
        w[0] = pot_trail;
        s_rock_trail = 1;
    } else {
        s_rock_trail = 0;
    }
    fire_words(w);
    // Allocated once and kept, because launched projectiles go on pointing into it. Each throw
    // rewrites the same page, so rocks still in flight see the new words.
    if (!s_fire_page) s_fire_page = xbox_ContiguousAlloc(kPageBytes, kPageBytes);
    const uint32_t rock = proj_record(kStone);
    // Leaves s_rock_rec at 0, so launch_leave registers nothing and the throw stays a plain stone.
    if (!rock || !s_fire_page) return;
    // Copies 64 bytes. The next loop then replaces words 11 to 14, while word 15 at +60 remains
    // the stone's.
    for (uint32_t k = 0; k < 16; k++) wr32(s_fire_page + 4 * k, rd32(rock + 4 * k));
    for (uint32_t k = 0; k < 4; k++) wr32(s_fire_page + 44 + 4 * k, static_cast<uint32_t>(w[k]));
    // Tells launch_leave that a rock awaits registration and which record its projectile must
    // carry.
    s_rock_rec = rock;
    s_rock_pot = 0;
    // Counted before the pot test, so every rock that gets this far advances the cycle, whether or
    // not it becomes a pot.
    s_launch.rock_throws++;
    if (!pot_throw(s_launch.rock_throws) || on("MK_NOROCKPOT") || !pot) return;
    const uint32_t page_pot = s_fire_page + kPotOffset;
    // The pot's record is a mixture: +0 to +32 come from the stone and +36 to +60 from the pot.
    // Its word at +44 is then set to the trail chosen above, or to -1 for none.
    for (uint32_t o = 0; o <= 32; o += 4) wr32(page_pot + o, rd32(rock + o));
    for (uint32_t o = 36; o <= 60; o += 4) wr32(page_pot + o, rd32(pot + o));
    wr32(page_pot + 44, s_rock_trail ? static_cast<uint32_t>(w[0]) : 0xFFFFFFFFu);
    s_rock_pot = 1;
}

void rocks(const HookRegs& regs, int skin) {
    const uint32_t type_at = regs.esp + kArgType, old = rd32(type_at);
    const bool troll = named(skin, "troll");
    uint32_t t = troll ? (on("MK_TROLLROCK") ? kStone : kTrollRock) : kStone;
    if (const char* v = mk_getenv("MK_GRAKPROJ")) t = static_cast<uint32_t>(std::strtol(v, nullptr, 10));
    // Keeps the type the game asked for; launch_leave writes it back into the finished projectile,
    // so that only the launch itself sees the thrown type.
    if (s_at_deepcoil && !on("MK_NOPELLINSWAP")) s_pellin_pid = old;
    wr32(type_at, t);
    // Cleared so that only a fire_rock call of this same launch can set it.
    s_rock_rec = 0;
    const uint32_t p = rd32(regs.esp + kArgLauncher), d = rd32(regs.esp + kArgDirection);
    bool moved = false;
    if (!on("MK_ROCKFROMHAND")) {
        float distance = troll ? 5.0f : 3.5f;
        if (const char* v = mk_getenv("MK_ROCKAHEAD")) distance = std::strtof(v, nullptr);
        // Two floats are read, so the first and the last of the 8 bytes are checked; they may lie
        // on different pages. Values below 0x10000 are not taken for addresses.
        if (there(p, 12) && d >= 0x10000 && readable(d) && readable(d + 7)) {
            const float dx = rdf(d), dy = rdf(d + 4);
            const float length = std::sqrt(dx * dx + dy * dy);
            // A direction too short to divide by, or absurdly long, leaves the rock at the hand.
            if (length >= 0.01f && length <= 1000.0f) {
                s_rock_start = p;
                // Saved before the move, because the start is changed in the launcher's own memory
                // and launch_leave has to put it back.
                for (uint32_t k = 0; k < 3; k++) s_rock_start_save[k] = rd32(p + 4 * k);
                moved = true;
                if (troll && !on("MK_TROLLROCKHAND")) {
                    troll_rock_start(p, dx / length, dy / length, distance);
                } else {
                    // Moves the start along the horizontal direction only: with (3, 4), length 5
                    // and distance 3.5 it shifts by 2.1 and 2.8, and the height stays.
                    wrf(p, rdf(p) + distance * dx / length);
                    wrf(p + 4, rdf(p + 4) + distance * dy / length);
                }
            }
        }
    }
    if (troll) {
        float saved[3];
        // The words were saved as raw bits and are reinterpreted here as floats. If the start was
        // not moved they may be from an earlier throw, so a null pointer is passed instead.
        for (uint32_t k = 0; k < 3; k++) std::memcpy(&saved[k], &s_rock_start_save[k], 4);
        clog_rock_arm(p, rd32(regs.esp + kArgLocked), d, moved ? saved : nullptr);
    }
    // The troll's default type 8 does not pass this test; he gets a fire rock only when a switch
    // makes his type 10.
    if (t == kStone && !on("MK_NOFIREROCK") && ranged_top()) fire_rock(proj_record(kFirePot));
    if (on("MK_SHOTLOG")) mk_dbg("[SHOT] grak proj %u rec %08X copy %08X\n", t, s_rock_rec, s_fire_page);
    // The state goes from 0 to 1 here and to 2 in memory_dump, so only one launch is dumped until
    // a reset.
    if (on("MK_SHOTMEM") && s_memdump_arm == 0) s_memdump_arm = 1;
    arm_shot_dump();
}

float float_if_there(uint32_t p) { return there(p, 4) ? rdf(p) : 0.0f; }

void shot_logs(const HookRegs& regs) {
    const uint32_t p = rd32(regs.esp + kArgLauncher), d = rd32(regs.esp + kArgDirection);
    // Without a recorded object the positions are read from the base of guest RAM, so those
    // columns mean nothing then.
    const uint32_t actor = s_wobj[2] ? s_wobj[2] : 0x80000000u;
    auto f = [](uint32_t at) { return static_cast<double>(float_if_there(at)); };
    mk_dbg("[AIM] start %.1f %.1f %.1f dir %.2f %.2f %.2f %.2f actor %.1f %.1f %.1f x %.2f %.2f %.2f y %.2f %.2f "
           "%.2f\n",
           f(p), f(p + 4), f(p + 8), f(d), f(d + 4), f(d + 8), f(d + 12), f(actor + 144), f(actor + 148),
           f(actor + 152), f(actor + 96), f(actor + 100), f(actor + 104), f(actor + 112), f(actor + 116),
           f(actor + 120));
    const bool object = there(p, kLauncherModel + 4);
    const uint32_t res = object ? rd32(p + kLauncherModel) : 0;
    mk_dbg("[SHOT] ret %08X shooter %08X id %u res %08X bow %08X proj %u guest %d hero %u\n", rd32(regs.esp), p,
           object ? rd32(p + kLauncherId) : 0, res, s_bow_res, rd32(regs.esp + kArgType), s_guest,
           static_cast<unsigned>(rd8(kHeroByte)));
    if (!there(res, 64)) return;
    for (uint32_t o = 0; o < 64; o += 16)
        mk_dbg("[SHOT]   res+%02X %08X %08X %08X %08X\n", o, rd32(res + o), rd32(res + o + 4), rd32(res + o + 8),
               rd32(res + o + 12));
}

// The skin whose bolt flag counts for this launch, -1 none.
int bolt_skin(bool by_p2) {
    if (by_p2) {
        // The slots count from 1 and the skin array from 0.
        if (coop_slot_cur == 1 || coop_slot_cur == 2) return s_px_skin[coop_slot_cur - 1];
        return s_coop_skin ? s_playas : -1;
    }
    return mk_heroes_on() && rd8(kHeroByte) == 4 && s_guest >= 0 ? s_guest : -1;
}

void coop_launch(const HookRegs& regs) {
    const uint32_t shooter = rd32(regs.esp + kArgShooter), launcher = rd32(regs.esp + kArgLauncher);
    const int b = bolt_skin(s_launch_p2);
    const bool bolt = b >= 0 && b < kSkins && s_skins[b].bolt && !on("MK_NOBEAM");
    // Notes every launch, player 1's included, before the type can change below.
    coop_proj_note(regs.ecx, shooter, bolt ? 1 : 0);
    if (!on("MK_COOP_P2KEEPPROJ") && s_launch_p2) {
        const char* c = mk_coop_p2_char_now;
        const uint32_t type_at = regs.esp + kArgType, old = rd32(type_at);
        uint32_t now = old;
        // Without a name for player 2's character the type stays as the game chose it.
        if (c) {
            now = coop_shot_type(c);
            const int skin = skin_by_name(c);
            // Skin rows 16 to 19 keep the game's type as well, unless one of the two switches
            // applies the table to them.
            if (skin >= 16 && skin <= 19 && !on("MK_COOP_P2PROJMAP") && !on("MK_COOP_NOP2MOVES")) now = old;
        }
        // Remembers the original type only when the table really changed it to a rock;
        // launch_leave then restores it on the projectile.
        if ((now == kTrollRock || now == kStone) && now != old && s_at_deepcoil && !on("MK_NOPELLINSWAP")) {
            s_pellin_pid = old;
            if (s_launch.deepcoil_lines < 6) {
                s_launch.deepcoil_lines++;
                mk_dbg("[HEROES] co-op: %s's %u at the Deepcoil, struck as projectile %u\n", c ? c : "?", now, old);
            }
        }
        if (now != old) wr32(type_at, now);
        // bolt_mark_p2 leaves the type alone: a caster's 15 comes from kOwnTypes through the write
        // above.
        bolt_mark_p2(regs, b);
        if (s_launch.coopshot_lines < 20) {
            s_launch.coopshot_lines++;
            const uint32_t model = there(launcher, kLauncherModel + 4) ? rd32(launcher + kLauncherModel) : 0;
            mk_dbg("[COOPSHOT] player 2 (%s) shoots: projectile %u -> %u, shooter %08X model %08X (key %08X)\n",
                   c ? c : "copy", old, now, launcher, model, word_if_there(model + 4));
        }
    }
    if (on("MK_COOP_SHOTLOG") && s_launch.coop_shotlog_lines < 60) {
        s_launch.coop_shotlog_lines++;
        const uint32_t player = rd32(kPlayer);
        mk_dbg("[COOPSHOT] t %lu launch: ecx %08X args %08X %08X %08X %08X %08X %08X %08X %08X | player now %08X, P1 "
               "%08X P2 %08X\n",
               static_cast<unsigned long>(mk_sim_tick()), regs.ecx, rd32(regs.esp + 4), rd32(regs.esp + 8),
               rd32(regs.esp + 12), rd32(regs.esp + 16), rd32(regs.esp + 20), rd32(regs.esp + 24),
               rd32(regs.esp + 28), rd32(regs.esp + 32), player, s_launch_p2 ? 0u : player, coop_p2_actor());
    }
}

// A guest pointer into RAM with a readable first word.
bool pointer(uint32_t w) { return guest_ram(w) && readable(w); }

void projectile_log_launch(const HookRegs& regs) {
    const uint32_t launcher = rd32(regs.esp + kArgLauncher);
    s_launch.candidate = regs.ecx;
    mk_dbg("[PRJ] launch obj %08X ret %08X args %08X %08X %08X %08X %08X\n", regs.ecx, rd32(regs.esp),
           rd32(regs.esp + 4), rd32(regs.esp + 8), rd32(regs.esp + 12), rd32(regs.esp + 16), rd32(regs.esp + 20));
    // 2048 bytes are 512 words, the range both scans below walk through.
    if (!there(launcher, 2048)) return;
    auto aniz = [](uint32_t t) { return there(t, 16) && rd32(t) == kAniz; };
    // Looks two levels deep: at what each launcher word points to, and at what the first 128 words
    // of that object point to.
    for (uint32_t o = 0; o <= 2044; o += 4) {
        const uint32_t t = rd32(launcher + o);
        if (!pointer(t)) continue;
        if (aniz(t)) mk_dbg("[PRJ]   +%X -> aniz size %X\n", o, rd32(t + 12));
        if (!there(t, 512)) continue;
        for (uint32_t o2 = 0; o2 <= 508; o2 += 4) {
            const uint32_t t2 = rd32(t + o2);
            if (pointer(t2) && aniz(t2)) mk_dbg("[PRJ]   +%X+%X -> aniz size %X\n", o, o2, rd32(t2 + 12));
        }
    }
    mk_dbg("[PRJ]   bow res %08X\n", s_bow_res);
    for (uint32_t o = 0; o <= 2044; o += 4) {
        const uint32_t t = rd32(launcher + o);
        if (t == s_bow_res) mk_dbg("[PRJ]   +%X = bow res\n", o);
        if (!pointer(t) || !there(t, 256)) continue;
        for (uint32_t o2 = 0; o2 <= 252; o2 += 4)
            if (rd32(t + o2) == s_bow_res) mk_dbg("[PRJ]   +%X+%X = bow res\n", o, o2);
    }
}

void projectile_log_launched() {
    // Following starts only after the launch, and the latest launch replaces the one before, with
    // a fresh allowance of 40 updates.
    s_launch.tracked = s_launch.candidate;
    s_launch.updates = 0;
    const uint32_t p = s_launch.tracked;
    if (!there(p, 1248)) return;
    char head[32];
    std::snprintf(head, sizeof head, "[PRJ] obj %08X:", p);
    std::string line = head;
    char word[16];
    for (uint32_t o = 976; o <= 1244; o += 4) {
        std::snprintf(word, sizeof word, " %X", rd32(p + o));
        line += word;
    }
    mk_dbg("%s\n", line.c_str());
}

void projectile_log_update(uint32_t projectile) {
    // These lines come before the filter, so they show which projectiles are updated even when
    // none is the tracked one.
    if (s_launch.update_calls < 20) {
        s_launch.update_calls++;
        mk_dbg("[PRJ] upd call obj %08X (track %08X)\n", projectile, s_launch.tracked);
    }
    if (projectile == 0 || projectile != s_launch.tracked || s_launch.updates >= 40 || !there(projectile, 1064)) return;
    s_launch.updates++;
    char text[32];
    std::snprintf(text, sizeof text, "[PRJ] t%u upd:", static_cast<unsigned>(mk_sim_tick() % 100000));
    std::string line = text;
    // Sixteen floats from 1000 to 1060: the start, end, current and previous positions, four
    // floats each.
    for (uint32_t o = 1000; o <= 1060; o += 4) {
        std::snprintf(text, sizeof text, " %.2f", static_cast<double>(rdf(projectile + o)));
        line += text;
    }
    line += " |";
    for (uint32_t o = 208; o <= 284; o += 4) {
        std::snprintf(text, sizeof text, " %.2f", static_cast<double>(rdf(projectile + o)));
        line += text;
    }
    mk_dbg("%s\n", line.c_str());
}

// MK_PRJSCAN: the words of the projectile that lead to a model header.
void model_scan(uint32_t p) {
    auto header = [](uint32_t w) { return w == kModelHeaderA || w == kModelHeaderB; };
    auto target = [](uint32_t w) { return w >= 0x80000000u && w < 0x83FFFF00u && readable(w); };
    if (!there(p, 1536)) return;
    for (uint32_t o = 0; o <= 1532; o += 4) {
        const uint32_t w = rd32(p + o);
        if (!target(w)) continue;
        const uint32_t first = rd32(w);
        // A header directly behind the word ends the search there; otherwise the word may point to
        // an object whose first word leads to the header.
        if (header(first)) {
            mk_dbg("[PRJSCAN] +%X -> %08X model (%08X)\n", o, w, first);
        } else if (target(first) && readable(first + 8) && header(rd32(first))) {
            mk_dbg("[PRJSCAN] +%X -> %08X -> %08X model, +4 %08X +8 %08X\n", o, w, first, rd32(first + 4),
                   rd32(first + 8));
        }
    }
}

void register_rock(uint32_t p) {
    // The projectile must carry the stone's record and type, which shows that the launch used the
    // values set in rocks. Anything else keeps its own record.
    if (guest_ram(p) && there(p, kProjRecord + 4) && rd32(p + kProjRecord) == s_rock_rec && rd32(p + kProjType) == kStone) {
        wr32(p + kProjRecord, s_fire_page + kPotOffset * s_rock_pot);
        // The pot is launched as a stone and becomes type 4 only now. It therefore also escapes
        // the type swap in launch_leave, which looks for 10 and 8.
        if (s_rock_pot) wr32(p + kProjType, kFirePot);
        if (on("MK_SHOTLOG")) mk_dbg("[SHOT] rock %u: %s\n", s_launch.rock_throws, s_rock_pot ? "a fire pot" : "a fire rock");
        s_rock_pot = 0;
        // Eight rocks are followed at once; a ninth takes over the oldest slot, and so every field
        // of the slot is set anew.
        const uint32_t slot = hk_nx % 8;
        s_rock_obj[slot] = p;
        s_rock_age[slot] = 0;
        // Stays -2 unless MK_ROCKPARTS names particles below.
        s_rock_pid[slot] = -2;
        s_rock_burst[slot] = 0;
        s_rock_has_trail[slot] = s_rock_trail;
        if (const char* v = mk_getenv("MK_ROCKPARTS")) {
            std::vector<int32_t> ids;
            // Reads up to 16 ids and stops at the first text that is no number: "12,x" gives just
            // 12. The end test also prevents an endless loop, as strtol does not advance there.
            for (const char* at = v; *at && ids.size() < 16;) {
                char* end = nullptr;
                const long id = std::strtol(at, &end, 10);
                if (end == at) break;
                ids.push_back(static_cast<int32_t>(id));
                at = *end == ',' ? end + 1 : end;
            }
            if (!ids.empty()) {
                // The ids take turns by throw: with two of them, even counts get the first and odd
                // counts the second.
                s_rock_pid[slot] = ids[hk_nx % ids.size()];
                mk_dbg("[SHOT] rock particle %d\n", s_rock_pid[slot]);
            }
        }
        hk_nx++;
    }
    if (on("MK_SHOTLOG"))
        mk_dbg("[SHOT] rock %08X entry %08X\n", p, there(p, kProjRecord + 4) ? rd32(p + kProjRecord) : 0);
    // Cleared even without a match, so that the next launch is not registered for this throw.
    s_rock_rec = 0;
}

// MK_SHOTMEM: the 64 MiB of guest RAM from 0x80000000 into the named file
// (unmapped pages as zeros).
void memory_dump(uint32_t p) {
    // Set before the file is opened, so a failed open is not tried again at the next shot.
    s_memdump_arm = 2;
    mk_dbg("[SHOT] dump: projectile %08X\n", p);
    const char* name = mk_getenv("MK_SHOTMEM");
    std::FILE* f = name ? std::fopen(name, "wb") : nullptr;
    if (!f) {
        mk_dbg("[SHOT] dump: cannot open %s\n", name ? name : "");
        return;
    }
    std::vector<uint8_t> page(0x1000);
    // Each page is written, readable or not, so an offset in the file plus 0x80000000 is the guest
    // address.
    for (uint32_t o = 0; o < kDumpBytes; o += 0x1000) {
        if (readable(kDumpFrom + o)) {
            vavodo_copy_out(page.data(), kDumpFrom + o, 0x1000);
        } else {
            std::fill(page.begin(), page.end(), uint8_t{0});
        }
        std::fwrite(page.data(), 1, page.size(), f);
    }
    std::fclose(f);
}

}  // namespace

uint32_t coop_shot_type(const char* name) {
    for (const OwnType& row : kOwnTypes)
        if (fixes::same_ignoring_case(row.name, name)) return row.type;
    // A name outside the table shoots type 13, the same as caldrin.
    return 13;
}

// Starts the pot cycle over as well, since the throw count is part of this state.
void hook_launch_reset() { s_launch = {}; }

int launch_enter(HookRegs& regs) {
    const uint32_t shooter = rd32(regs.esp + kArgShooter), launcher = rd32(regs.esp + kArgLauncher);
    const uint32_t p2 = coop_p2_actor();
    // Player 2's launch is told by the shooter argument; the zero test keeps a missing player 2
    // from matching a shooter of 0.
    s_launch_p2 = p2 != 0 && p2 == shooter;
    // Must follow s_launch_p2, which it tests. It may already set the type to 15, and that is the
    // value read as type below.
    bolt_mark_hero(regs);
    const bool hero = mk_heroes_on() && rd8(kHeroByte) == 4 && s_guest >= 0 && s_guest < kSkins && !s_launch_p2;
    const uint32_t type_at = regs.esp + kArgType, type = rd32(type_at);
    if (hero && named(s_guest, "pellin") && (type == kBolt || shot_res_is(launcher, s_bow_res)) &&
        !on("MK_PELLINAXE")) {
        if (on("MK_SHOTLOG"))
            mk_dbg("[SHOT] pellin: a stone for projectile %u (deepcoil level %d)\n", type, s_at_deepcoil);
        proj_record(kStone);
        // The type is kept before the next write replaces it with the stone's.
        if (s_at_deepcoil && !on("MK_NOPELLINSWAP")) s_pellin_pid = type;
        wr32(type_at, kStone);
        arm_shot_dump();
    } else if (hero && rock_thrower(s_guest) && shot_res_is(launcher, s_bow_res)) {
        rocks(regs, s_guest);
    }
    if (on("MK_SHOTDUMPALL")) arm_shot_dump();
    // Runs after the hero's changes, so the logged type is the replaced one; player 2's change
    // comes later, in coop_launch.
    if (on("MK_SHOTLOG")) shot_logs(regs);
    // Hands the projectile over to launch_leave, which works from this and not from its registers.
    s_launching = regs.ecx;
    s_in_launch = 1;
    coop_launch(regs);
    if (on("MK_PROJLOG")) projectile_log_launch(regs);
    // Zero lets the game's own launch run with the changed arguments; the dispatcher takes any
    // other answer as the call's result.
    return 0;
}

int launch_leave(HookRegs&) {
    // The launch has read the moved start by now, so the launcher gets its saved words back. A
    // start of 0 means nothing was moved.
    if (s_rock_start) {
        for (uint32_t k = 0; k < 3; k++) wr32(s_rock_start + 4 * k, s_rock_start_save[k]);
        s_rock_start = 0;
    }
    clog_rock_launched(s_launching);
    const uint32_t p = s_launching;
    if (on("MK_PRJSCAN")) model_scan(p);
    // Has to precede the type swap below: register_rock accepts only type 10, which the swap would
    // replace.
    if (s_rock_rec) register_rock(p);
    if (s_pellin_pid) {
        if (there(p, kProjType + 4)) {
            const uint32_t type = rd32(p + kProjType);
            // Only a projectile that still has a rock's type is changed back; a fire pot keeps
            // type 4.
            if (type == kStone || type == kTrollRock) {
                wr32(p + kProjType, s_pellin_pid);
                if (on("MK_SHOTLOG")) mk_dbg("[SHOT] pellin's stone %08X: struck as projectile %u\n", p, s_pellin_pid);
            }
        }
        // Cleared whether or not it was used, so it cannot reach a later projectile.
        s_pellin_pid = 0;
    }
    if (s_memdump_arm == 1) memory_dump(p);
    s_in_launch = 0;
    // Comes last of the changes, once record and type are settled, and does nothing for a
    // projectile without a mark.
    bolt_send();
    if (on("MK_PROJLOG")) projectile_log_launched();
    return 0;
}

int hits_enter(HookRegs& regs) {
    // The first argument tells the two calls apart: 0 before the hit pass, and 1 after it in
    // hits_leave.
    clog_rock_update(0, regs.ecx);
    bolt_progress_log(regs);
    if (on("MK_PROJLOG")) projectile_log_update(regs.ecx);
    return 0;
}

int hits_leave(HookRegs& regs) {
    clog_rock_update(1, regs.ecx);
    return 0;
}
