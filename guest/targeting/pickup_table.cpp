// Table D: the pickup parameters (64-byte records). Its loader reads no id,
// so every record keeps id 0, and the pickup code asks for id 0.
#include "guest/targeting/data_table.h"

using namespace data_table;

namespace {

const PropertyRead kReads[] = {
    {0x001732CC, 0x00, Getter::String},  {0x001732BC, 0x24, Getter::Integer}, {0x001732B0, 0x28, Getter::Integer},
    {0x001732A4, 0x2C, Getter::Integer}, {0x0017329C, 0x30, Getter::Integer}, {0x0017328C, 0x34, Getter::Integer},
    {0x0017327C, 0x38, Getter::Integer}, {0x00173270, 0x3C, Getter::Integer},
};

}  // namespace

// Reset: both globals 0; eax 0.
void sub_0006D220() { reset(kPickups); }

// String getter over table D's block.
void sub_0006D230() { string_getter(kPickups, kNameBytes); }

// Loader (block): al 1 when the records were built.
void sub_0006D2A0() { loader(kPickups, 0x0006D2A0, reading(kReads)); }

// Finder by id: eax the record or 0. Also entered twelve bytes ahead.
void sub_0006D420() { find_by_id(kPickups); }
void sub_0006D414() { vavodo_jump(sub_0006D420); }

// Initialiser: ecx the record; empty name, +0x20..+0x3C zero; eax 0.
void sub_0006D460() {
    const uint32_t record = g_ecx;
    clear_name_and_words(record, 0x3C);
    g_eax = 0;
    vavodo_ret();
}
