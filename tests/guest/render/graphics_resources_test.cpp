// Graphics resources: registration by type (each type bit alone, the index
// buffer without the library), the vertex and index buffers with their
// allocators and an exhausted pool, the "xb" check and file registration,
// the loader's calls with its callees faked (names at the buffer's bound,
// files whose texel data lies outside them), the texture records and the
// block holders.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../core/call_order.h"
#include "guest/render/xb_texture.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/guest_snapshot.h"
#include "support/image_planter.h"
#include "support/page_zero.h"

using namespace vavodo_test;
namespace xb = render::xb;

namespace VAVODO_TEST_FILE {

// Runs the guest's resource routines one layer at a time, replacing the layer below with fakes
// that record arguments, return addresses and order. Buffers and files both end in the
// registration by type, which either hands the header to the library or adds the base itself; the
// loader puts a file in memory before registering it, and texture records and block holders wrap
// the result. Fakes answer through g_eax, and their call lists must be cleared when one fake
// serves several passes. Filler values written beforehand tell a word the routine wrote from one
// it left alone.
constexpr uint32_t kRegister = 0x000DFE60, kLibraryRegister = 0x00119110, kProtect = 0x000F8A33;
constexpr uint32_t kPrint = 0x000E3CA0, kCheck = 0x000E2070, kRegisterFile = 0x000E2140, kLoad = 0x000E2480;
constexpr uint32_t kPool = 0x000E6BD0, kSecondArena = 0x000E6D30, kContiguous = 0x000E6F10, kContiguousTop = 0x000E6F90;
constexpr uint32_t kGamePool = 0x000E6B50, kPoolTop = 0x000E6CE0, kBaseCtor = 0x00097A70;
constexpr uint32_t kOpen = 0x000E70D0, kSize = 0x000E70B0, kRead = 0x000E71A0, kClose = 0x000E7170;
constexpr uint32_t kFixUp = 0x00017560, kBundleSetUp = 0x00025740, kBankLoader = 0x0003D560;
constexpr uint32_t kMsgVersion = 0x0017C008, kMsgSignature = 0x0017C024, kMsgReadFailed = 0x0017C058,
                   kMsgNoMemory = 0x0017C06C, kMsgNotOpened = 0x0017C088, kExtension = 0x0017C0A8;

// Ends both captures and joins their text, so a log line is found whichever stream it went to. It
// must follow a capture() call, and a new capture() must wait until this has run, because gtest
// allows one capture of a stream at a time.
std::string captured() {
    return testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
}
void capture() {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
}

// The base constructor, faked as what it does: three words zeroed, eax = this.
struct BaseCtor {
    FakeFn fake{kBaseCtor, 0};
    BaseCtor() {
        // Clearing exactly +0, +4 and +8 matters to the tests below: whatever they find beyond
        // those twelve bytes was written by the routine under test or is still the allocator's
        // filler.
        fake.body([](const FakeCall& c) {
            for (uint32_t k = 0; k < 12; k += 4) wr32(c.ecx + k, 0);
            g_eax = c.ecx;
        });
    }
};

// ---------------------------------------------------------------------------
// Registration by type

class ResourceRegistration : public GuestCodeTest {};

TEST_F(ResourceRegistration, ByTypeEachBitAlone) {
    struct Case {
        const char* name;
        // The type is the three-bit field 0x70000. Values 0, 0x10000, 0x20000 and 0x40000 are
        // registered; a mixture such as 0x30000 leaves the header as it was. Bits 15 and 19 lie
        // just outside the field, so 0x00008000 and 0x00080000 still count as vertex buffers.
        uint32_t common;
        bool library;   // registered through the library
        bool direct;    // index buffer: base added here
    } cases[] = {
        {"vertex buffer", 0x00000000, true, false},
        {"index buffer (bit 16 alone)", 0x00010000, false, true},
        {"push buffer (bit 17 alone)", 0x00020000, true, false},
        {"texture (bit 18 alone)", 0x00040000, true, false},
        {"type 0x30000", 0x00030000, false, false},
        {"type 0x50000", 0x00050000, false, false},
        {"type 0x60000", 0x00060000, false, false},
        {"type 0x70000", 0x00070000, false, false},
        {"bit 19 is no type bit", 0x00080000, true, false},
        {"bit 15 is no type bit", 0x00008000, true, false},
        {"a count in the low bits", 0x0004FFFE, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeFn library(kLibraryRegister, 8);
        uint32_t common_seen = 0;
        const uint32_t header = heap(32) + 4;
        // Reads the header while the library call is in progress. Checking it after the return
        // could not show whether bit 0 was set before or after the call.
        library.body([&](const FakeCall&) { common_seen = rd32(header); });
        wr32(header, c.common);
        // With base 0x20000300 the sum overflows: 0xF0000010 + 0x20000300 wraps to 0x10000310. A
        // sum cut to 28 bits would be 0x00000310, so the index buffer case tells the two apart.
        wr32(header + 4, 0xF0000010);
        for (uint32_t k = 8; k < 20; k += 4) wr32(header + k, 0x5A5A0000 + k);
        const uint32_t base = 0x20000300;
        GuestCall(kRegister).args({base, header}).pops(0).result(Result::None).run();
        const bool registered = c.library || c.direct;
        EXPECT_EQ(rd32(header), registered ? (c.common | 1) : c.common);
        EXPECT_EQ(rd32(header + 4), c.direct ? 0x10000310u : 0xF0000010u) << "all 32 bits of the sum";
        for (uint32_t k = 8; k < 20; k += 4) EXPECT_EQ(rd32(header + k), 0x5A5A0000 + k);
        ASSERT_EQ(library.calls.size(), c.library ? 1u : 0u);
        if (c.library) {
            // The order of arguments turns round: the routine takes (base, header) and passes
            // (header, base) to the library.
            EXPECT_EQ(library.calls[0].args, (std::vector<uint32_t>{header, base}));
            // The recorded return address is the routine's own address plus a small number for the
            // call site, here site 1. The other checks of ra in these tests follow the same
            // scheme, so they pin which call was made and not just its target.
            EXPECT_EQ(library.calls[0].ra, 0x000DFE61u);
            EXPECT_EQ(common_seen, c.common | 1) << "bit 0 set before the library's call";
        }
    }
}

// Through the library's own registration: 28 bits kept but for push buffers.
TEST_F(ResourceRegistration, ThroughTheLibrary) {
    struct Case {
        // 0xF2345600 + 0x100 is 0xF2345700. The vertex buffer and the texture keep the low 28
        // bits, 0x02345700, while the push buffer keeps the whole sum.
        uint32_t common, data;
    } cases[] = {{0x00000002, 0x02345700}, {0x00040000, 0x02345700}, {0x00020000, 0xF2345700}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.common);
        const uint32_t header = heap(20);
        wr32(header, c.common);
        wr32(header + 4, 0x100);
        GuestCall(kRegister).args({0xF2345600, header}).pops(0).result(Result::None).run();
        EXPECT_EQ(rd32(header), c.common | 1);
        EXPECT_EQ(rd32(header + 4), c.data);
    }
}

TEST_F(ResourceRegistration, NullHeaderTraps) {
    EXPECT_PAGE_ZERO_TRAP(GuestCall(kRegister).args({0x1000, 0}).pops(0).result(Result::None).run());
}

// ---------------------------------------------------------------------------
// Vertex and index buffers

class ResourceBuffers : public GuestCodeTest {
protected:
    // The four allocators answer fresh heap blocks unless told to fail.
    struct Pools {
        // Must stay the first member: the four references below are bound to fakes that this
        // object creates, and members are initialised in the order of their declaration.
        CallOrder order;
        FakeFn &pool, &second, &contiguous, &top;
        std::vector<uint32_t> handed;
        // The fakes' bodies capture this, so they read fail_at at the time of each call and a test
        // may set it after construction. For the same reason the object must stay where it was
        // built while the fakes are in use.
        explicit Pools(std::function<uint32_t(uint32_t)> heap)
            : pool(order.fake(kPool, 0)), second(order.fake(kSecondArena, 0)),
              contiguous(order.fake(kContiguous, 0)), top(order.fake(kContiguousTop, 0)) {
            for (FakeFn* f : {&pool, &second, &contiguous, &top}) {
                f->args(2);
                f->body([this, heap](const FakeCall& c) {
                    // handed.size() + 1 is the number of the current request. With fail_at = 2 the
                    // first request gets a block and the second gets 0. The default 0 matches no
                    // request, since the numbers start at 1.
                    g_eax = fail_at == handed.size() + 1 ? 0 : heap(c.arg(0) + 16);
                    // A failed request is recorded too, as 0, so the length of handed counts
                    // requests and its indices stay 0 for the header and 1 for the data.
                    handed.push_back(g_eax);
                });
            }
        }
        size_t fail_at = 0;  // the n-th allocation (from 1) answers 0
    };
};

TEST_F(ResourceBuffers, AllocatorsByArenaAndTheHeader) {
    struct Case {
        const char* name;
        uint32_t routine, arena;
        // The low byte of the arena decides: 0x101 acts as 1 and 0x100 as 0, while 2 takes the
        // ordinary allocators. An index buffer gets header and data from the same allocator; a
        // vertex buffer gets its data from a contiguous one.
        uint32_t header_from, data_from, common;
    } cases[] = {
        {"vertex, arena 0", 0x000DFEC0, 0, kPool, kContiguous, 0x00000001},
        {"vertex, arena 1", 0x000DFEC0, 1, kSecondArena, kContiguousTop, 0x00000001},
        {"vertex, arena 2", 0x000DFEC0, 2, kPool, kContiguous, 0x00000001},
        {"vertex, arena byte 1 of 0x101", 0x000DFEC0, 0x101, kSecondArena, kContiguousTop, 0x00000001},
        {"vertex, arena byte 0 of 0x100", 0x000DFEC0, 0x100, kPool, kContiguous, 0x00000001},
        {"index, arena 0", 0x000DFF20, 0, kPool, kPool, 0x00010001},
        {"index, arena 1", 0x000DFF20, 1, kSecondArena, kSecondArena, 0x00010001},
        {"index, arena 2", 0x000DFF20, 2, kPool, kPool, 0x00010001},
        {"index, arena byte 1 of 0x101", 0x000DFF20, 0x101, kSecondArena, kSecondArena, 0x00010001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pools pools([this](uint32_t n) { return heap(n); });
        FakeFn& library = pools.order.fake(kLibraryRegister, 8);
        const uint32_t out = heap(8);
        wr32(out, 0xDDDDDDDD);
        GuestCall(c.routine).args({0x1234, out, c.arena}).pops(0).result(Result::None).run();
        const bool index = c.routine == 0x000DFF20;
        std::vector<uint32_t> want{c.header_from, c.data_from};
        // A vertex buffer goes on to the library, whereas an index buffer's registration adds the
        // base itself, so two calls are expected there instead of three.
        if (!index) want.push_back(kLibraryRegister);
        EXPECT_EQ(pools.order.addresses(), want);
        ASSERT_EQ(pools.handed.size(), 2u);
        const uint32_t header = pools.handed[0], data = pools.handed[1];
        // The four fakes' calls are merged into one sequence, because which of them served the
        // header and which the data changes from case to case.
        const std::vector<OrderedCall> calls = calls_in_order({&pools.pool, &pools.second, &pools.contiguous, &pools.top});
        ASSERT_EQ(calls.size(), 2u);
        EXPECT_EQ(calls[0].call.args, (std::vector<uint32_t>{20, 16}));
        EXPECT_EQ(calls[1].call.args, (std::vector<uint32_t>{0x1234, 16}));
        const uint32_t first = c.routine + 1;
        // Each allocation has two call sites, one for an arena. For the vertex routine, arena 1
        // gives 0x000DFEC1 and 0x000DFEC3, and arena 0 gives 0x000DFEC2 and 0x000DFEC4.
        EXPECT_EQ(calls[0].call.ra, c.header_from == kSecondArena ? first : first + 1);
        EXPECT_EQ(calls[1].call.ra, c.data_from == kSecondArena || c.data_from == kContiguousTop ? first + 2 : first + 3);
        EXPECT_EQ(rd32(out), header);
        EXPECT_EQ(rd32(header), c.common);
        // The library is a fake that writes nothing, so a vertex buffer's data word keeps the 0 it
        // was created with. For an index buffer the real registration has already added the data
        // address to that 0.
        EXPECT_EQ(rd32(header + 4), index ? data : 0u) << "index buffers take the base here";
        for (uint32_t k = 8; k < 20; k += 4) EXPECT_EQ(rd32(header + k), 0u);
        if (!index) {
            ASSERT_EQ(library.calls.size(), 1u);
            EXPECT_EQ(library.calls[0].args, (std::vector<uint32_t>{header, data}));
        }
    }
}

// The header is registered before its address reaches *out.
TEST_F(ResourceBuffers, OutWrittenAfterTheRegistration) {
    Pools pools([this](uint32_t n) { return heap(n); });
    FakeFn registration(kRegister, 0);
    registration.args(2);
    const uint32_t out = heap(8);
    wr32(out, 0x77);
    uint32_t seen = 0;
    // The word is sampled during the registration. It must still be the planted 0x77, so nobody
    // reading *out can find a header that is not yet registered.
    registration.body([&](const FakeCall&) { seen = rd32(out); });
    GuestCall(0x000DFEC0).args({64, out, 0}).pops(0).result(Result::None).run();
    ASSERT_EQ(registration.calls.size(), 1u);
    // Registration takes the base first, so the second block handed out, the data, comes before
    // the first, the header.
    EXPECT_EQ(registration.calls[0].args, (std::vector<uint32_t>{pools.handed[1], pools.handed[0]}));
    EXPECT_EQ(registration.calls[0].ra, 0x000DFEC5u);
    EXPECT_EQ(seen, 0x77u);
    EXPECT_EQ(rd32(out), pools.handed[0]);
}

// An exhausted pool: *out = 0, nothing registered, nothing written through
// the null header, one line in the log.
TEST_F(ResourceBuffers, ExhaustedPoolLeavesOutZero) {
    struct Case {
        uint32_t routine;
        // Both routines are run with the header's allocation failing and again with the data's. In
        // the second pair a header block exists, but it must be left unwritten and must not reach
        // *out.
        size_t fail_at;
    } cases[] = {{0x000DFEC0, 1}, {0x000DFEC0, 2}, {0x000DFF20, 1}, {0x000DFF20, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.routine << " allocation " << c.fail_at);
        // The once-only log state is cleared so that each pass can look for its own line. The size
        // in that line is decimal: 0x300 is 768.
        vavodo_log_once_reset_for_tests();
        Pools pools([this](uint32_t n) { return heap(n); });
        pools.fail_at = c.fail_at;
        FakeFn registration(kRegister, 0);
        const uint32_t out = heap(8);
        wr32(out, 0xDDDDDDDD);
        capture();
        GuestCall(c.routine).args({0x300, out, 0}).pops(0).result(Result::None).run();
        const std::string log = captured();
        EXPECT_EQ(rd32(out), 0u);
        EXPECT_TRUE(registration.calls.empty());
        // The second allocation is requested even when the first has failed, so the failure is
        // acted upon after both answers are in.
        EXPECT_EQ(pools.handed.size(), 2u) << "both allocations are asked for";
        if (c.fail_at == 2) {
            for (uint32_t k = 0; k < 20; k += 4) EXPECT_EQ(rd32(pools.handed[0] + k), 0u) << "header untouched";
        }
        EXPECT_NE(log.find("[RES] buffer of 768 bytes: pool exhausted"), std::string::npos) << log;
    }
}

TEST_F(ResourceBuffers, NullOutTraps) {
    Pools pools([this](uint32_t n) { return heap(n); });
    FakeFn library(kLibraryRegister, 8);
    // *out is written after the registration, so the allocators and the library call are faked to
    // let the run get as far as that write.
    EXPECT_PAGE_ZERO_TRAP(GuestCall(0x000DFEC0).args({16, 0, 0}).pops(0).result(Result::None).run());
}

// ---------------------------------------------------------------------------
// The "xb" check and the registration of a file

class XbCheck : public GuestCodeTest {
protected:
    uint32_t file(const char* head, uint16_t version) {
        // 80 bytes are enough for the fields the registration reads, the last of which is the word
        // at +64.
        const uint32_t f = heap(80);
        wr8(f, static_cast<uint8_t>(head[0]));
        wr8(f + 1, static_cast<uint8_t>(head[1]));
        wr16(f + 2, version);
        return f;
    }
};

TEST_F(XbCheck, SignatureAndVersion) {
    struct Case {
        const char* head;
        uint16_t version;
        // The signature is tested before the version: "xc" with version 4 reports the signature
        // and prints one message. The version is compared as a full word, so 0x0105 fails although
        // its low byte is 5.
        uint32_t message;  // 0: valid
    } cases[] = {
        {"xb", 5, 0},
        {"xb", 4, kMsgVersion},
        {"xb", 6, kMsgVersion},
        {"xb", 0x0105, kMsgVersion},  // the whole 16-bit word
        {"xc", 5, kMsgSignature},
        {"yb", 5, kMsgSignature},
        {"Xb", 5, kMsgSignature},
        {"bx", 5, kMsgSignature},
        {"xc", 4, kMsgSignature},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.head << "/" << c.version);
        FakeFn print(kPrint, 0);
        // The print leaves a recognisable eax. A refused file must then give 0x12345600, which
        // shows that the answer clears al after the print and leaves the upper 24 bits; a valid
        // file keeps the caller's poison there in the same way.
        print.args(1).returns_eax(0x12345678);
        const uint32_t f = file(c.head, c.version);
        const GuestCallResult r = GuestCall(kCheck).ecx(f).pops(0).result(Result::Al).run();
        if (c.message == 0) {
            EXPECT_EQ(r.eax, (kPoison & ~0xFFu) | 1) << "al only";
            EXPECT_TRUE(print.calls.empty());
        } else {
            EXPECT_EQ(r.eax, 0x12345600u) << "al only";
            ASSERT_EQ(print.calls.size(), 1u);
            EXPECT_EQ(print.calls[0].arg(0), c.message);
            EXPECT_EQ(print.calls[0].ra, c.message == kMsgSignature ? 0x000E2071u : 0x000E2072u);
        }
    }
}

TEST_F(XbCheck, NullFileTraps) {
    EXPECT_PAGE_ZERO_TRAP(GuestCall(kCheck).ecx(0).pops(0).result(Result::Al).run());
}

// The texel data made write-combined from base + offset, the texture header
// registered with the base; a bad header is reported and registered too.
TEST_F(XbCheck, RegistrationOfAFile) {
    for (const bool good : {true, false}) {
        SCOPED_TRACE(good);
        CallOrder order;
        FakeFn& print = order.fake(kPrint, 0).args(1);
        FakeFn& protect = order.fake(kProtect, 12);
        FakeFn& library = order.fake(kLibraryRegister, 8);
        const uint32_t f = file("xb", good ? 5 : 7);
        // The texture header sits at +44 inside the file: its first word carries the type, the
        // next at +48 is the offset of the texel data, and +64 holds the number of bytes.
        wr32(f + 44, 0x00040000);
        wr32(f + 48, 0x80);
        wr32(f + 64, 0x1C0);
        const uint32_t base = 0x02500000;
        const GuestCallResult r = GuestCall(kRegisterFile).args({base, f}).pops(0).result(Result::Al).run();
        // The answer is 1 for the bad version as well, so a caller cannot learn from it that the
        // check failed; only the printed message differs.
        EXPECT_EQ(r.eax & 0xFF, 1u);
        std::vector<uint32_t> want{kProtect, kLibraryRegister};
        if (!good) want.insert(want.begin(), kPrint);
        EXPECT_EQ(order.addresses(), want);
        ASSERT_EQ(protect.calls.size(), 1u);
        // The range starts at 0x02500000 + 0x80 = 0x02500080 and is 0x1C0 bytes long. This call
        // must precede the library's, which in the real run changes the offset word at +48 into an
        // address.
        EXPECT_EQ(protect.calls[0].args, (std::vector<uint32_t>{base + 0x80, 0x1C0, 0x402}));
        EXPECT_EQ(protect.calls[0].ra, 0x000E2142u);
        ASSERT_EQ(library.calls.size(), 1u);
        EXPECT_EQ(library.calls[0].args, (std::vector<uint32_t>{f + 44, base}));
        // The library fake writes nothing, so bit 0 comes from the real registration by type
        // running between the two faked layers.
        EXPECT_EQ(rd32(f + 44), 0x00040001u);
        if (!good) {
            EXPECT_EQ(print.calls[0].arg(0), kMsgVersion);
        }
    }
}

// ---------------------------------------------------------------------------
// Loading by name, the callees faked

class XbLoader : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        // The loader takes the extension from this image string, so names passed to the open end
        // in it. With its terminator it needs five bytes in the name buffer.
        ImagePlanter().cstr(kExtension, ".Qx9");
        print_ = &order_.fake(kPrint, 0).args(2);
        open_ = &order_.fake(kOpen, 0).args(1);
        size_ = &order_.fake(kSize, 0).args(1);
        pool_ = &order_.fake(kPool, 0).args(2);
        read_ = &order_.fake(kRead, 0).args(3);
        close_ = &order_.fake(kClose, 0).args(1);
        register_ = &order_.fake(kRegisterFile, 0).args(2);
        // The name is copied while the open is running, because the loader builds it in a buffer
        // on its own stack and that memory is free again once the loader returns.
        open_->body([this](const FakeCall& c) {
            opened_.push_back(text(c.arg(0)));
            g_eax = slot_;
        });
        size_->body([this](const FakeCall&) { g_eax = file_size_; });
        // block_ changes only when memory is given out; after a refused request it still holds the
        // block of an earlier run.
        pool_->body([this](const FakeCall& c) { g_eax = no_memory_ ? 0 : (block_ = heap(c.arg(0) + 4, 128)); });
        // Copies no more than the loader asked for and no more than the file holds. Only the low
        // byte of the answer is the result: 0xFFFFFF01 is success and 0xFFFFFF00 failure, so a
        // test of all 32 bits would miss the failure.
        read_->body([this](const FakeCall& c) {
            for (uint32_t i = 0; i < contents_.size() && i < c.arg(2); i++) wr8(c.arg(1) + i, contents_[i]);
            g_eax = read_answer_;
        });
        // The argument is a pointer to the slot word, so it is followed during the call; the word
        // may no longer be there after the loader returns.
        close_->body([this](const FakeCall& c) { closed_.push_back(rd32(c.arg(0))); });
        register_->body([](const FakeCall&) { g_eax = 0xFFFFFF01; });
        name_ = heap(512);
        set_name("tex/stone");
    }
    static std::string text(uint32_t a) {
        std::string s;
        while (uint8_t b = rd8(a++)) s += static_cast<char>(b);
        return s;
    }
    void set_name(const std::string& n) { ImagePlanter().cstr(name_, n); }
    // A header with the given offset and count in a file of `size` bytes.
    void file(uint32_t size, uint32_t offset, uint32_t count) {
        file_size_ = size;
        contents_.assign(size, 0x11);
        const uint8_t head[4] = {'x', 'b', 5, 0};
        for (uint32_t i = 0; i < 4 && i < size; i++) contents_[i] = head[i];
        // Writes a little-endian word and drops the bytes beyond the end of the file. In a 67-byte
        // file the count at +64 therefore keeps three of its four bytes.
        auto put = [&](uint32_t at, uint32_t v) {
            for (uint32_t i = 0; i < 4; i++)
                if (at + i < size) contents_[at + i] = static_cast<uint8_t>(v >> (8 * i));
        };
        put(48, offset);
        put(64, count);
    }
    uint32_t run(uint32_t entry = kLoad) {
        // The second argument is a marker. The loader asks kPool for memory although the marker's
        // low byte is not 0, and the expected argument lists show it passed to none of the faked
        // calls.
        return GuestCall(entry).args({name_, 0x0BADC0DE}).pops(0).result(Result::Eax).run().eax;
    }

    CallOrder order_;
    FakeFn *print_, *open_, *size_, *pool_, *read_, *close_, *register_;
    uint32_t name_ = 0, slot_ = 2, file_size_ = 0, read_answer_ = 0xFFFFFF01, block_ = 0;
    bool no_memory_ = false;
    std::vector<uint8_t> contents_;
    std::vector<std::string> opened_;
    std::vector<uint32_t> closed_;
};

TEST_F(XbLoader, LoadsRegistersAndClosesInOrder) {
    file(0x100, 0x80, 0x80);
    // gtest takes the operands by reference, so block_ is read after run() has finished and is the
    // block handed out during this run.
    EXPECT_EQ(run(), block_);
    // The file is closed as soon as its bytes are in memory; registration comes afterwards and
    // works on the memory alone.
    EXPECT_EQ(order_.addresses(), (std::vector<uint32_t>{kOpen, kSize, kPool, kRead, kClose, kRegisterFile}));
    EXPECT_EQ(opened_, (std::vector<std::string>{"tex/stone.Qx9"}));
    EXPECT_EQ(pool_->calls[0].args, (std::vector<uint32_t>{0x100, 128}));
    EXPECT_EQ(size_->calls[0].arg(0), 2u);
    EXPECT_EQ(read_->calls[0].args, (std::vector<uint32_t>{2, block_, 0x100}));
    EXPECT_EQ(closed_, (std::vector<uint32_t>{2})) << "the close takes the slot word's address";
    // The block is passed both as the base and as the file, because the texel offset counts from
    // the start of the file.
    EXPECT_EQ(register_->calls[0].args, (std::vector<uint32_t>{block_, block_}));
    // The gaps belong to the failure paths: sites 2, 5 and 8 print a message, and sites 6 and 9
    // close the file after one.
    const uint32_t ras[] = {0x000E2481, 0x000E2483, 0x000E2484, 0x000E2487, 0x000E248A, 0x000E248B};
    const std::vector<OrderedCall> calls = calls_in_order({open_, size_, pool_, read_, close_, register_});
    for (size_t i = 0; i < calls.size(); i++) EXPECT_EQ(calls[i].call.ra, ras[i]) << i;
    EXPECT_TRUE(print_->calls.empty());
}

TEST_F(XbLoader, TheBytesInFrontRunIntoIt) {
    file(0x100, 0x80, 0x80);
    // The entry is four bytes before the loader; execution has to run on into it with the
    // arguments still in place.
    EXPECT_EQ(run(0x000E247C), block_);
    EXPECT_EQ(register_->calls.size(), 1u);
}

TEST_F(XbLoader, FailuresPrintTheNameAndAnswerZero) {
    struct Case {
        const char* name;
        uint32_t slot;
        bool no_memory;
        uint32_t read_answer;
        uint32_t message, print_ra;
        // Once the open has succeeded, both failures print first and then close the slot. A file
        // that did not open has no slot, so nothing is closed and its size is not asked for.
        std::vector<uint32_t> order;
    } cases[] = {
        {"missing", 0, false, 1, kMsgNotOpened, 0x000E2482, {kOpen, kPrint}},
        {"pool exhausted", 1, true, 1, kMsgNoMemory, 0x000E2485, {kOpen, kSize, kPool, kPrint, kClose}},
        {"read fails (al 0)", 1, false, 0xFFFFFF00, kMsgReadFailed, 0x000E2488,
         {kOpen, kSize, kPool, kRead, kPrint, kClose}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing the order has to empty the fakes' call lists as well, since print_ is expected
        // to hold exactly one call in every pass.
        order_.clear();
        closed_.clear();
        slot_ = c.slot;
        no_memory_ = c.no_memory;
        read_answer_ = c.read_answer;
        file(0x100, 0x80, 0x80);
        EXPECT_EQ(run(), 0u);
        EXPECT_EQ(order_.addresses(), c.order);
        ASSERT_EQ(print_->calls.size(), 1u);
        // The message gets the caller's own name pointer, not the buffer with the extension added.
        EXPECT_EQ(print_->calls[0].args, (std::vector<uint32_t>{c.message, name_}));
        EXPECT_EQ(print_->calls[0].ra, c.print_ra);
        if (c.slot != 0) {
            EXPECT_EQ(closed_, (std::vector<uint32_t>{c.slot}));
            EXPECT_EQ(close_->calls[0].ra, 0x000E2486u + (c.message == kMsgReadFailed ? 3 : 0));
        }
    }
}

// 251 characters and the five bytes of the extension fill the 256-byte
// buffer; 252 would run over the frame and counts as a file that does not
// open.
TEST_F(XbLoader, NameLengthBound) {
    struct Case {
        uint32_t length;
        // 251 + 4 characters and the terminator make 256, which just fits; 252 makes 257. An empty
        // name is allowed and opens the bare extension.
        bool opened;
    } cases[] = {{251, true}, {252, false}, {300, false}, {0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        vavodo_log_once_reset_for_tests();
        order_.clear();
        opened_.clear();
        // The open fails in every case, so a name that fits and one that does not end with the
        // same message and answer. What separates them is whether the open was called at all.
        slot_ = 0;
        const std::string name(c.length, 'n');
        set_name(name);
        const uint32_t above = g_esp;
        // These 64 bytes belong to the caller's side of the stack. A name running past the
        // loader's frame would overwrite them, and the check after the call would find it.
        for (uint32_t i = 0; i < 64; i++) wr8(above + i, 0xA5);
        g_fp_stack[(g_fp_top - 1) & 7] = kPoisonX87;
        const GuestSnapshot before;
        capture();
        EXPECT_EQ(run(), 0u);
        const std::string log = captured();
        if (c.opened) {
            EXPECT_EQ(opened_, (std::vector<std::string>{name + ".Qx9"}));
        } else {
            EXPECT_TRUE(opened_.empty());
            EXPECT_NE(log.find("[XB] texture name"), std::string::npos) << log;
        }
        ASSERT_EQ(print_->calls.size(), 1u);
        EXPECT_EQ(print_->calls[0].args, (std::vector<uint32_t>{kMsgNotOpened, name_}));
        for (uint32_t i = 0; i < 64; i++) ASSERT_EQ(rd8(above + i), 0xA5) << i;
        EXPECT_EQ(before.changes({{g_esp - 0x200, g_esp}}, false), "");
    }
}

// The header must lie inside the file, and offset + count (in 64 bits)
// within its size; otherwise the read counts as failed.
TEST_F(XbLoader, TexelDataOutsideTheFileIsAFailedRead) {
    struct Case {
        const char* name;
        // The header needs 68 bytes, as the count occupies +64 to +67. 0x80 + 0x180 = 0x200 ends
        // exactly at the end of the file and loads. 0xFFFFFF80 + 0x100 would be 0x80 in 32 bits
        // and seem to fit, so the sum has to be formed in 64 bits.
        uint32_t size, offset, count;
        bool loads;
    } cases[] = {
        {"68 bytes, empty data at the end", 68, 68, 0, true},
        {"67 bytes: the count outside", 67, 0, 0, false},
        {"data to the last byte", 0x200, 0x80, 0x180, true},
        {"one byte past the end", 0x200, 0x80, 0x181, false},
        {"offset past the end", 0x200, 0x201, 0, false},
        {"wraps in 32 bits", 0x200, 0xFFFFFF80, 0x100, false},
        {"count wraps in 32 bits", 0x200, 0x80, 0xFFFFFF80, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vavodo_log_once_reset_for_tests();
        order_.clear();
        closed_.clear();
        file(c.size, c.offset, c.count);
        capture();
        const uint32_t eax = run();
        const std::string log = captured();
        if (c.loads) {
            EXPECT_EQ(eax, block_);
            EXPECT_EQ(register_->calls.size(), 1u);
            EXPECT_TRUE(print_->calls.empty());
            EXPECT_EQ(log.find("[XB]"), std::string::npos) << log;
        } else {
            EXPECT_EQ(eax, 0u);
            EXPECT_TRUE(register_->calls.empty());
            ASSERT_EQ(print_->calls.size(), 1u);
            // The read itself answered success here. The bounds are tested afterwards on the bytes
            // it delivered, and the failure then takes the same path as a failed read: message,
            // close, answer 0.
            EXPECT_EQ(print_->calls[0].args, (std::vector<uint32_t>{kMsgReadFailed, name_}));
            EXPECT_EQ(closed_, (std::vector<uint32_t>{2}));
            EXPECT_NE(log.find("[XB] texture file tex/stone: texel data outside the file"), std::string::npos)
                << log;
        }
    }
}

TEST_F(XbLoader, NullNameTraps) {
    name_ = 0;
    EXPECT_PAGE_ZERO_TRAP(run());
}

// ---------------------------------------------------------------------------
// Texture records

class TextureRecords : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        // Made here and not as a plain member, because members are constructed before SetUp runs
        // and this fake has to follow the base class's set-up.
        ctor_ = std::make_unique<BaseCtor>();
        pool_ = &order_.fake(kGamePool, 0).args(1);
        top_ = &order_.fake(kPoolTop, 0).args(1);
        for (FakeFn* f : {pool_, top_})
            f->body([this](const FakeCall& c) {
                // record_ is the last answer of either allocator, 0 included, so tests compare it
                // with the routine's result without knowing which allocator was used.
                record_ = fail_ ? 0 : heap(c.arg(0));
                g_eax = record_;
                if (record_)
                    for (uint32_t k = 0; k < 20; k += 4) wr32(record_ + k, 0xEEEE0000 + k);
            });
    }
    void expect_record(uint32_t record, uint32_t word, uint32_t file) {
        EXPECT_EQ(rd32(record + 0), 0x001709C4u);
        EXPECT_EQ(rd32(record + 4), 0u);
        // The base constructor works on record + 4 and so clears +4, +8 and +12. The word at +8
        // survives only if it is stored after the constructor has run.
        EXPECT_EQ(rd32(record + 8), word);
        EXPECT_EQ(rd32(record + 12), 0u);
        EXPECT_EQ(rd32(record + 16), file);
    }
    CallOrder order_;
    std::unique_ptr<BaseCtor> ctor_;
    FakeFn *pool_, *top_;
    uint32_t record_ = 0;
    bool fail_ = false;
};

TEST_F(TextureRecords, FromAFileByNameEachArenaBit) {
    FakeFn load(kLoad, 0);
    load.args(2).returns_eax(0x02A00000);
    // Any bit in the low byte selects the top allocator, while 0x100 and 0xFFFFFF00 have a low
    // byte of 0 and take the ordinary one. This differs from the buffers, where an arena of 2
    // still means the ordinary allocators.
    const uint32_t arenas[] = {0, 1, 2, 4, 8, 0x10, 0x20, 0x40, 0x80, 0x100, 0xFFFFFF00};
    for (uint32_t arena : arenas) {
        SCOPED_TRACE(arena);
        load.calls.clear();
        pool_->calls.clear();
        top_->calls.clear();
        ctor_->fake.calls.clear();
        const uint32_t r = GuestCall(0x000E2DD0).args({0x02B00000, 0x13572468, arena}).pops(12).result(Result::Eax).run().eax;
        EXPECT_EQ(r, record_);
        ASSERT_EQ(load.calls.size(), 1u);
        // The arena goes on to the loader as the full word; only the choice of the record's
        // allocator looks at its low byte.
        EXPECT_EQ(load.calls[0].args, (std::vector<uint32_t>{0x02B00000, arena}));
        EXPECT_EQ(load.calls[0].ra, 0x000E2DD1u);
        const bool top = (arena & 0xFF) != 0;
        EXPECT_EQ(top_->calls.size(), top ? 1u : 0u);
        EXPECT_EQ(pool_->calls.size(), top ? 0u : 1u);
        const FakeCall& alloc = top ? top_->calls[0] : pool_->calls[0];
        EXPECT_EQ(alloc.arg(0), 20u);
        EXPECT_EQ(alloc.ra, top ? 0x000E2DD2u : 0x000E2DD3u);
        ASSERT_EQ(ctor_->fake.calls.size(), 1u);
        EXPECT_EQ(ctor_->fake.calls[0].ecx, record_ + 4);
        expect_record(record_, 0x13572468, 0x02A00000);
    }
}

TEST_F(TextureRecords, FailedLoadOrAllocationWritesNothing) {
    FakeFn load(kLoad, 0);
    load.args(2).returns_eax(0);
    // A failed load ends the routine before the record's allocation, so neither allocator is
    // called.
    EXPECT_EQ(GuestCall(0x000E2DD0).args({0x02B00000, 7, 0}).pops(12).result(Result::Eax).run().eax, 0u);
    EXPECT_TRUE(pool_->calls.empty());
    EXPECT_TRUE(top_->calls.empty());

    load.returns_eax(0x02A00000);
    FakeFn registration(kRegisterFile, 0);
    registration.args(2);
    fail_ = true;
    for (uint32_t arena : {0u, 1u}) {
        // Now the load succeeds and the record's allocation fails. Both routines must return 0
        // without running the constructor, which would otherwise write near address 0.
        EXPECT_EQ(GuestCall(0x000E2DD0).args({0x02B00000, 7, arena}).pops(12).result(Result::Eax).run().eax, 0u);
        EXPECT_EQ(GuestCall(0x000E2E40).args({0x02A00000, 7, arena}).pops(12).result(Result::Eax).run().eax, 0u);
    }
    EXPECT_TRUE(ctor_->fake.calls.empty());
}

TEST_F(TextureRecords, FromAFileInMemory) {
    FakeFn registration(kRegisterFile, 0);
    registration.args(2);
    for (uint32_t arena : {0u, 0x80u}) {
        SCOPED_TRACE(arena);
        registration.calls.clear();
        const uint32_t file = heap(80);
        const uint32_t r = GuestCall(0x000E2E40).args({file, 0xCAFE0001, arena}).pops(12).result(Result::Eax).run().eax;
        EXPECT_EQ(r, record_);
        ASSERT_EQ(registration.calls.size(), 1u);
        // The file is its own base here too, as in the loader, since it already lies in memory as
        // one block.
        EXPECT_EQ(registration.calls[0].args, (std::vector<uint32_t>{file, file}));
        EXPECT_EQ(registration.calls[0].ra, 0x000E2E41u);
        EXPECT_EQ((arena ? top_ : pool_)->calls.back().ra, arena ? 0x000E2E42u : 0x000E2E43u);
        expect_record(record_, 0xCAFE0001, file);
    }
}

// Through the real check and registration of the file.
TEST_F(TextureRecords, FromAFileInMemoryRegistersIt) {
    FakeFn protect(kProtect, 12), library(kLibraryRegister, 8);
    const uint32_t file = heap(128);
    wr8(file, 'x');
    wr8(file + 1, 'b');
    wr16(file + 2, 5);
    wr32(file + 44, 0x00040000);
    // The texel data starts at 0x44 = 68, directly behind the count, and its 0x3C = 60 bytes end
    // at 128, the size of the block.
    wr32(file + 48, 0x44);
    wr32(file + 64, 0x3C);
    EXPECT_EQ(GuestCall(0x000E2E40).args({file, 3, 0}).pops(12).result(Result::Eax).run().eax, record_);
    ASSERT_EQ(protect.calls.size(), 1u);
    EXPECT_EQ(protect.calls[0].args, (std::vector<uint32_t>{file + 0x44, 0x3C, 0x402}));
    ASSERT_EQ(library.calls.size(), 1u);
    EXPECT_EQ(library.calls[0].args, (std::vector<uint32_t>{file + 44, file}));
}

TEST_F(TextureRecords, NullFileTraps) {
    // The file is read by the check before a record is allocated, so a null file must trap and not
    // return 0.
    EXPECT_PAGE_ZERO_TRAP(GuestCall(0x000E2E40).args({0, 3, 0}).pops(12).result(Result::Eax).run());
}

// ---------------------------------------------------------------------------
// Block holders

class BlockHolders : public GuestCodeTest {};

TEST_F(BlockHolders, WordsAndFollowUps) {
    struct Case {
        const char* name;
        uint32_t routine, bytes;
        uint32_t follow_up;  // 0: none
        // The first twelve bytes are the base constructor's, so the listed words start at +12. The
        // 36-byte holder has six of them: 12 + 6 * 4 = 36.
        std::vector<uint32_t> words;  // from +12
    } cases[] = {
        {"database block", 0x000E2740, 16, kFixUp, {0x02C00000}},
        {"bundle", 0x000E2EB0, 16, kBundleSetUp, {0x02C00000}},
        {"plain", 0x000E2EF0, 16, 0, {0x02C00000}},
        {"36 bytes", 0x000E2780, 36, 0, {0x02C00000, 0, 0, 0, 0xBF800000, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BaseCtor ctor;
        uint32_t holder = 0;
        FakeFn pool(kGamePool, 0);
        pool.args(1).body([&](const FakeCall& call) {
            g_eax = holder = heap(call.arg(0));
            // The filler makes the zeros expected in the holder meaningful: a word the routine
            // forgot would still read 0xEEEE0000 plus its offset.
            for (uint32_t k = 0; k < call.arg(0); k += 4) wr32(holder + k, 0xEEEE0000 + k);
        });
        FakeFn fix_up(kFixUp, 0), set_up(kBundleSetUp, 0);
        fix_up.args(1);
        set_up.args(1);
        const uint32_t r = GuestCall(c.routine).args({0x02C00000}).pops(4).result(Result::Eax).run().eax;
        EXPECT_EQ(r, holder);
        ASSERT_EQ(pool.calls.size(), 1u);
        EXPECT_EQ(pool.calls[0].arg(0), c.bytes);
        EXPECT_EQ(pool.calls[0].ra, c.routine + 1);
        ASSERT_EQ(ctor.fake.calls.size(), 1u);
        EXPECT_EQ(ctor.fake.calls[0].ecx, holder);
        EXPECT_EQ(ctor.fake.calls[0].ra, c.routine + 2);
        for (uint32_t k = 0; k < 12; k += 4) EXPECT_EQ(rd32(holder + k), 0u);
        for (size_t i = 0; i < c.words.size(); i++) EXPECT_EQ(rd32(holder + 12 + 4 * i), c.words[i]) << i;
        EXPECT_EQ(fix_up.calls.size(), c.follow_up == kFixUp ? 1u : 0u);
        EXPECT_EQ(set_up.calls.size(), c.follow_up == kBundleSetUp ? 1u : 0u);
        for (const FakeFn* f : {&fix_up, &set_up})
            if (!f->calls.empty()) {
                // The follow-up receives the block, not the holder, and its sequence number must
                // be higher than the constructor's.
                EXPECT_EQ(f->calls[0].arg(0), 0x02C00000u);
                EXPECT_EQ(f->calls[0].ra, c.routine + 3);
                EXPECT_GT(f->calls[0].seq, ctor.fake.calls[0].seq);
            }

        // The allocation failing: 0, nothing constructed, nothing followed.
        ctor.fake.calls.clear();
        fix_up.calls.clear();
        set_up.calls.clear();
        // The same fake is turned into one that fails. The lists were emptied just above, so an
        // entry in them now would come from this second call.
        pool.body([](const FakeCall&) { g_eax = 0; });
        EXPECT_EQ(GuestCall(c.routine).args({0x02C00000}).pops(4).result(Result::Eax).run().eax, 0u);
        EXPECT_TRUE(ctor.fake.calls.empty());
        EXPECT_TRUE(fix_up.calls.empty());
        EXPECT_TRUE(set_up.calls.empty());
    }
}

TEST_F(BlockHolders, TextureBankHolder) {
    struct Case {
        const char* name;
        bool holder_ok, bank_ok;
    } cases[] = {{"loaded", true, true}, {"no bank", true, false}, {"no holder", false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BaseCtor ctor;
        std::vector<uint32_t> handed;
        FakeFn pool(kGamePool, 0);
        pool.args(1).body([&](const FakeCall& call) {
            // The first request is for the holder and the second for the bank. Failed requests are
            // recorded as well, so an empty list reliably marks the first one.
            const bool ok = handed.empty() ? c.holder_ok : c.bank_ok;
            g_eax = ok ? heap(call.arg(0)) : 0;
            if (g_eax)
                for (uint32_t k = 0; k < call.arg(0); k += 4) wr32(g_eax + k, 0xEEEE0000 + k);
            handed.push_back(g_eax);
        });
        FakeFn loader(kBankLoader, 4);
        // The loader's answer differs from the bank's address, so the check of holder + 12 shows
        // that the allocated pointer is stored and not this value.
        loader.returns_eax(0x5555);
        const uint32_t r = GuestCall(0x000E27E0).args({0x02D00000}).pops(4).result(Result::Eax).run().eax;
        if (!c.holder_ok) {
            EXPECT_EQ(r, 0u);
            EXPECT_EQ(handed.size(), 1u);
            EXPECT_TRUE(ctor.fake.calls.empty());
            EXPECT_TRUE(loader.calls.empty());
            continue;
        }
        ASSERT_EQ(handed.size(), 2u);
        const uint32_t holder = handed[0], bank = handed[1];
        // A missing bank does not fail the whole call: the holder is still returned, with 0 at
        // +12, so whoever uses it has to test that word.
        EXPECT_EQ(r, holder);
        EXPECT_EQ(pool.calls[0].arg(0), 16u);
        EXPECT_EQ(pool.calls[1].arg(0), 24u);
        EXPECT_EQ(pool.calls[1].ra, 0x000E27E3u);
        ASSERT_EQ(ctor.fake.calls.size(), 1u);
        EXPECT_EQ(ctor.fake.calls[0].ecx, holder);
        EXPECT_EQ(rd32(holder + 12), bank);
        if (c.bank_ok) {
            ASSERT_EQ(loader.calls.size(), 1u);
            EXPECT_EQ(loader.calls[0].ecx, bank);
            EXPECT_EQ(loader.calls[0].arg(0), 0x02D00000u);
            EXPECT_EQ(loader.calls[0].ra, 0x000E27E4u);
            EXPECT_EQ(rd32(bank), 0xEEEE0000u) << "the bank is the loader's to fill";
        } else {
            EXPECT_TRUE(loader.calls.empty());
        }
    }
}

// A texture bank from the level package: its header (0x120 bytes), every
// part record (0xEC bytes) and its data offset inside the package, else
// no bank object is made and the holder's +12 is 0. A bank outside the
// package is loaded as it stands.
TEST_F(BlockHolders, TextureBankFromThePackageStaysInsideIt) {
    const uint32_t block = 0x02D00000;
    const struct {
        const char* name;
        // A part record of 0xEC bytes at 0x300 - 0xEC = 0x214 ends exactly at 0x300; one byte
        // later it ends at 0x301 and is refused. A part entry of 0 is skipped. The data offset may
        // equal the size, 0x200, but not exceed it.
        uint32_t package_bytes, parts, part, data;
        bool loaded;
    } cases[] = {
        {"header fits", 0x120, 0, 0, 0x120, true},
        {"header one byte past", 0x11F, 0, 0, 0, false},
        {"part record fits", 0x300, 1, 0x300 - 0xEC, 0, true},
        {"part record one byte past", 0x300, 1, 0x300 - 0xEB, 0, false},
        {"empty part entry", 0x120, 2, 0, 0, true},
        {"data at the end", 0x200, 0, 0, 0x200, true},
        {"data past the end", 0x200, 0, 0, 0x201, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the part entries left by the previous case; the case with two parts relies on its
        // second entry being 0.
        vavodo_fill(block, 0, 0x400);
        wr32(block + 0x0C, c.parts);
        wr32(block + 0x10, c.part);
        wr32(block + 0x11C, c.data);
        const uint32_t table = 0x4ACBE0 + 64;
        // The package starts 0x40 bytes before the bank and is 0x40 longer than package_bytes, so
        // it ends at block + package_bytes. For 0x120 that is 0x02D00120. Measuring the full
        // package size from the bank would allow 0x40 bytes too many.
        wr32(table + 8, block - 0x40);
        wr32(table + 4, 0x40 + c.package_bytes);
        BaseCtor ctor;
        FakeFn pool(kGamePool, 0);
        pool.args(1).body([&](const FakeCall& call) {
            g_eax = heap(call.arg(0));
            for (uint32_t k = 0; k < call.arg(0); k += 4) wr32(g_eax + k, 0xEEEE0000 + k);
        });
        FakeFn loader(kBankLoader, 4);
        const uint32_t holder = GuestCall(0x000E27E0).args({block}).pops(4).result(Result::Eax).run().eax;
        ASSERT_NE(holder, 0u);
        EXPECT_EQ(loader.calls.size(), c.loaded ? 1u : 0u);
        // A refused bank is found out before its object is allocated, which leaves the holder's
        // request as the only one.
        EXPECT_EQ(pool.calls.size(), c.loaded ? 2u : 1u);
        // The faked constructor stops at +8 and the pool filled +12 with 0xEEEE000C, so this 0
        // must be stored by the routine itself.
        if (!c.loaded) { EXPECT_EQ(rd32(holder + 12), 0u); }
    }
    // Outside the package: no bound.
    const uint32_t table = 0x4ACBE0 + 64;
    // The package now begins 0x1000 bytes above the bank, so the bank lies outside it. The data
    // offset 0x00F00000 is far beyond every package size used above, yet the loader must still be
    // called.
    wr32(table + 8, block + 0x1000);
    wr32(table + 4, 0x100);
    wr32(block + 0x11C, 0x00F00000);
    BaseCtor ctor;
    FakeFn pool(kGamePool, 0);
    pool.args(1).body([&](const FakeCall& call) { g_eax = heap(call.arg(0)); });
    FakeFn loader(kBankLoader, 4);
    GuestCall(0x000E27E0).args({block}).pops(4).result(Result::Eax).run();
    EXPECT_EQ(loader.calls.size(), 1u);
}

}  // namespace
