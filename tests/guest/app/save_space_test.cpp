// The save space check over a scripted drive U: the room test and block
// count at their bounds, and the low-space screen's message, its once-a-run
// byte, its button groups per port and the dashboard launch record.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "guest/app/menu_panel.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;
using app::MenuPanel;

namespace VAVODO_TEST_FILE {

// Runs the save space check and the low-space screen against a faked drive. SaveSpace supplies the
// bytes needed and the bytes free to the room test and the block count; LowSpaceScreen adds fakes
// for the texts, drawing, pads and launch. When there is no room, the screen puts the block count
// between two texts, then draws and reads the pads frame by frame until a port continues. The byte
// at kShownOnce lasts from one show() to the next, so a test that wants the screen again has to
// rewrite it.
const uint32_t kShownOnce = 0x4AB109;
// Port p's button word is at kPortButtons + 332 * p, which puts port 3's at 0x6B2B70.
const uint32_t kPortButtons = 0x6B278C, kPortBytes = 332;
// The two texts lie 0x1000 bytes apart, enough for the longest one planted: 300 units take 600
// bytes.
const uint32_t kText278 = 0x2700000, kText296 = 0x2701000;

// The fakes read needed_ and free_ when they are called, so drive() can change the numbers without
// installing the fakes again.
class SaveSpace : public GuestCodeTest {
protected:
    uint32_t needed_ = 0;
    uint64_t free_ = 0;
    // Held through a pointer so that the fakes are made in SetUp, after the base fixture's own. As
    // direct members they would be made before it.
    struct DriveFakes {
        FakeFn size{0x000EF790, 0}, construct{0x000F0C60, 4}, space{0x000F0CC0, 12}, language{0x000F0520, 0},
            destroy{0x000F0D80, 0};
    };
    std::unique_ptr<DriveFakes> d_;
    void SetUp() override {
        GuestCodeTest::SetUp();
        d_ = std::make_unique<DriveFakes>();
        d_->size.args(1).body([this](const FakeCall&) { g_eax = needed_; });
        d_->construct.body([](const FakeCall& c) { g_eax = c.ecx; });
        d_->space.body([this](const FakeCall& c) {
            // The third argument points at the 64-bit free count, and the answer 1 reports that it
            // was filled in.
            wr64(c.arg(2), free_);
            g_eax = 1;
        });
        d_->language.returns_eax(3);
    }
    void drive(uint32_t needed, uint64_t free) {
        needed_ = needed;
        free_ = free;
    }
    static uint32_t room() { return GuestCall(0x000D1030).pops(0).result(Result::Al).run().eax & 0xFF; }
    static uint32_t blocks() { return GuestCall(0x000D10F0).pops(0).result(Result::Eax).run().eax; }
    // The drive object is made for U, freed, and is the one queried.
    void expect_one_drive() {
        ASSERT_EQ(d_->construct.calls.size(), 1u);
        EXPECT_EQ(d_->construct.calls[0].arg(0), uint32_t{'U'});
        ASSERT_EQ(d_->destroy.calls.size(), 1u);
        EXPECT_EQ(d_->destroy.calls[0].ecx, d_->construct.calls[0].ecx);
        ASSERT_EQ(d_->space.calls.size(), 1u);
        EXPECT_EQ(d_->space.calls[0].ecx, d_->construct.calls[0].ecx);
        ASSERT_EQ(d_->size.calls.size(), 1u);
        // The routine passes 808 but has to compare the drive with the answer, needed_, not with
        // the 808 itself.
        EXPECT_EQ(d_->size.calls[0].arg(0), 808u);
    }
    // Drops the recorded calls and keeps the bodies, so that the counts of 1 in expect_one_drive
    // refer to a single guest call.
    void clear_calls() {
        for (FakeFn* f : {&d_->size, &d_->construct, &d_->space, &d_->language, &d_->destroy}) f->calls.clear();
    }
};

TEST_F(SaveSpace, RoomAndMissingBlocks) {
    // Room means free >= needed over 64 bits. The block count is the shortfall divided by 16384,
    // rounded down, so a count of 0 does not imply room: 39999 of 40000 gives no room and 0
    // blocks. In the last case 0x80000000 - 0x7FFF8000 is 32768, or 2 blocks; a signed comparison
    // would see a negative need and report room.
    struct Case {
        const char* name;
        uint32_t needed;
        uint64_t free;
        uint32_t room, blocks;
    } cases[] = {
        {"high word alone is room", 0xFFFFFFFF, uint64_t{1} << 32, 1, 0},
        {"equal is room", 40000, 40000, 1, 0},
        {"one byte short", 40000, 39999, 0, 0},
        {"short by 16383", 40000, 40000 - 16383, 0, 0},
        {"short by 16384", 40000, 40000 - 16384, 0, 1},
        {"short by 3 blocks and a byte", 3 * 16384 + 1, 0, 0, 3},
        {"more than needed", 100, 0xFFFFFFFF, 1, 0},
        {"low word compared unsigned", 0x80000000u, 0x7FFF8000, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        drive(c.needed, c.free);
        clear_calls();
        EXPECT_EQ(room(), c.room);
        expect_one_drive();
        EXPECT_EQ(d_->language.calls.size(), 1u);
        EXPECT_LT(d_->size.calls[0].seq, d_->construct.calls[0].seq);  // the size first
        clear_calls();
        EXPECT_EQ(blocks(), c.blocks);
        expect_one_drive();
        EXPECT_LT(d_->construct.calls[0].seq, d_->size.calls[0].seq);  // the drive first
    }
}

// A drive that cannot be asked leaves the free count at 0.
TEST_F(SaveSpace, FailedQueryIsNoRoom) {
    // Answers 0 and writes no count, so the routine must have set its own to 0 beforehand. Against
    // 0 free bytes, 808 is less than a block and 16389 is one block.
    d_->space.body([](const FakeCall&) { g_eax = 0; });
    drive(808, 0);
    EXPECT_EQ(room(), 0u);
    EXPECT_EQ(blocks(), 0u);
    drive(16384 + 5, 0);
    EXPECT_EQ(blocks(), 1u);
}

// Scripts the pads one frame at a time and records what the screen shows and launches.
class LowSpaceScreen : public SaveSpace {
protected:
    std::vector<std::vector<uint32_t>> frames_;  // the four ports' buttons frame by frame
    size_t frame_ = 0;
    std::u16string message_;
    std::vector<std::vector<uint32_t>> launches_;
    struct ScreenFakes {
        FakeFn strings{0x0003FA60, 4}, clear{0x000E0370, 0}, tick{0x000E00E0, 0}, panel{0x000C9B60, 0},
            pass{0x000E01E0, 0}, params{0x000E0280, 0}, pads{0x000E8B20, 0}, letter{0x000F0CA0, 0},
            launch{0x000F8B9B, 8};
    };
    std::unique_ptr<ScreenFakes> f_;
    void SetUp() override {
        SaveSpace::SetUp();
        f_ = std::make_unique<ScreenFakes>();
        ImagePlanter().wstr(kText278, u"Free ").wstr(kText296, u" blocks.").wstr(0x17B6CC, u"<%u>");
        f_->clear.args(3);
        f_->strings.body([](const FakeCall& c) { g_eax = c.arg(0) == 278 ? kText278 : c.arg(0) == 296 ? kText296 : 0; });
        f_->panel.body([this](const FakeCall& c) {
            EXPECT_EQ(rd32(c.ecx + MenuPanel::kTitleId), 0u);
            EXPECT_EQ(rd8(c.ecx + MenuPanel::kIconsShown), 0u);
            // Larger than the screen's 256 units, so a message that was not cut would show up as
            // too long.
            uint16_t units[300] = {};
            vavodo_guest_wstr(units, 300, rd32(c.ecx + MenuPanel::kTitleText));
            message_ = std::u16string(reinterpret_cast<const char16_t*>(units));
        });
        f_->pads.body([this](const FakeCall&) {
            // Once the script runs out, port 0 reports 0x100, so the screen's wait ends instead of
            // looping forever.
            const std::vector<uint32_t> b = frame_ < frames_.size() ? frames_[frame_] : std::vector<uint32_t>{0x100};
            frame_++;
            for (uint32_t p = 0; p < 4; p++) wr32(kPortButtons + kPortBytes * p, p < b.size() ? b[p] : 0);
        });
        f_->letter.body([](const FakeCall&) { vavodo_set_al('U'); });
        f_->launch.body([this](const FakeCall& c) {
            std::vector<uint32_t> r;
            // Copies the 768 words (3072 bytes) during the call, so the checks do not depend on
            // what that memory holds later.
            for (uint32_t i = 0; i < 768; i++) r.push_back(rd32(c.arg(1) + 4 * i));
            launches_.push_back(r);
            EXPECT_EQ(c.arg(0), 0u);
            g_eax = 0;
        });
    }
    static void show() { GuestCall(0x000D12C0).pops(0).result(Result::None).run(); }
};

TEST_F(LowSpaceScreen, WaitsForAButtonGroup) {
    // Bits 0x110 continue and bits 0x220 launch; 0xFCCF has neither group and waits. Ports are
    // taken in order within a frame: a continue on port 0 ends the screen before port 1's launch
    // is seen, while a launch on port 0 still happens before port 1 continues. A launch call that
    // returns does not end the wait.
    struct Case {
        const char* name;
        std::vector<std::vector<uint32_t>> frames;
        size_t frames_drawn, launches;
    } cases[] = {
        {"bit 0x100 on port 0", {{0x100}}, 1, 0},
        {"bit 0x010 on port 3", {{0, 0, 0, 0x010}}, 1, 0},
        {"other bits wait", {{0xFCCF, 0xFFFFFCCF}, {0, 0x010}}, 2, 0},
        {"bit 0x200 launches, then waits", {{0x200}, {0, 0, 0x100}}, 2, 1},
        {"bit 0x020 on ports 1 and 2 launches twice", {{0, 0x020, 0x020}, {0x110}}, 2, 2},
        {"continue before a later port's launch", {{0x010, 0x220}}, 1, 0},
        {"launch before a later port's continue", {{0x020, 0x010}}, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        wr8(kShownOnce, 0);
        frames_ = c.frames;
        frame_ = 0;
        launches_.clear();
        f_->panel.calls.clear();
        drive(3 * 16384 + 100, 99);  // short by 3 blocks and 1 byte
        show();
        EXPECT_EQ(rd8(kShownOnce), 1u);
        EXPECT_EQ(f_->panel.calls.size(), c.frames_drawn);
        EXPECT_EQ(message_, u"Free <3> blocks.");
        ASSERT_EQ(launches_.size(), c.launches);
        for (const auto& r : launches_) {
            EXPECT_EQ(r[0], 2u);
            EXPECT_EQ(r[1], 0u);
            EXPECT_EQ(r[2], uint32_t{'U'});
            // The launch record carries the missing block count, the same 3 that the message
            // shows.
            EXPECT_EQ(r[3], 3u);
            for (uint32_t i = 4; i < r.size(); i++) ASSERT_EQ(r[i], 0u) << i;
        }
    }
    ASSERT_GE(f_->clear.calls.size(), 1u);
    EXPECT_EQ(f_->clear.calls[0].args, (std::vector<uint32_t>{0, 0, 0}));
}

TEST_F(LowSpaceScreen, OncePerRunAndOnlyWhenFull) {
    drive(808, 808);  // room: nothing shown, the byte stays 0
    show();
    EXPECT_EQ(f_->panel.calls.size(), 0u);
    EXPECT_EQ(rd8(kShownOnce), 0u);
    // One drive was destroyed, so the room test ran and the block count did not.
    EXPECT_EQ(d_->destroy.calls.size(), 1u);
    drive(808, 807);
    show();
    EXPECT_EQ(f_->panel.calls.size(), 1u);
    EXPECT_EQ(message_, u"Free <0> blocks.");
    clear_calls();
    show();  // still full, shown already
    EXPECT_EQ(f_->panel.calls.size(), 1u);
    // The byte is tested before the drive is touched: neither the size nor the drive object was
    // asked for.
    EXPECT_EQ(d_->size.calls.size(), 0u);
    EXPECT_EQ(d_->construct.calls.size(), 0u);
    wr8(kShownOnce, 2);  // only 1 counts as shown
    show();
    EXPECT_EQ(f_->panel.calls.size(), 2u);
}

// A message longer than the 256 units is cut and stays terminated.
TEST_F(LowSpaceScreen, LongTextsAreCut) {
    ImagePlanter().wstr(kText278, std::u16string(300, u'a')).wstr(kText296, std::u16string(300, u'b'));
    drive(16384, 0);
    show();
    // 255 units and the terminator fill the 256.
    EXPECT_EQ(message_, std::u16string(255, u'a'));
    ImagePlanter().wstr(kText278, std::u16string(250, u'a'));
    wr8(kShownOnce, 0);
    show();
    // 250 units, the 3 of "<1>" and 2 of the second text make 255, so the cut can also fall inside
    // the last part.
    EXPECT_EQ(message_, std::u16string(250, u'a') + u"<1>" + u"bb");
}

}  // namespace
