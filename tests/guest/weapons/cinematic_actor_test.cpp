// The cinematic actor on the bench: construction, the loader's setters,
// the start with the alternative number the mode picks and the two text
// flags, the busy refusal, the three record hand-overs, message 16 and the
// unreached entries ahead of the setter.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"
#include "support/unreached_entries.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// These tests run the cinematic actor's guest routines against fakes of the routines they call.
// The fixture plants the texts the guest compares or prints, and gives each test a fresh object
// and record. Most tests call build() first, which constructs the object and stores the record,
// and only then set alternatives or play; both steps matter, because construction clears the words
// that the setters fill. Results are read back from object memory or from the calls the fakes
// recorded.
constexpr uint32_t kModeWord = 0x008D2400;
constexpr uint32_t kStartWord = 0x0043B164;

class CinematicActor : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        // Fakes are created only after the base set-up, since that clears test overrides; this is
        // why they sit in an optional.
        fakes_.emplace();
        ImagePlanter().cstr(0x001745D8, "quiet").cstr(0x001745D0, "loud").cstr(0x00174590, "busy!");
        // busy_ is read at call time, so a test can change the answer after set-up. Only the low
        // byte of the result is set.
        fakes_->busy.body([this](const FakeCall&) { vavodo_set_al(busy_); });
        // The start routine gets one pointer to a block of seven words. They are copied during the
        // call, and the clear leaves just the latest start in started_.
        fakes_->start.args(1).body([this](const FakeCall& c) {
            started_.clear();
            for (uint32_t i = 0; i < 7; i++) started_.push_back(rd32(c.arg(0) + 4 * i));
        });
        fakes_->print.args(1);
        for (FakeFn* f : {&fakes_->hand1, &fakes_->hand2, &fakes_->hand3}) f->args(1);
        fakes_->post.returns_eax(0x4711);
        object_ = heap(0x1A0);
        record_ = heap(0x20);
        // This word comes back as the second start word and as the argument of the three
        // hand-overs.
        wr32(record_ + 0x0C, 0x2B);
        wr32(kStartWord, 0xFEED);
    }
    // Writes no terminator: it relies on heap blocks being zeroed, so a text must stay below 32
    // characters.
    uint32_t text(const char* s) {
        const uint32_t at = heap(32);
        for (uint32_t i = 0; s[i] != 0; i++) wr8(at + i, static_cast<uint8_t>(s[i]));
        return at;
    }
    void build() {
        GuestCall(0x00089260).ecx(object_).pops(0).result(Result::Eax).run();
        GuestCall(0x000892E0).ecx(object_).args({record_, 0x51, 0x52}).pops(12).run();
    }
    // Stores value in the word at +0x17C + 4 * index. Index 3 is +0x188, the same word that play()
    // overwrites with its second argument.
    void alternative(uint32_t value, uint32_t index) {
        GuestCall(0x00089310).ecx(object_).args({value, index}).pops(8).run();
    }
    // The constants are distinct so that each can be found again: 0x62 goes to +0x188, 0x65 to
    // +0x194 and 0x66 to +0x198. The two text pointers become the flags at +0x18C and +0x190.
    void play(uint32_t flags, uint32_t t3, uint32_t t4) {
        GuestCall(0x00089330).ecx(object_).args({flags, 0x62, t3, t4, 0x65, 0x66}).pops(24).run();
    }

    struct Fakes {
        // The second number is the stack bytes the routine pops itself. With 16 the four arguments
        // of post follow from it, while routines that pop 0 need args(1) to have an argument
        // recorded.
        FakeFn tracker{0x000BF8E0, 0}, busy{0x000175A0, 0}, print{0x000E3CA0, 0}, start{0x0001B740, 0};
        FakeFn hand1{0x0001B540, 0}, hand2{0x000176D0, 0}, hand3{0x00017730, 0}, post{0x000C7030, 16};
    };
    std::optional<Fakes> fakes_;
    std::vector<uint32_t> started_;
    uint8_t busy_ = 0;
    uint32_t object_ = 0, record_ = 0;
};

TEST_F(CinematicActor, ConstructionMakesAnActorWithClearedWords) {
    for (uint32_t off = 0x16C; off <= 0x188; off += 4) wr32(object_ + off, 0x5A5A5A5A);
    // A guard word just past the cleared range of +0x16C to +0x188, to catch a clear that runs one
    // word too far.
    wr32(object_ + 0x18C, 0x5A5A5A5A);
    const GuestCallResult r = GuestCall(0x00089260).ecx(object_).pops(0).result(Result::Eax).run();
    EXPECT_EQ(r.eax, object_);
    EXPECT_EQ(rd32(object_), 0x00174830u);
    ASSERT_EQ(fakes_->tracker.count(), 1u);
    EXPECT_EQ(fakes_->tracker.calls[0].ecx, object_ + 0x130);
    for (uint32_t off = 0x16C; off <= 0x188; off += 4) EXPECT_EQ(rd32(object_ + off), 0u) << off;
    EXPECT_EQ(rd32(object_ + 0x18C), 0x5A5A5A5Au) << "eight words only";
    EXPECT_EQ(rd32(object_ + 0x124) & 0x1002u, 0x1002u);
    EXPECT_EQ(rd32(object_ + 0x110) & 0x80000u, 0u);
}

TEST_F(CinematicActor, TheSettersFillTheRecordAndTheAlternatives) {
    build();
    EXPECT_EQ(rd32(object_ + 0x170), record_);
    EXPECT_EQ(rd32(object_ + 0x174), 0x51u);
    EXPECT_EQ(rd32(object_ + 0x178), 0x52u);
    for (uint32_t i = 0; i < 4; i++) alternative(0x70 + i, i);
    for (uint32_t i = 0; i < 4; i++) EXPECT_EQ(rd32(object_ + 0x17C + 4 * i), 0x70 + i) << i;
    EXPECT_EQ(rd32(object_ + 0x18C), 0u) << "index 3 is the last alternative word";
}

TEST_F(CinematicActor, TheModePicksTheAlternative) {
    struct Case {
        uint32_t mode, fallback, one, two, want;
    };
    // Mode 1 takes alternative 1 and mode 2 takes alternative 2, but a zero there falls back to
    // alternative 0: mode 2 with {7, 8, 0} gives 7. Modes 0 and 3 go straight to alternative 0.
    const Case cases[] = {
        {1, 7, 8, 9, 8}, {1, 7, 0, 9, 7}, {2, 7, 8, 9, 9}, {2, 7, 8, 0, 7}, {0, 7, 8, 9, 7}, {3, 7, 8, 9, 7},
    };
    build();
    for (const Case& c : cases) {
        wr32(kModeWord, c.mode);
        alternative(c.fallback, 0);
        alternative(c.one, 1);
        alternative(c.two, 2);
        // Every flag bit except bit 1 is set, yet the first start word is expected to be 5, so the
        // high bits must not get through.
        play(0xFFFFFFFD, text("x"), text("y"));
        ASSERT_EQ(started_.size(), 7u);
        EXPECT_EQ(started_, (std::vector<uint32_t>{5, 0x2B, object_, c.want, 0xFEED, 0x51, 0x52})) << c.mode << " " << c.one;
    }
}

TEST_F(CinematicActor, TheTextsSetTheFlags) {
    build();
    struct Case {
        const char* text;
        uint32_t flag;
    };
    // "loudly" gives 0, so the whole text has to match and not just its beginning.
    const Case cases[] = {{"quiet", 0}, {"loud", 1}, {"loudly", 0}, {"", 0}};
    for (const Case& c : cases) {
        // Seeding both words with 0x99 shows that a 0 is really written and not left over from
        // construction.
        wr32(object_ + 0x18C, 0x99);
        wr32(object_ + 0x190, 0x99);
        play(0, text(c.text), text(c.text));
        EXPECT_EQ(rd32(object_ + 0x18C), c.flag) << c.text;
        EXPECT_EQ(rd32(object_ + 0x190), c.flag) << c.text;
    }
    // Different texts show that each flag follows its own argument; equal ones would hide a swap.
    play(0, text("loud"), text("quiet"));
    EXPECT_EQ(rd32(object_ + 0x18C), 1u);
    EXPECT_EQ(rd32(object_ + 0x190), 0u);
    EXPECT_EQ(rd32(object_ + 0x188), 0x62u);
    EXPECT_EQ(rd32(object_ + 0x194), 0x65u);
    EXPECT_EQ(rd32(object_ + 0x198), 0x66u);
}

TEST_F(CinematicActor, ARunningCutsceneOnlyPrints) {
    build();
    busy_ = 1;
    // Seeded after build(), which would clear it. A play that went ahead would replace it with
    // 0x62 and turn the flag at +0x18C into 1.
    wr32(object_ + 0x188, 0x33);
    play(1, text("loud"), text("loud"));
    EXPECT_EQ(fakes_->start.count(), 0u);
    ASSERT_EQ(fakes_->print.count(), 1u);
    EXPECT_EQ(fakes_->print.calls[0].arg(0), 0x00174590u);
    EXPECT_EQ(rd32(object_ + 0x188), 0x33u);
    EXPECT_EQ(rd32(object_ + 0x18C), 0u);
}

TEST_F(CinematicActor, TheRecordIsHandedToTheCutsceneRoutines) {
    build();
    const struct {
        uint32_t entry;
        FakeFn* fake;
    } cases[] = {{0x000894B0, &fakes_->hand1}, {0x000894D0, &fakes_->hand2}, {0x000894F0, &fakes_->hand3}};
    // Each entry takes only the object, then passes the record in ecx and the record's word at
    // +0x0C on the stack.
    for (const auto& c : cases) {
        GuestCall(c.entry).ecx(object_).pops(0).run();
        ASSERT_EQ(c.fake->count(), 1u) << c.entry;
        EXPECT_EQ(c.fake->calls[0].ecx, record_);
        EXPECT_EQ(c.fake->calls[0].arg(0), 0x2Bu);
    }
}

TEST_F(CinematicActor, TheCutsceneTellsTheObjectThroughMessageSixteen) {
    // No build() here: the entry needs just the object's address, which it passes twice, and it
    // returns the result of post unchanged.
    const GuestCallResult r = GuestCall(0x00089510).ecx(object_).pops(0).result(Result::Eax).run();
    EXPECT_EQ(r.eax, 0x4711u);
    ASSERT_EQ(fakes_->post.count(), 1u);
    EXPECT_EQ(fakes_->post.calls[0].ecx, 0x0043C628u);
    EXPECT_EQ(fakes_->post.calls[0].args, (std::vector<uint32_t>{16, object_, object_, 0}));
}

TEST_F(CinematicActor, TheAlignmentEntriesAreUnreached) { expect_unreached({0x00089307, 0x0008930A}); }

}  // namespace
