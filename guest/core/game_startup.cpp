// The game's start-up: the first thing its main function does. It starts the
// controller library, sets the x87 precision and builds the sine table, then
// starts timing, the debug displays, the render device and the resource
// factory, the render and effect set-up, the loading screen, the pools, the
// world render resources and sound, in a fixed order, and ends in the film
// player's start-up. Also the small class of the resource factory object.
#include "guest/core/sine_table.h"

#include "runtime/vavodo.h"

namespace {

// The end of the sine table's block and the x87 control words of the start-up.
const uint32_t kTableEnd = 0x8D397C;
const uint32_t kFoundControlWord = 0x8D2970, kSetControlWord = 0x8D3978;
const uint32_t kPrecisionBits = 0x300;

// The controller library's device types: {descriptor, count} records.
const uint32_t kPadDevices = 0x168634, kPadCount = 4, kOtherDevices = 0x1686E0;

// The ResourceFactory object, the word through which the game reaches it,
// and its class's and its base class's virtual tables.
const uint32_t kFactory = 0x8D2428, kFactoryWord = 0x4B8328;
const uint32_t kFactoryVtable = 0x184308, kBaseVtable = 0x1842C8;

// Single precision for the game's x87 work: the control word found is kept,
// the one set has the precision field cleared. The kit's x87 arithmetic is
// double whatever the field says, so results do not change.
void set_single_precision() {
    const uint16_t found = static_cast<uint16_t>(g_fp_control_word);
    wr16(kFoundControlWord, found);
    const uint16_t set = static_cast<uint16_t>(found & ~kPrecisionBits);
    wr16(kSetControlWord, set);
    g_fp_control_word = (g_fp_control_word & 0xFFFF0000u) | set;
}

}  // namespace

// Precision and sine table: eax = the end of the table's block.
void sub_000F89C0() {
    set_single_precision();
    core::fill_sine_table();
    g_eax = kTableEnd;
    vavodo_ret();
}

// Game start-up.
void sub_000F1110() {
    const uint32_t mark = g_esp;
    const uint32_t devices = vavodo_locals(16, 4);
    wr32(devices, kPadDevices);
    wr32(devices + 4, kPadCount);
    wr32(devices + 8, kOtherDevices);
    wr32(devices + 12, 0);
    vavodo_call_args(sub_0016989A, 0x000F1111, {2, devices});

    set_single_precision();
    core::fill_sine_table();

    vavodo_call(sub_000E3240, 0x000F1112);
    vavodo_call(sub_000E4160, 0x000F1113);
    vavodo_call(sub_000E06F0, 0x000F1114);

    // The resource factory's slot 1 with one argument, which it removes.
    wr32(kFactoryWord, kFactory);
    const uint32_t after = g_esp;
    vavodo_push32(0);
    vavodo_vcall(kFactory, 4, 0x000F1115);
    g_esp = after;

    vavodo_call(sub_000E56B0, 0x000F1116);
    vavodo_call(sub_000E4570, 0x000F1117);
    vavodo_call(sub_000E45C0, 0x000F1118);
    vavodo_call(sub_000E3BD0, 0x000F1119);
    vavodo_call(sub_000E3AC0, 0x000F111A);
    vavodo_call(sub_000E47E0, 0x000F111B);

    vavodo_call(sub_000E03B0, 0x000F111C);
    vavodo_call(sub_000E1880, 0x000F111D);
    vavodo_call(sub_0004B6E0, 0x000F111E);
    vavodo_call(sub_00036520, 0x000F111F);

    vavodo_call(sub_000E7B10, 0x000F1120);
    vavodo_call_cdecl(sub_000E73A0, 0x000F1121, {0});
    vavodo_call(sub_000E6FE0, 0x000F1122);
    vavodo_call(sub_000E6E00, 0x000F1123);
    vavodo_call(sub_000E6AE0, 0x000F1124);

    vavodo_call(sub_00046EA0, 0x000F1125);

    vavodo_call_cdecl(sub_000E7340, 0x000F1126, {1});
    vavodo_call(sub_000E7230, 0x000F1127);
    vavodo_call(sub_000E82E0, 0x000F1128);

    vavodo_call(sub_00020010, 0x000F1129);
    vavodo_call(sub_000E9510, 0x000F112A);

    vavodo_locals_release(mark);
    vavodo_jump(sub_000E9050);
}

// ResourceFactory constructor (this in ecx): eax = this.
void sub_000F1090() {
    wr32(g_ecx, kFactoryVtable);
    g_eax = g_ecx;
    vavodo_ret();
}

// ResourceFactory destructor body (this in ecx).
void sub_000F10A0() {
    const uint32_t self = g_ecx;
    wr32(self, kFactoryVtable);
    g_ecx = self;
    vavodo_call(sub_000D3BA0, 0x000F10A1);
    wr32(self, kBaseVtable);
    vavodo_ret();
}

// Base class destructor body (this in ecx).
void sub_000F1060() {
    wr32(g_ecx, kBaseVtable);
    vavodo_ret();
}

namespace {

// A deleting destructor (this in ecx; flags): the body, then the C runtime's
// delete when bit 0 is set; eax = this; pops 4.
void deleting_destructor(vavodo_fn body, uint32_t body_return, uint32_t delete_return) {
    const uint32_t self = g_ecx, flags = vavodo_arg(0);
    g_ecx = self;
    vavodo_call(body, body_return);
    if (flags & 1) vavodo_call_cdecl(sub_000FFDE6, delete_return, {self});
    g_eax = self;
    vavodo_ret(4);
}

}  // namespace

void sub_000F10F0() {
    deleting_destructor(sub_000F10A0, 0x000F10F1, 0x000F10F2);
}

void sub_000F1070() {
    deleting_destructor(sub_000F1060, 0x000F1071, 0x000F1072);
}
