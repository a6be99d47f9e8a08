// Profile timing start-up, and the empty routine the game names wherever a
// callback or virtual slot must exist but has nothing to do.
#include "runtime/vavodo.h"

namespace {

const uint32_t kFrequency = 0x6B1CA8, kTicksPerSixtieth = 0x6B1804, kStopped = 0x6B1CA0;
const uint32_t kShowTable = 0x6B1CB9, kShowDetails = 0x6B1CBA, kShowTimers = 0x6B1CBB;
// The switches' names in the game image.
const uint32_t kTableName = 0x17C584, kDetailsName = 0x17C570, kTimersName = 0x17C558;

}  // namespace

// Profile start-up. Entry 0x000E6A6E is the call of the second publication:
// [esp] its name, [esp+4] its switch byte, then the first publication's two
// words (not yet removed), the saved ebx and the return address; ebx holds
// the value the switches and words are set to.
static void body_000E6A10(int at) {
    switch (at) {
    case 0: break;
    case 1: goto second_publication;
    }
    vavodo_push32(g_ebx);
    vavodo_call_args(sub_000F8F50, 0x000E6A11, {kFrequency});
    vavodo_call_args(sub_001009A0, 0x000E6A12, {rd32(kFrequency), rd32(kFrequency + 4), 60, 0});
    wr32(kTicksPerSixtieth, g_eax);
    g_ebx = 0;
    wr32(0x6B1818, g_ebx);
    wr32(0x6B1A18, g_ebx);
    wr32(0x6B18C0, g_ebx);
    vavodo_call(sub_000E5FD0, 0x000E6A13);
    wr8(kStopped, 1);
    vavodo_push32(kShowTable);
    vavodo_push32(kTableName);
    vavodo_call(sub_000E4E00, 0x000E6A14);
    vavodo_push32(kShowDetails);
    vavodo_push32(kDetailsName);
second_publication:
    vavodo_call(sub_000E4E00, 0x000E6A15);
    vavodo_push32(kShowTimers);
    vavodo_push32(kTimersName);
    vavodo_call(sub_000E4E00, 0x000E6A16);
    wr8(kShowTable, static_cast<uint8_t>(g_ebx));
    wr8(kShowDetails, static_cast<uint8_t>(g_ebx));
    wr8(kShowTimers, static_cast<uint8_t>(g_ebx));
    wr32(0x6B181C, g_ebx);
    wr32(0x6B18A4, g_ebx);
    wr32(0x6B18A0, g_ebx);
    wr32(0x6B18A8, g_ebx);
    g_esp += 24;  // the three publications' words
    g_ebx = vavodo_pop32();
    vavodo_ret();
}

void sub_000E6A10() { body_000E6A10(0); }
void sub_000E6A6E() { body_000E6A10(1); }

// The empty routine.
void sub_000E47D0() {
    vavodo_ret();
}
