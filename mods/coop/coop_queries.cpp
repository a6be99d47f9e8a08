// The player queries.
#include "mods/coop/coop_queries.h"

#include "mods/coop/coop_state.h"
#include "runtime/placeholders.h"

// Answers from the planted characters until the slot queries are built.
uint32_t g_coop_hero_chars[3];
uint32_t coop_hero_n(int n) {
    return n <= 0 ? coop_first_char : n <= 3 ? g_coop_hero_chars[n - 1] : 0u;
}
