// The table walks as host helpers for the script routines of other files:
// each answers a node's value slot or g_script_nil_object. `ra` is the
// return address of the guest conversion a number key's hash calls.
#pragma once
#include <cstdint>

#include "guest/script/script_values.h"

namespace script {

uint32_t find_number(uint32_t table, float key, uint32_t ra);
uint32_t find_string_ref(uint32_t table, uint32_t string);
uint32_t find_string_hash(uint32_t table, uint32_t hash);
// Any key by value equality; raises the no-main-node error for nil and tags
// above 5.
uint32_t find_any(uint32_t state, uint32_t table, Key key, uint32_t ra);
// The general read by the key's kind.
uint32_t find_general(uint32_t state, uint32_t table, Key key, uint32_t ra);
uint32_t globals_of(uint32_t state);
// A table value: tag 4 whose record carries the table tag word 4.
bool is_table(uint32_t value);
// The indexed-access type error on `value` (returns only outside a
// protected run).
void type_error(uint32_t state, uint32_t value, uint32_t ra);

}  // namespace script
