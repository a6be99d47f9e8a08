// Shared by the files of the bindings.
#pragma once
#include <cstdint>

#include "input/bindings.h"

struct bind_action_info {
    const char* key;   // settings key
    const char* name;  // display name
};
extern const bind_action_info k_act[BIND_ACTIONS];
extern const char* const k_pad[PADB_COUNT];
extern const uint16_t k_pad_mask[PADB_COUNT];

struct key_name {
    uint32_t code;
    const char* name;
};
extern const key_name k_names[50];

// Default keys of the two layouts, three slots per action (0 = none).
extern const uint8_t k_layout_wasd[BIND_ACTIONS][3];
extern const uint8_t k_layout_classic[BIND_ACTIONS][3];

// The tables. Readers on other threads read single entries without a lock.
extern uint32_t s_kb[BIND_ACTIONS][3];
extern uint32_t s_pad[BIND_ACTIONS];
extern uint32_t s_padx[3][BIND_ACTIONS];

inline uint32_t bind_load(const uint32_t& v) {
    return __atomic_load_n(&v, __ATOMIC_RELAXED);
}
inline void bind_store(uint32_t& v, uint32_t x) {
    __atomic_store_n(&v, x, __ATOMIC_RELAXED);
}

void bind_ensure();   // loads the defaults when none were loaded yet
void bind_changed();  // raises xbox_bind_rev
// Stores one line through the save handler, when one is installed.
void bind_store_line(const char* key, const char* value);
void bind_store_kb_line(int action);
// player 1..4
void bind_store_pad_line(int player, int action);
uint32_t* bind_pad_row(int player);  // null for players other than 1..4
