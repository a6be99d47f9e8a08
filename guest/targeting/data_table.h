// The game's seven data tables. Each is a DataTable of two guest dwords (the
// "DBDB" block handed to its loader, and the record array the loader takes
// from the game pool) filled from one block: a header, one property list per
// record (pairs of name hash and raw value), then the strings. The loaders,
// getters and finders of every table share the steps here; each table's own
// routines keep their calling form and read their own globals.
//
// The block is level data: its counts, offsets and pair counts are checked
// before they move a read or a write ("[DATA] table %c: ..." lines).
#pragma once
#include "runtime/vavodo.h"

namespace data_table {

// DataTableBlock header.
struct DataTableBlock {
    static constexpr uint32_t kMagic = 0x00, kVersion = 0x04, kCount = 0x0C, kFirstList = 0x10, kEnd = 0x18;
};
// PropertyList: n, then n PropertyPairs; the next list follows the last pair.
struct PropertyList {
    static constexpr uint32_t kCount = 0, kPairs = 4;
};
struct PropertyPair {
    static constexpr uint32_t kHash = 0, kValue = 4, kBytes = 8;
};

// Records of tables A, B, D, F and G start with a 32-byte name; the id the
// finders match is at +0x20.
constexpr uint32_t kNameBytes = 32, kId = 0x20;
// The most records and pairs a block may hold (the limits of the weapon-block
// reader of the hero resources).
constexpr int32_t kMostRecords = 4096;
constexpr uint32_t kMostPairs = 128;
// The one count format all seven loaders print.
constexpr uint32_t kCountFormat = 0x001726BC;

// One row of the table of tables.
struct TableInfo {
    char letter;
    uint32_t block, records;  // the DataTable's two globals
    uint32_t record_bytes;
    uint32_t start_format, magic_format, version_format;
    vavodo_fn initialiser;
    vavodo_fn string_getter;  // nullptr for table E
};

inline constexpr TableInfo kTimedStates{'A', 0x00424A10, 0x00424A0C, 76, 0x00172720, 0x00172704, 0x001726CC,
                                        sub_0006C1C0, sub_0006BE90};
inline constexpr TableInfo kActorTypes{'B', 0x00424A18, 0x00424A14, 376, 0x00173058, 0x0017303C, 0x00173004,
                                       sub_0006CB00, sub_0006C200};
inline constexpr TableInfo kActorPairs{'C', 0x00424A40, 0x00424A3C, 108, 0x00173230, 0x0017320C, 0x001731D0,
                                       sub_0006D1C0, sub_0006CD60};
inline constexpr TableInfo kPickups{'D', 0x00424A44, 0x00424A48, 64, 0x00173330, 0x00173310, 0x001732D8,
                                    sub_0006D460, sub_0006D230};
inline constexpr TableInfo kProjectileKinds{'E', 0x00424A4C, 0x00424A50, 64, 0x00173550, 0x0017352C, 0x001734F0,
                                            sub_0006D6D0, nullptr};
inline constexpr TableInfo kNamedValues{'F', 0x00424A94, 0x00424A98, 52, 0x00173654, 0x00173634, 0x001735FC,
                                        sub_0006D950, sub_0006D740};
inline constexpr TableInfo kWeapons{'G', 0x00424AA0, 0x00424A9C, 176, 0x00173AD0, 0x00173AB0, 0x00173A78,
                                    sub_0006DDC0, sub_0006D980};

// The name hash: h = h + c + (h << (c & 7)) over the signed bytes of the
// guest text, 32-bit wrapping.
uint32_t name_hash(uint32_t name);

// The getters' bodies, (name, destination, pairs, n) cdecl: al 1 at the
// first pair with the name's hash, else al 0 and the destination untouched.
// The string getter copies at most room - 1 characters and a terminator
// from the table's block.
void integer_getter();
void bool_getter();
void string_getter(const TableInfo& t, uint32_t room);

// The table's reset: both globals 0, eax 0.
void reset(const TableInfo& t);

// The initialisers' common part: an empty name and zeros from the id to
// the word at `last`.
void clear_name_and_words(uint32_t record, uint32_t last);

// One property a loader reads: its key (the guest address of its name), the
// getter and the destination (a record field, or the loader's locals).
enum class Getter : uint8_t { Integer, Bool, String };
enum class Into : uint8_t { Record, Locals };
struct PropertyRead {
    uint32_t key;
    uint16_t offset;
    Getter getter;
    Into into = Into::Record;
};

// One record as the loader reaches it: its list (n 0 once a list was
// refused: that record and the later ones keep their defaults).
struct RecordStep {
    uint32_t record, pairs;
    uint32_t n;
    bool refused;
    uint32_t locals;
    uint32_t fn;  // the loader's guest address, for its return addresses
};

// Placeholder return addresses of a loader: fn + 1 + k for its k-th call.
constexpr uint32_t kFirstReadCall = 6;

// What differs between the loaders: the properties in their order, a
// conversion after them, and locals on the guest stack where the getters
// write temporaries (`cleared_once` bytes cleared before the first record
// and again for a refused list, `cleared_each` before each record).
struct LoaderForm {
    const PropertyRead* reads;
    uint32_t read_count;
    void (*convert)(const RecordStep& step) = nullptr;
    uint32_t local_bytes = 0, cleared_once = 0, cleared_each = 0;
};
template <uint32_t N>
constexpr LoaderForm reading(const PropertyRead (&reads)[N]) {
    return {reads, N};
}

// A loader's whole routine (block; al 1 when the records were built; pops
// 0): keeps the block, checks magic, version and count, takes the records
// from the pool and, per record, runs the initialiser, the reads and the
// conversion.
void loader(const TableInfo& t, uint32_t fn, const LoaderForm& form);

// The first record `match` accepts, or 0; 0 too while the table holds no
// block or no records, or its count is not above 0.
template <class Match>
uint32_t find_first(const TableInfo& t, Match match) {
    const uint32_t block = rd32(t.block), records = rd32(t.records);
    if (block == 0 || records == 0) return 0;
    const int32_t count = static_cast<int32_t>(rd32(block + DataTableBlock::kCount));
    for (int32_t i = 0; i < count; i++) {
        const uint32_t record = records + static_cast<uint32_t>(i) * t.record_bytes;
        if (match(record)) return record;
    }
    return 0;
}

// The finder by id (stack argument 1): -1 finds nothing without reading the
// table; eax the record or 0; pops 0.
void find_by_id(const TableInfo& t);

}  // namespace data_table
