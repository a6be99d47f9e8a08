// The weapon steps of the scripted scenes and their resource lookups while
// an extra hero plays: the lookups of Halvard's weapons ask for the extra
// hero's model and textures, the step runs again for a weapon in his second
// hand, and the resources and objects of his weapons are remembered.
//
// Beyond the game, the actor-record scans stop at the context's record count
// (at most 256, 64 for the objects) and at the end of guest RAM.
#include "mods/fixes/hook_weapons.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "mods/coop/coop_ticks.h"
#include "mods/fixes/game_words.h"
#include "mods/fixes/hero_state.h"
#include "mods/heroes/heroes_switch.h"
#include "mods/heroes/skin_weapons.h"
#include "mods/net/frame_clock.h"
#include "runtime/env.h"
#include "runtime/guest_call.h"
#include "runtime/vavodo.h"

using fixes::kHeroByte;
using fixes::kPlayer;

namespace {

// The scene step context (ecx of ids 1 and 21) and its op record.
namespace step {
// Changes what a scene step loads by rewriting the key arguments of its resource lookups on the
// guest stack. weapon_step_enter clears the s_wop state and opens the lookups with s_in_wop; a
// model lookup then picks the hand and swaps the key, and the texture lookups that follow it
// depend on that swap. weapon_step_leave closes the lookups, remembers the weapon objects and,
// after a second-hand weapon, may run the whole step once more. The state is global, so the order
// of enter, model, textures and leave matters.
constexpr uint32_t kOp = 48, kRecordCount = 376, kRecords = 396, kRecordBytes = 228;
constexpr uint32_t kRecordKey = 0, kRecordActor = 4, kFirstWeapon = 184, kSecondWeapon = 188;
// Equals kRecords + kFirstWeapon (396 + 184), so these are the weapon words of record 0.
constexpr uint32_t kPlayerSlots = 580;  // four weapon objects
}  // namespace step
namespace op {
constexpr uint32_t kActorKey = 4, kSlot = 24;
}  // namespace op
constexpr uint32_t kObjectModel = 1412, kObjectTexture = 1432;  // of a weapon object
constexpr uint32_t kGuestRamEnd = 0x88000000u;

constexpr uint32_t kStepCode = 0x0001AE00;
constexpr uint32_t kTexture = 1, kModel = 2;
constexpr uint32_t kSecondSword = 0x13F82514, kFirstHand = 0x36AC3F58, kArrow = 0x4586A62C;
constexpr uint32_t kTwoTextureMesh = 0x69DAC4B8, kSecondTexture = 0xDB3B3452;
constexpr uint32_t kTable = 0x00424A0C, kTableHeader = 0x00424A10;  // 76-byte rows
constexpr uint32_t kProjectileDb = 0x00424A4C, kProjectileTab = 0x00424A50;  // 64-byte rows
constexpr uint32_t kDumpRows = 64;

bool s_table_dumped, s_projectiles_dumped;

bool on(const char* name) { return mk_getenv(name) != nullptr; }

// The words at `at`, " %X" or " %08X" each, after `head`, as one line.
void words_line(std::string head, uint32_t at, uint32_t count, const char* each) {
    char word[16];
    for (uint32_t k = 0; k < count; k++) {
        std::snprintf(word, sizeof word, each, rd32(at + 4 * k));
        head += word;
    }
    mk_dbg("%s\n", head.c_str());
}

// Passes three values whatever the format uses; printf ignores the spare ones. Text beyond 95
// characters is cut off.
std::string format(const char* f, uint32_t a, uint32_t b = 0, uint32_t c = 0) {
    char text[96];
    std::snprintf(text, sizeof text, f, a, b, c);
    return text;
}

// The scans of the context's actor records: how many may be read.
uint32_t records_to_scan(uint32_t ctx, uint32_t most) {
    // The count comes from guest memory and may be anything, so it is limited twice: by the
    // caller's maximum and by the whole records that fit below the end of RAM. With 256 bytes
    // left, 256 / 228 allows one record even if the count says 300.
    const uint32_t count = rd32(ctx + step::kRecordCount);
    uint32_t n = count < most ? count : most;
    const uint32_t first = ctx + step::kRecords;
    if (first >= kGuestRamEnd) return 0;
    const uint32_t fit = (kGuestRamEnd - first) / step::kRecordBytes;
    return n < fit ? n : fit;
}
uint32_t record_at(uint32_t ctx, uint32_t index) { return ctx + step::kRecords + step::kRecordBytes * index; }

// The first record of `ctx` acting on `key`, -1 none.
int record_of(uint32_t ctx, uint32_t key) {
    const uint32_t n = records_to_scan(ctx, 256);
    for (uint32_t i = 0; i < n; i++)
        if (rd32(record_at(ctx, i) + step::kRecordKey) == key) return static_cast<int>(i);
    return -1;
}

void dump_tables() {
    // Waits until the game has set both pointers, then dumps once; the flag stays set until
    // hook_weapons_reset. A row of 76 bytes is 19 words.
    if (on("MK_TABDUMP") && !s_table_dumped && rd32(kTable) && rd32(kTableHeader)) {
        s_table_dumped = true;
        const uint32_t table = rd32(kTable), n = rd32(rd32(kTableHeader) + 12);
        for (uint32_t r = 0; r < n && r < kDumpRows; r++) words_line(format("[TAB] %2u:", r), table + 76 * r, 19, " %X");
    }
    if (on("MK_PROJDUMP") && !s_projectiles_dumped && rd32(kProjectileDb) && rd32(kProjectileTab)) {
        s_projectiles_dumped = true;
        const uint32_t db = rd32(kProjectileDb), tab = rd32(kProjectileTab), n = rd32(db + 12);
        mk_dbg("[PROJ] db %08X tab %08X n %u\n", db, tab, n);
        for (uint32_t r = 0; r < n && r < kDumpRows; r++) words_line(format("[PROJ] %2u:", r), tab + 64 * r, 16, " %X");
    }
}

// The weapon of the skin's hand: model key and extra word, false for none.
bool skin_hand(int skin, int hand, uint32_t* key, uint32_t* extra) {
    const char* path = nullptr;
    *key = *extra = 0;
    return skin_weapon(skin, hand, &path, key, extra) != 0;
}
// Gives 0 for an empty hand, so a caller must rule out key 0 before comparing, or an empty key
// would match an empty hand.
uint32_t skin_hand_key(int skin, int hand) {
    uint32_t key, extra;
    return skin_hand(skin, hand, &key, &extra) ? key : 0;
}

// The skin is used as an index unchecked; weapon_lookup_enter has tested its range before any call
// gets here.
bool is_pellin(int skin) {
    const char* key = s_skins[skin].key;
    return key && std::strcmp(key, "pellin") == 0;
}

// The hand a model lookup's key is for, -1 none.
int hand_of(uint32_t key, int skin) {
    switch (key) {
    case kSecondSword: return on("MK_NOSWORD2") ? -1 : 1;
    case kFirstHand: return 0;
    case kArrow:
        if (!arrow_is_his(skin)) return -1;
        // Comes before the bow test: this skin has the arrow key in the first hand in and out of
        // scenes. Another skin gets the first hand only with a bow and in a scene, else the
        // second.
        if (is_pellin(skin)) return 0;
        return s_skins[skin].bow && mk_in_scene() && !on("MK_NOSCENEARROW") ? 0 : 1;
    default: return -1;
    }
}

// Type 1 after a swap: the first texture becomes the weapon's, the second
// the mesh's second texture; later ones stay.
void texture_lookup(uint32_t key_at) {
    // Without a swapped model the textures belong to the game's own weapon and stay.
    if (!s_wop_swap) return;
    s_wop_tex++;
    if (s_wop_tex == 1) {
        wr32(key_at, s_wop_wtex);
    } else if (s_wop_tex == 2 && s_wop_mesh == kTwoTextureMesh && !on("MK_NOTEX2")) {
        wr32(key_at, kSecondTexture);
    }
}

// Finds the hand in two ways: by the game's known weapon keys, if the step isn't for another
// actor, or by the skin's own model keys. It leaves s_wop_player for weapon_step_leave and the
// mesh, texture and count for texture_lookup.
void model_lookup(uint32_t key_at, int skin) {
    const uint32_t key = rd32(key_at);
    int hand = hand_of(key, skin);
    if (hand >= 0 && !on("MK_SWORD2ALL")) {
        const int w = wop_is_him();
        if (on("MK_WOPLOG")) {
            const int index = wop_record(s_wop_ctx);
            const uint32_t actor = index >= 0 ? rd32(record_at(s_wop_ctx, static_cast<uint32_t>(index)) + 4) : 0;
            mk_dbg("[WOPLK] rec %d: %08X -- %s (ctx %08X idx %d actor %08X, player %08X)\n", s_wop_rec, key,
                   w >= 1 ? "his" : w == 0 ? "another's, kept" : "unknown, his", s_wop_ctx, index, actor,
                   rd32(kPlayer));
        }
        // Only a clear 0 keeps the weapon as it is; a negative answer, owner unknown, counts as
        // his.
        if (w == 0) hand = -1;
    }
    // The key may already be one of the skin's own models. This is tried even after the owner test
    // has said no.
    if (hand < 0 && key != 0) {
        if (skin_hand_key(skin, 0) == key) {
            hand = 0;
        } else if (skin_hand_key(skin, 1) == key) {
            hand = 1;
        }
    }
    // Cleared before the early returns, so that textures after an unswapped model don't take the
    // weapon of an earlier one.
    s_wop_swap = 0;
    if (hand < 0) return;
    // 0 stands for no hand, 1 for the first and 2 for the second. It is set even when no model is
    // found below, and then the objects are still remembered.
    s_wop_player = hand + 1;
    uint32_t model = 0, texture = 0;
    if (s_wop_extra) {
        model = s_skins[skin].second_model_key;
        texture = s_skins[skin].second_texture_key;
    } else if (!skin_hand(skin, hand, &model, &texture)) {
        return;
    }
    if (model == 0) return;
    s_wop_mesh = model;
    s_wop_wtex = texture;
    wr32(key_at, model);
    s_wop_swap = 1;
    // Counts the textures of each swapped model from the start: the first lookup after this gets
    // the weapon's texture.
    s_wop_tex = 0;
}

// The second run of the step for the weapon of the second hand.
void second_hand(uint32_t ctx) {
    // The test of s_wop_extra ends the recursion: when the second run itself reaches
    // weapon_step_leave, it must not start a third.
    if (s_wop_player != 2 || s_wop_extra || !mk_heroes_on() || rd8(kHeroByte) != 4 || s_guest < 0 ||
        s_guest >= kSkins || s_skins[s_guest].second_model_key == 0 || on("MK_NOWEAPON"))
        return;
    const SkinRow& row = s_skins[s_guest];
    const char* slot_text = mk_getenv("MK_XSLOT");
    const int32_t slot = slot_text ? static_cast<int32_t>(std::strtol(slot_text, nullptr, 10)) : row.second_slot;
    // The op comes from weapon_step_enter and not from the context, whose op pointer the step may
    // have moved. Kept in a local because a nested enter writes s_wop_ins again.
    const uint32_t ins = s_wop_ins, saved_op = rd32(ctx + step::kOp), saved_slot = rd32(ins + op::kSlot);
    // Makes model_lookup take the skin's second model and texture for whichever hand it finds.
    s_wop_extra = 1;
    wr32(ctx + step::kOp, ins);
    wr32(ins + op::kSlot, static_cast<uint32_t>(slot));
    mk_dbg("[HEROES] extra op: ctx %08X ins %08X fn %p\n", ctx, ins, reinterpret_cast<void*>(vavodo_lookup(kStepCode)));
    // s_in_wop is already 0 here, so the lookups of this run are swapped only once
    // weapon_step_enter has set it again.
    mk_gcall(kStepCode, ctx, 0, nullptr);
    // Op pointer and slot are the game's own data, changed just for the second run; left as they
    // are, they would make the scene go on from the wrong op or slot.
    wr32(ctx + step::kOp, saved_op);
    wr32(ins + op::kSlot, saved_slot);
    s_wop_extra = 0;
    mk_dbg("[HEROES] %s: second hand (slot %d)\n", row.key ? row.key : "", slot);
}

}  // namespace

void hook_weapons_reset() { s_table_dumped = s_projectiles_dumped = false; }

int weapon_step_enter(HookRegs& regs) {
    const uint32_t ctx = regs.ecx, ins = rd32(ctx + step::kOp);
    dump_tables();
    const int index = record_of(ctx, rd32(ins + op::kActorKey));
    if (on("MK_WOPDUMP")) words_line(format("[WOP] rec %d ins %08X:", static_cast<uint32_t>(index), ins), ins, 16, " %08X");
    s_in_wop = 1;
    s_wop_swap = 0;
    s_wop_tex = 0;
    s_wop_player = 0;
    s_wop_ins = ins;
    s_wop_ctx = ctx;
    // Record and slot in one number for the log: record 2 with slot 1 gives 201, and no record
    // (-1) with slot 1 gives -99.
    s_wop_rec = 100 * index + static_cast<int32_t>(rd32(ins + op::kSlot));
    return 0;
}

int weapon_step_leave(HookRegs& regs) {
    const uint32_t ctx = regs.ecx;
    s_in_wop = 0;
    if (s_wop_player != 0) {
        const uint32_t key = rd32(s_wop_ins + op::kActorKey), n = records_to_scan(ctx, 64);
        // Doesn't stop at a match, so with several records for the same key the last one stays in
        // s_wobj, while record_of takes the first.
        for (uint32_t i = 0; i < n; i++) {
            const uint32_t r = record_at(ctx, i);
            if (rd32(r + step::kRecordKey) != key) continue;
            s_wobj[0] = rd32(r + step::kFirstWeapon);
            s_wobj[1] = rd32(r + step::kSecondWeapon);
            s_wobj[2] = rd32(r + step::kRecordActor);
            if (on("MK_WOBJWATCH"))
                mk_dbg("[WOBJ] record %u: bow obj %08X sword obj %08X actor %08X\n", i, s_wobj[0], s_wobj[1], s_wobj[2]);
        }
    }
    // Comes last, since a nested enter would clear s_wop_player, which the scan above depends on.
    second_hand(ctx);
    return 0;
}

void weapon_step_log(const HookRegs& regs, int phase) {
    const uint32_t ctx = regs.ecx;
    if (phase == 0) {
        const uint32_t ins = rd32(ctx + step::kOp);
        words_line(format("[WEAPON] ctx %08X rec %d op %04X:", ctx, static_cast<uint32_t>(wop_record(ctx)), rd16(ins)),
                   ins + 4, 11, " %08X");
        return;
    }
    // The slots read below lie in record 0, so they say nothing about a step for another record.
    if (wop_record(ctx) != 0) return;
    for (uint32_t k = 0; k < 4; k++) {
        const uint32_t object = rd32(ctx + step::kPlayerSlots + 4 * k);
        if (object)
            mk_dbg("[WEAPON]   player slot %u: obj %08X mesh %08X tex %08X\n", k, object, rd32(object + kObjectModel),
                   rd32(object + kObjectTexture));
    }
}

int weapon_lookup_enter(HookRegs& regs) {
    // On entry the return address is at esp, the type at esp + 4 and the key at esp + 8. Writing
    // to key_at therefore changes the argument the lookup goes on to use.
    const uint32_t type = rd32(regs.esp + 4), key_at = regs.esp + 8, key = rd32(key_at);
    // Saved before any swap, so weapon_lookup_leave judges by the key the game asked for and not
    // by the one put in its place.
    s_lk_key = key;
    s_lk_ty = type;
    if (s_in_launch && on("MK_SHOTLOG")) mk_dbg("[SHOTLK] ty %u key %08X\n", type, key);
    if (on("MK_LKLOG"))
        mk_dbg("[LK] t%u ty %u key %08X from %08X\n", static_cast<unsigned>(mk_sim_tick() / 10 % 1000000), type, key,
               rd32(regs.esp));
    if (!s_in_wop) return 0;
    if (on("MK_WOPLOG")) mk_dbg("[WOPLK] rec %d ty %u key %08X\n", s_wop_rec, type, key);
    const int skin = lvg();
    if (!mk_heroes_on() || rd8(kHeroByte) != 4 || skin < 0 || skin >= kSkins || on("MK_NOWEAPON")) return 0;
    if (type == kTexture) {
        texture_lookup(key_at);
    } else if (type == kModel) {
        model_lookup(key_at, skin);
    }
    return 0;
}

int weapon_lookup_leave(HookRegs& regs) {
    const int skin = lvg();
    // Key 0 has to be refused here, because skin_hand_key also gives 0 for an empty hand.
    if (s_lk_ty != kModel || skin < 0 || s_lk_key == 0 || regs.eax == 0 || !s_in_wop) return 0;
    if (s_lk_key == kFirstHand || s_lk_key == skin_hand_key(skin, 0)) s_bow_res = regs.eax;
    // Tested apart from the line above: a skin with the same model in both hands sets both
    // resources. The arrow key counts as the second hand here even where hand_of chose the first.
    if (s_lk_key == kArrow || s_lk_key == skin_hand_key(skin, 1)) s_sword_res = regs.eax;
    return 0;
}

void weapon_lookup_log(const HookRegs& regs, int phase) {
    if (!s_in_wop) return;
    if (phase == 0) {
        mk_dbg("[WEAPON]   lookup type %u key %08X\n", rd32(regs.esp + 4), rd32(regs.esp + 8));
    } else {
        mk_dbg("[WEAPON]   -> %08X\n", regs.eax);
    }
}

void object_step_log(const HookRegs& regs, int phase) {
    if (phase != 0) return;
    const uint32_t ctx = regs.ecx, ins = rd32(ctx + step::kOp);
    // The number printed as the slot is the context's record count at +376, read before the step
    // runs.
    words_line(format("[CREATE] ctx %08X slot %u op %04X:", ctx, rd32(ctx + step::kRecordCount), rd16(ins)), ins + 4,
               23, " %08X");
}
