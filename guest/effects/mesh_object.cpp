// The mesh object's constructor: the member record cleared through its own
// constructor, the virtual table word stored; the model word is the bank
// loader's.
#include "guest/effects/effect_records.h"
#include "runtime/vavodo.h"

using fx::MeshObject;

// ecx object: eax the object; esi kept.
void sub_00039DB0() {
    const uint32_t object = g_ecx;
    g_ecx = object + MeshObject::kMember;
    vavodo_call(sub_00097A70, 0x00039DB1);
    wr32(object + MeshObject::kVtable, MeshObject::kVtableAddress);
    g_eax = object;
    vavodo_ret();
}
