// Calls with stack arguments, calls through a guest object's vtable and
// kernel services through import slots. All of them end in vavodo_call,
// vavodo_icall or vavodo_ijump, so they take the checked path when checks
// are on.
#pragma once
#include <cstdint>
#include <initializer_list>

#include "runtime/dispatch.h"

// Pushes the words last first, as that many vavodo_push32 would. esp moves
// once, before the stores: a store to guest memory may alias the register
// file as far as the compiler knows, so pushing one at a time reloaded esp
// after every word (the calls with several arguments are the hot ones).
inline void vavodo_push_words(std::initializer_list<uint32_t> args) {
    const uint32_t count = static_cast<uint32_t>(args.size());
    const uint32_t esp = g_esp - 4 * count;
    g_esp = esp;
    guest_store_words_down(esp, args.begin(), count);
}

// Pushes the words last first, then calls; the callee removes them.
inline void vavodo_call_args(vavodo_fn f, uint32_t return_address, std::initializer_list<uint32_t> args) {
    vavodo_push_words(args);
    vavodo_call(f, return_address);
}

// The same for a callee that leaves its arguments: the caller removes them.
inline void vavodo_call_cdecl(vavodo_fn f, uint32_t return_address, std::initializer_list<uint32_t> args) {
    vavodo_call_args(f, return_address, args);
    g_esp += 4 * static_cast<uint32_t>(args.size());
}

// Indirect call with stack arguments that the callee removes: pushes them
// last first and calls through the whole indirect path. esp afterwards is
// the one a correct callee leaves, also when the target does not resolve
// (vavodo_icall then skips it and would leave the words behind).
inline void vavodo_icall_args(uint32_t target, uint32_t return_address, std::initializer_list<uint32_t> args) {
    const uint32_t after = g_esp;
    vavodo_push_words(args);
    vavodo_icall(target, return_address);
    g_esp = after;
}

// A kernel service through its import slot: the slot's word called as
// above (a stdcall service removes its arguments; a fastcall one takes ecx
// and edx, set before, and nothing on the stack). Returns eax, 0 when the
// slot does not resolve.
inline uint32_t vavodo_kernel_call(uint32_t slot, uint32_t return_address, std::initializer_list<uint32_t> args) {
    vavodo_icall_args(rd32(slot), return_address, args);
    return g_eax;
}

// Virtual call: ecx = obj, target = the word at (the word at obj) + slot_offset,
// through the whole indirect path (an unresolved target returns eax 0).
// Registers a routine sets at the call besides ecx are set before it.
inline void vavodo_vcall(uint32_t obj, uint32_t slot_offset, uint32_t return_address) {
    g_ecx = obj;
    vavodo_icall(rd32(rd32(obj) + slot_offset), return_address);
}

// Virtual call with stack arguments that the slot removes; esp afterwards
// as vavodo_icall_args leaves it.
inline void vavodo_vcall_args(uint32_t obj, uint32_t slot_offset, uint32_t return_address,
                              std::initializer_list<uint32_t> args) {
    g_ecx = obj;
    vavodo_icall_args(rd32(rd32(obj) + slot_offset), return_address, args);
}

// Virtual tail jump: the body returns right after it.
inline void vavodo_vjump(uint32_t obj, uint32_t slot_offset) {
    g_ecx = obj;
    vavodo_ijump(rd32(rd32(obj) + slot_offset));
}
