// Display mode selection over a planted display-mode table and the video
// output word the kernel gives, and the video clock of three mode codes.
#include <memory>
#include <string>

#include "d3d_fixture.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

using namespace d3d;

// The planted table: other standards, a connector of the right standard
// that is not ours, then the any-connector group of standard 1, then
// another connector's group.
struct Entry {
    // The low byte is the connector, with 0 fitting any, and bits 8 to 15 are the standard.
    // 0x00400000 marks 60 Hz, 0x00800000 marks 50 Hz, bit 21 interlaced and bit 24 field display,
    // so 0x00600100 is standard 1, any connector, 60 Hz interlaced.
    uint32_t flags;
    uint16_t width, height;
    // Differs in every planted row, so the value that ends up in kDisplayMode tells which row was
    // chosen.
    uint32_t mode;
};
const Entry kTable[] = {
    {0x00400204, 640, 480, 0x22220001},  // standard 2
    {0x00400204, 640, 480, 0x22220002},
    {0x00400103, 640, 480, 0x33330001},  // standard 1, connector 3
    {0x00400100, 640, 480, 0x11110001},  // index 3: standard 1, any connector, 60 Hz
    {0x00600100, 640, 480, 0x11110002},  // 60 Hz interlaced
    {0x00800100, 640, 480, 0x11110003},  // 50 Hz
    {0x00A00100, 640, 480, 0x11110004},  // 50 Hz interlaced
    {0x01400100, 720, 480, 0x11110005},  // field display
    {0x00400105, 640, 480, 0x55550001},  // connector 5: another group
};
// An index into kTable: it must move with the row if entries are added or removed above it.
constexpr uint32_t kFirstOfGroup = 3;

// Entries are 12 bytes apart: flags at 0, width at 4, height at 6, mode at 8.
uint32_t entry_address(uint32_t index) { return kDisplayModeTable + 12 * index; }

class DisplayMode : public D3DTest {
protected:
    void SetUp() override {
        D3DTest::SetUp();
        create_device();
        set_gpu(kNvBase, kNv);
        for (uint32_t i = 0; i < kDisplayModeEntries; i++) {
            // The rest of the table is filled with standard 0xFF and a size of 1 x 1, which no
            // test asks for, so a walk cannot match an entry left there before.
            const Entry e = i < sizeof kTable / sizeof kTable[0] ? kTable[i] : Entry{0x0040FF00, 1, 1, 0x99999999};
            wr32(entry_address(i), e.flags);
            wr16(entry_address(i) + 4, e.width);
            wr16(entry_address(i) + 6, e.height);
            wr32(entry_address(i) + 8, e.mode);
        }
        format_ = std::make_unique<FakeFn>(0x0011BAD0, 4);
        format_->returns_eax(0x1E);
        alarm_ = std::make_unique<FakeFn>(0x0011E7E8, 12);
    }
    void TearDown() override {
        alarm_.reset();
        format_.reset();
        D3DTest::TearDown();
    }
    // Seven arguments, hence 28 bytes popped. 0x12 is what the format fake receives and 2560 ends
    // up in kDisplayPitch. The call must answer 1 even when no mode is found.
    static void choose(uint32_t width, uint32_t height, uint32_t rate, uint32_t flags) {
        EXPECT_EQ(GuestCall(0x0011D618)
                      .ecx(kGpu)
                      .args({width, height, rate, flags, 0x12, 0xEEEE, 2560})
                      .pops(28)
                      .result(Result::Eax)
                      .run()
                      .eax,
                  1u);
    }
    std::unique_ptr<FakeFn> format_, alarm_;
};

TEST_F(DisplayMode, TheFirstEntryOfTheOutputsStandardAndConnector) {
    const GuestCallResult r = GuestCall(0x0011D59F).result(Result::Regs).run();
    EXPECT_EQ(rd32(kVideoOutputWord), 0x00400104u) << "read from the kernel once";
    EXPECT_EQ(r.eax, entry_address(kFirstOfGroup));
    EXPECT_EQ(r.edx, kFirstOfGroup);
    // A standard the table lacks: the last entry, index 185.
    wr32(kVideoOutputWord, 0x00400704);
    // The word is no longer zero, so it is used as it stands; a fresh read would bring back
    // standard 1 and index 3.
    const GuestCallResult none = GuestCall(0x0011D59F).result(Result::Regs).run();
    EXPECT_EQ(none.eax, entry_address(kDisplayModeEntries - 1));
    // Here edx is the entry count, one past the index of the entry in eax, so it cannot serve as
    // an index.
    EXPECT_EQ(none.edx, kDisplayModeEntries);
}

TEST_F(DisplayMode, ChoosesTheEntryForSizeRateAndFlags) {
    struct Row {
        uint32_t output, width, height, rate, flags;
        // Without a matching mode, kDisplayMode becomes 0 but kModeFlags still takes an entry's
        // flags: the 800 x 600 row ends with 0x00400105, from the connector 5 entry that ends the
        // group.
        uint32_t mode, mode_flags;
        bool emulated;
        const char* what;
    } rows[] = {
        {0x00400104, 640, 480, 60, 0, 0x11110001, 0x00400100, false, "640 x 480 at 60"},
        {0x00400104, 640, 480, 50, 0, 0, 0x00800100, false, "50 Hz on a 60 Hz output without bit 9: no mode"},
        {0x00400104, 640, 480, 60, 0x20, 0x11110002, 0x00600100, false, "bit 5 prefers interlaced"},
        {0x00400104, 640, 480, 60, 0x40, 0x11110001, 0x00400100, false, "bit 6 prefers progressive"},
        {0x00400104, 720, 480, 60, 0xA0, 0x11110005, 0x01400100, false, "bit 7 cancels bit 5"},
        {0x00400104, 640, 480, 50, 0x200, 0x11110001, 0x00400100, true, "50 with bit 9 on a 60 Hz output"},
        {0x00800104, 640, 480, 60, 0x200, 0x11110003, 0x00800100, true, "60 with bit 9 on a 50 Hz output"},
        {0x00400104, 640, 480, 30, 0, 0x11110001, 0x00400100, false, "another rate: the output's own"},
        {0x00800104, 640, 480, 30, 0, 0x11110003, 0x00800100, false, "another rate on a 50 Hz output"},
        {0x00400104, 800, 600, 60, 0, 0, 0x00400105, false, "no size match: stops at the next group"},
    };
    for (const Row& r : rows) {
        // A new fake for each row keeps the count of calls per row.
        SlotFake output(kSlotEncoderOption, 16);
        output.body([&](const FakeCall& c) { wr32(c.arg(3), r.output); });
        // Zero forces the output word to be asked for again; otherwise the previous row's output
        // would stay in use.
        wr32(kVideoOutputWord, 0);
        // A value no row expects, so the rows wanting mode 0 show that it was really written.
        set_gpu(kDisplayMode, 0xEEEE);
        // Pending flags are 4 bytes per slot, so slot 1 has its flag at kGammaPending + 4.
        set_gpu(kGammaSlot, 1);
        set_gpu(kGammaPending + 4, 0);
        set_gpu(kDisplayStartHeld, 0);
        testing::internal::CaptureStderr();
        choose(r.width, r.height, r.rate, r.flags);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(gpu(kDisplayMode), r.mode) << r.what;
        EXPECT_EQ(gpu(kModeFlags), r.mode_flags) << r.what;
        EXPECT_EQ(gpu(kDisplayFormat), 0x1Eu) << r.what;
        EXPECT_EQ(gpu(kDisplayPitch), 2560u) << r.what;
        EXPECT_EQ(gpu(kGammaPending + 4), 1u) << r.what;
        // While this is set the start address register is not written; the display change clears
        // it once the mode service is done.
        EXPECT_EQ(gpu(kDisplayStartHeld), 1u) << r.what;
        // The emulated refresh never starts: no blank would be counted.
        EXPECT_EQ(gpu(kVblankPeriod), 0u) << r.what;
        EXPECT_EQ(gpu(kVblankPeriod + 4), 0u) << r.what;
        EXPECT_TRUE(alarm_->calls.empty()) << r.what;
        if (!r.emulated) {
            EXPECT_EQ(log.find("emulated refresh"), std::string::npos) << r.what;
        }
        ASSERT_EQ(output.calls.size(), 1u) << r.what;
        EXPECT_EQ(output.calls[0].arg(1), 6u);
    }
    // The format is worked out once per row, including the rows that find no mode.
    ASSERT_EQ(format_->calls.size(), sizeof rows / sizeof rows[0]);
    EXPECT_EQ(format_->calls[0].arg(0), 0x12u);
}

TEST_F(DisplayMode, AnOutputWordOfZeroSkipsTheWalk) {
    // With no body, this fake stores nothing through its fourth argument, unlike the one in the
    // row test.
    SlotFake output(kSlotEncoderOption, 16);
    choose(640, 480, 60, 0);
    EXPECT_EQ(gpu(kDisplayMode), 0u);
    EXPECT_EQ(gpu(kDisplayStartHeld), 1u);
}

TEST_F(DisplayMode, TheVideoClockOfThreeModeCodes) {
    const uint32_t info = rd32(kSlotHardwareInfo);
    ASSERT_NE(info, 0u);
    struct Row {
        // A clock of 0 means the routine must leave both registers alone: code 17 does so, and so
        // does code 15 when the info byte is 2.
        uint32_t code, info_byte, clock;
    } rows[] = {{15, 0, 896700}, {16, 0, 926100}, {18, 0, 1085000}, {17, 0, 0}, {15, 2, 0}};
    for (const Row& r : rows) {
        const uint8_t kept = rd8(info + 1);
        wr8(info + 1, static_cast<uint8_t>(r.info_byte));
        // The code sits from bit 16 up: 15 gives 0x400F0000.
        set_gpu(kDisplayMode, 0x40000000 | (r.code << 16));
        set_reg(0x680680, 0);
        // Bit 0 is clear and all others set, so the expected 1 proves that the whole register is
        // replaced, not just one bit added.
        set_reg(0x6806A0, 0xFFFFFFFE);
        GuestCall(0x0011E8B6).ecx(kGpu).run();
        EXPECT_EQ(reg(0x680680), r.clock) << r.code;
        EXPECT_EQ(reg(0x6806A0), r.clock ? 1u : 0xFFFFFFFEu) << r.code;
        // The byte lies in a block the test did not allocate, so it is put back after each row.
        wr8(info + 1, kept);
    }
}

}  // namespace
}  // namespace vavodo_test
