// What the seven data tables share: the name hash, the three getter bodies,
// the reset, the loader's steps and the finder by id.
#include "guest/targeting/data_table.h"

namespace data_table {

namespace {

constexpr uint32_t kStartPrintCall = 0, kMagicPrintCall = 1, kVersionPrintCall = 2, kCountPrintCall = 3,
                   kAllocCall = 4, kInitialiserCall = 5;

// Each table reports each fault once a process: one VAVODO_LOG_ONCE site per
// table and fault.
template <char L>
struct Reports {
    static void name_cut(int32_t record) {
        VAVODO_LOG_ONCE("[DATA] table %c: name of record %d cut at 31 characters\n", L, record);
    }
    static void text_cut(int32_t room) {
        VAVODO_LOG_ONCE("[DATA] table %c: text property cut at %d characters\n", L, room);
    }
    static void string_outside(int32_t record) {
        VAVODO_LOG_ONCE("[DATA] table %c: string of record %d outside the address space: empty\n", L, record);
    }
    static void no_memory(int32_t count) {
        VAVODO_LOG_ONCE("[DATA] table %c: no memory for %d records\n", L, count);
    }
    static void count_refused(int32_t count) {
        VAVODO_LOG_ONCE("[DATA] table %c: %d records refused\n", L, count);
    }
    static void list_refused(int32_t record) {
        VAVODO_LOG_ONCE("[DATA] table %c: property list of record %d runs past the block or holds over 128 pairs: "
                        "it and the records after it keep their defaults\n",
                        L, record);
    }
};
struct TableReports {
    void (*name_cut)(int32_t), (*text_cut)(int32_t), (*string_outside)(int32_t), (*no_memory)(int32_t),
        (*count_refused)(int32_t), (*list_refused)(int32_t);
};
template <char L>
constexpr TableReports reports_of() {
    using R = Reports<L>;
    return {R::name_cut, R::text_cut, R::string_outside, R::no_memory, R::count_refused, R::list_refused};
}
const TableReports kReports[7] = {reports_of<'A'>(), reports_of<'B'>(), reports_of<'C'>(), reports_of<'D'>(),
                                  reports_of<'E'>(), reports_of<'F'>(), reports_of<'G'>()};
const TableReports& reports(const TableInfo& t) {
    return kReports[t.letter - 'A'];
}

// The first pair of the list whose hash is the name's, or 0 (lists lie in
// guest memory above page 0). n is signed: n <= 0 finds nothing.
uint32_t find_pair(uint32_t name, uint32_t pairs, uint32_t n) {
    const uint32_t hash = name_hash(name);
    for (int32_t i = 0; i < static_cast<int32_t>(n); i++) {
        const uint32_t pair = pairs + PropertyPair::kBytes * static_cast<uint32_t>(i);
        if (rd32(pair + PropertyPair::kHash) == hash) return pair;
    }
    return 0;
}

// The getters' common form: the pair for (name, pairs, n) at entry, or 0.
uint32_t entry_pair() {
    return find_pair(vavodo_arg(0), vavodo_arg(2), vavodo_arg(3));
}

void answer(bool found, uint32_t value) {
    g_eax = found ? ((value & ~0xFFu) | 1) : 0;
    vavodo_ret();
}

}  // namespace

uint32_t name_hash(uint32_t name) {
    uint32_t h = 0;
    for (uint32_t a = name;; a++) {
        const int8_t c = static_cast<int8_t>(rd8(a));
        if (c == 0) return h;
        h = h + static_cast<uint32_t>(static_cast<int32_t>(c)) + (h << (static_cast<uint32_t>(c) & 7));
    }
}

void integer_getter() {
    const uint32_t pair = entry_pair();
    if (pair == 0) return answer(false, 0);
    const uint32_t value = rd32(pair + PropertyPair::kValue);
    wr32(vavodo_arg(1), value);
    answer(true, value);
}

void bool_getter() {
    const uint32_t pair = entry_pair();
    if (pair == 0) return answer(false, 0);
    const uint32_t value = rd32(pair + PropertyPair::kValue);
    wr8(vavodo_arg(1), value != 0 ? 1 : 0);
    answer(true, value);
}

void string_getter(const TableInfo& t, uint32_t room) {
    const uint32_t pair = entry_pair();
    if (pair == 0) return answer(false, 0);
    const uint32_t dest = vavodo_arg(1);
    const uint32_t block = rd32(t.block), offset = rd32(pair + PropertyPair::kValue);
    // The record a name goes to, for the reports (-1 outside the records).
    const uint32_t records = rd32(t.records);
    const int32_t record = dest >= records && dest - records < static_cast<uint32_t>(kMostRecords) * t.record_bytes
                               ? static_cast<int32_t>((dest - records) / t.record_bytes)
                               : -1;
    // The guest adds the offset to the block in 32 bits; a sum past the top
    // of the address space lies below the block, outside it.
    if (static_cast<uint64_t>(block) + offset > 0xFFFFFFFFu) {
        wr8(dest, 0);
        reports(t).string_outside(record);
        return answer(true, 1);
    }
    const uint32_t source = block + offset;
    uint32_t i = 0;
    for (; i + 1 < room; i++) {
        const uint8_t c = rd8(source + i);
        wr8(dest + i, c);
        if (c == 0) return answer(true, 1);
    }
    wr8(dest + i, 0);
    if (rd8(source + i) != 0) {
        if (room == kNameBytes) reports(t).name_cut(record);
        else reports(t).text_cut(static_cast<int32_t>(room - 1));
    }
    answer(true, 1);
}

void clear_name_and_words(uint32_t record, uint32_t last) {
    wr8(record, 0);
    for (uint32_t a = kId; a <= last; a += 4) wr32(record + a, 0);
}

void reset(const TableInfo& t) {
    wr32(t.block, 0);
    wr32(t.records, 0);
    g_eax = 0;
    vavodo_ret();
}

namespace {

// The properties in order through the getters, each with the step's pairs
// and n.
void read_properties(const TableInfo& t, const RecordStep& step, const PropertyRead* reads, uint32_t count) {
    for (uint32_t k = 0; k < count; k++) {
        const PropertyRead& r = reads[k];
        const uint32_t dest = (r.into == Into::Record ? step.record : step.locals) + r.offset;
        vavodo_fn getter = r.getter == Getter::Integer ? sub_0006BE30
                           : r.getter == Getter::Bool  ? sub_0006CDD0
                                                       : t.string_getter;
        vavodo_call_cdecl(getter, step.fn + 1 + kFirstReadCall + k, {r.key, dest, step.pairs, step.n});
    }
}

void clear(uint32_t at, uint32_t bytes) {
    for (uint32_t b = 0; b < bytes; b++) wr8(at + b, 0);
}

bool load_block(const TableInfo& t, uint32_t fn, uint32_t block, const LoaderForm& form, uint32_t locals) {
    wr32(t.block, block);
    vavodo_call_cdecl(sub_000E3CA0, fn + 1 + kStartPrintCall, {t.start_format});
    static const uint8_t kMagicBytes[4] = {'D', 'B', 'D', 'B'};
    for (uint32_t i = 0; i < 4; i++) {
        if (rd8(block + DataTableBlock::kMagic + i) != kMagicBytes[i]) {
            vavodo_call_cdecl(sub_000E3CA0, fn + 1 + kMagicPrintCall, {t.magic_format});
            return false;
        }
    }
    const uint32_t version = rd32(block + DataTableBlock::kVersion);
    if (version != 1) {
        vavodo_call_cdecl(sub_000E3CA0, fn + 1 + kVersionPrintCall, {t.version_format, version, 1});
        return false;
    }
    const int32_t count = static_cast<int32_t>(rd32(block + DataTableBlock::kCount));
    vavodo_call_cdecl(sub_000E3CA0, fn + 1 + kCountPrintCall, {kCountFormat, static_cast<uint32_t>(count)});
    // A count from the block that would wrap the allocation's size.
    if (count < 0 || count > kMostRecords) {
        reports(t).count_refused(count);
        return false;
    }
    vavodo_call_cdecl(sub_000E6B50, fn + 1 + kAllocCall, {static_cast<uint32_t>(count) * t.record_bytes});
    const uint32_t records = g_eax;
    wr32(t.records, records);
    if (records == 0) {
        reports(t).no_memory(count);
        return false;
    }

    // Lists must end inside the block's list area (its end offset).
    const uint64_t end = static_cast<uint64_t>(block) + rd32(block + DataTableBlock::kEnd);
    uint64_t list = static_cast<uint64_t>(block) + rd32(block + DataTableBlock::kFirstList);
    bool refused = false;
    // The count is read again after every record, as the game does; the
    // records taken from the pool bound it.
    for (int32_t i = 0; i < count && i < static_cast<int32_t>(rd32(block + DataTableBlock::kCount)); i++) {
        const uint32_t record = records + static_cast<uint32_t>(i) * t.record_bytes;
        clear(locals, form.cleared_each);
        g_ecx = record;
        vavodo_call(t.initialiser, fn + 1 + kInitialiserCall);
        uint32_t n = 0;
        if (!refused) {
            n = list + PropertyList::kPairs <= end ? rd32(static_cast<uint32_t>(list)) : kMostPairs + 1;
            if (n > kMostPairs || list + PropertyList::kPairs + uint64_t{PropertyPair::kBytes} * n > end) {
                reports(t).list_refused(i);
                refused = true;
                n = 0;
                clear(locals, form.cleared_once);
            }
        }
        const uint32_t pairs = static_cast<uint32_t>(list) + PropertyList::kPairs;
        const RecordStep step{record, pairs, n, refused, locals, fn};
        read_properties(t, step, form.reads, form.read_count);
        if (form.convert) form.convert(step);
        if (!refused) list += PropertyList::kPairs + uint64_t{PropertyPair::kBytes} * n;
    }
    return true;
}

}  // namespace

void loader(const TableInfo& t, uint32_t fn, const LoaderForm& form) {
    const uint32_t block = vavodo_arg(0);
    const uint32_t mark = g_esp;
    const uint32_t locals = form.local_bytes ? vavodo_locals(form.local_bytes, 4) : 0;
    clear(locals, form.cleared_once);
    const bool built = load_block(t, fn, block, form, locals);
    vavodo_locals_release(mark);
    g_eax = built ? 1 : 0;
    vavodo_ret();
}

void find_by_id(const TableInfo& t) {
    const uint32_t id = vavodo_arg(0);
    g_eax = id == 0xFFFFFFFFu ? 0 : find_first(t, [id](uint32_t record) { return rd32(record + kId) == id; });
    vavodo_ret();
}

}  // namespace data_table
