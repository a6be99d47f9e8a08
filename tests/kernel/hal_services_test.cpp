// Hardware, display and debugger services through the bridges: the fixed
// answers, the log lines and the hand-over of the display mode.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "kernel/bridge.h"
#include "kernel/hal_services.h"
#include "kernel/upper_hooks.h"
#include "support/guest_fixture.h"
#include "support/guest_layout.h"
#include "bridge_fixture.h"

namespace VAVODO_TEST_FILE {

const uint32_t kEsp = 0x01190000;
// Results go here, a page below the buffer, so filling one doesn't touch the other.
const uint32_t kOut = 0x01180000;  // output words
const uint32_t kBuf = 0x01181000;  // a buffer

using vavodo_test::call;

// Error output is captured from SetUp to TearDown, and lines() hands over what has gathered so
// far. Tests check log text through lines() and must not start a capture of their own, since gtest
// allows only one at a time.
class Hal : public testing::Test {
protected:
    void SetUp() override {
        // Clears what the services remember between calls, such as the encoder parameter that
        // EncoderOptions expects to start at 0.
        xbox_hal_services_reset();
        g_upper_hook_calls = {};
        // The most detailed level, so that debug and trace lines can be checked as well.
        g_log_level = XBOX_LOG_TRACE;
        testing::internal::CaptureStderr();
    }
    void TearDown() override {
        // The capture must be ended even if nobody reads it, or the next SetUp could not start its
        // own.
        testing::internal::GetCapturedStderr();
        g_log_level = XBOX_LOG_INFO;
    }
    // Ends the capture and starts a new one at once, so each call returns only the text since the
    // last one and a loop can check its cases separately.
    std::string lines() {
        std::string out = testing::internal::GetCapturedStderr();
        testing::internal::CaptureStderr();
        return out;
    }
    vavodo_test::GuestLayout layout_;
    vavodo_test::GuestThread thread_{kEsp};
};

bool has(const std::string& out, const char* text) {
    return out.find(text) != std::string::npos;
}

TEST_F(Hal, SmbusReadsByAddressAndCommand) {
    const struct {
        uint32_t address, command, value;
        const char* own_line;  // the line of an unknown read, or null
    } cases[] = {
        {0x20, 0x01, 0x50, nullptr},
        {0x20, 0x03, 0x60, nullptr},
        {0x20, 0x04, 0x04, nullptr},
        {0x20, 0x09, 0x28, nullptr},
        {0x20, 0x0A, 0x23, nullptr},
        {0x20, 0x0E, 0x00, nullptr},
        {0x20, 0x11, 0x00, nullptr},
        {0x20, 0x10, 0x32, nullptr},
        {0x20, 0x02, 0x00, "HalReadSMBusValue: SMC unknown cmd=0x02"},
        {0x98, 0x00, 0x23, nullptr},
        {0x98, 0x01, 0x28, nullptr},
        {0x98, 0x05, 0x1E, nullptr},
        {0xD4, 0x00, 0x00, nullptr},
        {0xD4, 0x7F, 0x00, nullptr},
        {0x8A, 0x10, 0x00, "HalReadSMBusValue: unknown slave=0x8A cmd=0x10"},
        {0xFFFFFF20, 0xABCD0001, 0x50, nullptr},  // only the low bytes are the device and command
    };
    for (const auto& c : cases) {
        // A pattern that no case answers, so that even an expected 0 must have been written by the
        // call.
        wr32(kOut, 0xEEEEEEEE);
        EXPECT_EQ(call(bridge_HalReadSMBusValue, {c.address, c.command, 0, kOut}), 0u);
        EXPECT_EQ(rd32(kOut), c.value) << std::hex << c.address << " " << c.command;
        std::string out = lines();
        char every[96];
        // The line expected for every read, known or not. It shows the masked values: address
        // 0xFFFFFF20 with command 0xABCD0001 is logged as slave=0x20 cmd=0x01 and answers 0x50.
        snprintf(every, sizeof every, "HalReadSMBusValue: slave=0x%02X cmd=0x%02X word=0 -> 0x%X\n", c.address & 0xFF,
                 c.command & 0xFF, c.value);
        EXPECT_TRUE(has(out, every)) << out;
        if (c.own_line) {
            EXPECT_TRUE(has(out, c.own_line)) << out;
        }
        // Works in both directions: a known read must not be called unknown, and an unknown one
        // must be.
        EXPECT_EQ(c.own_line == nullptr, !has(out, "unknown")) << out;
    }
    // A null result pointer is an invalid parameter.
    EXPECT_EQ(call(bridge_HalReadSMBusValue, {0x20, 1, 1, 0}), 0xC000000Du);
    // A four-byte result at 0xFFFFFFFE would run over the top of the 32-bit address space, which
    // is reported as an access violation.
    EXPECT_EQ(call(bridge_HalReadSMBusValue, {0x20, 1, 1, 0xFFFFFFFE}), 0xC0000005u);
}

TEST_F(Hal, SmbusWritesAreLoggedAndIgnored) {
    EXPECT_EQ(call(bridge_HalWriteSMBusValue, {0x20, 0x0C, 1, 0x1234}), 0u);
    EXPECT_TRUE(has(lines(), "[HAL   ] HalWriteSMBusValue: slave=0x20 cmd=0x0C word=1 val=0x1234 (ignored)\n"));
}

TEST_F(Hal, PciSpaceReadsZeroAndIgnoresWrites) {
    // Twice the length asked for, so the upper 16 bytes show whether the read went too far.
    vavodo_fill(kBuf, 0xAA, 32);
    EXPECT_EQ(call(bridge_HalReadWritePCISpace, {1, 2, 0x10, kBuf, 16, 0}), 0u);
    for (uint32_t i = 0; i < 32; i++) EXPECT_EQ(rd8(kBuf + i), i < 16 ? 0 : 0xAA) << i;
    EXPECT_TRUE(has(lines(), "HalReadWritePCISpace: bus=1 slot=2 reg=0x10 len=16 READ (stubbed)\n"));
    vavodo_fill(kBuf, 0xAA, 32);
    // Only the low byte of the last argument decides: 0x101 has 1 there and is a write, so the
    // buffer keeps its 0xAA.
    EXPECT_EQ(call(bridge_HalReadWritePCISpace, {0, 0, 0x44, kBuf, 16, 0x101}), 0u);
    EXPECT_EQ(rd8(kBuf), 0xAA);
    EXPECT_TRUE(has(lines(), "HalReadWritePCISpace: bus=0 slot=0 reg=0x44 len=16 WRITE (stubbed)\n"));
    // A write flag with a zero low byte is a read; a buffer past the window is left alone.
    EXPECT_EQ(call(bridge_HalReadWritePCISpace, {0, 0, 0, kBuf, 4, 0x100}), 0u);
    EXPECT_EQ(rd8(kBuf), 0);
    // 0xFFFFFFF0 plus 0x100 passes the end of the address space. The call still answers 0, as it
    // does for the null buffer below.
    EXPECT_EQ(call(bridge_HalReadWritePCISpace, {0, 0, 0, 0xFFFFFFF0, 0x100, 0}), 0u);
    EXPECT_EQ(call(bridge_HalReadWritePCISpace, {0, 0, 0, 0, 0x100, 0}), 0u);
}

TEST_F(Hal, TrayStateAndOtherFixedAnswers) {
    wr32(kOut, 0xEEEE);
    wr32(kOut + 4, 0xEEEE);
    EXPECT_EQ(call(bridge_HalReadSMCTrayState, {kOut, kOut + 4}), 0u);
    EXPECT_EQ(rd32(kOut), 16u);
    EXPECT_EQ(rd32(kOut + 4), 0u);
    // Either output may be null; the call then has nothing to store and still succeeds.
    EXPECT_EQ(call(bridge_HalReadSMCTrayState, {0, 0}), 0u);
    const struct {
        // Bridges take no host arguments: they read the guest stack and answer in g_eax.
        void (*bridge)();
        uint32_t eax;
    } cases[] = {
        {bridge_HalIsResetOrShutdownPending, 0}, {bridge_HalRegisterShutdownNotification, 0},
        {bridge_HalEnableSecureTrayEject, 0},    {bridge_HalWriteSMCScratchRegister, 0},
        {bridge_PhyGetLinkState, 1},             {bridge_PhyInitialize, 0},
        {bridge_KeSaveFloatingPointState, 0},    {bridge_KeRestoreFloatingPointState, 0},
        {bridge_KiUnlockDispatcherDatabase, 0},  {bridge_DbgPrompt, 0},
        {bridge_DbgLoadImageSymbols, 0},         {bridge_DbgUnLoadImageSymbols, 0},
        {bridge_DbgBreakPointWithStatus, 0},     {bridge_WRITE_PORT_BUFFER_UCHAR, 0},
        {bridge_WRITE_PORT_BUFFER_USHORT, 0},    {bridge_WRITE_PORT_BUFFER_ULONG, 0},
    };
    for (const auto& c : cases) {
        // A value none of them answers, so a bridge that forgot to set g_eax would be noticed.
        g_eax = 0xEEEE;
        // All get the same three words. The port writes read them as port, buffer and count.
        EXPECT_EQ(call(c.bridge, {kBuf, kBuf, 4}), c.eax);
    }
    g_eax = 0xEEEE;
    EXPECT_EQ(call(bridge_DbgBreakPoint, {}), 0u);  // no debugger: logs and goes on
    EXPECT_TRUE(has(lines(), "WARN  [HAL   ] DbgBreakPoint called by title\n"));
}

// Global because the lambda that fills it captures nothing.
struct DisplayNote {
    uint32_t va, pitch;
    int calls;
} g_display_note;

TEST_F(Hal, DisplayModeReachesTheWindowAndTheGraphics) {
    g_display_note = {};
    xbox_set_display_framebuffer_hook = [](uint32_t va, uint32_t pitch) {
        // The right-hand side is built from the old count before the assignment, so calls goes up
        // by one each time.
        g_display_note = {va, pitch, g_display_note.calls + 1};
    };
    const struct {
        // Nonzero addresses below 0x04000000 get 0x80000000 added: 0x00A00000 becomes 0x80A00000.
        // Addresses already up there, those from 0x04000000 on, and 0 pass unchanged.
        uint32_t framebuffer, va;
    } cases[] = {
        {0x00A00000, 0x80A00000}, {0x80A00000, 0x80A00000}, {0x03FFFFFF, 0x83FFFFFF},
        {0x04000000, 0x04000000}, {0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(call(bridge_AvSetDisplayMode, {0, 1, 0x12345678, 0x1E, 2560, c.framebuffer}), 0u);
        EXPECT_EQ(g_upper_hook_calls.window_va, c.va);
        EXPECT_EQ(g_upper_hook_calls.window_pitch, 2560u);
        EXPECT_EQ(g_display_note.va, c.va);
        EXPECT_EQ(g_display_note.pitch, 2560u);
        EXPECT_EQ(g_av_display_mode, 0x12345678u);
        std::string out = lines();
        char want[128];
        // The first line shows the frame buffer as the guest gave it, the second one the
        // translated address.
        snprintf(want, sizeof want, "  [AV] SetDisplayMode mode=0x12345678 format=0x0000001E pitch=2560 fb=0x%08X\n",
                 c.framebuffer);
        EXPECT_TRUE(has(out, want)) << out;
        snprintf(want, sizeof want, "AvSetDisplayMode: step=1 mode=0x12345678 format=0x1E pitch=2560 fb=0x%X\n", c.va);
        EXPECT_TRUE(has(out, want)) << out;
    }
    // One call for each of the five modes, including the one with a zero frame buffer.
    EXPECT_EQ(g_upper_hook_calls.window_start_calls, 5);
    EXPECT_EQ(g_display_note.calls, 5);
    // Removed so that later tests don't write to this note.
    xbox_set_display_framebuffer_hook = nullptr;
}

TEST_F(Hal, EncoderOptions) {
    // The order of the first three cases matters: option 1 answers the parameter last stored by
    // option 2, so it gives 0, then 0x11 is stored, then it gives 0x11.
    const struct {
        uint32_t option, parameter, answer;
    } cases[] = {
        {1, 0, 0},       {2, 0x11, 0}, {1, 0, 0x11}, {6, 0, 0x400104}, {8, 0, 4},  {9, 0, 0x57},
        {14, 0, 0x57},   {10, 0, 0},   {11, 0, 0},   {12, 0, 0},        {13, 0, 0}, {3, 0, 0},
        {0x99, 5, 0},
    };
    for (const auto& c : cases) {
        wr32(kOut, 0xEEEE);
        EXPECT_EQ(call(bridge_AvSendTVEncoderOption, {0, c.option, c.parameter, kOut}), 0u);
        EXPECT_EQ(rd32(kOut), c.answer) << c.option;
    }
    std::string out = lines();
    EXPECT_TRUE(has(out, "DEBUG [HAL   ] AvSendTVEncoderOption: option=0x02 param=0x11\n")) << out;
    EXPECT_TRUE(has(out, "WARN  [HAL   ] AvSendTVEncoderOption: unknown option 0x99\n")) << out;
    // Option 13 also answers 0, but as a known option, so it must not cause the warning that 0x99
    // does.
    EXPECT_FALSE(has(out, "unknown option 0x0D")) << out;
    EXPECT_EQ(call(bridge_AvSendTVEncoderOption, {0, 6, 0, 0}), 0u);
    // The result word can't be stored at this address, and unlike the SMBus read the call still
    // answers 0.
    EXPECT_EQ(call(bridge_AvSendTVEncoderOption, {0, 6, 0, 0xFFFFFFFF}), 0u);
}

TEST_F(Hal, NonVolatileSettings) {
    const uint32_t type = kOut, result = kOut + 4;
    const struct {
        uint32_t index, length, status;
        // A listed setting is four bytes long whatever room the caller offers: index 0x08 with
        // length 8 reports 4 and leaves bytes 4 to 7 alone. An unlisted one is zeroed over the
        // full length and reports that length.
        uint32_t type, result;       // 0xEEEE: left alone
        uint32_t first_word;         // the value buffer's first word afterwards
    } cases[] = {
        {0x00, 4, 0, 4, 4, 0xFFFFFED4},
        {0x07, 4, 0, 4, 4, 1},
        {0x08, 8, 0, 4, 4, 3},
        {0x09, 4, 0, 4, 4, 0},
        {0x0A, 4, 0, 4, 4, 0},
        {0x0C, 4, 0, 4, 4, 0},
        {0x11, 4, 0, 4, 4, 0},
        {0x12, 4, 0, 4, 4, 1},
        {0x07, 2, 0, 0xEEEE, 0xEEEE, 0xAAAAAAAA},  // short buffer: nothing written
        {0x30, 8, 0, 4, 8, 0},                     // unlisted: zero-filled
    };
    for (const auto& c : cases) {
        wr32(type, 0xEEEE);
        wr32(result, 0xEEEE);
        // Longer than the largest length in the table, so there is a pattern byte after the value
        // in every case.
        vavodo_fill(kBuf, 0xAA, 16);
        EXPECT_EQ(call(bridge_ExQueryNonVolatileSetting, {c.index, type, kBuf, c.length, result}), c.status);
        EXPECT_EQ(rd32(type), c.type) << c.index;
        EXPECT_EQ(rd32(result), c.result) << c.index;
        EXPECT_EQ(rd32(kBuf), c.first_word) << c.index;
        // Bytes the call may have written: all 8 for the unlisted index, 4 when the value fits,
        // and 0 for the short buffer, where even the first byte must be unchanged.
        uint32_t filled = c.index == 0x30 ? 8 : (c.length >= 4 ? 4 : 0);
        EXPECT_EQ(rd8(kBuf + filled), 0xAA) << c.index;  // nothing beyond
    }
    std::string out = lines();
    EXPECT_TRUE(has(out, "DEBUG [XBOX  ] ExQueryNonVolatileSetting: index=0x07 len=2\n")) << out;
    EXPECT_TRUE(has(out, "WARN  [XBOX  ] ExQueryNonVolatileSetting: unhandled index 0x30\n")) << out;
    // Zero outputs are skipped; a zero value pointer is refused.
    EXPECT_EQ(call(bridge_ExQueryNonVolatileSetting, {0x07, 0, kBuf, 4, 0}), 0u);
    EXPECT_EQ(call(bridge_ExQueryNonVolatileSetting, {0x07, type, 0, 4, result}), 0xC000000Du);
    // The range starts within the address space but 0x1000 bytes from 0xFFFFFF00 run past its end,
    // so the zero fill is refused.
    EXPECT_EQ(call(bridge_ExQueryNonVolatileSetting, {0x30, type, 0xFFFFFF00, 0x1000, result}), 0xC0000005u);

    // Reports success and stores nothing.
    EXPECT_EQ(call(bridge_ExSaveNonVolatileSetting, {0x07, 4, kBuf, 4}), 0u);
    EXPECT_TRUE(has(lines(), "INFO  [XBOX  ] ExSaveNonVolatileSetting: index=0x07 len=4 (ignored - read-only on PC)\n"));
}

TEST_F(Hal, BugChecksLogAndReturn) {
    g_eax = 0xEEEE;
    // The bridge comes back to its caller with 0 after logging, so the guest carries on.
    EXPECT_EQ(call(bridge_KeBugCheck, {0xDEAD}), 0u);
    EXPECT_TRUE(has(lines(), "  [KERNEL] *** KeBugCheck: code=0x0000DEAD ***\n"));
    EXPECT_EQ(call(bridge_KeBugCheckEx, {0x50, 1, 2, 3, 0xFFFFFFFF}), 0u);
    EXPECT_TRUE(has(lines(), "  [KERNEL] *** KeBugCheckEx: code=0x00000050 (0x00000001, 0x00000002, 0x00000003, "
                             "0xFFFFFFFF) ***\n"));
}

TEST_F(Hal, PortBufferReadsCopyGuestMemory) {
    const struct {
        void (*bridge)();
        // Bytes for one unit; the bridge's count argument is in units, not bytes.
        uint32_t width;
    } cases[] = {
        {bridge_READ_PORT_BUFFER_UCHAR, 1}, {bridge_READ_PORT_BUFFER_USHORT, 2}, {bridge_READ_PORT_BUFFER_ULONG, 4}};
    const uint32_t port = 0x01182000;
    // The bytes are 1 to 64, none of them 0, so each copied byte can be told from the cleared
    // buffer.
    for (uint32_t i = 0; i < 64; i++) wr8(port + i, static_cast<uint8_t>(i + 1));
    for (const auto& c : cases) {
        vavodo_fill(kBuf, 0, 64);
        EXPECT_EQ(call(c.bridge, {port, kBuf, 5}), 0u);
        // Five units are 5, 10 or 20 bytes depending on the width; everything after them must
        // still be 0.
        for (uint32_t i = 0; i < 64; i++) EXPECT_EQ(rd8(kBuf + i), i < 5 * c.width ? i + 1 : 0) << c.width << " " << i;
        // A port with no memory behind it reads as all ones.
        vavodo_fill(kBuf, 0, 64);
        EXPECT_EQ(call(c.bridge, {0xFE000000, kBuf, 3}), 0u);
        for (uint32_t i = 0; i < 3 * c.width; i++) EXPECT_EQ(rd8(kBuf + i), 0xFF);
        // Zero or unwritable buffers, and counts that leave the window, change nothing.
        EXPECT_EQ(call(c.bridge, {port, 0, 5}), 0u);
        // At width 4 these 8 units are 32 bytes, only 16 of which lie below the end of the address
        // space.
        EXPECT_EQ(call(c.bridge, {port, 0xFFFFFFF0, 8}), 0u);
        EXPECT_EQ(call(c.bridge, {port, kBuf, 0xFFFFFFFF}), 0u);
    }
}

}  // namespace
