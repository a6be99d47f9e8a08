// The deleting destructors not reached by another test (the voice settings
// record's and the audio-processor device's): the destructor body on the
// object, the free only for flag bit 0; and a packet marked pending through
// either of its two pointers.
#include <cstdint>

#include "dsound_fixture.h"
#include "runtime/vavodo.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace dsound;

// Calls guest routines by address and checks what they return, which faked routines they reach and
// what they write. The first test pairs two destructors with the body routine each must run, and
// watches that body and the free routine through fakes. The second lays out packets on the guest
// heap with either, both or neither of their two pointers set.
class ObjectDeletion : public DSoundTest {};

TEST_F(ObjectDeletion, TheBodyRunsAndOnlyBitZeroFrees) {
    const struct {
        uint32_t destructor, body;
    } destructors[] = {{0x0012A4FC, 0x00128F44}, {0x0013272B, 0x0013235A}};
    // 0xFFFFFFFE shows that the other 31 bits free nothing by themselves, and 0xFFFFFFFF that they
    // do not keep bit 0 from freeing.
    const struct {
        uint32_t flags;
        bool frees;
    } flags[] = {{0, false}, {1, true}, {2, false}, {0xFFFFFFFE, false}, {0xFFFFFFFF, true}};
    for (const auto& d : destructors) {
        FakeFn body(d.body, 0), free_block(0x0012BBAA, 4);
        for (const auto& f : flags) {
            SCOPED_TRACE(testing::Message() << std::hex << d.destructor << " flags " << f.flags);
            body.calls.clear();
            free_block.calls.clear();
            const uint32_t object = heap(64);
            // The body answers something other than the object, so the eax check fails if the
            // destructor passes that answer through.
            body.returns_eax(0x1234);
            const GuestCallResult r =
                GuestCall(d.destructor).ecx(object).args({f.flags}).pops(4).result(Result::Eax).run();
            EXPECT_EQ(r.eax, object);
            ASSERT_EQ(body.calls.size(), 1u);
            EXPECT_EQ(body.calls[0].ecx, object);
            ASSERT_EQ(free_block.calls.size(), f.frees ? 1u : 0u);
            if (f.frees) {
                EXPECT_EQ(free_block.calls[0].arg(0), object);
                EXPECT_GT(free_block.calls[0].seq, body.calls[0].seq);
            }
        }
    }
}

TEST_F(ObjectDeletion, APacketIsMarkedPendingThroughEachPointerItHas) {
    const struct {
        bool size, status;
    } rows[] = {{true, true}, {true, false}, {false, true}, {false, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.size << row.status);
        const uint32_t packet = heap(16), size = heap(4), status = heap(4);
        // Nonzero fills, so that a word left alone can be told from one that was written.
        wr32(size, 0x5555);
        wr32(status, 0x6666);
        wr32(packet + 8, row.size ? size : 0);
        wr32(packet + 12, row.status ? status : 0);
        GuestCall(0x0012FA3A).args({packet}).pops(4).run();
        EXPECT_EQ(rd32(size), row.size ? 0u : 0x5555u);
        EXPECT_EQ(rd32(status), row.status ? 0x8000000Au : 0x6666u);
        EXPECT_EQ(rd32(packet + 8), row.size ? size : 0u);
    }
}

}  // namespace
