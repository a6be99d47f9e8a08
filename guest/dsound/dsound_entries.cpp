// The public entries the game calls with its public pointers: each converts
// the pointer to the library object (device - 8, buffer - 28, 0 stays 0) and
// forwards its other arguments unchanged; the stream entries are single
// jumps that hand over the caller's stack as it is.
#include "guest/dsound/dsound_globals.h"
#include "runtime/vavodo.h"

namespace {

uint32_t from_public(uint32_t pointer, uint32_t offset) {
    return pointer == 0 ? 0 : pointer - offset;
}

// Calls `implementation` with the converted pointer and the entry's other
// `count` - 1 arguments in order; eax is the implementation's; pops 4 per
// argument.
void forward(uint32_t entry, uint32_t implementation, uint32_t offset, uint32_t count) {
    uint32_t args[8];
    for (uint32_t k = 0; k < count; k++) args[k] = vavodo_arg(k);
    args[0] = from_public(args[0], offset);
    for (uint32_t k = count; k-- > 0;) vavodo_push32(args[k]);
    vavodo_icall(implementation, entry + 1);
    vavodo_ret(4 * count);
}

const uint32_t kDevice = 8, kBuffer = 28;

}  // namespace

// Release a device (public pointer): slot 2 of the device; its eax.
void sub_00128C77() {
    const uint32_t device = from_public(vavodo_arg(0), kDevice);
    vavodo_push32(device);
    vavodo_vcall(device, 8, 0x00128C78);
    vavodo_ret(4);
}

// Release a buffer (public pointer).
void sub_00128C92() {
    const uint32_t buffer = from_public(vavodo_arg(0), kBuffer);
    vavodo_push32(buffer);
    vavodo_vcall(buffer, 8, 0x00128C93);
    vavodo_ret(4);
}

// Buffer unlock: the regions are used in place, so there is nothing to do.
void sub_00128C8D() {
    g_eax = 0;
    vavodo_ret(20);
}

// The PCM and ADPCM wave-format builders behind their public entries.
void sub_00128CF3() { vavodo_ijump(0x0012BBDE); }
void sub_00128CF8() { vavodo_ijump(0x0012BC28); }

// Device and buffer entries.
void sub_00129EB1() { forward(0x00129EB1, 0x00128DDA, kDevice, 3); }
void sub_00129ED1() { forward(0x00129ED1, 0x001299B1, kBuffer, 2); }
void sub_00129EED() { forward(0x00129EED, 0x001299FF, kBuffer, 2); }
void sub_00129F09() { forward(0x00129F09, 0x00129A4D, kBuffer, 2); }
void sub_00129F25() { forward(0x00129F25, 0x00129A9B, kBuffer, 2); }
void sub_00129F41() { forward(0x00129F41, 0x00129AE9, kBuffer, 2); }
void sub_00129F5D() { forward(0x00129F5D, 0x00129B37, kBuffer, 2); }
void sub_00129F79() { forward(0x00129F79, 0x00129B85, kBuffer, 2); }
void sub_00129F95() { forward(0x00129F95, 0x00129BD3, kBuffer, 2); }
void sub_00129FB1() { forward(0x00129FB1, 0x0012922E, kBuffer, 4); }
void sub_00129FD5() { forward(0x00129FD5, 0x0012927F, kBuffer, 4); }
void sub_00129FF9() { forward(0x00129FF9, 0x001292D8, kBuffer, 1); }
void sub_0012A011() { forward(0x0012A011, 0x00129327, kBuffer, 4); }
void sub_0012A035() { forward(0x0012A035, 0x00129380, kBuffer, 4); }
void sub_0012A059() { forward(0x0012A059, 0x0012942A, kBuffer, 3); }
void sub_0012A079() { forward(0x0012A079, 0x001293D9, kBuffer, 2); }
void sub_0012A095() { forward(0x0012A095, 0x001294AF, kBuffer, 3); }
void sub_0012A0B5() { forward(0x0012A0B5, 0x001295DA, kBuffer, 2); }
void sub_0012A0D1() { forward(0x0012A0D1, 0x00129504, kBuffer, 8); }

// Creation and buffer data entries of the second family.
void sub_0012B4EA() { forward(0x0012B4EA, 0x0012B314, kBuffer, 3); }
void sub_0012B749() { forward(0x0012B749, 0x0012B50A, kDevice, 4); }
void sub_0012B824() { forward(0x0012B824, 0x0012B76D, kDevice, 4); }

// Stream entries: the stream pointer is the object itself.
void sub_0012A101() { vavodo_ijump(0x00129C73); }
void sub_0012A106() { vavodo_ijump(0x00129C21); }
void sub_0012A10B() { vavodo_ijump(0x00129CC5); }
void sub_0012A110() { vavodo_ijump(0x00129D17); }
void sub_0012A115() { vavodo_ijump(0x00129D69); }
void sub_0012A11A() { vavodo_ijump(0x00129DBB); }
void sub_0012A11F() { vavodo_ijump(0x00129E0D); }
void sub_0012A124() { vavodo_ijump(0x00129E5F); }
void sub_0012A129() { vavodo_ijump(0x001298CA); }
void sub_0012A12E() { forward(0x0012A12E, 0x0012991B, 0, 4); }
