// Lines of instructions, the current line of a call, local names, the
// order of strings with embedded NULs, and the call records the readers
// follow.
#include <cstdio>
#include <string>

#include "script_bench.h"
#include "support/mapped_ram.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace script;

class ScriptDebugInfoTest : public ScriptBench {
protected:
    uint32_t words(std::initializer_list<int32_t> v) {
        const uint32_t a = heap(4 * static_cast<uint32_t>(v.size()), 4);
        uint32_t p = a;
        for (int32_t w : v) wr32(p, static_cast<uint32_t>(w)), p += 4;
        return a;
    }
    uint32_t eax(uint32_t routine, std::initializer_list<uint32_t> args) {
        return GuestCall(routine).args(args).pops(0).result(Result::Eax).run().eax;
    }
};

TEST_F(ScriptDebugInfoTest, LineOfAnInstruction) {
    // Instruction 0 starts line 1, 2 line 2, and 5 line 2 + 1 + 2.
    const uint32_t lines = words({0, 2, -2, 5, 100});
    struct Case {
        int32_t pc, line;
    } cases[] = {{0, 1}, {1, 1}, {2, 2}, {4, 2}, {5, 5}, {99, 5}};
    for (const Case& c : cases) {
        EXPECT_EQ(static_cast<int32_t>(eax(0x0009F570, {lines, static_cast<uint32_t>(c.pc), 1, 0})), c.line) << c.pc;
    }
    EXPECT_EQ(eax(0x0009F570, {0, 3, 1, 0}), 0xFFFFFFFFu);
    EXPECT_EQ(eax(0x0009F570, {lines, 0xFFFFFFFF, 1, 0}), 0xFFFFFFFFu);
    // With an index: forward from the kept position, then back from it.
    const uint32_t index = heap(4, 4);
    EXPECT_EQ(eax(0x0009F570, {lines, 5, 1, index}), 5u);
    EXPECT_EQ(rd32(index), 3u);
    EXPECT_EQ(eax(0x0009F570, {lines, 3, 5, index}), 2u);
    EXPECT_EQ(rd32(index), 1u);
}

TEST_F(ScriptDebugInfoTest, CurrentLineOfACall) {
    ScriptImageBuilder b;
    const Ref proto = b.proto({0, 0, 0, 0});
    const Ref lines = b.reserve(20);
    const int32_t entries[5] = {0, 2, -2, 5, 100};
    for (uint32_t k = 0; k < 5; k++) b.put32(lines + 4 * k, static_cast<uint32_t>(entries[k]));
    b.ref(proto + 44, lines);
    const Ref cl = b.script_closure(proto), c_cl = b.c_closure(0x10);
    plant(b);
    const uint32_t info = heap(20, 4), pc_var = heap(4, 4), slot = heap(8, 4);
    wr32(info, b.at(cl));
    wr32(info + 4, pc_var);
    const uint32_t position = rd32(b.at(proto) + 24) + 3;  // inside the code
    wr32(pc_var, position);
    wr32(slot, kTagMark);
    wr32(slot + 4, info);
    FakeFn count(0x000B5060, 0);
    count.args(2).returns_eax(5);
    EXPECT_EQ(eax(0x0009F600, {slot}), 5u);
    EXPECT_EQ(count.calls.at(0).arg(1), position);
    wr32(info + 4, 0);  // not running: no index
    EXPECT_EQ(eax(0x0009F600, {slot}), 0xFFFFFFFFu);
    wr32(info, b.at(c_cl));
    EXPECT_EQ(eax(0x0009F600, {slot}), 0xFFFFFFFFu);
    wr32(slot, kTagFunction);
    EXPECT_EQ(eax(0x0009F600, {slot}), 0xFFFFFFFFu);
}

TEST_F(ScriptDebugInfoTest, LocalNamesActiveAtAnIndex) {
    ScriptImageBuilder b;
    const Ref proto = b.proto({0});
    const Ref names[3] = {b.string("a"), b.string("b"), b.string("c")};
    const Ref locals = b.reserve(36);
    const uint32_t spans[3][2] = {{0, 5}, {2, 4}, {3, 9}};
    for (uint32_t k = 0; k < 3; k++) {
        b.ref(locals + 12 * k, names[k]);
        b.put32(locals + 12 * k + 4, spans[k][0]);
        b.put32(locals + 12 * k + 8, spans[k][1]);
    }
    b.put32(proto + 52, 3);
    b.ref(proto + 56, locals);
    plant(b);
    const uint32_t p = b.at(proto);
    auto name = [&](uint32_t n, uint32_t index) {
        const uint32_t r = eax(0x000B41D0, {p, n, index});
        return r ? guest_text(r) : std::string("-");
    };
    EXPECT_EQ(name(1, 3), "a");
    EXPECT_EQ(name(2, 3), "b");
    EXPECT_EQ(name(3, 3), "c");
    EXPECT_EQ(name(4, 3), "-");
    EXPECT_EQ(name(2, 4), "c");  // b has ended (exclusive)
    EXPECT_EQ(name(2, 1), "-");  // c starts later
    b.put32(proto + 52, 2);
    plant(b);
    EXPECT_EQ(name(3, 3), "-");  // the count bounds the walk
}

TEST_F(ScriptDebugInfoTest, StringOrderWithEmbeddedNuls) {
    ScriptImageBuilder b;
    const Ref abc = b.string("abc"), abd = b.string("abd"), ab = b.string("ab");
    const Ref abnc = b.string(std::string("ab\0c", 4)), abnd = b.string(std::string("ab\0d", 4));
    const Ref empty = b.string("");
    plant(b);
    struct Case {
        Ref a, b;
        int32_t order;
    } cases[] = {{abc, abd, -1}, {abd, abc, 1}, {abnc, ab, 1}, {ab, abnc, -1}, {abnc, abnc, 0}, {abnc, abnd, -1}, {ab, ab, 0}};
    for (const Case& c : cases) {
        const int32_t r = static_cast<int32_t>(eax(0x000B5240, {b.at(c.a), b.at(c.b)}));
        EXPECT_EQ((r > 0) - (r < 0), c.order) << c.a << " " << c.b;
    }
    EXPECT_EQ(eax(0x000B5240, {0, b.at(empty)}), 0u);  // the null reference is the empty text
}

}  // namespace

namespace VAVODO_TEST_FILE {

class ScriptCallLevels : public ScriptBench {};

TEST_F(ScriptCallLevels, ActiveCallsFromTheInnermost) {
    ScriptImageBuilder b;
    b.stack_value(0, Value::raw(kTagMark, 0x100));
    b.stack_value(1, Value::number(1.0f));
    b.stack_value(2, Value::raw(kTagMark, 0x200));
    b.stack_value(3, Value::nil());
    b.stack_value(4, Value::raw(kTagMark, 0x300));  // above the top: not looked at
    b.set_top(4);
    const uint32_t state = plant(b), stack = rd32(state + 4), record = heap(60, 4);
    auto level = [&](uint32_t n) {
        wr32(record + 56, 0xEEEE);
        return GuestCall(0x0009F520).args({state, n, record}).pops(0).result(Result::Eax).run().eax;
    };
    EXPECT_EQ(level(0), 1u);
    EXPECT_EQ(rd32(record + 56), stack + 16);
    EXPECT_EQ(level(1), 1u);  // the last valid level
    EXPECT_EQ(rd32(record + 56), stack);
    EXPECT_EQ(level(2), 0u);  // the first invalid one
    EXPECT_EQ(rd32(record + 56), 0xEEEEu);
}

}  // namespace

namespace VAVODO_TEST_FILE {

class ScriptSourceInfo : public ScriptBench {};

TEST_F(ScriptSourceInfo, ScriptCAndOtherValues) {
    ImagePlanter().cstr(0x0017A7D0, "=[C]").cstr(0x0017ACA8, "W:%s").cstr(0x0017ACB8, "T:%s");
    ScriptImageBuilder b;
    const Ref main = b.proto({0}), inner = b.proto({0});
    const Ref source = b.string("@lvl.lua");
    b.ref(main + 64, source);
    b.ref(inner + 64, source);
    b.put32(inner + 60, 12);
    const Ref main_cl = b.script_closure(main), inner_cl = b.script_closure(inner), c_cl = b.c_closure(0x10);
    plant(b);
    const uint32_t record = heap(60, 4);
    FakeFn raise(0x0009FEC0, 0);
    raise.args(2);
    struct Case {
        const char* name;
        uint32_t slot;
        uint32_t source, line, what;
        const char* short_source;
    } cases[] = {
        {"main chunk", value(kTagFunction, b.at(main_cl)), b.at(source) + 20, 0, 0x0017A7C4, "W:lvl.lua"},
        {"script function", value(kTagFunction, b.at(inner_cl)), b.at(source) + 20, 12, 0x0017A7C0, "W:lvl.lua"},
        {"C function", value(kTagFunction, b.at(c_cl)), 0x0017A7D0, 0xFFFFFFFF, 0x0017A7CC, "[C]"},
        {"number", value(kTagNumber, 0), 0x0017A7D0, 0xFFFFFFFF, 0x0017A7CC, "[C]"},
    };
    for (const Case& c : cases) {
        GuestCall(0x0009F6E0).args({0x00600000, record, c.slot}).pops(0).run();
        EXPECT_EQ(rd32(record + 28), c.source) << c.name;
        EXPECT_EQ(rd32(record + 20), c.line) << c.name;
        EXPECT_EQ(rd32(record + 24), c.what) << c.name;
        EXPECT_EQ(guest_text(record + 32, 24), c.short_source) << c.name;
    }
    ASSERT_EQ(raise.calls.size(), 1u);
    EXPECT_EQ(raise.calls[0].arg(1), 0x0017A7D4u);
}

}  // namespace

namespace VAVODO_TEST_FILE {

class ScriptGlobalSearch : public ScriptBench {};

TEST_F(ScriptGlobalSearch, NamesAFunctionByTheGlobalOrFieldHoldingIt) {
    ScriptImageBuilder b(16, 8, 8);
    const Ref spawn = b.string("spawn"), lib = b.string("lib"), jump = b.string("jump");
    const Ref f_global = b.c_closure(0x10), f_field = b.c_closure(0x20), f_none = b.c_closure(0x30);
    const Ref lib_table = b.table(4);
    b.set_node(lib_table, 1, Value::number(1.0f), Value::function(f_global));  // a number key: not a name
    b.set_node(lib_table, 2, Value::string(jump), Value::function(f_field));
    b.set_node(b.globals(), 2, Value::string(spawn), Value::function(f_global));
    b.set_node(b.globals(), 5, Value::string(lib), Value::table(lib_table));
    // A global holding a mark whose record has no closure.
    const uint32_t lost = heap(20, 4);
    b.set_node(b.globals(), 6, Value::string(b.string("marked")), Value::raw(kTagMark, lost));
    const uint32_t state = plant(b), record = heap(60, 4);
    struct Case {
        const char* name;
        uint32_t slot;
        const char* found;
        uint32_t kind;
    } cases[] = {
        {"a global", value(kTagFunction, b.at(f_global)), "spawn", 0x0017A43C},
        {"a field of a global's table", value(kTagFunction, b.at(f_field)), "jump", 0x0017A464},
        {"nowhere", value(kTagFunction, b.at(f_none)), nullptr, 0x001718FC},
    };
    for (const Case& c : cases) {
        GuestCall(0x0009F880).args({state, c.slot, record}).pops(0).run();
        const uint32_t name = rd32(record + 8);
        EXPECT_EQ(name ? guest_text(name) : std::string("-"), c.found ? c.found : "-") << c.name;
        EXPECT_EQ(rd32(record + 12), c.kind) << c.name;
    }
    // A mark slot stands for its call's closure.
    const uint32_t info = heap(20, 4);
    wr32(info, b.at(f_field));
    GuestCall(0x0009F880).args({state, value(kTagMark, info), record}).pops(0).run();
    EXPECT_EQ(guest_text(rd32(record + 8)), "jump");
    // A mark whose record is not followed has no name, though a global holds
    // that very mark.
    wr32(record + 8, 0xEEEE);
    wr32(record + 12, 0xEEEE);
    GuestCall(0x0009F880).args({state, value(kTagMark, lost), record}).pops(0).run();
    EXPECT_EQ(rd32(record + 8), 0u);
    EXPECT_EQ(rd32(record + 12), 0x001718FCu);
}

}  // namespace

namespace VAVODO_TEST_FILE {

class ScriptTypeError : public ScriptBench {};

TEST_F(ScriptTypeError, NamesTheVariableWhenItsKindIsKnown) {
    ImagePlanter()
        .cstr(0x0017A830, "N:%s|%s|%s|%s")
        .cstr(0x0017A810, "P:%s|%s")
        .cstr(0x00710100, "num")
        .cstr(0x00710110, "fn")
        .cstr(0x0017A710, "none")
        .cstr(0x00710200, "kind")
        .cstr(0x00710210, "hp")
        .cstr(0x00710220, "index");
    ImagePlanter().words(0x0017AC50, {0x00710100, 0x00710100, 0x00710100, 0x00710100, 0x00710100, 0x00710110});
    std::string text;
    FakeFn raise(0x0009FEC0, 0);
    raise.args(2).body([&](const FakeCall& c) { text = guest_text(c.args[1], 256); });
    uint32_t kind = 0;
    FakeFn kind_of(0x0009FB30, 0);
    kind_of.args(3).body([&](const FakeCall& c) {
        if (kind != 0) wr32(c.args[2], 0x00710210);
        g_eax = kind;
    });
    struct Case {
        const char* name;
        int32_t tag;
        uint32_t kind;
        const char* text;
    } cases[] = {
        {"named number", kTagNumber, 0x00710200, "N:index|kind|hp|num"},
        {"unnamed number", kTagNumber, 0, "P:index|num"},
        {"mark as function", kTagMark, 0, "P:index|fn"},
        {"tag past the names", 7, 0, "P:index|none"},
        {"no value", kTagNone, 0, "P:index|none"},
    };
    for (const Case& c : cases) {
        kind = c.kind;
        text.clear();
        const uint32_t slot = value(c.tag, 0);
        GuestCall(0x0009FD30).args({0x00600000, slot, 0x00710220}).pops(0).run();
        EXPECT_EQ(text, c.text) << c.name;
        ASSERT_FALSE(kind_of.calls.empty());
        EXPECT_EQ(kind_of.calls.back().arg(0), 0x00600000u) << c.name;
        EXPECT_EQ(kind_of.calls.back().arg(1), slot) << c.name;
    }
    EXPECT_EQ(raise.calls.size(), 5u);
}

}  // namespace

namespace VAVODO_TEST_FILE {

class ScriptFunctionNames : public ScriptBench {
protected:
    // A call record for `closure` whose pc variable holds `position`.
    uint32_t call_info(uint32_t closure, uint32_t position) {
        const uint32_t info = heap(20, 4);
        wr32(info, closure);
        if (position != 0) {
            const uint32_t pc_var = heap(4, 4);
            wr32(pc_var, position);
            wr32(info + 4, pc_var);
        }
        return info;
    }
};

TEST_F(ScriptFunctionNames, NumberedCommandsAndCallsAsValues) {
    ScriptImageBuilder b;
    const Ref c_cl = b.c_closure(0x10);
    const uint32_t state = plant(b), closure = b.at(c_cl);
    wr32(state + 24, 7);  // a planted table size
    wr32(state + 28, 0x001755E0);
    const uint32_t field = heap(4, 4);
    struct Case {
        const char* name;
        uint32_t number, index_word, kind;
    } cases[] = {
        {"number 0", 0, 0xFFFFFFFF, 0x001755E0},
        {"last number", 6, 0xFFFFFFFF, 0x001755E0 + 40 * 6},
        {"first invalid number", 7, 0xFFFFFFFF, 0},
        {"negative number", 0xFFFFFFFF, 0xFFFFFFFF, 0},
        {"called as a value", 0, 0, 0},
    };
    for (const Case& c : cases) {
        const uint32_t info = call_info(closure, 0);
        wr32(info + 8, 0xFFFFFFFF);
        wr32(info + 12, c.number);
        wr32(info + 16, c.index_word);
        wr32(field, 0xEEEE);
        const uint32_t kind =
            GuestCall(0x0009FC80).args({state, value(kTagMark, info), field}).pops(0).result(Result::Eax).run().eax;
        EXPECT_EQ(kind, c.kind) << c.name;
        EXPECT_EQ(rd32(field), c.kind) << c.name;
    }
}

TEST_F(ScriptFunctionNames, AScriptCallerNamesTheSlotItsCallInstructionCalled) {
    // Sizes and handlers planted apart from their natural places in the table.
    ImagePlanter().words(0x001B11F8 + 4 * 1, {1}).words(0x001B11F8 + 4 * 5, {2});
    for (uint32_t op : {9u, 12u, 20u, 33u}) ImagePlanter().words(0x001B11F8 + 4 * op, {4});
    ImagePlanter()
        .words(0x000B5D6C + 4 * 5, {0x000B553F})  // a call handler on a 2-byte opcode
        .words(0x000B5D6C + 4 * 9, {0x000B57E0})
        .words(0x000B5D6C + 4 * 12, {0x000B5600})
        .words(0x000B5D6C + 4 * 20, {0x000B553F})
        .words(0x000B5D6C + 4 * 33, {0x000B5D3C});
    FakeFn index(0x000B5060, 0), kind_of(0x0009FB30, 0);
    index.args(2);
    kind_of.args(3).returns_eax(0x00710400);
    struct Case {
        const char* name;
        uint8_t op;
        bool asked;
        int32_t index = 2;  // the call's instruction index
    } cases[] = {
        {"call handler B553F", 20, true}, {"call handler B57E0", 9, true}, {"call handler B5D3C", 33, true},
        {"other 4-byte handler", 12, false}, {"call handler on a 2-byte opcode", 5, false},
        // The code's first instruction a call, but no index for the position.
        {"no instruction at the position", 20, false, -1},
    };
    for (const Case& c : cases) {
        index.returns_eax(static_cast<uint32_t>(c.index));
        ScriptImageBuilder b;
        // op 1 (1 byte), op 5 (2 bytes), the call at an odd offset with A = 2;
        // without an index, the call first.
        const uint32_t w = c.op | (2u << 15) | (0x55u << 6);
        const uint8_t call[4] = {static_cast<uint8_t>(w), static_cast<uint8_t>(w >> 8), static_cast<uint8_t>(w >> 16),
                                 static_cast<uint8_t>(w >> 24)};
        const Ref proto = c.index < 0 ? b.proto({call[0], call[1], call[2], call[3], 1, 5, 0x40, 1})
                                      : b.proto({1, 5, 0x40, call[0], call[1], call[2], call[3], 1});
        const Ref caller_cl = b.script_closure(proto), callee_cl = b.script_closure(b.proto({1}));
        const uint32_t state = plant(b), stack = rd32(state + 4), code = rd32(b.at(proto) + 24);
        wr32(stack, kTagMark);
        wr32(stack + 4, call_info(b.at(caller_cl), code + 7));
        wr32(stack + 8, kTagNil);
        wr32(stack + 24, kTagMark);
        wr32(stack + 28, call_info(b.at(callee_cl), rd32(rd32(b.at(callee_cl)) + 24)));  // at its own code's start
        index.calls.clear();
        kind_of.calls.clear();
        const uint32_t field = heap(4, 4);
        const uint32_t kind = GuestCall(0x0009FC80).args({state, stack + 24, field}).pops(0).result(Result::Eax).run().eax;
        EXPECT_EQ(kind, c.asked ? 0x00710400u : 0u) << c.name;
        ASSERT_EQ(index.calls.size(), 1u) << c.name;
        EXPECT_EQ(index.calls[0].arg(0), code) << c.name;
        EXPECT_EQ(index.calls[0].arg(1), code + 7) << c.name;
        ASSERT_EQ(kind_of.calls.size(), c.asked ? 1u : 0u) << c.name;
        if (c.asked) {
            EXPECT_EQ(kind_of.calls[0].arg(1), stack + 8 * 3) << c.name;  // base + A
            EXPECT_EQ(kind_of.calls[0].arg(2), field) << c.name;
        }
    }
}

TEST_F(ScriptFunctionNames, NoScriptCallerNoName) {
    ScriptImageBuilder b;
    const Ref cl = b.script_closure(b.proto({1})), c_cl = b.c_closure(0x10);
    const uint32_t state = plant(b), stack = rd32(state + 4);
    FakeFn index(0x000B5060, 0), kind_of(0x0009FB30, 0);
    index.args(2).returns_eax(0);
    kind_of.args(3).returns_eax(0x00710400);
    const uint32_t callee = call_info(b.at(cl), 0);
    struct Case {
        const char* name;
        int32_t below_tag;
        uint32_t below_info;
    } cases[] = {
        {"no call below", kTagNil, 0},
        {"a C caller", kTagMark, call_info(b.at(c_cl), 0)},
        {"a script caller without a position", kTagMark, call_info(b.at(cl), 0)},
    };
    for (const Case& c : cases) {
        wr32(stack, static_cast<uint32_t>(c.below_tag));
        wr32(stack + 4, c.below_info);
        wr32(stack + 8, kTagMark);
        wr32(stack + 12, callee);
        const uint32_t kind = GuestCall(0x0009FC80).args({state, stack + 8, heap(4, 4)}).pops(0).result(Result::Eax).run().eax;
        EXPECT_EQ(kind, 0u) << c.name;
    }
    EXPECT_TRUE(index.calls.empty());
    EXPECT_TRUE(kind_of.calls.empty());
}

}  // namespace

namespace VAVODO_TEST_FILE {

class ScriptCallRecords : public ScriptBench {
protected:
    uint32_t eax(uint32_t routine, std::initializer_list<uint32_t> args) {
        return GuestCall(routine).args(args).pops(0).result(Result::Eax).run().eax;
    }
    static std::string hex8(uint32_t v) {
        char s[9];
        snprintf(s, sizeof s, "%08X", v);
        return s;
    }
};

// A mark's call record, its closure and its pc variable, each ending at the
// last mapped byte and one byte further; a record on page zero, one without
// a closure, a prototype outside the image, and a running position before
// its code or past the image: the readers follow a record only when all of
// it is there, and otherwise leave the call out: no line, no description,
// no local, no variable kind from that call, the C function's source.
TEST_F(ScriptCallRecords, FollowedOnlyWhenAllOfItIsThere) {
    const uint32_t end = 0x03F00000;  // the first unmapped byte
    MappedRam ram(end);
    // The option letters' switch: case c at the routine's begin + 16 c.
    for (uint32_t k = 0; k < 5; k++) wr32(0x0009FE88 + 4 * k, 0x0009FDA0 + 16 * k);
    for (uint32_t c = 'S'; c <= 'n'; c++) wr8(0x0009FE49 + c, 4);
    wr8(0x0009FE49 + 'l', 1);
    ScriptImageBuilder b;
    const Ref proto = b.proto({0, 0, 0, 0});
    b.set_line_info(proto, {0, 2, -2, 5, 100});
    b.set_locals(proto, {{b.string("hp"), 0, 10}});
    // Slot 1 holds the mark, slot 2 the value asked about.
    b.set_top(3);
    const uint32_t state = plant(b), stack = rd32(state + 4), mark = stack + 8, top = stack + 24;
    wr32(g_script_state, state);
    script::g_script_loaded_image = {state, kStateBase, kStateBase + b.proper_bytes()};
    const uint32_t p = b.at(proto), code = rd32(p + 24), image_end = kStateBase + b.proper_bytes();
    FakeFn count(0x000B5060, 0), setter(0x0009F900, 0);
    count.args(2).returns_eax(5);
    setter.args(3).returns_eax(0);
    const uint32_t R = heap(20, 4), C = heap(16, 4), P = heap(4, 4), debug = heap(60, 4), line_only = text("l");
    struct Row {
        const char* name;
        uint32_t record, closure, pc_var, proto, position;
        bool followed;
    };
    const Row rows[] = {
        {"a sound record", R, C, P, p, code + 3, true},
        {"a record that ends at the last mapped byte", end - 20, C, P, p, code + 3, true},
        {"a record one byte further", end - 19, C, P, p, code + 3, false},
        {"a closure that ends at the last mapped byte", R, end - 14, P, p, code + 3, true},
        {"a closure one byte further", R, end - 13, P, p, code + 3, false},
        {"a pc variable that ends at the last mapped byte", R, C, end - 4, p, code + 3, true},
        {"a pc variable one byte further", R, C, end - 3, p, code + 3, false},
        {"a record on page zero", 0x100, C, P, p, code + 3, false},
        {"no closure", R, 0, P, p, code + 3, false},
        {"a prototype outside the image", R, C, P, image_end, code + 3, false},
        {"a position at the code's start", R, C, P, p, code, true},
        {"a position before the code", R, C, P, p, code - 1, false},
        {"a position at the image's end", R, C, P, p, image_end, true},
        {"a position past the image", R, C, P, p, image_end + 1, false},
    };
    testing::internal::CaptureStderr();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.record != 0x100) {
            wr32(row.record, row.closure);
            wr32(row.record + 4, row.pc_var);
            for (uint32_t k = 8; k < 20; k += 4) wr32(row.record + k, 0);
        }
        if (row.closure != 0) {
            wr32(row.closure, row.proto);
            wr16(row.closure + 12, 0);
        }
        wr32(row.pc_var, row.position);
        wr32(mark, kTagMark);
        wr32(mark + 4, row.record);
        wr32(mark + 8, kTagNumber);
        wr32(debug + 56, mark);
        EXPECT_EQ(eax(0x0009F600, {mark}), row.followed ? 5u : 0xFFFFFFFFu) << "the line";
        EXPECT_EQ(eax(0x0009FD90, {state, line_only, debug}), row.followed ? 1u : 0u) << "the description";
        const uint32_t local = eax(0x0009F660, {state, debug, 1});
        EXPECT_EQ(local != 0 ? guest_text(local) : "", row.followed ? "hp" : "") << "the local";
        wr32(state + ScriptState::kTop, top);
        setter.calls.clear();
        eax(0x0009FB30, {state, mark + 8, heap(4, 4)});
        EXPECT_EQ(setter.calls.size(), row.followed ? 1u : 0u) << "the kind asked of the caller";
        GuestCall(0x0009F6E0).args({state, debug, mark}).pops(0).run();
        EXPECT_EQ(rd32(debug + 24), row.followed ? 0x0017A7C4u : 0x0017A7CCu) << "main chunk or C";
    }
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[SCRIPT] call record 03EFFFED of the mark at " + hex8(mark) +
                       ": outside mapped memory: the call left out"),
              std::string::npos)
        << log;
}

}  // namespace
