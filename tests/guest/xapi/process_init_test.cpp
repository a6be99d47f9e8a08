// Process initialisation with a recording fake for every step it calls:
// which failure boots with which arguments, which flags skip which steps,
// and the launch data page.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "runtime/icall_record.h"
#include "runtime/vavodo.h"
#include "support/expected_report.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Runs the guest's process initialisation with its steps replaced by fakes that append their names
// to a log, so a test can compare the exact order of steps. SetUp plants the header, certificate
// and slots the routine reads, an Outcome chooses what each step answers, and fake_steps installs
// the fakes. A test that loops must call fake_steps again and clear the log for each case. The
// last two tests enter the code elsewhere: inside the routine's body, and at the volume check
// itself.
constexpr uint32_t kCertificateAt = 0x00010400, kHardwareInfo = 0x00200000, kLaunchVariable = 0x00200010,
                   kLaunchPage = 0x00201000;
// Addresses for the steps reached through a pointer in memory; SetUp stores them in the slots and
// fake_steps puts fakes there.
constexpr uint32_t kLinkCode = 0x0016FF10, kFreeCode = 0x0016FF20, kTableCode = 0x0016FF30;

// The defaults describe a run in which nothing fails. Success differs by step: a non-null heap, a
// status of 0, but 1 for the utility drive.
struct Outcome {
    uint32_t heap = 0x00A00000;
    uint32_t volume = 0, link = 0, drives = 0, utility = 1, limit = 0;
};

class ProcessInit : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        ImagePlanter().u32(0x00010118, kCertificateAt).u32(kCertificateAt + 8, 0x4D470001);
        // The word at offset 0xA4 is weighed against the limit step's answer: with 5 here, an
        // answer of 5 passes and 6 boots. The next two words become the third and fourth arguments
        // of heap creation.
        ImagePlanter().u32(kCertificateAt + 0xA4, 5).u32(0x00010134, 0x100000).u32(0x00010138, 0x4000);
        ImagePlanter().u32(0x001700E0, kHardwareInfo).u32(kHardwareInfo, 0);
        ImagePlanter().u32(0x00170090, kLinkCode).u32(0x0016FFBC, kFreeCode).u32(0x0016FFD0, kLaunchVariable);
        ImagePlanter().u32(0x0018D1B4, kTableCode);
    }
    // Fakes for every step; `log` names them in call order.
    void fake_steps(const Outcome& o) {
        // The old fakes must go before new ones take the same addresses. The raw pointers kept
        // below are stale from here until they are assigned again.
        fakes_.clear();
        auto add = [this](uint32_t address, uint32_t pops, uint32_t eax, const char* name) {
            // Each fake is held by pointer, so its address stays valid when the vector grows.
            auto f = std::make_unique<FakeFn>(address, pops);
            f->returns_eax(eax).body([this, name](const FakeCall&) { log.push_back(name); });
            FakeFn* raw = f.get();
            fakes_.push_back(std::move(f));
            return raw;
        };
        add(0x000FEEFC, 0, 0, "timer");
        heap = add(0x000FC8AE, 24, o.heap, "heap");
        add(0x000FE44C, 4, o.volume, "volume");
        add(kLinkCode, 8, o.link, "dvd");
        drives = add(0x000FE2B4, 8, o.drives, "drives");
        utility = add(0x000FA3C2, 4, o.utility, "utility");
        add(0x000FA6E9, 0, o.limit, "limit");
        table = add(kTableCode, 0, 0, "table");
        free_page = add(kFreeCode, 4, 0, "free");
        // The fake boot returns to its caller, which lets a test see whether the routine stops or
        // carries on afterwards.
        boot = add(0x000FE309, 12, 0, "boot");
    }
    std::vector<std::string> log;
    FakeFn *heap = nullptr, *drives = nullptr, *utility = nullptr, *table = nullptr, *free_page = nullptr,
           *boot = nullptr;

private:
    std::vector<std::unique_ptr<FakeFn>> fakes_;
};

struct FailureCase {
    const char* what;
    Outcome outcome;
    std::vector<uint32_t> boot;  // empty: no boot
    // Tells two call sites apart: 0x000FE514 ends the routine, while 0x000FE584, used for the
    // utility drive, goes on to the limit and table steps.
    uint32_t boot_ra;
    std::vector<std::string> steps;
};

TEST_F(ProcessInit, EachFailureBootsWithItsArguments) {
    const std::vector<std::string> all = {"timer", "heap", "volume", "dvd", "drives", "utility", "limit", "table"};
    // Two statuses get special treatment. 0xC0000035, a name that already exists, counts as
    // success for the DVD link, and 0xC000007F, a full disk, boots with 2, 0x54, 0x10 where
    // another data-drive failure gives 1, 2, 0.
    const FailureCase cases[] = {
        {"all steps succeed", {}, {}, 0, all},
        {"heap creation", {.heap = 0}, {1, 1, 0}, 0x000FE514, {"timer", "heap", "boot"}},
        {"hard-disk volume", {.volume = 0xC000014F}, {1, 2, 0}, 0x000FE514, {"timer", "heap", "volume", "boot"}},
        {"DVD link", {.link = 0xC0000034}, {1, 1, 0}, 0x000FE514, {"timer", "heap", "volume", "dvd", "boot"}},
        {"DVD link exists already", {.link = 0xC0000035}, {}, 0, all},
        {"data drives full", {.drives = 0xC000007F}, {2, 0x54, 0x10}, 0x000FE514,
         {"timer", "heap", "volume", "dvd", "drives", "boot"}},
        {"data drives", {.drives = 0xC0000022}, {1, 2, 0}, 0x000FE514,
         {"timer", "heap", "volume", "dvd", "drives", "boot"}},
        {"utility drive, then on", {.utility = 0}, {1, 2, 0}, 0x000FE584,
         {"timer", "heap", "volume", "dvd", "drives", "utility", "boot", "limit", "table"}},
        {"parental-control limit", {.limit = 6}, {1, 4, 5}, 0x000FE514,
         {"timer", "heap", "volume", "dvd", "drives", "utility", "limit", "boot"}},
        {"rating at the limit", {.limit = 5}, {}, 0, all},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The heap word starts as 0xDEAD so that the store is visible even when creation fails and
        // 0 is written.
        ImagePlanter().u32(0x00010124, 3).u32(0x008D91D0, 0xDEAD);  // mount and format the utility drive
        fake_steps(c.outcome);
        GuestCallResult r = GuestCall(0x000FE45D).pops(0).result(Result::Eax).run();
        (void)r;
        EXPECT_EQ(log, c.steps);
        EXPECT_EQ(rd32(0x008D91D0), c.outcome.heap);
        ASSERT_EQ(boot->calls.size(), c.boot.empty() ? 0u : 1u);
        if (!c.boot.empty()) {
            EXPECT_EQ(boot->calls[0].args, c.boot);
            EXPECT_EQ(boot->calls[0].ra, c.boot_ra);
        }
        log.clear();
    }
}

TEST_F(ProcessInit, HeapParametersAndDriveArguments) {
    ImagePlanter().u32(0x00010124, 1);
    fake_steps({});
    std::vector<uint32_t> record;
    // The parameter record has to be read while the call is in progress, as its memory may be
    // reused once the routine moves on. This body replaces the logging one.
    heap->body([&](const FakeCall& call) {
        for (uint32_t k = 0; k < 48; k += 4) record.push_back(rd32(call.arg(5) + k));
    });
    GuestCall(0x000FE45D).pops(0).result(Result::Eax).run();
    ASSERT_EQ(heap->calls.size(), 1u);
    // The record's address is compared with itself, so any address is accepted. The 2 is the flag
    // for a growable heap, followed by the two sizes planted in SetUp.
    EXPECT_EQ(heap->calls[0].args, (std::vector<uint32_t>{2, 0, 0x100000, 0x4000, 0, heap->calls[0].arg(5)}));
    EXPECT_EQ(heap->calls[0].ra, 0x000FE49Cu);
    // Twelve words make the 48 bytes that the first word gives as the size; the others must be
    // zero.
    std::vector<uint32_t> want(12, 0);
    want[0] = 48;
    EXPECT_EQ(record, want);
    EXPECT_EQ(drives->calls[0].args, (std::vector<uint32_t>{0x4D470001, kCertificateAt + 0x0C}));
    EXPECT_EQ(utility->calls[0].args, (std::vector<uint32_t>{0}));  // bit 1 clear: no format
    EXPECT_EQ(table->calls[0].ra, 0x000FE5EAu);
}

struct FlagCase {
    uint32_t init_flags, hardware_flags;
    std::vector<std::string> steps;
};

TEST_F(ProcessInit, FlagsSkipTheirSteps) {
    // Bit 0 asks for the utility drive. Bit 3 skips the volume, the data drives and the utility
    // drive, even with bit 0 set as in 0x09; bit 4 skips just the data drives. Hardware flag 8
    // drops the DVD link.
    const FlagCase cases[] = {
        {0x01, 0, {"timer", "heap", "volume", "dvd", "drives", "utility", "limit", "table"}},
        {0x00, 0, {"timer", "heap", "volume", "dvd", "drives", "limit", "table"}},
        {0x09, 0, {"timer", "heap", "dvd", "limit", "table"}},
        {0x11, 0, {"timer", "heap", "volume", "dvd", "utility", "limit", "table"}},
        {0x01, 8, {"timer", "heap", "volume", "drives", "utility", "limit", "table"}},
    };
    for (const FlagCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "flags " << c.init_flags << " hardware " << c.hardware_flags);
        ImagePlanter().u32(0x00010124, c.init_flags).u32(kHardwareInfo, c.hardware_flags);
        fake_steps({});
        GuestCall(0x000FE45D).pops(0).result(Result::Eax).run();
        EXPECT_EQ(log, c.steps);
        log.clear();
    }
}

struct PageCase {
    const char* what;
    uint32_t type, saved_flag, saved_type;
    uint32_t after_type;
    bool released;
};

TEST_F(ProcessInit, LaunchPageIsSettledAndReleasedWhenMarked) {
    // When the saved flag is set, the saved type replaces the page's type first, and the result
    // decides: 0xFFFFFFFF releases the page. So type 2 with a saved 0xFFFFFFFF is released, while
    // type 1 with a saved 3 is kept as 3.
    const PageCase cases[] = {
        {"kept", 1, 0, 0xFFFFFFFF, 1, false},
        {"saved type taken", 1, 1, 3, 3, false},
        {"marked page released", 0xFFFFFFFF, 0, 0, 0xFFFFFFFF, true},
        {"saved type marks it", 2, 1, 0xFFFFFFFF, 0xFFFFFFFF, true},
    };
    for (const PageCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Planted again for each case, since a release sets the variable to 0.
        ImagePlanter().u32(kLaunchVariable, kLaunchPage).u32(kLaunchPage, c.type);
        // Only bit 0 is the flag. The other seven are set on purpose, so a routine testing the
        // whole byte would fail the cases with flag 0.
        ImagePlanter().u8(kLaunchPage + 0x214, static_cast<uint8_t>(c.saved_flag | 0xFE)).u32(kLaunchPage + 0x218,
                                                                                            c.saved_type);
        fake_steps({});
        GuestCall(0x000FE45D).pops(0).result(Result::Eax).run();
        // Readable even after a release, because the fake free leaves the memory as it was.
        EXPECT_EQ(rd32(kLaunchPage), c.after_type);
        EXPECT_EQ(rd32(kLaunchVariable), c.released ? 0u : kLaunchPage);
        ASSERT_EQ(free_page->calls.size(), c.released ? 1u : 0u);
        if (c.released) {
            EXPECT_EQ(free_page->calls[0].arg(0), kLaunchPage);
            EXPECT_EQ(free_page->calls[0].ra, 0x000FE611u);
        }
        log.clear();
    }
}

// Only 0 is skipped in the library's own table: 0xFFFFFFFF goes to the
// indirect call (which reports it as no code and skips it).
TEST_F(ProcessInit, LibraryTableCallsEveryNonZeroEntry) {
    ImagePlanter().u32(0x00010124, 8);
    uint64_t calls[2] = {};
    uint32_t last[2] = {};
    const uint32_t entries[2] = {0, 0xFFFFFFFF};
    ExpectedReport wild("[ICALL] Failed to resolve VA 0xFFFFFFFF");
    for (int k = 0; k < 2; k++) {
        // Replaces the entry from SetUp, so the table fake is not reached in this test.
        ImagePlanter().u32(0x0018D1B4, entries[k]);
        fake_steps({});
        vavodo_icall_record* record = vavodo_icall_thread_record();
        const uint64_t before = record->count;
        testing::internal::CaptureStderr();
        GuestCall(0x000FE45D).pops(0).result(Result::Eax).run();
        testing::internal::GetCapturedStderr();
        // The count belongs to the thread and keeps growing, so only the difference across one run
        // is meaningful.
        calls[k] = record->count - before;
        // `next` is the slot to be written next, so the latest call is one before it. The mask
        // wraps 0 round to the ring's last slot, which needs a ring size that is a power of two.
        last[k] = record->trace[(record->next - 1) & (VAVODO_ICALL_RING - 1)];
    }
    EXPECT_EQ(calls[1], calls[0] + 1);
    EXPECT_EQ(last[1], 0xFFFFFFFFu);
    EXPECT_NE(last[0], 0u);  // the DVD link through its slot
}

TEST_F(ProcessInit, SecondEntryRunsTheBodyInTheCallersFrame) {
    ImagePlanter().u32(0x00010124, 0);
    // A failed heap gives the shortest path through the body: timer, heap, boot, return.
    fake_steps({.heap = 0});
    // The frame and the saved ebx as the routine's own start leaves them.
    const uint32_t esp = g_esp;
    vavodo_push32(0x000FB6B3);
    vavodo_push32(0x4321);  // the caller's ebp
    const uint32_t frame = g_esp;
    // Pushing order matters, as the body unwinds it in reverse: return address, ebp, 52 bytes of
    // locals, ebx. That is 64 bytes in all, and g_esp must be back at its start when the body
    // returns.
    g_esp -= 52;
    vavodo_push32(0x1111);  // the caller's ebx
    g_seh_ebp = frame;
    // Differs from the pushed 0x1111, so the check below proves that ebx is restored from the
    // stack and not merely left alone.
    g_ebx = 0x2222;
    vavodo_lookup(0x000FE464)();
    EXPECT_EQ(g_esp, esp);
    EXPECT_EQ(g_ebx, 0x1111u);
    EXPECT_EQ(g_ebp, 0x4321u);
    ASSERT_EQ(boot->calls.size(), 1u);
    EXPECT_EQ(boot->calls[0].args, (std::vector<uint32_t>{1, 1, 0}));
}

TEST_F(ProcessInit, VolumeCheckAsksFor16KClusters) {
    // fake_steps is not used here: its volume fake would sit at 0x000FE44C, the very routine under
    // test. That routine adds 0x4000, or 16384, as second argument and passes the status back
    // unchanged.
    FakeFn check(0x000FDE21, 8);
    check.returns_eax(0xC000014F);
    EXPECT_EQ(GuestCall(0x000FE44C).args({0x001D80F8}).pops(4).result(Result::Eax).run().eax, 0xC000014Fu);
    ASSERT_EQ(check.calls.size(), 1u);
    EXPECT_EQ(check.calls[0].args, (std::vector<uint32_t>{0x001D80F8, 0x4000}));
    EXPECT_EQ(check.calls[0].ra, 0x000FE45Au);
}

}  // namespace
