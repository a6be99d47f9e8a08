// The effect bank's check before its load relocates it: every record the
// load reads or relocates lies inside the bank's known bytes, and no word
// is relocated twice.
#pragma once
#include <cstdint>

namespace fx {

// Why a bank of `bytes` cannot be loaded, or nullptr.
const char* effect_bank_fault(uint32_t bank, uint32_t bytes);

}  // namespace fx
