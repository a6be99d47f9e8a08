// How the library's objects hold one another: a reference taken through
// the held object's slot 1 and dropped through its slot 2, and the deleting
// form of a destructor body (the object's virtual slot 0).
#pragma once
#include <cstdint>

#include "runtime/vavodo.h"

namespace dsound {

// A reference on `object` (0 stays 0) through the library's routine; the
// object back.
inline uint32_t take_reference(uint32_t object, uint32_t return_address) {
    vavodo_call_args(sub_0012E2E5, return_address, {object});
    return g_eax;
}

// Drops a reference through the object's slot 2, the object pushed; eax is
// the slot's answer.
inline uint32_t release_object(uint32_t object, uint32_t return_address) {
    vavodo_push32(object);
    vavodo_vcall(object, 8, return_address);
    return g_eax;
}

// The deleting form of a destructor body: the body, then the block freed
// when bit 0 of the flags asks for it. eax = the object.
inline void delete_with(vavodo_fn body, uint32_t return_address) {
    const uint32_t object = g_ecx, flags = vavodo_arg(0);
    g_ecx = object;
    vavodo_call(body, return_address);
    if (flags & 1) vavodo_call_args(sub_0012BBAA, return_address + 1, {object});
    g_eax = object;
    vavodo_ret(4);
}

}  // namespace dsound
