// The camera object: constructor, set-up of its embedded camera, the path
// and corner stores the level factory calls, the switch of the view to it,
// the parameter setters of the factory and the script commands, and the
// Entity accessors that sit among the camera routines.
#include "guest/cameras/camera_object.h"
#include "guest/cameras/camera_steps.h"
#include "runtime/vavodo.h"

using namespace cameras;

namespace {

using O = CameraObject;
using E = EntityFields;

// One setter: its stack value stored at `offset` of the object, 4 or 1
// bytes; eax the value (al alone for a byte); pops 4.
void store_parameter(uint32_t offset, uint32_t width) {
    const uint32_t object = g_ecx, value = vavodo_arg(0);
    if (width == 1) {
        wr8(object + offset, uint8_t(value));
        vavodo_set_al(uint8_t(value));
    } else {
        wr32(object + offset, value);
        g_eax = value;
    }
    vavodo_ret(4);
}

// A path append (x, y, z): the point (x, y, z, 1.0) goes to the path at
// `path` of the object (a full path ignores it); pops 12.
void append_point(uint32_t path, uint32_t ra) {
    const uint32_t object = g_ecx, x = vavodo_arg(0), y = vavodo_arg(1), z = vavodo_arg(2);
    const uint32_t mark = g_esp;
    const uint32_t point = vavodo_locals(16, 16);
    wr32(point, x);
    wr32(point + 4, y);
    wr32(point + 8, z);
    wrf(point + 12, 1.0f);
    g_ecx = object + path;
    vavodo_call_args(sub_00061360, ra, {point});
    vavodo_locals_release(mark);
    g_ecx = object;
    vavodo_ret(12);
}

}  // namespace

// Constructor: ecx the new object; eax = the object.
void sub_000611E0() {
    const uint32_t object = g_ecx;
    vavodo_call(sub_0008CF70, 0x000611E1);
    for (uint32_t o : {O::kType, O::kTransitionKind, O::kShotParameter}) wr32(object + o, 0xFFFFFFFFu);
    wr32(object + game_object::kClassFlags, rd32(object + game_object::kClassFlags) | game_object::class_flag::kCamera);
    wr32(object + O::kOperations, O::kOperationTable);
    wrf(object + O::kTransitionTime, 3.0f);
    g_ecx = object;
    g_eax = object;
    vavodo_ret();
}

// Set-up (type): ecx the object; pops 4. The embedded camera initialised
// and typed, its home vectors from the object's position and rotation.
void sub_00060E90() {
    const uint32_t object = g_ecx, type = vavodo_arg(0), camera = object + O::kCamera;
    wr32(object + O::kType, type);
    g_ecx = camera;
    vavodo_call(sub_00060A00, 0x00060E91);
    g_ecx = camera;
    vavodo_call_args(sub_00060E40, 0x00060E92, {type});
    copy_vec(camera + Camera::kHomeEye, object + game_object::kPosition);
    copy_vec(camera + Camera::kHomeRotation, object + game_object::kAngles);
    wr32(camera + Camera::kOwner, object);
    g_ecx = object;
    vavodo_ret(4);
}

void sub_00060F70() { append_point(O::kRailPath, 0x00060F71); }
void sub_00060FB0() { append_point(O::kEyePath, 0x00060FB1); }
void sub_00060FF0() { append_point(O::kTargetPath, 0x00060FF1); }

// Corner store (index, x, y, z): ecx an array of vectors; pops 16; eax =
// the entry. The factory passes the four rail corners' indexes only.
void sub_000614A0() {
    const uint32_t entry = g_ecx + 16 * vavodo_arg(0);
    wr32(entry, vavodo_arg(1));
    wr32(entry + 4, vavodo_arg(2));
    wr32(entry + 8, vavodo_arg(3));
    wrf(entry + 12, 1.0f);
    g_eax = entry;
    vavodo_ret(16);
}

// Switch the active view to this object at its camera's eye area: ecx the
// object; eax as the immediate switch leaves it.
void sub_000611B0() {
    const uint32_t object = g_ecx;
    const uint32_t view = rd32(kViewWord);
    if (view == 0) {
        // The player's record is 0 when its allocation failed at level start:
        // there is no view to switch.
        VAVODO_LOG_ONCE("[CAMERA] no camera record: the camera object's switch is skipped\n");
        g_eax = 0;
        vavodo_ret();
        return;
    }
    g_ecx = view;
    vavodo_call_args(sub_00069070, 0x000611B1, {object, rd32(object + O::kEyeArea)});
    vavodo_ret();
}

// (one dword, not read): ecx the entity; pops 4. Clears flag 0x8.
void sub_00061220() {
    wr32(g_ecx + game_object::kFlags, rd32(g_ecx + game_object::kFlags) & ~game_object::flag::kClearedByStep);
    vavodo_ret(4);
}

// The Entity accessors: ecx the entity.
void sub_00061230_gen() {
    g_eax = g_ecx + E::kMember;
    vavodo_ret();
}
void sub_00061240_gen() {
    g_eax = rd32(g_ecx + E::kHitPoints);
    vavodo_ret();
}
void sub_00061250_gen() {
    g_eax = vavodo_arg(0);
    wr32(g_ecx + E::kHitPoints, g_eax);
    vavodo_ret(4);
}
void sub_00061260_gen() {
    g_eax = int32_t(rd32(g_ecx + E::kHitPoints)) > 0 ? 1 : 0;
    vavodo_ret();
}
void sub_00061270_gen() {
    g_eax = rd32(g_ecx + E::kMaxHitPoints);
    vavodo_ret();
}

// The parameter setters: ecx the object; (value); pops 4.
void sub_00060F50() { store_parameter(0x3D4, 4); }
void sub_00060F60() { store_parameter(0x3D8, 4); }
void sub_00061030() { store_parameter(0x3EC, 4); }
void sub_00061040() { store_parameter(0x3F0, 4); }
void sub_00061050() { store_parameter(0x3F4, 4); }
void sub_00061060() { store_parameter(0x3F8, 4); }
void sub_00061070() { store_parameter(0x3FC, 4); }
void sub_00061080() { store_parameter(0x400, 4); }
void sub_00061090() { store_parameter(0x404, 4); }
void sub_000610A0() { store_parameter(0x408, 4); }
void sub_000610B0() { store_parameter(0x40C, 4); }
void sub_000610C0() { store_parameter(0x410, 4); }
void sub_000610D0() { store_parameter(0x414, 4); }
void sub_000610E0() { store_parameter(0x418, 4); }
void sub_000610F0() { store_parameter(0x41C, 4); }
void sub_00061100() { store_parameter(0x420, 4); }
void sub_00061110() { store_parameter(0x424, 4); }
void sub_00061120() { store_parameter(0x428, 4); }
void sub_00061130() { store_parameter(0x42C, 4); }
void sub_00061140() { store_parameter(0x430, 4); }
void sub_00061150() { store_parameter(0x434, 4); }
void sub_00061160() { store_parameter(0x438, 4); }
void sub_00061170() { store_parameter(0x43C, 4); }
void sub_00061180() { store_parameter(0x440, 1); }
void sub_00061190() { store_parameter(0x441, 1); }
void sub_000611A0() { store_parameter(0x442, 1); }
void sub_000611D0() { store_parameter(0x443, 1); }
