// The virtual machine's instruction format: opcode lengths from the image's
// size table and the instruction counting over code.
#include "guest/crt/crt.h"
#include "guest/script/script_state.h"
#include "guest/script/script_tables.h"
#include "guest/script/script_values.h"

using namespace script;

// (opcode): eax the opcode's size entry; pops 0.
void sub_000B4FB0() {
    g_eax = opcode_size(vavodo_arg(0));
    vavodo_ret();
}

// (code start, position): eax the index of the instruction just before the
// position, -1 when none; pops 0. A size entry of 0 would never advance:
// the walk stops there.
void sub_000B5060() {
    const uint32_t code = vavodo_arg(0), position = vavodo_arg(1);
    int32_t count = 0;
    for (uint32_t pc = code; pc < position; count++) {
        const uint32_t size = opcode_size(rd8(pc));
        if (size == 0) {
            VAVODO_LOG_ONCE("[SCRIPT] opcode %u has no length\n", rd8(pc) & 0x3F);
            break;
        }
        pc += size;
    }
    g_eax = static_cast<uint32_t>(count - 1);
    vavodo_ret();
}

namespace {

// The rest of a text still to compare: its characters and its length.
struct Text {
    uint32_t chars, length;
};

}  // namespace

// (string a, string b): eax negative, 0 or positive as a orders before,
// equal to or after b, embedded NULs included; pops 0. The null reference
// is the empty text.
void sub_000B5240() {
    const uint32_t a = vavodo_arg(0), b = vavodo_arg(1);
    const uint32_t mark = g_esp;
    const uint32_t empty = vavodo_locals(4, 4);
    wr32(empty, 0);
    Text l{a ? string_chars(a) : empty, string_length(a)}, r{b ? string_chars(b) : empty, string_length(b)};
    int32_t result = 0;
    for (;;) {
        crt_host_call(crt_strcmp, 0x000B5241, {l.chars, r.chars});
        result = static_cast<int32_t>(g_eax);
        if (result != 0) break;
        const uint32_t len = vavodo_guest_strlen(l.chars, l.length + 1);
        if (len >= l.length) {
            result = len == r.length ? 0 : -1;
            break;
        }
        if (len >= r.length) {
            result = 1;
            break;
        }
        l = Text{l.chars + len + 1, l.length - len - 1};
        r = Text{r.chars + len + 1, r.length - len - 1};
    }
    vavodo_locals_release(mark);
    g_eax = static_cast<uint32_t>(result);
    vavodo_ret();
}

namespace {

const uint32_t kCountKeyText = 0x0017A71C, kOrderFormat = 0x0017AD90;
const uint32_t kOrderMessageBytes = 256;

}  // namespace

// (state, first extra argument): the extra arguments packed into a table
// under 1, 2, ... with their count under the interned count key, the table
// left in place of them; without a table nil stands there, and without the
// key's string no count is stored; pops 0.
void sub_000B5350() {
    const uint32_t state = vavodo_arg(0), first = vavodo_arg(1);
    vavodo_call_cdecl(sub_000B4CB0, 0x000B5351, {state, 0});
    const uint32_t table = g_eax;
    if (table != 0) {
        uint32_t count = 0;
        for (uint32_t v = first; v < state_top(state); v += ScriptValue::kSize) {
            vavodo_call_cdecl(sub_000B4F20, 0x000B5352, {state, table, ++count});
            if (g_eax != 0) copy_value(g_eax, v);
        }
        vavodo_call_cdecl(sub_000B4940, 0x000B5353, {state, kCountKeyText});
        if (g_eax != 0) {
            const float n = vavodo_f32(static_cast<double>(count));
            vavodo_call_cdecl(sub_000B4F50, 0x000B5354, {state, table, g_eax, vavodo_bits(n)});
        }
    }
    wr32(state + ScriptState::kTop, first);
    push_value(state, table ? kTagTable : kTagNil, table, 0x000B5355);
    vavodo_ret();
}

// (state, l, r, top): eax 1 when l orders before r: numbers as floats,
// strings by their order; any other pair raises the order error and gives
// 0; pops 0.
void sub_000B52B0() {
    const uint32_t state = vavodo_arg(0), l = vavodo_arg(1), r = vavodo_arg(2);
    const int32_t lt = value_tag(l), rt = value_tag(r);
    uint32_t less = 0;
    if (lt == kTagNumber && rt == kTagNumber) {
        less = rdf(l + ScriptValue::kPayload) < rdf(r + ScriptValue::kPayload) ? 1 : 0;
    } else if (lt == kTagString && rt == kTagString) {
        vavodo_call_cdecl(sub_000B5240, 0x000B52B1, {value_payload(l), value_payload(r)});
        less = static_cast<int32_t>(g_eax) < 0 ? 1 : 0;
    } else {
        const uint32_t mark = g_esp;
        const uint32_t buffer = vavodo_locals(kOrderMessageBytes + 8, 4), args = buffer + kOrderMessageBytes;
        wr32(args, type_name(lt));
        wr32(args + 4, type_name(rt));
        crt_format_into(buffer, kOrderMessageBytes, kOrderFormat, args);
        vavodo_call_cdecl(sub_0009FEC0, 0x000B52B2, {state, buffer});
        vavodo_locals_release(mark);
    }
    g_eax = less;
    vavodo_ret();
}

// (state, base, top, line hook): line tracing before an instruction: the
// hook runs on a new line or a backward jump; pops 0.
void sub_000B5090() {
    const uint32_t state = vavodo_arg(0), base = vavodo_arg(1), top = vavodo_arg(2), hook = vavodo_arg(3);
    const uint32_t info = value_payload(slot_add(base, -1));
    const uint32_t proto = rd32(rd32(info + ScriptCallInfo::kClosure) + ScriptClosure::kFunction);
    vavodo_call_cdecl(sub_000B5060, 0x000B5091, {rd32(proto + ScriptProto::kCode), rd32(rd32(info + ScriptCallInfo::kPc))});
    const int32_t n = static_cast<int32_t>(g_eax);
    if (n == 0) {
        wr32(info + ScriptCallInfo::kLine, 1);
        wr32(info + ScriptCallInfo::kLineIndex, 0);
        wr32(info + ScriptCallInfo::kLastTraced, 1);
    }
    vavodo_call_cdecl(sub_0009F570, 0x000B5092, {rd32(proto + ScriptProto::kLineInfo), static_cast<uint32_t>(n),
                                                 rd32(info + ScriptCallInfo::kLine), info + ScriptCallInfo::kLineIndex});
    const uint32_t line = g_eax;
    if (line != rd32(info + ScriptCallInfo::kLine) ||
        n <= static_cast<int32_t>(rd32(info + ScriptCallInfo::kLastTraced))) {
        wr32(info + ScriptCallInfo::kLine, line);
        wr32(state + ScriptState::kTop, top);
        vavodo_call_cdecl(sub_000A0040, 0x000B5093, {state, slot_add(base, -2), line, hook});
    }
    wr32(info + ScriptCallInfo::kLastTraced, static_cast<uint32_t>(n));
    vavodo_ret();
}

namespace {

// The handlers' guest messages.
const uint32_t kAddMessage = 0x0017AF28, kAddIMessage = 0x0017AEF4, kSubMessage = 0x0017AEC4;
const uint32_t kMultMessage = 0x0017AE90, kDivMessage = 0x0017AE64, kMinusMessage = 0x0017AE34;
const uint32_t kErrorMessages[3] = {0x0017AE08, 0x0017ADE4, 0x0017ADC0};
const uint32_t kLastOpcode = 52;
const uint32_t kSetListFlush = 62;

// One run of a prototype: the frame of the fetch loop. pc and top are the
// VM's own; pc goes to its guest variable after every fetch and jump, top
// to the state's top where a handler can call out.
class Run {
public:
    Run(uint32_t state, uint32_t closure, uint32_t base, uint32_t pc_var)
        : state_(state), base_(base), pc_var_(pc_var), proto_(rd32(closure + ScriptClosure::kFunction)) {
        strings_ = rd32(proto_ + ScriptProto::kStrings);
        numbers_ = rd32(proto_ + ScriptProto::kNumbers);
        hook_ = rd32(state + ScriptState::kLineHook);
        set_pc(rd32(proto_ + ScriptProto::kCode));
        wr32(value_payload(slot_add(base, -1)) + ScriptCallInfo::kPc, pc_var);
    }

    // Entry steps 2 to 4: room, then the parameters.
    void enter() {
        const int32_t room = static_cast<int16_t>(rd16(proto_ + ScriptProto::kMaxStack)) + 8;
        call(sub_0009FF50, 0x000B5401, {state_, static_cast<uint32_t>(room)});
        const int32_t fixed = static_cast<int16_t>(rd16(proto_ + ScriptProto::kParams));
        if (rd16(proto_ + ScriptProto::kVarargs) != 0) {
            if (slot_span(base_, state_top(state_)) - fixed < 0)
                call(sub_0009FFF0, 0x000B5402, {state_, base_, static_cast<uint32_t>(fixed)});
            call(sub_000B5350, 0x000B5403, {state_, slot_add(base_, fixed)});
        } else {
            call(sub_0009FFF0, 0x000B5404, {state_, base_, static_cast<uint32_t>(fixed)});
        }
        top_ = state_top(state_);
    }

    // The loop; answers the slot of the first result.
    uint32_t loop();

    // A table word that names no handler: where the guest jumps.
    uint32_t jumped() const { return jumped_; }

private:
    void call(vavodo_fn f, uint32_t ra, std::initializer_list<uint32_t> args) { vavodo_call_cdecl(f, ra, args); }
    void set_pc(uint32_t pc) {
        pc_ = pc;
        wr32(pc_var_, pc);
    }
    void sync() { wr32(state_ + ScriptState::kTop, top_); }
    uint32_t slot(int32_t below_top) const { return slot_add(top_, -below_top); }
    uint32_t local(uint32_t i) const { return slot_add(base_, static_cast<int32_t>(i)); }
    // The prototype's constants. The record gives no counts, so the index
    // is bounded by the image itself: a constant (or the string it names)
    // outside the image ends the run with no results and is not read.
    bool kstr(uint32_t i, uint32_t& string) {
        const uint64_t at = strings_ + 4ull * i;
        if (!in_state_image(state_, at, 4)) return constant_fault(i);
        string = rd32(static_cast<uint32_t>(at));
        if (string != 0 && !string_held(string)) return constant_fault(i);
        return true;
    }
    bool knum(uint32_t i, uint32_t& bits) {
        const uint64_t at = numbers_ + 4ull * i;
        if (!in_state_image(state_, at, 4)) return constant_fault(i);
        bits = rd32(static_cast<uint32_t>(at));
        return true;
    }
    // Code that runs on past the image ends the run where it leaves it.
    uint32_t code_fault() {
        VAVODO_LOG_ONCE("[SCRIPT] bytecode at %08X outside the image\n", op_at_);
        sync();
        return top_;
    }
    bool constant_fault(uint32_t i) {
        VAVODO_LOG_ONCE("[SCRIPT] constant %u outside the image in bytecode at %08X\n", i, op_at_);
        ended_ = true;
        return false;
    }

    // Fields of the kept words.
    uint32_t U() const { return w_ >> 6; }
    int32_t S() const { return static_cast<int32_t>(U() - 0x1FFFFFF); }
    uint32_t A() const { return w_ >> 15; }
    uint32_t B() const { return (w_ >> 6) & 0x1FF; }
    // B as a call's result count: 255 asks for all results.
    int32_t wanted() const { return B() == 255 ? -1 : static_cast<int32_t>(B()); }
    uint32_t U2() const { return h_ >> 6; }
    int32_t S2() const { return static_cast<int32_t>(U2()) - 511; }

    // The bytecode comes from the level file: a handler that needs more
    // values than the frame holds, or slots past the stack's last one, ends
    // the run with no results instead of writing outside the stack.
    bool fault(const char* what) {
        VAVODO_LOG_ONCE("[SCRIPT] stack %s in bytecode at %08X\n", what, op_at_);
        ended_ = true;
        return false;
    }
    bool holds(uint32_t n) { return slot_span(base_, top_) >= static_cast<int32_t>(n) || fault("underrun"); }
    // Room to write `n` slots from top: the room check first when they
    // reach past the last slot (the interface's push does the same).
    bool room(uint32_t n) {
        if (slot_span(top_, rd32(state_ + ScriptState::kStackLast)) >= static_cast<int32_t>(n) - 1) return true;
        sync();
        call(sub_0009FF50, 0x000B5405, {state_, n});
        return slot_span(top_, rd32(state_ + ScriptState::kStackLast)) >= static_cast<int32_t>(n) - 1 || fault("overrun");
    }
    // A local read past the stack's last slot is such a fault too.
    bool local_in_stack(uint32_t i) {
        return local(i) <= rd32(state_ + ScriptState::kStackLast) || fault("overrun");
    }
    bool push(int32_t tag, uint32_t payload) {
        if (!room(1)) return false;
        set_value(top_, tag, payload);
        top_ = slot_add(top_, 1);
        return true;
    }
    bool push_copy(uint32_t from) { return push(value_tag(from), value_payload(from)); }
    bool push_number(float f) { return push(kTagNumber, vavodo_bits(f)); }
    void jump(int32_t s) { set_pc(pc_ + static_cast<uint32_t>(s)); }

    // `to` becomes the value the checked read of t[key] answers for the
    // table value `t` (the key below the state's top); nil when a type
    // error returned.
    void read_into(uint32_t to, uint32_t t, uint32_t ra) {
        call(sub_000B5120, ra, {state_, t});
        if (g_eax != 0) copy_value(to, g_eax);
        else set_value(to, kTagNil, 0);
    }
    // A number in `v`, converting a numeric text in place.
    bool number(uint32_t v, uint32_t ra) {
        if (value_tag(v) == kTagNumber) return true;
        call(sub_000B4FC0, ra, {v});
        return g_eax == 0;
    }
    void raise(uint32_t message, uint32_t ra) {
        sync();
        call(sub_0009FEC0, ra, {state_, message});
    }
    // The binary arithmetic handlers: top - 2 = op(top - 2, top - 1).
    template <typename Op>
    void arithmetic(uint32_t message, uint32_t ra, Op op) {
        if (!holds(2)) return;
        const uint32_t l = slot(2), r = slot(1);
        if (number(l, ra) && number(r, ra + 1)) {
            set_value(l, kTagNumber,
                      vavodo_bits(vavodo_f32(op(static_cast<double>(rdf(l + ScriptValue::kPayload)),
                                                static_cast<double>(rdf(r + ScriptValue::kPayload))))));
        } else {
            raise(message, ra + 2);
        }
        top_ = slot(1);
    }
    void add_integer(int32_t n, uint32_t ra) {
        if (!holds(1)) return;
        const uint32_t v = slot(1);
        if (!number(v, ra)) {
            raise(kAddIMessage, ra + 1);
            return;
        }
        set_value(v, kTagNumber,
                  vavodo_bits(vavodo_f32(static_cast<double>(rdf(v + ScriptValue::kPayload)) + static_cast<double>(n))));
    }
    bool equal(uint32_t a, uint32_t b, uint32_t ra) {
        call(sub_000B46F0, ra, {a, b});
        return g_eax != 0;
    }
    bool less(uint32_t l, uint32_t r, uint32_t ra) {
        call(sub_000B52B0, ra, {state_, l, r, top_});
        return g_eax != 0;
    }
    // The comparing jumps: the two values popped, then the test.
    template <typename Test>
    void compare_jump(Test test) {
        if (!holds(2)) return;
        top_ = slot(2);
        if (test(top_, slot_add(top_, 1))) jump(S());
    }
    void call_at(vavodo_fn f, uint32_t func, int32_t wanted, uint32_t ra) {
        if (slot_span(func, top_) < 1 || func < base_) {
            fault("underrun");
            return;
        }
        sync();
        call(f, ra, {state_, func, static_cast<uint32_t>(wanted)});
        top_ = state_top(state_);
    }
    // SETLIST and SETMAP: the table's value below the n values; a value
    // that is no table raises the indexed-write type error and nothing is
    // stored.
    bool store_target(uint32_t t, uint32_t ra) {
        if (is_table(t)) return true;
        type_error(state_, t, ra);
        return false;
    }
    void set_list(uint32_t a, uint32_t n) {
        if (!holds(n + 1)) return;
        const uint32_t t = slot(static_cast<int32_t>(n) + 1);
        wr32(state_ + ScriptState::kTop, slot(static_cast<int32_t>(n)));
        const bool ok = store_target(t, 0x000B5888);
        for (uint32_t k = n; k >= 1; k--) {
            top_ = slot(1);
            if (!ok) continue;
            call(sub_000B4F20, 0x000B5889, {state_, value_payload(t), kSetListFlush * a + k});
            if (g_eax != 0) copy_value(g_eax, top_);
        }
    }
    void set_map(uint32_t n) {
        if (!holds(2 * n + 1)) return;
        const uint32_t final_top = slot(2 * static_cast<int32_t>(n)), t = slot_add(final_top, -1);
        wr32(state_ + ScriptState::kTop, final_top);
        const bool ok = store_target(t, 0x000B5CC1);
        for (uint32_t i = 0; i < n; i++) {
            top_ = slot(2);
            if (!ok) continue;
            call(sub_000B4DB0, 0x000B5CC2, {state_, value_payload(t), top_});
            if (g_eax != 0) copy_value(g_eax, slot_add(top_, 1));
        }
    }
    // GETGLOBAL's inline walk: the first string key of the same hash.
    void get_global(uint32_t name) {
        sync();
        const uint32_t v = find_string_hash(globals_of(state_), string_hash(name));
        push_copy(v);
    }
    // Stores {string, name} at top without moving it (the key of a read).
    bool key_at_top(uint32_t name) {
        if (!room(1)) return false;
        set_value(top_, kTagString, name);
        wr32(state_ + ScriptState::kTop, slot_add(top_, 1));
        return true;
    }

    bool step(uint32_t handler);

    uint32_t state_, base_, pc_var_, proto_;
    uint32_t strings_ = 0, numbers_ = 0, hook_ = 0;
    uint32_t pc_ = 0, top_ = 0, op_at_ = 0;
    uint32_t w_ = 0, h_ = 0;  // each keeps its last value
    uint32_t result_ = 0, jumped_ = 0;
    bool ended_ = false;
};

uint32_t Run::loop() {
    for (;;) {
        op_at_ = pc_;
        if (!in_state_image(state_, pc_, 1)) return code_fault();
        const uint32_t op = rd8(pc_) & 0x3F;
        const uint32_t len = opcode_size(op) & 0xFF;
        if (!in_state_image(state_, pc_, len)) return code_fault();
        if (len == 4) w_ = rd32(pc_);
        else if (len == 2) h_ = rd16(pc_);
        if (len == 0) {
            // A length of 0 would run the same byte for ever.
            VAVODO_LOG_ONCE("[SCRIPT] opcode %u has no length\n", op);
            sync();
            return top_;
        }
        set_pc(pc_ + len);
        wr32(g_script_instruction_count, rd32(g_script_instruction_count) + 1);
        if (hook_ != 0) call(sub_000B5090, 0x000B5406, {state_, base_, top_, hook_});
        if (op > kLastOpcode) continue;
        const uint32_t handler = rd32(g_script_opcode_handlers + 4 * op);
        if (step(handler)) return result_;
        if (jumped_ != 0) return 0;
        if (ended_) {
            sync();
            return top_;
        }
    }
}

// One handler; true when it returns from the run (result_ set).
bool Run::step(uint32_t handler) {
    switch (handler) {
    case 0x000B553F: call_at(sub_000A02E0, local(A()), wanted(), 0x000B5540); break;
    case 0x000B5573:
        if (local_in_stack(U2())) push_copy(local(U2()));
        break;
    case 0x000B5593: {
        uint32_t key = 0;
        if (kstr(B(), key) && local_in_stack(A()) && push_copy(local(A())) && key_at_top(key))
            read_into(slot(1), slot(1), 0x000B5594);
        break;
    }
    case 0x000B55E7: {
        uint32_t name = 0;
        if (kstr(U(), name)) get_global(name);
        break;
    }
    case 0x000B5616: {
        uint32_t key = 0;
        if (!kstr(U2(), key) || !holds(1)) break;
        const Key r = read_key(slot(1));
        if (!push(kTagString, key)) break;
        sync();
        read_into(slot(2), slot(2), 0x000B5617);
        set_value(slot(1), r.tag, r.payload);
        break;
    }
    case 0x000B566B: {
        uint32_t key = 0;
        if (kstr(U(), key) && holds(1) && key_at_top(key)) read_into(slot(1), slot(1), 0x000B566C);
        break;
    }
    case 0x000B56A1: push_number(vavodo_f32(static_cast<double>(S()))); break;
    case 0x000B56C4: push_number(vavodo_f32(static_cast<double>(S2()))); break;
    case 0x000B56EB:
    case 0x000B5708: {
        uint32_t string = 0;
        if (kstr(handler == 0x000B56EB ? U() : U2(), string)) push(kTagString, string);
        break;
    }
    case 0x000B570F:
    case 0x000B572E: {
        uint32_t bits = 0;
        if (knum(handler == 0x000B570F ? U() : U2(), bits)) push(kTagNumber, bits);
        break;
    }
    case 0x000B5750:
    case 0x000B5754: {
        uint32_t bits = 0;
        if (knum(handler == 0x000B5750 ? U() : U2(), bits)) push(kTagNumber, bits ^ 0x80000000u);
        break;
    }
    case 0x000B5778: {
        uint32_t n = U2();
        do {
            if (!push(kTagNil, 0)) break;
        } while (n-- > 1);
        break;
    }
    case 0x000B5793:
        if (holds(U2())) top_ = slot(static_cast<int32_t>(U2()));
        break;
    case 0x000B57A5:
        if (!holds(2)) break;
        sync();
        top_ = slot(1);
        read_into(slot(1), slot(1), 0x000B57A6);
        break;
    case 0x000B57C6: {
        if (!holds(1) || !room(1) || !local_in_stack(U2())) break;
        copy_value(top_, local(U2()));
        wr32(state_ + ScriptState::kTop, slot_add(top_, 1));
        read_into(slot(1), slot(1), 0x000B57C7);
        break;
    }
    case 0x000B57E0: call_at(sub_000A0100, local(A()), wanted(), 0x000B57E1); break;
    case 0x000B5814: {
        if (!holds(1)) break;
        top_ = slot(1);
        const uint32_t to = local(U2());
        if (to <= rd32(state_ + ScriptState::kStackLast)) copy_value(to, top_);
        else VAVODO_LOG_ONCE("[SCRIPT] stack overrun in bytecode at %08X\n", op_at_);
        break;
    }
    case 0x000B5835: {
        uint32_t name = 0;
        if (!kstr(U(), name) || !holds(1)) break;
        sync();
        call(sub_000B51D0, 0x000B5836, {state_, name});
        top_ = slot(1);
        break;
    }
    case 0x000B5855: {
        const uint32_t a = A(), b = B();
        if (!holds(a) || !holds(b)) break;
        const uint32_t t = slot(static_cast<int32_t>(a));
        sync();
        call(sub_000B5160, 0x000B5856, {state_, t, slot_add(t, 1)});
        top_ = slot(static_cast<int32_t>(b));
        break;
    }
    case 0x000B5887: set_list(A(), B()); break;
    case 0x000B58DF: arithmetic(kAddMessage, 0x000B58E0, [](double a, double b) { return a + b; }); break;
    case 0x000B5936: add_integer(S(), 0x000B5937); break;
    case 0x000B597F: add_integer(S2(), 0x000B5980); break;
    case 0x000B59CA: arithmetic(kSubMessage, 0x000B59CB, [](double a, double b) { return a - b; }); break;
    case 0x000B5A21: arithmetic(kMultMessage, 0x000B5A22, [](double a, double b) { return a * b; }); break;
    case 0x000B5A78: arithmetic(kDivMessage, 0x000B5A79, [](double a, double b) { return a / b; }); break;
    case 0x000B5ACF: {
        if (!holds(1)) break;
        const uint32_t v = slot(1);
        if (number(v, 0x000B5AD0)) wr32(v + ScriptValue::kPayload, value_payload(v) ^ 0x80000000u);
        else raise(kMinusMessage, 0x000B5AD1);
        break;
    }
    case 0x000B5B07: {
        if (!holds(1)) break;
        const uint32_t v = slot(1);
        set_value(v, value_tag(v) == kTagNil ? kTagNumber : kTagNil, vavodo_bits(1.0f));
        break;
    }
    case 0x000B5B22: compare_jump([&](uint32_t x, uint32_t y) { return !equal(x, y, 0x000B5B23); }); break;
    case 0x000B5B3A: jump(S()); break;
    case 0x000B5B53: compare_jump([&](uint32_t x, uint32_t y) { return equal(x, y, 0x000B5B54); }); break;
    case 0x000B5B84: compare_jump([&](uint32_t x, uint32_t y) { return less(x, y, 0x000B5B85); }); break;
    case 0x000B5BBA: compare_jump([&](uint32_t x, uint32_t y) { return !less(y, x, 0x000B5BBB); }); break;
    case 0x000B5BF0: compare_jump([&](uint32_t x, uint32_t y) { return less(y, x, 0x000B5BF1); }); break;
    case 0x000B5C0A: compare_jump([&](uint32_t x, uint32_t y) { return !less(x, y, 0x000B5C0B); }); break;
    case 0x000B5C24:
    case 0x000B5C38:
        if (!holds(1)) break;
        top_ = slot(1);
        if ((value_tag(top_) != kTagNil) == (handler == 0x000B5C24)) jump(S());
        break;
    case 0x000B5C4C:
    case 0x000B5C5E:
        if (!holds(1)) break;
        if ((value_tag(slot(1)) == kTagNil) == (handler == 0x000B5C4C)) top_ = slot(1);
        else jump(S());
        break;
    case 0x000B5C70:
        if (push(kTagNil, 0)) set_pc(pc_ + 1);
        break;
    case 0x000B5C87: raise(kErrorMessages[0], 0x000B5C88); break;
    case 0x000B5C9A: raise(kErrorMessages[1], 0x000B5C9B); break;
    case 0x000B5CAD: raise(kErrorMessages[2], 0x000B5CAE); break;
    case 0x000B5CC0: set_map(U()); break;
    case 0x000B5D17:
        sync();
        result_ = top_;
        return true;
    case 0x000B5D23:
        sync();
        result_ = local(U2());
        return true;
    case 0x000B5D3C:
        call_at(sub_000A02E0, local(A()), -1, 0x000B5D3D);
        if (ended_) return false;
        result_ = local(B());
        return true;
    default: jumped_ = handler; break;
    }
    return false;
}

}  // namespace

namespace {

// Why a closure of the image's data cannot run on a frame at `base`, or
// nullptr: its records must lie inside the image, and its parameters on
// the stack from the base.
const char* unrunnable(uint32_t state, uint32_t closure, uint32_t base) {
    if (!in_state_image(state, closure, ScriptClosure::kBytes)) return "outside the image";
    const uint32_t proto = rd32(closure + ScriptClosure::kFunction);
    if (!in_state_image(state, proto, ScriptProto::kBytes)) return "its prototype outside the image";
    const int32_t fixed = static_cast<int16_t>(rd16(proto + ScriptProto::kParams));
    const uint64_t last = rd32(state + ScriptState::kStackLast);
    if (fixed < 0 || base + uint64_t{ScriptValue::kSize} * static_cast<uint32_t>(fixed) > last + ScriptValue::kSize)
        return "its parameters past the stack";
    return nullptr;
}

}  // namespace

// (state, closure, base): runs the closure's prototype on the frame at
// base; eax the slot of the first result, the results up to the state's
// top; pops 0.
void sub_000B5400() {
    const uint32_t state = vavodo_arg(0), closure = vavodo_arg(1), base = vavodo_arg(2);
    if (const char* fault = unrunnable(state, closure, base)) {
        VAVODO_LOG_ONCE("[SCRIPT] function %08X: %s: not run\n", closure, fault);
        g_eax = state_top(state);
        vavodo_ret();
        return;
    }
    const uint32_t mark = g_esp;
    const uint32_t pc_var = vavodo_locals(4, 4);
    Run run(state, closure, base, pc_var);
    run.enter();
    const uint32_t first = run.loop();
    vavodo_locals_release(mark);
    if (run.jumped() != 0) {
        vavodo_ijump(run.jumped());
        return;
    }
    g_eax = first;
    vavodo_ret();
}
