// The derived constants the translation has no row for, built at start-up
// from the initialisers' own bytes in the user's image: each initialiser the
// walk will call that has no translation is matched against the few x87 and
// copy forms the family compiles to, and its rows are kept only when they fit
// the family's rules (operands, destinations, the groups of eight). Pure
// functions of the bytes, the walked entries and the table's rows.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "guest/xapi/derived_constants.h"

namespace derived_image {

// The stretch of the image that holds the static initialisers.
inline constexpr uint32_t kStretchStart = 0x00108840, kStretchEnd = 0x00114AB0;
// Where operands and destinations may lie.
inline constexpr uint32_t kReadOnlyStart = 0x001701A0, kWritableStart = 0x0018D28C, kWritableLast = 0x008D3998;
// Where a group's P and Q lie: S from kGroupPairFirst to kGroupPairLast.
inline constexpr uint32_t kGroupPairFirst = 0x001701A0, kGroupPairLast = 0x00184BA0;
inline constexpr uint32_t kU = 0x0018AC38, kM = 0x0017056C, kV = 0x00170570;
// A group's initialisers, from its first, in step order.
inline constexpr uint32_t kGroupOffsets[8] = {0x00, 0x10, 0x30, 0x50, 0x60, 0x80, 0xA0, 0xC0};
// Bounds of one initialiser's bytes: the filler before a gap entry's form
// and the stores of one initialiser.
inline constexpr uint32_t kMaxFiller = 15, kMaxStores = 16;

// Guest bytes of [base, base + size), as the image laid them out.
struct Bytes {
    uint32_t base;
    const uint8_t* data;
    size_t size;
};

// Whether a single store is step k (0 to 7) of the group over P = [S],
// Q = [S + 4] whose first store went to X; and whether it has the shape of
// some group's step at all.
bool fits_group_step(const DerivedStore& s, unsigned k, uint32_t S, uint32_t X);
bool group_shaped(const DerivedStore& s);

struct Decoded {
    bool matched = false;
    uint32_t failed_at = 0;  // the offset from the entry where no form matched
    uint32_t filler = 0;     // nop bytes before the first store (a gap entry's)
    std::vector<DerivedStore> stores;
    unsigned leaves = 0;  // DerivedLeaves of the copies' register
};

// The initialiser at `entry` read as its forms, up to its return: optional
// nop filler, then stores, each a load of a float with one operation (add to
// itself, divide or multiply by a float in memory, change of sign) and a
// store with pop, or a copy of a word through eax, ecx or edx; then ret.
Decoded decode_initialiser(const Bytes& bytes, uint32_t entry);

enum class Refusal : uint8_t {
    outside_stretch,      // the entry lies outside the initialiser stretch
    no_form,              // its bytes match no form (at: offset)
    destination_outside,  // at: the destination
    destination_shared,   // at: the destination, other: the other writer
    operand_outside,      // at: the operand
    operand_unwritten,    // at: the operand
    in_no_group,          // a group's step with no group around it
    group_step,           // other: the group, step: the step that does not fit, at: its initialiser
    group_not_walked,     // the same, the step's initialiser not in the initialiser table
    group_step_refused,   // the same, the step's initialiser refused
    not_seen,             // put in the table after the derivation read it
};

struct Refused {
    uint32_t initialiser;
    Refusal why;
    uint32_t at = 0;
    uint32_t other = 0;
    unsigned step = 0;  // 1 to 8
};
std::string reason_text(const Refused& r);

struct WalkedEntry {
    uint32_t address;
    bool translated;
};

struct DerivedRow {
    uint32_t initialiser;
    std::vector<DerivedStore> stores;
    unsigned leaves;
};

// The family's totals: complete groups and stores of each operation, over
// the table's rows and the derived ones.
struct Totals {
    uint32_t groups = 0;
    uint32_t stores[6] = {};  // by DerivedOp
};
// The totals the image's family has, less the stores the formula
// initialisers (derived_formulas.cpp) make by their own code.
Totals expected_totals();
// "" when equal, else what differs ("3 groups where 205, ...").
std::string totals_difference(const Totals& found, const Totals& expected);

struct Family {
    std::vector<DerivedRow> rows;  // accepted, in walk order
    std::vector<Refused> refused;  // in walk order
    // The table's initialisers the walk calls whose bytes read as other
    // stores than the table's (the table still wins).
    std::vector<uint32_t> disagreeing;
    Totals totals;
};

// `walked`: the entries the walk will call, in slot order (0 and 0xFFFFFFFF
// left out); an entry of the table counts as translated whatever its flag.
Family derive_family(const Bytes& bytes, const std::vector<WalkedEntry>& walked, const DerivedEntry* table,
                     size_t table_count);

}  // namespace derived_image
