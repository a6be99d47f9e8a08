// The per-frame steps of a playing scene's cast members and objects: the
// cast step moves a member's motion record along its position and rotation
// tracks by the mode fields of its flags, runs the motion step and applies
// the tint; the object step places an object from its two tracks through its
// virtual methods.
#include "guest/objects/cutscene_layout.h"
#include "runtime/vavodo.h"

using namespace cutscene;

namespace {

const uint32_t kHeadingFactor = 0x001D9960;  // f32: third angle to the motion record's heading unit
const uint32_t kTintBlend = 0x3E4CCCCD;      // 0.2f, an immediate of the tint call

// Cast entry fields besides the layout's.
const uint32_t kCastPositionKeys = kCastPositionTrack + 0x18;   // key list address, 0 when run out
const uint32_t kCastRotationKeys = kCastOrientationTrack + 0x18;
const uint32_t kTintObject = kCastAttached;
const uint32_t kModeIdle = 1, kModeFollow = 2, kModeKeyed = 3;

// Character fields and slots.
const uint32_t kAnimationNode = 0x3D8;  // +984
const uint32_t kFirstFrameWork = 0x3F8;  // +1016
const uint32_t kSlotFirstFrame = 0x04;
const uint32_t kSlotSettle = 0x6C;

// Object entry fields and object slots.
const uint32_t kObjectEntryObject = 0x04;
const uint32_t kObjectPositionTrack = 0x0C;
const uint32_t kObjectPosition = 0x2C;  // x, y, z
const uint32_t kObjectRotationTrack = 0x3C;
const uint32_t kObjectRotation = 0x5C;  // four floats
const uint32_t kSlotPlace = 0x28;
const uint32_t kSlotTurn = 0x2C;

// The cast step's frame once edi is saved: [esp] edi, [esp+4] esi, [esp+8]
// ebx, 32 bytes of locals from [esp+12] (the key or rotation at +0, the three
// angles at +16), the return address at [esp+44], dt at [esp+48] and the
// first-frame flag at [esp+52].
const uint32_t kLocals = 12, kKey = kLocals, kAngles = kLocals + 16;
const uint32_t kDt = 48, kFirstFrame = 52;

uint32_t mode_of(uint32_t flags, uint32_t shift) {
    return (flags >> shift) & 7;
}

// The third angle of the rotation at esp + kKey times the module factor, as
// the x87 product rounded where it is stored as the argument.
uint32_t heading_from_rotation(uint32_t ra) {
    g_ecx = g_esp + kKey;
    vavodo_call_args(sub_000F8850, ra, {g_esp + kAngles});
    const double product = static_cast<double>(rdf(g_esp + kAngles + 8)) * static_cast<double>(rdf(kHeadingFactor));
    return vavodo_bits(vavodo_f32(product));
}

}  // namespace

// Cast step, with its seven entries (state as each label's comment gives it;
// esi the entry throughout, edi the caller's: the scene update keeps the time
// step's bits there).
static void body_00018D80(int at) {
    switch (at) {
    case 0: break;
    case 1: goto position_test;
    case 2: goto keyed_with_key;
    case 3: goto value_area;
    case 4: goto value_area_addressed;
    case 5: goto first_frame_work;
    case 6: goto rotation_idle;
    case 7: goto tint_call;
    }
    g_esp -= 32;
    vavodo_push32(g_ebx);
    vavodo_push32(g_esi);
    g_esi = g_ecx;
    g_eax = rd32(g_esi + kCastFlags) >> 3;
    // eax the flags >> 3; ebx and esi saved, edi not yet.
    VAVODO_LABEL(0x00018D90);
position_test:
    g_ecx = g_eax & 7;
    vavodo_push32(g_edi);
    if (g_ecx == kModeKeyed) {
        g_ecx = g_esi + kCastPositionTrack;
        vavodo_call_args(sub_0001D440, 0x00018D81, {rd32(g_esp + kDt)});
        g_ecx = g_esi + kCastPositionTrack;
        vavodo_call_args(sub_0001CD00, 0x00018D82, {g_esp + kKey});
        if ((g_eax & 0xFF) != 0) {
            // The key in the locals at esp + 12 .. esp + 24.
            VAVODO_LABEL(0x00018DBB);
        keyed_with_key:
            const uint32_t run = (rd32(g_esi + kCastFlags) >> 1) & 1;
            g_ecx = g_esi + kCastWalk;
            vavodo_call_args(sub_0001C5A0, 0x00018D83,
                             {rd32(g_esp + kKey), rd32(g_esp + kKey + 4), rd32(g_esp + kKey + 8),
                              rd32(g_esp + kKey + 12), run});
        } else if (rd32(g_esi + kCastPositionKeys) == 0) {
            wr32(g_esi + kCastFlags, (rd32(g_esi + kCastFlags) & ~0x38u) | (kModeIdle << 3));
        }
    } else if (g_ecx == kModeFollow) {
        g_ecx = g_esi + kCastPositionTrack;
        vavodo_call_args(sub_0001D440, 0x00018D84, {rd32(g_esp + kDt)});
        g_esp -= 16;
        g_ecx = rd32(g_esi + kCastPositionValue);
        // esp lowered 16 for the value, ecx its first word.
        VAVODO_LABEL(0x00018E16);
    value_area:
        g_eax = g_esp;
        // And eax the area.
        VAVODO_LABEL(0x00018E18);
    value_area_addressed:
        wr32(g_eax, g_ecx);
        wr32(g_eax + 4, rd32(g_esi + kCastPositionValue + 4));
        wr32(g_eax + 8, rd32(g_esi + kCastPositionValue + 8));
        wr32(g_eax + 12, rd32(g_esi + kCastPositionValue + 12));
        g_ecx = g_esi + kCastWalk;
        vavodo_call(sub_0001C580, 0x00018D85);
        if (rd8(g_esp + kFirstFrame) != 0 && rd32(g_esi + kCastObject) != 0) {
            {
                const uint32_t character = rd32(g_esi + kCastObject);
                const uint32_t after = g_esp;
                vavodo_push32(0);
                vavodo_vcall(character, kSlotFirstFrame, 0x00018D86);
                g_esp = after;
                g_ecx = rd32(g_esi + kCastObject);
                g_eax = g_ecx + kAnimationNode;
            }
            // ecx the character, eax the character + 984.
            VAVODO_LABEL(0x00018E57);
        first_frame_work:
            if (rd32(g_eax + (kFirstFrameWork - kAnimationNode)) != 0) {
                vavodo_vcall(g_ecx, kSlotSettle, 0x00018D87);
                g_ecx = rd32(g_esi + kCastObject);
                vavodo_call(sub_000181A0, 0x00018D88);
                if (g_eax != 0) {
                    wr8(g_esp + kFirstFrame, 1);
                    g_ecx = rd32(g_esi + kCastObject);
                    vavodo_call_cdecl(sub_00042F40, 0x00018D89, {g_edi, g_esp + kFirstFrame, 0});
                }
            }
        }
    }

    switch (mode_of(rd32(g_esi + kCastFlags), 6)) {
    case kModeFollow:
        g_ecx = g_esi + kCastOrientationTrack;
        vavodo_call_args(sub_0001D0C0, 0x00018D8A, {rd32(g_esp + kDt)});
        for (uint32_t i = 0; i < 16; i += 4) wr32(g_esp + kKey + i, rd32(g_esi + kCastOrientationValue + i));
        {
            const uint32_t heading = heading_from_rotation(0x00018D8B);
            g_ecx = g_esi + kCastWalk;
            vavodo_call_args(sub_0001C4B0, 0x00018D8C, {heading});
        }
        break;
    case kModeKeyed:
        g_ecx = g_esi + kCastOrientationTrack;
        vavodo_call_args(sub_0001D0C0, 0x00018D8D, {rd32(g_esp + kDt)});
        g_ecx = g_esi + kCastOrientationTrack;
        vavodo_call_args(sub_0001CD50, 0x00018D8E, {g_esp + kKey});
        if ((g_eax & 0xFF) != 0) {
            const uint32_t heading = heading_from_rotation(0x00018D8F);
            g_ecx = g_esi + kCastWalk;
            vavodo_call_args(sub_0001C600, 0x00018D90, {heading});
        } else if (rd32(g_esi + kCastRotationKeys) == 0) {
            g_eax = rd32(g_esi + kCastFlags) & ~0x1C0u;
            // eax the flags with the rotation mode cleared.
            VAVODO_LABEL(0x00018EE9);
        rotation_idle:
            wr32(g_esi + kCastFlags, g_eax | (kModeIdle << 6));
        }
        break;
    default: break;
    }

    vavodo_fpush(static_cast<double>(rdf(g_esp + kDt)));
    vavodo_call(sub_000FF7BC, 0x00018D91);
    g_ecx = g_esi + kCastWalk;
    vavodo_call_args(sub_0001C840, 0x00018D92, {g_eax});

    if (rd32(g_esi + kCastTint) != 0 && rd32(g_esi + kTintObject) != 0) {
        g_eax = rd32(g_esi + kTintObject);
        g_ecx = rd32(g_esi + kCastTint);
        // eax the tint object, ecx the colour.
        VAVODO_LABEL(0x00018F5D);
    tint_call:
        vavodo_call_cdecl(sub_00024500, 0x00018D93, {g_eax, g_ecx, kTintBlend, rd32(g_esi + kCastTintAmount)});
    }

    g_edi = vavodo_pop32();
    g_esi = vavodo_pop32();
    g_ebx = vavodo_pop32();
    g_esp += 32;
    vavodo_ret(8);
}

// ecx the cast entry; (dt, first-frame flag): pops 8.
void sub_00018D80() {
    body_00018D80(0);
}
void sub_00018D90() {
    body_00018D80(1);
}
void sub_00018DBB() {
    body_00018D80(2);
}
void sub_00018E16() {
    body_00018D80(3);
}
void sub_00018E18() {
    body_00018D80(4);
}
void sub_00018E57() {
    body_00018D80(5);
}
void sub_00018EE9() {
    body_00018D80(6);
}
void sub_00018F5D() {
    body_00018D80(7);
}

// ecx the object entry; (dt): places the object from its tracks; pops 4.
void sub_000197F0() {
    const uint32_t entry = g_ecx;
    const uint32_t dt = vavodo_arg(0);
    vavodo_frame f{};
    f.saves[0] = VAVODO_SAVE_ESI;
    f.local_bytes = 0x60;
    f.align16 = 1;
    vavodo_frame_enter(&f);
    const uint32_t matrix = f.local(0), rotation = f.local(0x40), turn = f.local(0x50);
    g_esi = entry;
    g_ecx = entry + kObjectPositionTrack;
    vavodo_call_args(sub_0001D440, 0x000197F1, {dt});
    g_ecx = entry + kObjectRotationTrack;
    vavodo_call_args(sub_0001D0C0, 0x000197F2, {dt});
    const uint32_t object = rd32(entry + kObjectEntryObject);
    {
        const uint32_t after = g_esp;
        vavodo_push32(rd32(entry + kObjectPosition + 8));
        vavodo_push32(rd32(entry + kObjectPosition + 4));
        vavodo_push32(rd32(entry + kObjectPosition));
        vavodo_vcall(object, kSlotPlace, 0x000197F3);
        g_esp = after;
    }
    for (uint32_t i = 0; i < 16; i += 4) wr32(rotation + i, rd32(entry + kObjectRotation + i));
    g_ecx = rotation;
    vavodo_call_args(sub_000F8080, 0x000197F4, {matrix});
    g_ecx = matrix;
    vavodo_call_args(sub_00034CE0, 0x000197F5, {turn});
    {
        const uint32_t after = g_esp;
        vavodo_push32(rd32(turn + 8));
        vavodo_push32(rd32(turn + 4));
        vavodo_push32(rd32(turn));
        vavodo_vcall(rd32(entry + kObjectEntryObject), kSlotTurn, 0x000197F6);
        g_esp = after;
    }
    vavodo_frame_leave(&f, 4);
}
