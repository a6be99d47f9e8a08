// Table lookups by each key kind, insertion with its node moves and the
// full-table error, node arrays and new tables without memory, resize,
// iteration, the globals and the checked indexed access.
#include <string>

#include "script_bench.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace script;

class ScriptTables : public ScriptBench {
protected:
    // A table of `size` nodes in `b`.
    uint32_t node(const ScriptImageBuilder& b, Ref t, uint32_t i) const { return b.at(b.node(t, i)); }
    uint32_t slot(const ScriptImageBuilder& b, Ref t, uint32_t i) const { return node(b, t, i) + 8; }
    static Value num(float f) { return Value::number(f); }

    uint32_t eax(uint32_t routine, std::initializer_list<uint32_t> args) {
        return GuestCall(routine).args(args).pops(0).result(Result::Eax).run().eax;
    }
};

TEST_F(ScriptTables, LookupsByKeyKind) {
    ScriptImageBuilder b;
    const uint32_t h = test_name_hash("door");
    const Ref door = b.string("door"), twin = b.string_with_hash("twin", h);
    const Ref t = b.table(4);
    // Node 1: 1.0, chained to node 3: 1.5 (both have main node 1).
    b.set_node(t, 1, num(1.0f), num(10.0f), 3);
    b.set_node(t, 3, num(1.5f), num(15.0f));
    // Node h & 3 (or node 2 when that is 1 or 3): the string "door".
    const uint32_t home = h & 3;
    ASSERT_TRUE(home == 0 || home == 2) << "pick another text";
    b.set_node(t, home, Value::string(door), num(20.0f));
    const uint32_t state = plant(b), table = b.at(t);

    EXPECT_EQ(eax(0x000B4A70, {table, bits(1.5f)}), slot(b, t, 3));
    EXPECT_EQ(eax(0x000B4A70, {table, bits(1.0f)}), slot(b, t, 1));
    EXPECT_EQ(eax(0x000B4A70, {table, bits(1.25f)}), g_script_nil_object);
    // By hash: another string of the same hash finds the key.
    EXPECT_EQ(eax(0x000B4B00, {table, h}), slot(b, t, home));
    EXPECT_EQ(eax(0x000B4B40, {state, table, value(kTagString, b.at(twin))}), slot(b, t, home));
    // By reference: only the string itself.
    EXPECT_EQ(eax(0x000B4AC0, {table, b.at(door)}), slot(b, t, home));
    EXPECT_EQ(eax(0x000B4AC0, {table, b.at(twin)}), g_script_nil_object);
    // The general read by kind; nil and the null reference answer the nil object.
    EXPECT_EQ(eax(0x000B4B40, {state, table, number_value(1.5f)}), slot(b, t, 3));
    EXPECT_EQ(eax(0x000B4B40, {state, table, value(kTagNil, 0)}), g_script_nil_object);
    EXPECT_EQ(eax(0x000B4B40, {state, table, value(kTagString, 0)}), g_script_nil_object);
    // Main nodes: number by truncation, string by hash, objects by address >> 3.
    EXPECT_EQ(eax(0x000B49B0, {table, number_value(1.5f)}), node(b, t, 1));
    EXPECT_EQ(eax(0x000B49B0, {table, value(kTagTable, 0x00000018)}), node(b, t, 3));
    EXPECT_EQ(eax(0x000B49B0, {table, value(kTagFunction, 0x00000010)}), node(b, t, 2));
    EXPECT_EQ(eax(0x000B49B0, {table, value(kTagUserdata, 0x00000008)}), node(b, t, 1));
    EXPECT_EQ(eax(0x000B49B0, {table, value(kTagNil, 0)}), 0u);
    EXPECT_EQ(eax(0x000B49B0, {table, value(kTagMark, 0)}), 0u);
}

TEST_F(ScriptTables, AnyKeyWalkAndItsMissingMainNode) {
    ScriptImageBuilder b;
    const Ref t = b.table(4);
    b.set_node(t, 1, Value::raw(kTagTable, 0x00000008), num(3.0f));
    const uint32_t state = plant(b), table = b.at(t);
    EXPECT_EQ(eax(0x000B4A10, {state, table, value(kTagTable, 0x00000008)}), slot(b, t, 1));
    EXPECT_EQ(eax(0x000B4A10, {state, table, value(kTagTable, 0x00000010)}), g_script_nil_object);
    FakeFn raise(0x0009FEC0, 0);
    raise.args(2);
    EXPECT_EQ(eax(0x000B4A10, {state, table, value(kTagNil, 0)}), g_script_nil_object);
    ASSERT_EQ(raise.calls.size(), 1u);
    EXPECT_EQ(raise.calls[0].arg(1), 0x0017ACC8u);
}

TEST_F(ScriptTables, InsertionIntoAFreeMainNode) {
    ScriptImageBuilder b;
    const Ref t = b.table(4);
    const uint32_t state = plant(b), table = b.at(t);
    EXPECT_EQ(eax(0x000B4DB0, {state, table, number_value(2.0f)}), slot(b, t, 2));
    EXPECT_EQ(rd32(node(b, t, 2) + 4), bits(2.0f));
    EXPECT_EQ(rd32(table + 12), node(b, t, 3));  // node 3 still free
    // The same key again: the same slot; an integer 2 is that key.
    EXPECT_EQ(eax(0x000B4DB0, {state, table, number_value(2.0f)}), slot(b, t, 2));
    EXPECT_EQ(eax(0x000B4F20, {state, table, 2}), slot(b, t, 2));
    // 2.5 shares the chain but is another key: chained into the free node 3.
    EXPECT_EQ(eax(0x000B4DB0, {state, table, number_value(2.5f)}), slot(b, t, 3));
    EXPECT_EQ(rd32(node(b, t, 2) + 16), node(b, t, 3));
    EXPECT_EQ(rd32(table + 12), node(b, t, 1));  // first free moved down past node 3 and 2
}

TEST_F(ScriptTables, InsertionMovesAGuestOutOfTheKeysMainNode) {
    ScriptImageBuilder b;
    const Ref t = b.table(8);
    b.set_node(t, 1, num(1.0f), num(10.0f), 6);  // 9.0 lives in node 6 but belongs to node 1
    b.set_node(t, 4, num(4.0f), num(40.0f));
    b.set_node(t, 5, num(5.0f), num(50.0f));
    b.set_node(t, 6, num(9.0f), num(90.0f));
    b.set_node(t, 7, num(7.0f), num(70.0f));
    b.set_first_free(t, 3);
    const uint32_t state = plant(b), table = b.at(t);
    EXPECT_EQ(eax(0x000B4DB0, {state, table, number_value(6.0f)}), slot(b, t, 6));
    EXPECT_EQ(rd32(node(b, t, 1) + 16), node(b, t, 3));  // the chain now reaches the guest in node 3
    EXPECT_EQ(rd32(node(b, t, 3) + 4), bits(9.0f));
    EXPECT_EQ(rd32(node(b, t, 3) + 12), bits(90.0f));
    EXPECT_EQ(rd32(node(b, t, 6) + 4), bits(6.0f));
    EXPECT_EQ(rd32(node(b, t, 6) + 12), bits(90.0f));  // the value field is left to the caller
    EXPECT_EQ(rd32(node(b, t, 6) + 16), 0u);
    EXPECT_EQ(rd32(table + 12), node(b, t, 2));
    EXPECT_EQ(eax(0x000B4A70, {table, bits(9.0f)}), slot(b, t, 3));
}

TEST_F(ScriptTables, InsertionWhenTheLastFreeNodeIsNodeZero) {
    ImagePlanter().cstr(0x0017AD58, "full<%s>").cstr(0x0017AD2C, "full#%g").cstr(0x0017AD04, "full?");
    struct Case {
        const char* name;
        int32_t tag;
        float number;
        const char* message;  // nullptr: no error
    } cases[] = {
        {"string key", kTagString, 0, "full<boss>"},
        {"number key", kTagNumber, 4.0f, "full#4"},
        {"table key", kTagTable, 0, "full?"},
        {"main node 2 still free", kTagNumber, 2.0f, nullptr},
    };
    // A name whose main node in four is node 0.
    std::string boss_name = "boss";
    while (test_name_hash(boss_name) & 3) boss_name += "s";
    for (const Case& c : cases) {
        ScriptImageBuilder b;
        const Ref boss = b.string(boss_name);
        const Ref t = b.table(4);
        b.set_node(t, 1, num(1.0f), num(10.0f));
        if (c.message) b.set_node(t, 2, num(6.0f), num(60.0f));
        b.set_node(t, 3, num(3.0f), num(30.0f));
        b.set_first_free(t, 0);
        const uint32_t state = plant(b), table = b.at(t);
        FakeFn raise(0x0009FEC0, 0);
        raise.args(2);
        std::string message;
        raise.body([&](const FakeCall& call) { message = guest_text(call.arg(1)); });
        FakeFn memory(0x000D3BA0, 0);
        memory.args(3).returns_eax(0);  // no memory: the table cannot grow
        uint32_t key = number_value(c.number);
        if (c.tag == kTagString) key = value(kTagString, b.at(boss));
        if (c.tag == kTagTable) key = value(kTagTable, 0x00000040);  // main node 0
        const uint32_t r = eax(0x000B4DB0, {state, table, key});
        if (c.message) {
            ASSERT_EQ(raise.calls.size(), 1u) << c.name;
            EXPECT_EQ(message, c.tag == kTagString ? "full<" + boss_name + ">" : c.message) << c.name;
            EXPECT_EQ(r, slot(b, t, 0)) << c.name;  // unresized: the key already sits in node 0
            EXPECT_EQ(rd32(node(b, t, 0)), static_cast<uint32_t>(c.tag)) << c.name;
            EXPECT_EQ(rd32(table), b.at(b.get32(t))) << c.name;  // the same node array
        } else {
            EXPECT_EQ(raise.calls.size(), 0u) << c.name;
            EXPECT_EQ(r, slot(b, t, 2)) << c.name;
        }
    }
}

TEST_F(ScriptTables, KeyWithoutMainNodeInsertsNothing) {
    ScriptImageBuilder b;
    const Ref t = b.table(4);
    b.stack_value(0, num(8.0f));
    b.set_top(1);
    const uint32_t state = plant(b), table = b.at(t);
    FakeFn raise(0x0009FEC0, 0);
    raise.args(2);
    EXPECT_EQ(eax(0x000B4DB0, {state, table, value(kTagNil, 0)}), 0u);
    EXPECT_EQ(raise.calls.at(0).arg(1), 0x0017ACC8u);
    // The checked store gets no slot and writes nothing, the nil object included.
    wr32(g_script_nil_object, kTagNil);
    GuestCall(0x000B5160).args({state, value(kTagTable, table), value(kTagNil, 0)}).pops(0).run();
    EXPECT_EQ(rd32(g_script_nil_object), static_cast<uint32_t>(kTagNil));
    for (uint32_t i = 0; i < 4; i++) EXPECT_EQ(rd32(node(b, t, i) + 8), static_cast<uint32_t>(kTagNil)) << i;
}

TEST_F(ScriptTables, NodeArraysAndNewTablesWithAndWithoutMemory) {
    ScriptImageBuilder b;
    const Ref t = b.table(4);
    const uint32_t state = plant(b), table = b.at(t);
    wr32(state + ScriptState::kTableBytes, 1000);
    FakeFn memory(0x000D3BA0, 0);
    memory.args(3);
    uint32_t block = 0;
    memory.body([&](const FakeCall&) { g_eax = block; });

    // No block: the table and the count stay.
    GuestCall(0x000B4C20).args({state, table, 8}).pops(0).run();
    EXPECT_EQ(rd32(table + 8), 4u);
    EXPECT_EQ(rd32(table), b.at(b.get32(t)));
    EXPECT_EQ(rd32(state + ScriptState::kTableBytes), 1000u);
    EXPECT_EQ(memory.calls.at(0).arg(2), 160u);

    block = heap(8 * 20, 4);
    GuestCall(0x000B4C20).args({state, table, 8}).pops(0).run();
    EXPECT_EQ(rd32(table), block);
    EXPECT_EQ(rd32(table + 8), 8u);
    EXPECT_EQ(rd32(table + 12), block + 7 * 20);
    EXPECT_EQ(rd32(state + ScriptState::kTableBytes), 1000u + 4 * 20);
    for (uint32_t i = 0; i < 8; i++) {
        EXPECT_EQ(rd32(block + 20 * i), static_cast<uint32_t>(kTagNil));
        EXPECT_EQ(rd32(block + 20 * i + 8), static_cast<uint32_t>(kTagNil));
    }

    // The largest size asked is 0x7FFFFFFD; one more is the overflow error.
    FakeFn raise(0x0009FEC0, 0);
    raise.args(2);
    block = 0;
    GuestCall(0x000B4C20).args({state, table, 0x7FFFFFFD}).pops(0).run();
    EXPECT_EQ(raise.calls.size(), 0u);
    GuestCall(0x000B4C20).args({state, table, 0x7FFFFFFE}).pops(0).run();
    ASSERT_EQ(raise.calls.size(), 1u);
    EXPECT_EQ(raise.calls[0].arg(1), 0x0017ACF4u);

    // A new table with no header: 0, and a line.
    testing::internal::CaptureStderr();
    EXPECT_EQ(eax(0x000B4CB0, {state, 4}), 0u);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("[SCRIPT] no memory for a table"), std::string::npos);

    // With memory: the header, the list head, then nodes by the power rule.
    const uint32_t header = heap(24, 4), nodes = heap(8 * 20, 4);
    uint32_t answers[] = {header, nodes};
    size_t k = 0;
    memory.body([&](const FakeCall&) { g_eax = answers[k++]; });
    wr32(state + ScriptState::kTableBytes, 0);
    const uint32_t old_head = rd32(state + ScriptState::kTables);
    EXPECT_EQ(eax(0x000B4CB0, {state, 4}), header);
    EXPECT_EQ(rd32(header + 4), 4u);
    EXPECT_EQ(rd32(header + 16), old_head);
    EXPECT_EQ(rd32(header + 20), header);
    EXPECT_EQ(rd32(state + ScriptState::kTables), header);
    EXPECT_EQ(rd32(header + 8), 8u);  // 4 asks for 8 nodes
    EXPECT_EQ(rd32(state + ScriptState::kTableBytes), 24u + 8 * 20);
}

TEST_F(ScriptTables, ResizeReinsertsOrLeavesTheTable) {
    ScriptImageBuilder b;
    const Ref t = b.table(4);
    b.set_node(t, 1, num(1.0f), num(10.0f));
    b.set_node(t, 2, num(2.0f), num(20.0f));
    b.set_node(t, 3, num(3.0f), num(30.0f));
    const uint32_t state = plant(b), table = b.at(t), old_nodes = rd32(table);
    FakeFn memory(0x000D3BA0, 0);
    uint32_t block = 0;
    memory.args(3).body([&](const FakeCall& c) { g_eax = c.arg(2) ? block : 0; });
    GuestCall(0x000B4D00).args({state, table}).pops(0).run();
    EXPECT_EQ(rd32(table), old_nodes);
    EXPECT_EQ(rd32(table + 8), 4u);
    ASSERT_EQ(memory.calls.size(), 1u);
    EXPECT_EQ(memory.calls[0].arg(2), 8u * 20);  // 3 used of 4: doubled

    block = heap(8 * 20, 4);
    GuestCall(0x000B4D00).args({state, table}).pops(0).run();
    EXPECT_EQ(rd32(table), block);
    EXPECT_EQ(eax(0x000B4A70, {table, bits(3.0f)}), block + 3 * 20 + 8);
    EXPECT_EQ(rd32(block + 3 * 20 + 12), bits(30.0f));
    const FakeCall& back = memory.calls.back();
    EXPECT_EQ(back.arg(1), old_nodes);
    EXPECT_EQ(back.arg(2), 0u);
}

TEST_F(ScriptTables, Iteration) {
    ScriptImageBuilder b;
    const Ref empty = b.table(4), nils = b.table(4), t = b.table(4);
    b.set_node(nils, 1, num(1.0f), Value::nil());
    b.set_node(nils, 2, num(2.0f), Value::nil());
    b.set_node(t, 1, num(1.0f), num(10.0f));
    b.set_node(t, 2, num(2.0f), Value::nil());
    b.set_node(t, 3, num(3.0f), num(30.0f));
    const uint32_t state = plant(b), nil = value(kTagNil, 0);
    EXPECT_EQ(eax(0x000B4BA0, {state, b.at(empty), nil}), 0u);
    EXPECT_EQ(eax(0x000B4BA0, {state, b.at(nils), nil}), 0u);
    EXPECT_EQ(eax(0x000B4BA0, {state, b.at(t), nil}), node(b, t, 1));
    EXPECT_EQ(eax(0x000B4BA0, {state, b.at(t), number_value(1.0f)}), node(b, t, 3));
    EXPECT_EQ(eax(0x000B4BA0, {state, b.at(t), number_value(3.0f)}), 0u);
    FakeFn raise(0x0009FEC0, 0);
    raise.args(2);
    EXPECT_EQ(eax(0x000B4BA0, {state, b.at(t), number_value(42.0f)}), 0u);
    ASSERT_EQ(raise.calls.size(), 1u);
    EXPECT_EQ(raise.calls[0].arg(1), 0x0017ACDCu);
}

TEST_F(ScriptTables, Globals) {
    ScriptImageBuilder b(16, 8, 8);
    const Ref hp = b.string("hp"), lives = b.string("lives"), score = b.string("score");
    const uint32_t h_lives = test_name_hash("lives") & 7;
    b.set_node(b.globals(), h_lives, Value::string(lives), Value::nil());
    b.stack_value(0, num(3.0f));
    b.set_top(1);
    const uint32_t state = plant(b), globals = b.at(b.globals());

    // Present with nil: the value is copied into it.
    GuestCall(0x000B51D0).args({state, b.at(lives)}).pops(0).run();
    EXPECT_EQ(rd32(node(b, b.globals(), h_lives) + 12), bits(3.0f));
    // Absent: inserted.
    GuestCall(0x000B51D0).args({state, b.at(hp)}).pops(0).run();
    const uint32_t hp_slot = eax(0x000B51B0, {state, b.at(hp)});
    ASSERT_NE(hp_slot, g_script_nil_object);
    EXPECT_EQ(rd32(hp_slot), static_cast<uint32_t>(kTagNumber));
    EXPECT_EQ(rd32(hp_slot + 4), bits(3.0f));
    EXPECT_EQ(rd32(state), b.at(b.stack()) + 8);  // the top is not changed
    // By hash, by text, and a text no string has.
    EXPECT_EQ(eax(0x000B51C0, {state, test_name_hash("hp")}), hp_slot);
    EXPECT_EQ(eax(0x000B4F90, {state, text("hp")}), hp_slot);
    EXPECT_EQ(eax(0x000B4F90, {state, text("nobody")}), g_script_nil_object);
    EXPECT_EQ(eax(0x000B51B0, {state, b.at(score)}), g_script_nil_object);
    // The string-number store.
    GuestCall(0x000B4F50).args({state, globals, b.at(score), bits(99.0f)}).pops(0).run();
    const uint32_t score_slot = eax(0x000B51B0, {state, b.at(score)});
    EXPECT_EQ(rd32(score_slot), static_cast<uint32_t>(kTagNumber));
    EXPECT_EQ(rd32(score_slot + 4), bits(99.0f));
}

TEST_F(ScriptTables, CheckedAccess) {
    ScriptImageBuilder b;
    const Ref t = b.table(4);
    b.set_node(t, 1, num(1.0f), num(10.0f));
    b.stack_value(0, num(1.0f));  // the key, then the value to store
    b.stack_value(1, num(77.0f));
    b.set_top(2);
    const uint32_t state = plant(b), table = b.at(t);
    FakeFn type_error(0x0009FD30, 0);
    type_error.args(3);

    // Read: the key is the value just below the top (slot 1 here: 77 is no key).
    wr32(b.at(b.stack()) + 8, kTagNumber);
    wr32(b.at(b.stack()) + 12, bits(1.0f));
    EXPECT_EQ(eax(0x000B5120, {state, value(kTagTable, table)}), slot(b, t, 1));
    EXPECT_EQ(type_error.calls.size(), 0u);

    struct Case {
        const char* name;
        int32_t tag;
        uint32_t payload;
    } cases[] = {
        {"number", kTagNumber, bits(1.0f)}, {"string", kTagString, 0x00700000}, {"nil", kTagNil, 0},
        {"function", kTagFunction, 0x00700000},
    };
    for (const Case& c : cases) {
        const uint32_t v = value(c.tag, c.payload);
        EXPECT_EQ(eax(0x000B5120, {state, v}), 0u) << c.name;
        const FakeCall& e = type_error.calls.back();
        EXPECT_EQ(e.arg(0), state) << c.name;
        EXPECT_EQ(e.arg(1), v) << c.name;
        EXPECT_EQ(e.arg(2), 0x0017AD88u) << c.name;
    }
    // A table whose tag word is not 4 is not indexed.
    wr32(table + 4, 5);
    EXPECT_EQ(eax(0x000B5120, {state, value(kTagTable, table)}), 0u);
    wr32(table + 4, 4);

    // Store: t[2] = the value below the top.
    wr32(b.at(b.stack()) + 12, bits(55.0f));
    GuestCall(0x000B5160).args({state, value(kTagTable, table), number_value(2.0f)}).pops(0).run();
    EXPECT_EQ(rd32(slot(b, t, 2) + 4), bits(55.0f));
    const size_t before = type_error.calls.size();
    GuestCall(0x000B5160).args({state, value(kTagNil, 0), number_value(2.0f)}).pops(0).run();
    EXPECT_EQ(type_error.calls.size(), before + 1);
}

}  // namespace
