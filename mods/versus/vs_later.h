// Versus functions that only versus calls and whose rules come later: empty
// bodies until then, each recording its calls for the tests.
#pragma once
#include <cstdint>

// The impact sound of a blow on `character`.
void vs_impact(uint32_t character);

struct vs_later_record {
    int impacts;
    uint32_t impact_character;  // of the last vs_impact
};
extern vs_later_record g_vs_later;
