// The call machinery: stack room and top, calls of script functions, C
// closures and numbered commands with their result movement, the call and
// line hooks, error raises into the four cycling buffers, and the protected
// run that a raise unwinds to.
#include <csetjmp>

#include "guest/crt/crt.h"
#include "guest/script/script_state.h"
#include "guest/script/script_tables.h"

namespace script {

namespace {

const uint32_t kEventCall = 0x0017A8E8, kEventNumberedCall = 0x0017A8E0, kEventReturn = 0x0017A8D8;
const uint32_t kEventLine = 0x0017A8B4;
const uint32_t kErrorFormat = 0x0017A860, kNoMessage = 0x0017A868, kNoBuffer = 0x0017A878;
const uint32_t kOverflowMessage = 0x0017A894, kErrorFunctionName = 0x0017A8A4;
const uint32_t kOverflowSlots = 40, kCallRoom = 20;
// Calls nested deeper than this would run the host out of stack (each one
// is a host frame chain): the next is refused as a stack overflow.
const uint32_t kCallDepthLimit = 200;
uint32_t s_call_depth = 0;  // game thread only; a protected run restores it after a break
const uint32_t kErrorPrecision = 255;

uint32_t stack_last(uint32_t state) {
    return rd32(state + ScriptState::kStackLast);
}
void set_top(uint32_t state, uint32_t top) {
    wr32(state + ScriptState::kTop, top);
}
void make_room(uint32_t state, uint32_t n, uint32_t ra) {
    vavodo_call_cdecl(sub_0009FF50, ra, {state, n});
}


// Runs a hook with its debug record; whatever it pushes is discarded, and
// no hook runs inside it.
void run_hook(uint32_t state, uint32_t func, uint32_t hook, uint32_t event, bool line_hook, uint32_t line,
              uint32_t ra) {
    if (rd32(state + ScriptState::kHooksAllowed) == 0) return;
    const uint32_t mark = g_esp;
    const uint32_t info = vavodo_locals(ScriptDebugInfo::kBytes, 4);
    wr32(info + ScriptDebugInfo::kEvent, event);
    if (line_hook) wr32(info + ScriptDebugInfo::kLine, line);
    else wr32(value_payload(func) + ScriptCallInfo::kPc, 0);
    wr32(info + ScriptDebugInfo::kFunctionSlot, func);
    const uint32_t c_base = rd32(state + ScriptState::kCBase), top = state_top(state);
    wr32(state + ScriptState::kCBase, top);
    make_room(state, kCallRoom, ra);
    wr32(state + ScriptState::kHooksAllowed, 0);
    vavodo_icall_args(hook, ra + 1, {state, info});
    wr32(state + ScriptState::kHooksAllowed, 1);
    set_top(state, top);
    wr32(state + ScriptState::kCBase, c_base);
    vavodo_locals_release(mark);
}

// The call hook around a call, through its register-argument routine.
void call_hook(uint32_t state, uint32_t func, uint32_t hook, uint32_t event, uint32_t ra) {
    const uint32_t esi = g_esi;
    g_esi = state;
    g_eax = func;
    vavodo_call_cdecl(sub_000A00A0, ra, {hook, event});
    g_esi = esi;
}

// Calls the C function at `code` with the state: the C base at func + 1
// slot and room for 20 slots; answers the first result's slot.
uint32_t call_c(uint32_t state, uint32_t func, uint32_t code, bool call, uint32_t ra) {
    const uint32_t c_base = rd32(state + ScriptState::kCBase);
    wr32(state + ScriptState::kCBase, slot_add(func, 1));
    make_room(state, kCallRoom, ra);
    uint32_t n = 0;
    if (call) {
        vavodo_icall_args(code, ra + 1, {state});
        n = g_eax;
    }
    wr32(state + ScriptState::kCBase, c_base);
    return slot_add(state_top(state), -static_cast<int32_t>(n));
}

// Moves the results from `first` up to the top down to `func`.
void move_results(uint32_t state, uint32_t func, uint32_t first, int32_t wanted, uint32_t ra) {
    const uint32_t top = state_top(state);
    if (wanted == -1) {
        uint32_t to = func;
        for (uint32_t from = first; from < top; from += ScriptValue::kSize, to += ScriptValue::kSize) {
            copy_value(to, from);
        }
        set_top(state, to);
        return;
    }
    if (wanted <= 0) {
        set_top(state, func);
        return;
    }
    uint32_t to = func;
    for (uint32_t from = first; wanted > 0 && from < top; wanted--) {
        copy_value(to, from);
        from += ScriptValue::kSize;
        to += ScriptValue::kSize;
    }
    set_top(state, to);
    for (; wanted > 0; wanted--) push_value(state, kTagNil, 0, ra);
}

}  // namespace

}  // namespace script

using namespace script;

// (state, n): makes sure more than n slots are free above the top, else
// reports an overflow; pops 0.
void sub_0009FF50() {
    const uint32_t state = vavodo_arg(0);
    const int32_t n = static_cast<int32_t>(vavodo_arg(1));
    const uint32_t last = stack_last(state), stack = rd32(state + ScriptState::kStack);
    if (slot_span(state_top(state), last) > n) {
        vavodo_ret();
        return;
    }
    if (slot_span(stack, last) > static_cast<int32_t>(rd32(state + ScriptState::kStackSize)) - 1) {
        vavodo_call_cdecl(sub_000A04D0, 0x0009FF51, {state, 5});
    } else {
        // The limit rises only over slots the loaded image holds; the error
        // is raised either way.
        if (in_state_image(state, uint64_t{last} + ScriptValue::kSize, uint64_t{kOverflowSlots} * ScriptValue::kSize)) {
            wr32(state + ScriptState::kStackLast, slot_add(last, kOverflowSlots));
        } else {
            VAVODO_LOG_ONCE("[SCRIPT] stack at %08X: no room in the image to raise its limit\n", stack);
        }
        vavodo_call_cdecl(sub_0009FEC0, 0x0009FF52, {state, kOverflowMessage});
    }
    vavodo_ret();
}

// (state, base, count): top = base + count slots, new slots nil; pops 0.
void sub_0009FFF0() {
    const uint32_t state = vavodo_arg(0), base = vavodo_arg(1);
    const int32_t count = static_cast<int32_t>(vavodo_arg(2));
    const int32_t diff = count - slot_span(base, state_top(state));
    if (diff <= 0) {
        set_top(state, slot_add(base, count));
    } else {
        make_room(state, static_cast<uint32_t>(diff), 0x0009FFF1);
        for (int32_t i = 0; i < diff; i++) {
            const uint32_t top = state_top(state);
            if (top > stack_last(state)) {
                VAVODO_LOG_ONCE("[SCRIPT] stack full: value dropped\n");
                break;
            }
            wr32(top + ScriptValue::kTag, kTagNil);
            set_top(state, top + ScriptValue::kSize);
        }
    }
    vavodo_ret();
}

// (state, func, wanted): calls the function in slot func; a slot that holds
// no function, or one whose closure lies outside the loaded image, is left
// alone; a call nested too deep raises the stack-overflow error instead;
// pops 0.
void sub_000A02E0() {
    const uint32_t state = vavodo_arg(0), func = vavodo_arg(1);
    const int32_t wanted = static_cast<int32_t>(vavodo_arg(2));
    if (value_tag(func) != kTagFunction) {
        vavodo_ret();
        return;
    }
    const uint32_t closure = value_payload(func);
    if (!in_state_image(state, closure, ScriptClosure::kBytes)) {
        VAVODO_LOG_ONCE("[SCRIPT] function %08X outside the image: not called\n", closure);
        vavodo_ret();
        return;
    }
    if (s_call_depth >= kCallDepthLimit) {
        VAVODO_LOG_ONCE("[SCRIPT] calls nested deeper than %u: raised as a stack overflow\n", kCallDepthLimit);
        vavodo_call_cdecl(sub_0009FEC0, 0x000A02E7, {state, kOverflowMessage});
        vavodo_ret();
        return;
    }
    s_call_depth++;
    const uint32_t mark = g_esp;
    const uint32_t info = vavodo_locals(ScriptCallInfo::kBytes, 4);
    for (uint32_t i = 0; i < ScriptCallInfo::kBytes; i += 4) wr32(info + i, 0);
    wr32(info + ScriptCallInfo::kClosure, closure);
    set_value(func, kTagMark, info);
    const uint32_t hook = rd32(state + ScriptState::kCallHook);
    if (hook != 0) call_hook(state, func, hook, kEventCall, 0x000A02E1);
    uint32_t first;
    if (rd16(closure + ScriptClosure::kIsC) != 0) {
        first = call_c(state, func, rd32(closure + ScriptClosure::kFunction), true, 0x000A02E2);
    } else {
        vavodo_call_cdecl(sub_000B5400, 0x000A02E4, {state, closure, slot_add(func, 1)});
        first = g_eax;
    }
    if (hook != 0) call_hook(state, func, hook, kEventReturn, 0x000A02E5);
    move_results(state, func, first, wanted, 0x000A02E6);
    vavodo_locals_release(mark);
    s_call_depth--;
    vavodo_ret();
}

// (state, func, wanted): calls command number n (the slot's float,
// truncated) of the state's C-function table; a number outside the table
// calls nothing and gives no results; pops 0.
void sub_000A0100() {
    const uint32_t state = vavodo_arg(0), func = vavodo_arg(1);
    const int32_t wanted = static_cast<int32_t>(vavodo_arg(2));
    vavodo_fpush(rdf(func + ScriptValue::kPayload));
    vavodo_call(sub_000FF7BC, 0x000A0101);
    const int32_t n = static_cast<int32_t>(g_eax);
    const bool known = n >= 0 && n < static_cast<int32_t>(rd32(state + ScriptState::kCFunctionCount));
    uint32_t handler = 0;
    if (known) {
        handler = rd32(rd32(state + ScriptState::kCFunctions) + ScriptCFunction::kBytes * static_cast<uint32_t>(n) +
                       ScriptCFunction::kHandler);
    } else {
        VAVODO_LOG_ONCE("[SCRIPT] command number %d outside the table\n", n);
    }
    const uint32_t mark = g_esp;
    const uint32_t closure = vavodo_locals(16 + ScriptCallInfo::kBytes, 4), info = closure + 16;
    wr32(closure + ScriptClosure::kFunction, handler);
    wr16(closure + ScriptClosure::kIsC, 1);
    wr32(info + ScriptCallInfo::kClosure, closure);
    wr32(info + ScriptCallInfo::kPc, 0);
    wr32(info + ScriptCallInfo::kLastTraced, 0xFFFFFFFF);
    wr32(info + ScriptCallInfo::kLine, static_cast<uint32_t>(n));
    wr32(info + ScriptCallInfo::kLineIndex, 0xFFFFFFFF);
    set_value(func, kTagMark, info);
    const uint32_t hook = rd32(state + ScriptState::kCallHook);
    if (hook != 0) call_hook(state, func, hook, kEventNumberedCall, 0x000A0102);
    const uint32_t first = call_c(state, func, handler, known, 0x000A0103);
    if (hook != 0) call_hook(state, func, hook, kEventReturn, 0x000A0105);
    move_results(state, func, first, wanted, 0x000A0106);
    vavodo_locals_release(mark);
    vavodo_ret();
}

// esi state, eax func; (hook, event): the call hook; pops 0.
void sub_000A00A0() {
    run_hook(g_esi, g_eax, vavodo_arg(0), vavodo_arg(1), false, 0, 0x000A00A1);
    vavodo_ret();
}

// (state, func, line, hook): the line hook; pops 0.
void sub_000A0040() {
    run_hook(vavodo_arg(0), vavodo_arg(1), vavodo_arg(3), kEventLine, true, vavodo_arg(2), 0x000A0041);
    vavodo_ret();
}

// (state, message or 0): keeps the message in the next error buffer and
// breaks with status 1; returns only when no protected run is active;
// pops 0.
void sub_0009FEC0() {
    const uint32_t state = vavodo_arg(0), message = vavodo_arg(1);
    int32_t count = static_cast<int32_t>(rd32(g_script_error_buffer_count));
    if (count >= static_cast<int32_t>(kScriptErrorBufferCount)) count = 0;
    // A count below 0 (damaged memory) restarts the cycle too.
    if (count < 0) count = 0;
    const uint32_t buffer = g_script_error_buffers + kScriptErrorBufferBytes * static_cast<uint32_t>(count);
    const uint32_t mark = g_esp;
    const uint32_t args = vavodo_locals(8, 4);
    wr32(args, kErrorPrecision);
    wr32(args + 4, message ? message : kNoMessage);
    crt_format_into(buffer, kScriptErrorBufferBytes, kErrorFormat, args);
    vavodo_locals_release(mark);
    wr32(g_script_error_buffer_count, static_cast<uint32_t>(count + 1));
    vavodo_call_cdecl(sub_000A04D0, 0x0009FEC1, {state, 1});
    vavodo_ret();
}

namespace {

// The error-message function, pushed when the global of that name is one.
// Its push on a full stack breaks again: the break inside it pushes nothing,
// or a full stack outside a protected run would never stop.
bool s_pushing_error_function = false;  // game thread only
void push_error_function(uint32_t state, uint32_t ra) {
    if (s_pushing_error_function) return;
    const uint32_t name = interned_string(state, name_hash(kErrorFunctionName));
    if (name == 0) return;
    const uint32_t slot = find_string_ref(globals_of(state), name);
    if (value_tag(slot) != kTagFunction) return;
    // Only without a recovery point: a break to one would leave the flag set.
    const bool guarded = rd32(state + ScriptState::kRecovery) == 0;
    s_pushing_error_function = guarded;
    push_value(state, kTagFunction, value_payload(slot), ra);
    s_pushing_error_function = false;
}

}  // namespace

// (state, status): breaks to the innermost recovery point; without one
// (status not 4) pushes the error-message function and returns; pops 0.
void sub_000A04D0() {
    const uint32_t state = vavodo_arg(0), status = vavodo_arg(1);
    const uint32_t point = rd32(state + ScriptState::kRecovery);
    if (point != 0) {
        wr32(point + ScriptRecoveryPoint::kStatus, status);
        vavodo_guest_longjmp(point + ScriptRecoveryPoint::kJumpBuffer, 1);
        vavodo_push32(1);
        vavodo_push32(point + ScriptRecoveryPoint::kJumpBuffer);
        vavodo_push32(0x000A04D1);
        crt_longjmp();
        return;
    }
    if (status != 4) push_error_function(state, 0x000A04D2);
    vavodo_ret();
}

// esi state; (message, not read): the remnant of the error-message routine;
// pops 0.
void sub_0009FFB0() {
    push_error_function(g_esi, 0x0009FFB1);
    vavodo_ret();
}

// (state, f, data): runs f(state, data) with a recovery point; eax the
// status (0 when f returned); pops 0.
void sub_000A0530() {
    const uint32_t state = vavodo_arg(0), f = vavodo_arg(1), data = vavodo_arg(2);
    const uint32_t c_base = rd32(state + ScriptState::kCBase), top = state_top(state);
    const uint32_t hooks = rd32(state + ScriptState::kHooksAllowed);
    const uint32_t depth = s_call_depth;
    const uint32_t mark = g_esp;
    const uint32_t point = vavodo_locals(ScriptRecoveryPoint::kBytes, 4);
    const uint32_t previous = rd32(state + ScriptState::kRecovery);
    wr32(point + ScriptRecoveryPoint::kStatus, 0);
    wr32(point + ScriptRecoveryPoint::kPrevious, previous);
    wr32(state + ScriptState::kRecovery, point);
    const uint32_t at_jump = g_esp;
    bool broke = setjmp(*vavodo_setjmp_slot(point + ScriptRecoveryPoint::kJumpBuffer)) != 0;
    if (!broke) {
        const uint32_t after = g_esp;
        vavodo_push32(point + ScriptRecoveryPoint::kJumpBuffer);
        vavodo_push32(0x000A0531);
        crt_setjmp();
        g_esp = after;
        if (g_eax != 0) broke = true;
        else vavodo_icall_args(f, 0x000A0532, {state, data});
    }
    if (broke) {
        g_esp = at_jump;
        s_call_depth = depth;
        wr32(state + ScriptState::kHooksAllowed, hooks);
        wr32(state + ScriptState::kCBase, c_base);
        set_top(state, top);
        const uint32_t stack = rd32(state + ScriptState::kStack);
        const int32_t size = static_cast<int32_t>(rd32(state + ScriptState::kStackSize));
        if (slot_span(stack, top) < size - 1) wr32(state + ScriptState::kStackLast, slot_add(stack, size - 1));
    }
    wr32(state + ScriptState::kRecovery, previous);
    g_eax = rd32(point + ScriptRecoveryPoint::kStatus);
    vavodo_locals_release(mark);
    vavodo_ret();
}

// (state, request): calls the request's function slot for its wanted
// results; pops 0.
void sub_000A04B0() {
    const uint32_t state = vavodo_arg(0), request = vavodo_arg(1);
    vavodo_call_cdecl(sub_000A02E0, 0x000A04B1, {state, rd32(request), rd32(request + 4)});
    vavodo_ret();
}

// (state, nargs, wanted): the protected call of the function below the top
// nargs values; eax the status; after an error the function and its
// arguments are dropped; pops 0.
void sub_000A05E0() {
    const uint32_t state = vavodo_arg(0), nargs = vavodo_arg(1), wanted = vavodo_arg(2);
    const uint32_t func = slot_add(state_top(state), -static_cast<int32_t>(nargs + 1));
    const uint32_t mark = g_esp;
    const uint32_t request = vavodo_locals(8, 4);
    wr32(request, func);
    wr32(request + 4, wanted);
    vavodo_call_cdecl(sub_000A0530, 0x000A05E1, {state, 0x000A04B0, request});
    const uint32_t status = g_eax;
    vavodo_locals_release(mark);
    if (status != 0) set_top(state, func);
    g_eax = status;
    vavodo_ret();
}

// (i): eax error buffer i while i is below the count, else the default
// text; pops 0.
void sub_0009FF20() {
    const int32_t i = static_cast<int32_t>(vavodo_arg(0));
    const int32_t count = static_cast<int32_t>(rd32(g_script_error_buffer_count));
    g_eax = (i >= 0 && i < count) ? g_script_error_buffers + kScriptErrorBufferBytes * static_cast<uint32_t>(i)
                                  : kNoBuffer;
    vavodo_ret();
}

// (): eax the error buffer count; pops 0.
void sub_0009FF40() {
    g_eax = rd32(g_script_error_buffer_count);
    vavodo_ret();
}
