// Loaded resource bundles made usable by the graphics processor, and the
// Matrix4 point transform with the perspective divide.
//
// ResourceBundle (at R): +0 and +4 two 4-character tags, +12 the data
// block's offset from R, +16 its size, +0x2C the resource count, from +0x34
// the resource entries, 0x94 bytes apart, each opening with its resource
// header.
#include "runtime/vavodo.h"

namespace {

constexpr uint32_t kFirstTag = 0x0017074C, kSecondTag = 0x00170754;  // image text
constexpr uint32_t kDataOffset = 12, kDataSize = 16, kCount = 0x2C, kEntries = 0x34, kEntryBytes = 0x94;
constexpr uint32_t kWriteCombined = 0x402;  // read-write with write-combining

const uint32_t kOne = 0x3F800000;  // 1.0f, an immediate of the guest code

}  // namespace

// cdecl (R): compares the tags (the answers are not used), protects the data
// block and registers each entry as its own resource and base; eax = the
// count as last read, 0 when it is 0. The count is read again after every
// registration.
void sub_00025740() {
    const uint32_t bundle = vavodo_arg(0);
    // The two comparisons' arguments stay on the stack until both are done.
    for (uint32_t v : {4u, kFirstTag, bundle}) vavodo_push32(v);
    vavodo_call(sub_000FF950, 0x00025741);
    for (uint32_t v : {4u, kSecondTag, bundle + 4}) vavodo_push32(v);
    vavodo_call(sub_000FF950, 0x00025742);
    g_esp += 24;
    vavodo_call_args(sub_000F8A33, 0x00025743,
                     {bundle + rd32(bundle + kDataOffset), rd32(bundle + kDataSize), kWriteCombined});
    uint32_t count = rd32(bundle + kCount);
    for (uint32_t i = 0; i < count; i++) {
        const uint32_t entry = bundle + kEntries + kEntryBytes * i;
        vavodo_call_cdecl(sub_000DFE60, 0x00025744, {entry, entry});
        count = rd32(bundle + kCount);
    }
    g_eax = count;
    vavodo_ret();
}

// Three bytes in front of the registration run into it.
void sub_0002573D() { vavodo_jump(sub_00025740); }

// this = Matrix4 M; (out, v): out = (v.x, v.y, v.z) through M with the
// perspective divide, w = 1.0; eax = out; pops 8. v is copied before
// anything is written, so out may be v.
void sub_000257B0() {
    const uint32_t m = g_ecx, out = vavodo_arg(0), v = vavodo_arg(1);
    const uint32_t mark = g_esp;
    const uint32_t input = vavodo_locals(24, 1), output = input + 12;
    for (uint32_t i = 0; i < 3; i++) wr32(input + 4 * i, rd32(v + 4 * i));
    vavodo_call_args(sub_000FF13D, 0x000257DB, {output, input, m});
    for (uint32_t i = 0; i < 3; i++) wr32(out + 4 * i, rd32(output + 4 * i));
    wr32(out + 12, kOne);
    vavodo_locals_release(mark);
    g_eax = out;
    vavodo_ret(8);
}
