// The entry point, the game thread's start, the kernel fix-up, the boot to
// the dashboard and the initialiser walks, with recording fakes around them.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "runtime/startup_failure.h"
#include "runtime/vavodo.h"
#include "support/expected_report.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

class GameStart : public GuestCodeTest {
protected:
    // The boot routine leaves a note for the way out; no later test may find it.
    void TearDown() override {
        runtime_clear_startup_failure();
        GuestCodeTest::TearDown();
    }
};

// The certificate is planted here, 0x400 bytes into an image based at 0x00010000, and is found
// through the pointer at 0x00010118.
constexpr uint32_t kCertificateAt = 0x00010400;

// --- the initialiser walks -------------------------------------------------------

// Fake routines reached through table entries: code addresses where no
// routine lies.
constexpr uint32_t kFakeCode[] = {0x0016FF10, 0x0016FF20, 0x0016FF30, 0x0016FF40, 0x0016FF50, 0x0016FF60};

// One call seen during a walk. The return address tells which of the walking loops made it, and
// the equality operator lets a whole sequence be compared at once.
struct WalkCall {
    uint32_t entry, ra;
    bool operator==(const WalkCall&) const = default;
};

TEST_F(GameStart, WalksSkipEmptyEntriesAndCallTheRestInOrder) {
    std::vector<WalkCall> seen;
    // The fakes are kept alive for the whole test, since the table entries lead to their
    // addresses. They share one list, which is what makes the order across different routines
    // visible.
    std::vector<std::unique_ptr<FakeFn>> fakes;
    for (uint32_t code : kFakeCode) {
        fakes.push_back(std::make_unique<FakeFn>(code, 0));
        // The address is captured by value because the loop variable is gone by the time the
        // routine runs.
        fakes.back()->body([&seen, code](const FakeCall& call) { seen.push_back({code, call.ra}); });
    }
    const uint32_t a = kFakeCode[0], b = kFakeCode[1], c = kFakeCode[2], d = kFakeCode[3], e = kFakeCode[4],
                   setup = kFakeCode[5];
    // Three words from 0x0018B6E0 end at 0x0018B6EC, the first word outside the table. The empty
    // middle slot must be passed over without ending the walk.
    ImagePlanter().words(0x0018B6E0, {a, 0, b});               // first table: 3 slots
    ImagePlanter().words(0x0018D184, {0xFFFFFFFF, c, 0, d, 0});  // second: 5 slots
    ImagePlanter().u32(0x0018B6F0, e).u32(0x0018B6F4, 0xFFFFFFFF).u32(0x0018D17C, a);  // third: first and last
    // Each word just past a table holds a callable address, so a walk that goes one slot too far
    // adds an extra call of b to the list.
    ImagePlanter().u32(0x0018B6EC, b).u32(0x0018D198, b).u32(0x0018D180, b);  // the end words are never called
    GuestCall(0x000FEE03).pops(0).result(Result::Eax).run();
    EXPECT_EQ(seen, (std::vector<WalkCall>{{a, 0x000FEE22}, {b, 0x000FEE22}}));
    seen.clear();
    // This single pointer is called before the two tables of the second walk, from a call site of
    // its own.
    ImagePlanter().u32(0x001D86B0, setup);
    GuestCall(0x000FEDAB).pops(0).result(Result::Eax).run();
    EXPECT_EQ(seen, (std::vector<WalkCall>{{setup, 0x000FEDB6}, {c, 0x000FEDD5}, {d, 0x000FEDD5},
                                           {e, 0x000FEDF9}, {a, 0x000FEDF9}}));
}

// The walk hands on eax from the last routine it called, even when an empty slot follows. With no
// entry to call the result is 0.
TEST_F(GameStart, WalkResultIsTheLastRoutinesEax) {
    FakeFn last(kFakeCode[0], 0);
    last.returns_eax(0x1234);
    ImagePlanter().words(0x0018B6E0, {0, kFakeCode[0], 0});
    EXPECT_EQ(GuestCall(0x000FEE03).pops(0).result(Result::Eax).run().eax, 0x1234u);
    ImagePlanter().words(0x0018B6E0, {0, 0, 0});
    EXPECT_EQ(GuestCall(0x000FEE03).pops(0).result(Result::Eax).run().eax, 0u);
}

TEST_F(GameStart, StaticInitialisersWithoutTranslationAreCountedInOneLine) {
    FakeFn known(kFakeCode[0], 0);
    // Addresses in the initialisers' stretch that the table does not name
    // and whose bytes hold no initialiser: more than the line shows.
    std::vector<uint32_t> unknown;
    // Addresses 0x10 apart, from 0x00108940 to 0x00108AD0. There are 26 of them so that the
    // report, which shows 24, has to be cut short.
    for (uint32_t i = 0; i < 26; i++) unknown.push_back(0x00108940 + 0x10 * i);
    // The slot moves on by four bytes for each entry: one known routine, the 26 unknown ones, a
    // real initialiser and the known routine again, 29 in all.
    uint32_t slot = 0x0018B6F0;
    ImagePlanter().u32(slot, kFakeCode[0]);
    for (uint32_t u : unknown) ImagePlanter().u32(slot += 4, u);
    ImagePlanter().u32(slot += 4, 0x00108840);  // a real one
    ImagePlanter().u32(slot += 4, kFakeCode[0]);
    // The real initialiser turns the 2.5 planted below into 5.0 at this address; clearing the word
    // first makes sure the value comes from this run.
    wr32(0x001D9968, 0);
    ImagePlanter().f32(0x001701A0, 2.5f);
    testing::internal::CaptureStderr();
    GuestCall(0x000FEDAB).pops(0).result(Result::Eax).run();
    const std::string err = testing::internal::GetCapturedStderr();
    // The same fake stands before and after the unknown entries, so two calls prove that the walk
    // got past them.
    EXPECT_EQ(known.calls.size(), 2u);
    EXPECT_EQ(rdf(0x001D9968), 5.0f) << "a translated initialiser runs";
    std::string shown;
    // The expected text is built from the first 24 addresses in table order; the report then ends
    // in an ellipsis. The three translated entries are the two uses of the fake and the real
    // initialiser.
    for (size_t i = 0; i < 24; i++) {
        char one[48];
        snprintf(one, sizeof one, " 0x%08X (matches no form at +0x0)", unknown[i]);
        shown += one;
    }
    EXPECT_NE(err.find("[BOOT] 29 static initialisers: 3 translated, 0 derived from the image, 26 have no "
                       "translation; their constants keep the image's values:" + shown + " ...\n"),
              std::string::npos)
        << err;
    EXPECT_EQ(err.find("[ICALL]"), std::string::npos) << "no miss report per entry: " << err;
}

// In the first table an unknown entry gets its own failure report instead of the summary line, and
// the routine after it must still run.
TEST_F(GameStart, UnresolvedEntriesOfTheFirstTablesAreReportedAndTheWalkGoesOn) {
    FakeFn after(kFakeCode[1], 0);
    ImagePlanter().words(0x0018B6E0, {0x00108940, kFakeCode[1], 0});
    ExpectedReport unresolved("[ICALL] Failed to resolve VA 0x00108940");
    testing::internal::CaptureStderr();
    GuestCall(0x000FEE03).pops(0).result(Result::Eax).run();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(after.calls.size(), 1u);
    EXPECT_NE(err.find("00108940"), std::string::npos) << err;
}

// --- boot to the dashboard -------------------------------------------------------------

TEST_F(GameStart, BootRecordHoldsTheReasonAndZerosOtherwise) {
    // The title's number is at +8 of the certificate. Any value but the dashboard's, used in the
    // next test, should lead to a launch.
    ImagePlanter().u32(0x00010118, kCertificateAt).u32(kCertificateAt + 8, 0x4D470001);
    // Stale stack contents where the record will lie.
    for (uint32_t a = g_esp - 0x1000; a < g_esp; a += 4) wr32(a, 0xCCCCCCCC);
    FakeFn launch(0x000F8B9B, 8);
    launch.returns_eax(0x77);
    std::vector<uint8_t> record;
    // The record is copied byte by byte during the call, while the frame that holds it is still in
    // use.
    launch.body([&](const FakeCall& call) {
        EXPECT_EQ(call.arg(0), 0u);
        for (uint32_t k = 0; k < 3072; k++) record.push_back(rd8(call.arg(1) + k));
    });
    // The reason 2 goes into the first word, and the other two arguments go to offsets 8 and 12,
    // with a zero word between. The launch routine's eax, 0x77, comes back as the result.
    GuestCallResult r = GuestCall(0x000FE309).args({2, 0x54, 0x10}).pops(12).result(Result::Eax).run();
    EXPECT_EQ(r.eax, 0x77u);
    ASSERT_EQ(launch.calls.size(), 1u);
    EXPECT_EQ(launch.calls[0].ra, 0x000FE360u);
    ASSERT_EQ(record.size(), 3072u);
    const uint8_t head[16] = {2, 0, 0, 0, 0, 0, 0, 0, 0x54, 0, 0, 0, 0x10, 0, 0, 0};
    // An assertion, so that the first wrong byte ends the test instead of up to 3072 of them being
    // reported.
    for (uint32_t k = 0; k < 3072; k++) ASSERT_EQ(record[k], k < 16 ? head[k] : 0) << k;
}

// With the dashboard's own title number there is nothing to launch, so the routine calls the
// firmware through the slot at 0x0016FFD8 with the value 4.
TEST_F(GameStart, TheDashboardItselfReturnsToTheFirmware) {
    ImagePlanter().u32(0x00010118, kCertificateAt).u32(kCertificateAt + 8, 0xFFFE0000);
    ImagePlanter().u32(0x0016FFD8, kFakeCode[2]);
    FakeFn firmware(kFakeCode[2], 4);
    FakeFn launch(0x000F8B9B, 8);
    GuestCall(0x000FE309).args({1, 1, 0}).pops(12).result(Result::Eax).run();
    ASSERT_EQ(firmware.calls.size(), 1u);
    EXPECT_EQ(firmware.calls[0].arg(0), 4u);
    EXPECT_EQ(firmware.calls[0].ra, 0x000FE36Du);
    EXPECT_TRUE(launch.calls.empty());
}

// --- the kernel fix-up ---------------------------------------------------------

constexpr uint32_t kHardwareInfo = 0x00200000, kKernelVersion = 0x00200010;

// The build and the hardware flags are the inputs; the address is the kernel word that should be
// patched, or 0 when the pair calls for no change.
struct FixUpCase {
    uint16_t build;
    uint32_t flags;
    uint32_t address;  // 0: none selected
};

// Bit 1 of the flags picks between two addresses for one build: 0xD and 0xF differ in that bit
// alone and choose different words for build 4817. Build 4034 has an address just for the clear
// bit, and 5849 has none.
TEST_F(GameStart, KernelFixUpSelectsByBuildAndHardwareFlag) {
    const FixUpCase cases[] = {
        {5849, 0, 0},           {5849, 2, 0},           {3944, 0, 0x8002ABBA}, {3944, 2, 0x80039749},
        {4034, 0, 0x8002AB88},  {4034, 2, 0},           {4039, 0, 0x8002AB98}, {4039, 2, 0x800398CD},
        {4817, 0xD, 0x800299A0}, {4817, 0xF, 0x8003838F},
    };
    // The image reaches both structures through pointers, so they can lie in ordinary test memory.
    // The two kernel routines are likewise replaced by planting fake code addresses in their
    // slots.
    ImagePlanter().u32(0x001700E0, kHardwareInfo).u32(0x00170100, kKernelVersion);
    ImagePlanter().u32(0x0016FFC0, kFakeCode[0]).u32(0x0016FFB8, kFakeCode[1]);
    for (const FixUpCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.build << " flags " << c.flags);
        FakeFn query(kFakeCode[0], 4), protect(kFakeCode[1], 12);
        query.returns_eax(0x40);
        // The build is the 16-bit field at +4 of the version structure.
        ImagePlanter().u32(kHardwareInfo, c.flags).u16(kKernelVersion + 4, c.build);
        // The pattern the routine looks for before it patches; afterwards the top byte must have
        // gone from 0x20 to 0x28 with the rest unchanged.
        if (c.address) wr32(c.address, 0x20C5048D);
        testing::internal::CaptureStderr();
        GuestCallResult r = GuestCall(0x000FEE2C).pops(0).result(Result::Regs).run();
        const std::string err = testing::internal::GetCapturedStderr();
        if (c.address == 0) {
            EXPECT_TRUE(query.calls.empty() && protect.calls.empty());
            // The registers left behind on the way out without a patch. Flags of 0 give eax 1 and
            // flags of 2 give 0; ecx is the build less 4817, so 5849 gives 1032 and 4034 wraps to
            // 0xFFFFFCF1.
            EXPECT_EQ(r.eax, ((c.flags >> 1) & 0x7FFFFF01) ^ 1);
            EXPECT_EQ(r.ecx, uint32_t{c.build} - 4817);
            continue;
        }
        EXPECT_EQ(rd32(c.address), 0x28C5048Du);
        ASSERT_EQ(query.calls.size(), 1u);
        EXPECT_EQ(query.calls[0].arg(0), c.address);
        EXPECT_EQ(query.calls[0].ra, 0x000FEEAEu);
        ASSERT_EQ(protect.calls.size(), 2u);
        // The word is first made writable (4), and after the patch the protection that the query
        // reported, here 0x40, is put back.
        EXPECT_EQ(protect.calls[0].args, (std::vector<uint32_t>{c.address, 4, 4}));
        EXPECT_EQ(protect.calls[0].ra, 0x000FEEBDu);
        EXPECT_EQ(protect.calls[1].args, (std::vector<uint32_t>{c.address, 4, 0x40}));
        EXPECT_EQ(protect.calls[1].ra, 0x000FEECBu);
        EXPECT_NE(err.find("`cli` at 0x000FEEBD"), std::string::npos) << err;
        EXPECT_NE(err.find("`sti` at 0x000FEEC4"), std::string::npos) << err;
        // Another pattern there: no change, no call.
        FakeFn query2(kFakeCode[0], 4);
        // This differs from the pattern by one in the lowest byte, which is enough to leave the
        // word alone. The whole word has to match, not just the byte that is patched.
        wr32(c.address, 0x20C5048E);
        GuestCall(0x000FEE2C).pops(0).result(Result::Regs).run();
        EXPECT_TRUE(query2.calls.empty());
        EXPECT_EQ(rd32(c.address), 0x20C5048Eu);
    }
}

// --- the game thread's start --------------------------------------------------------

TEST_F(GameStart, ThreadStartRunsTheStepsThenMainThenBoots) {
    std::vector<std::string> order;
    // Builds a fake that writes its name to the shared list. The caller must keep the returned
    // pointer, because the replacement lasts as long as the object does.
    auto step = [&](uint32_t address, uint32_t pops, const char* name) {
        auto f = std::make_unique<FakeFn>(address, pops);
        f->body([&order, name](const FakeCall&) { order.push_back(name); });
        return f;
    };
    auto fixup = step(0x000FEE2C, 0, "fix-up"), init = step(0x000FE45D, 0, "process");
    auto first = step(0x000FEE03, 0, "first"), rest = step(0x000FEDAB, 0, "tables");
    auto main_fn = step(0x000DFE40, 0, "main");
    // The routine pops nothing itself, so the number of arguments to record cannot be taken from
    // the pop count and is given here.
    main_fn->args(3);
    auto boot = step(0x000FE309, 12, "boot");
    ImagePlanter().u32(g_fs_base + 0x20, 0x00300000);  // a processor block naming no debug monitor
    // The thread's own argument does not reach main, which gets three zeros. When main returns,
    // the thread boots to the dashboard and would end with 0.
    GuestCallResult r = GuestCall(0x000FB6A9).args({0x5A5A}).pops(4).result(Result::Eax).run();
    EXPECT_EQ(r.eax, 0u);
    EXPECT_EQ(order, (std::vector<std::string>{"fix-up", "process", "first", "tables", "main", "boot"}));
    EXPECT_EQ(fixup->calls[0].ra, 0x000FB6AEu);
    EXPECT_EQ(init->calls[0].ra, 0x000FB6B3u);
    EXPECT_EQ(first->calls[0].ra, 0x000FB6FAu);
    EXPECT_EQ(rest->calls[0].ra, 0x000FB6FFu);
    EXPECT_EQ(main_fn->calls[0].ra, 0x000FB70Au);
    EXPECT_EQ(main_fn->calls[0].args, (std::vector<uint32_t>{0, 0, 0}));
    EXPECT_EQ(boot->calls[0].ra, 0x000FB718u);
    EXPECT_EQ(boot->calls[0].args, (std::vector<uint32_t>{1, 1, 0}));
}

// The monitor is found at +0x250 of the block at fs:[0x20], and its word at +0x24 points to the
// notice that is filled in. The fakes have no effect of their own, so what the notice holds comes
// from the thread start itself.
TEST_F(GameStart, ThreadStartTellsTheDebugMonitor) {
    FakeFn fixup(0x000FEE2C, 0), init(0x000FE45D, 0), first(0x000FEE03, 0), rest(0x000FEDAB, 0),
        main_fn(0x000DFE40, 0), boot(0x000FE309, 12);
    const uint32_t block = 0x00300000, monitor = 0x00300400, notice = 0x00300800, thread = 0x00300C00,
                   array = 0x00301000;
    ImagePlanter().u32(g_fs_base + 0x20, block).u32(block + 0x250, monitor).u32(monitor + 0x24, notice);
    ImagePlanter().u32(g_fs_base + 0x28, thread).u32(thread + 0x28, 0x1000).u32(g_fs_base + 4, array);
    // With a TLS index of 3 the entry is at array + 12. The notice gets that entry less the
    // thread's word at +0x28, plus 4: 0x5000 - 0x1000 + 4 = 0x4004.
    ImagePlanter().u32(0x008D69B8, 3).u32(array + 12, 0x5000);
    GuestCall(0x000FB6A9).args({0}).pops(4).result(Result::Eax).run();
    EXPECT_EQ(rd8(notice), 1u);
    EXPECT_EQ(rd32(notice + 4), 0x5000u - 0x1000u + 4u);
}

// --- the entry point --------------------------------------------------------------------

struct EntryCase {
    const char* what;
    // The size planted in the certificate and the one that must be there afterwards; they differ
    // just where the planted size runs past the headers.
    uint32_t certificate_size, expected_size;
    uint32_t zero_fill, template_start, template_end;
    uint32_t tls_size;
    // The TLS index is negative: it is the size in words counted downwards, so a size of 4 gives
    // -1.
    int32_t index;
    uint32_t handle;
};

// The entry point first limits the certificate size, then works out the TLS size and index, and
// then creates the game thread. If that fails it boots to the dashboard instead.
TEST_F(GameStart, EntryPointSizesTlsAndStartsTheGameThread) {
    // Headers end 0x600 bytes into the image: the certificate may span to there.
    const uint32_t limit = 0x00010600 - kCertificateAt;
    // The limit is 0x200, so a size of 0x201 is cut to it. In the second case 0x100 template bytes
    // and 0x23 zero bytes make 0x123, rounded up to 0x130 with 4 added: 0x134. That is 77 words,
    // hence the index -77.
    const EntryCase cases[] = {
        {"size past the headers is cut", limit + 1, limit, 0, 0x00184000, 0x00184000, 4, -1, 0xBEEF0001},
        {"smaller size kept", 0x1D0, 0x1D0, 0x23, 0x00184000, 0x00184100, 0x134, -77, 0xBEEF0001},
        {"thread creation fails", 0x1D0, 0x1D0, 0, 0x00184000, 0x00184000, 4, -1, 0},
    };
    for (const EntryCase& c : cases) {
        SCOPED_TRACE(c.what);
        ImagePlanter().u32(0x00010108, 0x600).u32(0x00010118, kCertificateAt).u32(kCertificateAt, c.certificate_size);
        ImagePlanter().u32(0x00184EDC, c.template_start).u32(0x00184EE0, c.template_end);
        // The last address planted here is where the TLS index goes. The routine stores the index
        // through it and leaves the same address in ecx.
        ImagePlanter().u32(0x00184EEC, c.zero_fill).u32(0x00184EE4, 0x008D69B8);
        FakeFn create(0x000F9F56, 24), boot(0x000FE309, 12), close(0x000F9C1D, 4);
        create.returns_eax(c.handle);
        close.returns_eax(1);
        GuestCallResult r = GuestCall(0x000FB71D).pops(0).result(Result::Eax).run();
        EXPECT_EQ(r.eax, 1u);
        EXPECT_EQ(r.ecx, 0x008D69B8u);
        EXPECT_EQ(rd32(kCertificateAt), c.expected_size);
        EXPECT_EQ(rd32(0x008D91E0), c.tls_size);
        EXPECT_EQ(static_cast<int32_t>(rd32(0x008D69B8)), c.index);
        ASSERT_EQ(create.calls.size(), 1u);
        // The third of the six arguments is the start routine, the same address the game thread
        // tests above call directly.
        EXPECT_EQ(create.calls[0].args, (std::vector<uint32_t>{0, 0, 0x000FB6A9, 0, 0, 0}));
        EXPECT_EQ(create.calls[0].ra, 0x000FB776u);
        EXPECT_EQ(boot.calls.size(), c.handle == 0 ? 1u : 0u);
        if (c.handle == 0) {
            EXPECT_EQ(boot.calls[0].args, (std::vector<uint32_t>{1, 1, 0}));
            EXPECT_EQ(boot.calls[0].ra, 0x000FB786u);
        }
        // The close call is made in every case, even with the zero handle of a failed creation,
        // because the fake boot routine returns and the entry point carries on.
        ASSERT_EQ(close.calls.size(), 1u);
        EXPECT_EQ(close.calls[0].arg(0), c.handle);
        EXPECT_EQ(close.calls[0].ra, 0x000FB78Cu);
    }
}

}  // namespace
