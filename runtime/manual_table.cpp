// The game's manual lookup table: asked before the dispatch table by every
// indirect call, so these host functions win over table entries at the same
// address (the flat table is built with them already in place). Bound with
// the dispatch table by vavodo_bind_program.
#include "runtime/guest_memmove.h"
#include "runtime/program/program_table.h"

// Host functions of the manual table that the ABI manifest provides (built,
// or generated as stubs and forwarders until their owners are built).
void sub_0001B580();
void sub_0001B740();
void sub_0004E890();
void sub_0008FB60();
void sub_000CC9C0();
void sub_000CCA50();
void sub_000CF450();
void sub_000E3350();
void sub_000E3AF0();
void sub_000E6080();
void sub_000E60B0();
void sub_000E6AC0();
void sub_00117AD0();
void sub_0011A710();
void sub_0011A740();
void sub_0011A8E0();
void sub_0011C522();
void sub_0011DA80();
void sub_0012F10A();
void sub_00134940();

namespace {

// Sorted by address.
const vavodo_entry kManual[] = {
    {0x0001B580, 0, sub_0001B580},
    {0x0001B740, 0, sub_0001B740},
    {0x0004E890, 0, sub_0004E890},
    {0x0008FB60, 0, sub_0008FB60},
    {0x000CC9C0, 0, sub_000CC9C0},
    {0x000CCA50, 0, sub_000CCA50},
    {0x000CF450, 0, sub_000CF450},
    {0x000E3350, 0, sub_000E3350},
    {0x000E3AF0, 0, sub_000E3AF0},
    {0x000E6080, 0, sub_000E6080},
    {0x000E60B0, 0, sub_000E60B0},
    {0x000E6AC0, 0, sub_000E6AC0},
    {0x00100F50, 0, sub_00100F50},
    {0x001010AC, 0, mk_memcpy_fwd0},
    {0x001010B4, 0, mk_memcpy_fwd1},
    {0x001010C0, 0, mk_memcpy_fwd2},
    {0x001010D4, 0, mk_memcpy_fwd3},
    {0x001011EC, 0, mk_memcpy_case_001011EC},
    {0x001011F4, 0, mk_memcpy_case_001011F4},
    {0x00101248, 0, mk_memcpy_bwd0},
    {0x00101250, 0, mk_memcpy_bwd1},
    {0x00101260, 0, mk_memcpy_bwd2},
    {0x00101274, 0, mk_memcpy_bwd3},
    {0x00117AD0, 0, sub_00117AD0},
    {0x0011A710, 0, sub_0011A710},
    {0x0011A740, 0, sub_0011A740},
    {0x0011A8E0, 0, sub_0011A8E0},
    {0x0011C522, 0, sub_0011C522},
    {0x0011DA80, 0, sub_0011DA80},
    {0x0012F10A, 0, sub_0012F10A},
    {0x00134940, 0, sub_00134940},
};

}  // namespace

const vavodo_entry* vavodo_program_manual(size_t* count) {
    *count = sizeof kManual / sizeof kManual[0];
    return kManual;
}
