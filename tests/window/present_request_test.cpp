// The screenshot hand-off: which names are taken, and a request served from
// the window's own picture while the Direct3D presenter does not own it.
#include "window/present_request.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "runtime/env.h"
#include "runtime/guest_memory.h"
#include "support/guest_layout.h"
#include "support/test_files.h"
#include "window/frame_copy.h"

using vavodo_test::GuestLayout;
using vavodo_test::TempDir;

namespace VAVODO_TEST_FILE {

constexpr uint32_t kFb = 0x80100000;

// Empties the pending name by taking it until nothing is left. The name is held outside the
// fixtures, so one left by an earlier test would otherwise show up in the next.
void drain() {
    char name[260];
    while (present_dump_take(name, sizeof name)) {
    }
}

TEST(PresentRequest, NamesUpTo258CharactersAreTakenOnce) {
    drain();
    xbox_PresentDumpRequest(nullptr);
    EXPECT_STREQ(present_dump_pending_for_tests(), "");
    xbox_PresentDumpRequest(std::string(259, 'a').c_str());
    EXPECT_STREQ(present_dump_pending_for_tests(), "") << "259 characters are ignored";
    const std::string longest(258, 'b');
    xbox_PresentDumpRequest(longest.c_str());
    char name[260];
    // A name of 258 characters needs 259 bytes with its terminator, so 258 is one byte short. The
    // failed take must not clear the name, which the next take relies on.
    EXPECT_FALSE(present_dump_take(name, 258)) << "no room: left pending";
    ASSERT_TRUE(present_dump_take(name, sizeof name));
    EXPECT_EQ(std::string(name), longest);
    EXPECT_FALSE(present_dump_take(name, sizeof name)) << "cleared when taken";
    xbox_PresentDumpRequest("first.bmp");
    xbox_PresentDumpRequest("second.bmp");
    ASSERT_TRUE(present_dump_take(name, sizeof name));
    EXPECT_STREQ(name, "second.bmp") << "the latest request wins";
}

class SoftwareScreenshot : public ::testing::Test {
protected:
    void SetUp() override {
        mk_setenv("VAVODO_FB_VA", nullptr);
        mk_setenv("VAVODO_FB_DUMP", nullptr);
        mk_env_reset_for_tests();
        fb_reset_for_tests();
        drain();
        // The flag and the picture are set by hand, as no window thread runs here. The pitch of
        // 2560 bytes is 640 pixels of 4 bytes.
        s_fb_running = 1;
        for (uint32_t y = 0; y < FB_HEIGHT; y++)
            for (uint32_t x = 0; x < FB_WIDTH; x++) wr32(kFb + y * 2560 + 4 * x, 0x00336699u);
        fb_set_framebuffer(kFb, 2560);
    }
    void TearDown() override {
        s_fb_running = 0;
        // One of the tests gives the window to the presenter, and that ownership would otherwise
        // carry over into later tests.
        xbox_FramebufferSetGpuOwned(0);
        drain();
    }
    // Being a member, it is built before SetUp writes guest memory and destroyed after TearDown.
    GuestLayout layout_;
};

TEST_F(SoftwareScreenshot, WrittenFromTheWindowsPictureAtTheNextFlip) {
    TempDir dir;
    const std::string path = (dir.path() / "shot.bmp").string();
    xbox_PresentDumpRequest(path.c_str());
    // The framebuffer address is already known, but no flip has been announced since the request,
    // so this step must leave it waiting.
    fb_present_step();
    EXPECT_FALSE(std::filesystem::exists(path)) << "no new frame yet";
    xbox_FramebufferWindowPresent(kFb, 2560);
    ASSERT_NE(fb_present_step(), nullptr);
    ASSERT_TRUE(std::filesystem::exists(path));
    // 54 bytes of headers and 640 x 480 pixels of 3 bytes: 54 + 921600 = 921654.
    EXPECT_EQ(std::filesystem::file_size(path), 921654u);
    std::ifstream in(path, std::ios::binary);
    // Skips the headers. BMP stores blue first, so 0x00336699 reads back as 99, 66, 33.
    in.seekg(54);
    EXPECT_EQ(in.get(), 0x99);
    EXPECT_EQ(in.get(), 0x66);
    EXPECT_EQ(in.get(), 0x33);
    EXPECT_STREQ(present_dump_pending_for_tests(), "") << "served once";
}

TEST_F(SoftwareScreenshot, LeftToThePresenterWhileItOwnsTheWindow) {
    TempDir dir;
    const std::string path = (dir.path() / "shot.bmp").string();
    xbox_FramebufferSetGpuOwned(1);
    xbox_PresentDumpRequest(path.c_str());
    xbox_FramebufferWindowPresent(kFb, 2560);
    fb_present_step();
    EXPECT_FALSE(std::filesystem::exists(path));
    // The name must stay pending so that the presenter can still take it.
    EXPECT_EQ(std::string(present_dump_pending_for_tests()), path);
}

TEST_F(SoftwareScreenshot, AnUnwritableFileIsLoggedAndNotLeftBehind) {
    TempDir dir;
    // The directory "missing" is never created, so the file cannot be opened.
    const std::string path = (dir.path() / "missing" / "shot.bmp").string();
    xbox_PresentDumpRequest(path.c_str());
    xbox_FramebufferWindowPresent(kFb, 2560);
    testing::internal::CaptureStderr();
    fb_present_step();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("  [FBWIN] screenshot " + path + " could not be written"), std::string::npos) << log;
    EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
