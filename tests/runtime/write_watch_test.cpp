// The write watch: armed from VAVODO_WATCH at the end of the layout, a real
// write fault plus single step per guest write, one line per change.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "runtime/address_space.h"
#include "runtime/diagnostics.h"
#include "runtime/env.h"
#include "runtime/guest_context.h"
#include "runtime/guest_memory.h"
#include "runtime/protection_shadow.h"
#include "runtime/write_watch.h"
#include "support/guest_fixture.h"
#include "support/guest_layout.h"

using testing::HasSubstr;
using testing::Not;

namespace VAVODO_TEST_FILE {

// Tests write up to 30 words upward from here, and the value shows up in the reports as
// esp=0119FF00.
const uint32_t kEsp = 0x0119FF00;
// Its 4 KB page runs from 0x001E0000 to 0x001E0FFF, so 0x001E0FFC, used below as a neighbour, is
// the last word under the same protection.
const uint32_t kWatched = 0x001E0100;  // in .data of the typical image

// A test calls lay_out to arm the watch through the environment, then makes guest writes and
// compares what reaches stderr.
class WriteWatch : public testing::Test {
protected:
    void SetUp() override { mk_diagnostics_install(); }
    // The layout goes first, while its settings still stand. The variables are then cleared and
    // the environment reset, so the next test does not inherit a watch.
    void TearDown() override {
        layout_.reset();
        mk_setenv("VAVODO_WATCH", nullptr);
        mk_setenv("VAVODO_WATCH_RAW", nullptr);
        mk_env_reset_for_tests();
    }
    // The variables must be set and the environment reset before the layout is built, because the
    // watch is armed at the end of that construction.
    void lay_out(const char* watch, bool raw = false) {
        mk_setenv("VAVODO_WATCH", watch);
        mk_setenv("VAVODO_WATCH_RAW", raw ? "1" : nullptr);
        mk_env_reset_for_tests();
        // The watched word starts as 0xFEEDFACE, the old value in the first report of most tests,
        // and the word after it gets a different value.
        layout_ = std::make_unique<vavodo_test::GuestLayout>(
            vavodo_test::XbeBuilder::typical().poke32(kWatched, 0xFEEDFACE).poke32(kWatched + 4, 0x11111111));
        g_esp = kEsp;  // the layout gives the thread its initial stack pointer
    }
    // Captures stderr around one write, so the result is what the watch printed for it, or empty.
    // Captures cannot be nested: a test must end its own before calling this.
    std::string write32(uint32_t address, uint32_t value) {
        testing::internal::CaptureStderr();
        wr32(address, value);
        return testing::internal::GetCapturedStderr();
    }
    // Polls for at most 1000 x 5 ms, about 5 s. The chain is resolved while the test runs on, so
    // the page pointer is read atomically, with acquire order.
    bool wait_until_armed() {
        for (int i = 0; i < 1000 && !__atomic_load_n(&g_watch_page, __ATOMIC_ACQUIRE); i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // The loop ends on success and on timeout alike, so the pointer is read once more to tell
        // them apart.
        return __atomic_load_n(&g_watch_page, __ATOMIC_ACQUIRE) != nullptr;
    }

    vavodo_test::GuestThread thread_{kEsp};
    std::unique_ptr<vavodo_test::GuestLayout> layout_;
};

TEST_F(WriteWatch, PlainAddressArmsAtOnceWithItsCurrentValue) {
    lay_out("0x001E0100");
    EXPECT_TRUE(layout_->logged("  WATCH: writes to the page of 0x001E0100 are trapped (current FEEDFACE)\n"))
        << layout_->log();
    EXPECT_EQ(g_watch_va, kWatched);
    // The read-only page is what makes a guest write fault and so reach the watch.
    EXPECT_EQ(xbox_query_protect(kWatched), PLAT_PROT_READ);
}

TEST_F(WriteWatch, SameValuePrintsNothingAChangePrintsOneLine) {
    lay_out("0x001E0100");
    EXPECT_EQ(write32(kWatched, 0xFEEDFACE), "");
    // Neither this word at esp+0 nor the one at esp+8, which the test does not write, may appear
    // in the report; esp+4 and esp+12 do.
    wr32(kEsp, 0x00400000);      // not code
    wr32(kEsp + 4, 0x00012345);  // code
    wr32(kEsp + 12, 0x00020000);
    std::string out = write32(kWatched, 5);
    EXPECT_EQ(out,
              "[WATCH] [001E0100] FEEDFACE -> 00000005  (esp=0119FF00)\n"
              "         [esp+4   ] 00012345\n"
              "         [esp+12  ] 00020000\n");
    EXPECT_EQ(rd32(kWatched), 5u);
    // The value compared against moves with each change: after 5 was stored, another 5 is silent
    // and 6 is reported as 5 -> 6.
    EXPECT_EQ(write32(kWatched, 5), "");
    EXPECT_EQ(write32(kWatched, 6), "[WATCH] [001E0100] 00000005 -> 00000006  (esp=0119FF00)\n"
                                    "         [esp+4   ] 00012345\n"
                                    "         [esp+12  ] 00020000\n");
}

TEST_F(WriteWatch, PartialWritesOfTheWordAreSeen) {
    lay_out("0x001E0100");
    testing::internal::CaptureStderr();
    // Guest words are little-endian, so byte 3 is the top one: FEEDFACE becomes 00EDFACE. The
    // report shows the whole word even for a one-byte write.
    wr8(kWatched + 3, 0x00);
    EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr("[WATCH] [001E0100] FEEDFACE -> 00EDFACE"));
}

// These writes fault too, as protection covers the whole page. They must still take effect,
// without a report and without touching the watched word.
TEST_F(WriteWatch, OtherWordsOfThePageLandSilently) {
    lay_out("0x001E0100");
    EXPECT_EQ(write32(kWatched + 4, 0x22222222), "");
    EXPECT_EQ(write32(0x001E0FFC, 0x33333333), "");
    EXPECT_EQ(rd32(kWatched + 4), 0x22222222u);
    EXPECT_EQ(rd32(0x001E0FFC), 0x33333333u);
    EXPECT_EQ(rd32(kWatched), 0xFEEDFACEu);
}

TEST_F(WriteWatch, NoGuestStackNoStackLines) {
    lay_out("0x001E0100");
    g_esp = 0;
    EXPECT_EQ(write32(kWatched, 1), "[WATCH] [001E0100] FEEDFACE -> 00000001  (esp=00000000)\n");
}

TEST_F(WriteWatch, RawStackWordsOnRequest) {
    lay_out("0x001E0100", true);
    // 30 words are written but 24 are expected in the output: the last is at esp+92, index 23,
    // hence E0000017.
    for (uint32_t i = 0; i < 30; i++) wr32(kEsp + 4 * i, 0xE0000000 + i);
    std::string out = write32(kWatched, 1);
    EXPECT_THAT(out, HasSubstr("         raw[esp+0   ] E0000000\n"));
    EXPECT_THAT(out, HasSubstr("         raw[esp+92  ] E0000017\n"));
    EXPECT_THAT(out, Not(HasSubstr("raw[esp+96")));
}

TEST_F(WriteWatch, WritesFromAnotherThread) {
    lay_out("0x001E0100");
    std::string out;
    testing::internal::CaptureStderr();
    std::thread t([] {
        // This thread has its own guest context with a zero stack pointer. The expected
        // esp=00000000 shows that the report uses the writer's registers, not those of the test's
        // thread.
        vavodo_test::GuestThread guest(0);
        wr32(kWatched, 0x0BADF00D);
    });
    t.join();
    out = testing::internal::GetCapturedStderr();
    EXPECT_EQ(out, "[WATCH] [001E0100] FEEDFACE -> 0BADF00D  (esp=00000000)\n");
}

TEST_F(WriteWatch, GraphicsApertureCanBeWatched) {
    lay_out("0xFD000100");
    EXPECT_TRUE(layout_->logged("  WATCH: writes to the page of 0xFD000100 are trapped (current 00000000)\n"));
    EXPECT_EQ(write32(0xFD000100, 7), "[WATCH] [FD000100] 00000000 -> 00000007  (esp=0119FF00)\n");
}

TEST_F(WriteWatch, UnmappedAddressIsRefused) {
    lay_out("0x90000000");
    EXPECT_TRUE(layout_->logged("  WATCH: 0x90000000 is not in a mapped window; not armed\n"));
    EXPECT_EQ(g_watch_page, nullptr);
    EXPECT_EQ(watch_arm(0x0000FFFC), 0);  // below RAM's mapped start
}

TEST_F(WriteWatch, EmptySwitchArmsNothing) {
    lay_out("");
    EXPECT_FALSE(layout_->logged("WATCH"));
    EXPECT_EQ(g_watch_page, nullptr);
}

// The variable now names another address, yet initialising again must print nothing and leave the
// armed address alone.
TEST_F(WriteWatch, ASecondInitKeepsTheFirstWatch) {
    lay_out("0x001E0100");
    mk_setenv("VAVODO_WATCH", "0x001E0200");
    mk_env_reset_for_tests();
    testing::internal::CaptureStderr();
    xbox_WatchInit();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(g_watch_va, kWatched);
}

TEST_F(WriteWatch, ZeroPointerChainIsRetriedUntilItResolves) {
    lay_out("[0x001E0200]+4");
    EXPECT_TRUE(layout_->logged("  WATCH: resolving 1-deep chain from 0x001E0200 +0x4\n"));
    std::this_thread::sleep_for(std::chrono::milliseconds(60));  // a few tries see the zero pointer
    EXPECT_EQ(__atomic_load_n(&g_watch_page, __ATOMIC_ACQUIRE), nullptr);
    testing::internal::CaptureStderr();
    // The target gets its value before the pointer to it is stored. Once the pointer is non-zero
    // the watch may be armed at any moment, and it must then find 0x44 as the current value. The
    // address is the pointer 0x00300000 plus the offset 4.
    wr32(0x00300004, 0x44);
    wr32(0x001E0200, 0x00300000);
    ASSERT_TRUE(wait_until_armed());
    std::string armed = testing::internal::GetCapturedStderr();
    EXPECT_THAT(armed, HasSubstr("  WATCH: writes to the page of 0x00300004 are trapped (current 00000044)\n"));
    EXPECT_EQ(write32(0x00300004, 0x45), "[WATCH] [00300004] 00000044 -> 00000045  (esp=0119FF00)\n");
}

TEST_F(WriteWatch, ArmingAnotherAddressMovesTheWatch) {
    lay_out("0x001E0100");
    testing::internal::CaptureStderr();
    EXPECT_EQ(watch_arm(0x00300000), 1);
    // Drops the arming message and ends this capture, so that write32 can start its own.
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(xbox_query_protect(kWatched), PLAT_PROT_RW);
    EXPECT_EQ(write32(kWatched, 1), "");
    EXPECT_EQ(write32(0x00300000, 2), "[WATCH] [00300000] 00000000 -> 00000002  (esp=0119FF00)\n");
}

TEST_F(WriteWatch, DisarmGivesThePageBack) {
    lay_out("0x001E0100");
    watch_disarm();
    EXPECT_EQ(g_watch_page, nullptr);
    EXPECT_EQ(xbox_query_protect(kWatched), PLAT_PROT_RW);
    EXPECT_EQ(write32(kWatched, 1), "");
}

// A chain text and the fields expected from it; derefs is the number of bracket pairs around the
// root.
struct ChainCase {
    const char* text;
    uint32_t derefs, root, offset;
};

class ChainParse : public testing::TestWithParam<ChainCase> {};

TEST_P(ChainParse, Fields) {
    guest_chain c;
    guest_chain_parse(GetParam().text, &c);
    EXPECT_EQ(c.derefs, GetParam().derefs);
    EXPECT_EQ(c.root, GetParam().root);
    EXPECT_EQ(c.offset, GetParam().offset);
}

// Numbers follow the C prefixes: 0x10 is 16, 100 is decimal and 010 is octal, thus 8. Blanks
// around the plus sign are accepted, and text without a number gives three zeros.
INSTANTIATE_TEST_SUITE_P(Texts, ChainParse,
                         testing::Values(ChainCase{"0x1234", 0, 0x1234, 0}, ChainCase{"[0x10]+8", 1, 0x10, 8},
                                         ChainCase{"[[0x10]]+0x20", 2, 0x10, 0x20}, ChainCase{"[100]", 1, 100, 0},
                                         ChainCase{"010", 0, 8, 0}, ChainCase{"[0x10] + 4", 1, 0x10, 4},
                                         ChainCase{"nonsense", 0, 0, 0}, ChainCase{"", 0, 0, 0}));

}  // namespace
