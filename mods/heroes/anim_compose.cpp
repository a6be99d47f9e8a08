// Animation composition for extra heroes: his skeleton and header, then for
// every slot of the hero's bank a clip of his bone tracks with the hero's
// header, events and hit records, then the cycle list, the shot sounds and
// the clip table. Every offset read from either bank or an override file is
// tested before it is followed; a clip that does not fit fails the whole
// composition, so the caller keeps his own bank.
#include "mods/heroes/anim_compose.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "mods/fixes/hero_state.h"
#include "mods/heroes/anim_images.h"
#include "mods/heroes/anim_pools.h"
#include "mods/heroes/anim_pose.h"
#include "mods/heroes/anim_retarget.h"
#include "mods/heroes/attach_points.h"
#include "mods/heroes/clip_easing.h"
#include "mods/heroes/clip_measures.h"
#include "mods/heroes/clip_timing.h"
#include "mods/heroes/heroes_switch.h"
#include "mods/heroes/npc_clips.h"
#include "mods/heroes/pack_files.h"
#include "platform/settings_files.h"
#include "runtime/env.h"

// Builds a new animation bank in the caller's buffer out of two existing ones. compose_anims
// withdraws the last result and calls compose, which opens both banks, lets first_pass gather
// replacement clips in g_ovr, copies and repairs his header, and lets second_pass append clips at
// a growing cursor. The cycle list, the sound ids and the clip table come last, since they need
// the final offsets. g_ovr and g_cycle are shared statics, so two compositions must not run at
// once; the size and the cycle count are atomics because the watch thread reads them.
std::atomic<uint32_t> s_comp_size{0};  // not per player
// The number of entries valid behind s_cyc. It is cleared before a composition and stored after
// the entries are written, so a reader has to load it first.
std::atomic<uint32_t> s_ncyc{0};       // not per player
const hero_anim_cycle* s_cyc = nullptr;  // not per player

namespace {

using namespace anim_img;

constexpr uint32_t kSlots = 256;
constexpr uint32_t kCycleMax = 64;
constexpr uint32_t kMaxHits = 64;
constexpr uint32_t kEventRecord = 16;  // time .. type at +12
constexpr uint32_t kSoundEvent = 24;   // a sound event's id at +20

// An owned heap buffer, released with std::free; the functions whose results go into set_override
// have to allocate to match.
struct Clip {
    uint8_t* data = nullptr;
    uint64_t size = 0;
};
Clip g_ovr[kSlots];                   // not per player
hero_anim_cycle g_cycle[kCycleMax];   // not per player

// Put together byte by byte, so the offset need not be aligned and the result is little-endian on
// any host.
uint32_t rd32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}
void wr32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; i++) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
// Rounds up to a multiple of 16: 0x31 becomes 0x40, and 0x40 stays.
uint64_t up16(uint64_t v) { return (v + 15) & ~uint64_t{15}; }

bool skin_is(int skin, const char* key) {
    return skin >= 0 && skin < kSkinRows && s_skins[skin].key && std::strcmp(s_skins[skin].key, key) == 0;
}
const char* skin_key(int skin) { return skin >= 0 && skin < kSkinRows && s_skins[skin].key ? s_skins[skin].key : ""; }
bool on(const char* name) { return mk_getenv(name) != nullptr; }

void release_overrides() {
    for (Clip& c : g_ovr) {
        std::free(c.data);
        c = {};
    }
}
// Takes ownership of data and frees what the slot held; a null pointer empties the slot.
void set_override(uint32_t slot, uint8_t* data, uint64_t size) {
    std::free(g_ovr[slot].data);
    g_ovr[slot] = {data, size};
}

// A bank's slot count and clip table, tested to lie inside it.
struct Bank {
    ImageView v;
    uint32_t slots = 0;
    uint32_t table = 0;
    // False for a wrong tag, more than 256 slots or a table that leaves the bank. The slot limit
    // also keeps g_ovr and the Composer's table within their arrays.
    bool open(const uint8_t* data, uint64_t size) {
        v = {data, size};
        uint16_t n;
        if (!v.fits(0, 4) || std::memcmp(data, "aniz", 4) != 0 || !v.u16(kAnimCount, n) || !v.u32(kAnimTable, table))
            return false;
        slots = n;
        return slots <= kSlots && v.fits(table, 4ull * slots);
    }
    // 0 stands for an empty slot and for a number past the bank's end alike, so callers need no
    // range test of their own.
    uint32_t entry(uint32_t slot) const {
        uint32_t e = 0;
        if (slot < slots) v.u32(table + 4ull * slot, e);
        return e;
    }
    // The clip of `slot` as a view of its own bytes (its size field, inside
    // the bank), empty when absent or damaged.
    ImageView clip(uint32_t slot) const {
        const uint32_t at = entry(slot);
        uint32_t size;
        if (at == 0 || !v.fits(at, kAnimHeader) || !v.u32(at + kEnd, size) || size < kAnimHeader) return {};
        return v.sub(at, size);
    }
};

// The clip tables of an anim_record inside its `size` bytes: the track
// table of `bones` entries, every track's four key runs within `keys_end`.
const char* track_fault(const ImageView& c, uint32_t bones, uint64_t keys_end) {
    uint32_t ev, tt;
    if (!c.u32(kEventArea, ev) || !c.u32(kTrackTable, tt)) return "header past the file";
    if (ev < kAnimHeader || ev > c.size) return "event area outside the clip";
    if (tt < ev || !c.fits(tt, 4ull * bones)) return "track table outside the clip";
    for (uint32_t b = 0; b < bones; b++) {
        uint32_t t = 0;
        c.u32(tt + 4ull * b, t);
        // A zero entry is a bone without a track, which is allowed.
        if (t == 0) continue;
        uint8_t n[4];
        if (t < kAnimHeader || !c.fits(t, kTrackHead)) return "track outside the clip";
        for (int r = 0; r < 4; r++) c.u8(t + r, n[r]);
        // Four count bytes give the lengths of the key runs, at 8 bytes a key: counts 2, 0, 3, 0
        // put the end 40 bytes after the track's head.
        const uint64_t end = t + kTrackHead + 8ull * (uint64_t{n[0]} + n[1] + n[2] + n[3]);
        if (end > keys_end) return "track keys outside the clip";
    }
    return nullptr;
}

// An override file: its size field within the file, its event area and
// track table within it, every track's keys before the event area.
const char* override_fault(const uint8_t* data, uint64_t size, uint32_t bones) {
    const ImageView c{data, size};
    uint32_t end, ev;
    if (!c.u32(kEnd, end) || end < kAnimHeader || end > size) return "size field past the file";
    if (!c.u32(kEventArea, ev) || ev < kAnimHeader || ev > size) return "event area outside the file";
    // The keys have to end before the event area because place copies just that leading part of a
    // source clip; keys behind it would be lost.
    const char* fault = track_fault(c, bones, ev);
    return fault;
}

// H's event area and hit tables: every record inside the area, the hits
// (at most 64) inside the tail.
bool hero_clip_sound(const ImageView& h) {
    uint32_t ev, tt, tail, events, hits, times, recs;
    if (!h.u32(kEventArea, ev) || !h.u32(kTrackTable, tt) || !h.u32(kTail, tail) || !h.u32(kEvents, events) ||
        !h.u32(kHitCount, hits) || !h.u32(kHitTimes, times) || !h.u32(kHitRecords, recs))
        return false;
    // The parts have to follow one another as header, event area, track table, tail. place
    // subtracts these offsets from each other and relies on that order.
    if (ev < kAnimHeader || tt < ev || tt > h.size || tail > h.size || tail < tt) return false;
    const ImageView area = h.sub(ev, tt - ev);
    if (events > 0) {
        if (!area.fits(0, 4ull * events)) return false;
        for (uint32_t i = 0; i < events; i++) {
            uint32_t at = 0, type = 0;
            // Event offsets count from the start of the event area, not of the clip, so they stay
            // valid when the area moves.
            area.u32(4ull * i, at);
            if (!area.fits(at, kEventRecord)) return false;
            area.u32(at + 12ull, type);
            // Types 1 and 2 carry an id at +20 and need 24 bytes; for the others 16 are enough.
            if ((type == 1 || type == 2) && !area.fits(at, kSoundEvent)) return false;
        }
    }
    if (hits > kMaxHits) return false;
    if (hits > 0) {
        const ImageView t = h.from(tail);
        // The comparison with tail comes first, so the unsigned subtraction cannot wrap. Times
        // take 4 bytes a hit, records 24, and a record offset of 0 means there are none.
        if (times < tail || !t.fits(times - tail, 4ull * hits)) return false;
        if (recs != 0 && (recs < tail || !t.fits(recs - tail, 24ull * hits))) return false;
    }
    return true;
}

// The override file of `slot`, when it is one he can play.
void read_override(uint32_t slot, int skin, uint32_t bones) {
    paths();
    char path[kDirChars + 160];
    std::snprintf(path, sizeof path, "%s/heroes/%s/anim_%u.bin", s_dir, skin_key(skin), slot);
    uint64_t length = 0;
    uint8_t* data = read_all(path, &length);
    if (!data) return;
    // The shortest file accepted has 64 bytes. A refused buffer is freed here; an accepted one
    // passes to g_ovr.
    if (length <= 63 || std::memcmp(data, "anim", 4) != 0) {
        std::free(data);
        return;
    }
    if (const char* fault = override_fault(data, length, bones)) {
        mk_dbg("[HEROES]   slot %u: anim_%u.bin refused (%s)\n", slot, slot, fault);
        std::free(data);
        return;
    }
    set_override(slot, data, length);
}

bool has_letter(const char* flags, char c) { return flags && std::strchr(flags, c) != nullptr; }

// The retargeting decision of a slot with a hero clip and no override.
bool wants_retarget(uint32_t s, int c, int skin, const Bank& his) {
    // An idle-class slot that his bank leaves empty gets the hero's motion whatever the flags say,
    // except for the five slots named here.
    const bool lacking = c == kAnimIdle && s != 0 && s != 1 && s != 33 && s != 34 && s != 160 && his.entry(s) == 0;
    bool own = false;
    if (c == kAnimParry) own = !on("MK_OWNPARRY");
    if (c == kAnimDeath) {
        const char* deaths = pool_list(skin, kAnimDeath);
        own = !deaths || !*deaths;
    }
    if (c == kAnimKick) own = !on("MK_OWNKICK");
    const bool special_slot = s == 39 || s == 136 ||
                              (on("MK_ALLSPECIAL") && c == kAnimIdle && s != 0 && s != 1 && s != 33 && s != 34 &&
                               s != 160);
    const bool special = special_slot && !on("MK_OWNSPECIAL");
    // MK_RTCLASSES replaces the row's letters for the switch below; the stab test reads the row's
    // own letters and is not affected by it.
    const char* rt = mk_getenv("MK_RTCLASSES");
    const char* flags = rt ? rt : s_pools[skin].flags;
    const bool stab_slot = s == 57 || s == 59 || s == 191 || s == 193;
    const bool stab = stab_slot && (on("MK_HEROSTAB") || (has_letter(s_pools[skin].flags, 't') && !on("MK_OWNSTAB")));
    // Rows 1, 5 and 6 do not have their letters looked at unless one of the other reasons holds.
    const bool row_considered = skin != 1 && skin != 5 && skin != 6;
    if (!(lacking || own || special || stab || row_considered)) return false;
    if (lacking) return true;
    switch (c) {
        case kAnimSpeed: if (has_letter(flags, 's')) return true; break;
        case kAnimFierce: if (has_letter(flags, 'f')) return true; break;
        case kAnimRanged: if (has_letter(flags, 'r')) return true; break;
        case kAnimKnock: if (has_letter(flags, 'n')) return true; break;
        case kAnimParry: if (has_letter(flags, 'p') || own) return true; break;
        case kAnimKick: if (has_letter(flags, 'k') || own) return true; break;
        default: break;
    }
    return special || stab || (c == kAnimDeath && own);
}

float pool_scale(int skin) { return skin == 1 || skin == 5 || skin == 6 ? 1.0f : s_pools[skin].scale; }

// On success the retargeted clip becomes the slot's override; on failure the slot keeps what it
// had. second_pass turns the failure line off because it logs the outcome itself.
void retarget_into(uint32_t s, const uint8_t* hero, uint64_t hero_len, const uint8_t* his, uint64_t his_len,
                   int skin, float scale, bool log_failure) {
    uint64_t size = 0;
    uint8_t* r = retarget_rec(hero, hero_len, s, his, his_len, static_cast<const uint8_t*>(s_skins[skin].retarget),
                              s_skins[skin].bone_count, scale, &size);
    if (r) {
        set_override(s, r, size);
        if (on("MK_RTDUMP")) {
            paths();
            char path[kDirChars + 160];
            std::snprintf(path, sizeof path, "%s/heroes/rt_%s_%u.bin", s_dir, skin_key(skin), s);
            if (!plat_file_write_replace(path, r, size)) mk_dbg("[HEROES]   slot %u: could not write %s\n", s, path);
        }
    } else if (log_failure) {
        mk_dbg("[HEROES]   slot %u: could not retarget\n", s);
    }
}

// The class-key entry of "MK_ANIMS_<key>" ("idle:34,33;..."), copied.
bool anims_entry(int skin, const char* cls_key, char* out, size_t room) {
    char name[96];
    std::snprintf(name, sizeof name, "MK_ANIMS_%s", skin_key(skin));
    const char* text = mk_getenv(name);
    if (!text) return false;
    const char* at = std::strstr(text, cls_key);
    // The first place where the key occurs has to be followed by a colon, or the entry counts as
    // missing. From "idle:34,33;" the key idle copies out "34,33".
    if (!at || at[std::strlen(cls_key)] != ':') return false;
    at += std::strlen(cls_key) + 1;
    // The copy ends at a semicolon, at the end of the text, or one byte short of the room, which
    // leaves space for the zero.
    size_t n = 0;
    while (at[n] && at[n] != ';' && n + 1 < room) n++;
    std::memcpy(out, at, n);
    out[n] = 0;
    return true;
}

// The working state of one composition. The views in hb and gb point into the caller's banks, so
// both have to outlive it. table holds a slot's clip offset in out, with 0 for none, and bytes of
// out below cursor are finished. counter numbers the pool picks of a class, so that successive
// slots ask for successive entries of its list.
struct Composer {
    Composer(const uint8_t* hero_, uint64_t hero_len_, const uint8_t* his_, uint64_t his_len_, int skin_, uint8_t* out_,
             uint64_t out_size_)
        : hero(hero_), hero_len(hero_len_), his(his_), his_len(his_len_), skin(skin_), out(out_), out_size(out_size_) {}
    const uint8_t* hero;
    uint64_t hero_len;
    const uint8_t* his;
    uint64_t his_len;
    int skin;
    uint8_t* out;
    uint64_t out_size;
    Bank hb, gb;
    uint32_t bones = 0;
    int mode = kSkelPlay;  // SkelMode
    uint64_t cursor = 0;  // the end of what is written
    uint64_t header_end = 0;
    uint32_t table[kSlots] = {};
    uint32_t counter[kPoolClasses] = {};
    uint32_t hero_point[3] = {};
    uint32_t out_point[3] = {};

    int pick(const char* list, int n) const { return pool_pick(list, n, gb.v.data + gb.table, gb.slots); }
    bool his_has(uint32_t i) const { return i < gb.slots && gb.entry(i) != 0; }

    bool first_pass();
    bool second_pass();
    int choose(uint32_t s, int c, bool stance, bool* straight_walk);
    bool place(uint32_t s, const ImageView& h, const uint8_t* src, uint64_t src_len, ClipTimingSlot& ts,
               uint8_t** clip_out, uint64_t* clip_len);
    void cycle_list();
    void shot_sounds();
};

// Gathers replacement clips before anything is written to out. An override file comes first, then
// a clip made for certain slots in play mode, then the hero's clip retargeted; a later source is
// tried only while the slot is still empty. A slot left empty here takes one of his own clips in
// second_pass.
bool Composer::first_pass() {
    for (uint32_t s = 0; s < hb.slots; s++) {
        set_override(s, nullptr, 0);
        read_override(s, skin, bones);
        const ImageView h = hb.clip(s);
        const int c = anim_class(s) & 0xFF;
        if (!g_ovr[s].data && mode == kSkelPlay && h.size) {
            uint64_t size = 0;
            uint8_t* made = nullptr;
            if (skin == kTrollSkin && s >= 27 && s <= 30) {
                // The length passed runs from the clip to the end of the hero bank, not to the
                // clip's own end: a clip at 0x1000 in a bank of 0x5000 bytes is given as 0x4000.
                made = troll_knock_clip(s, h.data, hero_len - static_cast<uint64_t>(h.data - hero), his, his_len,
                                        &size);
            } else if (skin != kTrollSkin && (s == 28 || s == 29)) {
                made = ground_clip(s, skin, h.data, hero_len - static_cast<uint64_t>(h.data - hero), his, his_len,
                                   &size);
            }
            if (!made && skin == kTrollSkin && c == kAnimRanged) made = troll_throw_clip(his, his_len, &size);
            if (made) set_override(s, made, size);
        }
        if (g_ovr[s].data || !h.size || mode != kSkelPlay || on("MK_NORETARGET")) continue;
        // Left without an override so that his own clip 30, which choose picks for this slot, is
        // the one used.
        if (s == 48 && skin_is(skin, "grak") && !on("MK_NORISING")) continue;
        if (wants_retarget(s, c, skin, gb)) retarget_into(s, hero, hero_len, his, his_len, skin, pool_scale(skin), true);
    }
    return true;
}

// His clip for slot s by the first rule that applies; -1 fails.
int Composer::choose(uint32_t s, int c, bool stance, bool* straight_walk) {
    const bool menu_slots = mode == kSkelMenu || (mode == kSkelFigure && on("MK_FIGMOVES"));
    if (stance) {
        // One pose for all slots: the first list of the skin's menu row, then the common list when
        // there is no row or the row yields nothing.
        int w = skin >= 0 && skin < kMenuMoveRows ? pick(s_menu_moves[skin][0], 0) : -1;
        if (w < 0) w = pick("34,33,0", 0);
        return w;
    }
    // The three menu slots take lists 0, 1 and 2 of the skin's row. A row that yields nothing
    // gives a negative number, which fails the composition.
    if (menu_slots && (s == 34 || s == 37 || s == 40)) {
        const int k = s == 34 ? 0 : s == 37 ? 1 : 2;
        return skin >= 0 && skin < kMenuMoveRows ? pick(s_menu_moves[skin][k], 0) : pick("34,33,0", 0);
    }
    if (s == 160 && mode == kSkelPlay) {
        char idle[256];
        int w = anims_entry(skin, "idle", idle, sizeof idle) ? pick(idle, 0) : pick("34,33", 0);
        if (w < 0) w = pick("34,33,0", 0);
        return w;
    }
    if (skin == kTrollSkin && s == 11 && !g_ovr[s].data && his_has(1)) {
        const ImageView h = hb.clip(s), g = gb.clip(1);
        uint32_t gd = 0;
        g.u32(kDuration, gd);
        float hx, hy, gx, gy;
        // His clip 1 replaces slot 11 when it lasts 400 to 1500, both clips barely move along x
        // and both advance by more than 1 along y. The hero's advance may be at most 2.5 times
        // his: against his 40, 90 passes and 110 does not.
        if (g.size && gd >= 400 && gd <= 1500 && root_net(h.data, h.size, &hx, &hy) &&
            root_net(g.data, g.size, &gx, &gy) && std::fabs(hx) < 0.25f && std::fabs(gx) < 0.25f && hy > 1 &&
            gy > 1 && hy <= 2.5f * gy) {
            *straight_walk = true;
            return 1;
        }
    }
    if (s == 21 && skin_is(skin, "grosk") && gb.slots >= 21 && his_has(20) && !on("MK_GROSKOWN21")) return 20;
    if (s == 48 && skin_is(skin, "grak") && gb.slots >= 31 && his_has(30) && !on("MK_NORISING")) return 30;
    // Outside the classes that draw from a pool, his clip of the same number serves; slots 9 and
    // 10 of vaxarath go to the pool as well.
    if (his_has(s) && c != kAnimSpeed && c != kAnimFierce && c != kAnimRanged && c != kAnimDeath && c != kAnimKick &&
        !(skin_is(skin, "vaxarath") && (s == 9 || s == 10)))
        return static_cast<int>(s);
    // The counter moves on even when the pick fails, and slots answered by an earlier rule do not
    // move it. A change in the rules above therefore shifts which pool clip later slots of the
    // class receive.
    int w = pick(pool_list(skin, c), static_cast<int>(counter[c]));
    counter[c]++;
    if (w < 0) w = pick("34,0,1", 0);
    return w;
}

// Clip assembly of slot s at the next multiple of 16: S's header and keys,
// H's header over them, H's event area, S's track table, H's tail; then the
// timing. The assembled clip's place and length, or false.
bool Composer::place(uint32_t s, const ImageView& h, const uint8_t* src, uint64_t src_len, ClipTimingSlot& ts,
                     uint8_t** clip_out, uint64_t* clip_len) {
    const ImageView S{src, src_len};
    uint32_t ev_s = 0, tt_s = 0, ev_h = 0, tt_h = 0, tail_h = 0;
    S.u32(kEventArea, ev_s);
    S.u32(kTrackTable, tt_s);
    h.u32(kEventArea, ev_h);
    h.u32(kTrackTable, tt_h);
    h.u32(kTail, tail_h);
    // Tested here again because a source may be a file, a retargeted clip or a made one, not just
    // a clip from his bank.
    if (src_len < kAnimHeader || ev_s < kAnimHeader || ev_s > src_len) return false;
    if (track_fault(S, bones, ev_s)) return false;
    const uint64_t at = up16(cursor);
    // The differences cannot go below zero: second_pass has already let hero_clip_sound check the
    // order of the hero's parts.
    const uint64_t ev_len = tt_h - ev_h, tt_len = 4ull * bones, tail_len = h.size - tail_h;
    // With 0x400 bytes of header and keys, 0x80 of events, 30 bones (0x78) and a tail of 0x40, the
    // clip takes 0x538 bytes.
    const uint64_t total = uint64_t{ev_s} + ev_len + tt_len + tail_len;
    // at is compared with out_size first, so the subtraction after it cannot wrap.
    if (at > out_size || total > out_size - at || total > 0x7FFFFFFFull) return false;
    std::memset(out + cursor, 0, at - cursor);  // the gap: no stale bytes of the caller's buffer
    uint8_t* clip = out + at;
    std::memcpy(clip, src, ev_s);
    // Has to follow the copy above, which brought the source's header along; in the other order
    // the hero's fields would be overwritten.
    std::memcpy(clip, h.data, kAnimHeader);
    std::memcpy(clip + ev_s, h.data + ev_h, ev_len);
    const uint64_t tt = ev_s + ev_len;
    // The entries are offsets from the clip's start, and the keys were copied to the same offsets
    // they had in the source, so the table needs no adjusting.
    std::memcpy(clip + tt, src + tt_s, tt_len);
    const uint64_t tail = tt + tt_len;
    std::memcpy(clip + tail, h.data + tail_h, tail_len);
    // If the hero's tail was at 0x500 and now stands at 0x4F8, disp is 0xFFFFFFF8, and adding it
    // to a hit table offset of 0x520 gives 0x518.
    const uint32_t disp = static_cast<uint32_t>(tail - tail_h);  // unsigned: wraps as the offsets do
    wr32(clip + kEnd, static_cast<uint32_t>(total));
    wr32(clip + kEventArea, ev_s);
    wr32(clip + kTrackTable, static_cast<uint32_t>(tt));
    wr32(clip + kTail, static_cast<uint32_t>(tail));
    const uint32_t inner = rd32(clip + kInnerTail);
    if (inner) wr32(clip + kInnerTail, inner + disp);
    // These offsets point into the tail and move with it; 0 means absent and has to stay 0.
    for (uint32_t field : {kHitTimes, kHitRecords}) {
        const uint32_t v = rd32(clip + field);
        if (v) wr32(clip + field, v + disp);
    }
    ts.src = src;
    ts.src_len = src_len;
    ClipTiming t;
    // Timing comes after the assembly because it works on the finished layout, with the offsets
    // already corrected.
    clip_timing(ts, t);
    if (!clip_timing_apply(clip, total, bones, ts, t)) return false;
    // The slot is recorded and the cursor moved once nothing can fail any more; until then the
    // bytes written lie beyond the cursor.
    table[s] = static_cast<uint32_t>(at);
    cursor = at + total;
    *clip_out = clip;
    *clip_len = total;
    return true;
}

// Fills the hero's occupied slots in rising order: it picks a source, places it and then adjusts
// the placed copy. A false return abandons the whole bank, and compose then returns 0.
bool Composer::second_pass() {
    const bool log_slots = on("MK_GAMELOG");
    for (uint32_t s = 0; s < hb.slots; s++) {
        if (hb.entry(s) == 0) continue;
        const ImageView h = hb.clip(s);
        uint32_t tail_h = 0, tt_h = 0, ev_h = 0;
        if (!h.size || !h.u32(kTail, tail_h) || !h.u32(kTrackTable, tt_h) || !h.u32(kEventArea, ev_h) ||
            tail_h > h.size || tt_h < ev_h || !hero_clip_sound(h)) {
            mk_dbg("[HEROES]   slot %u: the hero's clip is damaged\n", s);
            return false;
        }
        const int c = anim_class(s) & 0xFF;
        // In the menu just three slots are built unless MK_MENUALL is set; the skipped ones keep a
        // table entry of 0.
        if (mode == kSkelMenu && !on("MK_MENUALL") && s != 34 && s != 37 && s != 40) continue;
        const bool stance = (mode == kSkelFigure && !on("MK_FIGMOVES")) || (mode == kSkelPlay && on("MK_ALLSTANCE"));
        bool straight_walk = false;
        // Asked even when the slot has an override: w still goes to the timing as his_clip, and
        // the class counter has to advance.
        int w = choose(s, c, stance, &straight_walk);
        if (w < 0) {
            mk_dbg("[HEROES]   slot %u: none of his clips serves\n", s);
            return false;
        }
        const bool ovr = g_ovr[s].data != nullptr;
        bool hero_length = false;
        uint32_t pair[2];
        const bool hero_pair = troll_damage_pair(h.data, h.size, pair) != 0;
        if (skin == kTrollSkin && mode == kSkelPlay && !ovr) {
            uint32_t events = 0, hits = 0;
            h.u32(kEvents, events);
            h.u32(kHitCount, hits);
            // Here the hero's clip neither triggers events nor hits, so the troll holds his clip
            // 34, and hero_length tells the timing so.
            if ((s == 194 || s == 42 || s == 46 || s == 44 || s == 60) && events == 0 && hits == 0) {
                w = 34;
                hero_length = true;
            } else if (hero_pair && (s == 43 || c == kAnimSpeed)) {
                w = 41;
            } else if (hero_pair && (w == 45 || w == 113)) {
                w = 43;
            }
            // The number may have been replaced above, so its presence in his bank is tested here.
            if (!his_has(static_cast<uint32_t>(w))) {
                mk_dbg("[HEROES]   slot %u: he has no clip %d\n", s, w);
                return false;
            }
        }
        if (log_slots && (c <= kAnimRanged || c == kAnimDeath || c == kAnimKick))
            mk_dbg("[HEROES]   slot %u (class %d) <- %s %u\n", s, c, ovr ? "the hero's, retargeted" : "his",
                   ovr ? s : static_cast<uint32_t>(w));
        if (c == kAnimMove && mode == kSkelPlay && !ovr && s_skins[skin].retarget && !on("MK_OWNMOVES") &&
            !skin_is(skin, "vaxarath")) {
            const ImageView g = gb.clip(static_cast<uint32_t>(w));
            float hx = 0, hy = 0, gx = 0, gy = 0;
            root_net(h.data, h.size, &hx, &hy);
            root_net(g.data, g.size, &gx, &gy);
            const float hl = std::sqrt(hx * hx + hy * hy), gl = std::sqrt(gx * gx + gy * gy);
            // The cosine of the angle between the two root movements, or -1 when either clip stays
            // in place, which counts as a mismatch.
            const float cosine = hl > 0 && gl > 0 ? (hx * gx + hy * gy) / (hl * gl) : -1.0f;
            // A hero clip that travels no more than 1 keeps his motion. Otherwise the hero's is
            // retargeted for three named skins, when his covers less than 0.3 of the distance (25
            // against 100), or when the directions part too far: (0,2) against (2,0) has cosine 0,
            // below 0.7.
            if (hl > 1 && (skin_is(skin, "orc") || skin_is(skin, "brannoc") || skin_is(skin, "nightwarden") ||
                           gl < 0.3f * hl || cosine < 0.7f)) {
                retarget_into(s, hero, hero_len, his, his_len, skin, 1.0f, false);
                mk_dbg("[HEROES]   slot %u: his %u goes %.1f,%.1f, the hero's %.1f,%.1f: the hero's, retargeted%s\n", s,
                       static_cast<uint32_t>(w), gx, gy, hx, hy, g_ovr[s].data ? "" : " (failed)");
            }
        }
        // Read again because retarget_into may just have filled the slot; if it failed, his own
        // clip is used.
        const bool has_ovr = g_ovr[s].data != nullptr;
        const ImageView g = gb.clip(static_cast<uint32_t>(w));
        if (!has_ovr && !g.size) {
            mk_dbg("[HEROES]   slot %u: his clip %d is damaged\n", s, w);
            return false;
        }
        const uint8_t* src = has_ovr ? g_ovr[s].data : g.data;
        uint64_t src_len = has_ovr ? g_ovr[s].size : g.size;
        bool troll_own = false;
        if (!has_ovr && mode == kSkelPlay && (c == kAnimSpeed || c == kAnimFierce)) {
            uint32_t his_pair[2];
            // When both clips carry a damage pair, the troll's attack is kept whole: no slice is
            // cut from it, and his damage data is put into the placed clip further down.
            if (skin == kTrollSkin && hero_pair && troll_damage_pair(g.data, g.size, his_pair)) {
                troll_own = true;
                uint32_t was = 0, now = 0;
                if (c == kAnimFierce && !on("MK_TROLLFULLWIND")) {
                    const uint32_t made = troll_attack_wind(his, his_len, g.data, g.size, &was, &now);
                    if (made) {
                        // place copies this clip into out before a later slot asks for another
                        // one.
                        src = npc_native_clip();
                        src_len = made;
                        mk_dbg("[TROLL-NPC] slot %u <- %u: arma abre %u -> %u ms\n", s, static_cast<uint32_t>(w),
                               was, now);
                    }
                }
            } else {
                uint32_t start = 0;
                // Where choose went through the pool it has already advanced the counter, so the
                // first such slot of a class passes 1, or 2 when it is a fierce slot playing clip
                // 66.
                const uint32_t n = counter[c] + (c == kAnimFierce && w == 66 ? 1 : 0);
                const uint32_t made =
                    npc_attack_slice(skin, static_cast<uint32_t>(w), n, his, his_len, g.data, g.size, &start);
                if (made) {
                    src = npc_native_clip();
                    src_len = made;
                    uint32_t dur = 0;
                    std::memcpy(&dur, src + kDuration, 4);
                    mk_dbg("[NPC] %s slot %u <- nativo %u, fragmento desde %u ms, %u ms\n", skin_key(skin), s,
                           static_cast<uint32_t>(w), start, dur);
                }
            }
        }
        ClipTimingSlot ts;
        ts.slot = s;
        ts.cls = c;
        ts.skin = skin;
        ts.mode = mode;
        ts.has_override = has_ovr;
        ts.troll_own = troll_own;
        ts.hero_length = hero_length;
        ts.straight_walk = straight_walk;
        ts.his_clip = static_cast<uint32_t>(w);
        ts.hero_bank = hero;
        ts.hero_len = hero_len;
        ts.hero_clip = h.data;
        ts.hero_clip_len = h.size;
        ts.his_bank = his;
        ts.his_len = his_len;
        ts.out_bank = out;
        // At this point out is described to the timing as its header alone, not the clips placed
        // so far.
        ts.out_len = header_end;
        for (int p = 0; p < 3; p++) {
            ts.hero_point[p] = hero_point[p];
            ts.out_point[p] = out_point[p];
        }
        uint8_t* clip = nullptr;
        uint64_t clip_len = 0;
        if (!place(s, h, src, src_len, ts, &clip, &clip_len)) {
            mk_dbg("[HEROES]   slot %u: the clip does not fit\n", s);
            return false;
        }
        if (troll_own) {
            if (!troll_native_damage(clip, clip_len, g.data, g.size)) return false;
            mk_dbg("[TROLL-NPC] slot %u <- %u: %u ms completos, mano/ordenes/tiempos originales\n", s,
                   static_cast<uint32_t>(w), rd32(clip + kDuration));
        } else if (mode == kSkelPlay && !on("MK_NOEASE")) {
            mq_ease(clip, clip_len, his, his_len, c);
        }
        if (mode == kSkelPlay) timing_slot_logs(ts, clip, clip_len);
    }
    return true;
}

void Composer::cycle_list() {
    uint32_t n = 0;
    // Copies his clips into slots that are still empty, so the cycle can show them without
    // displacing a composed clip. Running out of slots or room ends the copying but does not fail
    // the composition.
    if (on("MK_ANIMCYCLE")) {
        uint32_t next = 0;
        for (uint32_t i = 0; i < gb.slots && n < kCycleMax; i++) {
            const ImageView g = gb.clip(i);
            if (!g.size) continue;
            while (next < hb.slots && table[next] != 0) next++;
            if (next >= hb.slots) break;
            const uint64_t at = up16(cursor);
            if (at > out_size || g.size > out_size - at) break;
            std::memset(out + cursor, 0, at - cursor);
            std::memcpy(out + at, g.data, g.size);
            table[next] = static_cast<uint32_t>(at);
            cursor = at + g.size;
            // An entry keeps his clip's number, the slot that received the copy and its offset in
            // out.
            g_cycle[n++] = {i, next, static_cast<uint32_t>(at)};
            next++;
        }
    }
    if (const char* list = mk_getenv("MK_CYCSLOTS")) {
        // The named slots replace the list built above, though clips copied there stay in the
        // bank.
        n = 0;
        for (const char* p = list; *p && n < kCycleMax;) {
            char* end = nullptr;
            const unsigned long v = std::strtoul(p, &end, 10);
            // No number starts here, so one character is skipped: "34,x37" gives 34 and 37. Slots
            // without a clip are ignored.
            if (end == p) {
                p++;
                continue;
            }
            if (v < hb.slots && table[v] != 0)
                g_cycle[n++] = {static_cast<uint32_t>(v), static_cast<uint32_t>(v), table[v]};
            p = end;
        }
    }
    s_cyc = g_cycle;
    // Stored last and with release, so that a thread seeing the new count also sees the entries
    // and s_cyc.
    s_ncyc.store(n, std::memory_order_release);
}

void Composer::shot_sounds() {
    if (mode == kSkelMenu || shot_kind(skin) == -1 || on("MK_NOSHOTSND")) return;
    int count = 0;
    for (uint32_t s = 0; s < hb.slots; s++) {
        if (table[s] == 0 || (anim_class(s) & 0xFF) != kAnimRanged) continue;
        const ImageView c{out + table[s], out_size - table[s]};
        uint32_t size = 0, events = 0, ev = 0, tt = 0;
        if (!c.u32(kEnd, size) || !c.u32(kEvents, events) || !c.u32(kEventArea, ev) || !c.u32(kTrackTable, tt))
            continue;
        // The clips were retimed and maybe eased since they were checked, so their bounds are
        // tested again before anything is written.
        if (events > 64 || tt < ev || tt > size || size > c.size) continue;
        const ImageView area = c.sub(ev, tt - ev);
        for (uint32_t i = 0; i < events; i++) {
            uint32_t at = 0, type = 0, id = 0;
            if (!area.u32(4ull * i, at) || !area.fits(at, kSoundEvent)) continue;
            area.u32(at + 12ull, type);
            area.u32(at + 20ull, id);
            if ((type != 1 && type != 2) || (id != 192 && id != 193)) continue;
            // The event's offset counts from its area, so the place in out is the sum of clip,
            // area, event and 20. Id 192 becomes 32257 and 193 becomes 32258.
            wr32(out + table[s] + ev + at + 20, id == 192 ? 32257 : 32258);
            count++;
        }
    }
    mk_dbg("[HEROES]   his shots' sounds: %d event(s)\n", count);
}

uint32_t compose(const uint8_t* hero, uint64_t hero_len, const uint8_t* his, uint64_t his_len, int skin, uint8_t* out,
                 uint64_t out_size) {
    if (!hero || !his || !out || skin < 0 || skin >= kPoolRows) return 0;
    Composer k{hero, hero_len, his, his_len, skin, out, out_size};
    if (!k.hb.open(hero, hero_len) || !k.gb.open(his, his_len)) return 0;
    uint64_t header = 0;
    // His header block ends where his first clip begins, so its length is the lowest nonzero
    // entry: 0, 0x900 and 0x700 give 0x700.
    for (uint32_t i = 0; i < k.gb.slots; i++) {
        const uint32_t e = k.gb.entry(i);
        if (e != 0 && (header == 0 || e < header)) header = e;
    }
    if (header == 0 || his_len < header || out_size < header || header < kHierSize + 4) return 0;
    uint32_t bones = 0;
    k.gb.v.u32(kBoneCount, bones);
    if (bones == 0 || bones > kMaxBones) return 0;
    k.bones = bones;
    k.mode = s_compose_menu ? (s_compose_hkey ? kSkelFigure : kSkelMenu) : kSkelPlay;
    if (on("MK_STABSCAN")) timing_stab_scan(hero, hero_len);
    if (!k.first_pass()) return 0;
    std::memcpy(out, his, header);
    // The repair may lengthen the header, so clips start at the end it returns rather than at
    // header; a value outside the buffer ends the composition.
    k.header_end = skel_repair(out, out_size, header, hero, hero_len, his, his_len, skin, k.mode);
    if (k.header_end < header || k.header_end > out_size) return 0;
    k.cursor = k.header_end;
    // The same three points are looked up in the hero's skeleton and in the repaired one, so the
    // timing can compare the bones they hang on.
    for (uint32_t p = 0; p < 3; p++) {
        k.hero_point[p] = skel_point_bone(hero, hero_len, p);
        k.out_point[p] = skel_point_bone(out, k.header_end, p);
    }
    // The bank takes the hero's slot count in place of the one copied with his header, low byte
    // first; the table written at the end has that many entries.
    out[kAnimCount] = static_cast<uint8_t>(k.hb.slots);
    out[kAnimCount + 1] = static_cast<uint8_t>(k.hb.slots >> 8);
    if (!k.second_pass()) return 0;
    timing_bank_logs(hero, hero_len, out, k.cursor, k.table, k.hb.slots);
    k.cycle_list();
    k.shot_sounds();
    // The table goes behind the last clip, where the cursor stands after the cycle list has added
    // its copies.
    const uint64_t at = up16(k.cursor);
    const uint64_t total = at + 4ull * k.hb.slots;
    if (at > out_size || total > out_size || total > 0xFFFFFFFFull) return 0;
    std::memset(out + k.cursor, 0, at - k.cursor);
    for (uint32_t s = 0; s < k.hb.slots; s++) wr32(out + at + 4ull * s, k.table[s]);
    wr32(out + kAnimTable, static_cast<uint32_t>(at));
    wr32(out + kTotalSize, static_cast<uint32_t>(total));
    return static_cast<uint32_t>(total);
}

}  // namespace

uint32_t compose_anims(const uint8_t* hero_bank, uint32_t hero_len, const uint8_t* his_bank, uint32_t his_len,
                       int skin, uint8_t* out, uint64_t out_size) {
    // The count is withdrawn before anything else, so the watch thread starts no new cycle step
    // while the entries are being rebuilt.
    s_ncyc.store(0, std::memory_order_release);
    s_comp_size.store(0, std::memory_order_release);
    release_overrides();
    const uint32_t made = compose(hero_bank, hero_len, his_bank, his_len, skin, out, out_size);
    // cycle_list may already have published a count when the clip table then fails to fit, so a
    // failed composition takes it back.
    if (!made) s_ncyc.store(0, std::memory_order_release);
    // Stored after the work is done; on failure it stays 0, the same number the caller gets.
    s_comp_size.store(made, std::memory_order_release);
    return made;
}

void anim_compose_reset_for_tests() {
    release_overrides();
    std::memset(g_cycle, 0, sizeof g_cycle);
    s_ncyc.store(0);
    s_comp_size.store(0);
    s_cyc = nullptr;
}
