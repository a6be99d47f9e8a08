// The game program's dispatch table, generated at build time from the
// dispatch.inc lists of every area.
#pragma once
#include <cstddef>

#include "runtime/dispatch.h"

const vavodo_entry* vavodo_program_table();
size_t vavodo_program_table_count();
