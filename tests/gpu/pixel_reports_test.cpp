// Pixel-count reports through the method executor on software-rendered
// draws: a 16 x 16 square counted while counting is on, the depth test
// deciding which of its pixels count, the clear, and the 16-byte report
// written into the slot the offset names (its last word last).
#include <memory>
#include <string>

#include "gpu/sw3d.h"
#include "gpu_test_util.h"
#include "runtime/address_space.h"
#include "runtime/contiguous_memory.h"
#include "runtime/guest_memory.h"
#include "runtime/log_once.h"


namespace VAVODO_TEST_FILE {
using namespace gpu_test;

constexpr uint32_t kW = 64, kH = 48, kPitch = kW * 4;
// NV2A offsets in the contiguous window.
constexpr uint32_t kColour = 0x200000u, kZeta = 0x300000u, kVerts = 0xA00000u, kColours = 0xA01000u;
constexpr uint32_t kSlots = 0x400000u;  // report slots, 16 bytes each
constexpr uint32_t kReportDma = 12;
constexpr float kFar = 100.0f, kNear = 50.0f;  // depths against a cleared 24-bit buffer
constexpr float kScale = 16.0f;

uint32_t f2u(float f) {
    uint32_t u;
    memcpy(&u, &f, 4);
    return u;
}

class PixelReports : public ::testing::Test {
protected:
    vavodo_test::GuestMemory memory_;
    std::unique_ptr<vavodo_test::Nv2aMemory> nv2a_{new vavodo_test::Nv2aMemory(true)};
    void SetUp() override {
        mk_setenv("VAVODO_RENDERER", "software");
        fresh({{"VAVODO_PB_EXEC", "1"}, {"VAVODO_GPU_SYNC", "1"}});
        g_nv2a_exec_probe = nullptr;
        sw3d_reset_for_tests();
        gpu_device_reset_for_tests();
        xbox_ContiguousSetAllocatedBytes(0x1000000);
        g_xbox_image_lo = g_xbox_image_hi = 0;
        vavodo_log_once_reset_for_tests();
        wr32(0xFD002210u, 0);  // the DMA objects' table at the start of instance memory
        surfaces();
    }
    void TearDown() override {
        g_xbox_image_lo = g_xbox_image_hi = 0;
        xbox_ContiguousReset();
        gpu_device_reset_for_tests();
    }
    static void m(uint32_t method, uint32_t p) { nv2a_pb_exec_method(0, method, p); }

    // Colour and depth surfaces cleared (depth to the farthest), the depth
    // test "less" with writes, fixed function with an identity transform.
    static void surfaces() {
        m(0x0200, kW << 16);
        m(0x0204, kH << 16);
        m(0x0208, 0x0128);
        m(0x020C, kPitch | kPitch << 16);
        m(0x0210, kColour);
        m(0x0214, kZeta);
        m(0x0358, 0x01010101u);
        m(0x1D8C, 0xFFFFFF00u);
        m(0x1D90, 0xFF000000u);
        m(0x1D94, 0xF3);
        m(0x030C, 1);
        m(0x0354, 0x201);
        m(0x035C, 1);
        m(0x1E94, 0);
        // Screen position = 16 x the vertex's: positions this small are no
        // screen-space batch, which the simple rasteriser would draw.
        for (uint32_t i = 0; i < 16; i++) m(0x0680 + 4 * i, f2u(i % 5 == 0 ? (i < 10 ? kScale : 1.0f) : 0.0f));
        m(0x1720, kVerts);
        m(0x172C, kColours);
        m(0x1760, 2 | 3 << 4 | 12 << 8);
        m(0x176C, 0 | 4 << 4 | 4 << 8);
        m(0x01A8, kReportDma);
    }
    // A w x h rectangle at (x, y) of depth z, drawn as a quad.
    static void rect(float x, float y, float w, float h, float z, float scale = kScale) {
        const float corners[4][2] = {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
        for (uint32_t i = 0; i < 4; i++) {
            wrf(0x80000000u + kVerts + 12 * i, corners[i][0] / scale);
            wrf(0x80000000u + kVerts + 12 * i + 4, corners[i][1] / scale);
            wrf(0x80000000u + kVerts + 12 * i + 8, z);
            wr32(0x80000000u + kColours + 4 * i, 0xFFFFFFFFu);
        }
        m(0x17FC, 8);
        for (uint32_t i = 0; i < 4; i++) m(0x1808, i);
        m(0x17FC, 0);
    }
    // The 16 x 16 test square at (24, 16).
    static void square(float z = kFar) { rect(24, 16, 16, 16, z); }
    static void begin() {
        m(0x17C8, 1);
        m(0x17CC, 1);
    }
    // Ends a test into report slot `slot`, armed (+12 = -1) first.
    static void end(uint32_t slot) {
        arm(slot);
        m(0x17CC, 0);
        m(0x17D0, (kSlots + 16 * slot) | 0x01000000u);
    }
    static void arm(uint32_t slot) {
        for (uint32_t k = 0; k < 3; k++) wr32(at(slot) + 4 * k, 0xA5A5A5A5u);
        wr32(at(slot) + 12, 0xFFFFFFFFu);
    }
    // The report DMA object `handle` with base `base`: the first entry of
    // the objects' table, its object at context 0x100.
    static void report_object(uint32_t handle, uint32_t base) {
        const uint32_t object = 0xFD700000u + 0x0100 * 16;
        wr32(0xFD700000u, handle);
        wr32(0xFD700004u, 0x0100);
        wr32(object, 0);
        wr32(object + 8, base);
        m(0x01A8, handle);
    }
    static uint32_t at(uint32_t slot) { return 0x80000000u + kSlots + 16 * slot; }
    static uint32_t count(uint32_t slot) { return rd32(at(slot) + 8); }
    static bool complete(uint32_t slot) { return rd32(at(slot) + 12) != 0xFFFFFFFFu; }
};

// What the depth test lets through: the square alone, half of it behind a
// nearer rectangle drawn before, all of it behind one, one pixel column
// hidden (the last to count and the first not to), and the nearer surface
// in front only where it overlaps.
TEST_F(PixelReports, CountsTheSquaresPixelsThatPassTheDepthTest) {
    const struct Case {
        const char* name;
        float x, y, w, h;  // the nearer rectangle drawn first; w 0: none
        uint32_t pixels;
    } cases[] = {
        {"fully visible", 0, 0, 0, 0, 256},
        {"right half behind a nearer surface", 32, 0, 32, 48, 128},
        {"wholly behind", 0, 0, 64, 48, 0},
        {"last column behind", 39, 0, 25, 48, 240},
        {"nearer surface beside the square", 40, 0, 24, 48, 256},
        {"top quarter behind", 0, 0, 64, 20, 192},
    };
    for (uint32_t i = 0; i < sizeof cases / sizeof cases[0]; i++) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        m(0x1D94, 0xF3);
        if (c.w > 0) rect(c.x, c.y, c.w, c.h, kNear);
        begin();
        square();
        end(i);
        EXPECT_TRUE(complete(i));
        EXPECT_EQ(count(i), c.pixels);
    }
}

// A square given in screen positions (a batch the simple rasteriser would
// take, which knows no depth test) is still counted behind the depth test.
TEST_F(PixelReports, ScreenPositionedSquareIsCountedBehindTheDepthTest) {
    rect(32, 0, 32, 48, kNear);
    m(0x0680, f2u(1.0f));
    m(0x0694, f2u(1.0f));
    begin();
    rect(24, 16, 16, 16, kFar, 1.0f);
    end(0);
    EXPECT_EQ(count(0), 128u);
}

// Only the draws between the start and the stop count; the clear empties
// the count, and without it a second interval adds to the first.
TEST_F(PixelReports, CountingOnlyBetweenStartAndStopAndTheClear) {
    square();  // counting off: not counted
    begin();
    end(0);
    EXPECT_EQ(count(0), 0u) << "a draw before the start";

    m(0x1D94, 0xF3);
    begin();
    square();
    m(0x17CC, 0);
    m(0x1D94, 0xF3);
    square();  // after the stop: not counted
    arm(1);
    m(0x17D0, (kSlots + 16) | 0x01000000u);
    EXPECT_EQ(count(1), 256u) << "a draw after the stop";

    m(0x1D94, 0xF3);
    m(0x17CC, 1);  // on again without a clear
    square();
    end(2);
    EXPECT_EQ(count(2), 512u) << "two intervals without a clear";

    m(0x17C8, 1);
    end(3);
    EXPECT_EQ(count(3), 0u) << "the clear";
    m(0x17C8, 2);  // a clear of another report type leaves the count
    m(0x17CC, 1);
    m(0x1D94, 0xF3);
    square();
    m(0x17C8, 0);
    end(4);
    EXPECT_EQ(count(4), 256u) << "clears of other types";
}

// The slot's words: the time stamp, the count, and +12 no longer -1; the
// neighbouring slots untouched; the offset taken in the report DMA object.
TEST_F(PixelReports, ReportFillsItsSlotAlone) {
    arm(4);
    arm(6);
    begin();
    square();
    end(5);
    EXPECT_EQ(rd32(at(5) + 12), 0u);
    EXPECT_EQ(count(5), 256u);
    const uint64_t stamp = rd32(at(5)) | uint64_t{rd32(at(5) + 4)} << 32;
    EXPECT_NE(stamp, 0xA5A5A5A5A5A5A5A5ull);
    EXPECT_NE(stamp, 0u);
    for (uint32_t slot : {4u, 6u}) {
        EXPECT_FALSE(complete(slot)) << slot;
        EXPECT_EQ(count(slot), 0xA5A5A5A5u) << slot;
    }
    // A second report of the same count later in time.
    end(7);
    EXPECT_GE(rd32(at(7)) | uint64_t{rd32(at(7) + 4)} << 32, stamp);

    // An object with a base: the offset is relative to it.
    report_object(0xBEEF, 0x00010000u);
    arm(8);
    m(0x17D0, (kSlots - 0x10000 + 16 * 8) | 0x01000000u);
    EXPECT_TRUE(complete(8));
    EXPECT_EQ(count(8), 256u);
}

// Reports of another type, or to memory the front end may not write, write
// nothing and say so once.
TEST_F(PixelReports, UnknownTypeAndUnwritableTargetWriteNothing) {
    begin();
    square();
    m(0x17CC, 0);
    for (uint32_t type : {0x00u, 0x02u, 0x03u, 0x81u, 0xFFu}) {
        arm(1);
        testing::internal::CaptureStderr();
        m(0x17D0, (kSlots + 16) | type << 24);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(complete(1)) << type;
        EXPECT_EQ(count(1), 0xA5A5A5A5u) << type;
        EXPECT_EQ(log.find("unknown type") != std::string::npos, type == 0x00u) << type << ": " << log;
    }
    // The slot overlapping the image's first bytes: dropped.
    g_xbox_image_lo = kSlots + 0x80000000u + 16 * 2 + 12;
    g_xbox_image_hi = g_xbox_image_lo + 0x1000;
    arm(2);
    m(0x17D0, (kSlots + 16 * 2) | 0x01000000u);
    EXPECT_FALSE(complete(2));
    g_xbox_image_lo = g_xbox_image_hi = 0;
    // An offset beyond mapped memory through an object's base: dropped, no fault.
    report_object(0xCAFE, 0x50000000u);
    m(0x17D0, 0x01000040u);
    for (uint32_t alias : {0x00000040u, 0x80000040u}) EXPECT_EQ(rd32(alias), 0u) << std::hex << alias;
}

}  // namespace
