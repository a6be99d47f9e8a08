// The debug value tree and menu: publishing paths into nodes and links, the
// lookups, a full tree, the menu's open/close requests and its slide state
// machine with odd planted constants, the selection's colours against the
// pulse formula, and the menu lines through the real overlay queue.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core_recorders.h"
#include "runtime/guest_context.h"
#include "runtime/guest_memory.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// The addresses lie back to back: the root is a node of 80 bytes that ends at kSelectedVisit, and
// the pool of 256 nodes (20480 bytes) ends at kState. A write past the last node would therefore
// land on the menu's state.
const uint32_t kPhase = 0x4D45E0, kNextLine = 0x4D45E4, kSlide = 0x4D45E8, kSelected = 0x4D45EC, kVisits = 0x4D45F0,
               kRoot = 0x4D45F8, kSelectedVisit = 0x4D4648, kNodes = 0x4D4650, kState = 0x4D9650;
const uint32_t kFrameSeconds = 0x4B8BC0;
// Scratch areas for two paths and for the values that nodes point to; publish() overwrites kPath
// on each call.
const uint32_t kPath = 0x00300000, kPath2 = 0x00300200, kData = 0x00300800;

uint32_t node(int k) {
    return kNodes + 80 * static_cast<uint32_t>(k);
}

// A node's index, -1 for 0 and -2 for the root.
int index_of(uint32_t address) {
    if (address == 0) return -1;
    // The root has to be caught before the division, because it lies below the pool and the
    // unsigned subtraction would wrap round.
    if (address == kRoot) return -2;
    return static_cast<int>((address - kNodes) / 80);
}

// A node with its links turned into pool indices, so that an expected tree can be written down as
// plain numbers.
struct NodeView {
    std::string name;
    uint32_t kind;
    int parent, next, previous, child;
    uint32_t value0;
    bool operator==(const NodeView&) const = default;
};

// Used by the test library to print a node when a comparison fails.
std::ostream& operator<<(std::ostream& os, const NodeView& n) {
    return os << "{" << n.name << " kind " << n.kind << " parent " << n.parent << " next " << n.next << " prev "
              << n.previous << " child " << n.child << " value " << n.value0 << "}";
}

// Lists the nodes in pool order and leaves out those whose used byte at offset 60 is 0. A position
// in the result equals the pool index only while the used nodes have no gap between them.
std::vector<NodeView> used_nodes() {
    std::vector<NodeView> out;
    for (int k = 0; k < 256; k++) {
        const uint32_t n = node(k);
        if (!rd8(n + 60)) continue;
        // Offsets in a node: name 0, kind 32, value words from 36, next 64, previous 68, child 72,
        // parent 76.
        out.push_back({guest_text(n, 32), rd32(n + 32), index_of(rd32(n + 76)), index_of(rd32(n + 64)),
                       index_of(rd32(n + 68)), index_of(rd32(n + 72)), rd32(n + 36)});
    }
    return out;
}

// Calls the real publishing and lookup routines and turns the node they return into an index; a
// null result shows as -1.
class DebugTree : public GuestCodeTest {
protected:
    // The kinds these leave in a new leaf are 3 for Toggle, 2 for Float, 1 for Integer and 4 for
    // Three; a folder has kind 0.
    enum Op { Toggle, Float, Integer, Three, Find };

    // Publishes (or finds) `path`; eax as the node index.
    int publish(Op op, const std::string& path, uint32_t word = 0) {
        ImagePlanter().cstr(kPath, path);
        g_ebx = 0x0B0B0B0B;
        GuestCallResult r;
        switch (op) {
        case Toggle: r = GuestCall(0x000E4E00).args({kPath, word}).pops(0).result(Result::Eax).run(); break;
        case Float:
            // The 2, 3 and 4 are fillers for the remaining arguments; used_nodes() looks only at
            // the first value word.
            r = GuestCall(0x000E4DC0).args({kPath, word, 2, 3, 4}).pops(0).result(Result::Eax).run();
            break;
        case Integer:
            r = GuestCall(0x000E4D70).args({kPath, word, 2, 3, 4, 0, 0}).pops(0).result(Result::Eax).run();
            break;
        case Three: r = GuestCall(0x000E4E20).args({kPath, word, 2, 3}).pops(0).result(Result::Eax).run(); break;
        case Find: r = GuestCall(0x000E4CA0).args({kPath}).pops(0).result(Result::Eax).run(); break;
        }
        return index_of(r.eax);
    }
};

TEST_F(DebugTree, PublishingBuildsNodesAndLinks) {
    struct Step {
        // One publish or find call, with the index it must return.
        Op op;
        std::string path;
        uint32_t word;
        int result;
    };
    // Names are stored cut to 31 characters. The full 40 then match no stored name, so publishing
    // the same path again makes a second node instead of finding the first.
    const std::string long_name(40, 'L');
    struct Case {
        const char* name;
        std::vector<Step> steps;
        // Folders are taken from the pool before their leaf, so "a/b/c" fills nodes 0, 1 and 2 and
        // returns 2. Publishing a path that exists returns its node and keeps the old value, which
        // is why "x" stays at 0x10.
        std::vector<NodeView> nodes;
        int first_top_level;
    } cases[] = {
        {"a/b/c",
         {{Toggle, "a/b/c", 0x1234, 2}},
         {{"a", 0, -2, -1, -1, 1, 0}, {"b", 0, 0, -1, -1, 2, 0}, {"c", 3, 1, -1, -1, -1, 0x1234}},
         0},
        {"the same path twice",
         {{Float, "x", 0x10, 0}, {Float, "x", 0x20, 0}, {Find, "x", 0, 0}},
         {{"x", 2, -2, -1, -1, -1, 0x10}},
         0},
        {"a trailing slash",
         {{Integer, "f/", 5, 1}},
         {{"f", 0, -2, -1, -1, 1, 0}, {"", 1, 0, -1, -1, -1, 5}},
         0},
        {"a 40-character leaf twice",
         {{Three, long_name, 1, 0}, {Three, long_name, 2, 1}},
         {{std::string(31, 'L'), 4, -2, 1, -1, -1, 1}, {std::string(31, 'L'), 4, -2, -1, 0, -1, 2}},
         0},
        {"siblings in order",
         {{Toggle, "p/a", 1, 1}, {Toggle, "p/b", 2, 2}, {Toggle, "p/c", 3, 3}, {Toggle, "q", 4, 4}},
         {{"p", 0, -2, 4, -1, 1, 0},
          {"a", 3, 0, 2, -1, -1, 1},
          {"b", 3, 0, 3, 1, -1, 2},
          {"c", 3, 0, -1, 2, -1, 3},
          {"q", 3, -2, -1, 0, -1, 4}},
         0},
        {"find of a missing leaf makes its folders",
         {{Find, "m/n/o", 0, -1}, {Find, "m/n", 0, 1}},
         {{"m", 0, -2, -1, -1, 1, 0}, {"n", 0, 0, -1, -1, -1, 0}},
         0},
        {"names compare with case",
         {{Toggle, "Up", 1, 0}, {Toggle, "up", 2, 1}},
         {{"Up", 3, -2, 1, -1, -1, 1}, {"up", 3, -2, -1, 0, -1, 2}},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs an empty pool, because the expected indices count from 0.
        GuestCall(0x000E47E0).pops(0).result(Result::None).run();
        for (const Step& s : c.steps) EXPECT_EQ(publish(s.op, s.path, s.word), s.result) << s.path;
        EXPECT_EQ(used_nodes(), c.nodes);
        // The root's child link leads to the first top-level node; the others follow through their
        // next links.
        EXPECT_EQ(index_of(rd32(kRoot + 72)), c.first_top_level);
    }
}

TEST_F(DebugTree, FindOrCreateCopiesTheGivenSizeOfValueWords) {
    ImagePlanter().words(kData, {0x11, 0x22, 0x33}).cstr(kPath, "a/v").cstr(kPath2, "w");
    // The last argument is a size in bytes: 8 copies two of the three planted words, and the third
    // value word stays 0.
    const uint32_t v = GuestCall(0x000E4870).args({kPath, 9, kData, 8}).pops(0).result(Result::Eax).run().eax;
    EXPECT_EQ(index_of(v), 1);
    EXPECT_EQ(rd32(v + 32), 9u);
    EXPECT_EQ(rd32(v + 36), 0x11u);
    EXPECT_EQ(rd32(v + 40), 0x22u);
    EXPECT_EQ(rd32(v + 44), 0u);
    // No value address: the value words stay zero.
    const uint32_t w = GuestCall(0x000E4870).args({kPath2, 2, 0, 24}).pops(0).result(Result::Eax).run().eax;
    EXPECT_EQ(index_of(w), 2);
    EXPECT_EQ(rd32(w + 36), 0u);
    EXPECT_EQ(index_of(rd32(node(0) + 64)), 2);  // after folder a among the top-level nodes
}

TEST_F(DebugTree, FullTreeAndLongPaths) {
    // Fills each of the 256 slots, and since the indices come out in order, node(k) holds "n"
    // followed by k.
    for (int k = 0; k < 256; k++) ASSERT_EQ(publish(Toggle, "n" + std::to_string(k), 7), k);
    // A copy of the whole pool, byte for byte. The refused publishes must not leave half-made
    // folders or changed links behind.
    const std::vector<uint8_t> before = [] {
        std::vector<uint8_t> b;
        for (uint32_t a = kNodes; a < kNodes + 80 * 256; a++) b.push_back(rd8(a));
        return b;
    }();
    EXPECT_EQ(publish(Toggle, "one more", 1), -1);
    EXPECT_EQ(publish(Toggle, "new folder/leaf", 1), -1);
    // Even a lookup makes missing folders, so it needs a free slot too and fails here.
    EXPECT_EQ(publish(Find, "other/leaf"), -1);
    EXPECT_EQ(publish(Toggle, "n17", 1), 17);  // existing nodes are still found
    // This also covers "n17", which was published again with 1 and has to keep its 7.
    for (uint32_t a = kNodes, i = 0; a < kNodes + 80 * 256; a++, i++) ASSERT_EQ(rd8(a), before[i]) << a;

    // Set through a path: the first value word of an existing node only.
    ImagePlanter().cstr(kPath, "n18");
    // Unlike publishing, this call does overwrite the value of a node that exists.
    GuestCall(0x000E4E60).args({kPath, 0xFEED}).pops(0).result(Result::None).run();
    EXPECT_EQ(rd32(node(18) + 36), 0xFEEDu);
    ImagePlanter().cstr(kPath, "missing");
    GuestCall(0x000E4E60).args({kPath, 0xBEEF}).pops(0).result(Result::None).run();

    // A path past the 256-byte buffer is cut at 255 characters.
    GuestCall(0x000E47E0).pops(0).result(Result::None).run();
    // 311 characters in all. The cut falls inside the leaf's name, which loses its end in the
    // buffer and is then shortened to 31 in the node.
    const std::string path = std::string(10, 'a') + "/" + std::string(300, 'b');
    EXPECT_EQ(publish(Toggle, path, 1), 1);
    const std::vector<NodeView> want = {{std::string(10, 'a'), 0, -2, -1, -1, 1, 0},
                                        {std::string(31, 'b'), 3, 0, -1, -1, -1, 1}};
    EXPECT_EQ(used_nodes(), want);
}

TEST_F(DebugTree, ClearEmptiesTheTreeAndTheMenu) {
    publish(Toggle, "a/b", 1);
    // Non-zero values in the selection and animation words, so that the clear can be seen to reach
    // them.
    ImagePlanter().u32(kSelected, node(1)).u32(kVisits, 5).u32(kSelectedVisit, 3).f32(kPhase, 0.5f);
    ImagePlanter().f32(kSlide, 0.5f).u32(kState, 2).u32(kNextLine, 9);
    GuestCall(0x000E47E0).pops(0).result(Result::None).run();
    EXPECT_TRUE(used_nodes().empty());
    for (uint32_t a = kRoot; a < kRoot + 80; a += 4) EXPECT_EQ(rd32(a), 0u);
    for (uint32_t w : {kSelected, kVisits, kSelectedVisit, kPhase, kSlide, kState}) EXPECT_EQ(rd32(w), 0u) << w;
}

TEST_F(DebugTree, OpenCloseRequestsAndTheActiveQuery) {
    // States seen in these tests: 0 closed, 1 opening, 2 open, 3 closing. An open request restarts
    // the slide from 0 unless the menu is already open; a close request goes to 3 from each state
    // tried and keeps the slide.
    struct Case {
        uint32_t state;
        float slide;
        uint32_t flag;
        uint32_t state_after;
        float slide_after;
    } cases[] = {
        {0, 0.5f, 0, 3, 0.5f}, {2, 0.5f, 0, 3, 0.5f},     {0, 0.5f, 1, 1, 0.0f},
        {2, 0.5f, 1, 2, 0.5f}, {3, 0.5f, 0xFF, 1, 0.0f}, {1, 0.5f, 0x100, 3, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.state << " " << c.flag);
        ImagePlanter().u32(kState, c.state).f32(kSlide, c.slide);
        GuestCallResult r = GuestCall(0x000E4820).args({c.flag}).pops(0).result(Result::Al).run();
        // Only the low byte of the flag counts, so 0x100 is a request to close.
        EXPECT_EQ(r.eax & 0xFF, c.flag & 0xFF);
        EXPECT_EQ(rd32(kState), c.state_after);
        EXPECT_EQ(rdf(kSlide), c.slide_after);
    }
    for (uint32_t state = 0; state < 4; state++) {
        wr32(kState, state);
        // The query answers 1 for each state but 0, including while the menu slides shut, and
        // leaves the state itself in ecx.
        GuestCallResult r = GuestCall(0x000E4860).pops(0).result(Result::Regs).run();
        EXPECT_EQ(r.eax, state ? 1u : 0u);
        EXPECT_EQ(r.ecx, state);
    }
}

// Adds the menu on top of the tree. The real overlay queue collects its lines, while the overlay's
// draw is faked, so a test can read the lines and count the draws.
class DebugMenu : public DebugTree {
protected:
    // Odd constants of the animation (the image holds others).
    static constexpr float kSpeed = 2.5f, kLimit = 0.75f, kLower = 0.0625f, kPulseSpeed = 1.5f, kPeriod = 1.25f,
                           kHalf = 0.625f, kSmoothing = 3.375f, kFloor = 0.375f, kScale = 200.5f;

    void SetUp() override {
        DebugTree::SetUp();
        ImagePlanter().f32(0x17C1C4, kSpeed).f32(0x17C1C0, kLimit).f32(0x18AC58, kLower);
        ImagePlanter().f32(0x17C1B8, kPulseSpeed).f32(0x18AC38, kPeriod).f32(0x18AC34, kHalf);
        ImagePlanter().f32(0x18AC50, kSmoothing).f32(0x17C1BC, kFloor).f32(0x170458, kScale);
        // Short stand-alone texts for the marks around a line: "S" opens a plain line, "SS" the
        // selected one, and "E" closes either. The expected lines below quote them.
        ImagePlanter().cstr(0x17C1C8, "E").cstr(0x17C1CC, "S").cstr(0x17C1D0, "SS").cstr(0x17C1D4, "off");
        ImagePlanter().cstr(0x17C1DC, "on").cstr(0x17C1E4, "%.2f").cstr(0x17C1EC, "%d").cstr(0x17C1F4, "%s");
        ImagePlanter().cstr(0x17C1FC, "+").cstr(0x17C200, "-");
        // Menu lines are spaced by the current font's height, so this 12 sets the step in y.
        wr32(overlay::kFonts + overlay::kFontBytes, 12);  // font 1's line height
        overlay_draw_ = std::make_unique<FakeFn>(0x000E4270, 0);
    }

    // The slide after one step, in double from the floats.
    static float slid(float slide, int direction, float dt) {
        return static_cast<float>(static_cast<double>(slide) +
                                  direction * static_cast<double>(kSpeed) * static_cast<double>(dt));
    }

    GuestCallResult animate(float dt) {
        // The time step comes from this word. The 99.0 passed as the argument would throw the
        // slide far off if the menu used it.
        wrf(kFrameSeconds, dt);
        return GuestCall(0x000E4E80).args({std::bit_cast<uint32_t>(99.0f)}).pops(0).result(Result::Eax).run();
    }

    std::unique_ptr<FakeFn> overlay_draw_;
};

TEST_F(DebugMenu, SlideStateMachine) {
    // With a speed of 2.5 a step of 0.1 s moves the slide by 0.25. So 0.6 would reach 0.85 and is
    // held at the limit 0.75, which opens the menu, and 0.2 would drop below 0 and closes it.
    struct Case {
        uint32_t state;
        float slide, dt;
        uint32_t state_after;
        float slide_after;
        uint32_t result;
        bool drawn;
    } cases[] = {
        {0, 0.5f, 0.1f, 0, 0.5f, 0, false},
        {1, 0.1f, 0.1f, 1, slid(0.1f, +1, 0.1f), 1, true},
        {1, 0.6f, 0.1f, 2, kLimit, 1, true},
        {2, 0.75f, 0.1f, 2, 0.75f, 1, true},
        {3, 0.5f, 0.1f, 3, slid(0.5f, -1, 0.1f), 1, true},
        {3, 0.2f, 0.1f, 0, 0.0f, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.state << " " << c.slide);
        ImagePlanter().u32(kState, c.state).f32(kSlide, c.slide);
        // The fake collects calls over all cases, so each case compares with the count before it.
        const size_t draws = overlay_draw_->calls.size();
        EXPECT_EQ(animate(c.dt).eax, c.result);
        EXPECT_EQ(rd32(kState), c.state_after);
        EXPECT_EQ(rdf(kSlide), c.slide_after);
        EXPECT_EQ(overlay_draw_->calls.size(), draws + (c.drawn ? 1 : 0));
    }
}

TEST_F(DebugMenu, SelectionColoursFollowThePulse) {
    for (float phase : {0.25f, 0.5f}) {
        SCOPED_TRACE(phase);
        const float dt = 0.125f;
        // The entry for '8' starts with 0xAB in its low byte, the only part that the menu has to
        // keep.
        ImagePlanter().u32(kState, 2).f32(kSlide, 0.75f).f32(kPhase, phase).u32(0x4CEA50 + 4 * '8', 0x000000AB);
        animate(dt);
        // Reference: the pulse formula in double with the planted constants.
        const float p = static_cast<float>(static_cast<double>(phase) + static_cast<double>(kPulseSpeed) * dt);
        // The reference below has no branch for a phase that starts again, so the test must stay
        // under the period.
        ASSERT_LT(p, kPeriod);
        EXPECT_EQ(rdf(kPhase), p);
        // A rise up to the half period and a fall after it: phase 0.25 moves on to 0.4375 and
        // gives 0.875, and phase 0.5 moves on to 0.6875 and gives 1.25 - 0.125 = 1.125.
        const double w = p < kHalf ? 2.0 * p : static_cast<double>(kPeriod) - 2.0 * (static_cast<double>(p) - kHalf);
        const double brightness = kFloor + (static_cast<double>(kPeriod) - kFloor) * ((kSmoothing - 2.0 * w) * w * w);
        // The number is cut to an integer and only its low byte is kept, so a large brightness
        // wraps round. For phase 0.25 it is about 1.4636, times 200.5 is 293, and 293 - 256 = 37.
        auto byte = [](double v) { return static_cast<uint32_t>(static_cast<int64_t>(std::trunc(v))) & 0xFF; };
        const uint32_t rg = byte(brightness * kScale), b = byte(brightness * kLower), a = byte(0.75 * kScale);
        EXPECT_EQ(rd32(0x4CEA50 + 4 * '9'), a << 24 | rg << 16 | rg << 8 | b);
        // Entry '8' takes only its alpha from the slide (0.75 * 200.5 gives 150), with red and
        // green at full.
        EXPECT_EQ(rd32(0x4CEA50 + 4 * '8'), a << 24 | 0xFFFF00 | 0xAB);
    }
    // Past the period the phase starts again at 0.
    ImagePlanter().u32(kState, 2).f32(kPhase, 1.2f);
    animate(0.125f);
    // 1.2 + 1.5 * 0.125 = 1.3875 passes the period of 1.25; the excess is dropped, not carried
    // over.
    EXPECT_EQ(rdf(kPhase), 0.0f);
}

TEST_F(DebugMenu, LinesOfASmallTreeThroughTheOverlay) {
    const uint32_t toggle = kData, number = kData + 4, value = kData + 8, table = kData + 0x40;
    wr8(toggle, 1);
    wr32(number, 7);
    wrf(value, 1.5f);
    // Entries of this name table are 16 bytes long, so index 2 is found 32 bytes in.
    ImagePlanter().cstr(table + 32, "two");
    EXPECT_EQ(publish(Toggle, "folder/leafA", toggle), 1);
    ImagePlanter().cstr(kPath, "folder/num");
    GuestCall(0x000E4D70).args({kPath, number, 0, 0, 0, 0, 0}).pops(0).result(Result::Eax).run();
    EXPECT_EQ(publish(Float, "flt", value), 3);
    // Nodes hold addresses, not values: this word is the index that picks "two" when the line is
    // built.
    wr32(kData + 12, 2);
    ImagePlanter().cstr(kPath, "names");
    GuestCall(0x000E4D70).args({kPath, kData + 12, 0, 0, 0, table, 16}).pops(0).result(Result::Eax).run();
    ImagePlanter().cstr(kPath, "closed/x");
    GuestCall(0x000E4E20).args({kPath, 0, 0, 0}).pops(0).result(Result::Eax).run();
    // The byte at offset 61 marks a folder as open. "closed" does not get it, so its child x is
    // neither listed nor counted.
    wr8(node(0) + 61, 1);  // the folder is open
    wr32(kSelected, node(3));
    wr32(kState, 2);
    wrf(kSlide, 0.75f);
    animate(0.01f);

    using L = QueuedLine;
    // A name stands at x = 40 plus 25 for each level, and its value 200 further right. Lines start
    // at y = 2 * 12 = 24 and go down by 12. An open folder shows "-", a closed one "+".
    const std::vector<QueuedLine> want = {
        L{1, 0, 0, "S"},   L{1, 40, 24, "-folder"}, L{1, 40, 24, "E"},                          //
        L{1, 0, 0, "S"},   L{1, 65, 36, "leafA"},   L{1, 265, 36, "on"},   L{1, 65, 36, "E"},   //
        L{1, 0, 0, "S"},   L{1, 65, 48, "num"},     L{1, 265, 48, "7"},    L{1, 65, 48, "E"},   //
        L{1, 0, 0, "SS"},  L{1, 40, 60, "flt"},     L{1, 240, 60, "1.50"}, L{1, 40, 60, "E"},   //
        L{1, 0, 0, "S"},   L{1, 40, 72, "names"},   L{1, 240, 72, "two"},  L{1, 40, 72, "E"},   //
        L{1, 0, 0, "S"},   L{1, 40, 84, "+closed"}, L{1, 40, 84, "E"},                          //
    };
    EXPECT_EQ(overlay_lines(), want);
    // The count of visits starts at 1, so the selected fourth line has number 4, and six lines
    // leave the count at 7.
    EXPECT_EQ(rd32(kSelectedVisit), 4u);
    EXPECT_EQ(rd32(kVisits), 7u);
    // Line numbers start at 2, so six lines end at 8.
    EXPECT_EQ(rd32(kNextLine), 8u);
    EXPECT_EQ(overlay_draw_->calls.size(), 1u);
}

TEST_F(DebugMenu, MenuLinesOfOneNodeAndOfNone) {
    publish(Toggle, "solo", kData);
    GuestCall(0x000E45C0).pops(0).result(Result::None).run();  // the overlay in font 1
    ImagePlanter().u32(kNextLine, 2).u32(kVisits, 1);
    // A null node queues nothing and leaves both counters as they were.
    GuestCall(0x000E4A70).args({0, 0}).pops(0).result(Result::None).run();
    EXPECT_TRUE(overlay_lines().empty());
    EXPECT_EQ(rd32(kVisits), 1u);
    // The second argument is the depth: 40 + 2 * 25 = 90. The byte at kData is 0, hence "off".
    GuestCall(0x000E4A70).args({node(0), 2}).pops(0).result(Result::None).run();
    const std::vector<QueuedLine> want = {
        {1, 0, 0, "S"}, {1, 90, 24, "solo"}, {1, 290, 24, "off"}, {1, 90, 24, "E"}};
    EXPECT_EQ(overlay_lines(), want);
    EXPECT_EQ(rd32(kVisits), 2u);
    EXPECT_EQ(rd32(kNextLine), 3u);
}

TEST_F(DebugMenu, SeventyEightLinesAreQueuedAndTheRestStillCounted) {
    for (int k = 0; k < 100; k++) {
        char name[8];
        snprintf(name, sizeof name, "t%03d", k);
        ASSERT_EQ(publish(Three, name, 0), k);
    }
    // A selection beyond the last visible line, to show that its number is still found.
    wr32(kSelected, node(90));
    wr32(kState, 2);
    wrf(kSlide, 0.75f);
    animate(0.01f);
    const std::vector<QueuedLine> lines = overlay_lines();
    // Each of these lines queues three texts, since such a node shows no value here; the 234
    // entries stay below the overlay's limit of 256.
    ASSERT_EQ(lines.size(), 78u * 3);
    // The name on the 78th line, at y = 12 * (2 + 77). Line numbers stop at 80 while the visits go
    // on to 101.
    EXPECT_EQ(lines[3 * 77 + 1], (QueuedLine{1, 40, 12 * 79, "t077"}));
    EXPECT_EQ(rd32(kNextLine), 80u);
    EXPECT_EQ(rd32(kVisits), 101u);
    EXPECT_EQ(rd32(kSelectedVisit), 91u);
}

TEST_F(DebugMenu, LongValueTextsAreCutAtTheBuffer) {
    // A name-table entry longer than the 256-byte value buffer.
    const uint32_t table = kData + 0x100;
    ImagePlanter().cstr(table, std::string(400, 'v'));
    wr32(kData, 0);
    ImagePlanter().cstr(kPath, "long");
    // Index 0 in a table of 4-byte entries: the text is read to its terminating zero, not to the
    // end of the entry.
    GuestCall(0x000E4D70).args({kPath, kData, 0, 0, 0, table, 4}).pops(0).result(Result::Eax).run();
    wr32(kState, 2);
    wrf(kSlide, 0.75f);
    // The overlay's own buffer cuts at 127: look at the value text it was given.
    FakeFn queue(0x000E4600, 0);
    queue.args(3);
    std::vector<std::string> texts;
    // The text is copied during the call, because the argument is only an address in guest memory.
    queue.body([&](const FakeCall& c) { texts.push_back(guest_text(c.arg(2), 1000)); });
    animate(0.01f);
    ASSERT_EQ(texts.size(), 4u);
    // The third text is the value, after the opening mark and the name: 255 characters and a
    // terminating zero fill the 256 bytes.
    EXPECT_EQ(texts[2], std::string(255, 'v'));
}

}  // namespace
