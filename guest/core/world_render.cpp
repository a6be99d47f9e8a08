// The play screen's two draws of the world-step record (the full per-frame
// render and the lighter scene draw) with their shared frame preparation,
// the record's end-state setter, and the constructor of the actor kind that
// is built in place.
#include "guest/core/placement.h"

namespace {

const uint32_t kFrameMs = 0x4B8B98;
const uint32_t kTargetPass = 0x8D24DD, kPlayer = 0x43B15C, kTargetTable = 0x41F428, kTargetObjects = 0x41F430;
const uint32_t kRenderView = 0x2090, kEndState = 0x4808;
const uint32_t kMarkBegin = 0x000E6080, kMarkPhase = 0x000E60B0, kMarkEnd = 0x000E6AC0;

// The frame length in whole milliseconds, truncated under a chop control
// word (restored after) and limited to 100 as an unsigned number, so a
// negative, huge or NaN length also gives 100.
uint32_t frame_ms() {
    const uint32_t saved = g_fp_control_word;
    g_fp_control_word = saved | 0x0C00;
    const uint32_t ms = static_cast<uint32_t>(vavodo_fist32(rdf(kFrameMs)));
    g_fp_control_word = saved;
    return ms < 100 ? ms : 100;
}

// The player's target record: its active step, then four draws of each of
// its listed objects' sub-records.
void draw_target_record(uint32_t record, uint32_t ms) {
    const uint32_t view = record + kRenderView;
    g_ecx = kTargetTable;
    vavodo_call_args(sub_0005CC70, 0x000F1314, {rd32(rd32(kPlayer) + 0x2EC)});
    const uint32_t target = g_eax;
    if (!target) return;
    g_ecx = target;
    vavodo_call(sub_0005C940, 0x000F1315);
    if (g_eax & 0xFF) {
        g_ecx = target;
        vavodo_call_args(sub_0005CC90, 0x000F1316, {ms, view});
    }
    const uint32_t one = vavodo_bits(1.0f);
    for (int32_t w = 0; w < static_cast<int32_t>(rd32(target + 0x44)); w++) {
        const uint32_t i = rd32(target + 4 * static_cast<uint32_t>(w));
        const uint32_t object = rd32(kTargetObjects + 4 * i);
        for (uint32_t k = 0; k < 4; k++) {
            g_ecx = object + 0x38 + 80 * k;
            g_eax = i;
            vavodo_call_args(sub_00093520, 0x000F1317, {view, one, static_cast<uint32_t>(w), one, one});
        }
    }
}

}  // namespace

// ecx the record; (mode: 0 from the full render, 1 from the scene draw):
// registers the frame's draw item between the profiling markers. No
// exception record: nothing here raises one. Pops 4.
void sub_000F1240() {
    const uint32_t record = g_ecx, mode = vavodo_arg(0);
    vavodo_icall(kMarkBegin, 0x000F1241);
    {
        const uint32_t after = g_esp;
        vavodo_push32(3);
        vavodo_icall(kMarkPhase, 0x000F1242);
        g_esp = after;
    }
    vavodo_call_cdecl(sub_000430B0, 0x000F1243, {frame_ms(), record + kRenderView, mode});
    vavodo_icall(kMarkEnd, 0x000F1244);
    vavodo_ret(4);
}

// ecx the record; (word handed on to the scene draw). Pops 4.
void sub_000F12E0() {
    const uint32_t record = g_ecx, word = vavodo_arg(0);
    vavodo_call_args(sub_000F1240, 0x000F12E1, {1});
    vavodo_call_cdecl(sub_00052370, 0x000F12E2, {record + kRenderView, word});
    vavodo_ret(4);
}

// ecx the record: the full per-frame render; ends in the empty routine,
// which returns to this one's caller. Pops 0.
void sub_000F1310() {
    const uint32_t record = g_ecx, view = record + kRenderView;
    const uint32_t ms = frame_ms();
    g_ecx = record;
    vavodo_call_args(sub_000F1240, 0x000F1311, {0});
    vavodo_call_cdecl(sub_0008DAC0, 0x000F1312, {view});
    vavodo_call_cdecl(sub_000522E0, 0x000F1313, {view});
    if (rd8(kTargetPass)) draw_target_record(record, ms);
    vavodo_call(sub_000CA250, 0x000F1318);
    vavodo_call(sub_00093920, 0x000F1319);
    vavodo_call_cdecl(sub_000880D0, 0x000F131A, {vavodo_bits(vavodo_f32(static_cast<double>(ms)))});
    vavodo_jump(sub_000E47D0);
}

// ecx the record; (value): the end state the world step returns; eax the
// value. Pops 4.
void sub_000F1230_gen() {
    const uint32_t value = vavodo_arg(0);
    wr32(g_ecx + kEndState, value);
    g_eax = value;
    vavodo_ret(4);
}

// ecx the object: the actor kind built in place; eax the object. Pops 0.
void sub_000F11E0() {
    const uint32_t object = g_ecx;
    placement::construct_actor_in_place(object, 0x000F11E1);
    g_eax = object;
    vavodo_ret();
}
