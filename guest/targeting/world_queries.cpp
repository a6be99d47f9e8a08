// The world's area and found-list queries: each resets the query's results
// and runs one walk over the level's collision tree, or over the object
// list in the object-list mode, inside the profiling bracket. Callers read
// the outcome from the query record (its hit bit chiefly).
#include "guest/targeting/collision_query.h"
#include "guest/world/world_records.h"

using namespace collision_query;

namespace {

uint32_t query_mode(uint32_t return_address) {
    vavodo_call(sub_00042AE0, return_address);
    return g_eax;
}

// A tree walk from the collision block: thiscall with (1, query).
void tree_walk(vavodo_fn walk, uint32_t query, uint32_t return_address) {
    vavodo_call(sub_00043B80, return_address);
    g_ecx = g_eax;
    vavodo_call_args(walk, return_address + 1, {1, query});
}

// A found-list query (query; reset word): +0x30 cleared first by query A,
// the reset's two arguments pushed above the section number, the three
// dropped together, the nodes the query meets found, then the list's walk.
void found_list_query(uint32_t query, uint32_t reset_word, bool clears_word, vavodo_fn walk, uint32_t ra) {
    const uint32_t record = bracket_open(ra);
    vavodo_push32(query);
    vavodo_push32(reset_word);
    vavodo_seh_state(record, 0);
    if (clears_word) wr32(query + kFoundCleared, 0);
    vavodo_call(sub_00046010, ra + 2);
    g_esp += 12;
    vavodo_call(sub_00043B80, ra + 3);
    g_ecx = g_eax;
    vavodo_call_args(sub_00046120, ra + 4, {query});
    vavodo_call_cdecl(walk, ra + 5, {query});
    bracket_close(record, ra + 6);
    vavodo_ret();
}

}  // namespace

// Area query (query): counted; mode 0 walks the tree with slot +0x7C, any
// other mode the object list.
void sub_00069920() {
    const uint32_t query = vavodo_arg(0);
    const uint32_t record = bracket_open(0x00069921);
    wr32(kAreaQueryCount, rd32(kAreaQueryCount) + 1);
    vavodo_seh_state(record, 0);
    reset(query);
    if (query_mode(0x00069923) != 0) {
        vavodo_call_args(sub_00046270, 0x00069924, {query});  // the pass removes its argument
    } else {
        tree_walk(sub_000463A0, query, 0x00069925);
    }
    bracket_close(record, 0x00069927);
    vavodo_ret();
}

// Query with a target (query): its result word reset too; mode 1 runs the
// object-list pass, any other mode the tree walk with slot +0x80.
void sub_0006A160_gen() {
    const uint32_t query = vavodo_arg(0);
    const uint32_t record = bracket_open(0x0006A161);
    vavodo_seh_state(record, 0);
    reset(query);
    wr32(query + kTargetResult, 0);
    if (query_mode(0x0006A163) == 1) {
        vavodo_call_cdecl(sub_00069B10, 0x0006A164, {query});
    } else {
        tree_walk(sub_000464A0, query, 0x0006A165);
    }
    bracket_close(record, 0x0006A167);
    vavodo_ret();
}

void sub_000699C0() { found_list_query(vavodo_arg(0), 0, true, sub_00046B80, 0x000699C1); }
void sub_00069A30() { found_list_query(vavodo_arg(0), 1, false, sub_00046CA0, 0x00069A31); }
void sub_00069AA0() { found_list_query(vavodo_arg(0), 2, false, sub_00046D90, 0x00069AA1); }

// Object-list pass (query): every admitted object not skipped by the query
// is asked through its slot +0x80, without stopping at a hit.
void sub_00069B10() {
    const uint32_t query = vavodo_arg(0);
    vavodo_push32(g_edi);
    vavodo_call(sub_000D3BA0, 0x00069B11);
    uint32_t node = g_eax;
    if (node != 0) {
        vavodo_push32(g_esi);
        for (; node != 0; node = rd32(node + 4)) {
            const uint32_t object = rd32(node);
            if (!world::object_passes_filter(object, query)) continue;
            vavodo_vcall_args(object, 0x80, 0x00069B12, {query});
        }
        g_esi = vavodo_pop32();
    }
    g_edi = vavodo_pop32();
    vavodo_ret();
}
