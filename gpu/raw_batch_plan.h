// What a draw needs to go to the card untouched: the rules under which the
// raw batch declines a draw, the vertex span it copies, the input
// descriptor words and the list indices it writes (card_prims.h). Render
// thread.
#pragma once
#include <cstdint>

struct hwvp_entry;

struct raw_plan {
    uint32_t stride;      // one for every present input
    uint32_t base;        // smallest present attribute offset
    uint32_t smallest, largest, span;  // vertex indices; span = largest - smallest + 1
    bool consecutive;     // the indices run on by one from the first
    bool absent;          // some input reads the default-attribute buffer
    uint32_t max_end;     // largest input end inside a vertex
    uint32_t n_desc;      // the program's input count
    uint32_t desc[16];    // descriptor words (raw_format.h)
    uint32_t topology;    // the card's list: points, lines or triangles
    uint32_t index_count; // list indices written
    const uint8_t* src;   // the first vertex's bytes (smallest index)
    uint32_t copy_bytes;  // (largest - smallest) * stride + max_end
};

enum raw_plan_result { RAW_DECLINE = 0, RAW_DRAW = 1, RAW_NOTHING = 2 };

// Plans the current draw of s_gpu for the program `e`: RAW_DECLINE (drawn
// another way), RAW_NOTHING (handled: no primitive to draw) or RAW_DRAW.
// A guest span that is not mapped guest memory declines, so the processor
// road takes the draw and fails its fetch cleanly.
raw_plan_result raw_plan_draw(const hwvp_entry& e, raw_plan* p);

// Writes p.index_count list indices, each vertex index shifted by
// (base_vertex - smallest), in the order of card_primitives.
void raw_write_indices(const raw_plan& p, uint32_t base_vertex, uint32_t* out);
