// The AimTable's constructor, the node constructor and the ordered offer,
// with the context's reset and insert faked as their routines behave.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <string>
#include <vector>

#include "runtime/guest_context.h"
#include "runtime/guest_memory.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Calls the guest's table constructor, node constructor and offer routine, and compares the memory
// and registers they leave. A context is 136 bytes: three header words, five 24-byte nodes from
// +0x0C and, at +0x84, the worst score still kept. reset_context has to run before a case makes
// its offers, because insert only relinks nodes that are already chained. An accepted offer goes
// from kPayload through insert into the recycled node, and contents then walks the links to give
// the order for comparison.
const uint32_t kTable = 0x411510, kContext0 = kTable + 0x5460;
const uint32_t kPayload = 0x00300000;

uint32_t node_at(uint32_t context, uint32_t k) {
    // Node 4 ends at 0x0C + 24 * 5 = 0x84, exactly where the worst score begins. The link value
    // 0xFF means no neighbour and must not be passed as k.
    return context + 0x0C + 24 * k;
}

// The context's reset: nodes 0 to 4 linked in order, empty payloads.
void reset_context(uint32_t context) {
    for (uint32_t k = 0; k < 5; k++) {
        const uint32_t n = node_at(context, k);
        wr32(n, 0);
        wr32(n + 4, 0xFFFFFFFF);
        wr32(n + 8, 0xBF800000);
        wr32(n + 12, 0);
        wr32(n + 16, 0);
        // Links are byte indices, not addresses: next at +20, previous at +21, the node's own
        // index at +22. Node 2 gets 3, 1 and 2.
        wr8(n + 20, k == 4 ? 0xFF : uint8_t(k + 1));
        wr8(n + 21, k == 0 ? 0xFF : uint8_t(k - 1));
        wr8(n + 22, uint8_t(k));
    }
    // Head and tail, unlike the links, are full addresses.
    wr32(context, node_at(context, 0));
    wr32(context + 4, node_at(context, 4));
    wr32(context + 8, node_at(context, 0));
    // A worst of 0 makes 0 the bar for a fresh list, so the first offer must be above it.
    wr32(context + 0x84, 0);
}

// The context's insert (node, payload): the tail recycled in front of node.
void insert(uint32_t context, uint32_t node, uint32_t payload) {
    const uint32_t tail = rd32(context + 4);
    // The list keeps five nodes, so the tail's old payload is the one dropped. When node is the
    // tail itself, it is already in place and only the payload changes.
    if (node != tail) {
        const uint8_t t = rd8(tail + 22), before = rd8(tail + 21);
        // With the order 0 1 2 3 4 and node 0, node 3 becomes the tail, 4 links on to 0 and the
        // head moves to 4, giving 4 0 1 2 3.
        wr8(node_at(context, before) + 20, 0xFF);
        wr32(context + 4, node_at(context, before));
        const uint8_t previous = rd8(node + 21);
        wr8(tail + 20, rd8(node + 22));
        wr8(tail + 21, previous);
        // Without a previous neighbour node was the head, so the head word moves; otherwise that
        // neighbour must link to the recycled node or the walk would skip it.
        if (previous == 0xFF) wr32(context, tail);
        else wr8(node_at(context, previous) + 20, t);
        wr8(node + 21, t);
    }
    // Stops after 20 bytes so that the link bytes just set at +20 survive.
    for (uint32_t i = 0; i < 20; i += 4) wr32(tail + i, rd32(payload + i));
    g_eax = tail;
}

// (score, candidate index) from head to tail.
std::vector<std::pair<float, int32_t>> contents(uint32_t context) {
    std::vector<std::pair<float, int32_t>> v;
    // Five steps at most, so a circular list still ends the walk.
    for (uint32_t n = rd32(context), steps = 0; steps < 5; steps++) {
        v.push_back({rdf(n), int32_t(rd32(n + 4))});
        if (rd8(n + 20) == 0xFF) break;
        n = node_at(context, rd8(n + 20));
    }
    return v;
}

class AimTable : public GuestCodeTest {};

TEST_F(AimTable, ConstructorBuildsEachContextThroughTheIteratorThenResets) {
    std::vector<std::string> order;
    FakeFn iterator(0x000174A0, 16), reset(0x000579A0, 0);
    // Both fakes append to one vector, which proves the interleaving; separate call counts could
    // not show that a context's nodes are built before its reset.
    iterator.body([&](const FakeCall& c) { order.push_back("nodes " + std::to_string(c.arg(0))); });
    reset.body([&](const FakeCall& c) { order.push_back("reset " + std::to_string(c.ecx)); });
    g_esi = 0x51;
    g_edi = 0xD1;
    GuestCallResult r = GuestCall(0x00059980).ecx(kTable).pops(0).result(Result::Eax).run();
    EXPECT_EQ(r.eax, kTable);
    ASSERT_EQ(iterator.calls.size(), 64u);
    ASSERT_EQ(order.size(), 128u);
    for (uint32_t i = 0; i < 64; i++) {
        const uint32_t context = kContext0 + 136 * i;
        const FakeCall& c = iterator.calls[i];
        EXPECT_EQ(c.arg(0), context + 0x0C) << i;
        EXPECT_EQ(c.arg(1), 24u);
        EXPECT_EQ(c.arg(2), 5u);
        // The element constructor passed here is the routine that
        // NodeConstructorWritesThePayloadOnly calls directly.
        EXPECT_EQ(c.arg(3), 0x000598F0u);
        EXPECT_EQ(order[2 * i], "nodes " + std::to_string(context + 0x0C));
        EXPECT_EQ(order[2 * i + 1], "reset " + std::to_string(context));
    }
    EXPECT_EQ(kContext0 + 136 * 64, 0x418B70u) << "the 64th context ends there";
    EXPECT_EQ(reset.calls.back().ecx + 136, 0x418B70u);
}

TEST_F(AimTable, ConstructorRunsTheRealIteratorOverTheNodes) {
    FakeFn reset(0x000579A0, 0);
    // The filler shows which words were written. The faked reset has no body, so the link word at
    // +20 must still hold it afterwards.
    for (uint32_t a = kContext0; a < 0x418B70; a += 4) wr32(a, 0x77777777);
    GuestCall(0x00059980).ecx(kTable).pops(0).result(Result::Eax).run();
    for (uint32_t i : {0u, 63u}) {
        for (uint32_t k = 0; k < 5; k++) {
            const uint32_t n = node_at(kContext0 + 136 * i, k);
            EXPECT_EQ(rd32(n + 8), 0xBF800000u);
            EXPECT_EQ(rd32(n + 20), 0x77777777u) << "links untouched";
        }
    }
    EXPECT_EQ(rd32(0x418B70), 0u) << "nothing past the table";
}

TEST_F(AimTable, NodeConstructorWritesThePayloadOnly) {
    const uint32_t node = 0x00300100;
    for (uint32_t i = 0; i < 24; i += 4) wr32(node + i, 0x5A5A5A5A);
    GuestCallResult r = GuestCall(0x000598F0).ecx(node).pops(0).result(Result::Regs).run();
    EXPECT_EQ(r.eax, node);
    EXPECT_EQ(r.ecx, 0u);
    const uint32_t want[] = {0, 0xFFFFFFFF, 0xBF800000, 0, 0, 0x5A5A5A5A};
    for (uint32_t i = 0; i < 6; i++) EXPECT_EQ(rd32(node + 4 * i), want[i]) << i;
}

TEST_F(AimTable, OffersKeepTheFiveBestNewestFirstAmongEquals) {
    const uint32_t context = kContext0 + 136 * 7;
    FakeFn insert_fake(0x00057910, 8);
    insert_fake.body([&](const FakeCall& c) { insert(c.ecx, c.arg(0), c.arg(1)); });
    const float nan = std::nanf("");
    struct Offer {
        float score;
        int32_t candidate;
        uint8_t accepted;
    };
    // In the first case 1 to 5 fill the list and the worst becomes 1; 6 beats it, recycles that
    // node and leaves 2 as the worst. With fewer than five accepted, empty nodes stay at the tail
    // and the worst stays 0.
    struct Case {
        const char* name;
        std::vector<Offer> offers;
        std::vector<std::pair<float, int32_t>> want;
        float worst;
    } cases[] = {
        {"one to six",
         {{1, 1, 1}, {2, 2, 1}, {3, 3, 1}, {4, 4, 1}, {5, 5, 1}, {6, 6, 1}},
         {{6, 6}, {5, 5}, {4, 4}, {3, 3}, {2, 2}},
         2},
        {"equal to the worst is rejected",
         {{9, 1, 1}, {8, 2, 1}, {7, 3, 1}, {6, 4, 1}, {5, 5, 1}, {5, 6, 0}},
         {{9, 1}, {8, 2}, {7, 3}, {6, 4}, {5, 5}},
         5},
        {"three then three: the newer first",
         {{3, 1, 1}, {3, 2, 1}},
         {{3, 2}, {3, 1}, {0, -1}, {0, -1}, {0, -1}},
         0},
        {"zero, negative and NaN rejected",
         {{0, 1, 0}, {-2, 2, 0}, {nan, 3, 0}},
         {{0, -1}, {0, -1}, {0, -1}, {0, -1}, {0, -1}},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset_context(context);
        for (const Offer& o : c.offers) {
            wr32(kPayload, std::bit_cast<uint32_t>(o.score));
            wr32(kPayload + 4, uint32_t(o.candidate));
            wr32(kPayload + 8, 0x41200000);
            GuestCallResult r = GuestCall(0x00059910).ecx(context).args({kPayload}).pops(4).result(Result::Al).run();
            // The answer is in the low byte only, so the rest of eax is masked off.
            EXPECT_EQ(r.eax & 0xFF, o.accepted) << o.score;
        }
        EXPECT_EQ(contents(context), c.want);
        EXPECT_EQ(rdf(context + 0x84), c.worst);
    }
}

}  // namespace
