// The texture holder's two destructors. The class (the mesh object's: the
// same virtual table) releases nothing of its own; the table word is stored
// again because host code finds live holders by it.
#include "guest/crt/crt.h"
#include "guest/effects/effect_records.h"
#include "runtime/vavodo.h"

using fx::MeshObject;

// ecx this; eax unchanged; the other words kept.
void sub_00036280() {
    wr32(g_ecx + MeshObject::kVtable, MeshObject::kVtableAddress);
    vavodo_ret();
}

// ecx this; (flags): bit 0 frees the object through the C runtime's
// operator delete (the game's free of such objects); eax = this; pops 4.
void sub_00036290() {
    const uint32_t self = g_ecx, flags = vavodo_arg(0);
    wr32(self + MeshObject::kVtable, MeshObject::kVtableAddress);
    if (flags & 1) vavodo_call_cdecl(crt_operator_delete, 0x00036291, {self});
    g_eax = self;
    vavodo_ret(4);
}
