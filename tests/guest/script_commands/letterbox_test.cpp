// LetterBox: the four words in any letter case pick their action through
// the image's table; the two cutscene commands act on self.
#include "command_bench.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace script;

class LetterboxCommands : public CommandBench {
protected:
    void SetUp() override {
        CommandBench::SetUp();
        ImagePlanter()
            .cstr(0x0017A968, "on")
            .cstr(0x0017A960, "off")
            .cstr(0x0017A954, "slidein")
            .cstr(0x0017A948, "slideout")
            .f32(0x0017B554, 0.625f);
        on_ = std::make_unique<FakeFn>(0x000CC3A0, 0);
        off_ = std::make_unique<FakeFn>(0x000CC3F0, 0);
        on_->args(1);
        off_->args(1);
    }
    void plant_actions(const uint32_t (&order)[4]) {
        for (uint32_t k = 0; k < 4; k++) wr32(0x000A4010 + 4 * k, order[k]);
    }
    std::unique_ptr<FakeFn> on_, off_;
};

TEST_F(LetterboxCommands, WordsPickActionsThroughTheTable) {
    // Index 0 slides in, 1 slides out, 2 on, 3 off, as the image's table
    // holds them here (permuted against the actions' own order).
    const uint32_t in = 0x000A3FC5, out = 0x000A3FD8, on = 0x000A3FEC, off = 0x000A3FFE;
    plant_actions({in, out, on, off});
    struct Row {
        const char* word;
        const FakeFn* fake;
        float time;
    };
    const Row rows[] = {{"SlideIn", on_.get(), 0.625f}, {"slideOUT", off_.get(), 0.625f}, {"ON", on_.get(), -1.0f},
                        {"off", off_.get(), -1.0f}};
    for (const Row& row : rows) {
        on_->calls.clear();
        off_->calls.clear();
        EXPECT_EQ(call(0x000A3F20, {str(row.word)}).eax, 0u) << row.word;
        ASSERT_EQ(row.fake->calls.size(), 1u) << row.word;
        EXPECT_EQ(row.fake->calls[0].arg(0), bits(row.time)) << row.word;
        EXPECT_EQ(on_->calls.size() + off_->calls.size(), 1u) << row.word;
    }
    // The table decides: index 2 ("on") now slides out.
    plant_actions({on, in, out, off});
    off_->calls.clear();
    call(0x000A3F20, {str("on")});
    ASSERT_EQ(off_->calls.size(), 1u);
    EXPECT_EQ(off_->calls[0].arg(0), bits(0.625f));
    // Another word, an empty one or a number: nothing.
    on_->calls.clear();
    off_->calls.clear();
    call(0x000A3F20, {str("onn")});
    call(0x000A3F20, {str("")});
    call(0x000A3F20, {num(2)});
    EXPECT_TRUE(on_->calls.empty());
    EXPECT_TRUE(off_->calls.empty());
    // A table word outside the handler is the guest's own jump.
    FakeFn elsewhere(0x00345670, 0);
    plant_actions({0x00345670, in, on, off});
    call(0x000A3F20, {str("slidein")});
    EXPECT_EQ(elsewhere.calls.size(), 1u);
}

TEST_F(LetterboxCommands, CutsceneCommandsOnSelf) {
    FakeFn run(0x000894B0, 0), texts(0x000894D0, 0);
    const uint32_t self = object("film");
    set_self(self);
    call(0x000A4020, {});
    call(0x000A4050, {});
    ASSERT_EQ(run.calls.size(), 1u);
    EXPECT_EQ(run.calls[0].ecx, self);
    ASSERT_EQ(texts.calls.size(), 1u);
    EXPECT_EQ(texts.calls[0].ecx, self);
    // An argument too many, or no self: nothing.
    call(0x000A4020, {num(1)});
    set_self(0);
    call(0x000A4020, {});
    call(0x000A4050, {});
    EXPECT_EQ(run.calls.size(), 1u);
    EXPECT_EQ(texts.calls.size(), 1u);
}

}  // namespace
