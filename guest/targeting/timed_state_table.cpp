// Table A: the timed states the character code applies (76-byte records: a
// name, the id, ten parameters and five flag bits at +0x48).
#include "guest/targeting/data_table.h"

using namespace data_table;

namespace {

constexpr uint32_t kFlags = 0x48;
constexpr uint32_t kFlagCount = 5;

// The name, ten integers, then the five flags into the loader's temporaries.
const PropertyRead kReads[] = {
    {0x001726B0, 0x00, Getter::String},
    {0x001726A4, 0x20, Getter::Integer},
    {0x00172690, 0x24, Getter::Integer},
    {0x0017267C, 0x28, Getter::Integer},
    {0x00172668, 0x2C, Getter::Integer},
    {0x00172650, 0x30, Getter::Integer},
    {0x00172644, 0x34, Getter::Integer},
    {0x00172630, 0x38, Getter::Integer},
    {0x0017261C, 0x3C, Getter::Integer},
    {0x00172604, 0x40, Getter::Integer},
    {0x001725F0, 0x44, Getter::Integer},
    {0x001725DC, 0, Getter::Bool, Into::Locals},
    {0x001725C8, 1, Getter::Bool, Into::Locals},
    {0x001725B0, 2, Getter::Bool, Into::Locals},
    {0x0017259C, 3, Getter::Bool, Into::Locals},
    {0x00172588, 4, Getter::Bool, Into::Locals},
};

// The flag bits 0-4 from the temporaries' lowest bits; bits 5-31 kept.
void convert_flags(const RecordStep& step) {
    uint32_t bits = 0;
    for (uint32_t k = 0; k < kFlagCount; k++) bits |= (rd8(step.locals + k) & 1u) << k;
    wr32(step.record + kFlags, (rd32(step.record + kFlags) & 0xFFFFFFE0u) | bits);
}

}  // namespace

// Reset: both globals 0; eax 0.
void sub_0006BE20() { reset(kTimedStates); }

// String getter over table A's block.
void sub_0006BE90() { string_getter(kTimedStates, kNameBytes); }

// Loader (block): al 1 when the records were built. The five flag
// temporaries live on the guest stack, where the boolean getter writes them.
void sub_0006BF00() {
    LoaderForm form = reading(kReads);
    form.convert = convert_flags;
    form.local_bytes = 8;
    form.cleared_each = kFlagCount;
    loader(kTimedStates, 0x0006BF00, form);
}

// Finder by id: eax the record or 0.
void sub_0006C180() { find_by_id(kTimedStates); }

// Initialiser: ecx the record; empty name, +0x20..+0x44 zero, bits 0-7 of
// +0x48 clear; eax 0, ecx kept.
void sub_0006C1C0() {
    const uint32_t record = g_ecx;
    clear_name_and_words(record, 0x44);
    wr8(record + kFlags, 0);
    g_eax = 0;
    vavodo_ret();
}
