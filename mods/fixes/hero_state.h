// The extra heroes' state that the hook dispatcher, the frame hook and the
// fixes share with the extra-heroes code: the skin table, the skins in play,
// the hero size plan, the co-op key pair lists and the level buffer. Game
// thread only, but for the two size flags another thread reads.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

// One row of the skin table (152 bytes): the skin's key and title, the file
// and keys of its model, animations and texture, its bone map onto the hero
// skeleton, its weapons, its ranged weapon (the playable heroes' rows) and
// its shot flags. Texts and maps are null when the row has none.
struct SkinRow {
    const char* key;          // +0 lower-case text
    const char* title;        // +8 display title
    const char* path;         // +16 the level pack of the model, animations and texture
    uint32_t model_key;       // +24
    uint32_t anim_key;        // +28
    uint32_t texture_key;     // +32
    uint32_t pad36;
    const void* retarget;     // +40 the bone map (bytes: one hero-skeleton bone per model bone), null for none
    uint32_t bone_count;      // +48 entries of the bone map
    uint32_t pad52;
    const char* weapon_path;  // +56 the first weapon's level pack
    uint32_t weapon_key;      // +64
    uint32_t weapon_extra;    // +68 the second word handed over with the key
    uint32_t weapon_hand;     // +72 the hand (0 or 1) the first weapon serves
    uint32_t pad76;
    const char* alt_ext;           // +80 extension of the model pack's alternate variant
    const uint8_t* alt_bone_map;   // +88 the bone map onto that variant's skeleton
    uint32_t alt_bone_count;       // +96
    uint32_t weapon2_extra;        // +100
    const char* weapon2_path;  // +104 the hand-1 weapon's level pack
    uint32_t weapon2_key;     // +112
    uint32_t pad116;
    const char* ranged_file;  // +120 the ranged weapon's level pack
    uint32_t second_model_key;    // +128 the ranged weapon's key
    uint32_t second_texture_key;  // +132 its second word
    int32_t second_slot;      // +136 the slot its second hand uses
    int32_t bow;              // +140 the skin shoots a shot of its own
    int32_t bolt;             // +144 its ranged attack is a beam
    uint32_t tint_w2;         // +148 the hand-1 weapon's texture is tinted when built
};
static_assert(sizeof(SkinRow) == 152, "a skin row is 152 bytes");
static_assert(offsetof(SkinRow, key) == 0 && offsetof(SkinRow, title) == 8 && offsetof(SkinRow, path) == 16 &&
                  offsetof(SkinRow, model_key) == 24 && offsetof(SkinRow, anim_key) == 28 &&
                  offsetof(SkinRow, texture_key) == 32 && offsetof(SkinRow, retarget) == 40 &&
                  offsetof(SkinRow, bone_count) == 48 && offsetof(SkinRow, weapon_path) == 56 &&
                  offsetof(SkinRow, weapon_key) == 64 && offsetof(SkinRow, weapon2_path) == 104 &&
                  offsetof(SkinRow, weapon2_key) == 112 && offsetof(SkinRow, second_model_key) == 128 &&
                  offsetof(SkinRow, second_texture_key) == 132 && offsetof(SkinRow, second_slot) == 136 &&
                  offsetof(SkinRow, bow) == 140 && offsetof(SkinRow, bolt) == 144 &&
                  offsetof(SkinRow, tint_w2) == 148,
              "skin row fields where the hooks read them");

// Rows 0 to 15 are the extra skins, 16 to 19 the game's playable heroes
// (Caldrin, Ithvane, Borrik, Halvard), 20 the custom row a test switch fills.
constexpr int kSkins = 16;
constexpr int kSkinRows = 21;
constexpr int kCustomSkin = 20;
extern SkinRow s_skins[kSkinRows];
// The table as built (mods/heroes/skin_table.cpp); the reset copies it back.
extern const SkinRow kSkinTable[kSkinRows];

// The skins in play (indexes into s_skins, -1 none): hero 4's extra hero,
// player 1's in versus, the carousel place (-1 none yet), the play-as skin
// (player 2's in co-op; -2 until read), players 3 and 4's; the co-op
// own-skin and native-animation flags.
extern int s_guest, s_vsp1, s_cursor, s_playas;
// The skin of the hero the weapon and launch work serve: hero 4's extra hero,
// else player 1's in versus, else -1.
int lvg();
extern int s_px_skin[2];
extern int s_coop_skin, s_native;

// The hero size plan: entries {offset into the level buffer, width 2 (a
// float written as a 16-bit word) or 4 (32 bits), value}, the bytes of the
// buffer it covers, the key-table offset and skin it was made for, its
// scale, and the buffer it was applied to (0 none).
struct SizePlanEntry {
    uint32_t offset;
    uint32_t width;
    uint32_t value;
};
using SizePlan = std::vector<SizePlanEntry>;
extern SizePlan s_size_plan;
extern uint32_t s_size_len, s_size_tab, s_size_base;
extern int s_size_guest;
extern float s_size_scale;
extern std::atomic<int> s_size_enabled, s_size_request, s_size_port;

// Co-op key pairs {record key, new key}: the live list with its count in the
// first word of mk_coop_skin_n, the stored lists of players 2, 3 and 4, the
// number of the list that is live and the list being built.
struct KeyPair {
    uint32_t from, to;
};
constexpr int kPairMax = 64;
extern KeyPair mk_coop_skin_pairs[kPairMax];
extern uint32_t mk_coop_skin_n[1];
extern KeyPair s_slot_pairs[3][kPairMax];
extern uint32_t s_slot_pair_n[3];
extern int s_slot_at, s_pairs_nth;

// The select voices of skins 0 to 6 appended to the interface bank last
// written: each {format word, offset from the bank's data area, length}, all
// zero when the skin has none; the confirm voices likewise. s_selv_ok is 1
// once such a bank was written, 0 while one is being made.
struct SelectVoice {
    uint32_t format;
    uint32_t offset;
    uint32_t length;
};
static_assert(sizeof(SelectVoice) == 12, "a select voice record is 12 bytes");
constexpr int kSelectVoices = 7;
extern int s_selv_ok;
extern SelectVoice s_conf[kSelectVoices], s_selv[kSelectVoices];

// The loaded level's resource buffer (guest address, 0 none).
extern uint32_t s_buf;

// Every value above back to its start.
void hero_state_reset();
