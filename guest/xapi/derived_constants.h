// The derived constants: global floats the start-up computes from the image's
// own data. The initialisers are generated from derived_constants.tbl; each
// runs its stores through run_derived_stores and returns.
#pragma once
#include <cstddef>
#include <cstdint>

enum class DerivedOp : uint8_t { quotient, product, doubled, copy, negate, sine };

// One store: dest = a OP b (b unused by the one-operand operations).
struct DerivedStore {
    uint32_t dest;
    DerivedOp op;
    uint32_t a;
    uint32_t b;
};

// Registers that keep the last copied word once the stores are done, and x87:
// the last result, unrounded, stays on the x87 stack (one push).
namespace DerivedLeaves {
inline constexpr unsigned eax = 1, ecx = 2, edx = 4, x87 = 8;
}

// Runs the stores in order, each reading its operands from guest memory at
// that moment (a later store sees an earlier one). Touches no register but
// those in `leaves`, and the x87 stack only for DerivedLeaves::x87.
void run_derived_stores(const DerivedStore* stores, size_t count, unsigned leaves);

enum class DerivedEntryKind : uint8_t { initialiser, alias, only_return };

// Every entry the table names, in the table's order: the stores it runs (an
// alias runs those of the initialiser it stands for).
struct DerivedEntry {
    uint32_t address;
    DerivedEntryKind kind;
    uint32_t runs;  // the initialiser whose stores run (0 for a return entry)
    const DerivedStore* stores;
    size_t count;
    unsigned leaves;
};
const DerivedEntry* derived_constant_entries();
size_t derived_constant_entry_count();
