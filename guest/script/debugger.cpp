// The script debugger: its install into the current state's hooks and the
// game core's callback record, the call hook's statistics, and the run,
// step and breakpoint callbacks an outside debugger drives, and the two
// that show the innermost call's variables.
#include "guest/script/script_values.h"

namespace script {

namespace {

const uint32_t kCallHook = 0x0009E6F0, kLineHook = 0x0009E630;
const uint32_t kCallbacks[9] = {0x0009E740, 0x0009E750, 0x0009E770, 0x0009E7C0, 0x0009E7F0,
                                0x0009E810, 0x0009E830, 0x0009EF30, 0x0009F030};
const uint32_t kNoDebugInformation = 0x0017A664, kNoFreeBreakpoint = 0x0017A564;

int32_t word(uint32_t address) {
    return static_cast<int32_t>(rd32(address));
}

// Steps 5 to 7: when stopped, run again with the step depth at the call
// depth plus `delta`; al the run flag.
void step(int32_t delta) {
    if (rd8(g_script_run_flag) == 0) {
        wr8(g_script_run_flag, 1);
        wr32(g_script_step_depth, static_cast<uint32_t>(word(g_script_call_depth) + delta));
    }
    vavodo_set_al(rd8(g_script_run_flag));
}

}  // namespace

}  // namespace script

using namespace script;

// (): installs the debugger when the current image carries debug
// information; al 1 when installed, 0 when not; pops 0.
void sub_0009F0C0() {
    if (rd8(g_script_hooks_installed) != 0) {
        vavodo_set_al(1);
        vavodo_ret();
        return;
    }
    const uint32_t state = rd32(g_script_state);
    const uint32_t proto = state ? rd32(state + ScriptState::kProtos) : 0;
    const uint32_t source = proto ? rd32(proto + ScriptProto::kSource) : 0;
    if (source != 0) {
        wr32(state + ScriptState::kCallHook, kCallHook);
        wr32(state + ScriptState::kLineHook, kLineHook);
        wr32(state + ScriptState::kHooksAllowed, 1);
        vavodo_call_cdecl(sub_000E5E40, 0x0009F0C1,
                          {kCallbacks[0], kCallbacks[1], kCallbacks[2], kCallbacks[3], kCallbacks[4], kCallbacks[5],
                           kCallbacks[6], kCallbacks[7], kCallbacks[8]});
        vavodo_call_cdecl(sub_000E47D0, 0x0009F0C2, {source + ScriptString::kChars});
        wr8(g_script_hooks_installed, 1);
        vavodo_set_al(1);
        vavodo_ret();
        return;
    }
    vavodo_call_cdecl(sub_000E3CA0, 0x0009F0C3, {kNoDebugInformation});
    remove_debugger(0x0009F0C4);
    vavodo_set_al(0);
    vavodo_ret();
}

// (state, debug info): the call hook: the call depth and the c- and l-call
// counts by the event name's first letter; pops 0.
void sub_0009E6F0() {
    const uint32_t info = vavodo_arg(1);
    switch (rd8(rd32(info + ScriptDebugInfo::kEvent))) {
    case 'r': wr32(g_script_call_depth, rd32(g_script_call_depth) - 1); break;
    case 'l':
        wr32(g_script_l_calls, rd32(g_script_l_calls) + 1);
        wr32(g_script_call_depth, rd32(g_script_call_depth) + 1);
        break;
    case 'c':
        wr32(g_script_c_calls, rd32(g_script_c_calls) + 1);
        wr32(g_script_call_depth, rd32(g_script_call_depth) + 1);
        break;
    default: break;
    }
    vavodo_ret();
}

// (): resume; pops 0.
void sub_0009E740() {
    wr8(g_script_run_flag, 1);
    vavodo_ret();
}

// (): stop request while running; al the run flag; pops 0.
void sub_0009E750() {
    if (rd8(g_script_run_flag) != 0) wr32(g_script_step_depth, 1);
    vavodo_set_al(rd8(g_script_run_flag));
    vavodo_ret();
}

// (line): a breakpoint in the free slot with the highest index, unless one
// holds the line already; pops 0.
void sub_0009E770() {
    const uint32_t line = vavodo_arg(0);
    int32_t free_slot = -1;
    for (uint32_t i = 0; i < kScriptBreakpointCount; i++) {
        const uint32_t held = rd32(g_script_breakpoints + 4 * i);
        if (held == line) {
            vavodo_ret();
            return;
        }
        if (held == 0xFFFFFFFF) free_slot = static_cast<int32_t>(i);
    }
    if (free_slot < 0) vavodo_call_cdecl(sub_000E47D0, 0x0009E771, {kNoFreeBreakpoint});
    else wr32(g_script_breakpoints + 4 * static_cast<uint32_t>(free_slot), line);
    vavodo_ret();
}

// (line): clears every breakpoint on the line; pops 0.
void sub_0009E7C0() {
    const uint32_t line = vavodo_arg(0);
    for (uint32_t i = 0; i < kScriptBreakpointCount; i++) {
        if (rd32(g_script_breakpoints + 4 * i) == line) wr32(g_script_breakpoints + 4 * i, 0xFFFFFFFF);
    }
    vavodo_ret();
}

// (): step over, into, out; al the run flag; pops 0.
void sub_0009E7F0() {
    step(0);
    vavodo_ret();
}
void sub_0009E810() {
    step(1);
    vavodo_ret();
}
void sub_0009E830() {
    step(-1);
    vavodo_ret();
}

namespace {

// The run flag, written by the outside debugger from another thread.
uint8_t run_flag_now() {
    return __atomic_load_n(gptr<uint8_t>(g_script_run_flag), __ATOMIC_ACQUIRE);
}

}  // namespace

// (state, debug info): the line hook: stops at a breakpoint's line or when
// the call depth is at or below the step depth, and waits there until a
// callback lets the script run; pops 0.
void sub_0009E630() {
    const uint32_t info = vavodo_arg(1);
    if (rd8(g_script_debug) == 0) {
        vavodo_ret();
        return;
    }
    const uint32_t line = rd32(info + ScriptDebugInfo::kLine);
    bool stop = word(g_script_call_depth) <= word(g_script_step_depth);
    for (uint32_t i = 0; i < kScriptBreakpointCount && !stop; i++) stop = rd32(g_script_breakpoints + 4 * i) == line;
    if (stop) {
        wr8(g_script_run_flag, 0);
        wr32(g_script_step_depth, 0xFFFFFFFF);
        vavodo_call(sub_000E47D0, 0x0009E631);
        vavodo_call_cdecl(sub_000E47D0, 0x0009E632, {line});
        while (run_flag_now() == 0) vavodo_call(sub_000E47D0, 0x0009E633);
    }
    vavodo_ret();
}

namespace {

const uint32_t kNoVariable = 0x0017A638, kNoCall = 0x0017A64C;

// A debug record on the guest stack for the innermost active call of the
// current state; 0 when no state is loaded or no call is active.
uint32_t innermost_call_record(uint32_t state) {
    const uint32_t slot = state != 0 ? call_level_slot(state, 0) : 0;
    if (slot == 0) return 0;
    const uint32_t info = vavodo_locals(ScriptDebugInfo::kBytes, 4);
    wr32(info + ScriptDebugInfo::kFunctionSlot, slot);
    return info;
}

}  // namespace

// (name): shows the local of that name of the innermost call, else the
// global; pops 0, no result.
void sub_0009EF30() {
    const uint32_t name = vavodo_arg(0), state = rd32(g_script_state);
    const uint32_t mark = g_esp;
    const uint32_t info = innermost_call_record(state);
    if (info == 0) {
        vavodo_call_cdecl(sub_000E47D0, 0x0009EF31, {kNoVariable});
    } else {
        bool found = false;
        for (uint32_t i = 1;; i++) {
            vavodo_call_cdecl(sub_0009F660, 0x0009EF32, {state, info, i});
            if (g_eax == 0) break;
            if (vavodo_guest_streq(g_eax, name)) {
                vavodo_call_cdecl(sub_0009E850, 0x0009EF33, {name});
                found = true;
            }
            vavodo_call_cdecl(sub_0009F220, 0x0009EF34, {state, 0xFFFFFFFE});
        }
        if (!found) {
            vavodo_call_cdecl(sub_0009F3D0, 0x0009EF35, {state, name});
            vavodo_call_cdecl(sub_0009E850, 0x0009EF36, {name});
            const uint8_t dumped = static_cast<uint8_t>(g_eax);
            vavodo_call_cdecl(sub_0009F220, 0x0009EF37, {state, 0xFFFFFFFE});
            if (dumped == 0) vavodo_call_cdecl(sub_000E47D0, 0x0009EF38, {kNoVariable});
        }
    }
    vavodo_locals_release(mark);
    vavodo_ret();
}

// (): shows every local of the innermost call; pops 0, no result.
void sub_0009F030() {
    const uint32_t state = rd32(g_script_state);
    const uint32_t mark = g_esp;
    const uint32_t info = innermost_call_record(state);
    if (info == 0) {
        vavodo_call_cdecl(sub_000E47D0, 0x0009F031, {kNoCall});
    } else {
        for (uint32_t i = 1;; i++) {
            vavodo_call_cdecl(sub_0009F660, 0x0009F032, {state, info, i});
            if (g_eax == 0) break;
            vavodo_call_cdecl(sub_0009E850, 0x0009F033, {g_eax});
            vavodo_call_cdecl(sub_0009F220, 0x0009F034, {state, 0xFFFFFFFE});
        }
    }
    vavodo_locals_release(mark);
    vavodo_ret();
}
