// The Camera record: initialisation, the type switch with its parameter
// block, phase state and behaviour list, the list walk and the per-entry
// handler call, the direct eye setter, the subject lookup and the end of a
// timed shot.
#include "guest/cameras/camera.h"
#include "guest/spawning/game_object.h"
#include "runtime/vavodo.h"

using namespace cameras;

namespace {

void clear_entry(uint32_t entry) {
    wr32(entry, 0);
    wr32(entry + Behaviour::kHandler, 0);
}

// The player character's heading, and the image floats of the start angle.
constexpr uint32_t kAngleScale = 0x0018AC34, kAngleUnit = 0x00172364;
constexpr uint32_t kPlayerMember = 0x494, kMemberObject = 0x98;

}  // namespace

// Clear entry: ecx the entry.
void sub_00060060() {
    clear_entry(g_ecx);
    vavodo_ret();
}

// Initialise: ecx the record; eax = the record. The type is left for the
// caller's set-type.
void sub_00060A00() {
    const uint32_t camera = g_ecx;
    for (uint32_t i = 0; i < Behaviour::kMax; i++) clear_entry(behaviour_entry(camera, i));
    wr32(camera + Camera::kBehaviourCount, 0);
    g_ecx = camera + Camera::kRail + CameraRail::kCorners;
    vavodo_call(sub_00061460, 0x00060A01);
    g_ecx = camera + Camera::kRail + CameraRail::kPath;
    vavodo_call(sub_00061280, 0x00060A02);
    g_ecx = camera + Camera::kEyePath;
    vavodo_call(sub_000613D0, 0x00060A03);
    g_ecx = camera + Camera::kTargetPath;
    vavodo_call(sub_000613D0, 0x00060A04);
    for (uint32_t field : {Camera::kConeAngle, Camera::kFixedPitch, Camera::kFixedYaw, Camera::kEyeArea,
                           Camera::kSubjectId, Camera::kSubject, Camera::kA64, Camera::kA6C, Camera::kAF8,
                           Camera::kOwner, Camera::kPhaseObject, Camera::kAnchorObject, Camera::kPhaseTime,
                           Camera::kPhaseLength})
        wr32(camera + field, 0);
    wr8(camera + Camera::kCombatFraming, 0);
    wr8(camera + Camera::kShotOver, 0);
    wr32(camera + Camera::kAFC, 0x41A00000);  // 20.0
    wr32(camera + Camera::kB00, 0x41F00000);  // 30.0
    wr32(camera + Camera::kB04, 0x41400000);  // 12.0
    g_eax = camera;
    vavodo_ret();
}

// Set type (type): ecx the record; pops 4. Discards the list and the phase
// state, then builds the type's list and its per-type state.
void sub_00060E40() {
    const uint32_t camera = g_ecx, type = vavodo_arg(0);
    wr32(camera + Camera::kType, type);
    wr8(camera + Camera::kShotOver, 0);
    wr32(camera + Camera::kPhaseTime, 0);
    wr32(camera + Camera::kPhaseLength, 0);
    for (uint32_t i = 0; i < Behaviour::kMax; i++) {
        g_ecx = behaviour_entry(camera, i);
        vavodo_call(sub_00060060, 0x00060E41);
    }
    wr32(camera + Camera::kBehaviourCount, 0);
    g_ecx = camera;
    vavodo_call(sub_00060AD0, 0x00060E42);
    g_ecx = camera;
    vavodo_call(sub_000600A0, 0x00060E43);
    vavodo_ret(4);
}

// Per-type state: ecx the record. The type's parameter block, then for the
// timed types the action their table word names.
void sub_000600A0() {
    const uint32_t camera = g_ecx, type = rd32(camera + Camera::kType);
    if (type > kLastType) {
        // The type comes from level data; a block past the table's 22 is not
        // the camera's, so the old block stays.
        VAVODO_LOG_ONCE("[CAMERA] type %u has no parameter block; the old one stays\n", type);
        vavodo_ret();
        return;
    }
    for (uint32_t w = 0; w < kTypeParamBytes / 4; w++)
        wr32(camera + Camera::kTypeParams + 4 * w, rd32(kTypeParamTable + kTypeParamBytes * type + 4 * w));
    if (type < 10) {
        vavodo_ret();
        return;
    }
    const uint32_t action = rd32(kPhaseActionTable + 4 * (type - 10));
    switch (action) {
    case 0x000600D0: {
        const uint32_t player = rd32(kPlayerWord);
        const double angle =
            double(rdf(player + game_object::kHeading)) - double(rdf(kAngleScale)) * double(rdf(kAngleUnit));
        wrf(camera + Camera::kPhaseAngle, vavodo_f32(angle));
        wr32(camera + Camera::kPhaseLength, 0x41200000);  // 10.0
        wr32(camera + Camera::kPhaseTime, 0);
        break;
    }
    case 0x000600F0:
        wr32(camera + Camera::kPhaseLength, 0x41200000);  // 10.0
        wr32(camera + Camera::kPhaseTime, 0);
        break;
    case 0x00060105: {
        wr32(camera + Camera::kPhaseTime, 0);
        wr32(camera + Camera::kPhaseLength, 0x40800000);  // 4.0
        const uint32_t player = rd32(kPlayerWord);
        uint32_t object = rd32(rd32(player + kPlayerMember) + kMemberObject);
        if (object != 0 && (rd32(object + game_object::kClassFlags) & 0x200) == 0) object = 0;
        wr32(camera + Camera::kPhaseObject, object);
        break;
    }
    case 0x00060148:
        wr32(camera + Camera::kPhaseLength, 0x40A00000);  // 5.0
        wr32(camera + Camera::kPhaseTime, 0);
        break;
    case 0x00060152:
        wr32(camera + Camera::kPhaseTime, 0);
        break;
    case 0x0006015C:
        break;
    default:
        vavodo_ijump(action);
        return;
    }
    vavodo_ret();
}

namespace {

// The list cases in type order: each case's guest address and its handlers.
struct ListCase {
    uint32_t address;
    uint8_t count;
    uint32_t handlers[10];
};

const ListCase kListCases[kLastType + 1] = {
    {0x00060AE2, 9, {0x00063230, 0x000661F0, 0x000662B0, 0x00063770, 0x000660F0, 0x000635D0, 0x00063360, 0x00063860, 0x00066780}},
    {0x00060B3D, 7, {0x00063230, 0x00063C30, 0x000641A0, 0x00064EF0, 0x00065020, 0x000670E0, 0x00066780}},
    {0x00060B84, 5, {0x00063230, 0x000662B0, 0x000661F0, 0x00063BC0, 0x00066780}},
    {0x00060BB7, 6, {0x00063230, 0x000661F0, 0x000662B0, 0x00063AE0, 0x000648B0, 0x00066780}},
    {0x00060BF4, 2, {0x00063C30, 0x00063C90}},
    {0x00060C09, 3, {0x00063230, 0x00063CF0, 0x00066780}},
    {0x00060C28, 1, {0x00063DB0}},
    {0x00060C33, 2, {0x00066370, 0x00066780}},
    {0x00060C48, 5, {0x00063AE0, 0x00064610, 0x00063AE0, 0x000648B0, 0x00066780}},
    {0x00060C7B, 4, {0x00064610, 0x00063BC0, 0x000648B0, 0x00066780}},
    {0x00060CA4, 1, {0x00063E90}},
    {0x00060CAF, 10, {0x00063AE0, 0x000648B0, 0x00063230, 0x000661F0, 0x000662B0, 0x00063770, 0x000660F0, 0x00065170, 0x000635D0, 0x00066780}},
    {0x00060D14, 2, {0x00066580, 0x00066780}},
    {0x00060D29, 3, {0x00063230, 0x00066780, 0x000657E0}},
    {0x00060D48, 4, {0x00065920, 0x00065920, 0x00066780, 0x000648B0}},
    {0x00060D71, 4, {0x00067340, 0x00067340, 0x00066780, 0x000648B0}},
    {0x00060D9A, 1, {0x000640D0}},
    {0x00060DA5, 1, {0x00064C10}},
    {0x00060DB0, 1, {0x00064D40}},
    {0x00060DBB, 1, {0x00065270}},
    {0x00060DC6, 1, {0x000654A0}},
    {0x00060DD1, 1, {0x000655F0}},
};

}  // namespace

// List build: ecx the record. The case the table word names appends its
// handlers in order; a type above 21 leaves the list empty.
void sub_00060AD0() {
    const uint32_t camera = g_ecx, type = rd32(camera + Camera::kType);
    if (type > kLastType) {
        vavodo_ret();
        return;
    }
    const uint32_t target = rd32(kListCaseTable + 4 * type);
    uint32_t call = 0;  // the placeholder return addresses count calls in case order
    for (const ListCase& c : kListCases) {
        if (c.address == target) {
            for (uint32_t h = 0; h < c.count; h++) {
                g_ecx = camera;
                vavodo_call_args(sub_00060780, 0x00060AD1 + call + h, {c.handlers[h]});
            }
            vavodo_ret();
            return;
        }
        call += c.count;
    }
    vavodo_ijump(target);
}

// Append (handler): ecx the record; pops 4; eax = the count before. A full
// list or a null handler changes nothing.
void sub_00060780() {
    const uint32_t camera = g_ecx, handler = vavodo_arg(0);
    const uint32_t count = rd32(camera + Camera::kBehaviourCount);
    // Unsigned, so a count gone negative is full rather than an index below the list.
    if (count < Behaviour::kMax && handler != 0) {
        const uint32_t entry = behaviour_entry(camera, count);
        wr32(entry, 0);
        wr32(entry + Behaviour::kHandler, handler);
        wr32(camera + Camera::kBehaviourCount, count + 1);
    }
    g_eax = count;
    vavodo_ret(4);
}

// Entry call (eye, target by value, out eye, out target, dt, camera): ecx
// the entry; pops 48; al the handler's. The handler gets the addresses of
// this call's own copies of eye and target and removes nothing.
void sub_00060070() {
    const uint32_t entry = g_ecx;
    const uint32_t eye = g_esp + 4, target = g_esp + 20;
    const uint32_t out_eye = vavodo_arg(8), out_target = vavodo_arg(9);
    const uint32_t dt = vavodo_arg(10), camera = vavodo_arg(11);
    for (uint32_t a : {camera, dt, out_target, out_eye, target, eye}) vavodo_push32(a);
    g_ecx = entry;
    vavodo_icall(rd32(entry + Behaviour::kHandler), 0x00060071);
    g_esp += 4 * HandlerArgs::kCount;
    vavodo_ret(48);
}

// List walk (eye, target by value, out eye, out target, dt): ecx the record;
// pops 44; al = 1. Each handler that answers nonzero hands its two outputs
// on; the scratch outputs persist across the steps.
void sub_000607C0() {
    const uint32_t camera = g_ecx;
    uint32_t e[4], t[4];
    for (uint32_t w = 0; w < 4; w++) {
        e[w] = vavodo_arg(w);
        t[w] = vavodo_arg(4 + w);
    }
    const uint32_t out_eye = vavodo_arg(8), out_target = vavodo_arg(9), dt = vavodo_arg(10);
    const uint32_t mark = g_esp;
    const uint32_t scratch = vavodo_locals(32, 4);
    const uint32_t scratch_eye = scratch, scratch_target = scratch + 16;
    for (uint32_t w = 0; w < 4; w++) wr32(scratch_eye + 4 * w, t[w]);
    for (uint32_t i = 0;; i++) {
        const uint32_t count = rd32(camera + Camera::kBehaviourCount);
        if (int32_t(i) >= int32_t(count)) break;
        if (i >= Behaviour::kMax) {
            VAVODO_LOG_ONCE("[CAMERA] behaviour count %d above the list's 16; the rest not run\n", int32_t(count));
            break;
        }
        g_ecx = behaviour_entry(camera, i);
        vavodo_call_args(sub_00060070, 0x000607C1,
                         {e[0], e[1], e[2], e[3], t[0], t[1], t[2], t[3], scratch_eye, scratch_target, dt, camera});
        if ((g_eax & 0xFF) != 0) {
            for (uint32_t w = 0; w < 4; w++) {
                e[w] = rd32(scratch_eye + 4 * w);
                t[w] = rd32(scratch_target + 4 * w);
            }
        }
    }
    vavodo_locals_release(mark);
    for (uint32_t w = 0; w < 4; w++) {
        wr32(out_eye + 4 * w, e[w]);
        wr32(camera + Camera::kEye + 4 * w, e[w]);
        wr32(out_target + 4 * w, t[w]);
        wr32(camera + Camera::kTarget + 4 * w, t[w]);
    }
    vavodo_set_al(1);
    vavodo_ret(44);
}

// Set eye (x, y, z, w): ecx the record; pops 16.
void sub_00060750() {
    const uint32_t camera = g_ecx;
    for (uint32_t w = 0; w < 4; w++) wr32(camera + Camera::kEye + 4 * w, vavodo_arg(w));
    vavodo_ret(16);
}

// Subject: ecx the record; eax the cached subject, or the object found for
// the subject id when its flag bit 0 is set (it is cached either way).
void sub_000609C0() {
    const uint32_t camera = g_ecx;
    uint32_t subject = rd32(camera + Camera::kSubject);
    if (subject == 0) {
        const uint32_t id = rd32(camera + Camera::kSubjectId);
        if (id != 0) {
            g_ecx = rd32(kSceneWord);
            vavodo_call_args(sub_000F2A50, 0x000609C1, {id});
            subject = g_eax;
            wr32(camera + Camera::kSubject, subject);
            // An id that names no object (level data) finds nothing.
            if (subject != 0 && (rd32(subject + game_object::kClassFlags) & 1) == 0) subject = 0;
        }
    }
    g_eax = subject;
    vavodo_ret();
}

// End of a timed shot: ecx the record; al nonzero but for type 0. Types 10
// and 17..21 mark the shot over once; 17..21 also pop the camera stack and
// clear the fixed-step word through the frame clock's restart.
void sub_00060710() {
    const uint32_t camera = g_ecx;
    const uint8_t over = rd8(camera + Camera::kShotOver);
    if (over != 0) {
        vavodo_set_al(over);
        vavodo_ret();
        return;
    }
    const uint32_t type = rd32(camera + Camera::kType);
    if (type == 10) {
        wr8(camera + Camera::kShotOver, 1);
        vavodo_set_al(10);
        vavodo_ret();
        return;
    }
    if (type >= 17 && type <= 21) {
        wr8(camera + Camera::kShotOver, 1);
        g_ecx = rd32(kViewWord);
        vavodo_call_args(sub_00068D30, 0x00060711, {1, 0x3FC00000, 0xFFFFFFFFu});  // kind 1, 1.5, area -1
        vavodo_jump(sub_000E3600);
        return;
    }
    vavodo_set_al(uint8_t(type));
    vavodo_ret();
}
