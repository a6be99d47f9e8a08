// Every routine of the system library through the checked guest call: its
// stated pops and result register against its manifest row, the registers it
// keeps, and the first kernel slot it reaches with the return address it
// pushes there (a slot's tail transfer keeps the caller's own).
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "runtime/abi_table.h"
#include "support/page_zero.h"
#include "xapi_fixture.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Runs each row of kRows as one guest call with faked kernel slots, checking the stated pops and
// result register and, where a slot is named, the return address of the first call to it. For each
// row the loop clears the scratch area at S, installs the fakes, runs the row's prepare step and
// sets up a frame before calling. The steps keep that order because prepare writes into memory the
// clearing would wipe. A second check walks the ABI table, so a newly built library routine needs
// a row here or a place among the listed exceptions. A last one covers the trap on guest page 0.
enum : uint32_t { S = 0x02100000, kCaller = 0x00012345, kStart = 0x00011800 };

// One call and what it must do. The expectations hold for these arguments only: other arguments
// may send the routine down a path that reaches another slot first.
struct Row {
    uint32_t routine;
    std::vector<uint32_t> args;
    // Bytes the routine itself removes from the stack, 4 for each argument it cleans up. The row
    // for 0x000F8A60 passes three arguments and pops 0, leaving them to the caller.
    uint32_t pops;
    Result result;
    // slot_ra may lie in a different routine. The row for 0x000F8F05 expects 0x000F8DF1, the same
    // address as the row for 0x000F8DEF, because it gets to the slot through that routine. A
    // slot_ra of kCaller marks a tail transfer.
    uint32_t slot, slot_pops, slot_ra;  // slot 0: none reached
    // The quiet slot is faked but nothing is checked about its calls.
    uint32_t quiet_slot = 0, quiet_pops = 0;  // a second service kept off the real kernel
    // Runs after S is cleared and the fakes are installed, just before the call.
    void (*prepare)() = nullptr;              // records the routine needs besides S
};

// A process heap at H with segment 0 at G (one committed page, one more
// reserved), spare range records, and a free 2-granule block at B.
enum : uint32_t { H = 0x02101000, G = H + 0x610, B = H + 0x800 };
void lay_heap() {
    // Wipes both pages, so a row that changed the heap leaves nothing behind for the next one.
    vavodo_fill(H, 0, 0x2000);
    wr32(H + 0x10, 0xEEFFEEFF);
    // 128 list heads of 8 bytes, each with both links pointing at itself, which makes every list
    // empty. They end at H + 0x580, below the spare records.
    for (uint32_t n = 0; n < 128; n++) wr32(H + 0x180 + 8 * n, H + 0x180 + 8 * n), wr32(H + 0x184 + 8 * n, H + 0x180 + 8 * n);
    // Eight records of 16 bytes chained by their first word, from H + 0x590 to H + 0x600. The last
    // one links to 0, and the array ends exactly at G.
    for (uint32_t i = 0; i < 8; i++) wr32(H + 0x590 + 16 * i, i < 7 ? H + 0x5A0 + 16 * i : 0);
    // Head of the chain of spare records.
    wr32(H + 0x4C, H + 0x590);
    // Heap and segment point at each other: the heap's first segment entry holds G, and G + 0x18
    // holds H.
    wr32(H + 0x60, G);
    wr32(G + 0x18, H);
    // The first address past the 72-byte segment header, rounded up to 16. With G at 0x02101610
    // this gives 0x02101660.
    wr32(G + 0x28, (G + 72 + 15) & ~15u);
    // The segment's end, two pages above H, which is also where the wiped area stops.
    wr32(G + 0x2C, H + 0x2000);
    // The segment names B, but the list heads stay empty, so B is on no free list.
    wr32(G + 0x40, B);
    wr16(B, 2);
    wr8(B + 5, 0x10);
    // Rows such as 0x000FB9EC and 0x000FBB77 pass S as a pointer to a size in granules. The 2
    // matches the size planted in B.
    wr32(S, 2);
}

// A counted string at `at` whose characters (`text`, NUL-terminated) lie at
// `chars`.
void counted_text(uint32_t at, uint32_t chars, const char* text) {
    // The length leaves out the terminator and the maximum counts it: "BD" gives 2 and 3, with 3
    // bytes copied to `chars`. The two areas must not overlap, as the header is written after the
    // text.
    const uint32_t n = static_cast<uint32_t>(strlen(text));
    vavodo_copy_in(chars, text, n + 1);
    wr16(at, static_cast<uint16_t>(n));
    wr16(at + 2, static_cast<uint16_t>(n + 1));
    wr32(at + 4, chars);
}

// Most rows pass zeroed memory or zero handles, enough to carry the routine to its first slot or
// an early return. When a routine changes the order of its kernel calls, its slot, slot_pops and
// slot_ra have to change together.
const Row kRows[] = {
    {0x000F9FD1, {}, 0, Result::Eax, 0, 0, 0},
    {0x000F9FF9, {5}, 4, Result::None, 0, 0, 0},
    {0x000FA027, {0xC0000011}, 4, Result::Eax, 0x0016FFD4, 4, 0x000FA028},
    {0x000FB7C1, {S, S + 16, S + 32}, 12, Result::Eax, 0x0016FFF0, 8, 0x000FB7D1},
    {0x000FB7E9, {S, 1}, 8, Result::Eax, 0, 0, 0},
    {0x000FB78F, {S}, 4, Result::None, 0, 0, 0},
    {0x000FE92C, {0, S, 0xFFFFFFFF, S, 0xFFFFFFFF}, 20, Result::Eax, 0, 0, 0},
    {0x000F8CD8, {0, 1, 0, 0}, 16, Result::Eax, 0x0016FFE8, 16, 0x000F8CDA},
    {0x000F8D39, {7}, 4, Result::Eax, 0x0016FFF4, 8, 0x000F8D3A},
    {0x000F8D59, {7}, 4, Result::Eax, 0x0016FFF8, 4, 0x000F8D5A},
    {0x000F8D77, {0, 0, 0}, 12, Result::Eax, 0x0016FFFC, 12, 0x000F8D79},
    {0x000F8DCF, {7}, 4, Result::Eax, 0x00170000, 8, 0x000F8DD0},
    {0x000F8DEF, {7, 0, 0}, 12, Result::Eax, 0x00170004, 16, 0x000F8DF1},
    {0x000F8F05, {7, 0}, 8, Result::Eax, 0x00170004, 16, 0x000F8DF1},
    {0x000F8E33, {1, S, 0, 0, 0}, 20, Result::Eax, 0x00170008, 24, 0x000F8E36},
    {0x000F8F17, {1, S, 0, 0}, 16, Result::Eax, 0x00170008, 24, 0x000F8E36},
    {0x000F8EB3, {0, 0}, 8, Result::Eax, 0x0017000C, 12, 0x000F8EB5},
    {0x000F8F31, {0}, 4, Result::None, 0x0017000C, 12, 0x000F8EB5},
    {0x000F9DD1, {0xC0000017, 0, 0, 0}, 16, Result::None, 0x00170078, 4, 0x000F9DD2},
    {0x000F9E27, {0}, 4, Result::Eax, 0, 0, 0},
    {0x000F9E82, {S}, 4, Result::Eax, 0, 0, 0},
    {0x000F9F56, {0, 0, kStart, 0, 0, 0}, 24, Result::Eax, 0x00170080, 40, 0x000F9F57},
    {0x000F9EBE, {kStart, 0}, 8, Result::None, 0x0017007C, 4, 0x000F9EC3},
    {0x000F9F3C, {}, 0, Result::Eax, 0, 0, 0},
    {0x000F9D21, {1}, 4, Result::None, 0x0016FFA4, 4, 0x000F9D22, 0x0016FFA0, 4},
    {0x000F9E39, {S, 1}, 8, Result::None, 0x0016FFA4, 4, 0x000F9E3A, 0x0016FFA0, 4},
    {0x000F9D59, {7, 2}, 8, Result::Eax, 0x0017006C, 12, 0x000F9D5A, 0x00170068, 8},
    {0x000F9DAB, {7}, 4, Result::Eax, 0x00170074, 8, 0x000F9DAC},
    {0x000F9FC4, {}, 0, Result::Eax, 0, 0, 0},
    {0x000FF626, {17, S, S + 4, 4, 0}, 20, Result::Eax, 0x00170098, 20, kCaller},
    {0x000FA65E, {17, S, S + 4, 4, 0}, 20, Result::Eax, 0x00170098, 20, 0x000FA65F},
    {0x000FA680, {}, 0, Result::Eax, 0x00170098, 20, 0x000FA681},
    {0x000FA6A5, {}, 0, Result::Eax, 0x00170098, 20, 0x000FA6A6},
    {0x000FA6E9, {}, 0, Result::Eax, 0x00170098, 20, 0x000FA6EA},
    {0x000FEEFC, {}, 0, Result::Eax, 0x001700CC, 12, 0x000FEF14, 0x001700D8, 16},
    {0x000FEECF, {}, 0, Result::Eax, 0x001700D8, 16, 0x000FEEE9},
    {0x000FEEEA, {0x008D9180, 0, 0, 0}, 16, Result::None, 0, 0, 0},
    {0x000FEE2C, {}, 0, Result::Regs, 0, 0, 0},
    {0x000FEE03, {}, 0, Result::Eax, 0, 0, 0},
    {0x000FEDAB, {}, 0, Result::Eax, 0, 0, 0},
    {0x000FE44C, {S}, 4, Result::Eax, 0, 0, 0},
    {0x000FA70E, {S, S + 64}, 8, Result::Eax, 0, 0, 0},
    {0x000FA74C, {S, S + 64, 4}, 12, Result::Eax, 0, 0, 0},
    {0x000FA7B1, {S, S + 64}, 8, Result::Eax, 0, 0, 0},
    {0x000FA80B, {S}, 4, Result::Eax, 0, 0, 0},
    {0x000FA88E, {S, S + 64}, 8, Result::Eax, 0, 0, 0},
    {0x000FA8C6, {S, S + 64, 4}, 12, Result::Eax, 0, 0, 0},
    {0x000FA932, {S, S + 64}, 8, Result::Eax, 0, 0, 0},
    {0x000FA849, {S, S + 64}, 8, Result::Eax, 0, 0, 0},
    {0x000FA737, {}, 0, Result::Eax, 0, 0, 0},
    {0x000FA79C, {}, 0, Result::Eax, 0, 0, 0},
    {0x000FA7F6, {}, 0, Result::Eax, 0, 0, 0},
    {0x000FA834, {}, 0, Result::Eax, 0, 0, 0},
    {0x000FA8B1, {}, 0, Result::Eax, 0, 0, 0},
    {0x000FA91D, {}, 0, Result::Eax, 0, 0, 0},
    {0x000FA955, {}, 0, Result::Eax, 0, 0, 0},
    {0x000F8F3F, {S}, 4, Result::Eax, 0, 0, 0},
    {0x000F8F50, {S}, 4, Result::Eax, 0, 0, 0},
    {0x000F90CB, {}, 0, Result::Eax, 0, 0, 0},
    {0x000F9067, {S}, 4, Result::None, 0x0016FFC4, 4, 0x000F9068},
    {0x000F90D3, {S, S + 16}, 8, Result::Eax, 0x00170010, 8, 0x000F90D4},
    {0x000F913E, {S, S + 16}, 8, Result::Eax, 0x00170018, 8, 0x000F913F},
    {0x000F8F64, {S, S + 16}, 8, Result::None, 0, 0, 0},
    {0x000F8F85, {S, S + 16}, 8, Result::None, 0, 0, 0},
    {0x000F8FBD, {S, 0}, 8, Result::Eax, 0x00170098, 20, 0x000FA65F},
    {0x000F91B3, {S, S + 16, S + 32, 1}, 16, Result::Al, 0x00170010, 8, 0x000F90D4},
    {0x000F93BD, {S}, 4, Result::Eax, 0x00170098, 20, 0x000FA65F},
    {0x000F9519, {S}, 4, Result::None, 0x00170098, 20, 0x000FA65F},
    {0x000F956F, {S, S + 8}, 8, Result::Eax, 0x00170098, 20, 0x000FA65F},
    {0x000F89F0, {0x1000, 0xFFFFFFFF, 0x1000, 4}, 16, Result::Eax, 0x0016FFB0, 20, 0x000F89F1},
    {0x000F8A33, {S, 0x1000, 4}, 12, Result::None, 0x0016FFB8, 12, kCaller},
    {0x000F8A43, {S}, 4, Result::None, 0x0016FFBC, 4, kCaller},
    {0x000F959A, {S}, 4, Result::None, 0x00170028, 4, 0x000F959B},
    {0x000F8A49, {S, S + 64, S + 128}, 12, Result::Eax, 0, 0, 0},
    {0x000F8A60, {S, S + 64, 1}, 0, Result::Eax, 0, 0, 0},
    {0x000FEF70, {}, 0, Result::Eax, 0, 0, 0},
    {0x000FBF16, {S}, 4, Result::Eax, 0, 0, 0},
    {0x000FB818, {G}, 4, Result::Eax, 0, 0, 0, 0, 0, lay_heap},
    {0x000FB938, {G, H + 0x590}, 8, Result::Eax, 0, 0, 0, 0, 0, lay_heap},
    {0x000FB959, {G, H + 0x3000, 0x1000}, 12, Result::None, 0, 0, 0, 0, 0, lay_heap},
    {0x000FB9EC, {H, G, S, 0}, 16, Result::Eax, 0, 0, 0, 0, 0, lay_heap},
    {0x000FBB77, {H, B, S, 0}, 16, Result::Eax, 0, 0, 0, 0, 0, lay_heap},
    {0x000FBE1C, {H, B, 2}, 12, Result::None, 0, 0, 0, 0, 0, lay_heap},
    {0x000FC35F, {H, G, 0, 0, H, H + 0x1000, H + 0x2000}, 28, Result::Al, 0, 0, 0, 0, 0, lay_heap},
    {0x000FC47D, {H, 0x1000}, 8, Result::Eax, 0, 0, 0, 0, 0, lay_heap},
    {0x000FC604, {H, B, 2}, 12, Result::None, 0, 0, 0, 0, 0, lay_heap},
    {0x000FC8AE, {1, 0, 0, 0, S, 0}, 24, Result::Eax, 0, 0, 0},
    {0x000FCCD2, {H, 1, 16}, 12, Result::Eax, 0, 0, 0, 0, 0, lay_heap},
    {0x000FD489, {H, 1, 0}, 12, Result::Al, 0, 0, 0, 0, 0, lay_heap},
    {0x000FD476, {}, 0, Result::None, 0, 0, 0},
    {0x000FD66A, {}, 0, Result::None, 0, 0, 0},
    {0x000FDDC9, {H, 1, 0}, 12, Result::Eax, 0, 0, 0, 0, 0, lay_heap},
    {0x000FDDE0, {}, 0, Result::Eax, 0, 0, 0},
    {0x000FDDE6, {0, 16}, 8, Result::Eax, 0x0016FFA4, 4, 0x000FCCD4, 0x0016FFA0, 4, [] {
         lay_heap();
         // The routine takes no heap argument and reads the process heap from this global, so H
         // must be planted here. The expected return address 0x000FCCD4 lies in the allocation
         // routine at 0x000FCCD2.
         wr32(0x008D91D0, H);
     }},
    {0x000FDE03, {0}, 4, Result::Eax, 0, 0, 0},
    {0x000FBF32, {H, 0, B, 16, 0x10000}, 20, Result::Al, 0, 0, 0, 0, 0, lay_heap},
    {0x000FC330, {H, 0, B + 16}, 12, Result::Eax, 0, 0, 0, 0, 0, lay_heap},
    {0x000FD67D, {H, 0, 0, 16}, 16, Result::Eax, 0, 0, 0},
    {0x000FDBEB, {}, 0, Result::Eax, 0, 0, 0},
    {0x000FDD11, {}, 0, Result::Eax, 0, 0, 0, 0, 0, [] {
         // The frame base is S + 0x100, so this is the word at ebp - 0x14. It leads to the pointer
         // pair at S + 0x10, whose first entry leads to a record at S + 0x20 that is still zero,
         // so the exception code read is 0.
         wr32(S + 0x100 - 0x14, S + 0x10);
         wr32(S + 0x10, S + 0x20);
     }},
    {0x000FDDB3, {}, 0, Result::None, 0, 0, 0},
    {0x000FC8EF, {}, 0, Result::Eax, 0, 0, 0, 0, 0, [] {
         // The same chain as for 0x000FDD11: frame word, pointer pair, then a zeroed record at S +
         // 0x20.
         wr32(S + 0x100 - 0x14, S + 0x10);
         wr32(S + 0x10, S + 0x20);
     }},
    // Files, sections, the volume check and section file, the title and
    // utility drives and the launch.
    {0x000F8A73, {0, 0, 0, 0xFFFFFFFF, 0, 0}, 24, Result::Eax, 0x0016FFC8, 12, 0x000F8A75},
    {0x000F8B54, {0, 0, 0xFFFFFFFF, 0, 0}, 20, Result::Eax, 0x0016FFD8, 4, 0x000F8B57, 0x0016FFC8, 12},
    {0x000F8B9B, {S, 0}, 8, Result::Eax, 0, 0, 0},
    {0x000F95E9, {7, S, 4, S + 16, 0}, 20, Result::Eax, 0x00170030, 32, 0x000F95EC},
    {0x000F96D6, {7, S, 4, S + 16, 0}, 20, Result::Eax, 0x00170034, 32, 0x000F96D9},
    {0x000F97AC, {7}, 4, Result::Eax, 0x0017003C, 20, 0x000F97AD, 0x00170038, 20},
    {0x000F9830, {7, 0, 0, 1}, 16, Result::Eax, 0x0017003C, 20, 0x000F9832, 0x00170038, 20},
    {0x000F992A, {7, 0, 0, 0, 1}, 20, Result::Eax, 0x0017003C, 20, 0x000F992C, 0x00170038, 20},
    {0x000F99F2, {7}, 4, Result::Eax, 0x00170044, 8, 0x000F99F3},
    {0x000F9A19, {7, S}, 8, Result::Eax, 0x0017003C, 20, 0x000F9A1A},
    {0x000F9A57, {7, S}, 8, Result::Eax, 0x0017003C, 20, 0x000F9A1A},
    {0x000F9A92, {S, 0x80000000, 0, 0, 3, 0x80, 0}, 28, Result::Eax, 0x0016FFF0, 8, 0x000F9A94, 0x00170050, 36},
    {0x000F9C1D, {7}, 4, Result::Eax, 0x0016FFDC, 4, 0x000F9C1E},
    {0x000FA03E, {7, S, S + 32, 0}, 16, Result::Eax, 0, 0, 0},
    {0x000FA197, {0, S, S + 4}, 12, Result::Eax, 0x00170054, 24, 0x000FA1DA},
    {0x000FA3C2, {0}, 4, Result::Eax, 0x00170054, 24, 0x000FA1DA},
    {0x000F9C3B, {S}, 4, Result::Eax, 0x0016FFF0, 8, 0x000F9C3C},
    {0x000F9CA2, {S}, 4, Result::Eax, 0x0017005C, 4, 0x000F9CA3},
    {0x000F9CC3, {S}, 4, Result::Eax, 0x00170060, 4, 0x000F9CC4},
    {0x000F9CE1, {S}, 4, Result::Eax, 0x0016FFF0, 8, 0x000F9C3C},
    {0x000F9CFC, {S}, 4, Result::Eax, 0x0016FFF0, 8, 0x000F9C3C},
    {0x000F9D17, {S}, 4, Result::Eax, 0, 0, 0},
    {0x000FDE21, {S, 0x4000}, 8, Result::Eax, 0x00170054, 24, 0x000FDE22},
    {0x000FDE99, {0xFFFFFFFF, S, 64, S + 128}, 16, Result::Eax, 0x0016FFF0, 8, 0x000FDE9B, 0x00170050, 36},
    {0x000FDF80, {S + 64, S + 64, S, 0, 0, 0}, 24, Result::Eax, 0x00170050, 36, 0x000FDFC5, 0x0016FFDC, 4,
     [] { counted_text(S + 64, S + 0x60, "BD"); }},
    {0x000FE2B4, {1, 0}, 8, Result::Eax, 0x00170050, 36, 0x000FDFC5, 0x0016FFDC, 4, [] {
         // These strings sit at fixed global addresses outside S, so clearing S does not reset
         // them. Their characters do lie in S, 8 bytes apart, which leaves room for 3 bytes each.
         counted_text(0x001D8108, S + 0x60, "TD");  // the two base directories the mappings copy
         counted_text(0x001D8118, S + 0x68, "UD");
     }},
    {0x000FE616, {S, 0x4000}, 8, Result::Eax, 0x00170054, 24, 0x000FE649},
    // Volume queries, directories, directory search, save names, saves and signatures.
    {0x000FA0A3, {S, 0, 0, 0}, 16, Result::Eax, 0x0016FFF0, 8, 0x000FA0B6, 0x00170054, 24},
    {0x000FA524, {S}, 4, Result::Eax, 0x0016FFF0, 8, 0x000FA537, 0x00170054, 24},
    {0x000FA5C3, {S}, 4, Result::Eax, 0x0016FFF0, 8, 0x000FA5D6, 0x00170054, 24},
    {0x000FA4C7, {'X'}, 4, Result::Eax, 0x0016FFF0, 8, 0x000FA4FE, 0x00170094, 4},
    {0x000FABBB, {S, S + 0x40}, 8, Result::Eax, 0, 0, 0},
    {0x000FAC27, {S, S + 0x40}, 8, Result::Eax, 0x0016FFF0, 8, 0x000FAC28},
    {0x000FAD34, {0, S}, 8, Result::Eax, 0x001700D4, 40, 0x000FAD35},
    {0x000FAD85, {7}, 4, Result::Eax, 0, 0, 0},
    {0x000FAD99, {S, S + 0x40, 0}, 12, Result::None, 0, 0, 0},
    {0x000FAE2B, {0, 1}, 8, Result::Eax, 0, 0, 0},
    {0x000FAE73, {0, S, S + 0x40, 8}, 16, Result::Eax, 0, 0, 0},
    {0x000FB100, {S, S + 0x40}, 8, Result::Eax, 0, 0, 0},
    {0x000FB180, {S}, 4, Result::None, 0, 0, 0},
    {0x000FAFFE, {S, S + 0x40, 0}, 12, Result::Eax, 0, 0, 0},
    {0x000FB1DC, {S, S + 0x40, 3, 0, 0, 0}, 24, Result::Eax, 0, 0, 0},
    {0x000FB43F, {S, S + 0x40}, 8, Result::Eax, 0, 0, 0},
    {0x000FB50F, {S, S + 0x40}, 8, Result::Eax, 0x0016FFF0, 8, 0x000FAC28},
    {0x000FB616, {S, S + 0x40}, 8, Result::Eax, 0, 0, 0, 0x001700D4, 40},  // the poisoned eax fails the query
    {0x000FB65D, {S}, 4, Result::Eax, 0, 0, 0},
    {0x000FA96A, {S, 16, S + 0x40}, 12, Result::None, 0x001700A4, 4, 0x000FA96B, 0x001700A0, 12},
    {0x000FA9CC, {S + 0x40, S, 16, S + 0x80}, 16, Result::None, 0x001700A8, 8, 0x000FA9CD},
    {0x000FAA3E, {S + 0x40, S, S + 0x80}, 12, Result::Eax, 0x00170098, 20, 0x000FA65F},
    {0x000FAAB3, {0, 0x7FFFFFFF}, 8, Result::Eax, 0x0016FFA4, 4, 0x000FCCD4, 0x0016FFA0, 4, [] {
         lay_heap();
         // Plants the process heap again, since this row also arrives at the routine at 0x000FCCD2
         // without passing a heap.
         wr32(0x008D91D0, H);
     }},
    {0x000FAB30, {S, S + 0x40, 0}, 12, Result::Eax, 0x001700A0, 12, 0x000FAB31},
    {0x000FAB4A, {B + 16, 0}, 8, Result::Eax, 0x0016FFA4, 4, 0x000FD48C, 0x0016FFA0, 4, [] {
         lay_heap();
         // The argument B + 16 is the address 16 bytes past the planted block. The return address
         // 0x000FD48C belongs to the routine at 0x000FD489, which gets its heap from this global.
         wr32(0x008D91D0, H);
     }},
    {0x000FABA7, {0}, 4, Result::Eax, 0x0016FFA4, 4, 0x000FCCD4, 0x0016FFA0, 4, [] {
         lay_heap();
         // Again no heap among the arguments, and the same return address in 0x000FCCD2 as the
         // other allocating rows.
         wr32(0x008D91D0, H);
     }},
    {0x000FEAC5, {S, 0}, 8, Result::Eax, 0x0016FFF0, 8, 0x000FEAD8, 0x00170050, 36},
    {0x000FEB31, {S}, 4, Result::Eax, 0x0016FFF0, 8, 0x000FEB44, 0x00170054, 24},
    {0x000FEBBF, {0, S}, 8, Result::Eax, 0, 0, 0, 0x001700D4, 40},  // the poisoned eax fails the query
    {0x000FED3C, {S, 0}, 8, Result::Eax, 0x0016FFF0, 8, 0x000FED53, 0x00170054, 24},
};

class Conformance : public XapiTest {};

TEST_F(Conformance, EveryRoutineKeepsTheConvention) {
    // These three fakes stay in place for all rows. The one at kStart stands in for a thread's
    // start routine, which takes one argument and is passed by the rows for 0x000F9F56 and
    // 0x000F9EBE.
    CrtVsprintfFake vsprintf;
    CrtMultiplyFake multiply;
    FakeFn start(kStart, 4);
    for (const Row& row : kRows) {
        SCOPED_TRACE(testing::Message() << std::hex << row.routine);
        // Clears the 256 bytes up to the frame base at S + 0x100, so no row sees output left there
        // by an earlier one.
        vavodo_fill(S, 0, 256);
        // Declared inside the loop so the slot is given back before the next row, which may fake
        // the same one. A row without a slot still needs some address for this object, hence the
        // filler.
        SlotFake slot(row.slot ? row.slot : 0x0016FFAC, row.slot_pops);  // 0x0016FFAC: a filler nobody calls
        std::unique_ptr<SlotFake> quiet;
        // Gets no returns_eax, unlike the main slot, so its caller sees the poisoned eax that some
        // rows rely on to make a query fail.
        if (row.quiet_slot) quiet = std::make_unique<SlotFake>(row.quiet_slot, row.quiet_pops);
        // 0 is the success status, which lets routines continue past their first kernel call.
        slot.returns_eax(0);
        // Must follow the clearing of S, as several of these steps write there.
        if (row.prepare) row.prepare();
        // A frame for the start routine's filter, which reads its exception pointers.
        g_ebp = g_seh_ebp = S + 0x100;
        GuestCall call(row.routine);
        // The empty list stands for rows without arguments and is replaced below for the others.
        call.args({}).pops(row.pops).result(row.result);
        std::vector<uint32_t> args = row.args;
        // args takes a braced list, whose length is fixed when compiled, so each count needs its
        // own case. There is no default: a row with eight arguments would be called with none
        // until a case is added.
        switch (args.size()) {
        case 0: break;
        case 1: call.args({args[0]}); break;
        case 2: call.args({args[0], args[1]}); break;
        case 3: call.args({args[0], args[1], args[2]}); break;
        case 4: call.args({args[0], args[1], args[2], args[3]}); break;
        case 5: call.args({args[0], args[1], args[2], args[3], args[4]}); break;
        case 6: call.args({args[0], args[1], args[2], args[3], args[4], args[5]}); break;
        case 7: call.args({args[0], args[1], args[2], args[3], args[4], args[5], args[6]}); break;
        }
        // A recognisable return address, so a slot reached by a tail transfer shows kCaller
        // instead of an address inside the library.
        call.ra(kCaller).run();
        if (row.slot) {
            // An assertion and not an expectation, because the next line reads calls[0], which
            // does not exist if the slot was never reached.
            ASSERT_FALSE(slot.calls.empty()) << "slot " << row.slot;
            // Only the first call is compared; later calls to the same slot may come from
            // anywhere.
            EXPECT_EQ(slot.calls[0].ra, row.slot_ra);
        }
        g_ebp = g_seh_ebp = 0;
    }
}

TEST_F(Conformance, TheTableCoversEveryBuiltRoutineOfTheLibrary) {
    std::set<uint32_t> listed;
    for (const Row& row : kRows) listed.insert(row.routine);
    // The start-up routines that end the process through a launch, tested
    // with fakes in game_start_test.cpp and process_init_test.cpp.
    for (uint32_t a : {0x000FB6A9u, 0x000FB71Du, 0x000FE309u, 0x000FE45Du}) listed.insert(a);
    // A known library routine supplies the area name, so the name is not written out here. Without
    // this row there would be nothing to compare against.
    const vavodo_abi_row* f8 = vavodo_abi_find(0x000F8A33);
    ASSERT_NE(f8, nullptr);
    // Tries each address in the range, since the table is asked by address and not listed.
    for (uint32_t a = 0x000F8000; a < 0x00100000; a++) {
        const vavodo_abi_row* r = vavodo_abi_find(a);
        // A lookup may return a row whose start is a different address, so only exact starts
        // count. Entries that are not built or not routines are skipped too.
        if (!r || r->address != a || !r->built || r->kind != VAVODO_KIND_ROUTINE) continue;
        // The conversion to std::string compares the text of the two names and not their pointers.
        if (std::string(r->area) != f8->area) continue;
        // An expectation, so one run reports every routine that lacks a row.
        EXPECT_TRUE(listed.count(a)) << std::hex << a << " is built but not in the table";
    }
}

// The image laid out over the fixture's window traps guest page 0 as the
// fixture's own does, up to its last byte; a test that needs it says so.
class LaidOutWindow : public XapiTest {};

// Checks the first and the last byte of page 0, then that a mapping lasts only as long as its
// PageZeroMapped object.
TEST_F(LaidOutWindow, PageZeroTrapsUnlessATestMapsIt) {
    EXPECT_PAGE_ZERO_TRAP(g_eax = rd32(0x00000000));
    EXPECT_PAGE_ZERO_TRAP(wr8(0x00000FFF, 1));
    {
        PageZeroMapped mapped;
        // 0x00000FFC is the last whole word of the page, so the write stays within the mapping.
        wr32(0x00000FFC, 9);
        EXPECT_EQ(rd32(0x00000FFC), 9u);
    }
    // The mapping ended with the block above, so the word just read successfully has to trap
    // again.
    EXPECT_PAGE_ZERO_TRAP(g_eax = rd32(0x00000FFC));
    // The first byte after page 0 is ordinary memory, which shows that the trap stops exactly at
    // the page's end.
    wr8(0x00001000, 1);
    EXPECT_EQ(rd8(0x00001000), 1u);
}

}  // namespace
