// What the generated stubs of rows without a translation call.
#pragma once
#include <cstdint>

#include "runtime/abi_table.h"
#include "runtime/dispatch.h"

// Logs "[STUB] ..." once per address (per stub epoch), sets the result the
// row names to 0 and raises esp by 4 + pops, as the routine's exit would.
void vavodo_stub_return(uint32_t address, const char* area, uint32_t* seen, uint32_t pops, vavodo_abi_result result);
// A stub whose pops are not known cannot return safely: it logs and aborts.
[[noreturn]] void vavodo_stub_abort(uint32_t address, const char* area);

// Stub calls so far, and a new epoch, after which every stub logs once more.
extern uint64_t g_vavodo_stub_calls;
void vavodo_stub_counters_clear();
