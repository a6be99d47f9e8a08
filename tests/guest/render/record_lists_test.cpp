// Record lists: the builder over the active lights (none, three in order),
// inserts at the front, removal of the first match, a missing value and the
// reuse of a freed node.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "guest/render/render_records.h"
#include "runtime/vavodo.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/guest_snapshot.h"

using namespace vavodo_test;
using render::RecordList;
using render::RecordListNode;
using render::RenderRecord;
using render::RenderRecordSet;

namespace VAVODO_TEST_FILE {

class RecordLists : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        list_ = heap(RecordList::kBytes + 8) + 4;
        for (uint32_t o = 0; o < RecordList::kBytes + 8; o += 4) wr32(list_ - 4 + o, 0xDDDDDDDD);
    }
    static void poison_x87() { g_fp_stack[(g_fp_top - 1) & 7] = kPoisonX87; }
    uint32_t node(uint32_t k) const { return list_ + RecordList::kPool + RecordListNode::kBytes * k; }
    // Active lights in this order, linked as registration links them.
    static void activate(const std::vector<uint32_t>& slots) {
        uint32_t prev = 0;
        for (uint32_t s : slots) {
            const uint32_t r = RenderRecordSet::record(s);
            wr32(r + RenderRecord::kPrev, prev);
            wr32(r + RenderRecord::kNext, 0);
            if (prev) wr32(prev + RenderRecord::kNext, r);
            prev = r;
        }
        wr32(RenderRecordSet::kActiveHead, slots.empty() ? 0 : RenderRecordSet::record(slots[0]));
        wr32(RenderRecordSet::kActiveTail, prev);
    }
    GuestCallResult build() {
        return GuestCall(0x00022BD0).args({list_}).pops(0).result(Result::Regs).run();
    }
    GuestCallResult insert(uint32_t v) {
        return GuestCall(0x00022A50).ecx(list_).args({v}).pops(4).result(Result::Regs).run();
    }
    GuestCallResult take(uint32_t v) {
        return GuestCall(0x00022A70).ecx(list_).args({v}).pops(4).result(Result::Regs).run();
    }
    std::vector<uint32_t> chain(uint32_t first_word) const {
        std::vector<uint32_t> out;
        for (uint32_t n = rd32(list_ + first_word); n && out.size() <= 32; n = rd32(n + RecordListNode::kNext))
            out.push_back(n);
        return out;
    }
    std::vector<uint32_t> values() const {
        std::vector<uint32_t> out;
        for (uint32_t n : chain(RecordList::kHead)) out.push_back(rd32(n + RecordListNode::kValue));
        return out;
    }

    uint32_t list_ = 0;
};

TEST_F(RecordLists, BuiltOverNoLightsHoldsAFreePool) {
    activate({});
    const GuestCallResult r = build();
    EXPECT_EQ(r.eax, list_);
    EXPECT_EQ(r.ecx, list_ + 0x100);
    EXPECT_EQ(r.edx, 0u);
    EXPECT_EQ(rd32(list_ + RecordList::kHead), 0u);
    std::vector<uint32_t> want;
    for (uint32_t k = 0; k < 32; k++) want.push_back(node(k));
    EXPECT_EQ(chain(RecordList::kFree), want);
    EXPECT_EQ(rd32(list_ + RecordList::kFree), list_ + 8);
    EXPECT_EQ(rd32(list_ + 0x100), 0u);
    EXPECT_EQ(rd32(node(5) + RecordListNode::kValue), 0xDDDDDDDDu) << "the values are not written";
    EXPECT_EQ(rd32(list_ - 4), 0xDDDDDDDDu);
    EXPECT_EQ(rd32(list_ + RecordList::kBytes), 0xDDDDDDDDu);
}

TEST_F(RecordLists, BuiltOverThreeLightsReadsThemNewestFirst) {
    activate({4, 0, 31});
    const uint32_t a = RenderRecordSet::record(4), b = RenderRecordSet::record(0), c = RenderRecordSet::record(31);
    const GuestCallResult r = build();
    EXPECT_EQ(r.eax, list_);
    EXPECT_EQ(r.ecx, node(2));
    EXPECT_EQ(r.edx, 0u);
    EXPECT_EQ(values(), (std::vector<uint32_t>{c, b, a}));
    EXPECT_EQ(chain(RecordList::kHead), (std::vector<uint32_t>{node(2), node(1), node(0)}));
    EXPECT_EQ(rd32(list_ + RecordList::kFree), node(3));
    EXPECT_EQ(chain(RecordList::kFree).size(), 29u);
}

TEST_F(RecordLists, InsertsAndRemovals) {
    activate({});
    build();
    GuestCallResult r = insert(0x10);
    EXPECT_EQ(r.eax, node(0));
    EXPECT_EQ(r.edx, 0u);
    insert(0x20);
    r = insert(0x10);
    EXPECT_EQ(r.eax, node(2));
    EXPECT_EQ(r.edx, node(1));
    EXPECT_EQ(values(), (std::vector<uint32_t>{0x10, 0x20, 0x10}));

    // A duplicated value: the one nearer the head goes, to the free front.
    r = take(0x10);
    EXPECT_EQ(r.eax, node(2));
    EXPECT_EQ(r.edx & 0xFF, 1u);
    EXPECT_EQ(values(), (std::vector<uint32_t>{0x20, 0x10}));
    EXPECT_EQ(rd32(list_ + RecordList::kFree), node(2));
    EXPECT_EQ(rd32(node(2) + RecordListNode::kNext), node(3));

    // The tail of the chain.
    r = take(0x10);
    EXPECT_EQ(r.eax, node(0));
    EXPECT_EQ(values(), (std::vector<uint32_t>{0x20}));
    EXPECT_EQ(rd32(node(1) + RecordListNode::kNext), 0u);

    // A missing value: nothing changes.
    poison_x87();
    {
        GuestSnapshot before;
        r = take(0x30);
        EXPECT_EQ(r.eax, 0u);
        EXPECT_EQ(r.edx & 0xFF, 0u);
        EXPECT_EQ(before.changes({{g_esp - 8, g_esp}}, false), "");
    }

    // An insert reuses the node freed last.
    r = insert(0x40);
    EXPECT_EQ(r.eax, node(0));
    EXPECT_EQ(values(), (std::vector<uint32_t>{0x40, 0x20}));
    EXPECT_EQ(rd32(list_ + RecordList::kFree), node(2));
}

TEST_F(RecordLists, RemovalFromAnEmptyListFindsNothing) {
    activate({});
    build();
    const GuestCallResult r = take(0);
    EXPECT_EQ(r.eax, 0u);
    EXPECT_EQ(r.edx & 0xFF, 0u);
}

// A chain that runs in a circle ends the search after the pool's 32
// nodes, logged, with nothing taken out.
TEST_F(RecordLists, RemovalStopsOnALoopedChain) {
    activate({});
    build();
    insert(0x10);
    insert(0x20);
    wr32(node(0) + RecordListNode::kNext, node(1));
    testing::internal::CaptureStderr();
    const GuestCallResult r = take(0x30);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(r.eax, 0u);
    EXPECT_EQ(r.edx & 0xFF, 0u);
    EXPECT_NE(log.find("[LIGHT] record list"), std::string::npos) << log;
    EXPECT_EQ(rd32(list_ + RecordList::kHead), node(1));
}

}  // namespace
