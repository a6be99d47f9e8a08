// String tables by id: the binary search over a table's sorted entries, the
// lookups of the current language (with a message on a miss, or quiet), the
// lookup for a given language and the loader that fills a slot's set from
// its package area. A set whose language-0 table is missing (its load
// failed) answers as for a missing id.
#include "guest/text/string_tables.h"

#include "guest/text/guest_int.h"
#include "runtime/vavodo.h"

using namespace text;

namespace {

constexpr uint32_t kNotFound = 0xFFFFFFFF;

uint32_t entry_id(uint32_t entries, uint32_t index) { return rd32(entries + StringTable::kEntryBytes * index); }

// The table of `language` in the set, language 0's when that one is missing.
uint32_t table_of(uint32_t set, uint32_t language) {
    const uint32_t table = rd32(StringSet::table(set, language));
    return table != 0 ? table : rd32(StringSet::table(set, 0));
}

// The table of the current language: 1 and 2 have their own, any other
// number uses language 0.
uint32_t current_table(uint32_t set, uint32_t ra) {
    vavodo_call(sub_000F0FA0, ra);
    const uint32_t language = g_eax == 1 || g_eax == 2 ? g_eax : 0;
    return table_of(set, language);
}

// The entry index of `id` in the table through the search routine's
// register contract (eax H, ecx 0, ebx id, the entries on the stack), or
// kNotFound. A set without a table finds nothing.
uint32_t find(uint32_t table, uint32_t id, uint32_t ra) {
    if (table == 0) return kNotFound;
    const uint32_t ebx = g_ebx;
    g_eax = rd32(table + StringTable::kHighest);
    g_ecx = 0;
    g_ebx = id;
    vavodo_call_cdecl(sub_0003FA00, ra, {table + StringTable::kEntries});
    g_ebx = ebx;
    return g_eax;
}

uint32_t text_offset(uint32_t table, uint32_t index) {
    return rd32(table + StringTable::kEntries + StringTable::kEntryBytes * index + StringTable::kOffset);
}

// The lookup that prints a miss: the text (the table itself for an offset
// of 0), or 0.
void lookup_with_message(uint32_t table, uint32_t id, uint32_t pops, uint32_t ra) {
    const uint32_t index = find(table, id, ra);
    if (index == kNotFound) {
        vavodo_call_cdecl(sub_000E3CA0, ra + 1, {kMissingIdFormat, id});
        g_eax = 0;
    } else {
        g_eax = table + text_offset(table, index);
    }
    vavodo_ret(pops);
}

}  // namespace

// eax H, ecx lowest index, ebx id; (entries, caller removes): eax the index
// of the entry with that id, or -1. Probes the middle, then halves in
// unsigned id order; when halving makes no progress the next probe is the
// highest index. A negative H is a table with no entries.
void sub_0003FA00() {
    const uint32_t entries = vavodo_arg(0), id = g_ebx;
    int32_t lo = static_cast<int32_t>(g_ecx), hi = static_cast<int32_t>(g_eax);
    if (hi < lo) {
        VAVODO_LOG_ONCE("[TEXT] string table of highest index %d: no entries searched\n", hi);
        g_eax = kNotFound;
        vavodo_ret();
        return;
    }
    int32_t m = add32(lo, sub32(hi, lo) / 2);
    g_eax = kNotFound;
    if (entry_id(entries, static_cast<uint32_t>(m)) == id) {
        g_eax = static_cast<uint32_t>(m);
    } else {
        while (lo != hi) {
            if (entry_id(entries, static_cast<uint32_t>(m)) < id)
                lo = m;
            else
                hi = m;
            const int32_t n = add32(lo, sub32(hi, lo) / 2);
            int32_t probe = n;
            if (n == m) {
                probe = hi;
                lo = hi;
            }
            if (entry_id(entries, static_cast<uint32_t>(probe)) == id) {
                g_eax = static_cast<uint32_t>(probe);
                break;
            }
            m = probe;
        }
    }
    vavodo_ret();
}

// ecx set; (id): the text in the current language, or 0 with a message.
void sub_0003FA60_gen() {
    const uint32_t set = g_ecx, id = vavodo_arg(0);
    lookup_with_message(current_table(set, 0x0003FA61), id, 4, 0x0003FA62);
}

// ecx set; (language, id): the text in that language (language 0's table
// where it has none), or 0 with a message. A number beyond the three
// languages takes language 0.
void sub_0003FAD0() {
    const uint32_t set = g_ecx, id = vavodo_arg(1);
    uint32_t language = vavodo_arg(0);
    if (language >= StringSet::kLanguages) {
        VAVODO_LOG_ONCE("[TEXT] string lookup in language %u: language 0 used\n", language);
        language = 0;
    }
    lookup_with_message(table_of(set, language), id, 8, 0x0003FAD1);
}

// ecx set; (id): the text in the current language, or 0 for a missing id or
// an entry without text; no message.
void sub_0003FB20() {
    const uint32_t set = g_ecx, id = vavodo_arg(0);
    const uint32_t table = current_table(set, 0x0003FB21);
    const uint32_t index = find(table, id, 0x0003FB22);
    const uint32_t offset = index == kNotFound ? 0 : text_offset(table, index);
    g_eax = offset != 0 ? table + offset : 0;
    vavodo_ret(4);
}

// (slot): empties the slot's set and fills it from the slot's package area;
// al 1 when its language-0 table was found, else 0 with a message.
void sub_0003FC60() {
    const uint32_t slot = vavodo_arg(0), set = rd32(StringSlot::record(slot) + StringSlot::kSet);
    for (uint32_t language = 0; language < StringSet::kLanguages; language++) wr32(StringSet::table(set, language), 0);
    vavodo_call_cdecl(sub_0003FB80, 0x0003FC61, {slot});
    if ((g_eax & 0xFF) == 0) {
        vavodo_call_cdecl(sub_000E3CA0, 0x0003FC62, {kMissingTableFormat});
        vavodo_set_al(0);
    } else {
        vavodo_set_al(1);
    }
    vavodo_ret();
}

// (slot): stores each type 900, 901 and 902 resource of the slot's id into
// the set's language word (a later one overwrites an earlier); al 1 when a
// type-900 one was found. The count is asked again on every pass.
void sub_0003FB80() {
    const uint32_t slot = vavodo_arg(0), record = StringSlot::record(slot);
    const uint32_t kind = rd32(record + StringSlot::kAreaKind);
    uint8_t found = 0;
    for (uint32_t i = 0;; i++) {
        vavodo_call_cdecl(sub_000D3A10, 0x0003FB81, {kind});
        if (static_cast<int32_t>(i) >= static_cast<int32_t>(g_eax)) break;
        vavodo_call_cdecl(sub_000D3BB0, 0x0003FB82, {i, kind});
        const uint32_t data = g_eax;
        vavodo_call_cdecl(sub_000D3B00, 0x0003FB83, {i, kind});
        vavodo_call_cdecl(sub_000D3B50, 0x0003FB84, {i, kind});
        const uint32_t language = g_eax - kStringResourceType;
        if (language >= StringSet::kLanguages) continue;
        vavodo_call_cdecl(sub_000D3B00, 0x0003FB85, {i, kind});
        if (g_eax != slot) continue;
        wr32(StringSet::table(rd32(record + StringSlot::kSet), language), data);
        if (language == 0) found = 1;
    }
    vavodo_set_al(found);
    vavodo_ret();
}
