// A machine handler through the real dispatch, machine and command frame
// calls three commands by number on two named objects: a flag bit, the
// distance between them kept in a global, and the timed move posted on
// the first object's combat tracker. With the first name missing the same
// handler logs each command's line once and changes nothing. A second
// handler holds a character, registers it for the blade test, stores a
// checkpoint and lets it go; the player's next blade then finds it.
#include <map>
#include <memory>
#include <string>

#include "../combat/attack_box_bench.h"
#include "../script_commands/command_bench.h"
#include "../script_commands/machine_bench.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace script;

class CommandsEndToEnd : public combat_test::AttackBoxBenchOn<MachineBench> {
protected:
    void SetUp() override {
        AttackBoxBenchOn::SetUp();
        commands({0, 0x000AECF0, 0x000B0010, 0x000AD680});
        poster_ = std::make_unique<FakeFn>(0x000C2240, 36);
        record_ = heap(0x80, 4);
        poster_->args(9).returns_eax(record_).body([this](const FakeCall& c) {
            for (uint32_t w = 0; w < 4; w++) velocity_.push_back(rdf(c.arg(0) + 4 * w));
        });
    }
    // OnSpawn of "Guard": command 1(door, 1); dist = command 2(door, lamp);
    // command 3(door, lamp, 1, 2, 3, 5, 6, 7, 2).
    uint32_t plant_handler(uint32_t actor) {
        auto push = [this](int32_t n) { return I(op::PUSHINT, operand_s(n)); };
        ScriptImageBuilder b(64, 16, 16);
        const Ref door = b.string("door"), lamp = b.string("lamp"), dist = b.string("dist");
        const Ref handler = b.proto(code({push(1), I(op::PUSHSTRING, 0), push(1), I(op::CALLNUMBERED, operand_ab(1, 0)),
                                          push(2), I(op::PUSHSTRING, 0), I(op::PUSHSTRING, 1),
                                          I(op::CALLNUMBERED, operand_ab(1, 1)), I(op::SETGLOBAL, 2),
                                          push(3), I(op::PUSHSTRING, 0), I(op::PUSHSTRING, 1), push(1), push(2), push(3),
                                          push(5), push(6), push(7), push(2), I(op::CALLNUMBERED, operand_ab(1, 0)),
                                          I(op::END)}),
                                    1);
        b.set_strings(handler, {door, lamp, dist});
        b.set_node(b.globals(), test_name_hash("dist") & 15, Value::string(dist), Value::number(-7.0f));
        wr32(actor + kObjectScriptName, text("Guard"));
        return plant_guard(b, handler);
    }
    float global(uint32_t state, const std::string& name) { return rdf(global_value(state, name) + 4); }

    std::unique_ptr<FakeFn> poster_;
    uint32_t record_ = 0;
    std::vector<float> velocity_;
};

TEST_F(CommandsEndToEnd, FlagDistanceAndTimedMoveOnTwoNamedObjects) {
    const uint32_t actor = object("Guard"), door = object("door"), lamp = object("lamp");
    place(door, 1, 2, 3);
    place(lamp, 4, 6, 15);
    wr32(door + 0x110, 0x00000101);
    wr32(door + 0x130 + 0x38, door);  // the tracker's owner
    const uint32_t state = plant_handler(actor);

    EXPECT_EQ(spawn(actor), 0u);
    EXPECT_TRUE(print_->calls.empty());
    EXPECT_EQ(rd32(door + 0x110), 0x00080101u);
    EXPECT_EQ(global(state, "dist"), 13.0f);
    ASSERT_EQ(poster_->calls.size(), 1u);
    EXPECT_EQ(poster_->calls[0].arg(4), door);
    EXPECT_EQ(poster_->calls[0].arg(5), bits(2.0f));
    // (lamp - door) times 1.25 / 2.
    EXPECT_EQ(velocity_, (std::vector<float>{1.875f, 2.5f, 7.5f, 0.0f}));
    EXPECT_EQ(rd32(door + 0x130 + 0x30), record_);
    EXPECT_EQ(rd32(state), rd32(state + ScriptState::kStack));
}

TEST_F(CommandsEndToEnd, AMissingNameLogsOnceAndChangesNothing) {
    const uint32_t actor = object("Guard"), lamp = object("lamp");
    place(lamp, 4, 6, 15);
    wr32(lamp + 0x110, 0x00000101);
    const uint32_t state = plant_handler(actor);
    testing::internal::CaptureStderr();
    EXPECT_EQ(spawn(actor), 0u);
    EXPECT_EQ(spawn(actor), 0u);
    const std::string log = testing::internal::GetCapturedStderr();
    for (uint32_t h : {0x000AECF0u, 0x000B0010u, 0x000AD680u}) EXPECT_EQ(occurrences(log, no_object_line(h, "door")), 1u) << log;
    EXPECT_EQ(rd32(lamp + 0x110), 0x00000101u);
    EXPECT_EQ(global(state, "dist"), 0.0f);  // the distance's default
    EXPECT_TRUE(poster_->calls.empty());
    EXPECT_EQ(rd32(lamp + 0x130 + 0x30), 0u);
    EXPECT_EQ(rd32(state), rd32(state + ScriptState::kStack));
}

// OnSpawn of "Guard": take control of "g" toward "door" (notify 2), register
// it for the blade test, store checkpoint 3, give control back; through the
// real mask, flag, stance, slot and checkpoint routines; then a blade box
// (type 2) of the player's through the real attack box step.
TEST_F(CommandsEndToEnd, HoldRegisterCheckpointAndRelease) {
    const uint32_t handlers[4] = {0x000AF050, 0x000AFE10, 0x000B0FB0, 0x000AF3F0};
    for (uint32_t n = 0; n < 4; n++) wr32(g_script_cfunctions + 40 * (4 + n) + 36, handlers[n]);
    const uint32_t actor = object("Guard"), g = object("g"), door = object("door");
    const uint32_t brain = heap(0x240, 16);
    for (uint32_t k = 0; k < 0x240; k += 4) wr32(brain + k, 0);
    wr32(g + 0x494, brain);
    wr32(g + 0x124, 0x4 | 0x200);
    wr32(g + 0x110, 0x1);
    for (uint32_t k = 0; k < 5; k++) wr32(0x0043B0E8 + 4 * k, 0);
    // The player whose state the checkpoint takes, and the hero's record.
    const uint32_t player = object("hero"), vtable = heap(0x100, 4), record = heap(0x100, 4);
    FakeFn state(0, 0), progress(0x00098EE0, 0), stop(0x00053BC0, 0), move(0x000C5E90, 20);
    state.returns_eax(0x77);
    FakeVtable(vtable).slot(0xA4, state);
    wr32(player, vtable);
    wr16(player + 0x304, 0x0005);
    wr32(0x0043B15C, player);
    for (uint32_t k = 0; k < 0x100; k += 4) wr32(record + k, 0x2000 + k);
    wrf(record + 0x90, 12.75f);
    progress.returns_eax(record);
    move.args(5);
    wr32(0x001BB354, 2);

    auto push = [this](int32_t n) { return I(op::PUSHINT, operand_s(n)); };
    ScriptImageBuilder b(64, 16, 16);
    const Ref gname = b.string("g"), dname = b.string("door");
    const Ref handler = b.proto(code({push(4), I(op::PUSHSTRING, 0), I(op::PUSHSTRING, 0), I(op::PUSHSTRING, 1), push(0),
                                      push(3), push(0), push(2), I(op::CALLNUMBERED, operand_ab(1, 0)),
                                      push(5), I(op::PUSHSTRING, 0), I(op::CALLNUMBERED, operand_ab(1, 0)),
                                      push(6), push(3), I(op::CALLNUMBERED, operand_ab(1, 0)),
                                      push(7), I(op::PUSHSTRING, 0), I(op::CALLNUMBERED, operand_ab(1, 0)), I(op::END)}),
                                1);
    b.set_strings(handler, {gname, dname});
    wr32(actor + kObjectScriptName, text("Guard"));
    const uint32_t st = plant_guard(b, handler);

    EXPECT_EQ(spawn(actor), 0u);
    EXPECT_TRUE(print_->calls.empty());
    // Brain mask: 47 and 36 set, 46 clear; the brain's hold bit clear again.
    const uint64_t mask = rd32(brain + 0x30) | (static_cast<uint64_t>(rd32(brain + 0x34)) << 32);
    EXPECT_EQ(mask, (1ull << 47) | (1ull << 36));
    EXPECT_EQ(rd32(brain) & 0x20000u, 0u);
    EXPECT_EQ(rd32(g + 0x110), 0xDE1u);
    EXPECT_EQ(rd8(g + 0x3B9), 0u);
    EXPECT_EQ(rd32(g + 0x460), 6u);
    ASSERT_EQ(move.calls.size(), 1u);
    EXPECT_EQ(move.calls[0].args, (std::vector<uint32_t>{g, door, bits(3.0f), 0, 2}));
    EXPECT_EQ(rd32(0x0043B0E8), g);
    for (uint32_t k = 1; k < 5; k++) EXPECT_EQ(rd32(0x0043B0E8 + 4 * k), 0u);
    const uint32_t want[12] = {3, 0x77, 5, 12, 0x2094, 0x2098, 0x209C, 0x20A0, 0x20A4, 0x20A8, 0x20AC, 0x20B0};
    for (uint32_t k = 0; k < 12; k++) EXPECT_EQ(rd32(0x001BB354 + 4 * k), want[k]) << k;
    EXPECT_EQ(rd32(st), rd32(st + ScriptState::kStack));

    // The player's blade, its own query finding nothing, contacts and hits
    // the registered character through the slot table.
    wr32(combat::kPlayerObject, attacker);
    results.clear();
    const uint32_t blade = box(2);
    step(blade);
    ASSERT_EQ(queried.size(), 19u) << "the blade's own query ran";
    EXPECT_EQ(queried[0x38 / 4], weapon);
    ASSERT_EQ(fk->hit.count(), 1u);
    EXPECT_EQ(fk->hit.calls[0].arg(0), g);
    EXPECT_EQ(fk->contact.calls[0].args, (std::vector<uint32_t>{attacker, g}));
    EXPECT_EQ(fk->sweep.count(), 0u) << "the character is no sweep-tested kind";
    EXPECT_EQ(rd32(blade + combat::attack_box::kVictimCount), 1u);
    EXPECT_EQ(rd32(blade + combat::attack_box::kVictims), g);
    EXPECT_EQ(rd32(blade + combat::message::kFlags) & combat::message::kCancelled, 0u);
}

}  // namespace
