// Table F: named values (52-byte records); the hero code adds a record's
// float at +0x28 to a meter.
#include "guest/targeting/data_table.h"

using namespace data_table;

namespace {

const PropertyRead kReads[] = {
    {0x001735EC, 0x00, Getter::String},  {0x001735E0, 0x20, Getter::Integer}, {0x001735D0, 0x24, Getter::Integer},
    {0x001735BC, 0x28, Getter::Integer}, {0x001735AC, 0x2C, Getter::Integer}, {0x00173598, 0x30, Getter::Integer},
};

void read_named_value(const TableInfo& t, const RecordStep& step) { read_properties(t, step, kReads); }

}  // namespace

// Reset: both globals 0; eax 0.
void sub_0006D730() { reset(kNamedValues); }

// String getter over table F's block.
void sub_0006D740() { string_getter(kNamedValues, kNameBytes); }

// Loader (block): al 1 when the records were built.
void sub_0006D7B0() {
    const bool built = load_block(kNamedValues, 0x0006D7B0, vavodo_arg(0), read_named_value, 0, 0);
    g_eax = built ? 1 : 0;
    vavodo_ret();
}

// Finder by id: eax the record or 0.
void sub_0006D910() { find_by_id(kNamedValues); }

// Initialiser: ecx the record; empty name, +0x20..+0x30 zero; eax 0.
void sub_0006D950() {
    const uint32_t record = g_ecx;
    wr8(record, 0);
    for (uint32_t a = 0x20; a <= 0x30; a += 4) wr32(record + a, 0);
    g_eax = 0;
    vavodo_ret();
}
