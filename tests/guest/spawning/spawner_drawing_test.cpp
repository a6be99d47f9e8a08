// Spawner drawing on the bench: its gates, the model parts counted again
// after each part, no parts without a model, the debug line, and the label
// placed from the real matrix products with its two texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "guest/spawning/spawner.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace spawner;

uint32_t bits(float f) { return vavodo_bits(f); }

// Reading stops at the first zero byte or after 256 bytes, so text without a terminator cannot run
// on through guest memory.
std::string guest_text(uint32_t at) {
    std::string out;
    for (uint32_t n = 0; n < 256 && rd8(at + n) != 0; n++) out += static_cast<char>(rd8(at + n));
    return out;
}

class SpawnerDrawing : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        ready_.emplace(0x00161C00, 0);
        // The 0x100 keeps eax nonzero even when the answer in the low byte is 0. Code that tested
        // the whole register instead of al would take both objects for ready.
        ready_->body([this](const FakeCall& c) { g_eax = c.ecx == s_ ? 0x100 | spawner_ready_ : 0x100 | object_ready_; });
        FakeVtable(kVtable).slot(0xA0, *ready_);
        s_ = heap(kBytes);
        wr32(s_, kVtable);
        // Both bits are needed to draw: the gate cases below try 0x8000 and 0x1000 alone and
        // expect nothing.
        wr32(s_ + game_object::kFlags, 0x9000);
        // The block must reach past the view matrix of the label tests, which ends at 0x2090 +
        // 0x670 + 0x40 = 0x2740.
        scene_ = heap(0x2800);
        wr32(0x008D2484, scene_);
        area_.emplace(0x000434B0, 0);
        area_->args(1).returns_eax(1);
        line_.emplace(0x0004EC10, 12);
    }
    void draw() { GuestCall(0x000925B0).ecx(s_).pops(0).run(); }
    std::optional<FakeFn> ready_, area_, line_;
    uint32_t s_ = 0, scene_ = 0, spawner_ready_ = 1, object_ready_ = 0;
};

TEST_F(SpawnerDrawing, PartsAreDrawnWhileActiveAwakeAndDrawn) {
    FakeFn count(0x0003D9B0, 0), part(0x0003D8A0, 60);
    const std::vector<uint32_t> answers = {3, 3, 1};  // the count drops after the second part
    // The current call is already counted here, hence the - 1. Answers 3 and 3 let parts 0 and 1
    // through; the third answer, 1, is not above index 2, so drawing stops after two parts and
    // three counts.
    count.body([&](const FakeCall&) { g_eax = answers[std::min<size_t>(count.count() - 1, 2)]; });
    wr32(s_ + kModel, 0x00AB0000);
    wr32(s_ + kDrawResource, 0x4A8);
    for (uint32_t i = 0; i < 16; i++) wrf(s_ + game_object::kMatrix + 4 * i, 1.5f + i);
    wrf(s_ + kOpacity, 0.75f);
    for (uint32_t i = 0; i < 4; i++) wrf(s_ + kColour + 4 * i, 0.125f * (i + 1));
    // The matrix is compared during the call because the record keeps just its address; the
    // argument check further down can therefore only compare arg(2) with itself.
    part.body([](const FakeCall& c) {
        for (uint32_t i = 0; i < 16; i++) EXPECT_EQ(rdf(c.arg(2) + 4 * i), 1.5f + i);
    });
    struct Gate {
        uint32_t flags, area;
    };
    // In turn: bit 0x1000 missing, an area answer whose low byte is 0 although the word is not,
    // and bit 0x8000 missing. The last two do ask about the area, which gives the count of 2.
    for (const Gate& g : {Gate{0x8000, 1}, Gate{0x9000, 0xFFFFFF00}, Gate{0x1000, 1}}) {
        wr32(s_ + game_object::kFlags, g.flags);
        area_->returns_eax(g.area);
        draw();
    }
    EXPECT_EQ(area_->count(), 2u) << "the area is not asked for an inactive spawner";
    EXPECT_EQ(part.count(), 0u);
    EXPECT_EQ(line_->count(), 0u);
    wr32(s_ + game_object::kFlags, 0x9000);
    area_->returns_eax(1);
    draw();
    ASSERT_EQ(part.count(), 2u);
    EXPECT_EQ(count.count(), 3u);
    for (uint32_t i = 0; i < 2; i++) {
        const FakeCall& c = part.calls[i];
        EXPECT_EQ(c.ecx, 0x00AB0000u);
        EXPECT_EQ(c.args, (std::vector<uint32_t>{s_, i, c.arg(2), bits(0.75f), bits(0.125f), bits(0.25f),
                                                 bits(0.375f), bits(0.5f), 1, 0x4A8, 0, 0, 0, 0, 1}));
    }
    ASSERT_EQ(line_->count(), 1u);
    EXPECT_EQ(line_->calls[0].ecx, scene_ + 0x2090);
    EXPECT_EQ(line_->calls[0].arg(0), s_ + game_object::kPosition);
    EXPECT_EQ(line_->calls[0].arg(1), s_ + kSpawnPoint);
    for (uint32_t i = 0; i < 4; i++) EXPECT_EQ(rdf(line_->calls[0].arg(2) + 4 * i), 1.0f);
}

TEST_F(SpawnerDrawing, WithoutAModelOnlyTheLineIsDrawn) {
    FakeFn count(0x0003D9B0, 0), part(0x0003D8A0, 60);
    testing::internal::CaptureStderr();
    draw();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("has no model to draw"), std::string::npos) << log;
    EXPECT_EQ(count.count(), 0u);
    EXPECT_EQ(part.count(), 0u);
    EXPECT_EQ(line_->count(), 1u);
}

// The name is formatted twice: first through "<%s>" to "<spwn1>", then through "<%s>" when the
// spawner answers ready or "[%s]" when it does not. That is why the first text has doubled
// brackets.
TEST_F(SpawnerDrawing, TheLabelSitsOverTheSpawnPoint) {
    ImagePlanter()
        .f32(0x0018AC38, 0.25f)
        .f32(0x00173E5C, 320.5f)
        .f32(0x00173E58, 240.25f)
        .cstr(0x001702F4, "<%s>")
        .cstr(0x0017416C, "[%s]")
        .cstr(0x00174A6C, "%s %d%d%d%d%d");
    FakeFn queue(0x000E4600, 0);
    std::vector<std::string> texts;
    queue.args(3).body([&](const FakeCall& c) { texts.push_back(guest_text(c.arg(2))); });
    const uint32_t name = heap(64);
    for (uint32_t i = 0; i < 5; i++) wr8(name + i, static_cast<uint8_t>("spwn1"[i]));
    wr32(s_ + game_object::kName, name);
    game_object::store_point(s_ + kSpawnPoint, bits(8.0f), bits(-4.0f), bits(3.0f));
    // View the identity, projection twice the identity: x / w and y / w are
    // the spawn point's own.
    const uint32_t view = scene_ + 0x2090 + 0x670, projection = scene_ + 0x2090 + 0x5B0;
    // Every fifth element is the diagonal. The doubled projection gives w = 2, so the division by
    // w shows: x is 16 / 2 = 8, while an undivided 16 would put the label at 320.5 x 4.25 = 1362.
    for (uint32_t i = 0; i < 16; i++) {
        wrf(view + 4 * i, i % 5 == 0 ? 1.0f : 0.0f);
        wrf(projection + 4 * i, i % 5 == 0 ? 2.0f : 0.0f);
    }
    draw();
    EXPECT_EQ(queue.count(), 0u) << "the switch is off";
    wr8(0x0043AFD4, 1);
    draw();
    ASSERT_EQ(queue.count(), 1u);
    // x = 320.5 (0.25 + 8 x 0.25) = 721.125; y = 240.25 - 240.25 (-4) 0.25 = 480.5.
    EXPECT_EQ(queue.calls[0].arg(0), 721u);
    // 480.5 has to arrive as 480, so the half is not rounded up.
    EXPECT_EQ(queue.calls[0].arg(1), 480u);
    EXPECT_EQ(texts[0], "<<spwn1>>");
    spawner_ready_ = 0;
    const uint32_t o = heap(0x400), o_name = heap(16);
    wr32(o, kVtable);
    wr8(o_name, 'e');
    wr32(o + game_object::kName, o_name);
    wr32(o + game_object::kFlags, 0x5020 | 0x5800);
    // With an object here each draw queues two labels, the spawner's first. The next draw
    // therefore fills texts[1] and texts[2], and the last one texts[3] and texts[4].
    wr32(s_ + kSentOut, o);
    draw();
    ASSERT_EQ(queue.count(), 3u);
    EXPECT_EQ(texts[1], "[<spwn1>]");
    EXPECT_EQ(texts[2], "[e 10010]");
    EXPECT_EQ(queue.calls[2].arg(1), 460u) << "twenty units higher";
    object_ready_ = 1;
    draw();
    EXPECT_EQ(texts[4], "<e 10010>");
}

// 127 characters and a terminator fill 128 bytes. With both formats a plain "%s" nothing else adds
// length, and guest_text reads up to 256, so the cut cannot come from the helper.
TEST_F(SpawnerDrawing, LabelTextsAreCutToTheirBuffers) {
    ImagePlanter().f32(0x0018AC38, 0.25f).cstr(0x001702F4, "%s").cstr(0x0017416C, "%s");
    FakeFn queue(0x000E4600, 0);
    std::string text;
    queue.args(3).body([&](const FakeCall& c) { text = guest_text(c.arg(2)); });
    const uint32_t name = heap(400);
    for (uint32_t i = 0; i < 300; i++) wr8(name + i, 'n');
    wr32(s_ + game_object::kName, name);
    wr8(0x0043AFD4, 1);
    for (uint32_t i = 0; i < 16; i++) {
        wrf(scene_ + 0x2090 + 0x5B0 + 4 * i, i % 5 == 0 ? 1.0f : 0.0f);
        wrf(scene_ + 0x2090 + 0x670 + 4 * i, i % 5 == 0 ? 1.0f : 0.0f);
    }
    draw();
    EXPECT_EQ(text, std::string(127, 'n'));
}

}  // namespace
