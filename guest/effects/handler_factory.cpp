// The handler factory: an effect type id to the guest address of its handler
// routine. Four ids are fixed; two ranges go through the game's case-label
// tables, whose words name the factory's own six-byte case blocks. The image
// decides which id reaches which block, so the tables are read, never folded.
#include "runtime/vavodo.h"

namespace {

constexpr uint32_t kFirstTable = 0x0003621C;   // 11 words, ids 1000..1010
constexpr uint32_t kSecondTable = 0x00036248;  // 12 words, ids 2001..2012
constexpr int32_t kFirstLow = 1000, kFirstHigh = 1010;
constexpr int32_t kSecondLow = 2001, kSecondHigh = 2012;

// The routine a case block returns; 0 for a word that names none.
uint32_t case_block_routine(uint32_t label) {
    switch (label) {
    case 0x00036152: return 0x00030670;
    case 0x00036158: return 0x00030A30;
    case 0x0003615E: return 0x00030CC0;
    case 0x00036164: return 0x00031040;
    case 0x0003616A: return 0x00031500;
    case 0x00036170: return 0x00031910;
    case 0x00036176: return 0x00034D70;
    case 0x0003617C: return 0x00031D90;
    case 0x00036182: return 0x00032380;
    case 0x00036188: return 0x000353F0;
    case 0x0003618E: return 0x000359C0;
    case 0x000361B4: return 0x00032B60;
    case 0x000361BA: return 0x00032D60;
    case 0x000361C0: return 0x00032F90;
    case 0x000361C6: return 0x00033040;
    case 0x000361CC: return 0x000330F0;
    case 0x000361D2: return 0x00033220;
    case 0x000361D8: return 0x00033610;
    case 0x000361DE: return 0x000338C0;
    case 0x000361E4: return 0x00033E10;
    case 0x000361EA: return 0x00034050;  // also a dispatch entry, an unreached one: handled here
    case 0x000361F0: return 0x00034600;
    case 0x000361F6: return 0x00034910;
    default: return 0;
    }
}

}  // namespace

// (type id, second halfword), caller pops: eax = the routine or 0. The second
// argument is never read.
void sub_00036130() {
    const int32_t id = static_cast<int32_t>(vavodo_arg(0));
    uint32_t table = 0, index = 0;
    if (id >= kFirstLow && id <= kFirstHigh) {
        table = kFirstTable;
        index = static_cast<uint32_t>(id - kFirstLow);
    } else if (id >= kSecondLow && id <= kSecondHigh) {
        table = kSecondTable;
        index = static_cast<uint32_t>(id - kSecondLow);
    }
    if (table != 0) {
        const uint32_t label = rd32(table + 4 * index);
        const uint32_t routine = case_block_routine(label);
        if (routine == 0) {
            // Not a case block: the game jumps there with the index in eax and
            // the factory's return address still on the stack.
            g_eax = index;
            vavodo_ijump(label);
            return;
        }
        g_eax = routine;
        vavodo_ret();
        return;
    }
    switch (id) {
    case 2000: g_eax = 0x00032780; break;
    case 3000: g_eax = 0x00034C70; break;
    case 3001: g_eax = 0x00034CA0; break;
    case 3002: g_eax = 0x00034CC0; break;
    default: g_eax = 0; break;
    }
    vavodo_ret();
}
