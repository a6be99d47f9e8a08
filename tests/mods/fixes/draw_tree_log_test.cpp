// The draw-tree walk's logs over the game's own walk (its light test and
// area lists faked, so it visits the children and draws nothing): the frame
// line, the list counts per player and the tree dump.
#include <memory>
#include <string>
#include <vector>

#include "hero_hook_test.h"
#include "mods/coop/coop_slots.h"
#include "mods/fixes/draw_tree_log.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

constexpr uint32_t kTopCall = 0x000430D9, kChildCall = 0x00042AF7;
constexpr uint32_t kMovingList = 0x003C3474, kCamera = 0x0043B164, kWorld = 0x003C35A0, kPlayer = 0x0043B15C;

class DrawTreeLog : public HeroHookTest {
protected:
    void SetUp() override {
        HeroHookTest::SetUp();
        draw_tree_log_reset();
        overlap_ = std::make_unique<FakeFn>(0x000DD740, 8);
        overlap_->returns_eax(1);  // every light reaches every node
        lists_ = std::make_unique<FakeFn>(0x000425F0, 0);
        lists_->returns_eax(0);  // no draw lists: nothing drawn
        world_ = guest_ram(0x100);
        wr32(kWorld, world_);
        wr32(kMovingList, 0);
        wr32(kCamera, 0);
        wr32(kPlayer, 0);
    }
    void TearDown() override {
        coop_slot_set(0);
        for (int n = 0; n < 3; n++) coop_slot_fresh(n);
        draw_tree_log_reset();
        wr32(kWorld, 0);
        wr32(kMovingList, 0);
        HeroHookTest::TearDown();
    }
    // A node whose box runs from (k, k+1, k+2) to (k+3, k+4, k+5), with its
    // object list and children; `below` makes the game's walk descend.
    uint32_t node(const std::vector<uint32_t>& objects, const std::vector<uint32_t>& children = {}, float k = 0,
                  uint32_t below = 1) {
        const uint32_t n = guest_ram(0x60);
        for (uint32_t j = 0; j < 3; j++) {
            wrf(n + 4 * j, k + j);
            wrf(n + 0x10 + 4 * j, k + 3 + j);
        }
        uint32_t next = 0;
        for (size_t j = objects.size(); j-- > 0;) {
            const uint32_t e = guest_ram(16);
            wr32(e, objects[j]);
            wr32(e + 4, next);
            next = e;
        }
        wr32(n + 0x4C, next);
        for (size_t j = 0; j < children.size(); j++) wr32(n + 0x20 + 4 * static_cast<uint32_t>(j), children[j]);
        wr32(n + 0x44, static_cast<uint32_t>(children.size()));
        wr32(n + 0x5C, below);
        return n;
    }
    // A character standing at (x, y, z) with its word +0x118.
    uint32_t character(float x, float y, float z, uint32_t word) {
        const uint32_t c = guest_ram(0x200);
        wrf(c + 0xF0, x), wrf(c + 0xF4, y), wrf(c + 0xF8, z);
        wr32(c + 0x118, word);
        return c;
    }
    // The moving list holding these objects.
    void moving(const std::vector<uint32_t>& objects) {
        uint32_t next = 0;
        for (size_t j = objects.size(); j-- > 0;) {
            const uint32_t e = guest_ram(16);
            wr32(e, next);
            wr32(e + 4, objects[j]);
            next = e;
        }
        wr32(kMovingList, next);
    }
    // One frame's walk from the root.
    void frame(uint32_t root) {
        wr32(world_ + 0x44, root);
        GuestCall(0x00042AF0).ra(kTopCall).args({root, 0xD0D0, 0xE0E0, 1, 0}).pops(0).result(Result::None).run();
    }
    std::unique_ptr<FakeFn> overlap_, lists_;
    uint32_t world_ = 0;
};

// Every tenth frame one line with the visits of the frame before: a root
// with two children is three visits a frame.
TEST_F(DrawTreeLog, TheFrameLineComesEveryTenthFrame) {
    set_switch("MK_DRAWTREE2", "1");
    const uint32_t cam = guest_ram(0x60);
    wrf(cam + 0x50, 1.25f), wrf(cam + 0x54, -2.5f), wrf(cam + 0x58, 3.75f);
    wr32(kCamera, cam);
    const uint32_t root = node({}, {node({}), node({})});
    LogLines log;
    for (int f = 0; f < 21; f++) frame(root);
    const std::string& t = log.text();
    EXPECT_EQ(count_of(t, "[DT2]"), 3u) << t;
    char first[200], later[200];
    std::snprintf(first, sizeof first,
                  "[DT2] t 50000 frame visits 0 root %08X arg2 0000D0D0 arg3 0000E0E0 | cam %08X eye 1.2 -2.5 3.8\n", root,
                  cam);
    std::snprintf(later, sizeof later, "[DT2] t 50000 frame visits 3 root %08X", root);
    EXPECT_NE(t.find(first), std::string::npos) << t;
    EXPECT_EQ(count_of(t, later), 2u) << t;
    EXPECT_EQ(t.find("[DRAWTREE]"), std::string::npos) << "the other log is off";
    EXPECT_EQ(lists_->count(), 0u);
}

// Player 1 in the moving list only, player 2 in two nodes' lists; the line
// every 2001 ms, its counts cleared after it.
TEST_F(DrawTreeLog, TheListCountsShowWhereThePlayersStand) {
    set_switch("MK_DRAWTREE", "1");
    const uint32_t p1 = character(1, 2, 3, 0x11), p2 = character(4, 5, 6, 0x22), other = character(0, 0, 0, 0);
    coop_first_char = p1;
    coop_p2 = p2;
    wr32(kPlayer, p1);
    moving({other, p1});
    const uint32_t root = node({other, p2}, {node({p2}), node({other})});
    char line[400];
    auto expect_line = [&](const std::string& t, uint32_t n, uint32_t s2, uint32_t d1) {
        std::snprintf(line, sizeof line,
                      "[DRAWTREE] %u node visits: P1 in a node's list 0, P2 %u | in the moving list P1 %u P2 0 | "
                      "P1 +118 00000011 P2 +118 00000022 player %08X +118 00000011 | root %08X\n",
                      n, s2, d1, p1, root);
        EXPECT_NE(t.find(line), std::string::npos) << t;
    };
    LogLines at_once;
    frame(root);
    expect_line(at_once.text(), 1, 1, 1);  // the first visit finds the timer run out
    now() += 2000;
    LogLines early;
    frame(root);
    frame(root);
    EXPECT_EQ(early.text().find("[DRAWTREE] "), std::string::npos) << early.text();
    now() += 1;
    LogLines due;
    frame(root);
    // Three frames of three visits since the last line.
    expect_line(due.text(), 9, 6, 9);
    EXPECT_NE(due.text().find("[DRAWTREE] P3 0 P4 0 (at 0 0 / 0 0)\n"), std::string::npos) << due.text();
}

// Players 3 and 4 from their slots' saved states (player 3's slot live once),
// counted apart from the per-player counts.
TEST_F(DrawTreeLog, PlayersThreeAndFourAreCountedFromTheirSlots) {
    set_switch("MK_DRAWTREE", "1");
    const uint32_t p3 = character(30, 31, 0, 0), p4 = character(40, 41, 0, 0);
    coop_slot_set(1);
    coop_p2 = p3;
    coop_slot_set(2);
    coop_p2 = p4;
    coop_slot_set(0);
    coop_p2 = character(20, 21, 0, 0);
    const uint32_t root = node({p3, p4, p4});
    LogLines log;
    frame(root);
    EXPECT_NE(log.text().find("[DRAWTREE] P3 1 P4 2 (at 30 31 / 40 41)\n"), std::string::npos) << log.text();
    coop_slot_set(1);  // player 3 live: he is coop_p2 now
    now() += 2001;
    LogLines live;
    frame(root);
    frame(root);
    now() += 2001;
    frame(root);
    const std::string& t = live.text();
    EXPECT_NE(t.find("[DRAWTREE] P3 1 P4 2 (at 30 31 / 40 41)\n"), std::string::npos) << t;
    EXPECT_NE(t.find("[DRAWTREE] P3 2 P4 4 (at 30 31 / 40 41)\n"), std::string::npos) << t;
    EXPECT_NE(t.find("node visits: P1 in a node's list 0, P2 2 |"), std::string::npos)
        << "slot 1's own count of its player: " << t;
}

// The per-player counts belong to the live slot: switching slots shows the
// other slot's counts, and back again the first slot's.
TEST_F(DrawTreeLog, EachSlotKeepsItsOwnCounts) {
    set_switch("MK_DRAWTREE", "1");
    const uint32_t p2 = character(0, 0, 0, 0);
    coop_p2 = p2;
    const uint32_t root = node({p2});
    frame(root);  // slot 0's line, its counts cleared
    frame(root);
    frame(root);
    coop_slot_set(1);
    now() += 2001;
    LogLines other;
    frame(root);
    EXPECT_NE(other.text().find("] 1 node visits: P1 in a node's list 0, P2 0 |"), std::string::npos) << other.text();
    coop_slot_set(0);
    LogLines back;
    frame(root);
    EXPECT_NE(back.text().find("] 3 node visits: P1 in a node's list 0, P2 3 |"), std::string::npos) << back.text();
}

// The dump on top calls every 3001 ms: each node's list entries of players 1
// and 2 with the node's box, words and child count, then the pops.
TEST_F(DrawTreeLog, TheTreeDumpNamesThePlayersNodes) {
    set_switch("MK_DRAWTREE", "1");
    const uint32_t p1 = character(1.5f, 2.5f, 3.5f, 0), p2 = character(-1, -2, -3, 0);
    coop_first_char = p1;
    coop_p2 = p2;
    const uint32_t a = node({p2}, {}, 10), b = node({p1, p2}, {0, a}, 20);
    wr32(b + 0x58, 7);
    wr32(b + 0x5C, static_cast<uint32_t>(-1));
    const uint32_t root = node({}, {b}, 0, 0);  // the game's walk stays at the root
    LogLines log;
    frame(root);
    const std::string& t = log.text();
    char line[300];
    std::snprintf(line, sizeof line,
                  "[DRAWTREE] P1 in node %08X box 20.0 21.0 22.0 - 23.0 24.0 25.0 (58 7 5C -1 44 2) | he is at 1.5 2.5 "
                  "3.5\n", b);
    EXPECT_NE(t.find(line), std::string::npos) << t;
    std::snprintf(line, sizeof line, "[DRAWTREE] P2 in node %08X box 20.0 21.0 22.0", b);
    EXPECT_NE(t.find(line), std::string::npos) << t;
    std::snprintf(line, sizeof line, "[DRAWTREE] P2 in node %08X box 10.0 11.0 12.0 - 13.0 14.0 15.0 (58 0 5C 1 44 0)", a);
    EXPECT_NE(t.find(line), std::string::npos) << t;
    std::snprintf(line, sizeof line, "[DRAWTREE] root %08X: 4 nodes\n", root);  // the empty child slot too
    EXPECT_NE(t.find(line), std::string::npos) << t;
    EXPECT_GT(t.find(line), t.find("[DRAWTREE] 1 node visits")) << "the counts first, then the dump";

    LogLines child_call;
    GuestCall(0x00042AF0).ra(kChildCall).args({b, 0, 0, 1, 0}).pops(0).result(Result::None).run();
    now() += 3000;
    frame(root);
    EXPECT_EQ(child_call.text().find("nodes\n"), std::string::npos) << "not yet, and never from a child call";
    now() += 1;
    LogLines due;
    frame(root);
    EXPECT_NE(due.text().find(line), std::string::npos) << due.text();
}

// A node that is its own child eight times over fills the stack and would
// never end: the stack keeps 512 nodes and the dump stops after 5000 pops.
TEST_F(DrawTreeLog, ATreeBeyondTheStackIsDumpedPartly) {
    set_switch("MK_DRAWTREE", "1");
    const uint32_t loop = node({}, {}, 0, 0);
    for (uint32_t k = 0; k < 8; k++) wr32(loop + 0x20 + 4 * k, loop);
    wr32(loop + 0x44, 9);  // beyond eight: eight are taken
    LogLines log;
    frame(loop);
    char line[80];
    std::snprintf(line, sizeof line, "[DRAWTREE] root %08X: 5000 nodes\n", loop);
    EXPECT_NE(log.text().find(line), std::string::npos) << log.text();
}

// A list is read to its 500th entry, a node's children to its eighth.
TEST_F(DrawTreeLog, ListsAndChildrenAreReadToTheirBounds) {
    set_switch("MK_DRAWTREE", "1");
    const uint32_t p1 = character(0, 0, 0, 0), p2 = character(0, 0, 0, 0), other = character(0, 0, 0, 0);
    coop_first_char = p1;
    coop_p2 = p2;
    std::vector<uint32_t> objects(499, other);
    objects.push_back(p1);  // the 500th
    objects.push_back(p2);  // the 501st
    moving(objects);
    const uint32_t hidden = node({p1}, {}, 0, 0), last = node({p2}, {}, 0, 0);
    const uint32_t root = node(objects, {}, 0, 0);
    for (uint32_t k = 0; k < 7; k++) wr32(root + 0x20 + 4 * k, 0);
    wr32(root + 0x3C, last);    // the eighth child
    wr32(root + 0x40, hidden);  // where a ninth would stand
    wr32(root + 0x44, 9);
    LogLines log;
    frame(root);
    const std::string& t = log.text();
    EXPECT_NE(t.find("node visits: P1 in a node's list 1, P2 0 | in the moving list P1 1 P2 0 |"), std::string::npos) << t;
    EXPECT_EQ(count_of(t, "[DRAWTREE] P1 in node"), 1u) << t;  // the root's 500th entry
    char line[80];
    std::snprintf(line, sizeof line, "[DRAWTREE] P2 in node %08X", last);
    EXPECT_NE(t.find(line), std::string::npos) << t;
    std::snprintf(line, sizeof line, "in node %08X", hidden);
    EXPECT_EQ(t.find(line), std::string::npos) << t;
}

// Without the switches the game's walk runs alone; with them it runs too.
TEST_F(DrawTreeLog, TheGamesWalkAlwaysRuns) {
    const uint32_t root = node({}, {node({}), node({})});
    moving({character(0, 0, 0, 0)});
    for (const char* name : {"", "MK_DRAWTREE", "MK_DRAWTREE2"}) {
        SCOPED_TRACE(name);
        if (*name) set_switch(name, "1");
        const size_t before = overlap_->count();
        LogLines log;
        frame(root);
        EXPECT_EQ(overlap_->count(), before + 3) << "the light test at each of the three nodes";
        if (!*name) {
            EXPECT_EQ(log.text(), "");
        }
    }
}

}  // namespace
