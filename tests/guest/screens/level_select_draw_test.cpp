// The level-select screen draw: each panel mode's view through the image's
// permuted table (elements with their listed return addresses, element
// objects, the room, the labels), the lists by their flags, and the entry
// after the render view call.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "guest/screens/level_select.h"
#include "runtime/vavodo.h"
#include "support/entry_probe.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"

using namespace vavodo_test;
using screens::LevelSelectScreen;

namespace VAVODO_TEST_FILE {

using Call = std::vector<uint32_t>;  // address, ecx, arguments

// The fixture swaps the screen's callees for fakes and keeps two records: element draws go to
// elements_ and ras_ (object and return address, index for index), every other faked call to log_
// in call order.
class LevelSelectDraw : public GuestCodeTest {
public:
    void SetUp() override {
        GuestCodeTest::SetUp();
        self_ = heap(LevelSelectScreen::kBytes);
        const uint32_t w[] = {0x76F00, 0x76F40, 0x76F80};  // map, second, carousel in code order
        // The words are permuted against code order, so a draw that assumed code order would fail:
        // mode 0 reads 0x76F80, mode 1 0x76F00, mode 2 0x76F40, and modes 3 to 5 repeat them.
        const uint32_t table[] = {w[2], w[0], w[1], w[2], w[0], w[1]};
        for (uint32_t k = 0; k < 6; k++) wr32(0x7701C + 4 * k, table[k]);
        wr32(0x4B8B98, 0x3D4CCCCD);  // frame time 0.05
        wr32(0x1705F8, 0x3D23D70A);  // limit 0.04
        wr32(0x1702F8, 0x40200000);  // scale 2.5
        wr32(0x49F444, 0x0BADCAFE);
        const struct {
            uint32_t address, pops, args;
        } fakes[] = {{0xC8940, 0, 0}, {0xCB490, 4, 1}, {0xCA930, 8, 2}, {0xE47D0, 0, 1}, {0x75430, 0, 0}, {0xC9B60, 0, 0}};
        for (const auto& f : fakes) {
            auto fake = std::make_unique<FakeFn>(f.address, f.pops);
            const uint32_t a = f.address;
            // The address is captured by value because the fake runs long after this loop's table
            // has gone out of scope.
            fake->args(f.args).body([this, a](const FakeCall& c) {
                if (a == 0xC8940) {
                    elements_.push_back(c.ecx);
                    ras_.push_back(c.ra);
                    return;
                }
                Call v = {a, c.ecx};
                for (uint32_t x : c.args) v.push_back(x);
                log_.push_back(v);
            });
            fakes_.push_back(std::move(fake));
        }
    }
    // Clears the records just before the call, so one test can draw repeatedly and see only the
    // latest frame.
    void draw(uint32_t mode, uint8_t second, uint8_t byte_c) {
        wr32(self_ + 0x20, mode);
        wr8(self_ + 0x400, second);
        wr8(self_ + 0xC, byte_c);
        log_.clear(), elements_.clear(), ras_.clear();
        GuestCall(0x00076EF0).ecx(self_).pops(0).result(Result::None).run();
    }
    uint32_t self_ = 0;
    std::vector<Call> log_;
    std::vector<uint32_t> elements_, ras_;
    std::vector<std::unique_ptr<FakeFn>> fakes_;
};

TEST_F(LevelSelectDraw, ViewsByPanelMode) {
    // The step: the limit (the frame time is longer) times the scale.
    const float step = static_cast<float>(static_cast<double>(0.04f) * 2.5);
    uint32_t bits;
    // Arguments are logged as raw 32-bit words, so the float is compared by its bit pattern.
    std::memcpy(&bits, &step, 4);
    const uint32_t ea = 0x4A02F8;
    // An ra of 0 means the return address is not checked. Modes 6 and 0xFFFFFFFF lie outside the
    // six table entries and must draw no view at all.
    const struct {
        uint32_t mode, first, count, ra;
        bool carousel;
    } cases[] = {{0, 0x4304D8, 8, 0x76F37, true},    {1, 0x429B20, 74, 0x76F17, false},
                 {2, 0x42E198, 41, 0, false},        {3, 0x4304D8, 8, 0x76F37, true},
                 {4, 0x429B20, 74, 0x76F17, false},  {5, 0x42E198, 41, 0, false},
                 {6, 0, 0, 0, false},                {0xFFFFFFFF, 0, 0, 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        draw(c.mode, 0, 0);
        // Fatal on a mismatch, since the loop below indexes elements_ up to this count.
        ASSERT_EQ(elements_.size(), c.count);
        for (uint32_t k = 0; k < c.count; k++) {
            // Elements lie 220 bytes apart: the last of the carousel's eight is 0x4304D8 + 7 * 220
            // = 0x430ADC.
            EXPECT_EQ(elements_[k], c.first + 220 * k);
            if (c.ra) { EXPECT_EQ(ras_[k], c.ra); }
        }
        std::vector<Call> want;
        if (c.count) want.push_back({0xCB490, ea, bits});
        if (c.carousel) {
            want.push_back({0xCA930, 0x49F440, bits, 2});
            // The object in ecx is copied from the log itself, so only the call's position and
            // argument are checked; the size test avoids reading past a short log.
            want.push_back({0xE47D0, log_.size() > 2 ? log_[2][1] : 0, 0x0BADCAFE});
            want.push_back({0x75430, self_});
        }
        // Mode 0 draws the list at +0x28 even with both flags clear; mode 3 shares its view but
        // not this list.
        if (c.mode == 0) want.push_back({0xC9B60, self_ + 0x28});
        EXPECT_EQ(log_, want);
    }
}

TEST_F(LevelSelectDraw, ListsByTheirFlags) {
    // The byte at +0x400 selects list 0x228, which comes first; the byte at +0xC or mode 0 selects
    // 0x28. The 0x80 row shows that a nonzero byte counts even with bit 0 clear, and mode 7 that
    // lists do not depend on a view being drawn.
    const struct {
        uint32_t mode;
        uint8_t second, byte_c;
        std::vector<uint32_t> lists;
    } cases[] = {{1, 0, 0, {}},
                 {1, 1, 0, {0x228}},
                 {1, 0, 1, {0x28}},
                 {1, 0x80, 0x80, {0x228, 0x28}},
                 {0, 1, 0, {0x228, 0x28}},
                 {7, 1, 0, {0x228}},
                 {7, 0, 0, {}}};
    for (const auto& c : cases) {
        draw(c.mode, c.second, c.byte_c);
        std::vector<uint32_t> lists;
        for (const Call& v : log_)
            if (v[0] == 0xC9B60) lists.push_back(v[1] - self_);
        EXPECT_EQ(lists, c.lists) << c.mode << " " << int(c.second) << " " << int(c.byte_c);
    }
}

TEST_F(LevelSelectDraw, ShorterFrameTimeIsUsedAsItIs) {
    // Below the 0.04 limit, so the step becomes 0.01 * 2.5 = 0.025.
    wr32(0x4B8B98, 0x3C23D70A);  // 0.01
    draw(1, 0, 0);
    const float step = static_cast<float>(static_cast<double>(0.01f) * 2.5);
    uint32_t bits;
    std::memcpy(&bits, &step, 4);
    ASSERT_FALSE(log_.empty());
    EXPECT_EQ(log_[0], (Call{0xCB490, 0x4A02F8, bits}));
}

TEST_F(LevelSelectDraw, EntryAfterTheRenderViewCallRunsTheSame) {
    const uint32_t top = 0x0119F000, caller = 0x00012345;
    wr32(self_ + 0x20, 3);
    wr8(self_ + 0x400, 1);
    EntryProbe probe(0x00076F91, 12);
    g_esp = top;
    vavodo_push32(caller);
    // Recognizable values show that both registers are saved on the stack and restored on return.
    g_esi = 0x05050505, g_edi = 0x0D0D0D0D;
    g_ecx = self_;
    sub_00076EF0_gen();
    ASSERT_TRUE(probe.hit());
    EXPECT_EQ(g_esp, top);
    EXPECT_EQ(g_esi, 0x05050505u);
    EXPECT_EQ(g_edi, 0x0D0D0D0Du);
    EXPECT_EQ(probe.snapshot().gprs.edi, self_);
    // At the entry the stack holds the saved edi, the saved esi and the return address, from the
    // top down.
    EXPECT_EQ(probe.stack(0), 0x0D0D0D0Du);
    EXPECT_EQ(probe.stack(1), 0x05050505u);
    EXPECT_EQ(probe.stack(2), caller);
    // Mode 3 with the second flag logs five calls; the entry lies after the third, so just the
    // last two must recur. They are copied before the log is cleared for the second run.
    const std::vector<Call> whole(log_.end() - 2, log_.end());  // labels, second list
    log_.clear();
    probe.restore();
    sub_00076F91();
    EXPECT_EQ(log_, whole);
    EXPECT_EQ(g_esp, top);
    EXPECT_EQ(g_esi, 0x05050505u);
    EXPECT_EQ(g_edi, 0x0D0D0D0Du);
}

}  // namespace
