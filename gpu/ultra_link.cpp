#include "gpu/ultra_link.h"

#include <cstring>

#include "gpu/sw3d.h"

int g_ultra_on = -1;
int g_ultra_log;
uint32_t xbox_tex_rev;
ultra_pair g_up[ULTRA_MAX_PAIRS];
int g_upn;
ultra_map_slot g_umap[ULTRA_MAP_SLOTS];

namespace {
ultra_link_fakes s_fakes;

uint32_t first_slot(uint32_t key) { return (key * 0x39B1u) & (ULTRA_MAP_SLOTS - 1); }
}  // namespace

int ultra_on() {
    if (s_fakes.on) return s_fakes.on();
    // No pack reader in this build: replacement is off.
    g_ultra_on = 0;
    return 0;
}

int ultra_pairing_allowed() {
    return (s_fakes.gpu_on ? s_fakes.gpu_on() : gpu_on()) == 1;
}

bool ultra_map_find(uint32_t key, int32_t* result) {
    uint32_t slot = first_slot(key);
    for (uint32_t n = 0; n < ULTRA_MAP_SLOTS; n++, slot = (slot + 1) & (ULTRA_MAP_SLOTS - 1)) {
        const ultra_map_slot& s = g_umap[slot];
        if (!s.used) return false;
        if (s.key == key) {
            *result = s.result;
            return true;
        }
    }
    return false;
}

void ultra_map_store(uint32_t key, int32_t result) {
    for (int pass = 0; pass < 2; pass++) {
        uint32_t slot = first_slot(key);
        for (uint32_t n = 0; n < ULTRA_MAP_SLOTS; n++, slot = (slot + 1) & (ULTRA_MAP_SLOTS - 1)) {
            ultra_map_slot& s = g_umap[slot];
            if (!s.used || s.key == key) {
                s = {key, result, 1};
                return;
            }
        }
        // Full: start again empty rather than probe for ever.
        ultra_map_clear();
    }
}

void ultra_map_clear() {
    std::memset(g_umap, 0, sizeof g_umap);
}

int32_t ultra_known(uint32_t key) {
    int32_t r;
    if (ultra_map_find(key, &r) && r >= 0) return r;
    for (int i = 0; i < g_upn && i < ULTRA_MAX_PAIRS; i++)
        if (g_up[i].key == key) return g_up[i].index;
    return -1;
}

int32_t ultra_lookup(uint32_t key, const uint32_t* texels, uint32_t width, uint32_t height) {
    if (s_fakes.lookup) return s_fakes.lookup(key, texels, width, height);
    int32_t r;
    if (ultra_map_find(key, &r)) return r;
    r = -1;
    for (int i = 0; i < g_upn && i < ULTRA_MAX_PAIRS; i++)
        if (g_up[i].key == key) {
            r = g_up[i].index;
            break;
        }
    ultra_map_store(key, r);
    return r;
}

void ultra_request(int32_t index) {
    if (s_fakes.request) s_fakes.request(index);
}

ultra_entry* ultra_entry_at(int32_t index) {
    if (s_fakes.entry) return s_fakes.entry(index);
    return nullptr;  // no pack reader in this build: no pictures
}

void ultra_release_data(ultra_entry* entry) {
    if (s_fakes.release_data) {
        s_fakes.release_data(entry);
        return;
    }
    if (entry) {
        entry->data = nullptr;
        entry->size = 0;
    }
}

void ultra_link_set_fakes_for_tests(const ultra_link_fakes& fakes) {
    s_fakes = fakes;
}

void ultra_link_reset_for_tests() {
    s_fakes = {};
    g_ultra_on = -1;
    g_ultra_log = 0;
    xbox_tex_rev = 0;
    g_upn = 0;
    ultra_map_clear();
}
