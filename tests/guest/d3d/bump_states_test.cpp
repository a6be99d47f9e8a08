// The bump-environment states called on their own (the texture-stage setter
// hands indices 22 to 27 to this routine): the method of the hardware stage
// that the stage serves, none for hardware stage 0 or 4, and the stored value.
#include "library_fixture.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

using namespace d3d;

constexpr uint32_t kDirtyWord = 0x0012418C;
uint32_t stage_slot(uint32_t s, uint32_t i) { return 0x00124190 + 4 * (32 * s + i); }
using Commands = std::vector<PbCommand>;

class BumpStates : public LibraryTest {};

TEST_F(BumpStates, EachStateGoesToTheHardwareStageItServes) {
    const struct {
        const char* name;
        uint32_t pixel_shader, s, i;
        Commands sent;
    } cases[] = {
        {"stage 0 feeds hardware stage 1", 0, 0, 22, {{0x1B68, 0x1234}}},
        {"stage 1, state 25", 0, 1, 25, {{0x1BB4, 0x1234}}},
        {"stage 2 feeds hardware stage 3", 0, 2, 27, {{0x1BFC, 0x1234}}},
        {"stage 3 would feed hardware stage 4: nothing sent", 0, 3, 22, {}},
        {"with a pixel shader stage 0 is hardware stage 0: nothing sent", 0x00345600, 0, 24, {}},
        {"with a pixel shader stage 1 is hardware stage 1", 0x00345600, 1, 26, {{0x1B78, 0x1234}}},
        {"with a pixel shader stage 3 is hardware stage 3", 0x00345600, 3, 23, {{0x1BEC, 0x1234}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        set_field(0x370, c.pixel_shader);
        wr32(kDirtyWord, 0);
        wr32(stage_slot(c.s, c.i), 0);
        const uint32_t at = put();
        GuestCall(0x001154C0).args({c.s, c.i, 0x1234}).pops(12).run();
        EXPECT_EQ(decode_pushbuffer(at, put()), c.sent);
        EXPECT_EQ(rd32(stage_slot(c.s, c.i)), 0x1234u);
        EXPECT_EQ(rd32(kDirtyWord), 0u);
    }
}

}  // namespace
}  // namespace vavodo_test
