// A wave source's life over the real routines: created through the entry
// layer from a wave file whose reads complete when the test says, stepped
// until its header and prefetch are in, and destroyed with every block given
// back.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "runtime_test.h"
#include "support/fake_fn.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

const uint32_t kRuntime = 0x00350000, kInstance = 0x00139F74, kHandleBias = 8;
const uint32_t kDescription = 0x00351000, kOut = 0x00351100;
const uint32_t kHeapStart = 0x00400000;
const uint32_t kBase = 0x200, kFileHandle = 0x0ABC;

class WaveSourceLife : public RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        wr32(kInstance, kRuntime);
        wr32(kRuntime + 8, 5);
        empty_lists({kRuntime + 0x1C, kRuntime + 0x24, kRuntime + 0x44, kRuntime + 0x4C});
        wr32(kDescription, kFileHandle);
        wr32(kDescription + 4, kBase);
        wr32(kDescription + 8, 100);
        wr32(kDescription + 12, 250);
        // The file: a header at the base offset, entry 0 prefetched, entry 1 not.
        file_.assign(kBase + 0x2000, 0);
        auto put = [&](uint32_t at, uint32_t v) { std::memcpy(&file_[kBase + at], &v, 4); };
        put(8, 0x40);
        put(16, 0x100);
        put(20, 48);
        put(32, 0x800);
        put(36, 0x1000);
        put(0x40, 1);
        put(0x44, 2);
        std::memcpy(&file_[kBase + 0x48], "ambience", 8);
        put(0x40 + 24, 24);
        put(0x40 + 32, 512);
        put(0x100, 1);
        put(0x104, 0x80000000u | (44100u << 5) | (2u << 2));
        put(0x108, 0x40);
        put(0x10C, 0x400);
        put(0x118 + 4, 0x80000000u | (22050u << 5) | (1u << 2));
    }
    std::vector<uint8_t> file_;
};

TEST_F(WaveSourceLife, CreatedSteppedAndDestroyedThroughTheEntries) {
    SlotFake enter(0x0016FFA4, 4), leave(0x0016FFA0, 4);
    // The process heap as a bump allocator that keeps what is live.
    uint32_t next = kHeapStart;
    std::set<uint32_t> live;
    FakeFn heap(0x000FDDE6, 8), heap_free(0x000FDE03, 4), physical(0x000F89F0, 16), physical_free(0x000F8A43, 4);
    auto take = [&](uint32_t bytes, bool zero) {
        const uint32_t block = next;
        next += (bytes + 0xFF) & ~0xFFu;
        for (uint32_t i = 0; i < bytes; i++) wr8(block + i, zero ? 0 : 0xCD);
        live.insert(block);
        g_eax = block;
    };
    heap.body([&](const FakeCall& c) { take(c.arg(1), (c.arg(0) & 0x40) != 0); });
    physical.body([&](const FakeCall& c) { take(c.arg(0), false); });
    auto give = [&](const FakeCall& c) {
        EXPECT_EQ(live.erase(c.arg(0)), 1u) << std::hex << c.arg(0);
        g_eax = 0;
    };
    heap_free.body(give);
    physical_free.body(give);
    // Reads copy at once and stay pending until completed by the test.
    std::vector<uint32_t> records;
    FakeFn read(0x000F95E9, 20), last_error(0x000F9FD1, 0), query(0x000FA03E, 16);
    read.body([&](const FakeCall& c) {
        EXPECT_EQ(c.arg(0), kFileHandle);
        const uint32_t record = c.arg(4), offset = rd32(record + 8);
        for (uint32_t i = 0; i < c.arg(2) && offset + i < file_.size(); i++) wr8(c.arg(1) + i, file_[offset + i]);
        wr32(record, 259);
        records.push_back(record);
        g_eax = 0;
    });
    last_error.returns_eax(997);
    query.body([](const FakeCall& c) { g_eax = rd32(c.arg(1)) != 259 ? 1 : 0; });

    EXPECT_EQ(GuestCall(0x001349E0).args({kRuntime + kHandleBias, kDescription, kOut}).pops(12).result(Result::Eax)
                  .run().eax,
              0u);
    const uint32_t source = rd32(kOut);
    ASSERT_NE(source, 0u);
    EXPECT_EQ(rd32(kRuntime + 0x44), source + 88);
    EXPECT_EQ(rd32(kRuntime + 8), 6u);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(rd32(source + 104 + 8), kBase);
    auto step = [&] { GuestCall(0x00137813).ecx(source).pops(0).result(Result::Eax).run(); };
    step();
    EXPECT_EQ(rd32(source + 96) & 4, 0u);
    wr32(records[0], 0);
    step();
    EXPECT_EQ(rd32(source + 96) & 5, 4u);
    ASSERT_EQ(records.size(), 2u);  // entry 0's start
    const uint32_t node = rd32(source + 72);
    EXPECT_EQ(rd32(node + 12), 0u);
    EXPECT_EQ(rd32(node + 16 + 8), kBase + 0x800 + 0x40);
    // 250 ms of 44.1 kHz 16-bit stereo, up to 512-byte blocks.
    EXPECT_EQ(rd8(rd32(node + 8)), file_[kBase + 0x840]);
    wr32(records[1], 0);
    step();
    EXPECT_EQ(rd32(source + 96) & 5, 5u);
    EXPECT_EQ(rd32(source + 64), node);
    // The entry's queries over the parsed header.
    EXPECT_EQ(GuestCall(0x0013752B).ecx(source).args({0, 1}).pops(8).result(Result::Eax).run().eax, 44544u);
    EXPECT_EQ(GuestCall(0x0013752B).ecx(source).args({1, 0}).pops(8).result(Result::Eax).run().eax, 4608u);

    EXPECT_EQ(GuestCall(0x00134A1F).args({kRuntime + kHandleBias, source}).pops(8).result(Result::Eax).run().eax, 0u);
    EXPECT_EQ(rd32(kRuntime + 0x44), kRuntime + 0x44);
    EXPECT_EQ(rd32(kRuntime + 8), 5u);
    EXPECT_TRUE(live.empty()) << live.size() << " blocks left";
    EXPECT_EQ(enter.calls.size(), leave.calls.size());
}

}  // namespace
