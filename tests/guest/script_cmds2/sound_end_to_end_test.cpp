// A machine handler through the real dispatch, machine and command frame
// creates a sound emitter, moves it by its address, switches it off by the
// handle it got back, tries a forged handle, plays a positional sound at a
// named object and sets the drop speed: the emitter record, the sound
// call's ten words and the scene float hold what the script asked for, and
// the forged handle changed nothing.
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "../script_commands/command_bench.h"
#include "../script_commands/machine_bench.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace script;

const uint32_t kTable = 0x0043BD80;

class SoundCommandsEndToEnd : public MachineBench {
protected:
    void SetUp() override {
        MachineBench::SetUp();
        commands({0, 0x000B3BA0, 0x000B3E60, 0x000B3310, 0x000B3760, 0x000B4340});
        ImagePlanter().f32(0x0017128C, 5.0f);
        for (uint32_t k = 0; k < 50 * 40; k += 4) wr32(kTable + k, 0);
        wr32(0x0043BD1C, 0);
        sound_ = std::make_unique<FakeFn>(0x000C3B90, 0);
        sound_->args(10).returns_eax(0x00000A41);
    }
    // OnSpawn of "Guard": e = 1(100, 1, 2, 3, 1, 5, 9); 2(4439424, -1, -2,
    // -3); 3(e); 3(forged); h = 4("lamp", 2387, 1); 5(2).
    uint32_t plant_handler(uint32_t actor) {
        auto push = [this](int32_t n) { return I(op::PUSHINT, operand_s(n)); };
        ScriptImageBuilder b(64, 16, 16);
        const std::vector<std::string> names = {"e", "forged", "lamp", "h"};
        std::vector<Ref> s;
        for (const std::string& n : names) s.push_back(b.string(n));
        const Ref handler = b.proto(
            code({push(1), push(100), push(1), push(2), push(3), push(1), push(5), push(9),
                  I(op::CALLNUMBERED, operand_ab(1, 1)), I(op::SETGLOBAL, 0),
                  push(2), push(static_cast<int32_t>(kTable)), push(-1), push(-2), push(-3),
                  I(op::CALLNUMBERED, operand_ab(1, 0)),
                  push(3), I(op::GETGLOBAL, 0), I(op::CALLNUMBERED, operand_ab(1, 0)),
                  push(3), I(op::GETGLOBAL, 1), I(op::CALLNUMBERED, operand_ab(1, 0)),
                  push(4), I(op::PUSHSTRING, 2), push(2387), push(1), I(op::CALLNUMBERED, operand_ab(1, 1)),
                  I(op::SETGLOBAL, 3),
                  push(5), push(2), I(op::CALLNUMBERED, operand_ab(1, 0)),
                  I(op::END)}),
            1);
        b.set_strings(handler, s);
        const uint32_t forged = kTable + 40;
        float forged_number;
        std::memcpy(&forged_number, &forged, 4);
        std::vector<bool> used(16, false);
        for (uint32_t k : {0u, 1u, 3u}) {
            const uint32_t node = test_name_hash(names[k]) & 15;
            EXPECT_FALSE(used[node]) << names[k];
            used[node] = true;
            b.set_node(b.globals(), node, Value::string(s[k]), Value::number(k == 1 ? forged_number : 0.0f));
        }
        wr32(actor + kObjectScriptName, text("Guard"));
        return plant_guard(b, handler);
    }
    uint32_t global_bits(uint32_t state, const std::string& name) { return rd32(global_value(state, name) + 4); }

    std::unique_ptr<FakeFn> sound_;
};

TEST_F(SoundCommandsEndToEnd, EmitterSoundAndViewParameterFromOneHandler) {
    const uint32_t actor = object("Guard"), lamp = object("lamp");
    place(lamp, 4, 6, 15);
    wr8(kTable + 40 + 0x18, 1);  // the forged handle's byte
    const uint32_t state = plant_handler(actor);
    testing::internal::CaptureStderr();
    EXPECT_EQ(spawn(actor), 0u);
    const std::string log = testing::internal::GetCapturedStderr();

    EXPECT_EQ(rd32(0x0043BD1C), 1u);
    EXPECT_EQ(global_bits(state, "e"), kTable);
    const float position[4] = {-1, -2, -3, 1};
    for (uint32_t k = 0; k < 4; k++) EXPECT_EQ(rdf(kTable + 4 * k), position[k]) << k;
    EXPECT_EQ(rd32(kTable + 0x10), 100u);
    EXPECT_EQ(rd8(kTable + 0x18), 0u);  // created on, switched off
    EXPECT_EQ(rdf(kTable + 0x1C), 5.0f);
    EXPECT_EQ(rdf(kTable + 0x20), 9.0f);
    EXPECT_EQ(rd8(kTable + 40 + 0x18), 1u);
    EXPECT_EQ(occurrences(log, "[SCRIPT] sub_000B3310: no emitter 0043BDA8"), 1u) << log;

    ASSERT_EQ(sound_->calls.size(), 1u);
    EXPECT_EQ(sound_->calls[0].args, (std::vector<uint32_t>{2387, bits(1.0f), bits(0.0f), bits(4.0f), bits(6.0f), bits(15.0f),
                                                           bits(1.0f), bits(-1.0f), 0, 0}));
    EXPECT_EQ(global_bits(state, "h"), 0x00000A41u);
    EXPECT_EQ(rdf(0x0040F83C), 10.0f);
    EXPECT_TRUE(print_->calls.empty());
    EXPECT_EQ(rd32(state), rd32(state + ScriptState::kStack));
}

}  // namespace
