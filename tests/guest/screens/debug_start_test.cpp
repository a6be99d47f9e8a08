// The debug start screen: constructor, enter, the debug display set-up by
// its tweak, the frame with and without bit 1 of the debug word (and with
// and without the value tree), always answering not done, and the deleting
// destructor by bit 0 of its flags.
#include <gtest/gtest.h>

#include <cstdint>
#include <tuple>
#include <utility>
#include <vector>

#include "runtime/vavodo.h"
#include "start_screen_bench.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/image_planter.h"

using namespace vavodo_test;
using screens_test::StartScreenBench;

namespace VAVODO_TEST_FILE {

// Runs the debug start screen's guest entries one at a time over fakes and compares the calls they
// make. The inherited bench supplies the screen object, the fakes and their answers. A test names
// its fakes, sets answers, makes the guest call and then reads the log, whose rows hold the mark,
// ecx and then the arguments. The log grows until it is cleared, so tests that loop clear it
// before each case.
class DebugStart : public StartScreenBench {};

TEST_F(DebugStart, ConstructorEnterAndDestructor) {
    fakes({{0x6DE80, 0, 0}, {0xE7940, 0, 0}, {0x6DF50, 0, 0}, {0xFFDE6, 0, 1}});
    EXPECT_EQ(GuestCall(0x0007F810).ecx(self_).pops(0).result(Result::Eax).run().eax, self_);
    EXPECT_EQ(rd32(self_), 0x1740ECu);
    GuestCall(0x0007F870).ecx(self_).args({8}).pops(4).result(Result::None).run();
    // The second row's ecx is copied from the log itself, so it is not checked; at(1) still throws
    // if that call never came.
    EXPECT_EQ(fakes_.log, (std::vector<std::vector<uint32_t>>{{0x6DE80, self_}, {0xE7940, fakes_.log.at(1)[1]}}));
    // Bit 0 alone decides the freeing: 2 keeps the memory and 3 frees it. The object's address
    // comes back either way.
    for (const auto& [flags, freed] : std::vector<std::pair<uint32_t, bool>>{{0, false}, {1, true}, {2, false}, {3, true}}) {
        SCOPED_TRACE(flags);
        fakes_.clear();
        EXPECT_EQ(GuestCall(0x0007F910).ecx(self_).args({flags}).pops(4).result(Result::Eax).run().eax, self_);
        std::vector<std::vector<uint32_t>> want = {{0x6DF50, self_}};
        if (freed) want.push_back({0xFFDE6, fakes_.log.at(1)[1], self_});
        EXPECT_EQ(fakes_.log, want);
    }
}

TEST_F(DebugStart, DisplaySetUpByTheChannelTweak) {
    fakes({{0xE4820, 0, 1}, {0xE3AF0, 0, 1}, {0xE5180, 0, 0}});
    const uint32_t value = heap(4);
    // Word 0 counts as off even when the tweak is found, and 0x80000000 counts as on, so the rule
    // is nonzero and not a low bit.
    for (const auto& [set, v, advanced] : std::vector<std::tuple<bool, uint32_t, bool>>{
             {false, 0, false}, {true, 0, false}, {true, 1, true}, {true, 0x80000000, true}}) {
        SCOPED_TRACE(v);
        fakes_.clear();
        wr32(value, v);
        // The copy set = set is needed because a C++17 lambda cannot capture a structured binding.
        // The fake answers with the word's address, not its value.
        answer(0xE3AF0, [set = set, value](const FakeCall& c) { return set && c.arg(0) == 0x174100 ? value : 0u; });
        GuestCall(0x0007F830).ecx(self_).pops(0).result(Result::None).run();
        EXPECT_EQ(fakes_.log.at(0)[0], 0xE4820u);
        EXPECT_EQ(fakes_.log.at(0)[2], 0u);
        EXPECT_EQ(count(0xE5180), advanced ? 1u : 0u);
        EXPECT_EQ(count(0xE3AF0), set ? 2u : 1u);
    }
}

TEST_F(DebugStart, FrameNeverDone) {
    fakes({{0xE00E0, 0, 0}, {0xE01E0, 0, 0}, {0xE0370, 0, 4}, {0xE60B0, 0, 1}, {0xE8B20, 0, 0},
           {0xE47D0, 0, 0}, {0xE3C40, 0, 0}, {0xE3DB0, 0, 1}, {0xE41E0, 0, 0}, {0xE3540, 0, 0},
           {0xE6150, 0, 0}, {0xE4270, 0, 0}, {0xE45C0, 0, 0}, {0xE56C0, 0, 0}, {0xE4860, 0, 0},
           {0xE4E80, 0, 1}, {0xE0280, 0, 0}});
    const std::vector<uint32_t> head = {0xE00E0, 0xE01E0, 0xE0370, 0xE60B0, 0xE8B20, 0xE47D0, 0xE3C40};
    const std::vector<uint32_t> frame = {0xE3540, 0xE6150, 0xE4270, 0xE45C0, 0xE56C0, 0xE4860};
    // Only low bytes count: 0x100 means clear and 0xFFFFFF01 means shown. In the first case the
    // tree answer goes unused, since 0xE4860 is called on the other path only.
    const struct {
        const char* name;
        uint32_t queue, tree;
        std::vector<uint32_t> tail;
    } cases[] = {
        {"queue bit set", 0x101, 1, {0xE3DB0, 0xE41E0, 0xE0280}},
        {"queue bit clear, tree shown", 0x100, 0xFFFFFF01, {}},
        {"queue bit clear, no tree", 0, 0x100, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fakes_.clear();
        answer(0xE3C40, c.queue);
        answer(0xE4860, c.tree);
        const uint32_t eax = GuestCall(0x0007F880).ecx(self_).pops(0).result(Result::Al).run().eax;
        EXPECT_EQ(eax & 0xFF, 0u);
        std::vector<uint32_t> want = head;
        if ((c.queue & 0xFF) != 0) {
            want.insert(want.end(), c.tail.begin(), c.tail.end());
        } else {
            want.insert(want.end(), frame.begin(), frame.end());
            if ((c.tree & 0xFF) != 0) want.push_back(0xE4E80);
            want.push_back(0xE0280);
        }
        EXPECT_EQ(called(), want);
        EXPECT_EQ(fakes_.calls_to(0xE0370).at(0), (std::vector<uint32_t>{0xE0370, fakes_.calls_to(0xE0370)[0][1], 64, 64, 64, 0}));
        EXPECT_EQ(fakes_.calls_to(0xE60B0).at(0)[2], 1u);
        // This loop and the next run zero times on the path without the call; the sequence
        // comparison above proves when each call happens.
        for (const auto& v : fakes_.calls_to(0xE3DB0)) EXPECT_EQ(v[2], 1u);
        for (const auto& v : fakes_.calls_to(0xE4E80)) EXPECT_EQ(v[2], rd32(0x4B8BA0));
    }
}

}  // namespace
