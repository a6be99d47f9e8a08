// The extra heroes' shared state (filled by the extra-heroes code).
#include "mods/fixes/hero_state.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "mods/versus/vs_modes.h"

// The writable copy the hooks read. An array cannot be initialised from another, so the rows are
// listed singly; a row added to kSkinRows but not here would start zeroed.
SkinRow s_skins[kSkinRows] = {
    kSkinTable[0],  kSkinTable[1],  kSkinTable[2],  kSkinTable[3],  kSkinTable[4],  kSkinTable[5],  kSkinTable[6],
    kSkinTable[7],  kSkinTable[8],  kSkinTable[9],  kSkinTable[10], kSkinTable[11], kSkinTable[12], kSkinTable[13],
    kSkinTable[14], kSkinTable[15], kSkinTable[16], kSkinTable[17], kSkinTable[18], kSkinTable[19], kSkinTable[20],
};
int s_guest = -1, s_vsp1 = -1, s_cursor = -1, s_playas = -2;
int s_px_skin[2] = {-1, -1};
int s_coop_skin, s_native;

SizePlan s_size_plan;
uint32_t s_size_len, s_size_tab, s_size_base;
int s_size_guest = -1;
float s_size_scale = 1.0f;
std::atomic<int> s_size_enabled, s_size_request, s_size_port;

KeyPair mk_coop_skin_pairs[kPairMax];
uint32_t mk_coop_skin_n[1];
KeyPair s_slot_pairs[3][kPairMax];
uint32_t s_slot_pair_n[3];
int s_slot_at, s_pairs_nth;

int s_selv_ok;
SelectVoice s_conf[kSelectVoices], s_selv[kSelectVoices];

uint32_t s_buf;

// Hero 4's skin wins: with s_guest 3 and s_vsp1 5 the answer is 3. The versus test keeps a value
// left in s_vsp1 from counting in other modes.
int lvg() {
    if (s_guest >= 0) return s_guest;
    return mk_vs_on() && s_vsp1 >= 0 ? s_vsp1 : -1;
}

// Has to agree with the initialisers above, including the values whose start is not 0: the skins
// at -1, s_playas at -2 and the scale at 1.
void hero_state_reset() {
    std::copy(std::begin(kSkinTable), std::end(kSkinTable), std::begin(s_skins));
    s_guest = s_vsp1 = s_cursor = -1;
    s_playas = -2;
    s_px_skin[0] = s_px_skin[1] = -1;
    s_coop_skin = s_native = 0;
    // Swapping with an empty plan also releases the storage, which clear() would keep.
    SizePlan().swap(s_size_plan);
    s_size_len = s_size_tab = s_size_base = 0;
    s_size_guest = -1;
    s_size_scale = 1.0f;
    s_size_enabled.store(0);
    s_size_request.store(0);
    s_size_port.store(0);
    std::memset(mk_coop_skin_pairs, 0, sizeof mk_coop_skin_pairs);
    mk_coop_skin_n[0] = 0;
    std::memset(s_slot_pairs, 0, sizeof s_slot_pairs);
    std::memset(s_slot_pair_n, 0, sizeof s_slot_pair_n);
    s_slot_at = s_pairs_nth = 0;
    s_selv_ok = 0;
    std::memset(s_conf, 0, sizeof s_conf);
    std::memset(s_selv, 0, sizeof s_selv);
    s_buf = 0;
}
