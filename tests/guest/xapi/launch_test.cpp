// XLaunchNewImage: the launch data page it lays out (the firmware return
// scripted to come back), the launch hook, drive D's link, and the real end
// of the process.
#include <gtest/gtest.h>

#include <string>

#include "xapi_fixture.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Launches through guest code at kLaunch and then inspects the page left in guest memory. The
// fixture plants what the routine reads: a certificate, the link name for drive D, a default
// device path and a block of launch data. LinkFakes answer the link calls, and a faked firmware
// slot comes back, so the page can be read after the launch returns. One test leaves the firmware
// slot unfaked and watches the process end in a child.
const uint32_t kLaunch = 0x000F8B9B, kWritePage = 0x000F8A73;
const uint32_t kAllocate = 0x0016FFCC, kPersist = 0x0016FFC8, kFirmware = 0x0016FFD8, kQueryLink = 0x0016FFE0,
               kOpenLink = 0x0016FFE4, kClose = 0x0016FFDC;
const uint32_t kTitle = 0x4D470017;

class Launch : public XapiTest {
protected:
    void SetUp() override {
        XapiTest::SetUp();
        const uint32_t certificate = heap(64);
        // The title id sits at offset 8 of the certificate, reached through the pointer at
        // 0x00010118; the page must repeat it at offset 4.
        wr32(certificate + 8, kTitle);
        wr32(0x00010118, certificate);
        // Drive D's link name and the default device path.
        const uint32_t link = heap(16);
        vavodo_copy_in(link, "\\??\\D:", 7);
        // A counted string: six bytes of text, seven with the terminator, then the pointer to the
        // text at offset 4.
        wr16(0x00184BB0, 6);
        wr16(0x00184BB2, 7);
        wr32(0x00184BB4, link);
        vavodo_copy_in(0x00184BB8, "\\Device\\CdRom0", 15);
        data = heap(3072 + 16);
        // The factor 7 is odd, so 256 consecutive bytes are all different and a copy shifted by a
        // few bytes fails the comparison. The first four are 01 08 0F 16, which read as a
        // little-endian word give the 160F0801 expected by the last test.
        for (uint32_t i = 0; i < 3072 + 16; i++) wr8(data + i, static_cast<uint8_t>(i * 7 + 1));
    }
    uint32_t launch(uint32_t path, uint32_t launch_data) {
        return GuestCall(kLaunch).args({path, launch_data}).pops(8).result(Result::Eax).run().eax;
    }
    uint32_t text(const std::string& s) {
        const uint32_t a = heap(static_cast<uint32_t>(s.size()) + 1);
        vavodo_copy_in(a, s.c_str(), static_cast<uint32_t>(s.size()) + 1);
        return a;
    }
    // Two reads: the slot holds the address of a variable, and that variable holds the page. It is
    // 0 until a page has been allocated.
    static uint32_t page() { return rd32(rd32(0x0016FFD0)); }
    static std::string page_path() {
        std::string s;
        for (uint32_t a = page() + 8; rd8(a); a++) s += static_cast<char>(rd8(a));
        return s;
    }
    // The data area runs from offset 1024 to the end of the 4096-byte page, which is exactly 3072
    // bytes.
    bool data_copied() const {
        for (uint32_t i = 0; i < 3072; i++)
            if (rd8(page() + 1024 + i) != rd8(data + i)) return false;
        return true;
    }
    // Offsets into the page; `to` itself is not included.
    bool zero(uint32_t from, uint32_t to) const {
        for (uint32_t a = from; a < to; a++)
            if (rd8(page() + a)) return false;
        return true;
    }
    uint32_t data = 0;
};

// Drive D's link answers `target` (or the open fails with `open_status`).
struct LinkFakes {
    SlotFake open{kOpenLink, 8}, query{kQueryLink, 12}, close{kClose, 4};
    // The target is captured by value, because the body runs long after the constructor's argument
    // may have gone.
    LinkFakes(const std::string& target, uint32_t open_status = 0, uint32_t query_status = 0) {
        open.returns_eax(open_status).body([](const FakeCall& call) { wr32(call.arg(0), 0x48000099); });
        query.returns_eax(query_status).body([target](const FakeCall& call) {
            const uint32_t s = call.arg(1);
            // Cut to the capacity the caller put at offset 2, so a long target cannot run over the
            // guest buffer. The 400-character target below ends up as 359 characters on the page.
            const uint32_t n = static_cast<uint32_t>(target.size()) < rd16(s + 2) ? static_cast<uint32_t>(target.size())
                                                                                  : rd16(s + 2);
            vavodo_copy_in(rd32(s + 4), target.data(), n);  // no terminator, as a link's text
            wr16(s, static_cast<uint16_t>(n));
        });
    }
};

TEST_F(Launch, PagesWrittenBeforeTheFirmwareReturn) {
    // The type is 1 for data without a path, 0 for data with a path, and 0xFFFFFFFF without data.
    // A path loses its drive prefix and follows the device name after a semicolon: D:\dir\x.xbe
    // with the link at \Device\P becomes \Device\P;dir\x.xbe.
    struct Case {
        const char* path;  // null: none
        bool with_data, linked;  // linked false: the link cannot be opened
        std::string target;
        uint32_t type;
        std::string written;
    } cases[] = {
        {nullptr, true, true, "", 1, ""},
        {nullptr, false, true, "", 0xFFFFFFFF, ""},
        {"d:\\F", true, true, "\\Device\\Harddisk0\\Partition1\\P", 0, "\\Device\\Harddisk0\\Partition1\\P;F"},
        {"D:\\dir\\x.xbe", false, true, "\\Device\\P", 0xFFFFFFFF, "\\Device\\P;dir\\x.xbe"},
        {"D:\\F", true, false, "", 0, "\\Device\\CdRom0;F"},
        {"d:\\F", true, true, std::string(400, 'p'), 0, std::string(359, 'p') + ";F"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path ? c.path : "no path");
        SlotFake firmware(kFirmware, 4);
        firmware.returns_eax(0);
        // 0xC0000034 is the status for a name that was not found; the launch then uses the default
        // device path instead of failing.
        LinkFakes link(c.target, c.linked ? 0 : 0xC0000034);
        // Stale bytes from an earlier launch must go.
        if (page()) vavodo_fill(page(), 0xEE, 4096);
        EXPECT_EQ(launch(c.path ? text(c.path) : 0, c.with_data ? data : 0), 0u);
        ASSERT_EQ(firmware.calls.size(), 1u);
        EXPECT_EQ(firmware.calls[0].arg(0), 2u) << "a quick reboot";
        EXPECT_EQ(firmware.calls[0].ra, 0x000F8B57u);
        ASSERT_NE(page(), 0u);
        EXPECT_EQ(rd32(page()), c.type);
        EXPECT_EQ(rd32(page() + 4), kTitle);
        EXPECT_EQ(page_path(), c.written);
        // Starts at the path's terminator, so any 0xEE left between the text and the data area
        // fails the test.
        EXPECT_TRUE(zero(8 + c.written.size(), 1024));
        if (c.type != 0xFFFFFFFF) { EXPECT_TRUE(data_copied()); }
        else EXPECT_TRUE(zero(1024, 4096));
        EXPECT_EQ(link.open.calls.size(), c.path ? 1u : 0u);
        if (c.path) {
            const uint32_t attributes = link.open.calls[0].arg(1);
            EXPECT_EQ(rd32(attributes + 4), 0x00184BB0u);
            // 0x40 asks for a name lookup that ignores case.
            EXPECT_EQ(rd32(attributes + 8), 0x40u);
            // The handle lives in the path argument's own slot.
            EXPECT_EQ(link.open.calls[0].arg(0), g_esp - 8);
        }
        if (c.path && c.linked) {
            EXPECT_EQ(link.query.calls[0].arg(0), 0x48000099u);
            EXPECT_EQ(link.query.calls[0].arg(2), 0u);
            EXPECT_EQ(link.close.calls.size(), 1u);
        }
    }
}

// The allocation slot is left unfaked here, so a second launch that allocated again would show as
// a changed page address. Persisting is repeated at each launch.
TEST_F(Launch, ThePageIsAllocatedOnceAndPersisted) {
    SlotFake firmware(kFirmware, 4), persist(kPersist, 12);
    EXPECT_EQ(launch(0, data), 0u);
    const uint32_t first = page();
    EXPECT_EQ(launch(0, 0), 0u);
    EXPECT_EQ(page(), first);
    ASSERT_EQ(persist.calls.size(), 2u);
    EXPECT_EQ(persist.calls[1].arg(0), first);
    EXPECT_EQ(persist.calls[1].arg(1), 4096u);
    EXPECT_EQ(persist.calls[1].arg(2), 1u);
}

TEST_F(Launch, RefusedPathsWriteNothing) {
    // Another drive letter, a missing backslash or a missing colon is enough for refusal.
    for (const char* path : {"c:\\F", "d:F", "dd\\F", "e:\\F", ""}) {
        SCOPED_TRACE(path);
        SlotFake firmware(kFirmware, 4), allocate(kAllocate, 4), open(kOpenLink, 8);
        set_last_error(0xAA);
        // 87 is the invalid-parameter code. It comes back as the result alone; the last error
        // keeps the 0xAA set before.
        EXPECT_EQ(launch(text(path), data), 87u);
        EXPECT_EQ(last_error(), 0xAAu);
        EXPECT_TRUE(allocate.calls.empty());
        EXPECT_TRUE(open.calls.empty());
        EXPECT_TRUE(firmware.calls.empty());
    }
}

TEST_F(Launch, NoMemoryForThePage) {
    SlotFake firmware(kFirmware, 4), allocate(kAllocate, 4);
    allocate.returns_eax(0);
    // 8 is the Win32 code for not enough memory. The launch must stop here, before the firmware is
    // asked to reboot.
    EXPECT_EQ(launch(0, data), 8u);
    EXPECT_EQ(allocate.calls[0].arg(0), 4096u);
    EXPECT_TRUE(firmware.calls.empty());
}

TEST_F(Launch, AHookTakesTheCallOver) {
    FakeFn hook(0x00011900, 8);
    hook.returns_eax(0x1234);
    wr32(0x0018D1BC, 0x00011900);
    SlotFake firmware(kFirmware, 4), allocate(kAllocate, 4);
    // The path is a bare number rather than a string from text(): the hook must receive both
    // arguments unchanged, and its eax becomes the launch's result.
    EXPECT_EQ(launch(0x02000010, data), 0x1234u);
    ASSERT_EQ(hook.calls.size(), 1u);
    EXPECT_EQ(hook.calls[0].arg(0), 0x02000010u);
    EXPECT_EQ(hook.calls[0].arg(1), data);
    EXPECT_EQ(hook.calls[0].ra, 0x000F8B9Cu);
    EXPECT_TRUE(allocate.calls.empty());
    EXPECT_TRUE(firmware.calls.empty());
}

TEST_F(Launch, ADebugMonitorHearsFirst) {
    const uint32_t block = heap(0x300), record = heap(32);
    // The monitor is found by a chain of pointers: fs:0x20 to the block, offset 0x250 to the
    // record, offset 20 to the code.
    wr32(g_fs_base + 0x20, block);
    wr32(block + 0x250, record);
    wr32(record + 20, 0x00011940);
    SlotFake firmware(kFirmware, 4);
    firmware.returns_eax(0xC0000022);  // should the return come back, its status is the answer
    FakeFn monitor(0x00011940, 8);
    bool before_firmware = false;
    // The order can only be seen from inside the monitor's call; afterwards both fakes have been
    // called.
    monitor.body([&](const FakeCall&) { before_firmware = firmware.calls.empty(); });
    // The access-denied status 0xC0000022 becomes Win32 code 5.
    EXPECT_EQ(launch(0, data), 5u);
    ASSERT_EQ(monitor.calls.size(), 1u);
    EXPECT_EQ(monitor.calls[0].arg(0), 2u);
    EXPECT_EQ(monitor.calls[0].arg(1), 0u);
    EXPECT_EQ(monitor.calls[0].ra, 0x000F8B56u);
    EXPECT_TRUE(before_firmware);
    EXPECT_EQ(firmware.calls.size(), 1u);
}

TEST_F(Launch, WritingThePageWithoutThePrefix) {
    // With the third and fourth arguments 0 the device path is ignored, and the path is written as
    // given, without a semicolon. Both are 1 in the second call, where a null device path selects
    // the default.
    GuestCall(kWritePage).args({text("x\\y"), text("\\Device\\Q"), 0, 0, 7, data}).pops(24).result(Result::Eax).run();
    EXPECT_EQ(page_path(), "x\\y");
    EXPECT_EQ(rd32(page() + 4), 7u);
    GuestCall(kWritePage).args({text("x"), 0, 1, 1, 7, data}).pops(24).result(Result::Eax).run();
    EXPECT_EQ(page_path(), "\\Device\\CdRom0;x") << "the default device path";
}

TEST_F(Launch, TheFirmwareReturnEndsTheProcess) {
    // The real firmware return ends the process, so each launch runs in a child, whose exit code
    // and error output are matched. The type is printed in decimal: 4294967295 is 0xFFFFFFFF.
    EXPECT_EXIT(launch(0, data), testing::ExitedWithCode(0),
                "launch data page 0x\\w+: type=1 titleid=0x4D470017 path=''\\s+\\S+\\s+launch data: 160F0801");
    EXPECT_EXIT(launch(0, 0), testing::ExitedWithCode(0), "type=4294967295 titleid=0x4D470017");
}

}  // namespace
