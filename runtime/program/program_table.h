// The game program's dispatch table and ABI rows, generated at build time from
// the dispatch.inc lists of every area, and its manual table. They live in
// the translation library: the runtime names none of it, so programs that do
// not link the translated game (the runtime's, graphics and audio tests, the
// fuzz targets) carry none of it.
#pragma once
#include <cstddef>

#include "runtime/abi_table.h"
#include "runtime/dispatch.h"

const vavodo_entry* vavodo_program_table();
size_t vavodo_program_table_count();
const vavodo_abi_row* vavodo_program_abi();
size_t vavodo_program_abi_count();
const vavodo_entry* vavodo_program_manual(size_t* count);

// Binds the translated game to the runtime: the dispatch table, the ABI rows,
// the manual table and the overrides' hooks. The game program does this
// first; so does every test of translated code before it runs guest code.
void vavodo_bind_program();
