// Table B: the actor types (376-byte records: a name, the type id and 95
// parameters). Actors keep their type id at +0x2F0; every caller of the
// finder reaches the co-op override, which wraps the body here.
#include "guest/targeting/data_table.h"

using namespace data_table;

namespace {

// The loader's 97 reads in its order (+0x04C and +0x060 twice, to the same
// effect); booleans go straight into their bytes.
const PropertyRead kReads[] = {
    {0x00172FF8, 0x000, Getter::String},
    {0x00172FEC, 0x020, Getter::Integer},
    {0x00172FDC, 0x024, Getter::Integer},
    {0x00172FCC, 0x028, Getter::Integer},
    {0x00172FB8, 0x02C, Getter::Integer},
    {0x00172F9C, 0x04C, Getter::Integer},
    {0x00172F84, 0x060, Getter::Integer},
    {0x00172F70, 0x0A0, Getter::Integer},
    {0x00172F5C, 0x0A4, Getter::Integer},
    {0x00172F44, 0x0A8, Getter::Integer},
    {0x00172F2C, 0x0AC, Getter::Integer},
    {0x00172F18, 0x030, Getter::Integer},
    {0x00172F00, 0x034, Getter::Integer},
    {0x00172EE8, 0x038, Getter::Integer},
    {0x00172ECC, 0x03C, Getter::Integer},
    {0x00172EB0, 0x040, Getter::Integer},
    {0x00172E94, 0x044, Getter::Integer},
    {0x00172E78, 0x048, Getter::Integer},
    {0x00172F84, 0x060, Getter::Integer},
    {0x00172E60, 0x064, Getter::Integer},
    {0x00172E48, 0x068, Getter::Integer},
    {0x00172E30, 0x06C, Getter::Integer},
    {0x00172E18, 0x070, Getter::Integer},
    {0x00172DFC, 0x074, Getter::Integer},
    {0x00172DE0, 0x078, Getter::Integer},
    {0x00172DC4, 0x07C, Getter::Integer},
    {0x00172DA8, 0x080, Getter::Integer},
    {0x00172D8C, 0x084, Getter::Integer},
    {0x00172D70, 0x088, Getter::Integer},
    {0x00172D54, 0x08C, Getter::Integer},
    {0x00172D38, 0x090, Getter::Integer},
    {0x00172D1C, 0x094, Getter::Integer},
    {0x00172D00, 0x098, Getter::Integer},
    {0x00172F9C, 0x04C, Getter::Integer},
    {0x00172CE4, 0x050, Getter::Integer},
    {0x00172CC8, 0x054, Getter::Integer},
    {0x00172CAC, 0x058, Getter::Integer},
    {0x00172C90, 0x05C, Getter::Integer},
    {0x00172C78, 0x09C, Getter::Integer},
    {0x00172C68, 0x0C4, Getter::Integer},
    {0x00172C54, 0x0C8, Getter::Integer},
    {0x00172C40, 0x0CC, Getter::Integer},
    {0x00172C2C, 0x0D0, Getter::Integer},
    {0x00172C14, 0x0D4, Getter::Integer},
    {0x00172BFC, 0x0D8, Getter::Integer},
    {0x00172BE4, 0x0DC, Getter::Integer},
    {0x00172BD0, 0x0E0, Getter::Integer},
    {0x00172BBC, 0x0E4, Getter::Integer},
    {0x00172BA8, 0x0E8, Getter::Integer},
    {0x00172B94, 0x0F4, Getter::Integer},
    {0x00172B80, 0x0F8, Getter::Integer},
    {0x00172B6C, 0x0FC, Getter::Integer},
    {0x00172B54, 0x100, Getter::Integer},
    {0x00172B38, 0x104, Getter::Bool},
    {0x00172B28, 0x105, Getter::Bool},
    {0x00172B14, 0x108, Getter::Integer},
    {0x00172AF8, 0x10C, Getter::Integer},
    {0x00172AE0, 0x110, Getter::Integer},
    {0x00172AD0, 0x0B8, Getter::Integer},
    {0x00172ABC, 0x0BC, Getter::Integer},
    {0x00172AA8, 0x0C0, Getter::Integer},
    {0x00172A90, 0x114, Getter::Integer},
    {0x00172A7C, 0x118, Getter::Bool},
    {0x00172A68, 0x119, Getter::Bool},
    {0x00172A54, 0x11A, Getter::Bool},
    {0x00172A40, 0x11B, Getter::Bool},
    {0x00172A2C, 0x11C, Getter::Bool},
    {0x00172A18, 0x11D, Getter::Bool},
    {0x00172A04, 0x11E, Getter::Bool},
    {0x001729F0, 0x11F, Getter::Bool},
    {0x001729D8, 0x120, Getter::Integer},
    {0x001729BC, 0x124, Getter::Integer},
    {0x0017299C, 0x128, Getter::Integer},
    {0x0017297C, 0x12C, Getter::Integer},
    {0x00172964, 0x130, Getter::Integer},
    {0x00172948, 0x138, Getter::Integer},
    {0x00172934, 0x144, Getter::Integer},
    {0x00172920, 0x134, Getter::Integer},
    {0x00172904, 0x148, Getter::Integer},
    {0x001728EC, 0x14C, Getter::Integer},
    {0x001728D4, 0x150, Getter::Bool},
    {0x001728BC, 0x151, Getter::Bool},
    {0x0017289C, 0x152, Getter::Bool},
    {0x00172884, 0x153, Getter::Bool},
    {0x00172868, 0x154, Getter::Bool},
    {0x00172854, 0x158, Getter::Integer},
    {0x00172840, 0x15C, Getter::Integer},
    {0x00172834, 0x160, Getter::Integer},
    {0x00172820, 0x16C, Getter::Integer},
    {0x0017280C, 0x170, Getter::Integer},
    {0x001727F8, 0x174, Getter::Integer},
    {0x001727DC, 0x0EC, Getter::Integer},
    {0x001727BC, 0x0F0, Getter::Integer},
    {0x001727A0, 0x13C, Getter::Integer},
    {0x0017278C, 0x140, Getter::Integer},
    {0x00172778, 0x164, Getter::Integer},
    {0x00172758, 0x168, Getter::Bool},};

// The initialiser's defaults: words, or bytes where marked. The name, the
// id, +0x0A8 and +0x0C4 keep what the pool held.
struct Default {
    // Byte distance from the start of the record. Sixteen bits are ample, since the record is 376
    // (0x178) bytes long and the highest entry, a word at 0x174, ends exactly there. A new entry
    // must also end by 0x178 or it writes past its record.
    uint16_t offset;
    // The raw 32-bit pattern to store, whatever the type of the field. Float defaults are
    // therefore given as their IEEE single bits: 0x3F800000 is 1.0, 0x42000000 is 32.0 and
    // 0x42A00000 is 80.0, while 0xFFFFFFFF is the integer -1. A plain 1 here means the integer
    // one, not 1.0.
    uint32_t value;
    // Left out of an entry, this is false and the entry writes four bytes. It has to be true for
    // the packed boolean fields, such as 0x118 to 0x11F, which sit one byte apart.
    bool byte = false;
};
// The offsets are distinct and the writes don't overlap, so the order of entries has no effect.
// Two words, 0x0B0 and 0x0B4, have a default here but no entry in kReads, so those reads don't
// replace it. Some values are neutral for the code that uses them: byte 0x11F starts at 0, so an
// actor of this type skips the separate aim-target pick in sub_0005A330, and 0x13C starts at 1.0,
// so the factor multiplied in by the geometry scorer leaves a score as it was.
const Default kDefaults[] = {
    {0x024, 1},
    {0x028, 0},
    {0x02C, 0},
    {0x030, 0xFFFFFFFFu},
    {0x034, 0xFFFFFFFFu},
    {0x038, 0xFFFFFFFFu},
    {0x03C, 0xFFFFFFFFu},
    {0x040, 0xFFFFFFFFu},
    {0x044, 0xFFFFFFFFu},
    {0x048, 0xFFFFFFFFu},
    {0x04C, 0xFFFFFFFFu},
    {0x050, 0xFFFFFFFFu},
    {0x054, 0xFFFFFFFFu},
    {0x058, 0xFFFFFFFFu},
    {0x05C, 0xFFFFFFFFu},
    {0x060, 0xFFFFFFFFu},
    {0x064, 0xFFFFFFFFu},
    {0x068, 0xFFFFFFFFu},
    {0x06C, 0xFFFFFFFFu},
    {0x070, 0xFFFFFFFFu},
    {0x074, 0x3F800000},
    {0x078, 0},
    {0x07C, 0},
    {0x080, 0},
    {0x084, 0},
    {0x088, 0},
    {0x08C, 0},
    {0x090, 0},
    {0x094, 0},
    {0x098, 0},
    {0x09C, 0x40000000},
    {0x0A0, 0},
    {0x0A4, 0},
    {0x0AC, 0},
    {0x0B0, 0},
    {0x0B4, 0},
    {0x0B8, 0x42A00000},
    {0x0BC, 0x3F800000},
    {0x0C0, 0},
    {0x0C8, 0x42000000},
    {0x0CC, 0x42000000},
    {0x0D0, 0x42000000},
    {0x0D4, 0x42000000},
    {0x0D8, 0x42000000},
    {0x0DC, 0x42000000},
    {0x0E0, 0x41000000},
    {0x0E4, 0},
    {0x0E8, 0},
    {0x0EC, 0x41A00000},
    {0x0F0, 0x42C80000},
    {0x0F4, 0x42000000},
    {0x0F8, 0x42000000},
    {0x0FC, 0x41200000},
    {0x100, 0x40800000},
    {0x104, 0, true},
    {0x105, 0, true},
    {0x108, 0x42000000},
    {0x10C, 0x42000000},
    {0x110, 0x42000000},
    {0x114, 0x3F800000},
    {0x118, 0, true},
    {0x119, 0, true},
    {0x11A, 0, true},
    {0x11B, 0, true},
    {0x11C, 0, true},
    {0x11D, 0, true},
    {0x11E, 0, true},
    {0x11F, 0, true},
    {0x120, 0xFFFFFFFFu},
    {0x124, 0xFFFFFFFFu},
    {0x128, 66},
    {0x12C, 65},
    {0x130, 0xFFFFFFFFu},
    {0x134, 10},
    {0x138, 0x40A00000},
    {0x13C, 0x3F800000},
    {0x140, 0x3F800000},
    {0x144, 0},
    {0x148, 176},
    {0x14C, 0x3F800000},
    {0x150, 1, true},
    {0x151, 1, true},
    {0x152, 1, true},
    {0x153, 1, true},
    {0x154, 1, true},
    {0x158, 0x3F800000},
    {0x15C, 0x3F666666},
    {0x160, 0xBF800000},
    {0x164, 1},
    {0x168, 0, true},
    {0x16C, 20},
    {0x170, 0x3F800000},
    {0x174, 0x41700000},};

}  // namespace

// Reset: both globals 0; eax 0. Also entered three bytes ahead.
void sub_0006C1F0() { reset(kActorTypes); }
// Control passes on with the caller's registers and stack as they are, and the return made by the
// reset serves this entry too. That is why there is no vavodo_ret here: a second one would take
// another return address off the guest stack.
void sub_0006C1ED() { vavodo_jump(sub_0006C1F0); }

// String getter over table B's block.
void sub_0006C200() { string_getter(kActorTypes, kNameBytes); }

// Loader (block): al 1 when the records were built.
void sub_0006C270() { loader(kActorTypes, 0x0006C270, reading(kReads)); }

// Finder by type id: eax the record or 0.
void sub_0006CAB0_gen() { find_by_id(kActorTypes); }

// Initialiser: ecx the record; every default; eax 0, edx -1, ecx kept.
void sub_0006CB00() {
    // The record address comes in a register, not on the stack. It must point at a whole 376-byte
    // record, as the writes below reach its last word.
    const uint32_t record = g_ecx;
    // One pass over the table does all the writing, so a changed or added default needs only a new
    // table entry and no code here.
    for (const Default& d : kDefaults) {
        // The width matters at the packed fields. A word written at 0x154 would also clear 0x155
        // to 0x157, which this routine leaves alone, and one at 0x11F would run into the word at
        // 0x120. The cast keeps the low byte, which holds the whole value because byte entries are
        // only 0 or 1.
        if (d.byte) wr8(record + d.offset, static_cast<uint8_t>(d.value));
        else wr32(record + d.offset, d.value);
    }
    // The exit registers are part of the routine's result and differ from those of table C's
    // initialiser, which leaves -1 in eax and 0 in edx. g_ecx is never assigned here, so the
    // caller still finds the record address in it.
    g_eax = 0;
    g_edx = 0xFFFFFFFFu;
    // Nothing was passed on the stack, so the return pops no argument bytes.
    vavodo_ret();
}
