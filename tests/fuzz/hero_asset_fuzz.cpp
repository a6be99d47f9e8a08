// Fuzz target of the hero model builders' readers of the game's model and
// animation images. The first byte picks the reader (hero_asset_seeds.h),
// the second gives its choices, the rest is the input, held in a buffer of
// exactly its size so a read past it is found: posing reads only the
// skeleton and animation it is given; the attach point repairs read the
// hero's and his banks within their sizes and write only inside the output
// they are given, answering a header end within its room; retargeting and
// its ground fix read both models and the record within their sizes and
// answer whole records within the size planned for them; the troll and NPC
// clip builders read his clips, his bank and the forest level's pack within
// their sizes and answer clips whose size word is their size; re-rigging
// edits only the model it is given, and a shield mesh reads only the pack
// and answers whole pages; the weapon field lookup answers only value
// offsets inside the database; the size plan holds only entries inside the
// resource, sorted and apart once finished; the sound bank reader reads a
// table, a bank of either version (planted as files under the target's game
// folder) and ADPCM blocks within their sizes and answers 64 samples for
// every block of its wave and a rate; a skin's own upgrade picture is read
// within its file into opaque pixels of a size the reader allows, and the
// figure and item pictures are written only inside the menu file they are
// given; the composer reads both banks and the override file within their
// sizes and writes only inside the room it is given, answering a bank whose
// size word is its answer.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "guest_fuzz.h"
#include "hero_asset_seeds.h"
#include "kernel/path_mapping.h"
#include "mods/heroes/anim_compose.h"
#include "mods/heroes/anim_pools.h"
#include "mods/heroes/anim_pose.h"
#include "mods/heroes/anim_retarget.h"
#include "mods/heroes/attach_points.h"
#include "mods/heroes/clip_easing.h"
#include "mods/fixes/hero_state.h"
#include "mods/heroes/clip_measures.h"
#include "mods/heroes/model_size_plan.h"
#include "mods/heroes/npc_clips.h"
#include "mods/heroes/clip_timing.h"
#include "mods/heroes/heroes_switch.h"
#include "mods/heroes/figure_render.h"
#include "mods/heroes/model_rerig.h"
#include "mods/heroes/res_override.h"
#include "mods/heroes/shield_mesh.h"
#include "mods/heroes/sound_banks.h"
#include "mods/heroes/upgrade_screen_pictures.h"
#include "mods/heroes/weapon_fields.h"
#include "mods/heroes/weapon_pictures.h"
#include "runtime/env.h"

namespace {

const size_t kMaxInput = 1u << 20;

void check(bool ok, const char* what) {
    if (!ok) {
        fprintf(stderr, "[FUZZ] %s\n", what);
        abort();
    }
}

float g_sink;  // every result is read into it

const vavodo_test::Bytes& valid_model() {
    static const vavodo_test::Bytes m = vavodo_fuzz::hero_asset_model(12, 13, 40);
    return m;
}
const vavodo_test::Bytes& valid_his() {
    static const vavodo_test::Bytes m = vavodo_fuzz::hero_asset_model(9, 9, 0);
    return m;
}
const vavodo_test::Bytes& valid_anim() {
    static const vavodo_test::Bytes a = vavodo_fuzz::hero_asset_anim(12);
    return a;
}

void pose_all(const uint8_t* skel, size_t skel_size, const uint8_t* anim, size_t anim_size, uint8_t choices) {
    static float pos[128][3];
    int32_t par[128];
    float W[128][4], BL[128][4];
    const uint32_t n = rt_binds(skel, skel_size, par, W, BL);
    check(n <= 128, "a bone count above 128");
    for (uint32_t i = 0; i < n; i++) g_sink += W[i][0] + BL[i][0] + static_cast<float>(par[i]);
    s_pose_noroot = choices % 3;
    for (const float t : {0.0f, static_cast<float>(choices) * 7.0f, 40000.0f}) {
        const uint32_t posed = rt_pose(skel, skel_size, anim, anim_size, t, pos);
        check(posed <= 128 && (posed == 0 || posed == n), "a pose of another bone count");
        for (uint32_t i = 0; i < posed; i++) g_sink += pos[i][2] + s_pose_Q[i][0];
        g_sink += rt_lowest(skel, skel_size, anim, anim_size, t);
    }
    s_pose_noroot = 0;
    g_sink += rt_stand_low(skel, skel_size);
    for (uint32_t point = 0; point < 16; point++) g_sink += static_cast<float>(skel_point_bone(skel, skel_size, point));
}

// His header part (everything before his animation table when it lies in
// his bank, else all of it) repaired in an output of the choices' room.
void attach(const uint8_t* hero, size_t hero_size, const uint8_t* his, size_t his_size, uint8_t choices) {
    for (uint32_t bone = 0; bone < 14; bone++)
        g_sink += static_cast<float>(guest_bone_for(hero, hero_size, his, his_size, choices % 21, bone));
    uint64_t header = his_size;
    if (his_size >= 20) {
        uint32_t table;
        std::memcpy(&table, his + 16, 4);
        if (table <= his_size) header = table;
    }
    const uint64_t room = header + (choices & 0x80 ? 256 : choices & 0x3F);
    std::unique_ptr<uint8_t[]> out(new uint8_t[room ? room : 1]);
    if (header) std::memcpy(out.get(), his, header);
    const int mode = (choices >> 5) % 3;
    const uint64_t end = skel_repair(out.get(), room, header, hero, hero_size, his, his_size, choices % 21, mode);
    check(end >= header && end <= room, "a header end outside the output");
    for (uint64_t i = 0; i < end; i++) g_sink += out[i];
}

// The most a retargeted record takes: both caps raised, 128 bones, and a
// ground fix's 64 new keys.
constexpr uint64_t kMostRecord = ((255 + 255) * 8 + 8) * 128 + 80 + 8 * 64 + 16;

void check_record(uint8_t* record, uint64_t size) {
    if (!record) return;
    check(size >= 64 && size <= kMostRecord, "a record of an impossible size");
    uint32_t end, table;
    std::memcpy(&end, record + 20, 4);
    std::memcpy(&table, record + 32, 4);
    check(end == size && table % 4 == 0 && table < size, "a record whose header does not describe it");
    for (uint64_t i = 0; i < size; i++) g_sink += record[i];
    std::free(record);
}

// Retargeting with the choices' slot (a knock with bit 6), caps, bone map
// and scale.
void retarget(const uint8_t* hero, size_t hero_size, const uint8_t* his, size_t his_size, uint8_t choices) {
    static const uint8_t kMap[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    const uint32_t slot = choices & 0x40 ? 27 : choices % 36;
    s_rt_maxnt = choices >> 7 & 1;
    s_rt_maxpos = choices >> 5 & 1;
    const bool mapped = choices & 0x10;
    uint64_t size = 0;
    uint8_t* r = retarget_rec(hero, hero_size, slot, his, his_size, mapped ? kMap : nullptr, mapped ? 12 : 0,
                              1.0f + static_cast<float>(choices & 3) * 0.25f, &size);
    s_rt_maxnt = s_rt_maxpos = 0;
    check(s_pose_noroot == 0, "bone 0's position mode left set");
    check_record(r, size);
}

// The ground fix of the input as his record against the valid hero's
// animation 0.
void ground(const uint8_t* record, size_t record_size, uint8_t choices) {
    const vavodo_test::Bytes& hero = valid_model();
    uint32_t table, anim;
    std::memcpy(&table, hero.data() + 16, 4);
    std::memcpy(&anim, hero.data() + table, 4);
    uint64_t size = record_size;
    uint8_t* r = rt_ground_fix(hero.data(), hero.size(), anim, valid_his().data(), valid_his().size(), record, &size,
                               static_cast<uint32_t>(choices) * 20, 0.3f + static_cast<float>(choices & 7) * 0.2f);
    check(s_pose_noroot == 0, "bone 0's position mode left set");
    check(r || size == record_size, "a refused fix changed the size");
    check_record(r, size);
}

const vavodo_test::Bytes& valid_hit_clip() {
    static const vavodo_test::Bytes a = vavodo_fuzz::hero_asset_hit_clip(vavodo_fuzz::hero_asset_anim(12), 5, 60, 200);
    return a;
}

uint32_t word_at(const uint8_t* p, size_t size, size_t at) {
    if (!p || size < at + 4) return 0;
    uint32_t v;
    std::memcpy(&v, p + at, 4);
    return v;
}

// Every clip measure of the clip on the bank, for a few bones and the
// clip's own, a chosen and the longest duration.
void measure(const uint8_t* bank, size_t bank_size, const uint8_t* clip, size_t clip_size, uint8_t choices) {
    const uint32_t durations[3] = {word_at(clip, clip_size, 8), static_cast<uint32_t>(choices) * 9, 0xFFFFFFFFu};
    for (uint32_t bone = 0; bone < 14; bone++) {
        float r[4], p[3];
        if (tr_track(clip, clip_size, bone, static_cast<float>(choices) * 3.0f, r, p))
            g_sink += r[0] + r[3] + p[0] + p[2];
        g_sink += bone_travel(clip, clip_size, bone);
    }
    uint32_t pair[2];
    if (troll_damage_pair(clip, clip_size, pair)) {
        check(pair[0] < pair[1] && pair[1] < 64, "a damage pair out of order");
        g_sink += static_cast<float>(pair[0] + pair[1]);
    }
    float x = 1, y = 1;
    if (!root_net(clip, clip_size, &x, &y)) check(x == 0 && y == 0, "a failed root travel that is not 0");
    g_sink += x + y;
    const vavodo_test::Bytes& valid = valid_hit_clip();
    g_sink += static_cast<float>(hero_still(valid.data(), clip, clip_size));
    const uint32_t own = word_at(clip, clip_size, 20);
    if (clip_size >= 24 && own <= clip_size) g_sink += static_cast<float>(hero_still(clip, valid.data(), valid.size()));
    const uint32_t bone = choices % 14;
    for (const uint32_t d : durations) {
        g_sink += stride_len(bank, bank_size, clip, clip_size, bone, d);
        float peak;
        const int swing = swing_peak(bank, bank_size, clip, clip_size, bone, d, &peak);
        check(swing >= -1, "a swing time below -1");
        g_sink += static_cast<float>(swing) + peak;
        const int weapon = npc_weapon_peak(bank, bank_size, clip, clip_size, bone, d, &peak);
        check(weapon >= -1, "a weapon time below -1");
        g_sink += static_cast<float>(weapon) + peak;
    }
    float f[6];
    for (int i = 0; i < 6; i++) {
        const uint32_t w = word_at(clip, clip_size, 64 + 4 * i);
        std::memcpy(&f[i], &w, 4);
    }
    g_sink += static_cast<float>(strike_map(f[0], f[1], f[2], f[3], f[4], f[5]));
    // Every decoded key is a unit quaternion, through both encodings too.
    for (size_t at = 0; clip && at + 8 <= clip_size && at < 4096; at += 8) {
        float q[4], back[4];
        mq_key(clip + at, q);
        uint8_t key[8];
        std::memcpy(key, clip + at, 8);
        if (choices & 1)
            mq_key_encode_negated(key, q);
        else
            mq_key_encode_exact(key, static_cast<uint16_t>(at), q);
        mq_key(key, back);
        for (const float* v : {q, back}) {
            const float l = v[0] * v[0] + v[1] * v[1] + v[2] * v[2] + v[3] * v[3];
            check(l > 0.999f && l < 1.001f, "a decoded key that is not of unit length");
        }
    }
}

// The input as a clip list over a clip table with every third entry present.
void pick(const uint8_t* data, size_t size, uint8_t choices) {
    const std::string list(reinterpret_cast<const char*>(data ? data : reinterpret_cast<const uint8_t*>("")), size);
    static uint8_t table[4 * 64];
    for (int i = 0; i < 64; i++) table[4 * i] = i % 3 == 0 ? 1 : 0;
    for (int n = 0; n < 40; n++) {
        const int clip = pool_pick(list.c_str(), n + choices, table, 64);
        check(clip == -1 || (clip >= 0 && clip < 64 && clip % 3 == 0), "a pick of a clip he does not have");
    }
    for (int row = 0; row < kPoolRows; row++)
        for (int cls = 0; cls < kPoolClasses; cls++) check(pool_list(row, cls) != nullptr, "a pool without list");
}

// A 56-bone bank with the clips the knock clips and cuts ask for.
const vavodo_test::Bytes& valid_troll() {
    static const vavodo_test::Bytes m = [] {
        using namespace vavodo_test;
        ModelRow r;
        r.bones = bone_chain(56, 0.5f);
        r.anims.assign(42, vavodo_fuzz::hero_asset_anim(56, 400));
        r.anims[25] = vavodo_fuzz::hero_asset_anim(56, 2300);
        r.anims[34] = vavodo_fuzz::hero_asset_anim(56, 1166);
        r.anims[28] = Bytes{};
        r.anims[41] = vavodo_fuzz::hero_asset_hit_clip(vavodo_fuzz::hero_asset_anim(56, 900), 5, 300, 500);
        return aniz_image(r);
    }();
    return m;
}

// A built clip: its size word says its size and its header fits.
void check_built(const uint8_t* clip, uint64_t size, uint64_t room) {
    if (!clip || size == 0) return;
    check(size >= 64 && size <= room, "a built clip outside its room");
    check(word_at(clip, size, 20) == size, "a built clip whose size word is not its size");
}

// The cutters with the input as his clip: the range copy at the choices'
// bounds, the combo cut, the wind-up rewrite and the damage window.
void npc_clip(const uint8_t* clip, size_t clip_size, uint8_t choices) {
    const vavodo_test::Bytes& bank = valid_troll();
    static uint8_t out[4096];
    const uint32_t from = choices % 7 * 50, to = from + 1 + choices * 5u;
    check_built(out, npc_clip_range(bank.data(), bank.size(), clip, clip_size, out, sizeof out, from, to, 0,
                                    choices >> 6, choices & 15),
                sizeof out);
    uint32_t start = 0, a = 0, b = 0;
    const int skin = choices & 1 ? 9 : 0;  // the troll's or another skin's combos
    const uint32_t index = choices & 2 ? 41 : 66;
    check_built(npc_native_clip(),
                npc_attack_slice(skin, index, choices >> 2, bank.data(), bank.size(), clip, clip_size, &start),
                kNativeClipBytes);
    check_built(npc_native_clip(), troll_attack_wind(bank.data(), bank.size(), clip, clip_size, &a, &b),
                kNativeClipBytes);
    g_sink += troll_wind_map(static_cast<float>(choices) * 3.0f);
    if (clip && clip_size) {
        std::unique_ptr<uint8_t[]> copy(new uint8_t[clip_size]);
        std::memcpy(copy.get(), clip, clip_size);
        vavodo_test::Bytes own = vavodo_fuzz::hero_asset_hit_clip(vavodo_fuzz::hero_asset_anim(56, 900), 5, 300, 500);
        g_sink += static_cast<float>(troll_native_damage(copy.get(), clip_size, own.data(), own.size()));
        g_sink += static_cast<float>(troll_native_damage(own.data(), own.size(), clip, clip_size));
    }
}

// The knock, ground and cut clips with the input as his bank.
void npc_bank(const uint8_t* bank, size_t bank_size, uint8_t choices) {
    const vavodo_test::Bytes hero = vavodo_fuzz::hero_asset_anim(12, 200 + choices * 7u);
    uint64_t size = 0;
    uint8_t* knock = troll_knock_clip(27 + choices % 4, hero.data(), hero.size(), bank, bank_size, &size);
    check_built(knock, size, 1u << 20);
    std::free(knock);
    uint8_t* lying = ground_clip(28 + (choices & 1), (choices >> 1) % 17, hero.data(), hero.size(), bank, bank_size,
                                 &size);
    check_built(lying, size, 1u << 20);
    std::free(lying);
    const vavodo_test::Bytes& troll = valid_troll();
    const uint32_t clip41 = word_at(troll.data(), troll.size(), word_at(troll.data(), troll.size(), 16) + 4 * 41);
    uint32_t start = 0;
    check_built(npc_native_clip(),
                npc_attack_slice(9, 41, choices, bank, bank_size, troll.data() + clip41, troll.size() - clip41, &start),
                kNativeClipBytes);
}

const vavodo_test::Bytes& valid_timed_clip() {
    static const vavodo_test::Bytes a = vavodo_fuzz::hero_asset_timed_clip(9, 500);
    return a;
}
const vavodo_test::Bytes& valid_hero_clip() {
    static const vavodo_test::Bytes a = vavodo_fuzz::hero_asset_timed_clip(12, 600);
    return a;
}

// The easing of a copy of the clip (exactly its size) against his bank.
void ease(const uint8_t* clip, size_t clip_size, const uint8_t* bank, size_t bank_size, uint8_t choices) {
    std::unique_ptr<uint8_t[]> copy(new uint8_t[clip_size ? clip_size : 1]);
    if (clip_size) std::memcpy(copy.get(), clip, clip_size);
    const int eased = mq_ease(clip_size ? copy.get() : nullptr, clip_size, bank, bank_size, 2 + choices % 3);
    check(eased >= 0, "a negative count of eased keys");
    for (size_t i = 0; i < clip_size; i++) g_sink += copy[i];
}

// A slot of the choices' class, skin, mode and flags over the given clips.
ClipTimingSlot timing_slot(const uint8_t* hero_clip, size_t hero_size, const uint8_t* src, size_t src_size,
                           uint8_t choices) {
    ClipTimingSlot slot;
    slot.slot = choices;
    slot.cls = choices % 10;
    slot.skin = (choices >> 4) % 16;
    slot.mode = choices & 0x80 ? 1 : 0;
    slot.has_override = (choices & 0x30) == 0x30;
    slot.troll_own = (choices & 0x0F) == 0x0F;
    slot.straight_walk = (choices & 0x0F) == 0x01;
    slot.hero_bank = valid_model().data();
    slot.hero_len = valid_model().size();
    slot.hero_clip = hero_clip;
    slot.hero_clip_len = hero_size;
    slot.his_bank = slot.out_bank = valid_his().data();
    slot.his_len = slot.out_len = valid_his().size();
    slot.src = src;
    slot.src_len = src_size;
    for (uint32_t p = 0; p < 3; p++) {
        slot.hero_point[p] = skel_point_bone(slot.hero_bank, slot.hero_len, p);
        slot.out_point[p] = skel_point_bone(slot.his_bank, slot.his_len, p);
    }
    return slot;
}

// The slot's timing, then the retiming of a copy of `assembled` (exactly
// its size): every key time stays within 15 bits, the duration is the new one.
void timing(const uint8_t* hero_clip, size_t hero_size, const uint8_t* src, size_t src_size,
            const uint8_t* assembled, size_t assembled_size, uint8_t choices) {
    const ClipTimingSlot slot = timing_slot(hero_clip, hero_size, src, src_size, choices);
    ClipTiming t;
    const uint32_t n = clip_timing(slot, t);
    check(n == t.n, "a duration other than the timing's");
    check(!t.aligned || (t.f > 0 && t.f < t.n && t.g >= 1 && t.g < t.n && t.a > 0 && t.a < t.h),
          "an alignment outside the clip");
    for (uint16_t w : {uint16_t{0}, uint16_t{0x7FFF}, uint16_t{0x8123}})
        check((timing_key_word(t, w) & 0x8000) == (w & 0x8000), "a key's flag not carried");
    std::unique_ptr<uint8_t[]> copy(new uint8_t[assembled_size ? assembled_size : 1]);
    if (assembled_size) std::memcpy(copy.get(), assembled, assembled_size);
    const uint32_t bones = 9;
    if (clip_timing_apply(assembled_size ? copy.get() : nullptr, assembled_size, bones, slot, t)) {
        uint32_t d;
        std::memcpy(&d, copy.get() + 8, 4);
        check(d == t.n, "an applied clip without the new duration");
    }
    for (size_t i = 0; i < assembled_size; i++) g_sink += copy[i];
}

// The input as a model, re-rigged in a buffer of exactly its size through
// a bone map the choices shape; every edit stays inside it.
void remap(const uint8_t* data, size_t size, uint8_t choices) {
    if (size > UINT32_MAX) return;
    std::unique_ptr<uint8_t[]> copy(new uint8_t[size ? size : 1]);
    if (size) std::memcpy(copy.get(), data, size);
    uint8_t map[256];
    for (int i = 0; i < 256; i++) map[i] = static_cast<uint8_t>((i * (choices | 1)) & 0xFF);
    remap_bones(size ? copy.get() : nullptr, static_cast<uint32_t>(size), map, choices);
    for (size_t i = 0; i < size; i += 64) g_sink += copy[i];
}

// The input as the level pack of a shield row with the choices' bones: a
// model is a whole block that holds the size it answers.
void shield(const uint8_t* data, size_t size, uint8_t choices) {
    ShieldRow row{};
    row.skin = choices & 1 ? 12 : 0;
    row.model_key = 0x100;
    row.anim_key = 0x150;
    row.shield_model_key = 0x200;
    row.attach_bone = choices >> 1 & 7;
    row.palette_bone = choices >> 4;
    uint32_t length = 0;
    uint8_t* model = shield_mesh(&row, data, size, &length);
    check(!model || (length >= 96 && length % 4096 == 0), "a shield model of another size");
    if (model) g_sink += model[length - 1];
    std::free(model);
}

// The weapon of the choices' bits 2 to 4 and one to three names of the
// choices; every found offset holds a whole value inside the database.
void weapon_fields(const uint8_t* db, size_t size, uint8_t choices) {
    static const char* const kNames[4] = {"WEAPON_MIN_EXTENTS", "WEAPON_MAX_EXTENTS", "WEAPON_NUM_SAMPLES",
                                          "WEAPON_DAMAGE"};
    const int count = 1 + choices % 3;
    const char* names[3];
    for (int i = 0; i < count; i++) names[i] = kNames[(i + (choices >> 5)) % 4];
    uint32_t offsets[3] = {};
    if (!db_weapon_fields(db, size, (choices >> 2) & 7, names, count, offsets)) return;
    for (int i = 0; i < count; i++) {
        check(offsets[i] >= 28 && uint64_t{offsets[i]} + 4 <= size, "a field offset outside the database");
        g_sink += static_cast<float>(db[offsets[i]]);
    }
}

// The plan of the resource from the choices' offset to the end, finished:
// entries only inside the resource, sorted and apart.
void size_plan(const uint8_t* file, size_t size, uint8_t choices) {
    SizePlan().swap(s_size_plan);
    const uint32_t start = choices < size ? choices : 0;
    const uint32_t end = static_cast<uint32_t>(size);
    const int planned = ts_aniz(file, size, start, end);
    for (const SizePlanEntry& e : s_size_plan)
        check(e.offset >= start && uint64_t{e.offset} + e.width <= end && (e.width == 2 || e.width == 4),
              "a plan entry outside the resource");
    if (planned && ts_finish())
        for (size_t i = 1; i < s_size_plan.size(); i++)
            check(uint64_t{s_size_plan[i - 1].offset} + s_size_plan[i - 1].width <= s_size_plan[i].offset,
                  "a finished plan out of order or overlapping");
    SizePlan().swap(s_size_plan);
}

// The program folder of the pictures beside it: a temporary folder, set
// before anything asks for the program's paths.
const std::filesystem::path& picture_folder() {
    static const std::filesystem::path dir = [] {
        const std::filesystem::path d = std::filesystem::temp_directory_path() / "hero_asset_fuzz";
        std::filesystem::create_directories(d / "upgpics");
        std::snprintf(g_exe_dir, sizeof g_exe_dir, "%s", d.string().c_str());
        return d;
    }();
    return dir;
}

// His own upgrade picture from the input as the BMP of the choices' skin:
// a size within the reader's bounds and opaque colours only.
void custom_picture(const uint8_t* data, size_t size, uint8_t choices) {
    const int skin = choices % kSkinRows;
    if (!s_skins[skin].key) return;
    {
        std::ofstream out(picture_folder() / "upgpics" / (std::string(s_skins[skin].key) + ".bmp"),
                          std::ios::binary | std::ios::trunc);
        if (size) out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    int w = 0, h = 0;
    uint32_t signature = 0;
    uint32_t* px = upg_custom_load(skin, &w, &h, &signature);
    if (!px) return;
    check(w >= 1 && w <= 2048 && h >= 1 && h <= 2048, "a picture of a size the reader refuses");
    for (size_t i = 0; i < static_cast<size_t>(w) * h; i++) check(px[i] >> 24 == 0, "a pixel with alpha");
    g_sink += static_cast<float>(signature & 0xFF);
    std::free(px);
}

// A texture resource from the input: the size it reports, and pixels only
// for a size the loader accepts.
void figure_texture(const uint8_t* data, size_t size) {
    uint32_t w = 0, h = 0;
    uint32_t* px = fig_tex(data, size, &w, &h);
    if (!px) return;
    check(w >= 4 && w <= 1024 && h >= 4 && h <= 1024, "a texture of a size the loader refuses");
    for (size_t i = 0; i < size_t{w} * h; i++) check(px[i] >> 24 == 0, "a texel with alpha");
    std::free(px);
}

// The input as the level pack of the choices' skin (a temporary game
// folder, the row's keys and weapon from the choices): a figure is either
// refused or 128 x 256 pixels that are drawn opaque or clear.
void figure_pack(const uint8_t* data, size_t size, uint8_t choices) {
    static const std::filesystem::path game = [] {
        const std::filesystem::path g = picture_folder() / "game";
        std::filesystem::create_directories(g / "worlds");
        xbox_path_init(g.string().c_str(), (picture_folder() / "save").string().c_str());
        return g;
    }();
    {
        std::ofstream out(game / "worlds" / "FUZZFIG.bfa", std::ios::binary | std::ios::trunc);
        if (size) out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const int skin = 2 + (choices & 1);
    const SkinRow saved = s_skins[skin];
    SkinRow& row = s_skins[skin];
    row.path = "\\Device\\CdRom0\\worlds\\FUZZFIG.bfa";
    row.model_key = 0x5100;
    row.anim_key = 0x5150;
    row.texture_key = 0x5300;
    row.weapon_path = choices & 2 ? row.path : "\\Device\\CdRom0\\worlds\\NONE.bfa";
    row.weapon_key = 0x5200;
    row.weapon_extra = 0x5301;
    row.weapon_hand = 1;
    row.bolt = choices & 4 ? 1 : 0;
    row.tint_w2 = choices & 8 ? 1 : 0;
    if (choices & 16) mk_setenv("MK_FIGSTANCE", "1");
    mk_env_reset_for_tests();
    uint32_t* px = figure_render(skin);
    mk_setenv("MK_FIGSTANCE", nullptr);
    mk_env_reset_for_tests();
    s_skins[skin] = saved;
    if (!px) return;
    for (size_t i = 0; i < size_t{kFigureWidth} * kFigureHeight; i++)
        check(px[i] == 0 || px[i] >> 24 == 0xFF, "a figure pixel neither drawn nor clear");
    std::free(px);
}

// The pictures into the input as the menu file: writes stay inside the
// file (the sanitizer watches its exact buffer) and its size is kept.
void menu_pictures(uint8_t* data, size_t size, uint8_t choices) {
    picture_folder();
    const int skin = (choices & 0x7F) % kSkinRows;
    figure_put(skin, data, size);
    upg_items_put(skin, data, size);
    for (size_t i = 0; i < size; i++) g_sink += data[i];
}

// The game folder the kernel's path translation maps, for the sound files.
const std::filesystem::path& sound_folder() {
    static const std::filesystem::path dir = [] {
        const std::filesystem::path d = std::filesystem::temp_directory_path() / "hero_asset_fuzz";
        std::filesystem::create_directories(d / "game" / "sound");
        xbox_path_init((d / "game").string().c_str(), (d / "save").string().c_str());
        return d / "game" / "sound";
    }();
    return dir;
}
void plant(const char* name, const uint8_t* data, size_t size) {
    std::ofstream out(sound_folder() / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}
void plant(const char* name, const vavodo_test::Bytes& b) { plant(name, b.data(), b.size()); }

// A wave read: 64 samples for every block that lies in its file, a rate.
void check_wave(int16_t* samples, uint64_t count, uint32_t rate, uint64_t file_size) {
    if (!samples) return;
    check(count % 64 == 0 && count / 64 * 36 <= file_size, "a wave longer than its file");
    check(rate != 0, "a wave without a rate");
    for (uint64_t i = 0; i < count; i++) g_sink += samples[i];
    std::free(samples);
}

// bank_wave with the input as the table, the version-1 bank or the
// streaming bank; the pair asked twice (the second from the cache).
void sound_bank(uint8_t reader, const uint8_t* in, size_t size, uint8_t choices) {
    sound_banks_reset_for_tests();
    const uint32_t id = 100 + choices % 5;
    const std::string name = "line" + std::to_string(choices % 5);
    uint64_t count = 0, file = size;
    uint32_t rate = 0;
    if (reader == vavodo_fuzz::kAssetStreamBank) {
        plant("S_WB_F.xwb", in, size);
        int16_t* samples = bank_wave("S:F", nullptr, 0, name.c_str(), &count, &rate);
        check_wave(samples, count, rate, size);
        return;
    }
    const vavodo_test::Bytes table = vavodo_fuzz::hero_asset_sound_table(), bank = vavodo_fuzz::hero_asset_wave_bank();
    if (reader == vavodo_fuzz::kAssetSoundTable) {
        plant("F.tbl", in, size);
        plant("WB_F.xwb", bank);
        file = bank.size();
    } else {
        plant("F.tbl", table);
        plant("WB_F.xwb", in, size);
    }
    for (const char* ask : {"F", "f"}) {
        int16_t* samples = bank_wave(ask, nullptr, id, nullptr, &count, &rate);
        check_wave(samples, count, rate, file);
        count = 0;
        rate = 0;
    }
}

// The input as ADPCM blocks, its samples encoded and decoded again.
void adpcm(const uint8_t* in, size_t size) {
    uint64_t count = 0, bytes = 0, again = 0;
    int16_t* samples = adpcm_dec(in, size, &count);
    check(samples && count == size / 36 * 64, "not 64 samples a block");
    uint8_t* blocks = adpcm_enc(samples, count, &bytes);
    check(blocks && bytes == (count + 63) / 64 * 36, "not one block for every 64 samples");
    int16_t* back = adpcm_dec(blocks, bytes, &again);
    check(back && again == count, "the blocks decoded to another count");
    for (uint64_t i = 0; i < count; i++) {
        check(back[64 * (i / 64)] == samples[64 * (i / 64)], "a block's first sample changed");
        g_sink += back[i];
    }
    std::free(back);
    std::free(blocks);
    std::free(samples);
}

// A composition into a room of the choices' size with a guard after it
// (and the buffer's end after the guard), the mode and skin from the choices.
void compose(const uint8_t* hero, size_t hero_size, const uint8_t* his, size_t his_size, uint8_t choices) {
    constexpr size_t kGuard = 64;
    const size_t room = choices & 0x80 ? (1u << 20) : 64u + 96u * (choices & 0x0F);
    std::unique_ptr<uint8_t[]> out(new uint8_t[room + kGuard]);
    std::memset(out.get() + room, 0xA5, kGuard);
    s_compose_menu = (choices >> 4) % 3 != 0;
    s_compose_hkey = (choices >> 4) % 3 == 2;
    const int skin = (choices & 0x40) ? 9 : choices % 16;
    const uint32_t made = compose_anims(hero, static_cast<uint32_t>(hero_size), his, static_cast<uint32_t>(his_size),
                                        skin, out.get(), room);
    s_compose_menu = s_compose_hkey = 0;
    check(made <= room, "a bank past its room");
    for (size_t i = 0; i < kGuard; i++) check(out[room + i] == 0xA5, "a write past the room");
    check(s_comp_size.load() == made, "the size word is not the answer");
    if (made) {
        uint32_t total;
        std::memcpy(&total, out.get() + 12, 4);
        check(total == made, "the bank's size field is not the answer");
    }
}
// The input as mervald's override file of slot 0, in a program folder of
// its own.
void compose_override(const uint8_t* file, size_t size, uint8_t choices) {
    static const std::filesystem::path dir = std::filesystem::temp_directory_path() / "hero_asset_fuzz";
    if (!s_dir[0]) std::snprintf(s_dir, sizeof s_dir, "%s", dir.string().c_str());
    std::filesystem::create_directories(dir / "heroes" / "mervald");
    {
        std::ofstream f(dir / "heroes" / "mervald" / "anim_0.bin", std::ios::binary | std::ios::trunc);
        if (file) f.write(reinterpret_cast<const char*>(file), static_cast<std::streamsize>(size));
    }
    const vavodo_test::Bytes hero = vavodo_test::small_hero_bank(), his = vavodo_test::small_his_bank();
    compose(hero.data(), hero.size(), his.data(), his.size(), static_cast<uint8_t>((choices & 0xB0) | 1));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vavodo_fuzz::InputReader input(data, size);
    const uint8_t reader = input.byte() % vavodo_fuzz::kHeroAssetReaders;
    const uint8_t choices = input.byte();
    const std::string rest = input.rest(kMaxInput);
    std::unique_ptr<uint8_t[]> bytes(new uint8_t[rest.size() ? rest.size() : 1]);
    if (!rest.empty()) std::memcpy(bytes.get(), rest.data(), rest.size());
    const uint8_t* in = rest.empty() ? nullptr : bytes.get();
    const vavodo_test::Bytes& model = valid_model();
    const vavodo_test::Bytes& his = valid_his();
    const vavodo_test::Bytes& anim = valid_anim();
    switch (reader) {
    case vavodo_fuzz::kAssetPoseSkeleton:
        pose_all(in, rest.size(), anim.data(), anim.size(), choices);
        break;
    case vavodo_fuzz::kAssetPoseAnimation:
        pose_all(model.data(), model.size(), in, rest.size(), choices);
        break;
    case vavodo_fuzz::kAssetAttachHero:
        attach(in, rest.size(), his.data(), his.size(), choices);
        break;
    case vavodo_fuzz::kAssetAttachHis:
        attach(model.data(), model.size(), in, rest.size(), choices);
        break;
    case vavodo_fuzz::kAssetRetargetHero:
        retarget(in, rest.size(), his.data(), his.size(), choices);
        break;
    case vavodo_fuzz::kAssetRetargetHis:
        retarget(model.data(), model.size(), in, rest.size(), choices);
        break;
    case vavodo_fuzz::kAssetGroundFix:
        ground(in, rest.size(), choices);
        break;
    case vavodo_fuzz::kAssetMeasureClip:
        measure(model.data(), model.size(), in, rest.size(), choices);
        break;
    case vavodo_fuzz::kAssetMeasureBank:
        measure(in, rest.size(), valid_hit_clip().data(), valid_hit_clip().size(), choices);
        break;
    case vavodo_fuzz::kAssetPoolList:
        pick(in, rest.size(), choices);
        break;
    case vavodo_fuzz::kAssetNpcClip:
        npc_clip(in, rest.size(), choices);
        break;
    case vavodo_fuzz::kAssetNpcBank:
        npc_bank(in, rest.size(), choices);
        break;
    case vavodo_fuzz::kAssetThrowPack: {
        uint64_t size = 0;
        uint8_t* clip = troll_throw_in_pack(in, rest.size(), &size);
        check_built(clip, size, rest.size());
        std::free(clip);
        break;
    }
    case vavodo_fuzz::kAssetEaseClip:
        ease(in, rest.size(), his.data(), his.size(), choices);
        break;
    case vavodo_fuzz::kAssetEaseBank:
        ease(valid_timed_clip().data(), valid_timed_clip().size(), in, rest.size(), choices);
        break;
    case vavodo_fuzz::kAssetTimingSource:
        timing(valid_hero_clip().data(), valid_hero_clip().size(), in, rest.size(), in, rest.size(), choices);
        break;
    case vavodo_fuzz::kAssetTimingHero:
        timing(in, rest.size(), valid_timed_clip().data(), valid_timed_clip().size(), valid_timed_clip().data(),
               valid_timed_clip().size(), choices);
        break;
    case vavodo_fuzz::kAssetRemapModel:
        remap(in, rest.size(), choices);
        break;
    case vavodo_fuzz::kAssetShieldPack:
        shield(in, rest.size(), choices);
        break;
    case vavodo_fuzz::kAssetWeaponFields:
        weapon_fields(in, rest.size(), choices);
        break;
    case vavodo_fuzz::kAssetSizePlan:
        size_plan(in, rest.size(), choices);
        break;
    case vavodo_fuzz::kAssetCustomPicture:
        custom_picture(in, rest.size(), choices);
        break;
    case vavodo_fuzz::kAssetMenuPictures:
        menu_pictures(bytes.get(), rest.size(), choices);
        break;
    case vavodo_fuzz::kAssetSoundTable:
    case vavodo_fuzz::kAssetWaveBank:
    case vavodo_fuzz::kAssetStreamBank:
        sound_bank(reader, in, rest.size(), choices);
        break;
    case vavodo_fuzz::kAssetAdpcm:
        adpcm(in, rest.size());
        break;
    case vavodo_fuzz::kAssetComposeHero: {
        const vavodo_test::Bytes g = vavodo_test::small_his_bank();
        compose(in, rest.size(), g.data(), g.size(), choices);
        break;
    }
    case vavodo_fuzz::kAssetComposeHis: {
        const vavodo_test::Bytes h = vavodo_test::small_hero_bank();
        compose(h.data(), h.size(), in, rest.size(), choices);
        break;
    }
    case vavodo_fuzz::kAssetComposeOverride:
        compose_override(in, rest.size(), choices);
        break;
    case vavodo_fuzz::kAssetFigureTexture:
        figure_texture(in, rest.size());
        break;
    case vavodo_fuzz::kAssetFigurePack:
        figure_pack(in, rest.size(), choices);
        break;
    default:
        break;
    }
    return 0;
}
