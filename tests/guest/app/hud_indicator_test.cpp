// HUD component 12, the indicator: each forced state (and the states past
// 2), the forms a change of the target's kind or mark chooses, the kinds
// around 2 and 26, and the pulse's alpha on both sides of its half, on it
// and when it runs out.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "guest/app/hud.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;
using app::Hud;
using app::MenuElement;

namespace {

// Drives the indicator's update (0xCE470) with fakes for the target's kind, its mark and the text
// lookup. A run either follows the forced state or compares kind and mark with the values seen
// last, then steps the pulse and writes its alpha to the five items. The tests set the HUD words
// and the fixture's kind_ and mark_ before each run, then read back on bytes, texts, pulse and
// seen values. Sentinels in the items tell a field that was left alone from one written with the
// same value.
constexpr uint32_t kTexts = 0x02F00000;  // string id n's text at kTexts + 0x100 n

uint32_t text_of(uint32_t id) { return kTexts + 0x100 * id; }

class HudIndicator : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        // The planted one and zero are deliberately not 1 and 0, so the expected alphas come out
        // only if the routine reads these words. The 1.25, for example, makes the alpha on the
        // half 250, where a plain 1 would give 200.
        ImagePlanter()
            .f32(Hud::kPulseStart, 2.0f)
            .f32(Hud::kHalf, 0.25f)  // the pulse's half 0.5
            .f32(Hud::kAlphaScale, 200.0f)
            .f32(Hud::kOne, 1.25f)
            .f32(Hud::kZero, -0.0625f);
        wrf(Hud::kFrameTime, 0.125f);
        kind_fn_ = std::make_unique<FakeFn>(0x98860, 0);
        // The body reads the member at call time, so a test changes the answer by setting kind_
        // between runs.
        kind_fn_->body([this](const FakeCall&) { g_eax = static_cast<uint32_t>(kind_); });
        mark_fn_ = std::make_unique<FakeFn>(0x98890, 0);
        mark_fn_->body([this](const FakeCall&) { g_eax = static_cast<uint32_t>(mark_); });
        text_ = std::make_unique<FakeFn>(0x3FA60, 4);
        text_->args(1).body([](const FakeCall& c) {
            // The lookup takes its object in ecx and the string id as its one argument.
            EXPECT_EQ(c.ecx, 0x3A7B44u);
            g_eax = text_of(c.arg(0));
        });
    }
    // Items 0..4 as sentinels: on 0x7F, texts 0xEEEE.
    void sentinels() {
        for (uint32_t n = 0; n < 5; n++) wr8(Hud::item(12, n) + MenuElement::kOn, 0x7F);
        for (uint32_t n : {3u, 4u}) wr32(Hud::item(12, n) + MenuElement::kText, 0xEEEE);
    }
    std::vector<uint32_t> on() const {
        std::vector<uint32_t> out;
        for (uint32_t n = 0; n < 5; n++) out.push_back(rd8(Hud::item(12, n) + MenuElement::kOn));
        return out;
    }
    std::vector<uint32_t> lines() const {
        std::vector<uint32_t> out;
        for (uint32_t n : {3u, 4u}) {
            const uint32_t t = rd32(Hud::item(12, n) + MenuElement::kText);
            // Turns a text address back into its id: 0x02F1CE00 gives 0x1CE = 462. An id of 0
            // therefore reads as 0, which differs from the kept mark 0xEEEE.
            out.push_back(t == 0xEEEE ? 0xEEEE : (t - kTexts) / 0x100);
        }
        return out;
    }
    void run() { GuestCall(0x000CE470).pops(0).result(Result::None).run(); }

    int32_t kind_ = 0, mark_ = 0;
    std::unique_ptr<FakeFn> kind_fn_, mark_fn_, text_;
};

using V = std::vector<uint32_t>;
// Each form turns on one of items 0 to 2 and both text lines, items 3 and 4.
const V kA = {1, 0, 0, 1, 1}, kB = {0, 1, 0, 1, 1}, kC = {0, 0, 1, 1, 1};
const V kLinesA = {464, 465}, kLinesB = {462, 0}, kLinesC = {460, 463}, kKept = {0xEEEE, 0xEEEE};
const V kSentinel = {0x7F, 0x7F, 0x7F, 0x7F, 0x7F};

TEST_F(HudIndicator, FormsByForcedStateOrByTheTargetsChange) {
    // Forced rows leave the seen kind and mark as they were, even where the target differs.
    // Otherwise any change of kind or mark restarts the pulse and is stored as seen, but the items
    // change only for a new kind, or for a new mark under kind 26. There, a move to or from 45
    // swaps the form, while 43 to 44 only turns the text lines on.
    struct Case {
        const char* name;
        bool forced;
        uint32_t state;
        int32_t kind, last_kind, mark, last_mark;
        V on, lines;
        bool restarted;     // the pulse started again
        int32_t seen_kind, seen_mark;
    } cases[] = {
        {"forced 0", true, 0, 5, 2, 7, 7, kA, kLinesA, false, 2, 7},
        {"forced 1", true, 1, 2, 2, 45, 45, kB, kLinesB, false, 2, 45},
        {"forced 2", true, 2, 26, 3, 45, 1, kC, kLinesC, false, 3, 1},
        {"forced 3 keeps the items", true, 3, 26, 3, 45, 1, kSentinel, kKept, false, 3, 1},
        {"forced -1 keeps the items", true, 0xFFFFFFFF, 2, 0, 0, 0, kSentinel, kKept, false, 0, 0},
        {"kind 2", false, 0, 2, 26, 45, 45, kA, kLinesA, true, 2, 45},
        {"kind 26 marked 45", false, 0, 26, 2, 45, 45, kB, kLinesB, true, 26, 45},
        {"kind 26 marked 44", false, 0, 26, 2, 44, 45, kC, kLinesC, true, 26, 45},
        {"kind 1 hides", false, 0, 1, 2, 0, 0, {0, 0, 0, 0, 0}, kKept, true, 1, 0},
        {"kind 3 hides", false, 0, 3, 2, 0, 0, {0, 0, 0, 0, 0}, kKept, true, 3, 0},
        {"kind 25 hides", false, 0, 25, 26, 45, 0, {0, 0, 0, 0, 0}, kKept, true, 25, 0},
        {"kind 27 hides", false, 0, 27, 26, 45, 0, {0, 0, 0, 0, 0}, kKept, true, 27, 0},
        {"mark to 45 under kind 26", false, 0, 26, 26, 45, 44, kB, kLinesB, true, 26, 45},
        {"mark from 45 under kind 26", false, 0, 26, 26, 44, 45, kC, kLinesC, true, 26, 44},
        {"mark 43 to 44 under kind 26", false, 0, 26, 26, 44, 43, {0x7F, 0x7F, 0x7F, 1, 1}, kKept, true, 26, 44},
        {"mark changed under kind 2", false, 0, 2, 2, 45, 44, kSentinel, kKept, true, 2, 45},
        {"nothing changed", false, 0, 26, 26, 45, 45, kSentinel, kKept, false, 26, 45},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sentinels();
        // Any nonzero byte counts as forced, so the rows use 0x40 and not 1.
        wr8(Hud::kIndicatorForced, c.forced ? 0x40 : 0);
        wr32(Hud::kIndicatorState, c.state);
        wr32(Hud::kIndicatorSeenB, static_cast<uint32_t>(c.last_kind));
        wr32(Hud::kIndicatorSeenA, static_cast<uint32_t>(c.last_mark));
        wrf(Hud::kIndicatorPulse, 1.5f);
        kind_ = c.kind, mark_ = c.mark;
        run();
        EXPECT_EQ(on(), c.on);
        EXPECT_EQ(lines(), c.lines);
        // A restart comes before the frame's step: 2 - 0.125 = 1.875, against 1.5 - 0.125 = 1.375
        // for a pulse that just runs on.
        EXPECT_EQ(rdf(Hud::kIndicatorPulse), c.restarted ? 1.875f : 1.375f);
        EXPECT_EQ(static_cast<int32_t>(rd32(Hud::kIndicatorSeenB)), c.seen_kind);
        EXPECT_EQ(static_cast<int32_t>(rd32(Hud::kIndicatorSeenA)), c.seen_mark);
    }
}

TEST_F(HudIndicator, PulseAlphaOnEveryItem) {
    // The half N = 0.25 x 2 = 0.5; the alpha scale 200.
    const struct {
        float before, after;
        uint8_t alpha;
    } cases[] = {
        {0.375f, 0.25f, 100},                                      // t / N x 200
        {1.125f, 1.0f, 50},                                        // (1.25 - (t - N) / N) x 200
        {0.625f, 0.5f, 250},                                       // on the half
        {0.0625f, -0.0625f, static_cast<uint8_t>(-25)},            // on the zero: kept
        {0.0f, 2.0f, static_cast<uint8_t>(-350)},                  // below it: started again
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before);
        // kind_ and mark_ stay at 0 here and match the seen values. A difference would restart the
        // pulse and leave 1.875 in the first row.
        wr8(Hud::kIndicatorForced, 0);
        wrf(Hud::kIndicatorPulse, c.before);
        run();
        EXPECT_EQ(rdf(Hud::kIndicatorPulse), c.after);
        for (uint32_t n = 0; n < 5; n++) EXPECT_EQ(rd8(Hud::item(12, n) + MenuElement::kColour + 3), c.alpha) << n;
    }
}

}  // namespace
