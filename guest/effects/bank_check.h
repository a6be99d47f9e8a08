// The effect bank's check before its load relocates it: every record the
// load reads or relocates lies inside the bank's known bytes, and no word
// is relocated twice.
#pragma once
#include <cstdint>

namespace fx {

// The bytes from `bank` to the end of the level package that holds it; 0
// when no loaded package holds it (nothing bounds it then).
uint32_t effect_bank_bytes(uint32_t bank);

// Why a bank of `bytes` cannot be loaded, or nullptr.
const char* effect_bank_fault(uint32_t bank, uint32_t bytes);

}  // namespace fx
