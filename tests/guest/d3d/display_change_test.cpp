// The display change: the wait for issued work, the mode service stepped
// once per vertical blank until it answers 0, the encoder options, the
// field parity, the unsent encoder values, the video clock, the saved mode
// let go, and displayStartHeld cleared. The kernel services are recording
// fakes on their import slots.
#include "library_fixture.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

using namespace d3d;

constexpr uint32_t kSlotStep = 0x00170138, kSlotOption = 0x00170134, kSlotSavedAddress = 0x00170130,
                   kSlotSetSavedAddress = 0x0017013C, kSlotSize = 0x0016FFB4, kSlotPersist = 0x0016FFC8,
                   kSlotFree = 0x0016FFBC;
constexpr uint32_t kFlickerSent = 0x00124928, kSoftDisplaySent = 0x00124924;

class DisplayChange : public LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        block_ = std::make_unique<FakeFn>(0x0011A8E0, 8);
        vblank_ = std::make_unique<FakeFn>(0x00117410, 0);
        clock_ = std::make_unique<FakeFn>(0x0011E8B6, 0);
        step_ = std::make_unique<SlotFake>(kSlotStep, 24);
        option_ = std::make_unique<SlotFake>(kSlotOption, 16);
        saved_ = std::make_unique<SlotFake>(kSlotSavedAddress, 0);
        size_ = std::make_unique<SlotFake>(kSlotSize, 4);
        persist_ = std::make_unique<SlotFake>(kSlotPersist, 12);
        free_ = std::make_unique<SlotFake>(kSlotFree, 4);
        set_saved_ = std::make_unique<SlotFake>(kSlotSetSavedAddress, 4);
        // The service answers 3, 2, 1 and then 0; each step is logged with
        // the number of blanks waited so far.
        step_->body([this](const FakeCall&) {
            steps_at_blank_.push_back(static_cast<uint32_t>(vblank_->calls.size()));
            g_eax = static_cast<uint32_t>(answers_.size() > steps_at_blank_.size() - 1
                                              ? answers_[steps_at_blank_.size() - 1]
                                              : 0);
        });
        option_->body([this](const FakeCall& c) {
            if (c.arg(1) == 15) wr32(c.arg(3), field_word_);
        });
        set_field(kNextTime, 0x4F1);
        set_gpu(kNvBase, kNv);
        set_gpu(kDisplayPitch, 2560);
        set_gpu(kDisplayMode, 0x44030307);
        set_gpu(kDisplayFormat, 0x1E);
        set_gpu(kDisplayStartHeld, 1);
        shown_ = heap(24);
        wr32(shown_ + 4, 0x03C00000);
        set_field(0x21C4, shown_);  // the surface shown next
        wr32(kFlickerSent, 1);
        wr32(kSoftDisplaySent, 1);
    }
    void TearDown() override {
        for (auto* f : {&step_, &option_, &saved_, &size_, &persist_, &free_, &set_saved_}) f->reset();
        clock_.reset();
        vblank_.reset();
        block_.reset();
        LibraryTest::TearDown();
    }
    void run() {
        g_edi = kDevice;
        GuestCall(0x00119940).run();
    }
    std::vector<uint32_t> options() const {
        std::vector<uint32_t> v;
        for (const FakeCall& c : option_->calls) v.push_back(c.arg(1));
        return v;
    }

    std::unique_ptr<FakeFn> block_, vblank_, clock_;
    std::unique_ptr<SlotFake> step_, option_, saved_, size_, persist_, free_, set_saved_;
    std::vector<uint32_t> answers_{3, 2, 1, 0};
    std::vector<uint32_t> steps_at_blank_;
    uint32_t field_word_ = 0;
    uint32_t shown_ = 0;
};

TEST_F(DisplayChange, StepsTheModeServiceOnceABlankUntilItAnswersZero) {
    run();
    ASSERT_EQ(block_->calls.size(), 1u);
    EXPECT_EQ(block_->calls[0].arg(0), 0x4F1u);
    EXPECT_EQ(block_->calls[0].arg(1), 2u);
    // Four steps, each after one more blank, each passing the step the
    // service answered before.
    EXPECT_EQ(steps_at_blank_, (std::vector<uint32_t>{1, 2, 3, 4}));
    ASSERT_EQ(step_->calls.size(), 4u);
    const uint32_t previous[4] = {0, 3, 2, 1};
    for (uint32_t k = 0; k < 4; k++)
        EXPECT_EQ(step_->calls[k].args, (std::vector<uint32_t>{kNv, previous[k], 0x44030307, 0x1E, 2560, 0x03C00000}))
            << k;
    EXPECT_EQ(vblank_->calls.size(), 4u);
    // No flicker option with bit 24 clear; the field, then the enable.
    EXPECT_EQ(options(), (std::vector<uint32_t>{15, 9}));
    for (const FakeCall& c : option_->calls) {
        EXPECT_EQ(c.arg(0), kNv);
        EXPECT_EQ(c.arg(2), 0u);
    }
    EXPECT_EQ(option_->calls[1].arg(3), 0u);
    EXPECT_EQ(rd32(kFlickerSent), 0u);
    EXPECT_EQ(rd32(kSoftDisplaySent), 0u);
    ASSERT_EQ(clock_->calls.size(), 1u);
    EXPECT_EQ(clock_->calls[0].ecx, kGpu);
    EXPECT_EQ(gpu(kDisplayStartHeld), 0u);
    // No saved mode: nothing let go.
    EXPECT_EQ(saved_->calls.size(), 1u);
    EXPECT_TRUE(size_->calls.empty());
    EXPECT_TRUE(set_saved_->calls.empty());
}

TEST_F(DisplayChange, AnInterlacedModeHalvesThePitchAndSwitchesTheFlickerFilterOff) {
    set_gpu(kModeFlags, 0x01000010);
    answers_ = {0};
    run();
    ASSERT_EQ(step_->calls.size(), 1u);
    EXPECT_EQ(step_->calls[0].arg(4), 1280u);
    EXPECT_EQ(options(), (std::vector<uint32_t>{11, 15, 9}));
    EXPECT_EQ(option_->calls[0].arg(2), 0u);
}

// vblankCount moves on when the encoder's field bit equals its own.
TEST_F(DisplayChange, FieldParityAdjustsTheBlankCount) {
    struct Case {
        uint32_t field, count, want;
    };
    for (const Case& c : {Case{0, 6, 7}, Case{1, 6, 6}, Case{1, 7, 8}, Case{2, 7, 7}}) {
        SCOPED_TRACE(testing::Message() << c.field << " " << c.count);
        steps_at_blank_.clear();
        answers_ = {0};
        field_word_ = c.field;
        set_gpu(kVblankCount, c.count);
        run();
        EXPECT_EQ(gpu(kVblankCount), c.want);
    }
}

TEST_F(DisplayChange, ASavedModeIsPersistedFreedAndForgotten) {
    saved_->returns_eax(0x80345000);
    size_->returns_eax(0x2000);
    answers_ = {0};
    run();
    ASSERT_EQ(size_->calls.size(), 1u);
    EXPECT_EQ(size_->calls[0].arg(0), 0x80345000u);
    ASSERT_EQ(persist_->calls.size(), 1u);
    EXPECT_EQ(persist_->calls[0].args, (std::vector<uint32_t>{0x80345000, 0x2000, 0}));
    ASSERT_EQ(free_->calls.size(), 1u);
    EXPECT_EQ(free_->calls[0].arg(0), 0x80345000u);
    ASSERT_EQ(set_saved_->calls.size(), 1u);
    EXPECT_EQ(set_saved_->calls[0].arg(0), 0u);
    EXPECT_EQ(options().back(), 9u) << "the enable comes after";
}

}  // namespace
}  // namespace vavodo_test
