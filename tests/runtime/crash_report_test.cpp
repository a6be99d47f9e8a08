// The first exception handler and the crash reports: emulated register
// accesses continue silently, other access violations and arithmetic faults
// are reported, and the unhandled path ends the process with code 3.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "audio/apu.h"
#include "input/ohci_controller.h"
#include "platform/faults.h"
#include "platform/system.h"
#include "runtime/address_space.h"
#include "runtime/clock.h"
#include "runtime/diagnostics.h"
#include "runtime/dispatch.h"
#include "runtime/env.h"
#include "runtime/guest_context.h"
#include "runtime/guest_memory.h"
#include "runtime/host_instruction.h"
#include "runtime/icall_record.h"
#include "runtime/protection_shadow.h"
#include "support/child_folder.h"
#include "support/guest_fixture.h"
#include "support/test_files.h"
#include "support/guest_layout.h"

using testing::AllOf;
using testing::HasSubstr;
using testing::Not;

namespace VAVODO_TEST_FILE {

// The initial guest stack pointer of each test's GuestThread. The expected reports spell it out as
// esp=0x0119FF00, so those texts have to change with it.
const uint32_t kEsp = 0x0119FF00;
const uint32_t kUsbPage = 0xFED00000;

// The handler's idea of time, in milliseconds, moved only by hand. SetUp does not rewind it, so a
// test that depends on elapsed time has to set its own starting value.
uint64_t s_now = 1000;
uint64_t fake_clock() {
    return s_now;
}

// The search resumes one character after each match, so overlapping matches count as well: "aa" is
// found twice in "aaa".
size_t count_of(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
}

// A fake device register file behind the trapped pages.
uint8_t s_device[0x1000];
// The arguments of the latest call and the number of calls so far. The fakes overwrite the whole
// record each time and carry only the count forward.
struct Seen {
    int calls;
    uint64_t host;
    uint32_t guest;
    int is_write;
} s_apu, s_ohci;

// Subtracting the window base turns the host address back into a guest address, and the low 12
// bits pick the byte. Every trapped page therefore shares the same 4 KiB of s_device: guest
// 0xFED00008 and 0xFE800008 both land on byte 8. Starting v at zero makes narrow reads
// zero-extended; n may be at most 8, the size of v.
uint64_t device_read(void*, uint64_t a, int n) {
    uint64_t v = 0;
    memcpy(&v, s_device + ((a - g_xbox_mem_offset) & 0xFFF), n);
    return v;
}
// Copies the low n bytes of v, which sit first in memory on a little-endian host, so a one-byte
// write leaves the neighbouring registers alone.
void device_write(void*, uint64_t a, int n, uint64_t v) {
    memcpy(s_device + ((a - g_xbox_mem_offset) & 0xFFF), &v, n);
}

// Serves both kinds of fault. A synthetic one has a null f->host, so there is no interrupted
// instruction to carry out and the access is simply claimed as handled. A real one is emulated
// against s_device, and the result of that decides whether the program may continue.
bool fake_apu(plat_fault* f, uint64_t host, uint32_t guest, int is_write) {
    s_apu = {s_apu.calls + 1, host, guest, is_write};
    return f->host ? host_insn_emulate_at_rip(f, {device_read, device_write, nullptr}) : true;
}
// Records the call before refusing, so a test can tell "asked and declined" from "never asked".
bool refusing_apu(plat_fault*, uint64_t host, uint32_t guest, int is_write) {
    s_apu = {s_apu.calls + 1, host, guest, is_write};
    return false;
}
// Dropping the low 12 bits compares whole pages: 0xFED00020 becomes 0xFED00000 and is owned,
// 0xFED01000 is not.
int owns_usb_page(uint32_t address) {
    return (address & ~0xFFFu) == kUsbPage;
}
// This hook is handed only the guest address, so the host address and the direction are taken from
// the fault itself.
int fake_ohci(plat_fault* f, uint32_t guest) {
    s_ohci = {s_ohci.calls + 1, f->fault_address, guest, f->is_write};
    return f->host ? host_insn_emulate_at_rip(f, {device_read, device_write, nullptr}) : 1;
}

// An access violation as the platform would describe it, without a real fault.
plat_fault synthetic_access(uint64_t host_address, int is_write) {
    // Value initialisation leaves f.host null, which is how the device fakes recognise a fault
    // with nothing to emulate.
    plat_fault f{};
    f.code = PLAT_EXC_ACCESS_VIOLATION;
    f.kind = PLAT_FAULT_ACCESS;
    // An arbitrary value, but the expected report texts quote it as RIP=0x1234. It is never
    // dereferenced by the fakes.
    f.rip = 0x1234;
    f.fault_address = host_address;
    f.is_write = is_write;
    return f;
}

// Members are constructed in declaration order and destroyed in reverse, so layout_ exists before
// thread_ is set up and outlives it. Keep the two in this order.
class CrashReport : public testing::Test {
protected:
    // Runs before the first fixture object is constructed, so both variables are in place when the
    // guest layout is built. The reset comes after the changes so that the new values are picked
    // up instead of ones read earlier.
    static void SetUpTestSuite() {
        mk_setenv("VAVODO_AC97_READY", "1");
        mk_setenv("MK_VEH_STATS", "1");
        mk_env_reset_for_tests();
    }
    static void TearDownTestSuite() {
        mk_setenv("VAVODO_AC97_READY", nullptr);
        mk_setenv("MK_VEH_STATS", nullptr);
        mk_env_reset_for_tests();
    }
    // The fakes are null at the start of each test, so a test opts in to precisely the devices it
    // needs, and an address without a fake takes the ordinary crash path.
    void SetUp() override {
        mk_clock_override_for_tests(fake_clock);
        mk_diagnostics_install();
        memset(s_device, 0, sizeof s_device);
        // Zeroes both records, so the call counts the tests compare are those of a single test.
        s_apu = s_ohci = {};
        g_apu_mmio_fake = nullptr;
        g_ohci_owns_fake = nullptr;
        g_ohci_mmio_fake = nullptr;
    }
    void TearDown() override {
        g_apu_mmio_fake = nullptr;
        g_ohci_owns_fake = nullptr;
        g_ohci_mmio_fake = nullptr;
        mk_clock_override_for_tests(nullptr);
    }
    // The inverse of the subtraction in device_read and device_write: the host address at which
    // the window shows a guest address.
    uint64_t host(uint32_t guest) { return g_xbox_mem_offset + guest; }

    vavodo_test::GuestLayout layout_;
    vavodo_test::GuestThread thread_{kEsp};
};

// The fake accepts the access, so the handler must resume the program and print nothing at all.
// The host and guest addresses are both checked because the handler derives the second from the
// first.
TEST_F(CrashReport, AudioWindowAccessIsEmulatedSilently) {
    g_apu_mmio_fake = fake_apu;
    plat_fault f = synthetic_access(host(0xFE800010), 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(veh_handler(&f), PLAT_FAULT_CONTINUE_EXECUTION);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(s_apu.calls, 1);
    EXPECT_EQ(s_apu.host, host(0xFE800010));
    EXPECT_EQ(s_apu.guest, 0xFE800010u);
    EXPECT_EQ(s_apu.is_write, 1);
}

TEST_F(CrashReport, AudioRefusalIsACrash) {
    g_apu_mmio_fake = refusing_apu;
    // 0xFE87FFFC is the last aligned dword of the audio window; the next test uses 0xFE880000, the
    // first address past it. Together they pin down the upper bound.
    plat_fault f = synthetic_access(host(0xFE87FFFC), 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(veh_handler(&f), PLAT_FAULT_CONTINUE_SEARCH);
    std::string out = testing::internal::GetCapturedStderr();
    EXPECT_EQ(s_apu.calls, 1);
    EXPECT_THAT(out, HasSubstr("[CRASH] Access violation at RIP=0x1234, fault addr=0x"));
    EXPECT_THAT(out, HasSubstr(" (read)\n"));
    EXPECT_THAT(out, HasSubstr("  Xbox VA of fault: 0xFE87FFFC\n"));
}

TEST_F(CrashReport, AudioIsOnlyAskedAboutItsOwnWindow) {
    g_apu_mmio_fake = fake_apu;
    plat_fault f = synthetic_access(host(0xFE880000), 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(veh_handler(&f), PLAT_FAULT_CONTINUE_SEARCH);
    // The text does not matter here, but the capture has to be closed: GoogleTest allows only one
    // stderr capture at a time.
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(s_apu.calls, 0);
}

// The audio fake is installed too, so its count of zero shows that the USB page was not offered to
// both devices.
TEST_F(CrashReport, UsbPagesGoToTheUsbController) {
    g_apu_mmio_fake = fake_apu;
    g_ohci_owns_fake = owns_usb_page;
    g_ohci_mmio_fake = fake_ohci;
    plat_fault f = synthetic_access(host(kUsbPage + 0x20), 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(veh_handler(&f), PLAT_FAULT_CONTINUE_EXECUTION);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(s_ohci.calls, 1);
    EXPECT_EQ(s_ohci.guest, kUsbPage + 0x20);
    EXPECT_EQ(s_apu.calls, 0);
}

// Silence here does not mean handled: the result is still CONTINUE_SEARCH, so whatever handler
// comes next gets the fault.
TEST_F(CrashReport, GraphicsApertureFaultsPassWithoutAReport) {
    plat_fault f = synthetic_access(host(0xFD400000), 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(veh_handler(&f), PLAT_FAULT_CONTINUE_SEARCH);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// The graphics test is on the guest address: a host address whose top byte
// happens to be 0xFD is an ordinary crash.
TEST_F(CrashReport, HostAddressesAreNotMistakenForTheGraphicsAperture) {
    uint64_t wild = 0xFD001234;
    // Skips when the window really does map this address to guest 0xFD......; with a base of 0,
    // for example, the offset is 0xFD001234 and its top byte is 0xFD. The first comparison must
    // precede the subtraction, which would wrap for an address below the base.
    if (wild >= g_xbox_mem_offset && wild - g_xbox_mem_offset < (uint64_t{1} << 32) &&
        ((wild - g_xbox_mem_offset) >> 24) == 0xFD)
        GTEST_SKIP() << "the window happens to put this address in the aperture";
    plat_fault f = synthetic_access(wild, 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(veh_handler(&f), PLAT_FAULT_CONTINUE_SEARCH);
    EXPECT_THAT(testing::internal::GetCapturedStderr(),
                HasSubstr("[CRASH] Access violation at RIP=0x1234, fault addr=0xFD001234 (read)\n"));
}

// A host address outside the window never reaches a device emulation, even
// when its low 32 bits look like a register address.
TEST_F(CrashReport, FaultsOutsideTheWindowAreNotDeviceAccesses) {
    // The address below is 4 GiB under its in-window twin, so a smaller base would make the
    // unsigned subtraction wrap.
    if (g_xbox_mem_offset < (uint64_t{1} << 32)) GTEST_SKIP() << "no room below the window";
    g_apu_mmio_fake = fake_apu;
    // The distance from the base is 0xFE800010 minus 2^32, which truncates to 0xFE800010 in 32
    // bits. The report still prints that value, so only a check on the full 64-bit address can
    // keep the audio fake from being called.
    plat_fault f = synthetic_access(g_xbox_mem_offset - (uint64_t{1} << 32) + 0xFE800010, 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(veh_handler(&f), PLAT_FAULT_CONTINUE_SEARCH);
    EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr("  Xbox VA of fault: 0xFE800010\n"));
    EXPECT_EQ(s_apu.calls, 0);
}

TEST_F(CrashReport, ReportShowsGuestRegistersAndReturnAddresses) {
    g_eax = 0xA1A1A1A1;
    g_ecx = 0xC1C1C1C1;
    g_edx = 0xD1D1D1D1;
    g_ebx = 0xB1B1B1B1;
    g_esi = 0x51515151;
    g_edi = 0xD2D2D2D2;
    // The stack scan labels each hit with its byte offset from esp in decimal and leaves out words
    // outside the code range. Of these three words, the ones at +8 and +40 are listed and the one
    // at +0 is dropped.
    wr32(kEsp, 0x00400000);      // data, not code
    wr32(kEsp + 8, 0x00012345);  // in .text
    wr32(kEsp + 40, 0x0016FFFF);
    plat_fault f = synthetic_access(host(0x90000000), 1);
    testing::internal::CaptureStderr();
    veh_handler(&f);
    std::string out = testing::internal::GetCapturedStderr();
    EXPECT_THAT(out, HasSubstr(" (write)\n"));
    EXPECT_THAT(out, HasSubstr("  Xbox regs: eax=0xA1A1A1A1 ecx=0xC1C1C1C1 edx=0xD1D1D1D1 esp=0x0119FF00\n"
                               "  Xbox regs: ebx=0xB1B1B1B1 esi=0x51515151 edi=0xD2D2D2D2\n"
                               "  Xbox VA of fault: 0x90000000\n"));
    EXPECT_THAT(out, HasSubstr("  guest stack (return addresses, innermost first):\n"
                               "    [esp+8   ] 0x00012345\n"
                               "    [esp+40  ] 0x0016FFFF\n"));
    EXPECT_THAT(out, Not(HasSubstr("0x00400000")));
    EXPECT_THAT(out, HasSubstr("  Native stack (first 8 return addrs):\n"));
    EXPECT_THAT(out, Not(HasSubstr("recent ICALL")));
}

TEST_F(CrashReport, WithoutReturnAddressesTheCallRecordAndRawStackAreShown) {
    vavodo_icall_record* icalls = vavodo_icall_thread_record();
    // The record is a ring of 16 and next keeps counting upwards, so 18 stands for slot 18 mod 16
    // = 2. Printing from there gives 102 to 10F, then wraps to 100 and 101.
    for (uint32_t i = 0; i < 16; i++) icalls->trace[i] = 0x100 + i;
    icalls->next = 18;  // the oldest entry is slot 2
    // None of these values lies in the code range, which forces the fallback. 24 words are written
    // but only 20 are dumped: the last is word 19 at byte offset 76, value 0xE0000013, and esp+80
    // must not appear.
    for (uint32_t i = 0; i < 24; i++) wr32(kEsp + 4 * i, 0xE0000000 + i);
    testing::internal::CaptureStderr();
    print_guest_context(0);
    std::string out = testing::internal::GetCapturedStderr();
    EXPECT_THAT(out, HasSubstr("    (no return addresses in range)\n  recent ICALL targets: 00000102 00000103"));
    EXPECT_THAT(out, HasSubstr(" 0000010F 00000100 00000101\n    raw[esp+0   ] 0xE0000000\n"));
    EXPECT_THAT(out, HasSubstr("    raw[esp+76  ] 0xE0000013\n"));
    EXPECT_THAT(out, Not(HasSubstr("raw[esp+80")));
}

TEST_F(CrashReport, AWildGuestStackIsNotRead) {
    // Nothing is mapped at this guest address, as the death tests below show. The printer has to
    // check esp before reading, or the report itself would fault.
    g_esp = 0x90000000;
    testing::internal::CaptureStderr();
    print_guest_context(0);
    std::string out = testing::internal::GetCapturedStderr();
    EXPECT_THAT(out, HasSubstr("    (no return addresses in range)\n"));
    EXPECT_THAT(out, Not(HasSubstr("raw[")));
}

TEST_F(CrashReport, OtherExceptionsPassUntouched) {
    plat_fault f{};
    f.code = PLAT_EXC_BREAKPOINT;
    f.kind = PLAT_FAULT_BREAKPOINT;
    testing::internal::CaptureStderr();
    EXPECT_EQ(veh_handler(&f), PLAT_FAULT_CONTINUE_SEARCH);
    f.code = 0xE06D7363;  // a C++ exception on Windows
    f.kind = PLAT_FAULT_OTHER;
    EXPECT_EQ(veh_handler(&f), PLAT_FAULT_CONTINUE_SEARCH);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// With MK_CRASH_KEEP set, mk_unhandled returns instead of ending the process, which is what allows
// this test to call it directly and compare the complete line.
TEST_F(CrashReport, UnhandledWithKeepLeavesTheProcessToTheSystem) {
    mk_setenv("MK_CRASH_KEEP", "1");
    mk_env_reset_for_tests();
    g_eax = 0x0000AAAA;
    g_ecx = 0x0000CCCC;
    plat_fault f = synthetic_access(0, 0);
    f.rip = 0xABCDEF;
    testing::internal::CaptureStderr();
    EXPECT_EQ(mk_unhandled(&f), PLAT_FAULT_CONTINUE_SEARCH);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[CRASH] unhandled exception 0xC0000005 at RIP=0xABCDEF (guest esp=0119FF00 eax=0000AAAA "
              "ecx=0000CCCC)\n");
    // Has to be undone before later tests, since the death tests rely on the unhandled path ending
    // the process with code 3.
    mk_setenv("MK_CRASH_KEEP", nullptr);
    mk_env_reset_for_tests();
}

TEST_F(CrashReport, TrapStatisticsEveryTenSeconds) {
    g_ohci_owns_fake = owns_usb_page;
    g_ohci_mmio_fake = fake_ohci;
    g_apu_mmio_fake = fake_apu;
    plat_fault usb = synthetic_access(host(kUsbPage + 4), 1);
    plat_fault apu = synthetic_access(host(0xFE803010), 1);
    testing::internal::CaptureStderr();
    s_now = 100000;
    veh_handler(&usb);  // starts a period (and closes whatever came before)
    std::string first = testing::internal::GetCapturedStderr();
    EXPECT_THAT(first, HasSubstr("[VEHSTAT] "));
    testing::internal::CaptureStderr();
    // Five seconds into the period, so these three traps are counted without any output.
    s_now = 105000;
    veh_handler(&apu);
    veh_handler(&apu);
    veh_handler(&usb);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    testing::internal::CaptureStderr();
    s_now = 110001;
    // 10001 ms after the period began, so this trap closes it and is itself counted: two audio and
    // two USB make 4. The trap at 100000 belonged to the previous period. In each pair audio comes
    // first and USB second, so guest 0xFE803010 gives page03:2/0 and 0xFED00004 gives page00:0/2.
    veh_handler(&usb);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[VEHSTAT] 4 traps: page00:0/2 page03:2/0 (last FED00004)\n");
}

// --- real faults -------------------------------------------------------------

TEST_F(CrashReport, GuestWriteIntoATrappedRegisterPageContinues) {
    // From here on the accesses fault for real: f->host is set, and the fake has to emulate the
    // very instruction that wr32 or rd32 executed.
    ASSERT_TRUE(xbox_protect_range(kUsbPage, 0x1000, PLAT_PROT_NONE));
    g_ohci_owns_fake = owns_usb_page;
    g_ohci_mmio_fake = fake_ohci;
    // Only the lowest byte is set and SetUp cleared the rest, so a four-byte read at offset 8
    // yields 0x77.
    s_device[8] = 0x77;
    testing::internal::CaptureStderr();
    wr32(kUsbPage + 4, 0x12345678);
    uint32_t v = rd32(kUsbPage + 8);
    std::string out = testing::internal::GetCapturedStderr();
    // Access is restored before the checks, so the page is usable again whatever they find.
    xbox_protect_range(kUsbPage, 0x1000, PLAT_PROT_RW);
    EXPECT_EQ(out, "");
    EXPECT_EQ(v, 0x77u);
    uint32_t stored;
    memcpy(&stored, s_device + 4, 4);
    EXPECT_EQ(stored, 0x12345678u);
    EXPECT_EQ(s_ohci.calls, 2);
    EXPECT_EQ(s_ohci.guest, kUsbPage + 8);
    EXPECT_EQ(s_ohci.is_write, 0);
}

TEST_F(CrashReport, AudioRegisterWriteWithTheCodecReady) {
    // The test does not protect the page itself; it needs the trap already armed, with
    // VAVODO_AC97_READY set for the suite. Without it the accesses would go to plain memory and
    // the fake would see no calls.
    ASSERT_EQ(g_apu_mmio_trapped, 1);
    g_apu_mmio_fake = fake_apu;
    testing::internal::CaptureStderr();
    wr32(0xFE800000, 0xA5A5A5A5);
    // A one-byte read after a four-byte write, so the emulation is exercised at two operand
    // widths.
    uint8_t low = rd8(0xFE800000);
    std::string out = testing::internal::GetCapturedStderr();
    EXPECT_EQ(out, "");
    EXPECT_EQ(low, 0xA5);
    EXPECT_EQ(s_apu.calls, 2);
    EXPECT_EQ(s_apu.guest, 0xFE800000u);
}

using CrashReportDeathTest = CrashReport;

// Being volatile, the store keeps the compiler from discarding the guest read whose only purpose
// is to fault.
volatile uint32_t s_sink;
// Kept out of line so that a real call puts a return address of the program on the native stack,
// which native_stack_listed looks for.
__attribute__((noinline)) void guest_read(uint32_t address) {
    s_sink = rd32(address);
}
__attribute__((noinline)) void guest_write(uint32_t address, uint32_t value) {
    wr32(address, value);
}

// Everything up to the first line of the stack scan, and whether a program
// return address follows it.
bool native_stack_listed(const std::string& out) {
    const std::string head = "  Native stack (first 8 return addrs):\n";
    size_t at = out.find(head);
    // The npos test comes first, so the position is computed only for a header that was found. The
    // five characters right after it must open an entry; a header followed by anything else counts
    // as an empty list.
    return at != std::string::npos && out.compare(at + head.size(), 5, "    [") == 0;
}

TEST_F(CrashReportDeathTest, UnmappedGuestReadEndsWithOneReportAndCodeThree) {
    // The threadsafe style starts the test program afresh for the child instead of continuing in a
    // bare fork, so the fixture is set up again there.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The fault passes two stages: veh_handler prints the full report and lets the search go on,
    // then the unhandled path adds its one line and exits with 3. The count at the end makes sure
    // the full report is not printed twice.
    EXPECT_EXIT(
        {
            g_eax = 0xA1A1A1A1;
            g_ecx = 0xC1C1C1C1;
            guest_read(0x90000000);
        },
        testing::ExitedWithCode(3),
        AllOf(HasSubstr("[CRASH] Access violation at RIP=0x"), HasSubstr(" (read)\n  program at 0x"),
              HasSubstr("  Xbox VA of fault: 0x90000000\n"), testing::Truly(native_stack_listed),
              HasSubstr("[CRASH] unhandled exception 0xC0000005 at RIP=0x"),
              HasSubstr("(guest esp=0119FF00 eax=A1A1A1A1 ecx=C1C1C1C1)\n"),
              testing::Truly([](const std::string& s) { return count_of(s, "[CRASH] Access violation") == 1; })));
}

// The report goes to the log; the terminal the program was started from
// gets one line with the reason and the log's path.
TEST_F(CrashReportDeathTest, ACrashSaysSoOnTheTerminalWithTheLogsPath) {
    vavodo_test::ChildFolder folder("VAVODO_CRASH_TEST_DIR", "vavodo_crash");
    const std::string dir = folder.path().string();
    // A failed redirect leaves with 50 rather than 3, so it cannot pass for the expected crash.
    // The full report must be absent from the child's stderr because it now goes to the log.
    EXPECT_EXIT(
        {
            if (!mk_log_redirect(dir.c_str())) _Exit(50);
            guest_read(0x90000020);
        },
        testing::ExitedWithCode(3),
        AllOf(HasSubstr("The game program stopped after a crash (an access violation at 0x"),
              HasSubstr("). The crash report is in " + dir), HasSubstr("marrowgate_log.txt.\n"),
              Not(HasSubstr("[CRASH] Access violation"))));
    // Read only after EXPECT_EXIT has waited for the child to end. The log holds the report and
    // also a copy of the terminal line.
    const std::string log = vavodo_test::read_all(folder.path() / "marrowgate_log.txt");
    EXPECT_THAT(log, AllOf(HasSubstr("[CRASH] Access violation"), HasSubstr("  Xbox VA of fault: 0x90000020\n"),
                           HasSubstr("The game program stopped after a crash")));
}

TEST_F(CrashReportDeathTest, UnmappedGuestWrite) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(guest_write(0x90000010, 1), testing::ExitedWithCode(3),
                AllOf(HasSubstr(" (write)\n"), HasSubstr("  Xbox VA of fault: 0x90000010\n")));
}

TEST_F(CrashReportDeathTest, GraphicsApertureFaultGoesStraightToTheUnhandledLine) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The page is made inaccessible first so that the read faults. veh_handler passes such faults
    // on without a report, so the unhandled line is the only trace of the crash.
    EXPECT_EXIT(
        {
            xbox_protect_range(0xFD000000, 0x1000, PLAT_PROT_NONE);
            guest_read(0xFD000010);
        },
        testing::ExitedWithCode(3),
        AllOf(Not(HasSubstr("Access violation")), HasSubstr("[CRASH] unhandled exception 0xC0000005")));
}

__attribute__((noinline)) uint32_t divide(uint32_t n, uint32_t d) {
    uint32_t q;
    // The dividend is edx:eax, so edx is cleared to leave just n. Tying d to ecx fixes the
    // encoding at the two bytes skip_divide looks for, and volatile keeps the division although
    // the caller ignores the quotient.
    asm volatile("xorl %%edx, %%edx\n\tdivl %%ecx" : "=a"(q) : "a"(n), "c"(d) : "edx");  // F7 F1
    return q;
}

// Lets the program go on after a divide by zero (behind the handler under test).
int skip_divide(plat_fault* f) {
    // The exception code is tested before the bytes at rip are read, so other faults, whose rip
    // may not be readable, are passed on untouched.
    const uint8_t* code = reinterpret_cast<const uint8_t*>(f->rip);
    if (f->code != PLAT_EXC_INT_DIVIDE_BY_ZERO || code[0] != 0xF7 || code[1] != 0xF1)
        return PLAT_FAULT_CONTINUE_SEARCH;
    // Supplies 0 as the quotient and steps over the two-byte div; without the step the same
    // instruction would fault again.
    f->regs[PLAT_RAX] = 0;
    f->rip += 2;
    return PLAT_FAULT_CONTINUE_EXECUTION;
}

TEST_F(CrashReportDeathTest, AtMostFourArithmeticReports) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Each handler is added at the front, so the one added last runs first: veh_handler reports
    // and passes on, then skip_divide repairs. Of the five divisions only the first four are
    // reported, yet the fifth must still reach the fixer. Exit code 9 shows that the loop ran to
    // its end, since a crash would give 3.
    EXPECT_EXIT(
        {
            plat_fault_add_first(skip_divide);
            plat_fault_add_first(veh_handler);  // in front of the fixer
            for (int i = 0; i < 5; i++) divide(7, 0);
            fprintf(stderr, "five divisions done\n");
            plat_exit_now(9);
        },
        testing::ExitedWithCode(9),
        AllOf(HasSubstr("[CRASH] Exception 0xC0000094 at RIP=0x"), HasSubstr("  Xbox regs: eax="),
              HasSubstr("five divisions done"),
              testing::Truly([](const std::string& s) { return count_of(s, "[CRASH] Exception") == 4; })));
}

}  // namespace
