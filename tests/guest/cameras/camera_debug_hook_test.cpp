// The camera update's debug hook: the path display switch, the type range
// 2..13 and the image's case tables (the case words, planted permuted, then
// a byte per type), the rail's display, the rail path's display with its
// sampling, and a case word outside the hook jumped to.
#include <gtest/gtest.h>

#include "camera_bench.h"
#include "support/expected_report.h"


namespace VAVODO_TEST_FILE {
using namespace cameras_test;

const uint32_t kSettingsWord = 0x004B8328, kTypeBytes = 0x000609AE, kCaseWords = 0x000609A4;
// The hook's three cases in code order: the rail, the rail's path, nothing;
// the first and last address of the hook's code among them.
const uint32_t kCaseRail = 0x00060960, kCasePath = 0x00060987, kCaseNothing = 0x000609A3;
enum Shown { kNone, kRail, kPath };

class CameraDebugHook : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        settings = heap(16, 16);
        ImagePlanter().u32(kSettingsWord, settings);
        // Word slots permuted: slot 0 nothing, slot 1 the rail, slot 2 the path.
        ImagePlanter().u32(kCaseWords, kCaseNothing).u32(kCaseWords + 4, kCaseRail).u32(kCaseWords + 8, kCasePath);
        camera = heap(Camera::kBytes, 16);
    }
    // The slot type t picks: its byte follows the three words from type 2 on.
    void pick(uint32_t type, uint8_t slot) { ImagePlanter().u8(kTypeBytes + type, slot); }
    // Runs the hook on a camera of `type` and answers what it displayed.
    Shown run(uint32_t type) {
        wr32(camera + Camera::kType, type);
        FakeFn empty(0x000E47D0, 0), sample(0x0005FFD0, 0);
        GuestCall(0x00060960).ecx(camera).pops(0).result(Result::None).run();
        const uint32_t rail = camera + Camera::kRail, path = rail + CameraRail::kPath;
        if (empty.calls.empty()) {
            EXPECT_TRUE(sample.calls.empty());
            return kNone;
        }
        EXPECT_EQ(empty.calls.size(), 1u);
        if (empty.calls[0].ecx == rail) {
            EXPECT_EQ(empty.calls[0].ra, 0x00060961u);
            EXPECT_TRUE(sample.calls.empty());
            return kRail;
        }
        EXPECT_EQ(empty.calls[0].ecx, path);
        EXPECT_EQ(empty.calls[0].ra, 0x00060962u);
        EXPECT_EQ(sample.calls.size(), 1u);
        if (!sample.calls.empty()) {
            EXPECT_EQ(sample.calls[0].ecx, path + CameraPath::kTable);
            EXPECT_EQ(sample.calls[0].ra, 0x00060963u);
        }
        return kPath;
    }
    uint32_t settings = 0, camera = 0;
};

TEST_F(CameraDebugHook, TheTypeBytePicksTheCase) {
    wr8(settings + 5, 0x01);
    pick(2, 1);
    pick(7, 2);
    pick(13, 0);
    EXPECT_EQ(run(2), kRail);
    EXPECT_EQ(run(7), kPath);
    EXPECT_EQ(run(13), kNone);
    pick(13, 2);
    EXPECT_EQ(run(13), kPath);  // the last type of the tables
    pick(2, 2);
    EXPECT_EQ(run(2), kPath);   // the first
}

TEST_F(CameraDebugHook, OnlyTypesTwoToThirteenWithTheDisplayOn) {
    // The words in code order: types 0 and 1 would read the last word's high
    // bytes (6 and 0, the rail), types 14 and 15 the bytes planted after.
    ImagePlanter().u32(kCaseWords, kCaseRail).u32(kCaseWords + 4, kCasePath).u32(kCaseWords + 8, kCaseNothing);
    for (uint32_t t = 2; t <= 13; t++) pick(t, 1);
    pick(14, 1);
    pick(15, 1);
    wr8(settings + 4, 0xFF);
    wr8(settings + 6, 0xFF);
    EXPECT_EQ(run(5), kNone) << "display off";
    for (uint8_t on : {0x01, 0x80}) {
        SCOPED_TRACE(int(on));
        wr8(settings + 5, on);
        struct Case {
            uint32_t type;
            Shown shown;
        } cases[] = {{0, kNone}, {1, kNone}, {2, kPath}, {13, kPath}, {14, kNone}, {15, kNone}, {0xFFFFFFFF, kNone}};
        for (const Case& c : cases) EXPECT_EQ(run(c.type), c.shown) << c.type;
    }
}

// A case word outside the hook's code is jumped to, as the guest's table
// jump goes there; the hook's last byte is still its own.
TEST_F(CameraDebugHook, ACaseWordOutsideTheHookIsJumpedTo) {
    wr8(settings + 5, 1);
    pick(4, 1);
    ImagePlanter().u32(kCaseWords + 4, 0x000609C0);
    FakeFn next(0x000609C0, 0);
    EXPECT_EQ(run(4), kNone);
    ASSERT_EQ(next.calls.size(), 1u);
    EXPECT_EQ(next.calls[0].ecx, camera);
    for (uint32_t word : {0x000609A4u, 0x0006095Fu}) {
        SCOPED_TRACE(word);
        ImagePlanter().u32(kCaseWords + 4, word);
        char text[64];
        std::snprintf(text, sizeof text, "[ICALL] Failed to resolve VA 0x%08X", word);
        ExpectedReport lost(text);
        EXPECT_EQ(run(4), kNone);
    }
}

}  // namespace
