// Vertex array set-up: the formats and addresses of the stream arrays by
// the attribute-order table, and the copy plan of copied vertices.
#include <array>

#include "library_fixture.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

using namespace d3d;
using Commands = std::vector<PbCommand>;
// The stream records at kStreams are 12 bytes apart and hold the stride, the offset and the
// address of the buffer record, in that order.
constexpr uint32_t kDirtyWord = 0x0012418C, kStreams = 0x00124628;

// The fixture fakes the routine at 0x001202F0 so that calls to it can be counted, and points field
// 0x380 at a shader record in guest memory. The three streams differ in stride, offset and data
// address, so a wrong stream or a missing term shows in the addresses a test expects.
class VertexArrays : public LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        flush_ = std::make_unique<FakeFn>(0x001202F0, 0);
        shader_ = contiguous(0x120);
        set_field(0x380, shader_);
        // Table 0 in reverse slot order, table 1 the identity.
        for (uint32_t i = 0; i < 16; i++) {
            wr8(0x001D8580 + i, static_cast<uint8_t>(15 - i));
            wr8(0x001D8590 + i, static_cast<uint8_t>(i));
        }
        // A record of format 2 gets a format word but no address, so a test sees addresses only
        // for records it sets itself.
        for (uint32_t k = 0; k < 16; k++) attribute(k, 0, 0, 2);
        buffers_ = contiguous(64);
        for (uint32_t s = 0; s < 3; s++) {
            wr32(buffers_ + 16 * s + 4, 0x00400000 + 0x10000 * s);  // Data
            wr32(kStreams + 12 * s, 16 + 8 * s);                    // stride
            wr32(kStreams + 12 * s + 4, 0x100 * s);                 // offset
            wr32(kStreams + 12 * s + 8, buffers_ + 16 * s);
        }
    }
    void TearDown() override {
        flush_.reset();
        LibraryTest::TearDown();
    }
    void attribute(uint32_t record, uint32_t stream, uint32_t offset, uint32_t format) {
        const uint32_t r = shader_ + 0x14 + 16 * record;
        wr32(r, stream);
        wr32(r + 4, offset);
        wr32(r + 8, format);
    }
    Commands arrays(uint32_t base, GuestCallResult* r = nullptr) {
        const uint32_t from = put();
        GuestCallResult res = GuestCall(0x00120370).ecx(kDevice).args({base}).pops(4).run();
        if (r) *r = res;
        return decode_pushbuffer(from, put());
    }
    std::unique_ptr<FakeFn> flush_;
    uint32_t shader_ = 0, buffers_ = 0;
};

TEST_F(VertexArrays, NothingDirtyAndTheSameBaseWritesNothing) {
    // Field 0x20 holds the base last sent. With the same base and no dirty bit that the routine
    // acts on, there is nothing to write.
    set_field(0x20, 7);
    wr32(kDirtyWord, 0x80000000u);
    EXPECT_TRUE(arrays(7).empty());
    EXPECT_TRUE(flush_->calls.empty());
    wr32(kDirtyWord, 0x40000050u);  // suppressed: the bits are cleared, nothing sent
    EXPECT_TRUE(arrays(9).empty());
    EXPECT_EQ(rd32(kDirtyWord), 0x40000000u);
    // Base 9 is not recorded while sending is suppressed, so it still counts as new afterwards.
    EXPECT_EQ(field(0x20), 7u);
}

TEST_F(VertexArrays, NewBaseResendsAddressesOnly) {
    // Slot i takes record 15 - i: records 15 and 13 feed slots 0 and 2.
    attribute(15, 1, 12, 0x32);
    attribute(13, 2, 4, 0x22);
    attribute(12, 0, 0, 0x12);
    wr32(kStreams + 8, 0);  // stream 0 has no buffer: slot 3 skipped
    wr32(kDirtyWord, 0x8);  // a flush group
    GuestCallResult r;
    Commands c = arrays(3, &r);
    // An address is data + attribute offset + stream offset + base x stride, and its method is
    // 0x1720 + 4 x slot. Slot 1 is absent because record 14 still has format 2.
    EXPECT_EQ(c, (Commands{{0x1720, 0x00410000 + 12 + 0x100 + 3 * 24}, {0x1728, 0x00420000 + 4 + 0x200 + 3 * 32}}));
    EXPECT_EQ(flush_->calls.size(), 1u);
    EXPECT_EQ(flush_->calls[0].ra, 0x00120398u);
    EXPECT_EQ(field(0x20), 3u);
    EXPECT_EQ(r.eax, kDevice);
    EXPECT_EQ(r.ecx, put());
    // Base 0 drops the stride term.
    EXPECT_EQ(arrays(0), (Commands{{0x1720, 0x00410000 + 12 + 0x100}, {0x1728, 0x00420000 + 4 + 0x200}}));
}

TEST_F(VertexArrays, FormatsCarryTheStrideAndTheSecondTableFollowsTheShaderFlag) {
    // This flag picks the identity table, so record 1 feeds slot 1; by table 0 it would feed slot
    // 14.
    wr8(shader_ + 4, 0x10);
    attribute(1, 2, 8, 0x32);
    // The stored base equals the argument below, so what is sent comes from the dirty bits alone.
    set_field(0x20, 0);
    wr32(kDirtyWord, 0x50);  // the stream binder raises 0x40 with 0x10
    Commands c = arrays(0);
    // Sixteen format words, then one address. A format word is stride x 256 + format: 0x2032 for
    // slot 1 and 0x1002 for the others.
    ASSERT_EQ(c.size(), 17u);
    for (uint32_t i = 0; i < 16; i++)
        EXPECT_EQ(c[i], (PbCommand{0x1760 + 4 * i, i == 1 ? (32u << 8) + 0x32 : (16u << 8) + 2})) << i;
    EXPECT_EQ(c[16], (PbCommand{0x1724, 0x00420000 + 8 + 0x200}));
    EXPECT_EQ(rd32(kDirtyWord), 0u);
}

TEST_F(VertexArrays, CopyPlanRuns) {
    const struct {
        const char* name;
        std::vector<std::array<uint32_t, 2>> slots;  // offset, format
        uint32_t total, first;
        // Gaps are in bytes, lengths in words. The first gap leads from the end of the copied span
        // back to its start: "a hole" spans bytes 0 to 28, so it opens with -28 and then skips the
        // 4 bytes from 12 to 16.
        std::vector<std::pair<int32_t, uint32_t>> runs;  // gap, length
    } cases[] = {
        {"packed", {{0, 0x32}, {12, 0x32}, {24, 0x12}}, 7, 0, {{-28, 7}}},
        {"a hole", {{0, 0x32}, {16, 0x32}}, 6, 0, {{-28, 3}, {4, 3}}},
        {"first at 8, bytes", {{8, 0x40}, {12, 0x14}}, 2, 8, {{-8, 2}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (uint32_t k = 0; k < 16; k++) attribute(k, 0, 0, 2);
        // Table 0 is reversed, so record 15 - i puts entry i in slot i.
        for (size_t i = 0; i < c.slots.size(); i++) attribute(15 - i, 0, c.slots[i][0], c.slots[i][1]);
        wr32(kDirtyWord, 0x21);
        const uint32_t from = put();
        GuestCall(0x00120510).ecx(kDevice).pops(0).run();
        Commands cmds = decode_pushbuffer(from, put());
        ASSERT_EQ(cmds.size(), 16u);
        for (size_t i = 0; i < c.slots.size(); i++) EXPECT_EQ(cmds[i].data, c.slots[i][1]);
        EXPECT_EQ(cmds[15].data, 2u);
        // Bit 0x20 is traded for 0x50, while bit 0x1 stays as it was.
        EXPECT_EQ(rd32(kDirtyWord), 0x51u);
        EXPECT_EQ(field(0x778), c.total);
        EXPECT_EQ(field(0x77C), c.first);
        EXPECT_EQ(field(0x804), c.runs.size());
        for (size_t k = 0; k < c.runs.size(); k++) {
            EXPECT_EQ(static_cast<int32_t>(field(0x780 + 8 * k)), c.runs[k].first) << k;
            EXPECT_EQ(field(0x784 + 8 * k), c.runs[k].second) << k;
        }
    }
    // Nothing to send without 0x20.
    wr32(kDirtyWord, 0x40);
    const uint32_t from = put();
    GuestCall(0x00120510).ecx(kDevice).pops(0).run();
    EXPECT_EQ(put(), from);
}

}  // namespace
}  // namespace vavodo_test
