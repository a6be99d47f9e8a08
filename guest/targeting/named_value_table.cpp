// Table F: named values (52-byte records); the hero code adds a record's
// float at +0x28 to a meter.
#include "guest/targeting/data_table.h"

using namespace data_table;

namespace {

const PropertyRead kReads[] = {
    {0x001735EC, 0x00, Getter::String},  {0x001735E0, 0x20, Getter::Integer}, {0x001735D0, 0x24, Getter::Integer},
    {0x001735BC, 0x28, Getter::Integer}, {0x001735AC, 0x2C, Getter::Integer}, {0x00173598, 0x30, Getter::Integer},
};

}  // namespace

// Reset: both globals 0; eax 0.
void sub_0006D730() { reset(kNamedValues); }

// String getter over table F's block.
void sub_0006D740() { string_getter(kNamedValues, kNameBytes); }

// Loader (block): al 1 when the records were built.
void sub_0006D7B0() { loader(kNamedValues, 0x0006D7B0, reading(kReads)); }

// Finder by id: eax the record or 0.
void sub_0006D910() { find_by_id(kNamedValues); }

// Initialiser: ecx the record; empty name, +0x20..+0x30 zero; eax 0.
void sub_0006D950() {
    const uint32_t record = g_ecx;
    clear_name_and_words(record, 0x30);
    g_eax = 0;
    vavodo_ret();
}
