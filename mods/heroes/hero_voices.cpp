// Voice sources of the extra heroes, the hero-size buttons and the hit and
// sound diagnostic lines.
#include "mods/heroes/hero_voices.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "mods/fixes/game_words.h"
#include "mods/fixes/hero_state.h"
#include "mods/heroes/heroes_reset.h"
#include "mods/heroes/heroes_switch.h"
#include "mods/net/frame_clock.h"
#include "runtime/env.h"
#include "runtime/vavodo.h"

namespace {

// The game's cue types of each voice slot (three families; slot 8 has one).
constexpr uint32_t kCueTypes[kVoiceSlots][3] = {
    {1, 265, 278}, {3, 266, 279}, {4, 267, 280}, {6, 271, 284}, {7, 268, 281},
    {8, 269, 282}, {10, 273, 283}, {11, 272, 285}, {12, 12, 12},
};

// The playable heroes' cues by slot: Caldrin's and Halvard's, Ithvane's, Borrik's.
constexpr uint32_t s_vox_ids[kVoiceSlots] = {1, 3, 4, 6, 7, 8, 10, 11, 12};
// In slot order, not ascending. These are the third family of kCueTypes, except that slot 8 reuses
// slot 5's cue 0x11A.
constexpr uint32_t s_vox_leg[kVoiceSlots] = {0x116, 0x117, 0x118, 0x11C, 0x119, 0x11A, 0x11B, 0x11D, 0x11A};
// The second family of kCueTypes in slot order, with slot 8 again reusing slot 5's cue, 0x10D.
constexpr uint32_t s_vox_gim[kVoiceSlots] = {0x109, 0x10A, 0x10B, 0x10F, 0x10C, 0x10D, 0x111, 0x110, 0x10D};

// The playable heroes' banks and cues, by their rows 16 to 19 of the skin
// table (Caldrin, Ithvane, Borrik, Halvard).
struct Hero {
    const char* bank;
    // One of the nine-cue arrays above, indexed by voice slot; the struct only borrows it.
    const uint32_t* cues;
};
// Indexed by skin row minus kSkins, so the order must follow the skin table. Ithvane and Borrik
// share a bank and differ only in their cues.
constexpr Hero kHeroes[4] = {
    {"04HOLLI1", s_vox_ids},
    {"17TOP1", s_vox_leg},
    {"17TOP1", s_vox_gim},
    {"00HALV1", s_vox_ids},
};

// One skin's nine lines from one bank: cues, rate factors and longest lengths.
using Nine = uint32_t[kVoiceSlots];
using NineF = float[kVoiceSlots];
// Pairs the three arrays by index, so position s in each must describe the same voice slot. The
// wave name stays null and the padding zero.
constexpr VoiceRow voices(const char* bank, const Nine& cue, const NineF& rate, const NineF& longest,
                          VoiceEntry select, float silence) {
    VoiceRow r{};
    for (int s = 0; s < kVoiceSlots; s++) r.slot[s] = {bank, cue[s], 0, nullptr, rate[s], longest[s]};
    r.select = select;
    r.select_silence = silence;
    return r;
}
constexpr VoiceEntry sel(const char* bank, uint32_t cue, float rate, float longest) {
    return {bank, cue, 0, nullptr, rate, longest};
}

// The same cues as s_vox_ids; the skin's row sets them apart with a factor of 0.9.
constexpr Nine kTavrin = {1, 3, 4, 6, 7, 8, 10, 11, 12};
// The cues of s_vox_gim in decimal, lowered in pitch by the rows that use them.
constexpr Nine kMervald = {265, 266, 267, 271, 268, 269, 273, 272, 269};
// The cues of s_vox_leg in decimal.
constexpr Nine kPellin = {278, 279, 280, 284, 281, 282, 283, 285, 282};
constexpr Nine kGrosk = {1606, 1607, 1608, 1609, 1610, 1611, 1612, 1614, 1613};
// Slots 2 and 3 repeat the cues of slots 0 and 1; kGrakRow plays the repeats at 1.08 so that they
// sound different.
constexpr Nine kGrak = {826, 827, 826, 827, 811, 812, 834, 814, 817};
// Repeated cues are told apart by rate in kTrollRow: slots 2 and 3 run at 0.94, and slot 6 plays
// slot 4's cue at 0.92.
constexpr Nine kTroll = {1406, 1408, 1406, 1408, 1409, 1410, 1409, 1412, 1414};
constexpr Nine kNightwarden = {1736, 1737, 1736, 1737, 1715, 1716, 1717, 1746, 1701};
constexpr Nine kOrc = {526, 527, 526, 527, 530, 531, 532, 533, 534};
// Slots 3 and 6 repeat the cues of slots 0 and 4; the row shifts them to 1.05 and 0.95.
constexpr Nine kBrannoc = {2101, 2102, 2103, 2101, 2105, 2106, 2105, 2109, 2107};

constexpr NineF kLong15 = {1.5f, 1.5f, 1.5f, 1.5f, 1.5f, 1.5f, 1.5f, 1.5f, 1.5f};
constexpr NineF kLongShout = {1.3f, 1.3f, 1.3f, 1.3f, 1.0f, 1.0f, 1.0f, 1.6f, 1.8f};

// Shared by rows 2, 4 and 10 of s_voice, so a change here alters three skins.
constexpr VoiceRow kPellinRow = voices("17TOP1", kPellin, {1, 1, 1, 1, 1, 1, 1, 1, 0.92f}, kLong15,
                                       sel("INTRFACE", 2733, 1, 4), 0);
// Shared by rows 6 and 8 of s_voice.
constexpr VoiceRow kGrakRow = voices("17TOP1", kGrak, {1, 1, 1.08f, 1.08f, 1, 1, 1, 1, 1},
                                     {1.3f, 1.3f, 1.3f, 1.3f, 1.0f, 1.0f, 1.0f, 1.6f, 1.8f},
                                     sel("17TOP1", 826, 1, 2.2f), 0.3f);
// Shared by rows 9 and 14 of s_voice.
constexpr VoiceRow kTrollRow = voices("04HOLLI1", kTroll, {1, 1, 0.94f, 0.94f, 1, 1, 0.92f, 1, 1},
                                      {1.6f, 1.6f, 1.6f, 1.6f, 1.4f, 1.4f, 1.4f, 2.2f, 2.4f},
                                      sel("04HOLLI1", 1406, 1, 2.2f), 0.3f);

}  // namespace

// Rows in the skin table's order; the Sylvar's voices are the streaming
// bank's named waves, none of them here.
extern const VoiceRow s_voice[16] = {
    voices(nullptr, kTavrin, {0.9f, 0.9f, 0.9f, 0.9f, 0.9f, 0.9f, 0.9f, 0.9f, 0.9f},
           {1.5f, 1.5f, 1.5f, 1.5f, 1.5f, 1.5f, 1.5f, 1.5f, 2.0f}, sel("INTRFACE", 2729, 0.9f, 4), 0),
    voices("17TOP1", kMervald, {0.93f, 0.93f, 0.93f, 0.93f, 0.93f, 0.93f, 0.93f, 0.93f, 0.86f}, kLong15,
           sel("INTRFACE", 2731, 0.93f, 4), 0),
    kPellinRow,
    voices("13VARN1", kGrosk, {1, 1, 1, 1, 1, 1, 1, 1, 1}, {1.3f, 1.3f, 1.3f, 1.3f, 1.2f, 1.2f, 1.2f, 1.6f, 1.6f},
           sel("13VARN1", 1606, 1, 1.8f), 0.3f),
    kPellinRow,
    voices("13VARN1", kGrosk, {0.78f, 0.78f, 0.78f, 0.78f, 0.78f, 0.78f, 0.78f, 0.75f, 0.72f},
           {1.4f, 1.4f, 1.4f, 1.4f, 1.3f, 1.3f, 1.3f, 1.8f, 1.8f}, sel("13VARN1", 1608, 0.72f, 2.2f), 0.3f),
    kGrakRow,
    voices("17TOP1", kMervald, {0.84f, 0.84f, 0.84f, 0.84f, 0.84f, 0.84f, 0.84f, 0.84f, 0.78f}, kLong15,
           sel("21OBSI2", 2621, 1, 2.5f), 0),
    kGrakRow,
    kTrollRow,
    kPellinRow,
    voices("01CROW1", kNightwarden, {1, 1, 1.08f, 1.08f, 1, 1, 1, 1, 1},
           {1.3f, 1.3f, 1.3f, 1.3f, 1.0f, 1.0f, 1.0f, 2.4f, 2.4f}, sel("01CROW1", 1746, 1, 2.4f), 0.3f),
    voices("00HALV1", kOrc, {1, 1, 1.08f, 1.08f, 1, 1, 1, 1, 1}, kLongShout, sel("00HALV1", 526, 1, 2), 0.3f),
    voices("16HARRO2", kBrannoc, {1, 1, 1, 1.05f, 1, 1, 0.95f, 1, 0.9f},
           {1.3f, 1.3f, 1.3f, 1.3f, 1.0f, 1.0f, 1.0f, 1.6f, 1.6f}, sel("16HARRO2", 2101, 1, 2), 0),
    kTrollRow,
    VoiceRow{},
};

namespace {

// The last size combination (+1, -1, 0) seen on each port: only the pad
// thread's filter touches it.
int s_size_last[4];  // not per player

// Callers may pass a null buffer or a size of 0 when they don't want the code; a code that is too
// long is cut and still terminated.
void put_bank(char* bank, size_t size, const char* code) {
    if (bank && size) std::snprintf(bank, size, "%s", code);
}

// Presence alone counts: a variable set to "0" also switches the lines on.
bool switch_on(const char* value) { return value != nullptr; }

}  // namespace

// Folds the three families into one slot: 6, 271 and 284 all give slot 3. No type stands in two
// slots, so the search order does not matter.
int mk_heroes_voice_slot(uint32_t cue_type) {
    for (int s = 0; s < kVoiceSlots; s++)
        for (uint32_t t : kCueTypes[s])
            if (t == cue_type) return s;
    return -1;
}

int mk_heroes_voice_src(const char* key, int slot, char* bank, size_t size, uint32_t* cue, float* gain) {
    // Set before any test, so a failed lookup still leaves a neutral factor; bank and cue are left
    // untouched then.
    if (gain) *gain = 1.0f;
    if (slot < 0 || slot >= kVoiceSlots) return 0;
    const int k = skin_by_name(key);
    // The rows from kSkins on are the four playable heroes, which use kHeroes and keep the factor
    // 1.0; lower rows index s_voice.
    if (k >= kSkins && k < kSkins + 4) {
        const Hero& h = kHeroes[k - kSkins];
        put_bank(bank, size, h.bank);
        if (cue) *cue = h.cues[slot];
        return 1;
    }
    if (k < 0 || k >= kSkins) return 0;
    const VoiceEntry& e = s_voice[k].slot[slot];
    // Catches empty rows such as the last one of s_voice, whose cues are all 0.
    if (!e.cue) return 0;
    put_bank(bank, size, e.bank ? e.bank : "04HOLLI1");
    if (cue) *cue = e.cue;
    // Despite its name the gain is the sample rate factor, not a loudness.
    if (gain && e.rate != 0.0f) *gain = e.rate;
    return 1;
}

void mk_hero_size_filter(uint32_t port, xbox_pad_state* pad) {
    if (port > 3 || !pad) return;
    constexpr uint16_t kMask = 0xC3;
    const uint16_t held = pad->buttons & kMask;
    // The match is exact: both stick clicks with both d-pad directions (0xC3) count as no
    // combination.
    const int combination = held == 0xC1 ? 1 : held == 0xC2 ? -1 : 0;
    if (combination && s_size_enabled.load() && static_cast<int>(port) == s_size_port.load()) {
        // Packets repeat while the buttons are held, so only a change asks. The buttons are still
        // removed from every such packet, or the game would react to the rest of the hold. Going
        // straight from one combination to the other asks again.
        if (combination != s_size_last[port]) s_size_request.store(combination);
        pad->buttons = static_cast<uint16_t>(pad->buttons & ~kMask);
    }
    // Remembered even while the size change is not armed, so a hold that began earlier does not
    // fire at the moment of arming.
    s_size_last[port] = combination;
}

namespace {

using fixes::kPlayer;

// Vouches for the first 48 bytes, enough for the fields up to +44; the attack point and direction
// need the further test in mk_hitmsg.
bool hit_record(uint32_t p) { return p >= 0x10000u && p <= 0x87FFFFFFu && fixes::readable(p) && fixes::readable(p + 47); }
bool guest_object(uint32_t p) { return fixes::there(p, 0x100); }

}  // namespace

// The hit record's attacker is its word at +28, or the object that word
// points to; the attack point is at +48 and its direction at +64 (three
// floats each), placed against the player's heading rows (+0x60 forward,
// +0x70 side) from his position (+0x90).
void mk_hitmsg(uint32_t victim, uint32_t hit) {
    if (!switch_on(mk_getenv("MK_HITMSG")) || !hit_record(hit)) return;
    const uint32_t player = rd32(kPlayer);
    if (!guest_object(player)) return;
    const uint32_t att = rd32(hit + 28);
    // The word at +28 is followed only after its target has been checked, since it need not be a
    // valid pointer.
    const bool attacker = att == player || (fixes::there(att, 4) && rd32(att) == player);
    if (victim != player && !attacker) return;
    const uint32_t type = rd32(hit + 24);
    mk_dbg("[HITMSG0] victim %08X type %u att %08X pl %08X\n", victim, type, att, player);
    // Byte 75 is the last of the direction's third float. Hits the player merely receives end with
    // the first line.
    if (!attacker || !fixes::readable(hit + 75)) return;
    const float fx = rdf(player + 0x60), fy = rdf(player + 0x64), sx = rdf(player + 0x70), sy = rdf(player + 0x74);
    const float px = rdf(player + 0x90), py = rdf(player + 0x94), pz = rdf(player + 0x98);
    const float ax = rdf(hit + 48) - px, ay = rdf(hit + 52) - py, az = rdf(hit + 56) - pz;
    float vf = 0, vs = 0;
    // A victim that is not a readable object leaves both distances at 0 in the line below.
    if (guest_object(victim)) {
        const float vx = rdf(victim + 0x90) - px, vy = rdf(victim + 0x94) - py;
        vf = vx * fx + vy * fy;
        vs = vx * sx + vy * sy;
    }
    // Forward and side are dot products over x and y only, while up is the plain height
    // difference. Facing (0, 1) with side (1, 0), an offset of (3, 4) prints fwd 4 and side 3.
    mk_dbg("[HITMSG] type %u w4 %08X w40 %08X b44 %u | at fwd %.2f side %.2f up %.2f | dir %.2f %.2f %.2f | "
           "victim fwd %.2f side %.2f\n",
           type, rd32(hit + 4), rd32(hit + 40), static_cast<unsigned>(rd8(hit + 44)),
           static_cast<double>(ax * fx + ay * fy), static_cast<double>(ax * sx + ay * sy), static_cast<double>(az),
           static_cast<double>(rdf(hit + 64)), static_cast<double>(rdf(hit + 68)), static_cast<double>(rdf(hit + 72)),
           static_cast<double>(vf), static_cast<double>(vs));
}

namespace {
// Counts the chain lines written, so that the log stops after 61 of them.
int s_hitbt_lines;  // not per player
}

void mk_hitbt(uint32_t hit, uint32_t chain) {
    if (!switch_on(mk_getenv("MK_HITMSG")) || s_hitbt_lines >= 61 || !hit_record(hit)) return;
    s_hitbt_lines++;
    std::string keys;
    uint32_t link = chain;
    // Each link holds the next link's address at +0 and its key at +4. The limit of seven also
    // ends a chain that loops back on itself, and each address is checked before it is read.
    for (int n = 0; n < 7 && link >= 0x10000u && link <= 0x87FFFFFFu && fixes::readable(link) &&
                    fixes::readable(link + 4);
         n++) {
        char word[16];
        std::snprintf(word, sizeof word, "%X ", rd32(link + 4));
        keys += word;
        link = rd32(link);
    }
    mk_dbg("[HITBT] type %u att %08X: %s\n", rd32(hit + 24), rd32(hit + 28), keys.c_str());
}

void mk_sndid(uint32_t manager, uint32_t id) {
    if (!switch_on(mk_getenv("MK_SNDLOG"))) return;
    mk_dbg("[SND] t %u mgr %08X id %u cursor %d\n", static_cast<uint32_t>(mk_sim_tick()), manager, id, s_cursor);
    // Reached only with MK_SNDLOG on as well, so MK_SNDMEM alone prints nothing. The 10372 bytes
    // reach just past the table pointer at +10368.
    if (!switch_on(mk_getenv("MK_SNDMEM")) || !fixes::there(manager, 10372)) return;
    const uint32_t count = rd32(manager + 10364), table = rd32(manager + 10368);
    // The count comes from guest memory and may be garbage, so at most 599 entries are searched.
    const uint32_t looked = count < 600 ? count : 599;
    for (uint32_t pos = 0; pos < looked; pos++) {
        // Two parallel arrays: the id entry of 8 bytes and the record of 20 bytes share a
        // position. Position 3 is table + 24 and manager + 180.
        const uint32_t entry = table + 8 * pos, record = manager + 120 + 20 * pos;
        // An unreadable entry is skipped and the search goes on, whereas an unreadable record for
        // the matching id ends it.
        if (!fixes::there(entry, 8) || rd32(entry) != id) continue;
        if (!fixes::there(record, 20)) return;
        mk_dbg("[SND]   pos %u fmt %08X off %08X len %u base %08X cnt %u data %08X %08X\n", pos, rd32(record),
               rd32(record + 4), rd32(record + 8), table, count, rd32(entry), rd32(entry + 4));
        return;
    }
}

// Clears the remembered combinations and the line count; the size request and its switches live
// elsewhere and are not reset here.
void hero_voices_reset_for_tests() {
    for (int& last : s_size_last) last = 0;
    s_hitbt_lines = 0;
}
