// The device set-up and its surface helpers: the render target chosen by the
// buffer index, the header copies, the frame described as a texture through
// the helper library's real header fill, the colour and depth tiles (the
// depth tags following the previous depth tile), and the set-up's calls in
// order with the parameter block, the zeroed memory and the push buffers.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "guest/core/call_order.h"
#include "guest/render/frame_globals.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"
#include "support/page_zero.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Guest addresses of four library routines. The tests put fakes over three of them and over
// kSetRenderTarget, so what the game's code passes can be checked without a graphics device.
constexpr uint32_t kSetRenderTarget = 0x00117180, kDescribe = 0x00118A50, kSetTile = 0x00117F10,
                   kGetTile = 0x00117440;
// The three 24-byte surface headers lie side by side in guest memory, depth first: 0x004B7280 +
// 0x18 = 0x004B7298, + 0x18 = 0x004B72B0. A copy that starts at the wrong header still reads
// plausible memory, so the tests fill each with its own values.
constexpr uint32_t kColour0 = 0x004B72B0, kColour1 = 0x004B7298, kDepth = 0x004B7280;

// Replaces the library's describe and tile routines with fakes backed by two maps. A test installs
// the fakes it needs and registers its surfaces before the guest call; the routine under test then
// reads descriptions from one map and leaves its tile records in the other.
class DeviceSurfaces : public GuestCodeTest {
protected:
    // The library's description of a surface, as the fake answers it.
    struct Description {
        // Initialisers in the tests follow this order, which is not the order of the guest record:
        // the fake puts these at byte offsets 0, 12, 20 and 24.
        uint32_t format, size, width, height;
    };
    // The map is looked up when the fake is called, so a surface can be described after
    // fake_describe() and described anew for each case of a loop.
    void describe_as(uint32_t surface, Description d) { descriptions_[surface] = d; }
    // Answers from descriptions_ by the surface's guest address, which also checks that the
    // routine asked about the intended surface.
    void fake_describe() {
        describe_ = std::make_unique<FakeFn>(kDescribe, 8);
        describe_->body([this](const FakeCall& c) {
            const auto it = descriptions_.find(c.arg(0));
            // Inside the lambda a failed ASSERT returns from the fake only: the guest routine goes
            // on with an unwritten record, so later failures in the same test may just follow from
            // this one.
            ASSERT_NE(it, descriptions_.end()) << std::hex << "described " << c.arg(0);
            const uint32_t out = c.arg(1);
            // Has to run before the four stores below. The words at 4, 8 and 16 keep the pattern,
            // so a routine that takes a value from one of them shows it in its result.
            for (uint32_t k = 0; k < 28; k += 4) wr32(out + k, 0xD0D0D000u + k);  // the words not read
            wr32(out + 0, it->second.format);
            wr32(out + 12, it->second.size);
            wr32(out + 20, it->second.width);
            wr32(out + 24, it->second.height);
        });
    }

    // Tiles as the library keeps them: the set one read back by index.
    struct Tile {
        // Same order as the six words of the guest record, offsets 0 to 20; both fakes and the
        // brace initialisers depend on it.
        uint32_t flags, address, size, pitch, tag, offset;
    };
    // The pair behaves like a small tile store: what a routine sets under an index is what a later
    // call reads back, which lets one depth tile follow another.
    void fake_tiles() {
        set_tile_ = std::make_unique<FakeFn>(kSetTile, 8);
        set_tile_->body([this](const FakeCall& c) {
            const uint32_t r = c.arg(1);
            tiles_[c.arg(0)] = {rd32(r), rd32(r + 4), rd32(r + 8), rd32(r + 12), rd32(r + 16), rd32(r + 20)};
        });
        get_tile_ = std::make_unique<FakeFn>(kGetTile, 8);
        get_tile_->body([this](const FakeCall& c) {
            // at() throws for an index that was neither set nor planted, so reading a tile that
            // does not exist cannot pass as a tile of zeros.
            const Tile t = tiles_.at(c.arg(0));
            const uint32_t r = c.arg(1);
            const uint32_t w[6] = {t.flags, t.address, t.size, t.pitch, t.tag, t.offset};
            for (uint32_t k = 0; k < 6; k++) wr32(r + 4 * k, w[k]);
        });
    }

    std::map<uint32_t, Description> descriptions_;
    std::map<uint32_t, Tile> tiles_;
    // Held by pointer because each fake exists only in tests that ask for it. Declared after the
    // maps, the fakes are destroyed first, while the maps their lambdas use are still there.
    std::unique_ptr<FakeFn> describe_, set_tile_, get_tile_;
};

TEST_F(DeviceSurfaces, RenderTargetDefaultsToTheDrawnAndTheDepthSurface) {
    FakeFn target(kSetRenderTarget, 8);
    // An arbitrary answer; finding it in eax afterwards shows that the routine passes the
    // library's result through.
    target.returns_eax(0x5A5A1234);
    const uint32_t c = heap(24), d = heap(24);
    // A null argument is replaced by a default: colour by the buffer index, depth by the one depth
    // surface. Each is replaced on its own, so index 1 with only the colour given yields c and
    // kDepth.
    const struct {
        uint32_t index, colour, depth, want_colour, want_depth;
    } cases[] = {
        {0, 0, 0, kColour0, kDepth}, {1, 0, 0, kColour1, kDepth}, {1, c, 0, c, kDepth},
        {0, 0, d, kColour0, d},      {1, c, d, c, d},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << "index " << k.index << " colour " << k.colour << " depth " << k.depth);
        target.calls.clear();
        wr32(render::BufferIndex, k.index);
        const GuestCallResult r =
            GuestCall(0x000E0490).args({k.colour, k.depth}).pops(0).result(Result::Eax).run();
        ASSERT_EQ(target.calls.size(), 1u);
        // The recorded return address is the routine's address plus 1. Routines that make several
        // calls show plus 2 and plus 3 for the later ones, so these checks tell the call sites
        // apart.
        EXPECT_EQ(target.calls[0].ra, 0x000E0491u);
        EXPECT_EQ(target.calls[0].arg(0), k.want_colour);
        EXPECT_EQ(target.calls[0].arg(1), k.want_depth);
        EXPECT_EQ(r.eax, 0x5A5A1234u) << "the library's answer";
    }
}

TEST_F(DeviceSurfaces, HeaderCopiesTakeTheDrawnOrTheDepthSurface) {
    // Every word gets its own value, for example 0x4B728001 for the first word of the depth header
    // and 0x4B729805 for the second of kColour1, so a wrong source or a shifted copy is noticed.
    for (uint32_t header : {kDepth, kColour1, kColour0})
        for (uint32_t k = 0; k < 24; k += 4) wr32(header + k, (header << 8) + k + 1);
    const struct {
        uint32_t routine, index, source;
    } cases[] = {
        {0x000E04D0, 0, kColour0}, {0x000E04D0, 1, kColour1}, {0x000E05D0, 0, kDepth}, {0x000E05D0, 1, kDepth},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.routine << " index " << c.index);
        wr32(render::BufferIndex, c.index);
        // 32 bytes hold a guard word, the 24 copied bytes and another guard word; a copy one word
        // too long or too early changes a guard.
        const uint32_t dest = heap(32) + 4;
        wr32(dest - 4, 0xEEEEEEEE);
        wr32(dest + 24, 0xEEEEEEEE);
        GuestCall(c.routine).args({dest}).pops(0).result(Result::None).run();
        for (uint32_t k = 0; k < 24; k += 4) EXPECT_EQ(rd32(dest + k), rd32(c.source + k)) << "word " << k;
        EXPECT_EQ(rd32(dest - 4), 0xEEEEEEEEu);
        EXPECT_EQ(rd32(dest + 24), 0xEEEEEEEEu);
    }
}

TEST_F(DeviceSurfaces, HeaderCopiesToNullTrap) {
    // Both routines write through the pointer they are given, so a null destination has to end in
    // the page-zero trap.
    for (uint32_t routine : {0x000E04D0u, 0x000E05D0u}) {
        SCOPED_TRACE(routine);
        EXPECT_PAGE_ZERO_TRAP(GuestCall(routine).args({0}).pops(0).result(Result::None).run());
    }
}

// The frame as a texture: the description's format and size, the helper
// library's bytes per texel (planted 2 for 0x12 and 1 for 0x11, where the
// image has 4 and 2, so the pitch shows which answer was used) and its real
// header fill over the surface's memory.
TEST_F(DeviceSurfaces, FrameAsTextureThroughTheHelperLibrary) {
    // Bytes per texel by the helper's switch, its cases permuted.
    const uint32_t blocks[4] = {0x00127CFD, 0x00127D07, 0x00127CF9, 0x00127D02};  // 2, 0, 4, 1
    // The switch works in two steps: a byte per format code picks one of these four entries, and
    // the entry is the block to run. Code 0x12 selects entry 0, which answers 2; code 0x11 selects
    // entry 3, which answers 1.
    for (uint32_t k = 0; k < 4; k++) wr32(0x00127D0C + 4 * k, blocks[k]);
    // All other codes go to entry 1, whose block answers 0, so a wrong format code would give a
    // wrong pitch.
    for (uint32_t code = 0; code < 66; code++) wr8(0x00127D1C + code, 1);
    wr8(0x00127D1C + 0x12, 0);
    wr8(0x00127D1C + 0x11, 3);
    // The helper's format flags: both linear.
    wr8(0x00128B08 + 0x12, 0xA0);
    wr8(0x00128B08 + 0x11, 0x90);
    fake_describe();
    // The size is deliberately of no use for the pitch here: 0x0012C000 / 480 is 2560, while the
    // expected pitch is 640 x 2 = 1280, stored as 1280 / 64 - 1 = 19.
    describe_as(kColour1, {0x12, 0x0012C000, 640, 480});
    describe_as(kColour0, {0x11, 0x00025800, 320, 240});
    wr32(kColour1 + 4, 0x00345000);
    wr32(kColour0 + 4, 0x00712000);
    // The two routines are opposites: 0x000E0560 takes the surface the buffer index names,
    // 0x000E0500 the other one.
    const struct {
        uint32_t routine, index, surface;
    } cases[] = {
        {0x000E0500, 0, kColour1}, {0x000E0500, 1, kColour0}, {0x000E0560, 0, kColour0}, {0x000E0560, 1, kColour1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.routine << " index " << c.index);
        describe_->calls.clear();
        wr32(render::BufferIndex, c.index);
        // The header written here is five words, one fewer than a surface header, so the guard
        // word sits at offset 20.
        const uint32_t tex = heap(32) + 4;
        wr32(tex + 20, 0xEEEEEEEE);
        GuestCall(c.routine).args({tex}).pops(0).result(Result::None).run();
        ASSERT_EQ(describe_->calls.size(), 1u);
        EXPECT_EQ(describe_->calls[0].ra, c.routine + 1);
        EXPECT_EQ(describe_->calls[0].arg(0), c.surface);
        const bool big = c.surface == kColour1;
        EXPECT_EQ(rd32(tex + 0), 0x00040001u) << "a texture, one reference";
        EXPECT_EQ(rd32(tex + 4), big ? 0x00345000u : 0x00712000u) << "the surface's memory";
        EXPECT_EQ(rd32(tex + 8), 0u);
        EXPECT_EQ(rd32(tex + 12), big ? 0x00011229u : 0x00011129u) << "linear, one level, the surface's format";
        // Width - 1, height - 1 and pitch / 64 - 1: pitches 640 x 2 and 320 x 1.
        EXPECT_EQ(rd32(tex + 16), big ? (639u | 479u << 12 | 19u << 24) : (319u | 239u << 12 | 4u << 24));
        EXPECT_EQ(rd32(tex + 20), 0xEEEEEEEEu);
    }
}

TEST_F(DeviceSurfaces, FrameAsTextureIntoNullTraps) {
    // Every code leads to entry 0 and all four entries name the same block, so the lookup works
    // and the trap comes from the write to the null texture.
    for (uint32_t code = 0; code < 66; code++) wr8(0x00127D1C + code, 0);
    for (uint32_t k = 0; k < 4; k++) wr32(0x00127D0C + 4 * k, 0x00127CFD);
    wr8(0x00128B08 + 0x12, 0xA0);
    fake_describe();
    // Both colour surfaces are described because the routines pick opposite ones for the same
    // buffer index.
    describe_as(kColour0, {0x12, 0x1000, 32, 32});
    describe_as(kColour1, {0x12, 0x1000, 32, 32});
    for (uint32_t routine : {0x000E0500u, 0x000E0560u}) {
        SCOPED_TRACE(routine);
        EXPECT_PAGE_ZERO_TRAP(GuestCall(routine).args({0}).pops(0).result(Result::None).run());
    }
}

// The texture helpers' arguments, seen by fakes.
TEST_F(DeviceSurfaces, FrameAsTextureArguments) {
    fake_describe();
    // An odd width makes rounding visible: 33 texels of 3 bytes must reach the fill as a pitch of
    // 99, not aligned up.
    describe_as(kColour0, {0x37, 0x1000, 33, 7});
    wr32(kColour0 + 4, 0x80654000);
    FakeFn bytes(0x00127CE2, 4);
    bytes.returns_eax(3);
    FakeFn fill(0x00127827, 36);
    wr32(render::BufferIndex, 0);
    const uint32_t tex = heap(32);
    GuestCall(0x000E0560).args({tex}).pops(0).result(Result::None).run();
    ASSERT_EQ(bytes.calls.size(), 1u);
    EXPECT_EQ(bytes.calls[0].arg(0), 0x37u);
    EXPECT_EQ(bytes.calls[0].ra, 0x000E0562u);
    ASSERT_EQ(fill.calls.size(), 1u);
    EXPECT_EQ(fill.calls[0].ra, 0x000E0563u);
    // Nine words, matching the 36 bytes of arguments: width, height, three constants around the
    // format, the destination, the surface's memory with bit 31 kept, and the pitch.
    EXPECT_EQ(fill.calls[0].args, (std::vector<uint32_t>{33, 7, 1, 0, 0x37, 0, tex, 0x80654000, 99}));
}

// A colour tile takes the index after tile_last, the surface's address with bit 31 set, and a
// pitch of size / height: 0x0012C000 / 480 = 2560 for the screen, 1000 / 3 = 333 with the
// remainder dropped.
TEST_F(DeviceSurfaces, ColourTileRecord) {
    fake_describe();
    fake_tiles();
    const uint32_t surface = heap(24);
    const struct {
        const char* name;
        uint32_t data, size, height, last_before;
        uint32_t want_address, want_pitch;
    } cases[] = {
        {"the screen", 0x00345000, 0x0012C000, 480, 6, 0x80345000, 2560},
        {"address bit 31 already set", 0x80345000, 0x0012C000, 480, 0, 0x80345000, 2560},
        {"pitch truncated", 0x00001000, 1000, 3, 0x7FFFFFFF, 0x80001000, 333},
        {"height 1", 0x00001000, 1000, 1, 2, 0x80001000, 1000},
        {"height 0 answers 0", 0x00001000, 1000, 0, 0xFFFFFFFE, 0x80001000, 0},
        {"the index wraps", 0x00001000, 1000, 8, 0xFFFFFFFF, 0x80001000, 125},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The index differs from case to case; clearing the map keeps a record from an earlier
        // case from being taken for this one.
        tiles_.clear();
        set_tile_->calls.clear();
        describe_as(surface, {0x12, c.size, 640, c.height});
        wr32(surface + 4, c.data);
        wr32(render::tile_last, c.last_before);
        wr32(render::depth_tile, 0x0BADBEEF);
        // The capture must be ended in the same pass, since googletest allows only one stderr
        // capture at a time. The text matters only in the case of height 0.
        testing::internal::CaptureStderr();
        GuestCall(0x000E05F0).args({surface}).pops(0).result(Result::None).run();
        const std::string log = testing::internal::GetCapturedStderr();
        // Unsigned, so a last index of 0xFFFFFFFF gives tile 0, as the wrapping case expects.
        const uint32_t index = c.last_before + 1;
        EXPECT_EQ(rd32(render::tile_last), index);
        EXPECT_EQ(rd32(render::depth_tile), 0x0BADBEEFu) << "not a depth tile";
        ASSERT_EQ(set_tile_->calls.size(), 1u);
        EXPECT_EQ(set_tile_->calls[0].ra, 0x000E05F2u);
        // The list of describe calls is not cleared between cases, hence back() for the latest
        // one.
        EXPECT_EQ(describe_->calls.back().ra, 0x000E05F1u);
        const Tile& t = tiles_.at(index);
        EXPECT_EQ(t.flags, 0u);
        EXPECT_EQ(t.address, c.want_address);
        EXPECT_EQ(t.size, c.size);
        EXPECT_EQ(t.pitch, c.want_pitch);
        if (c.height == 0) {
            EXPECT_NE(log.find("[DIV] guest division by zero"), std::string::npos) << log;
        }
    }
    // A colour tile does not depend on an earlier tile, so nothing is read back in any case.
    EXPECT_TRUE(get_tile_->calls.empty());
}

// Depth tiles: the first (no earlier one) starts at tag 0; a later one
// starts after the previous tile's tags (one per 64 bytes), rounded up to a
// multiple of 256.
TEST_F(DeviceSurfaces, DepthTileStartTags) {
    fake_describe();
    fake_tiles();
    const uint32_t surface = heap(24);
    wr32(surface + 4, 0x00600000);
    describe_as(surface, {0x2E, 0x0012C000, 640, 480});
    // The start tag is previous tag + size / 64, rounded up to 256. For "the next one", 0x0012C040
    // / 64 = 0x4B01, plus 0x4B00 is 0x9601, which rounds to 0x9700. The 63-byte case shows that
    // the division truncates before the rounding.
    const struct {
        const char* name;
        uint32_t previous;      // depth_tile before; 0xFFFFFFFF none
        uint32_t tag, size;     // the previous tile's
        uint32_t want_tag;
    } cases[] = {
        {"none before", 0xFFFFFFFF, 0, 0, 0},
        {"tile 0 before", 0, 0, 0x0012C000, 0x4B00},
        {"the next one", 7, 0x4B00, 0x0012C040, 0x9700},
        {"sum on a multiple of 256 stays", 3, 0x100, 0, 0x100},
        {"one above rounds up", 3, 0x101, 0, 0x200},
        {"63 bytes add no tag", 3, 0x100, 63, 0x100},
        {"64 bytes add one", 3, 0x100, 64, 0x200},
        {"index 0xFFFFFFFE is a tile", 0xFFFFFFFE, 0x300, 0x4000, 0x400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tiles_.clear();
        get_tile_->calls.clear();
        set_tile_->calls.clear();
        // Only the size and the tag count for the result. With no previous tile the map stays
        // empty, so a read-back would throw.
        if (c.previous != 0xFFFFFFFF) tiles_[c.previous] = {0x84000001, 0x80500000, c.size, 2560, c.tag, 0};
        wr32(render::depth_tile, c.previous);
        // Unrelated to the previous depth tile's index in every case, which proves that the new
        // index comes from tile_last: after depth tile 7 the next is 10, not 8.
        wr32(render::tile_last, 9);
        GuestCall(0x000E0650).args({surface}).pops(0).result(Result::None).run();
        if (c.previous == 0xFFFFFFFF) {
            EXPECT_TRUE(get_tile_->calls.empty());
        } else {
            ASSERT_EQ(get_tile_->calls.size(), 1u);
            EXPECT_EQ(get_tile_->calls[0].arg(0), c.previous);
            EXPECT_EQ(get_tile_->calls[0].ra, 0x000E0651u);
        }
        EXPECT_EQ(describe_->calls.back().ra, 0x000E0652u);
        EXPECT_EQ(rd32(render::tile_last), 10u);
        // The new tile becomes the previous one for the next depth tile; left unchanged, the next
        // would start from outdated tags.
        EXPECT_EQ(rd32(render::depth_tile), 10u);
        ASSERT_EQ(set_tile_->calls.size(), 1u);
        EXPECT_EQ(set_tile_->calls[0].ra, 0x000E0653u);
        EXPECT_EQ(set_tile_->calls[0].arg(0), 10u);
        const Tile& t = tiles_.at(10);
        EXPECT_EQ(t.flags, 0x84000001u);
        EXPECT_EQ(t.address, 0x80600000u);
        EXPECT_EQ(t.size, 0x0012C000u);
        EXPECT_EQ(t.pitch, 2560u);
        EXPECT_EQ(t.tag, c.want_tag);
        EXPECT_EQ(t.offset, 0u);
    }
}

// Two depth tiles one after the other, the second reading the first back.
TEST_F(DeviceSurfaces, TwoSuccessiveDepthTiles) {
    fake_describe();
    fake_tiles();
    const uint32_t first = heap(24), second = heap(24);
    wr32(first + 4, 0x00600000);
    wr32(second + 4, 0x00800000);
    // 0x00012340 / 64 = 0x48D, rounded up to 0x500: the tag the second tile must start at.
    describe_as(first, {0x2E, 0x00012340, 320, 97});  // 0x48D tags
    describe_as(second, {0x2E, 0x00004000, 64, 64});
    wr32(render::depth_tile, 0xFFFFFFFF);
    wr32(render::tile_last, 0x11);
    GuestCall(0x000E0650).args({first}).pops(0).result(Result::None).run();
    GuestCall(0x000E0650).args({second}).pops(0).result(Result::None).run();
    EXPECT_EQ(tiles_.at(0x12).tag, 0u);
    EXPECT_EQ(tiles_.at(0x12).pitch, 768u);  // 74560 / 97, truncated
    EXPECT_EQ(tiles_.at(0x13).tag, 0x500u);
    EXPECT_EQ(tiles_.at(0x13).address, 0x80800000u);
    EXPECT_EQ(tiles_.at(0x13).pitch, 256u);
    EXPECT_EQ(rd32(render::depth_tile), 0x13u);
    // Only the second call reads a tile back; the first found 0xFFFFFFFF in depth_tile.
    ASSERT_EQ(get_tile_->calls.size(), 1u);
    EXPECT_EQ(get_tile_->calls[0].arg(0), 0x12u);
}

TEST_F(DeviceSurfaces, TilesOfANullSurfaceTrap) {
    fake_describe();
    fake_tiles();
    // Surface 0 gets a description so that the fake answers normally and the trap is left to the
    // routine's own access to the null header.
    describe_as(0, {0x2E, 0x1000, 64, 16});
    wr32(render::depth_tile, 0xFFFFFFFF);
    for (uint32_t routine : {0x000E05F0u, 0x000E0650u}) {
        SCOPED_TRACE(routine);
        EXPECT_PAGE_ZERO_TRAP(GuestCall(routine).args({0}).pops(0).result(Result::None).run());
    }
}

// --- the set-up ---------------------------------------------------------------

class DeviceSetUp : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        // The blocks are handed out in the order of allocation: colour surface 1, colour surface
        // 0, then depth.
        for (uint32_t k = 0; k < 3; k++) memory_[k] = heap(render::kSurfaceBytes, render::kSurfaceAlignment);
    }
    // Each allocation's block, its first and last word planted nonzero.
    uint32_t memory_[3] = {};
};

// Runs the whole set-up against fakes that record into one common order, then checks three things:
// the sequence of calls, the arguments of each by position, and the memory words left behind.
TEST_F(DeviceSetUp, CallsInOrderWithTheParameterBlock) {
    CallOrder order;
    std::vector<MarkedFake> marked;
    auto note = [&](FakeFn& f) { marked.emplace_back(&f); };
    note(order.fake(0x0011B170, 4).returns_eax(1));
    note(order.fake(0x00119730, 8));
    note(order.fake(0x001277E6, 24));
    int allocation = 0;
    note(order.fake(0x00119200, 8, 0, [&](const FakeCall&) { g_eax = memory_[allocation++]; }));
    note(order.fake(0x00119110, 8));
    // Copied while the creation call runs, because the set-up passes only a pointer to its
    // parameter block.
    uint32_t block[17] = {};
    note(order.fake(0x00119750, 24, 0, [&](const FakeCall& c) {
        for (uint32_t k = 0; k < 17; k++) block[k] = rd32(c.arg(4) + 4 * k);
        // Stands in for the library's writing the new device through its last argument; the same
        // value must turn up at 0x004B72E0.
        wr32(c.arg(5), 0x00D0E000);
    }));
    note(order.fake(0x00116DE0, 4));
    // These two are called with nothing popped by the callee, so the number of arguments to record
    // has to be given separately.
    note(order.fake(0x000E05F0, 0).args(1));
    note(order.fake(0x000E0650, 0).args(1));
    int buffer = 0;
    note(order.fake(0x0011AF30, 8, 0, [&](const FakeCall&) { g_eax = 0x00AB0000 + 0x100 * buffer++; }));
    note(order.fake(0x001173F0, 4));
    // With the first and last word nonzero, the zeros found afterwards show that the clearing
    // reaches both ends of the block.
    for (uint32_t m : memory_) {
        wr32(m, 0x11111111);
        wr32(m + render::kSurfaceBytes - 4, 0x22222222);
    }
    // The flag and the index start at 1 so that the zeros expected at the end must come from the
    // set-up itself.
    wr8(render::vblank_signal_on, 1);
    wr32(render::BufferIndex, 1);

    GuestCall(0x000E06F0).pops(0).result(Result::None).run();

    // Each surface takes three calls: fill the header, allocate, register the memory with the
    // header. All three surfaces come before the creation at 0x00119750, whose parameter block
    // points at their headers, and the tiles, push buffers and callback come after it.
    EXPECT_EQ(order.addresses(),
              (std::vector<uint32_t>{0x0011B170, 0x00119730, 0x001277E6, 0x00119200, 0x00119110, 0x001277E6,
                                     0x00119200, 0x00119110, 0x001277E6, 0x00119200, 0x00119110, 0x00119750,
                                     0x00116DE0, 0x000E05F0, 0x000E0650, 0x0011AF30, 0x0011AF30, 0x001173F0}));
    std::vector<FakeCall> calls;
    for (const OrderedCall& c : calls_in_order(marked)) calls.push_back(c.call);
    ASSERT_EQ(calls.size(), 18u);
    EXPECT_EQ(calls[0].args, (std::vector<uint32_t>{0}));
    EXPECT_EQ(calls[1].args, (std::vector<uint32_t>{0x10000, 0x800}));
    const uint32_t headers[3] = {kColour1, kColour0, kDepth}, words[3] = {0x004B7604, 0x004B7608, 0x004B75E8};
    const uint32_t formats[3] = {0x12, 0x12, 0x2E};
    for (uint32_t s = 0; s < 3; s++) {
        SCOPED_TRACE(s);
        // Surface s owns calls 2 + 3s to 4 + 3s, so the depth surface ends at call 10 and the
        // creation is call 11.
        EXPECT_EQ(calls[2 + 3 * s].args, (std::vector<uint32_t>{640, 480, formats[s], headers[s], 0, 0}));
        EXPECT_EQ(calls[3 + 3 * s].args, (std::vector<uint32_t>{0x0012C000, 0x4000}));
        EXPECT_EQ(calls[4 + 3 * s].args, (std::vector<uint32_t>{headers[s], memory_[s]}));
        EXPECT_EQ(rd32(words[s]), memory_[s]);
        EXPECT_EQ(rd32(memory_[s]), 0u);
        EXPECT_EQ(rd32(memory_[s] + render::kSurfaceBytes - 4), 0u);
    }
    // The fifth argument is compared with itself: it is the address of the parameter block, which
    // the test does not fix. The block's contents are checked below instead.
    EXPECT_EQ(calls[11].args, (std::vector<uint32_t>{0, 1, 0, 0x40, calls[11].args[4], 0x004B72E0}));
    // Words 13, 14 and 16 name the game's own surfaces, colour surface 1 ahead of colour surface
    // 0; swapping them would swap the device's buffers.
    const uint32_t want_block[17] = {640, 480, 0x12, 1, 0, 2, 0, 0, 1, 0x2A, 0, 0, 0x80000000, kColour1, kColour0, 0,
                                     kDepth};
    for (uint32_t k = 0; k < 17; k++) EXPECT_EQ(block[k], want_block[k]) << "parameter word +" << 4 * k;
    EXPECT_EQ(rd32(0x004B72E0), 0x00D0E000u);
    EXPECT_EQ(calls[12].args, (std::vector<uint32_t>{17}));
    EXPECT_EQ(calls[13].args, (std::vector<uint32_t>{kColour1}));
    EXPECT_EQ(calls[14].args, (std::vector<uint32_t>{kDepth}));
    for (uint32_t b = 0; b < 2; b++) {
        EXPECT_EQ(calls[15 + b].args, (std::vector<uint32_t>{0x300000, 0}));
        EXPECT_EQ(calls[15 + b].ra, 0x000E089Cu) << "the push-buffer override knows this call";
    }
    EXPECT_EQ(rd32(0x004B7278), 0x00AB0000u);
    EXPECT_EQ(rd32(0x004B727C), 0x00AB0100u);
    EXPECT_EQ(calls[17].args, (std::vector<uint32_t>{0x000DFF80}));
    EXPECT_EQ(rd8(render::vblank_signal_on), 0);
    EXPECT_EQ(rd32(render::BufferIndex), 0u);
}

// An allocation answering 0 leaves the memory word 0 and writes nothing at
// guest 0; the set-up goes on.
TEST_F(DeviceSetUp, FailedAllocationWritesNothing) {
    CallOrder order;
    const uint32_t plain[][2] = {{0x0011B170, 4}, {0x00119730, 8},  {0x001277E6, 24}, {0x00119110, 8},
                                 {0x00119750, 24}, {0x00116DE0, 4}, {0x0011AF30, 8},  {0x001173F0, 4}};
    for (const auto& p : plain) order.fake(p[0], p[1]);
    order.fake(0x000E05F0, 0).args(1);
    order.fake(0x000E0650, 0).args(1);
    int allocation = 0;
    order.fake(0x00119200, 8, 0, [&](const FakeCall&) {
        // The third allocation, the one for the depth surface, is the one that fails; both colour
        // surfaces get real blocks.
        g_eax = allocation == 2 ? 0 : memory_[allocation];
        allocation++;
    });
    // A nonzero start value shows that the failed answer is really stored in the word, and not
    // that the store was skipped.
    wr32(0x004B75E8, 0x77777777);
    testing::internal::CaptureStderr();
    GuestCall(0x000E06F0).pops(0).result(Result::None).run();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(rd32(0x004B75E8), 0u);
    EXPECT_NE(log.find("[RENDER] no contiguous memory for the surface at 004B7280"), std::string::npos) << log;
    // The vertical-blank callback is the set-up's last call, so reaching it shows that no later
    // step was left out at the end.
    EXPECT_EQ(order.addresses().back(), 0x001173F0u);
}

}  // namespace
