// What the texture cache needs of the high-resolution texture pack: whether
// replacement is on, the lookup of a texture key, the load request, the
// texture revision, the pairings and the lookup cache (the pack itself:
// gpu/ultra_pack.h and gpu/ultra_dds.h).
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

// -1 before the first look at the option, 0 off, 1 on.
extern int g_ultra_on;
// VAVODO_ULTRA_LOG set.
extern int g_ultra_log;
// Raised when the pairings change: every texture is decoded and keyed again.
extern uint32_t xbox_tex_rev;

// 1 when replacement is on and a pack index is loaded.
int ultra_on();
// The replacement record for a texture (key, its texels, size), or -1.
int32_t ultra_lookup(uint32_t key, const uint32_t* texels, uint32_t width, uint32_t height);
// Queues the record's picture for loading (once).
void ultra_request(int32_t index);
// Pairing and loading happen only when the graphics card draws: in software
// mode nothing would ever upload (and so free) a loaded picture.
int ultra_pairing_allowed();

// Pairings {key, record index (-1: never replaced)}.
inline constexpr int ULTRA_MAX_PAIRS = 4096;
struct ultra_pair {
    uint32_t key;
    int32_t index;
};
extern ultra_pair g_up[ULTRA_MAX_PAIRS];
extern int g_upn;

// The lookup cache: results of ultra_lookup by key.
inline constexpr uint32_t ULTRA_MAP_SLOTS = 16384;
struct ultra_map_slot {
    uint32_t key;
    int32_t result;
    uint8_t used;
};
extern ultra_map_slot g_umap[ULTRA_MAP_SLOTS];
// The cached result for `key`; false when it is not cached. The probe visits
// every slot at most once.
bool ultra_map_find(uint32_t key, int32_t* result);
// Caches a result; a full cache is emptied first (results are only hints).
void ultra_map_store(uint32_t key, int32_t result);
void ultra_map_clear();
// The replacement for `key` known without matching by look: the lookup
// cache, then the pairings; -1 when neither has an index.
int32_t ultra_known(uint32_t key);

// A replacement picture as the card level reads it. State: 0 not loaded,
// 1 queued (ultra_request), 2 loaded (data holds its BC7 levels, largest
// first), 3 on the graphics card, -1 refused by the card. Only the loader
// moves 1 to 2; the card level moves 2 to 3 or -1 and 3 back to 0.
struct ultra_entry {
    std::atomic<int32_t> state;
    const uint8_t* data;
    size_t size;  // bytes loaded
    uint32_t width, height, levels;
    const char* name;  // its path in the pack, "textures_ultra/..." for the separately built ones
};
// The entry of a replacement index; null when there is none.
ultra_entry* ultra_entry_at(int32_t index);
// Lets the loaded data of an entry go (after its upload, or when it was refused).
void ultra_release_data(ultra_entry* entry);

// Pairs a texture key with a picture of the pack at run time (the
// modifications pair their own pictures). Names of 120 characters or more
// and exact repeats are ignored; at most 4096. Any thread.
void xbox_UltraAddPair(uint32_t key, const char* name);

// Tests only: how the pack builder is started (null: the platform's).
void ultra_set_process_start_for_tests(bool (*start)(const char* command_line, const char* folder));
// Tests only: fakes for the pack side (null members keep the built-in
// behaviour), and everything back to the start.
struct ultra_link_fakes {
    int (*on)();
    int32_t (*lookup)(uint32_t key, const uint32_t* texels, uint32_t width, uint32_t height);
    void (*request)(int32_t index);
    int (*gpu_on)();
    ultra_entry* (*entry)(int32_t index);
    void (*release_data)(ultra_entry* entry);
};
void ultra_link_set_fakes_for_tests(const ultra_link_fakes& fakes);
void ultra_link_reset_for_tests();
