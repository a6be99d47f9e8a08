// The guest C runtime's block copy (guest 0x00100F50), replaced by a host
// block move, and the pieces of its jump tables that translated fragments of
// the routine reach by indirect jumps.
#pragma once
#include "runtime/dispatch.h"

// Whether a move of n bytes may use the host's block move: both ranges lie
// wholly below the device apertures at 0xFE000000.
bool mk_memmove_host_path(uint32_t dst, uint32_t src, uint32_t n);

void sub_00100F50();
void mk_memcpy_fwd0();
void mk_memcpy_fwd1();
void mk_memcpy_fwd2();
void mk_memcpy_fwd3();
void mk_memcpy_bwd0();
void mk_memcpy_bwd1();
void mk_memcpy_bwd2();
void mk_memcpy_bwd3();
void mk_memcpy_case_001011EC();
void mk_memcpy_case_001011F4();
