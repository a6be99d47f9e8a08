// Machine handlers through the real dispatch, protected call, machine and
// command frame: one builds its actor's state machine through the numbered
// commands and slides the letterbox in; one switches objects on and posts
// their messages on the real queue.
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "guest/actors/message_queue.h"
#include "machine_bench.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace script;

// Runs small bytecode handlers from the entry at 0x0009E9D0 down to the engine functions that the
// script commands reach, and checks what arrives there. Each test first fills the command table
// and the image's constants, then builds and plants a handler, and last starts it with an actor.
// The handler pushes a command number and its arguments before each numbered call. Fakes record
// the engine calls, while posted messages are read back from the queue's own memory. Each test
// ends with the script stack back at its base.
class CommandEndToEnd : public MachineBench {};

TEST_F(CommandEndToEnd, HandlerBuildsAMachineAndSlidesTheLetterbox) {
    ImagePlanter()
        .f32(0x0018AC58, -2.5f)
        .cstr(0x0017A968, "on")
        .cstr(0x0017A960, "off")
        .cstr(0x0017A954, "slidein")
        .cstr(0x0017A948, "slideout")
        .f32(0x0017B554, 0.75f)
        .words(0x000A4010, {0x000A3FC5, 0x000A3FD8, 0x000A3FEC, 0x000A3FFE});
    wr8(0x0009EED0 + 0, 1);
    wr32(0x0009EEA8 + 4, 0x0009EAE4);
    const uint32_t handlers[5] = {0, 0x000A0630, 0x000A0730, 0x000A08F0, 0x000A3F20};
    // A table entry is 40 bytes with the code address at offset 36, so command 1 is written at 40
    // * 1 + 36 = 76. The index is the number a script pushes first; number 0 is not planted.
    for (uint32_t n = 1; n < 5; n++) wr32(g_script_cfunctions + 40 * n + 36, handlers[n]);

    const uint32_t actor = heap(0x1000, 16);
    // The add_state fake reads its counter from offset 0x170 of this record, so the memory has to
    // start at zero.
    for (uint32_t k = 0; k < 0x1000; k += 4) wr32(actor + k, 0);
    wr32(actor + kObjectScriptName, text("Guard"));
    FakeFn add_state(0x00052720, 16), add_mask(0x000527C0, 8), link(0x00052A30, 20), slide_in(0x000CC3A0, 0);
    FakeFn print(0x000E3CA0, 0);
    print.args(2);
    add_state.args(4).body([&](const FakeCall&) {
        // Returns the old counter and stores it plus one, so the two calls give 0 and 1, the same
        // state numbers the script writes out for its mask and link.
        g_eax = rd32(actor + 0x170);
        wr32(actor + 0x170, g_eax + 1);
    });
    add_mask.args(2).returns_eax(2);
    link.args(5).returns_eax(1);
    slide_in.args(1);

    auto push = [&](int32_t n) { return I(op::PUSHINT, operand_s(n)); };
    // The first operand is the stack slot of the command number, the second how many results to
    // keep. With none kept, a call leaves nothing behind and the next number lands in slot 1
    // again, so one instruction serves all the calls.
    const Instruction call_command = I(op::CALLNUMBERED, operand_ab(1, 0));
    ScriptImageBuilder b(64, 16, 16);
    const Ref word = b.string("slidein");
    const Ref handler = b.proto(code({push(1), push(0), push(1), push(2), push(3), call_command,  // state 0
                                      push(1), push(1), push(0), push(4), push(5), call_command,  // state 1
                                      push(2), push(0), push(1), call_command,                    // mask {0, 1}
                                      push(3), push(0), push(1), call_command,                    // link 0 -> 1
                                      push(4), I(op::PUSHSTRING, 0), call_command,                // LetterBox
                                      I(op::END)}),
                                1);
    // PUSHSTRING's operand is an index into this list, so the order here must match the bytecode.
    b.set_strings(handler, {word});
    const uint32_t state = plant_guard(b, handler);

    EXPECT_EQ(GuestCall(0x0009E9D0).args({actor, 0, heap(64, 4)}).pops(0).result(Result::Eax).run().eax, 0u);
    // A failed count or type check would report through this print function, so silence means that
    // the commands accepted their arguments.
    EXPECT_TRUE(print.calls.empty());
    // ASSERT rather than EXPECT, because the lines below index into the recorded calls.
    ASSERT_EQ(add_state.calls.size(), 2u);
    EXPECT_EQ(add_state.calls[0].ecx, actor);
    EXPECT_EQ(add_state.calls[0].args, (std::vector<uint32_t>{0, 1, bits(2.0f), bits(3.0f)}));
    // The script pushed 1, 0, 4, 5. The flag 0 arrives as 1 because only the planted -2.5 counts
    // as off; the last two arrive as float bits.
    EXPECT_EQ(add_state.calls[1].args, (std::vector<uint32_t>{1, 1, bits(4.0f), bits(5.0f)}));
    ASSERT_EQ(add_mask.calls.size(), 1u);
    EXPECT_EQ(add_mask.calls[0].ecx, actor);
    // States 0 and 1 become one bit each: 1 + 2 = 3.
    EXPECT_EQ(add_mask.calls[0].args, (std::vector<uint32_t>{0x3, 0}));
    ASSERT_EQ(link.calls.size(), 1u);
    EXPECT_EQ(link.calls[0].ecx, actor);
    EXPECT_EQ(link.calls[0].args, (std::vector<uint32_t>{0, 1, 0, 0, 0}));
    ASSERT_EQ(slide_in.calls.size(), 1u);
    // The script passes only the word; the 0.75 comes from the constant planted at 0x0017B554.
    EXPECT_EQ(slide_in.calls[0].arg(0), bits(0.75f));
    EXPECT_EQ(rd32(state), rd32(state + ScriptState::kStack));
    // The commands got the actor as self in ecx, yet the global self is 0 once the handler has
    // ended.
    EXPECT_EQ(rd32(g_script_self), 0u);
}

TEST_F(CommandEndToEnd, HandlerSwitchesObjectsOnAndPostsTheirMessages) {
    // The lookup takes "p" and this text after its first byte, "pero", as the player's name.
    // Neither "door" nor "lamp" matches it, so both go to the search.
    ImagePlanter().f32(0x0018AC58, -2.5f).cstr(0x0017AC3C, "hero");
    wr8(0x0009EED0 + 0, 1);
    wr32(0x0009EEA8 + 4, 0x0009EAE4);
    const uint32_t handlers[4] = {0, 0x000A4330, 0x000A4D70, 0x000A83F0};
    for (uint32_t n = 1; n < 4; n++) wr32(g_script_cfunctions + 40 * n + 36, handlers[n]);

    // The database's search over two planted objects.
    std::map<uint32_t, uint32_t> objects;
    auto object = [&](const std::string& name) {
        const uint32_t o = heap(0x600, 16);
        for (uint32_t k = 0; k < 0x600; k += 4) wr32(o + k, 0);
        // The lookup hands over a name's hash, not its text, so the map is keyed by the hash too.
        wr32(o + 20, test_name_hash(name));
        objects[test_name_hash(name)] = o;
        return o;
    };
    const uint32_t actor = object("Guard"), door = object("door"), lamp = object("lamp");
    wr32(actor + kObjectScriptName, text("Guard"));
    // The database pointer must not be 0, or the lookup would return 0 without calling the search.
    wr32(0x008D2484, heap(0x84 + 4 * 2048, 4));
    FakeFn search(0x00098F30, 4), print(0x000E3CA0, 0);
    print.args(2);
    // Asks count first, since indexing a std::map with an unknown key would insert an entry.
    search.args(1).body([&](const FakeCall& c) { g_eax = objects.count(c.arg(0)) ? objects[c.arg(0)] : 0; });
    // The activation helper calls the object's activation slot with 1.
    FakeFn activate(0, 4), helper(0x000C5E20, 4);
    activate.args(1);
    helper.args(1).body([](const FakeCall& c) { vavodo_vcall_args(c.arg(0), 0x30, 0x000C5E21, {1}); });
    const uint32_t vtable = heap(0x40, 4);
    // Both objects share this vtable, so only ecx tells which of them was activated.
    FakeVtable(vtable).slot(0x30, activate);
    wr32(door, vtable);
    wr32(lamp, vtable);

    auto push = [&](int32_t n) { return I(op::PUSHINT, operand_s(n)); };
    const Instruction call_command = I(op::CALLNUMBERED, operand_ab(1, 0));
    ScriptImageBuilder b(64, 16, 16);
    const Ref door_name = b.string("door"), lamp_name = b.string("lamp");
    const Ref handler = b.proto(code({push(1), I(op::PUSHSTRING, 0), I(op::PUSHSTRING, 1), call_command,  // Activate
                                      push(2), I(op::PUSHSTRING, 0), call_command,                        // type 53
                                      push(3), I(op::PUSHSTRING, 1), push(7), call_command,               // type 0
                                      I(op::END)}),
                                1);
    b.set_strings(handler, {door_name, lamp_name});
    const uint32_t state = plant_guard(b, handler);

    EXPECT_EQ(GuestCall(0x0009E9D0).args({actor, 0, heap(64, 4)}).pops(0).result(Result::Eax).run().eax, 0u);
    EXPECT_TRUE(print.calls.empty());
    ASSERT_EQ(activate.calls.size(), 2u);
    EXPECT_EQ(activate.calls[0].ecx, door);
    EXPECT_EQ(activate.calls[1].ecx, lamp);
    EXPECT_EQ(activate.calls[0].args, std::vector<uint32_t>{1});
    EXPECT_EQ(activate.calls[1].args, std::vector<uint32_t>{1});
    // The wake message on the current list, the lamp's on the next frame's.
    const uint32_t queue = actors::kMessageQueue;
    // The heads are four bytes each and indexed by message type, so type 53 is at offset 212.
    const uint32_t wake = rd32(queue + actors::queue::kHeads + 4 * 53);
    ASSERT_NE(wake, 0u);
    EXPECT_EQ(rd8(wake + actors::message::kType), 53u);
    EXPECT_EQ(rd32(wake + actors::message::kRecipient), door);
    // The sender is 0 although the handler ran for the actor.
    EXPECT_EQ(rd32(wake + actors::message::kSender), 0u);
    EXPECT_EQ(rd32(wake + actors::message::kParameter), 0u);
    const uint32_t later = rd32(queue + actors::queue::kNextHead);
    ASSERT_NE(later, 0u);
    EXPECT_EQ(rd8(later + actors::message::kType), 0u);
    EXPECT_EQ(rd32(later + actors::message::kRecipient), lamp);
    EXPECT_EQ(rd32(later + actors::message::kParameter), bits(7.0f));
    EXPECT_EQ(rd32(queue + actors::queue::kHeads), 0u);  // nothing of type 0 this frame
    EXPECT_EQ(rd32(state), rd32(state + ScriptState::kStack));
}

TEST_F(CommandEndToEnd, HandlerGivesExperienceAndLogsTheCheckpointAndATable) {
    ImagePlanter()
        .f32(0x0018AC58, -2.5f)
        .cstr(0x0017A4A4, "num")
        .cstr(0x00173D84, "end")
        .cstr(0x0017AA18, "open")
        .cstr(0x0017AA14, "sep")
        .cstr(0x0017A584, "func");
    wr8(0x0009EED0 + 0, 1);
    wr32(0x0009EEA8 + 4, 0x0009EAE4);
    const uint32_t handlers[4] = {0, 0x000A88E0, 0x000A8980, 0x000AB490};
    // Numbers belong to a test's own table: 1 was Activate in the test before and gives experience
    // here.
    for (uint32_t n = 1; n < 4; n++) wr32(g_script_cfunctions + 40 * n + 36, handlers[n]);
    wr16(0x001BB354, 0xFFF9);  // the checkpoint's id, signed: -7

    const uint32_t actor = heap(0x1000, 16);
    for (uint32_t k = 0; k < 0x1000; k += 4) wr32(actor + k, 0);
    wr32(actor + kObjectScriptName, text("Guard"));
    FakeFn hero(0x000D2310, 0), experience(0x000D25D0, 0), print(0x000E3CA0, 0);
    // This 2 is no script argument; it must come back as the first argument of the experience
    // call.
    hero.returns_eax(2);
    experience.args(2);
    std::vector<std::string> lines;
    // Three arguments, because a number is printed as a double, which fills two 32-bit words after
    // the format.
    print.args(3).body([&](const FakeCall& c) {
        const std::string f = guest_text(c.arg(0));
        // Numbers are recognised by the address of their format, and the "#" keeps them apart from
        // texts in the recorded lines. std::to_string writes six decimals, hence "#12.000000".
        if (c.arg(0) == 0x0017A4A4) {
            const uint32_t w[2] = {c.arg(1), c.arg(2)};
            double v;
            std::memcpy(&v, w, 8);
            lines.push_back("#" + std::to_string(v));
        } else {
            lines.push_back(f == "%s" ? guest_text(c.arg(1)) : f);
        }
    });

    auto push = [&](int32_t n) { return I(op::PUSHINT, operand_s(n)); };
    ScriptImageBuilder b(64, 16, 16);
    const Ref stats_name = b.string("Stats"), tag = b.string("tag"), hp = b.string("hp"), brave = b.string("brave");
    const Ref stats = b.table(4);
    // "hp" at node 0 and "tag" at node 0 of four share it: "tag" goes to the
    // free last node, chained from "hp".
    b.set_node(stats, 0, Value::string(hp), Value::number(12.0f), 3);
    b.set_node(stats, 3, Value::string(tag), Value::string(brave));
    // Node 3 is taken by "tag", so the free mark moves down to 2.
    b.set_first_free(stats, 2);
    b.set_node(b.globals(), test_name_hash("Stats") & 15, Value::string(stats_name), Value::table(stats));
    // The 3 pushed for the log waits in slot 1 while the checkpoint command runs from slot 2 and
    // leaves its one result there. "Stats" then lands in slot 3, and the last call starts at slot
    // 1 with both as its arguments.
    const Ref handler = b.proto(code({push(1), push(5), I(op::CALLNUMBERED, operand_ab(1, 0)),  // GiveExperience(5)
                                      push(3), push(2), I(op::CALLNUMBERED, operand_ab(2, 1)),  // the checkpoint's id
                                      I(op::GETGLOBAL, 0), I(op::CALLNUMBERED, operand_ab(1, 0)),  // log(id, Stats)
                                      I(op::END)}),
                                1);
    b.set_strings(handler, {stats_name});
    const uint32_t state = plant_guard(b, handler);

    EXPECT_EQ(GuestCall(0x0009E9D0).args({actor, 0, heap(64, 4)}).pops(0).result(Result::Eax).run().eax, 0u);
    ASSERT_EQ(experience.calls.size(), 1u);
    EXPECT_EQ(experience.calls[0].args, (std::vector<uint32_t>{2, bits(5.0f)}));
    // Pairs come out in node order, "hp" from node 0 before "tag" from node 3, each as key, "sep",
    // value, "end". Two more "end" follow the last pair.
    EXPECT_EQ(lines, (std::vector<std::string>{"#-7.000000", "end", "open", "hp", "sep", "#12.000000", "end", "tag", "sep",
                                                "brave", "end", "end", "end"}));
    EXPECT_EQ(rd32(state), rd32(state + ScriptState::kStack));
}

}  // namespace
