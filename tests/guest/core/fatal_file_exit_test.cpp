// The fatal file error exit: a path on the disc asks for the system's menu
// with a launch-data block; then, while the loading screen runs, its notice
// goes up and the thread sleeps for ever; otherwise the caller gets control
// back with nothing changed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/guest_context.h"
#include "runtime/guest_memory.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Each case plants a path and the active byte, puts recording fakes over the launch and sleep
// routines, and calls the guest routine once. Both fakes return, so one run can pass through the
// launch and still reach the notice and the sleep, as the disc path with the loading screen active
// does. The answer, the recorded calls and the state bytes are then compared with the case's two
// flags.
const uint32_t kMarkWord = 0x1B0938, kMark = 0x00170F00, kPath = 0x00300000;
const uint32_t kActive = 0x6B2720, kNotice = 0x6B2721, kConsole = 0x6B2722;

class FatalFileExit : public GuestCodeTest {};

TEST_F(FatalFileExit, DiscPathsLeaveForTheSystemAndTheLoadingScreenShowsTheNotice) {
    const struct {
        const char* path;
        bool disc, active;
    } cases[] = {
        {"D:\\Data\\level3.pak", true, false},
        {"D:\\Data\\level3.pak", true, true},
        {"T:\\saves\\d.dat", false, false},
        {"T:\\saves\\d.dat", false, true},
    };
    for (const auto& c : cases) {
        // The mark is reached through a pointer: kMarkWord holds the address of its text, so both
        // have to be planted.
        ImagePlanter().u32(kMarkWord, kMark).cstr(kMark, "D:\\Data").cstr(kPath, c.path);
        wr8(kActive, c.active);
        wr8(kNotice, 0);
        wr8(kConsole, 0x5C);
        FakeFn launch(0x000F8B9B, 8), sleep(0x000F8F31, 4);
        std::vector<uint32_t> block;
        uint32_t block_at = 0;
        // The 3072 bytes (768 words) are copied during the call, because they lie on the guest
        // stack and may be overwritten once the routine returns.
        launch.body([&](const FakeCall& call) {
            block_at = call.arg(1);
            for (uint32_t i = 0; i < 3072; i += 4) block.push_back(rd32(block_at + i));
        });
        const uint32_t esp = g_esp;
        const uint32_t al = GuestCall(0x000E78D0).args({kPath}).pops(0).result(Result::Al).run().eax & 0xFF;

        ASSERT_EQ(launch.calls.size(), c.disc ? 1u : 0u) << c.path;
        if (c.disc) {
            EXPECT_EQ(launch.calls[0].arg(0), 0u) << "the system's default image";
            EXPECT_LT(block_at, esp) << "the block lies on the guest stack";
            ASSERT_EQ(block.size(), 768u);
            for (uint32_t i = 0; i < 768; i++) EXPECT_EQ(block[i], i == 0 || i == 2 ? 1u : 0u) << i;
        }
        ASSERT_EQ(sleep.calls.size(), c.active ? 1u : 0u) << c.path;
        if (c.active) {
            EXPECT_EQ(sleep.calls[0].arg(0), 0xFFFFFFFFu);
        }
        EXPECT_EQ(rd8(kNotice), c.active ? 1 : 0) << c.path;
        EXPECT_EQ(rd8(kActive), c.active ? 1 : 0);
        EXPECT_EQ(rd8(kConsole), 0x5C);
        EXPECT_EQ(al, c.active ? 1u : 0u) << "the active byte";
    }
}

}  // namespace
