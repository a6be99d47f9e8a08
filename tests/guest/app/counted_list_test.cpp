// The counted list: each operation from a described starting list, checked
// by the list's words and every node's three words afterwards.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/vavodo.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

enum class Op { Member, RemoveHead, Append, InsertHead, InsertBefore, Unlink };

struct Case {
    const char* name;
    std::vector<int> start;  // node indexes linked in order; the list's own words follow
    Op op;
    int node, ref;           // node indexes (-1 = address 0)
    uint32_t eax;            // expected: 0 = none, 1 + k = node k's address
    std::vector<int> after;  // the list in order afterwards
};

class CountedListOps : public GuestCodeTest {
protected:
    uint32_t list_ = 0, other_ = 0, nodes_ = 0;
    uint32_t node(int k) const { return k < 0 ? 0 : nodes_ + 12 * static_cast<uint32_t>(k); }
    void link(uint32_t list, const std::vector<int>& order) {
        wr32(list, static_cast<uint32_t>(order.size()));
        wr32(list + 4, order.empty() ? 0 : node(order.front()));
        wr32(list + 8, order.empty() ? 0 : node(order.back()));
        for (size_t i = 0; i < order.size(); i++) {
            wr32(node(order[i]), 1);
            wr32(node(order[i]) + 4, i + 1 < order.size() ? node(order[i + 1]) : 0);
            wr32(node(order[i]) + 8, i > 0 ? node(order[i - 1]) : 0);
        }
    }
    void expect_list(const std::vector<int>& order) {
        EXPECT_EQ(rd32(list_), order.size());
        EXPECT_EQ(rd32(list_ + 4), order.empty() ? 0 : node(order.front()));
        EXPECT_EQ(rd32(list_ + 8), order.empty() ? 0 : node(order.back()));
        for (size_t i = 0; i < order.size(); i++) {
            SCOPED_TRACE("position " + std::to_string(i));
            EXPECT_EQ(rd32(node(order[i])), 1u);
            EXPECT_EQ(rd32(node(order[i]) + 4), i + 1 < order.size() ? node(order[i + 1]) : 0);
            EXPECT_EQ(rd32(node(order[i]) + 8), i > 0 ? node(order[i - 1]) : 0);
        }
    }
};

TEST_F(CountedListOps, EdgeCases) {
    const Case cases[] = {
        {"append to empty", {}, Op::Append, 0, -1, 1, {0}},
        {"append to two", {0, 1}, Op::Append, 2, -1, 3, {0, 1, 2}},
        {"insert at head of empty", {}, Op::InsertHead, 0, -1, 1, {0}},
        {"insert at head of two", {0, 1}, Op::InsertHead, 2, -1, 3, {2, 0, 1}},
        {"insert before the head", {0, 1}, Op::InsertBefore, 2, 0, 3, {2, 0, 1}},
        {"insert before ref 0 into empty", {}, Op::InsertBefore, 2, -1, 3, {2}},
        {"insert before the tail", {0, 1}, Op::InsertBefore, 2, 1, 3, {0, 2, 1}},
        {"insert before a middle node", {0, 1, 3}, Op::InsertBefore, 2, 1, 3, {0, 2, 1, 3}},
        {"remove head of one", {0}, Op::RemoveHead, -1, -1, 1, {}},
        {"remove head of three", {0, 1, 2}, Op::RemoveHead, -1, -1, 1, {1, 2}},
        {"remove head of empty", {}, Op::RemoveHead, -1, -1, 0, {}},
        {"unlink the only node", {0}, Op::Unlink, 0, -1, 0, {}},
        {"unlink the tail", {0, 1, 2}, Op::Unlink, 2, -1, 0, {0, 1}},
        {"unlink the head", {0, 1, 2}, Op::Unlink, 0, -1, 0, {1, 2}},
        {"unlink a middle node", {0, 1, 2}, Op::Unlink, 1, -1, 0, {0, 2}},
        {"member at the tail", {0, 1, 2}, Op::Member, 2, -1, 3, {0, 1, 2}},
        {"member of another list", {0, 1}, Op::Member, 4, -1, 0, {0, 1}},
        {"member of an empty list", {}, Op::Member, 4, -1, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        list_ = heap(12);
        other_ = heap(12);
        nodes_ = heap(12 * 6);
        link(list_, c.start);
        link(other_, {4, 5});
        uint32_t eax = 0;
        switch (c.op) {
        case Op::Member:
            eax = GuestCall(0x000D0970).ecx(list_).args({node(c.node)}).pops(4).result(Result::Eax).run().eax;
            break;
        case Op::RemoveHead:
            eax = GuestCall(0x000D0990).ecx(list_).pops(0).result(Result::Eax).run().eax;
            break;
        case Op::Append:
            eax = GuestCall(0x000D09D0).ecx(list_).args({node(c.node)}).pops(4).result(Result::Eax).run().eax;
            break;
        case Op::InsertHead:
            eax = GuestCall(0x000D0A10).ecx(list_).args({node(c.node)}).pops(4).result(Result::Eax).run().eax;
            break;
        case Op::InsertBefore:
            eax = GuestCall(0x000D0A50).ecx(list_).args({node(c.node), node(c.ref)}).pops(8).result(Result::Eax).run().eax;
            break;
        case Op::Unlink:
            GuestCall(0x000D0AB0).ecx(list_).args({node(c.node)}).pops(4).result(Result::None).run();
            break;
        }
        if (c.op != Op::Unlink) {
            EXPECT_EQ(eax, c.eax == 0 ? 0 : node(static_cast<int>(c.eax) - 1));
        }
        expect_list(c.after);
        // A node taken out has its three words cleared.
        if (c.op == Op::Unlink || (c.op == Op::RemoveHead && c.eax != 0)) {
            const uint32_t gone = c.op == Op::Unlink ? node(c.node) : node(c.start.front());
            EXPECT_EQ(rd32(gone), 0u);
            EXPECT_EQ(rd32(gone + 4), 0u);
            EXPECT_EQ(rd32(gone + 8), 0u);
        }
        // The other list is never touched.
        EXPECT_EQ(rd32(other_), 2u);
        EXPECT_EQ(rd32(other_ + 4), node(4));
    }
}

// Emptiness is the count's: a count of 0 with a stale head still appends as
// into an empty list, and a negative count refuses the head removal.
TEST_F(CountedListOps, CountDecidesEmptiness) {
    list_ = heap(12);
    nodes_ = heap(36);
    wr32(list_, 0);
    wr32(list_ + 4, node(2));
    wr32(list_ + 8, node(2));
    GuestCall(0x000D09D0).ecx(list_).args({node(0)}).pops(4).result(Result::Eax).run();
    EXPECT_EQ(rd32(list_ + 4), node(0));
    EXPECT_EQ(rd32(node(0) + 8), 0u);
    EXPECT_EQ(rd32(node(2) + 4), 0u);
    wr32(list_, 0xFFFFFFFF);
    EXPECT_EQ(GuestCall(0x000D0990).ecx(list_).pops(0).result(Result::Eax).run().eax, 0u);
    EXPECT_EQ(rd32(list_), 0xFFFFFFFFu);
    EXPECT_EQ(rd32(list_ + 4), node(0));
}

}  // namespace
