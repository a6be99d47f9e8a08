// Resource lifetime: reference counts, release and destruction by type,
// type query, relocation, locking, tracked objects and contiguous memory.
#include "d3d_fixture.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

using namespace d3d;

// Works on headers whose first word packs several things: the ordinary reference count in the low
// 16 bits, the type in bits 16 to 18 and the device's holds from 0x80000 up. A resource is
// destroyed only when both the count and the holds are gone. The replaced wait and free routines
// record what destruction does, and in which order headers are freed.
class Resources : public D3DTest {
protected:
    void SetUp() override {
        D3DTest::SetUp();
        create_device();
        kick_ = std::make_unique<FakeFn>(0x0011A740, 0);
        wait_ = std::make_unique<FakeFn>(0x0011AC10, 4);
        free_header_ = std::make_unique<FakeFn>(0x000FDE03, 4);
        free_data_ = std::make_unique<SlotFake>(kSlotContiguousFree, 4);
    }
    void TearDown() override {
        kick_.reset();
        wait_.reset();
        free_header_.reset();
        free_data_.reset();
        D3DTest::TearDown();
    }
    // Fills the words at 0, 4, 12 and 20 and leaves those at 8 and 16 unset. A parent of 0 means
    // the resource stands alone.
    uint32_t resource(uint32_t common, uint32_t data = 0x00012000, uint32_t parent = 0, uint32_t format = 0) {
        const uint32_t r = heap(24);
        wr32(r, common);
        wr32(r + 4, data);
        wr32(r + 12, format);
        wr32(r + 20, parent);
        return r;
    }
    // The routine returns the count that remains, so 0 means the last ordinary reference is gone,
    // not that the resource was destroyed.
    static uint32_t release(uint32_t r) {
        return GuestCall(0x00119030).args({r}).pops(4).result(Result::Eax).run().eax;
    }
    std::vector<uint32_t> freed_headers() const {
        std::vector<uint32_t> v;
        for (const FakeCall& c : free_header_->calls) v.push_back(c.arg(0));
        return v;
    }
    std::unique_ptr<FakeFn> kick_, wait_, free_header_;
    std::unique_ptr<SlotFake> free_data_;
};

// A level shares its parent's memory and holds one reference on it. Its last release therefore
// takes the texture from 2 to 1 and frees only the level's own header.
TEST_F(Resources, ReleaseOfATextureLevel) {
    const uint32_t texture = resource(0x01040002, 0x00100000);
    const uint32_t level = resource(0x00050001, 0x00100000, texture);
    EXPECT_EQ(release(level), 0u);
    EXPECT_EQ(rd32(texture), 0x01040001u) << "the parent released first";
    EXPECT_TRUE(wait_->calls.empty()) << "no memory of its own: no wait";
    EXPECT_TRUE(free_data_->calls.empty());
    EXPECT_EQ(freed_headers(), (std::vector<uint32_t>{level}));
}

TEST_F(Resources, ReleaseWhileTheDeviceHoldsIt) {
    // One ordinary reference and one device hold: 0x00080001 above the flag bits.
    const uint32_t buffer = resource(0x01080001, 0x00123000);
    EXPECT_EQ(release(buffer), 0u);
    EXPECT_EQ(rd32(buffer), 0x01080000u);
    EXPECT_TRUE(freed_headers().empty());
    // The device's release then destroys it.
    GuestCall(0x00119140).args({buffer}).pops(4).run();
    ASSERT_EQ(wait_->calls.size(), 1u);
    EXPECT_EQ(wait_->calls[0].arg(0), buffer);
    ASSERT_EQ(free_data_->calls.size(), 1u);
    // The header stores the address without its top bit, and the free routine receives 0x00123000
    // with 0x80000000 added.
    EXPECT_EQ(free_data_->calls[0].arg(0), 0x80123000u);
    EXPECT_EQ(freed_headers(), (std::vector<uint32_t>{buffer}));
}

TEST_F(Resources, ReleaseCounts) {
    const uint32_t r = resource(0x01040003);
    EXPECT_EQ(release(r), 2u);
    EXPECT_EQ(rd32(r), 0x01040002u);
    // No reference left: nothing changes (the type bits would be borrowed).
    const uint32_t orphan = resource(0x01040000);
    testing::internal::CaptureStderr();
    // Subtracting from a zero count would turn 0x01040000 into 0x0103FFFF, which is another type
    // with 65535 references, so the word must stay unchanged.
    EXPECT_EQ(release(orphan), 0u);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(rd32(orphan), 0x01040000u);
    EXPECT_TRUE(freed_headers().empty());
}

// Going from 0 to 1 also takes one reference on the parent, the counterpart of the last release.
// Later references touch the level alone, so the parent counts one reference per level in use.
TEST_F(Resources, AddRefThroughTheParent) {
    const uint32_t texture = resource(0x01040001);
    const uint32_t level = resource(0x00050000, 0, texture);
    GuestCallResult r = GuestCall(0x00118FF0).args({level}).pops(4).result(Result::Regs).run();
    EXPECT_EQ(r.eax, 1u);
    EXPECT_EQ(r.edx, 0x00050001u);
    EXPECT_EQ(rd32(texture), 0x01040002u);
    GuestCall(0x00118FF0).args({level}).pops(4).result(Result::Regs).run();
    EXPECT_EQ(rd32(texture), 0x01040002u) << "only the first reference goes to the parent";
    EXPECT_EQ(rd32(level), 0x00050002u);
}

// Device holds follow the same pattern in steps of 0x80000. Two holds on the level put one on the
// texture, and only the second of the two releases takes that one back.
TEST_F(Resources, InternalReferences) {
    const uint32_t texture = resource(0x01040001);
    const uint32_t level = resource(0x00050001, 0, texture);
    EXPECT_EQ(GuestCall(0x00118FB0).args({level}).pops(4).result(Result::Eax).run().eax, level);
    EXPECT_EQ(rd32(level), 0x000D0001u);
    EXPECT_EQ(rd32(texture), 0x010C0001u);
    GuestCall(0x00118FB0).args({level}).pops(4).result(Result::Eax).run();
    EXPECT_EQ(rd32(texture), 0x010C0001u) << "the parent counts once";
    GuestCallResult held = GuestCall(0x00118F70).args({level}).pops(4).result(Result::Regs).run();
    EXPECT_EQ(held.eax, 1u);
    EXPECT_EQ(held.ecx, level);
    GuestCall(0x00119140).args({level}).pops(4).run();
    GuestCall(0x00119140).args({level}).pops(4).run();
    EXPECT_EQ(rd32(level), 0x00050001u);
    EXPECT_EQ(rd32(texture), 0x01040001u);
    EXPECT_EQ(GuestCall(0x00118F70).args({level}).pops(4).result(Result::Regs).run().eax, 0u);
    // Through the parent alone.
    wr32(texture, 0x010C0001);
    // The level itself has no hold at this point. The query still says yes, because its parent has
    // one.
    EXPECT_EQ(GuestCall(0x00118F70).args({level}).pops(4).result(Result::Regs).run().eax, 1u);
}

// The type alone decides except for 4 and 5, where the format is needed too. In type 4, bit 0x04
// is checked before the dimensions, so 0x34 is a cube although its upper digit is 3.
TEST_F(Resources, TypeQuery) {
    const struct {
        uint32_t common, format, type;
    } cases[] = {
        {0x00000001, 0, 6},    {0x00010001, 0, 7},    {0x00020001, 0, 8},    {0x00030001, 0, 9},
        {0x00040001, 0x20, 3}, {0x00040001, 0x30, 4}, {0x00040001, 0x34, 5},  // cube, even with 3 dimensions
        {0x00050001, 0x20, 1}, {0x00050001, 0x30, 2}, {0x00060001, 0, 10},   {0x00070001, 0, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.common << " " << c.format);
        const uint32_t r = resource(c.common, 0, 0, c.format);
        GuestCallResult res = GuestCall(0x00119080).args({r}).pops(4).result(Result::Regs).run();
        EXPECT_EQ(res.eax, c.type);
        // For type 5 the test also pins ecx and edx; for the other types they are left unchecked.
        if ((c.common & 0x70000) == 0x50000) {
            EXPECT_EQ(res.ecx, r);
            EXPECT_EQ(res.edx, c.format & 0xF0);
        }
    }
}

// The top bit of the first word has opposite meanings: on a push buffer it says the memory is not
// owned and must not be freed, on a surface it says the surface owns its memory. A surface without
// it is a texture level, which neither waits nor frees data. A push buffer's address is passed on
// as stored, the other types' with 0x80000000 added.
TEST_F(Resources, DestroyFreesByType) {
    const struct {
        const char* name;
        uint32_t common;
        bool waits, frees;
        uint32_t freed;
    } cases[] = {
        {"vertex buffer", 0x01000000, true, true, 0x80045000},
        {"index buffer", 0x01010000, true, false, 0},
        {"push buffer", 0x01020000, true, true, 0x00045000},
        {"push buffer not owned", 0x81020000, true, false, 0},
        {"palette", 0x01030000, true, true, 0x80045000},
        {"texture", 0x01040000, true, true, 0x80045000},
        {"surface owning its memory", 0x81050000, true, true, 0x80045000},
        {"texture level", 0x01050000, false, false, 0},
        {"header only", 0x01060000, true, false, 0},
        {"type 7", 0x01070000, true, true, 0x80045000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The replacements belong to the fixture and go on recording, so each row has to start
        // from empty lists.
        wait_->calls.clear();
        free_data_->calls.clear();
        free_header_->calls.clear();
        const uint32_t r = resource(c.common, 0x00045000);
        GuestCall(0x00118ED0).args({r}).pops(4).run();
        EXPECT_EQ(wait_->calls.size(), c.waits ? 1u : 0u);
        // Stops the test on a mismatch, because the next check reads the first recorded call.
        ASSERT_EQ(free_data_->calls.size(), c.frees ? 1u : 0u);
        if (c.frees) { EXPECT_EQ(free_data_->calls[0].arg(0), c.freed); }
        // The header goes last in the shared outcome of all rows: it is freed even when the data
        // is not.
        EXPECT_EQ(freed_headers(), (std::vector<uint32_t>{r}));
    }
}

// A record has its successor at offset 0, its owner at 4, a byte at 28 that says whether it has an
// object, and the object at 32. The owners are arranged so that removal is needed at the head,
// twice in a row, and again behind a record that must stay.
TEST_F(Resources, TrackedObjectsOfAResource) {
    const uint32_t target = resource(0x01040001), other = resource(0x01040001);
    FakeFn drop(0x000C5550, 4);
    FakeVtable table(0x00400000);
    table.slot(8, drop);
    // Records: target (object), target (no object), other, target (object).
    const uint32_t owners[4] = {target, target, other, target};
    const bool objects[4] = {true, false, true, true};
    uint32_t records[4];
    for (int k = 0; k < 4; k++) {
        records[k] = heap(40);
        wr32(records[k] + 4, owners[k]);
        wr8(records[k] + 28, objects[k] ? 1 : 0);
        const uint32_t object = heap(8);
        // The object's first word points to the planted table, through which the walk reaches the
        // replaced routine.
        wr32(object, 0x00400000);
        wr32(records[k] + 32, object);
    }
    wr32(0x0012492C, records[0]);
    for (int k = 0; k < 3; k++) wr32(records[k], records[k + 1]);
    wr32(records[3], 0);
    GuestCall(0x00118E80).args({target}).pops(4).run();
    EXPECT_EQ(rd32(0x0012492C), records[2]) << "the consecutive matches at the head are gone";
    EXPECT_EQ(rd32(records[2]), 0u) << "and the one after the other resource's";
    // Records are freed in list order, so the successor has to be read before its record is given
    // back.
    EXPECT_EQ(freed_headers(), (std::vector<uint32_t>{records[0], records[1], records[3]}));
    // The second record also has a pointer at offset 32, but its byte at 28 is 0, so its object is
    // not dropped.
    ASSERT_EQ(drop.calls.size(), 2u);
    // Reading a record after it was freed works only because the replaced free routine leaves the
    // memory untouched.
    EXPECT_EQ(drop.calls[0].arg(0), rd32(records[0] + 32));
    EXPECT_EQ(drop.calls[1].arg(0), rd32(records[3] + 32));
    // An empty list is walked without effect.
    wr32(0x0012492C, 0);
    GuestCall(0x00118E80).args({target}).pops(4).run();
}

TEST_F(Resources, Relocation) {
    const uint32_t pb = resource(0x01020001, 0x80010000), tex = resource(0x01040001, 0x00010000);
    EXPECT_EQ(GuestCall(0x00119110).args({pb, 0x10000000}).pops(8).result(Result::Eax).run().eax, 0x90010000u);
    EXPECT_EQ(rd32(pb + 4), 0x90010000u) << "a push buffer keeps all 32 bits";
    // The sum is 0x80310000, but a resource other than a push buffer stores its address without
    // the top bit, which leaves 0x00310000.
    EXPECT_EQ(GuestCall(0x00119110).args({tex, 0x80300000}).pops(8).result(Result::Eax).run().eax, 0x00310000u);
}

// Flag 0x10 leaves out the command, while 0x20 or 0x80 leaves out the wait, so 0x30 does neither.
// The address comes back with 0x80000000 added in every case.
TEST_F(Resources, LockingABuffer) {
    const struct {
        uint32_t flags;
        bool writes, waits;
    } cases[] = {{0, true, true}, {0x10, false, true}, {0x20, true, false}, {0x80, true, false}, {0x30, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        // Locking waits through a different routine from the one the fixture replaces for
        // destruction, so it needs its own replacement here.
        FakeFn wait(0x0011AC90, 4);
        const uint32_t buffer = resource(0x01000001, 0x00067000), at = put();
        EXPECT_EQ(GuestCall(0x001191B0).args({buffer, c.flags}).pops(8).result(Result::Eax).run().eax, 0x80067000u);
        if (c.writes)
            EXPECT_EQ(decode_pushbuffer(at, put()), (std::vector<PbCommand>{{0x1710, 0}}));
        else
            EXPECT_EQ(put(), at);
        EXPECT_EQ(wait.calls.size(), c.waits ? 1u : 0u);
    }
}

TEST_F(Resources, ContiguousMemoryForData) {
    // Five words are passed, hence 20 bytes to pop.
    SlotFake alloc(kSlotContiguousAlloc, 20);
    alloc.returns_eax(0x80200000);
    EXPECT_EQ(GuestCall(0x00119200).args({0x3000, 0x80}).pops(8).result(Result::Eax).run().eax, 0x80200000u);
    ASSERT_EQ(alloc.calls.size(), 1u);
    // The caller's size comes first and its second argument fourth. The values between them limit
    // the address range to 0 up to 0x07FFFFFF, the first 128 MiB.
    EXPECT_EQ(alloc.calls[0].args, (std::vector<uint32_t>{0x3000, 0, 0x07FFFFFF, 0x80, 0x404}));
}

}  // namespace
}  // namespace vavodo_test
