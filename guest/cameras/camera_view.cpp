// The camera view's per-frame update: the transition or the current
// camera's list, the shake on the target, the heading, the eye's area and
// the next queued switch; and the queue's pop and reset.
#include "guest/cameras/camera.h"
#include "guest/cameras/camera_steps.h"
#include "runtime/vavodo.h"

using namespace cameras;

namespace {

using V = CameraView;
using Q = SwitchQueue;

constexpr uint32_t kZero = 0x0018AC58, kDrop = 0x00172554;
constexpr uint32_t kNoShakeByte = 0x63;

using Query = CollisionQuery;

void clear_query(uint32_t query) {
    for (uint32_t w = 0; w < Query::kBytes; w += 4) wr32(query + w, 0);
    wr32(query + Query::kObjectMask, 0xFFFFFFFFu);
}

// Pops the entry at the read index into (object, area); false when empty
// or when the read index lies outside the 32 entries (refused, reported).
bool pop_switch(uint32_t queue, uint32_t& object, uint32_t& area) {
    const int32_t count = int32_t(rd32(queue + Q::kCount));
    if (count == 0) return false;
    const uint32_t read = rd32(queue + Q::kRead);
    if (read >= Q::kSlots) {
        VAVODO_LOG_ONCE("[CAMERA] switch queue read index %u refused (32 entries)\n", read);
        return false;
    }
    object = rd32(queue + Q::kEntryBytes * read);
    area = rd32(queue + Q::kEntryBytes * read + 4);
    wr32(queue + Q::kRead, read + 1 == Q::kSlots ? 0 : read + 1);
    wr32(queue + Q::kCount, uint32_t(count - 1));
    return true;
}

}  // namespace

// Per-frame update (dt): ecx the view; pops 4.
void sub_00068DC0_gen() {
    const uint32_t view = g_ecx;
    if (view == 0) {
        // The player's record is 0 when its allocation failed at level start.
        VAVODO_LOG_ONCE("[CAMERA] no camera record: the view update is skipped\n");
        vavodo_ret(4);
        return;
    }
    uint32_t dt = vavodo_arg(0);
    if (rd32(kFixedStepFlag) != 0) dt = rd32(kFixedStep);
    copy_vec(view + V::kPrevEye, view + V::kEye);
    copy_vec(view + V::kPrevTarget, view + V::kTarget);
    wr32(view + V::kPrevHeading, rd32(view + V::kHeading));
    const uint32_t mark = g_esp;
    const uint32_t locals = vavodo_locals(64, 16);
    const uint32_t eye = locals, target = locals + 16, out_eye = locals + 32, out_target = locals + 48;
    copy_vec(eye, view + V::kEye);
    copy_vec(target, view + V::kTarget);
    const uint32_t transition = view + V::kTransition;
    if (rd8(transition + CameraTransition::kActive) != 0) {
        g_ecx = transition;
        vavodo_call_args(sub_00061EF0, 0x00068DC1, {dt});
        copy_vec(eye, transition + CameraTransition::kEye);
        copy_vec(target, transition + CameraTransition::kTarget);
        wr32(view + V::kWantedFov, rd32(transition + CameraTransition::kFieldOfView));
        if (rd8(transition + CameraTransition::kFinished) != 0) {
            g_ecx = view;
            vavodo_call(sub_00067E50, 0x00068DC2);
        }
    }
    if (rd8(transition + CameraTransition::kActive) == 0) {
        const uint32_t camera = rd32(view + V::kCurrent);
        g_ecx = camera;
        vavodo_call_args(sub_000607C0, 0x00068DC3,
                         {rd32(eye), rd32(eye + 4), rd32(eye + 8), rd32(eye + 12), rd32(target), rd32(target + 4),
                          rd32(target + 8), rd32(target + 12), out_eye, out_target, dt});
        if ((g_eax & 0xFF) != 0) {
            copy_vec(eye, out_eye);
            copy_vec(target, out_target);
            if (int32_t(rd32(view + V::kArea)) == -1) {
                g_ecx = view;
                vavodo_call(sub_00068410, 0x00068DC4);
            }
            if (rd8(view + V::kFirstResult) != 0) {
                wr8(view + V::kSettled, 1);
                wr8(view + V::kFirstResult, 0);
            }
            if (rd8(view + V::kSettled) == 0) wr8(view + V::kFirstResult, 1);
        }
        const float fov = rdf(camera + Camera::kFieldOfView);
        if (!(fov == rdf(view + V::kAppliedFov))) wrf(view + V::kWantedFov, fov);
    }
    copy_vec(view + V::kEye, eye);
    copy_vec(view + V::kTarget, target);
    g_ecx = view;
    vavodo_call_args(sub_00068660, 0x00068DC5, {view + V::kTarget});
    const float dx = vavodo_f32(double(rdf(view + V::kEye)) - rdf(view + V::kTarget));
    const float dy = vavodo_f32(double(rdf(view + V::kTarget + 4)) - rdf(view + V::kEye + 4));
    vavodo_call_cdecl(sub_000189F0, 0x00068DC6, {vavodo_bits(dx), vavodo_bits(dy)});
    wrf(view + V::kHeading, vavodo_f32(vavodo_fpop()));
    g_ecx = view;
    vavodo_call(sub_000684C0, 0x00068DC7);
    uint32_t object = 0, area = 0;
    if (rd8(transition + CameraTransition::kFinished) != 0 && pop_switch(view + V::kSwitchQueue, object, area)) {
        g_ecx = view;
        vavodo_call_args(sub_00068A60, 0x00068DC8, {object, area});
    }
    vavodo_locals_release(mark);
    g_ecx = rd32(view + V::kCurrent);
    vavodo_call(sub_00060960, 0x00068DC9);
    vavodo_ret(4);
}

// Target with the shake (out): ecx the view; pops 4; eax = out. The shake
// steps first; its offset is added unless in cutscene mode or the camera's
// byte +0x63 says no shake.
void sub_00068660() {
    const uint32_t view = g_ecx, out = vavodo_arg(0);
    vavodo_call(sub_000617F0, 0x00068661);
    const uint32_t camera = rd32(view + V::kCurrent);
    const bool plain = camera != 0 && (rd8(view + V::kCutsceneMode) != 0 ||
                                       !(double(rd8(camera + kNoShakeByte)) == double(rdf(kZero))));
    for (uint32_t w = 0; w < 16; w += 4) {
        const float t = rdf(view + V::kTarget + w);
        wrf(out + w, plain ? t : vavodo_f32(double(t) + rdf(Shake::kOffset + w)));
    }
    g_eax = out;
    vavodo_ret(4);
}

// Keep the eye's area current: ecx the view.
void sub_000684C0() {
    const uint32_t view = g_ecx;
    if (rd8(view + V::kCutsceneMode) != 0) {
        vavodo_call(sub_00017630, 0x000684C1);
        const uint32_t answer = g_eax;
        if (answer != rd32(view + V::kCutsceneArea)) {
            wr32(view + V::kCutsceneArea, answer);
            if (answer != 0xFFFFFFFFu) wr32(view + V::kArea, answer);
            vavodo_ret();
            return;
        }
    }
    if (int32_t(rd32(view + V::kArea)) == -1) {
        g_ecx = view;
        vavodo_call(sub_00068410, 0x000684C2);
        vavodo_ret();
        return;
    }
    const uint32_t mark = g_esp;
    const uint32_t query = vavodo_locals(Query::kBytes, 16);
    clear_query(query);
    copy_vec(query + Query::kStart, view + V::kPrevEye);
    copy_vec(query + Query::kEnd, view + V::kEye);
    for (uint32_t w = 0; w < 16; w += 4)
        wrf(query + Query::kDelta + w, vavodo_f32(double(rdf(view + V::kEye + w)) - rdf(view + V::kPrevEye + w)));
    vavodo_call_cdecl(sub_00043B00, 0x000684C3, {rd32(view + V::kArea), query});
    if (rd32(query + Query::kFlags) & 1) wr32(view + V::kArea, rd32(query + Query::kArea));
    vavodo_locals_release(mark);
    vavodo_ret();
}

// Area under the eye: ecx the view; eax = the area found or 0.
void sub_00068410() {
    const uint32_t view = g_ecx;
    const uint32_t mark = g_esp;
    const uint32_t query = vavodo_locals(Query::kBytes, 16);
    clear_query(query);
    copy_vec(query + Query::kStart, view + V::kEye);
    wr32(query + Query::kEnd, rd32(view + V::kEye));
    wr32(query + Query::kEnd + 4, rd32(view + V::kEye + 4));
    wrf(query + Query::kEnd + 8, vavodo_f32(double(rdf(view + V::kEye + 8)) - rdf(kDrop)));
    wr32(query + Query::kEnd + 12, 0x3F800000);    // 1.0
    wr32(query + Query::kDelta + 8, 0xC47A0000);   // -1000.0
    wr32(query + Query::kDelta + 12, 0x3F800000);
    vavodo_call_cdecl(sub_00044760, 0x00068411, {query});
    const uint32_t area = (rd32(query + Query::kFlags) & 1) ? rd32(query + Query::kArea) : 0;
    wr32(view + V::kArea, area);
    vavodo_locals_release(mark);
    g_eax = area;
    vavodo_ret();
}

// Pop a queued switch (out object, out area): ecx the queue; pops 8; eax =
// the new read index, 0 when empty.
void sub_00068CD0() {
    const uint32_t queue = g_ecx, out_object = vavodo_arg(0), out_area = vavodo_arg(1);
    uint32_t object = 0, area = 0;
    if (pop_switch(queue, object, area)) {
        wr32(out_object, object);
        wr32(out_area, area);
        g_eax = rd32(queue + Q::kRead);
    } else {
        g_eax = 0;
    }
    vavodo_ret(8);
}

// Empty the queue: ecx the queue.
void sub_00067D20() {
    empty_switch_queue(g_ecx);
    vavodo_ret();
}
