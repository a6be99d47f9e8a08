// The two getters every table's loader shares (the string getters are each
// table's own, over its block).
#include "guest/targeting/data_table.h"

// Integer getter (name, destination dword, pairs, n).
void sub_0006BE30() { data_table::integer_getter(); }

// Boolean getter (name, destination byte, pairs, n): the byte 1 or 0.
void sub_0006CDD0() { data_table::bool_getter(); }
