// The extra heroes' state that the hook dispatcher, the frame hook and the
// fixes share with the extra-heroes code: the skin table, the skins in play,
// the hero size plan, the co-op key pair lists and the level buffer. Game
// thread only, but for the two size flags another thread reads.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

// One row of the skin table (152 bytes).
struct SkinRow {
    const char* key;          // +0 lower-case text
    const char* title;        // +8 display title
    const char* path;         // +16 the hero's resource file
    uint32_t model_key;       // +24
    uint32_t anim_key;        // +28
    uint32_t texture_key;     // +32
    uint32_t pad36;
    const void* retarget;     // +40 retarget table, null for none
    const void* pad48;
    const char* weapon_path;  // +56
    uint32_t weapon_key;      // +64
    uint8_t pad68[36];
    const char* weapon2_path;  // +104
    uint32_t weapon2_key;     // +112
    uint8_t pad116[12];
    uint32_t second_model_key;    // +128
    uint32_t second_texture_key;  // +132
    int32_t second_slot;      // +136
    int32_t bow;              // +140
    int32_t bolt;             // +144
    uint32_t pad148;
};
static_assert(sizeof(SkinRow) == 152, "a skin row is 152 bytes");
static_assert(offsetof(SkinRow, retarget) == 40 && offsetof(SkinRow, weapon_key) == 64 &&
                  offsetof(SkinRow, weapon2_key) == 112 && offsetof(SkinRow, second_model_key) == 128 &&
                  offsetof(SkinRow, second_slot) == 136 && offsetof(SkinRow, bolt) == 144,
              "skin row fields where the hooks read them");

constexpr int kSkins = 16;
extern SkinRow s_skins[kSkins];

// The skins in play (indexes into s_skins, -1 none): hero 4's extra hero,
// player 1's in versus, the carousel place, the play-as skin (player 2's in
// co-op), players 3 and 4's; the co-op own-skin and native-animation flags.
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

// The select voice: the extra hero's is prepared, and the two cue records
// (confirm, voice) put into the interface bank's select cues.
struct CueRecords {
    uint32_t entries[7];
    int n;
};
extern int s_selv_ok;
extern CueRecords s_conf, s_selv;

// The loaded level's resource buffer (guest address, 0 none).
extern uint32_t s_buf;

// Every value above back to its start.
void hero_state_reset();
