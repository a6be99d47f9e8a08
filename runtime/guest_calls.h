// Calls with stack arguments and calls through a guest object's vtable. All
// of them end in vavodo_call, vavodo_icall or vavodo_ijump, so they take the
// checked path when checks are on.
#pragma once
#include <cstdint>
#include <initializer_list>

#include "runtime/dispatch.h"

// Pushes the words last first, then calls; the callee removes them.
inline void vavodo_call_args(vavodo_fn f, uint32_t return_address, std::initializer_list<uint32_t> args) {
    for (const uint32_t* p = args.end(); p != args.begin();) vavodo_push32(*--p);
    vavodo_call(f, return_address);
}

// The same for a callee that leaves its arguments: the caller removes them.
inline void vavodo_call_cdecl(vavodo_fn f, uint32_t return_address, std::initializer_list<uint32_t> args) {
    vavodo_call_args(f, return_address, args);
    g_esp += 4 * static_cast<uint32_t>(args.size());
}

// Virtual call: ecx = obj, target = the word at (the word at obj) + slot_offset,
// through the whole indirect path (an unresolved target returns eax 0).
// Registers a routine sets at the call besides ecx are set before it.
inline void vavodo_vcall(uint32_t obj, uint32_t slot_offset, uint32_t return_address) {
    g_ecx = obj;
    vavodo_icall(rd32(rd32(obj) + slot_offset), return_address);
}

// Virtual tail jump: the body returns right after it.
inline void vavodo_vjump(uint32_t obj, uint32_t slot_offset) {
    g_ecx = obj;
    vavodo_ijump(rd32(rd32(obj) + slot_offset));
}
