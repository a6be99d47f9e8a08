// The device node tree and the port bit number of a node.
#include <gtest/gtest.h>

#include <vector>

#include "support/guest_call.h"
#include "node_pool.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace usb_test;

// The tests build small trees in the node pool with the guest's own append routine, then read
// links, lookups and port numbers back through guest calls or straight from node bytes. Links are
// one-byte indexes: +1 is the parent, +2 the first child and +3 the next sibling, with 0x80 for
// none. The port bit number is worked out by walking up these links, so kinds and ports have to be
// in place before port_bit() is called. A result of 32 means that the node has no port bit.
const uint8_t kNone = kNoNode;

class NodeTree : public NodePoolTest {
protected:
    std::vector<uint8_t> children(uint8_t parent) const {
        std::vector<uint8_t> out;
        // The limit of 16, the size of the pool, ends the walk if a faulty link makes the sibling
        // list circular.
        for (uint8_t i = rd8(node(parent) + 2); i != kNone && out.size() < 16; i = rd8(node(i) + 3)) out.push_back(i);
        return out;
    }
    // A chain below the root hub: ports[0] is the root port, then one port per level.
    uint8_t chain(const std::vector<uint8_t>& ports, uint8_t kind = 2) {
        uint8_t parent = 0, index = 0;
        for (size_t level = 0; level < ports.size(); level++) {
            index = static_cast<uint8_t>(level + 1);
            // Every node above the last is made a hub (kind 1), and only the last takes the wanted
            // kind. For ports {3, 1}, node 1 is a hub on root port 3 and node 2 sits on its port
            // 1.
            wr8(node(index) + 0, level + 1 == ports.size() ? kind : 1);
            wr8(node(index) + 4, ports[level]);
            append(parent, index);
            parent = index;
        }
        return index;
    }
    uint32_t port_bit(uint8_t index) {
        // The field is filled with a value no case expects, so a routine that returned without
        // writing it would fail the comparison.
        wr32(node(index) + 20, 0xEEEEEEEE);
        call(0x0016B029, node(index), {}, Result::None);
        return rd32(node(index) + 20);
    }
};

// The three routines turn the parent, first-child and next-sibling indexes into node addresses,
// and the index 0x80 into zero. Index 0 is a real node, so it must not be taken for a missing
// link.
TEST_F(NodeTree, LinksReadAsNodesOrZero) {
    append(0, 1);
    append(0, 2);
    EXPECT_EQ(call(0x0016AADC, node(1)), node(0));
    EXPECT_EQ(call(0x0016AADC, node(0)), 0u) << "the root has no parent";
    EXPECT_EQ(call(0x0016AAF3, node(0)), node(1));
    EXPECT_EQ(call(0x0016AAF3, node(1)), 0u);
    EXPECT_EQ(call(0x0016AB0A, node(1)), node(2));
    EXPECT_EQ(call(0x0016AB0A, node(2)), 0u);
}

TEST_F(NodeTree, FieldsReadAndExchanged) {
    wr32(node(3) + 28, 0x00301234);
    EXPECT_EQ(call(0x0016AB45, node(3)), 0x00301234u);
    // The exchange returns the old word and stores the new one.
    EXPECT_EQ(call(0x0016AB49, node(3), {0x00305678}), 0x00301234u);
    EXPECT_EQ(rd32(node(3) + 28), 0x00305678u);
    wr8(node(3) + 2, 7);
    // The upper bytes of eax are filled beforehand, because this routine answers in al alone; the
    // caller must mask the rest.
    g_eax = 0x12345600;
    EXPECT_EQ(GuestCall(0x0016AB56).ecx(node(3)).result(Result::Al).run().eax & 0xFF, 7u);
    call(0x0016AB5A, node(3), {0xABCD0004}, Result::None);
    EXPECT_EQ(rd8(node(3) + 7), 4);
    EXPECT_EQ(rd8(node(3) + 8), 0) << "only the slot byte";
    wr32(node(3) + 20, 18);
    EXPECT_EQ(call(0x0016ACBA, node(3)), 18u);
}

TEST_F(NodeTree, AppendKeepsOrderAndChildOnPortMatchesWithoutTheSpeedBit) {
    const uint8_t ports[] = {3, 0x81, 2};  // the second is low speed on port 1
    for (uint8_t i = 0; i < 3; i++) {
        wr8(node(i + 1) + 4, ports[i]);
        wr8(node(i + 1) + 1, 9), wr8(node(i + 1) + 3, 9);  // stale links the append replaces
        append(0, i + 1);
        EXPECT_EQ(rd8(node(i + 1) + 1), 0);
    }
    EXPECT_EQ(children(0), (std::vector<uint8_t>{1, 2, 3}));
    // The speed bit 0x80 is ignored on both sides: 1 finds the node stored as 0x81, and 0x82 finds
    // the one stored as 2.
    const struct {
        uint32_t port, child;
    } cases[] = {{3, node(1)}, {1, node(2)}, {0x81, node(2)}, {2, node(3)}, {0x82, node(3)}, {4, 0}};
    for (const auto& c : cases) EXPECT_EQ(call(0x0016ADB0, node(0), {c.port}), c.child) << "port " << c.port;
    EXPECT_EQ(call(0x0016ADB0, node(3), {2}), 0u) << "a node without children";
}

TEST_F(NodeTree, UnlinkFromHeadMiddleAndEnd) {
    const struct {
        uint8_t unlinked;
        std::vector<uint8_t> left;
    } cases[] = {{1, {2, 3}}, {2, {1, 3}}, {3, {1, 2}}};
    for (const auto& c : cases) {
        // Sibling links and the head are cleared by hand, so each case starts from the list 1, 2,
        // 3 in the same pool.
        for (uint8_t i = 1; i <= 3; i++) wr8(node(i) + 3, kNone);
        wr8(node(0) + 2, kNone);
        for (uint8_t i = 1; i <= 3; i++) append(0, i);
        // The answer is 1 while the parent still has children. Removing the head must move the
        // parent's first-child link, and removing a later node must join its neighbours.
        EXPECT_EQ(call(0x0016AE29, node(0), {node(c.unlinked)}, Result::Al) & 0xFF, 1u);
        EXPECT_EQ(children(0), c.left) << "unlinked " << int(c.unlinked);
        EXPECT_EQ(rd8(node(c.unlinked) + 1), kNone);
        EXPECT_EQ(rd8(node(c.unlinked) + 3), kNone);
    }
}

// With the last child gone the answer is 0 and the parent's first-child link goes back to none.
TEST_F(NodeTree, UnlinkingTheOnlyChildAnswersZero) {
    append(0, 5);
    EXPECT_EQ(call(0x0016AE29, node(0), {node(5)}, Result::Al) & 0xFF, 0u);
    EXPECT_EQ(rd8(node(0) + 2), kNone);
}

TEST_F(NodeTree, PortBitOfTheDirectRule) {
    wr8(kLargeConfiguration, 0);
    // Root ports 1, 2, 3 and 4 give 2, 3, 0 and 1, that is (port + 1) mod 4. Port 3 of the first
    // hub adds 16, its ports 1, 2 and 4 add nothing, and deeper ports do not count: {4, 3} gives
    // 17 and {3, 3, 1} gives 16. A port above 4, a sixth level or a hub behind another hub gives
    // 32.
    const struct {
        std::vector<uint8_t> ports;
        uint8_t kind;
        uint32_t bit;
    } cases[] = {
        {{1}, 2, 2},           {{2}, 2, 3},           {{3}, 2, 0},          {{4}, 2, 1},
        {{0x83}, 2, 0},        {{5}, 2, 32},          {{3, 3}, 2, 16},      {{4, 3}, 2, 17},
        {{3, 1}, 2, 0},        {{3, 2}, 2, 0},        {{3, 4}, 2, 0},       {{3, 5}, 2, 32},
        {{3, 3, 1}, 2, 16},    {{2}, 1, 3},           {{2, 1}, 1, 32},      {{1, 1, 1, 1, 1}, 2, 2},
        {{1, 1, 1, 1, 1, 1}, 2, 32},
    };
    for (const auto& c : cases) {
        // A new pool is needed for each case, since the root would otherwise keep the chain of the
        // case before.
        SetUp();
        const uint8_t leaf = chain(c.ports, c.kind);
        EXPECT_EQ(port_bit(leaf), c.bit) << "depth " << c.ports.size() << " root port " << int(c.ports[0])
                                         << " kind " << int(c.kind);
    }
}

// The hub sits on port 3 of a hub on root port 2. With the flag it gets 3, the number of the root
// port alone, without the 16 that port 3 adds for a device.
TEST_F(NodeTree, AHubBehindARootPortKeepsItsNumberOnlyWithTheFlag) {
    for (uint8_t flag : {0, 1}) {
        SetUp();
        wr8(kLargeConfiguration, flag);
        EXPECT_EQ(port_bit(chain({2, 3}, 1)), flag ? 3u : 32u) << "flag " << int(flag);
    }
}

// Behind the internal hub, that hub's ports take the place of the root ports. In {1, 4, 3}, port 4
// gives 1 and port 3 of the next hub adds 16, which makes 17.
TEST_F(NodeTree, PortBitBehindTheInternalHub) {
    const struct {
        std::vector<uint8_t> ports;
        uint8_t kind;
        uint32_t bit;
    } cases[] = {
        {{1}, 1, 0},       // the internal hub itself
        {{1, 1}, 2, 2},    {{1, 3}, 2, 0}, {{1, 4, 3}, 2, 17},
        {{2, 1}, 2, 32},   // the hub must sit on root port 1
        {{1}, 2, 32},      // and be a hub
    };
    for (const auto& c : cases) {
        SetUp();
        // The block is allocated after SetUp(), and the slot holds its address, not the flags
        // themselves.
        const uint32_t info = heap(16);
        wr8(info, 0x03);  // bit 0: the console's internal hub
        wr32(kHardwareInfoSlot, info);
        EXPECT_EQ(port_bit(chain(c.ports, c.kind)), c.bit) << "depth " << c.ports.size();
    }
}

// Both walks must end without an answer: the root hub has no port of its own, and node 7 has no
// parent to follow.
TEST_F(NodeTree, TheRootHubAndABrokenChainHaveNoPortBit) {
    EXPECT_EQ(port_bit(0), 32u);
    wr8(node(7) + 0, 2);
    wr8(node(7) + 1, kNone);  // no way up to a root hub
    EXPECT_EQ(port_bit(7), 32u);
}

}  // namespace
