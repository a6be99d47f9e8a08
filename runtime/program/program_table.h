// The game program's dispatch table and ABI rows, generated at build time from
// the dispatch.inc lists of every area.
#pragma once
#include <cstddef>

#include "runtime/abi_table.h"
#include "runtime/dispatch.h"

const vavodo_entry* vavodo_program_table();
size_t vavodo_program_table_count();
const vavodo_abi_row* vavodo_program_abi();
size_t vavodo_program_abi_count();
