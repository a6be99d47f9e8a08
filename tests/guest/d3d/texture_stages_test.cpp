// The texture-stage setter: which dirty bits each index raises, the stage
// groups sent at once, and the bump re-send of the hardware stages.
#include "library_fixture.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

using namespace d3d;

constexpr uint32_t kDirtyWord = 0x0012418C;
// A stage has 32 words, so an index of 32 or more would land in the next stage's words or beyond.
uint32_t stage_slot(uint32_t s, uint32_t i) { return 0x00124190 + 4 * (32 * s + i); }
using Commands = std::vector<PbCommand>;

class TextureStages : public LibraryTest {
protected:
    // Put is read before and after the call, so the decoded commands are those of this call alone;
    // an empty list means nothing was sent at once.
    Commands set(uint32_t s, uint32_t i, uint32_t v) {
        const uint32_t at = put();
        GuestCall(0x001155B0).args({s, i, v}).pops(12).run();
        return decode_pushbuffer(at, put());
    }
};

TEST_F(TextureStages, DeferredIndicesRaiseTheirDirtyBits) {
    // Indices 0 and 11 raise the bit of their stage, 1 << 2 = 0x4 and 1 << 3 = 0x8. Indices 13 and
    // 21 raise a bit that follows the index: 0x100, and eight places higher.
    const struct {
        const char* name;
        uint32_t s, i, v, dirty;
        bool stored;
    } cases[] = {
        {"index 0 of stage 2", 2, 0, 5, 0x4, true},
        {"index 11 of stage 3", 3, 11, 5, 0x8, true},
        {"colour operation 24", 1, 12, 24, 0x800, true},
        {"colour operation 25", 1, 12, 25, 0x480F, true},
        {"13", 0, 13, 7, 0x100, true},
        {"21", 3, 21, 7, 0x100 << 8, true},
        {"31 is never stored", 1, 31, 7, 0, false},
        {"a huge index", 1, 0x7FFFFFFF, 7, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        wr32(kDirtyWord, 0);
        // The old value shows whether the setter stored anything. The huge index is left out
        // because its address would lie far outside the table.
        if (c.i < 32) wr32(stage_slot(c.s, c.i), 0x11);
        EXPECT_EQ(set(c.s, c.i, c.v), Commands{});
        EXPECT_EQ(rd32(kDirtyWord), c.dirty);
        if (c.i < 32) { EXPECT_EQ(rd32(stage_slot(c.s, c.i)), c.stored ? c.v : 0x11u); }
    }
}

TEST_F(TextureStages, StageStateMasksAreReadAtEveryCall) {
    // Changing the table's word for index 15 must change the bits raised by the very next call, so
    // a copy of the masks taken earlier would fail.
    wr32(0x0018A950 + 4 * 15, 0x00123456);
    wr32(kDirtyWord, 0);
    set(0, 15, 1);
    EXPECT_EQ(rd32(kDirtyWord), 0x00123456u);
}

TEST_F(TextureStages, BumpParametersServeTheNextHardwareStage) {
    // Without a pixel shader stage s feeds hardware stage s + 1, so stage 3 has nowhere to go;
    // with one, stage s feeds itself and stage 0 is left out. Stage 2 with index 27 gives 0x1B68 +
    // 2 x 0x40 + 4 x 5 = 0x1BFC.
    const struct {
        const char* name;
        uint32_t pixel_shader, s, i;
        Commands sent;
    } cases[] = {
        {"stage 0 feeds hardware stage 1", 0, 0, 22, {{0x1B68, 0xAB}}},
        {"stage 2, luminance offset", 0, 2, 27, {{0x1BFC, 0xAB}}},
        {"stage 3 without a pixel shader", 0, 3, 22, {}},
        {"stage 0 with a pixel shader", 0x00345600, 0, 24, {}},
        {"stage 1 with a pixel shader", 0x00345600, 1, 26, {{0x1B78, 0xAB}}},
        {"stage 3 with a pixel shader", 0x00345600, 3, 23, {{0x1BEC, 0xAB}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        set_field(0x370, c.pixel_shader);
        wr32(kDirtyWord, 0);
        EXPECT_EQ(set(c.s, c.i, 0xAB), c.sent);
        // The value is stored even when no command goes out, and no dirty bit is raised in either
        // case.
        EXPECT_EQ(rd32(stage_slot(c.s, c.i)), 0xABu);
        EXPECT_EQ(rd32(kDirtyWord), 0u);
    }
}

TEST_F(TextureStages, CoordinateIndexAndGeneration) {
    // The attribute byte is 9 plus the set for a pass-through, so set 3 gives 12, and 9 plus the
    // stage for the generating modes, so stage 2 gives 11 although its value names set 1. Commands
    // for a stage start at 0x3C0 + 0x10 x s.
    const struct {
        const char* name;
        uint32_t s, v, tex_gen_before;
        Commands sent;
        uint8_t attribute;
        uint32_t tex_gen_after, dirty;
    } cases[] = {
        {"sphere map on stage 2",
         2,
         0x00010001,
         0,
         {{0x1964 + 8, 0xFF000000}, {0x3E0, 0x8511}, {0x3E4, 0x8511}, {0x3E8, 0x8511}},
         11,
         0x4,
         0x47F | 0x200},
        {"reflection on stage 1 beside another",
         1,
         0x00030000,
         0x1,
         {{0x1968, 0xFF000000}, {0x3D0, 0x8512}, {0x3D4, 0x8512}, {0x3D8, 0x8512}},
         10,
         0x3,
         0x47F},
        {"pass-through of set 3 on stage 0",
         0,
         3,
         0x5,
         {{0x3C0, 0}, {0x3C4, 0}, {0x3C8, 0}},
         12,
         0x4,
         0x47F},
        {"mode 0x50000", 3, 0x00050002, 0, {{0x1970, 0xFF000000}, {0x3F0, 0x2401}, {0x3F4, 0x2401}, {0x3F8, 0x2401}}, 12, 0, 0x47F},
        {"mode 0x20000", 3, 0x00020002, 0, {{0x1970, 0xFF000000}, {0x3F0, 0x2400}, {0x3F4, 0x2400}, {0x3F8, 0x2400}}, 12, 0, 0x47F},
        {"set 0xF7 wraps the byte", 0, 0xF7, 0, {{0x3C0, 0}, {0x3C4, 0}, {0x3C8, 0}}, 0x00, 0, 0x47F},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The sphere and reflection cases set their stage's bit in this field and leave the
        // others: 0x1 becomes 0x3 for stage 1. The pass-through clears it, 0x5 to 0x4 for stage 0.
        set_field(0x514, c.tex_gen_before);
        wr32(kDirtyWord, 0);
        EXPECT_EQ(set(c.s, 28, c.v), c.sent);
        EXPECT_EQ(rd8(0x001D8589 + c.s), c.attribute);
        EXPECT_EQ(field(0x514), c.tex_gen_after);
        EXPECT_EQ(rd32(kDirtyWord), c.dirty);
        EXPECT_EQ(rd32(stage_slot(c.s, 28)), c.v);
    }
}

TEST_F(TextureStages, CoordinateIndexGivesTheDirtyWord) {
    // The bit already set must survive: the new bits 0x47F are ORed in, and eax returns the
    // combined word.
    wr32(kDirtyWord, 0x80000000);
    const uint32_t eax = GuestCall(0x001153B0).args({1, 1}).pops(8).result(Result::Eax).run().eax;
    EXPECT_EQ(eax, 0x8000047Fu);
}

TEST_F(TextureStages, BorderAndColourKey) {
    // The border commands of neighbouring stages are 0x40 apart, hence 0x80 for stage 2.
    EXPECT_EQ(set(2, 29, 0xFF102030), (Commands{{0x1B24 + 0x80, 0xFF102030}}));
    EXPECT_EQ(rd32(stage_slot(2, 29)), 0xFF102030u);
    EXPECT_EQ(set(3, 30, 0x00ABCDEF), (Commands{{0xAEC, 0x00ABCDEF}}));
    EXPECT_EQ(rd32(stage_slot(3, 30)), 0x00ABCDEFu);
}

TEST_F(TextureStages, BumpResendOfTheHardwareStages) {
    // The values carry their origin, so stage 2 with index 24 reads 0x218 and a word sent from the
    // wrong stage is visible.
    for (uint32_t s = 0; s < 4; s++)
        for (uint32_t i = 22; i <= 27; i++) wr32(stage_slot(s, i), 0x100 * s + i);
    for (uint32_t pixel_shader : {0u, 0x00345600u}) {
        SCOPED_TRACE(pixel_shader);
        set_field(0x370, pixel_shader);
        const uint32_t at = put(), before = put();
        const uint32_t eax = GuestCall(0x001156A0).ecx(kDevice).edx(at).result(Result::Eax).run().eax;
        // Three hardware stages take a header word and six values each: 3 x 7 x 4 = 84 bytes.
        EXPECT_EQ(eax, at + 84);
        EXPECT_EQ(put(), before) << "the caller stores Put";
        Commands expected;
        for (uint32_t k = 1; k <= 3; k++) {
            // k is the hardware stage and j the stage its values come from, the same one with a
            // pixel shader and the one before without.
            const uint32_t j = pixel_shader ? k : k - 1;
            for (uint32_t i = 22; i <= 27; i++) expected.push_back({0x1B68 + 0x40 * (k - 1) + 4 * (i - 22), 0x100 * j + i});
        }
        // Put has not moved, so the end of the commands is taken from the returned address.
        EXPECT_EQ(decode_pushbuffer(at, eax), expected);
    }
}

}  // namespace
}  // namespace vavodo_test
