// Viewport, scissors, texture binding, index stream, the busy query, the
// visibility tests and the tile regions: the stored words, the methods
// (decoded) and the calls, with the range guards of the counts and indices.
#include <cmath>

#include "library_fixture.h"
#include "support/page_zero.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

using namespace d3d;
using Commands = std::vector<PbCommand>;
// Checks the device routines that bind viewports, scissors, textures, index data, visibility tests
// and tile regions. A test builds resources in guest memory, calls a routine by address and
// compares the fields stored in the device, the methods written to the push buffer and the calls
// that reached fakes. The dirty word here collects flags as state changes, so tests clear it
// before a call to see what that call adds. Resources carry reference counts in their first word,
// which the binding tests follow from bind to unbind. Counts and indices are also tried at and
// past their limits.
constexpr uint32_t kDirtyWord = 0x0012418C;

class Bindings : public LibraryResourceTest {
protected:
    // The base set-up runs first, as these values go on top of it. 1.5 scales horizontal edges,
    // 0.75 vertical ones, and 0.5 is the bias added before truncation; the fractions make a
    // missing step change the results.
    void SetUp() override {
        LibraryResourceTest::SetUp();
        wrf(kDevice + 0x518, 1.5f);
        wrf(kDevice + 0x51C, 0.75f);
        wrf(0x0018AC34, 0.5f);
    }
    // Decodes just the methods this call adds, by noting the write position before and after it.
    Commands run(GuestCall call) {
        const uint32_t from = put();
        call.run();
        return decode_pushbuffer(from, put());
    }
};

// The stored size is the smaller of the requested size and what is left of the surface beyond the
// origin: with a width of 640 and x = 600, a request for 100 is stored as 40.
TEST_F(Bindings, ViewportIsClampedToTheSurfaceDrawnInto) {
    FakeFn transform(0x00114CB0, 0);
    FakeFn methods(0x001156F0, 0);
    // Acts as a writer that takes the push-buffer position in edx and returns the advanced one in
    // eax, here 8 bytes on. The caller must store that result as its new position.
    methods.body([](const FakeCall& c) { g_eax = c.edx + 8; });
    const uint32_t linear = resource(0, 0x00050001, 0x1000, 0x00001E00, linear_size(640, 480, 2560));
    const uint32_t swizzled = resource(1, 0x00050001, 0x2000, 0x08800600, 0);
    const uint32_t v = heap_ + 0x800;
    const struct {
        const char* name;
        // The surface normally sets the limit, but when the target is the frame buffer itself the
        // size comes from next. The last case shows it: the swizzled target is 256 wide, yet x =
        // 600 is accepted.
        uint32_t target, frame_buffer, next;
        uint32_t x, y, w, h;
        uint32_t stored_w, stored_h;
    } cases[] = {
        {"larger than the linear target", linear, 0, 0, 0, 0, 800, 600, 640, 480},
        {"swizzled 256", swizzled, 0, 0, 200, 10, 100, 300, 56, 246},
        {"inside", swizzled, 0, 0, 16, 16, 32, 32, 32, 32},
        {"the first frame buffer takes the next one's size", swizzled, swizzled, linear, 600, 0, 100, 100, 40, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        set_field(0x21B4, c.target);
        set_field(0x21C0, c.frame_buffer);
        set_field(0x21C4, c.next);
        // The last two words are floats passed as raw bits, and the routine must store them
        // unchanged.
        const uint32_t words[6] = {c.x, c.y, c.w, c.h, vavodo_bits(0.25f), vavodo_bits(0.75f)};
        for (uint32_t k = 0; k < 6; k++) wr32(v + 4 * k, words[k]);
        // Cleared per case so that exactly the flag 0x100 is expected afterwards.
        wr32(kDirtyWord, 0);
        const uint32_t from = put();
        GuestCall(0x00117970).args({v}).pops(4).run();
        EXPECT_EQ(field(0xA90), c.x);
        EXPECT_EQ(field(0xA94), c.y);
        EXPECT_EQ(field(0xA98), c.stored_w);
        EXPECT_EQ(field(0xA9C), c.stored_h);
        EXPECT_EQ(field(0xAA0), vavodo_bits(0.25f));
        EXPECT_EQ(field(0xAA4), vavodo_bits(0.75f));
        // The scissors reset to the viewport, then the viewport methods.
        EXPECT_EQ(field(0x23A0), 1u);
        EXPECT_EQ(field(0x23A4), 0u);
        EXPECT_EQ(field(0x2320), c.x);
        // The scissor keeps its right and bottom edges, not a width and height, so the origin is
        // added to the clamped size.
        EXPECT_EQ(field(0x2328), c.x + c.stored_w);
        EXPECT_EQ(field(0x232C), c.y + c.stored_h);
        ASSERT_FALSE(methods.calls.empty());
        EXPECT_EQ(methods.calls.back().ecx, kDevice);
        // The final position is what the faked writer returned, so the routine kept its result and
        // wrote nothing after it.
        EXPECT_EQ(put(), methods.calls.back().edx + 8);
        // This is the raw header for one data word to method 0x2B4, the method that opens a
        // scissor update, so the scissors go out before the viewport methods.
        EXPECT_EQ(rd32(from), 0x000402B4u);
        EXPECT_EQ(rd32(kDirtyWord), 0x100u);
    }
    EXPECT_EQ(transform.calls.size(), 4u);
}

// Near edges: single product then single sum; far edges: one rounding.
int32_t near_edge(float scale, int32_t e, float b) { return static_cast<int32_t>(std::trunc(static_cast<float>(scale * static_cast<float>(e)) + b)); }
// The sum is made in double and rounded to float once, so an edge near a whole number can truncate
// differently from near_edge, which rounds twice.
int32_t far_edge(float scale, int32_t e, float b) {
    return static_cast<int32_t>(std::trunc(static_cast<float>(static_cast<double>(scale) * e + static_cast<double>(b))));
}

// Nine rectangles are passed where the device has room for eight, so the last must be dropped with
// a log message and the rest sent as usual.
TEST_F(Bindings, ScissorsScaleTheirEdgesAndKeepAtMostEight) {
    // Replaces the fixture's bias of 0.5 for this test, so the expected edges below use 0.375.
    wrf(0x0018AC34, 0.375f);
    const uint32_t rects = heap_ + 0x400;
    // Each edge grows by its own step, so a swapped edge or a wrong rectangle gives a different
    // number.
    for (uint32_t i = 0; i < 9; i++) {
        const int32_t r[4] = {static_cast<int32_t>(10 + i), static_cast<int32_t>(21 + 3 * i), static_cast<int32_t>(101 + 7 * i),
                              static_cast<int32_t>(51 + 5 * i)};
        for (uint32_t k = 0; k < 4; k++) wr32(rects + 16 * i + 4 * k, static_cast<uint32_t>(r[k]));
    }
    const uint32_t beyond = field(0x23A8);
    // A ninth rectangle would be stored at 0x2320 + 16 * 8 = 0x23A0, over the count, the flag and
    // this word. The marker shows that the copy stopped in time.
    set_field(0x23A8, 0x600DF00D);
    testing::internal::CaptureStderr();
    Commands c = run(GuestCall(0x00117F20).args({9, 1, rects}).pops(12));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("scissor"), std::string::npos);
    (void)beyond;
    // One opening method and two for each of eight rectangles.
    ASSERT_EQ(c.size(), 17u);
    EXPECT_EQ(c[0], (PbCommand{0x2B4, 1}));
    for (uint32_t i = 0; i < 8; i++) {
        const int32_t l = near_edge(1.5f, 10 + i, 0.375f), r = far_edge(1.5f, 101 + 7 * i, 0.375f);
        const int32_t t = near_edge(0.75f, 21 + 3 * i, 0.375f), b = far_edge(0.75f, 51 + 5 * i, 0.375f);
        // For the first rectangle the left edge is 15.375, cut to 15, and the right edge 151.875,
        // cut to 151. The hardware takes the last pixel inside, so 150 goes into the upper half.
        EXPECT_EQ(c[1 + 2 * i], (PbCommand{0x2C0 + 4 * i, static_cast<uint32_t>(l) | static_cast<uint32_t>(r - 1) << 16}));
        EXPECT_EQ(c[2 + 2 * i], (PbCommand{0x2E0 + 4 * i, static_cast<uint32_t>(t) | static_cast<uint32_t>(b - 1) << 16}));
        // The stored copy keeps the caller's edges before scaling.
        EXPECT_EQ(field(0x2320 + 16 * i), 10 + i);
    }
    EXPECT_EQ(field(0x23A0), 8u);
    EXPECT_EQ(field(0x23A4), 1u);
    EXPECT_EQ(field(0x23A8), 0x600DF00Du);
}

// Only count 0 stands for the viewport: a count with a null rectangle
// pointer reads its rectangle at guest address 0, as the console did. The
// routine has no null test to lose, so page 0 is mapped for this one.
TEST_F(Bindings, ANullRectanglePointerIsReadLikeAnyOther) {
    // Guest page 0 is made readable and writable while this object lives, so it has to exist
    // before the rectangle is written there.
    PageZeroMapped rectangle_at_0;
    const int32_t r[4] = {12, 34, 156, 78};
    for (uint32_t k = 0; k < 4; k++) wr32(4 * k, static_cast<uint32_t>(r[k]));
    // If the routine took the null pointer to mean the viewport, these values would show up in the
    // fields and methods.
    set_field(0xA90, 300);  // a viewport unlike the rectangle
    set_field(0xA94, 200);
    Commands c = run(GuestCall(0x00117F20).args({1, 0, 0}).pops(12));
    ASSERT_EQ(c.size(), 3u);
    // With the bias of 0.5 from SetUp, the left edge is 18.5, cut to 18, and the top is exactly
    // 26.
    const int32_t l = near_edge(1.5f, 12, 0.5f), t = near_edge(0.75f, 34, 0.5f);
    const int32_t rt = far_edge(1.5f, 156, 0.5f), b = far_edge(0.75f, 78, 0.5f);
    EXPECT_EQ(c[1], (PbCommand{0x2C0, static_cast<uint32_t>(l) | static_cast<uint32_t>(rt - 1) << 16}));
    EXPECT_EQ(c[2], (PbCommand{0x2E0, static_cast<uint32_t>(t) | static_cast<uint32_t>(b - 1) << 16}));
    for (uint32_t k = 0; k < 4; k++) EXPECT_EQ(field(0x2320 + 4 * k), static_cast<uint32_t>(r[k])) << k;
    EXPECT_EQ(field(0x23A0), 1u);
}

// Follows stage 2 through a first bind, a repeated bind, an unbind and a bind of another kind of
// texture, since the words sent depend on what the stage held before.
TEST_F(Bindings, TextureBindUnbindAndRebind) {
    const uint32_t tex = resource(0, 0x00040001, 0x00345000, 0x08890629, 0);
    const uint32_t lin = resource(1, 0x00040001, 0x00346000, 0x00001E29, linear_size(640, 480, 2560));
    // This word must be sent again whenever the stage goes from empty to bound, and must survive
    // the unbind, which sends 0 without storing it.
    set_field(0x360 + 4 * 2, 0x4003FFC0);  // the saved control word of stage 2
    set_field(0xC + 8, 0);
    wr32(kDirtyWord, 0);
    // First bind: offset and format, the description; no old texture.
    Commands c = run(GuestCall(0x00117AD0).args({2, tex}).pops(8).result(Result::Eax));
    EXPECT_EQ(c, (Commands{{0x1B80, 0x00345000}, {0x1B84, 0x08890629}, {0x1B8C, 0x4003FFC0}}));
    // The stage keeps a few bits of the format: 0x08890629 & 0xF4 is 0x20.
    EXPECT_EQ(field(0xC + 8), 0x08890629u & 0xF4);
    EXPECT_EQ(rd32(kDirtyWord), 0x4800u);
    // Binding adds 0x80000 to the resource's first word, the device's own hold, and leaves the
    // game's count in the low half alone.
    EXPECT_EQ(rd32(tex), 0x000C0001u);
    // The same texture again: the internal count unchanged, the words again.
    wr32(kDirtyWord, 0);
    c = run(GuestCall(0x00117AD0).args({2, tex}).pops(8).result(Result::Eax));
    // The control word is not sent again, because the stage was not empty.
    EXPECT_EQ(c, (Commands{{0x1B80, 0x00345000}, {0x1B84, 0x08890629}}));
    EXPECT_EQ(rd32(tex), 0x000C0001u);
    // Rebinding still stamps the texture with the device's next time value.
    EXPECT_EQ(rd32(tex + 8), field(kNextTime));
    EXPECT_EQ(rd32(kDirtyWord), 0u);
    // Unbind: control 0, the stage marked empty.
    c = run(GuestCall(0x00117AD0).args({2, 0}).pops(8).result(Result::Eax));
    EXPECT_EQ(c, (Commands{{0x1B8C, 0}}));
    EXPECT_EQ(field(0xC + 8), 0x80000000u);
    EXPECT_EQ(rd32(kDirtyWord), 0x4800u);
    // The device's hold is gone but the game's reference of 1 remains, so the texture must not be
    // destroyed.
    EXPECT_EQ(rd32(tex), 0x00040001u);
    EXPECT_TRUE(destroy_->calls.empty());
    // A linear texture afterwards: pitch and size, and the saved control word.
    c = run(GuestCall(0x00117AD0).args({2, lin}).pops(8).result(Result::Eax));
    // A linear texture needs two more methods than a swizzled one: the pitch in the upper half of
    // one word, and width and height packed into another.
    EXPECT_EQ(c, (Commands{{0x1B80, 0x00346000},
                           {0x1B84, 0x00001E29},
                           {0x1B90, 2560u << 16},
                           {0x1B9C, 640u << 16 | 480},
                           {0x1B8C, 0x4003FFC0}}));
}

// Binding the same depth texture again still raises the 0x4000 flag, unlike the colour texture
// above, whose second bind leaves the dirty word at 0.
TEST_F(Bindings, DepthFormatsAreMarkedAndSentEveryTime) {
    const uint32_t depth = resource(0, 0x00040001, 0x00345000, 0x00002A29, 0);
    for (int k = 0; k < 2; k++) {
        wr32(kDirtyWord, 0);
        run(GuestCall(0x00117AD0).args({0, depth}).pops(8).result(Result::Eax));
        EXPECT_EQ(field(0xC), 0x40000000u | (0x2A29 & 0xF4));
        EXPECT_EQ(rd32(kDirtyWord) & 0x4000, 0x4000u);
    }
}

TEST_F(Bindings, DroppingTheLastHoldDestroys) {
    // The low half of the first word is the game's count. At 0, the device's hold is the last one,
    // and dropping it has to destroy the resource.
    const uint32_t tex = resource(0, 0x00040000, 0x00345000, 0x00000629, 0);  // no game reference
    run(GuestCall(0x00117AD0).args({1, tex}).pops(8).result(Result::Eax));
    run(GuestCall(0x00117AD0).args({1, 0}).pops(8).result(Result::Eax));
    ASSERT_EQ(destroy_->calls.size(), 1u);
    EXPECT_EQ(destroy_->calls[0].arg(0), tex);
}

// The word at 0x00124188 holds the data address of the bound index buffer, and field 0x1C holds
// the second argument of the call.
TEST_F(Bindings, IndexStream) {
    const uint32_t a = resource(0, 0x00020001, 0x00500000, 0, 0), b = resource(1, 0x00020000, 0x00600000, 0, 0);
    GuestCall(0x00117C80).args({b, 5}).pops(8).run();
    EXPECT_EQ(rd32(0x00124188), 0x00600000u);
    // Replacing b drops the device's hold on it, and with no game reference left b is destroyed at
    // that point.
    GuestCall(0x00117C80).args({a, 9}).pops(8).run();
    EXPECT_EQ(rd32(0x00124188), 0x00500000u);
    EXPECT_EQ(field(0x38C), a);
    EXPECT_EQ(field(0x1C), 9u);
    ASSERT_EQ(destroy_->calls.size(), 1u);  // b had no game reference
    EXPECT_EQ(destroy_->calls[0].arg(0), b);
    GuestCall(0x00117C80).args({0, 0}).pops(8).run();
    EXPECT_EQ(rd32(0x00124188), 0u);
    // Unbinding a brings its first word back to the starting value; its game reference keeps it
    // alive.
    EXPECT_EQ(rd32(a), 0x00020001u);
}

// The device counts as busy while the GPU's read position differs from the last kicked one, or
// while the register at 0xFD400700 is non-zero.
TEST_F(Bindings, BusyQuery) {
    // The top bit is not part of the comparison: a read position of 0x1000 matches this and gives
    // idle below.
    set_field(kKickedPut, 0x80001000);
    wr32(kDmaGetRegister, 0x00002000);
    wr32(0xFD400700, 0);
    GuestCallResult r = GuestCall(0x00117D10).result(Result::Regs).run();
    EXPECT_EQ(r.eax, 1u);
    EXPECT_EQ(r.ecx, 0x2000u);
    wr32(kDmaGetRegister, 0x00001000);
    EXPECT_EQ(GuestCall(0x00117D10).result(Result::Regs).run().eax, 0u);
    wr32(0xFD400700, 0x11);
    EXPECT_EQ(GuestCall(0x00117D10).result(Result::Regs).run().eax, 1u);
    // Puts the register back to 0 so the busy state does not carry over.
    wr32(0xFD400700, 0);
}

// Result slots are 16 bytes, 256 to a block, and blocks are allocated when first used.
TEST_F(Bindings, VisibilityTests) {
    EXPECT_EQ(run(GuestCall(0x00117D50).result(Result::Eax)), (Commands{{0x17C8, 1}, {0x17CC, 1}}));
    // Index 300 is 256 + 44, so it belongs to block 1, slot 44.
    const uint32_t slot = GuestCall(0x00117D80).args({300}).pops(4).result(Result::Eax).run().eax;
    const uint32_t block = field(0x39C + 4);
    ASSERT_NE(block, 0u);
    // Block 0 has not been asked for, so its pointer must still be 0.
    EXPECT_EQ(field(0x39C), 0u);
    EXPECT_EQ(slot, block + 16 * 44);
    // The slot's last word is set to all ones when the test is armed, so a result that has not
    // arrived can be told from one that has.
    EXPECT_EQ(rd32(slot + 12), 0xFFFFFFFFu);
    // While recording the slot is found but not armed.
    wr32(slot + 12, 0);
    // With the recording flag set, the same slot is returned but its last word must stay at the 0
    // written above.
    set_field(kStateFlags, kRecording);
    EXPECT_EQ(GuestCall(0x00117D80).args({300}).pops(4).result(Result::Eax).run().eax, slot);
    EXPECT_EQ(rd32(slot + 12), 0u);
    set_field(kStateFlags, 0);
    const uint32_t kicks = static_cast<uint32_t>(kick_->calls.size());
    Commands c;
    {
        const uint32_t from = put();
        EXPECT_EQ(GuestCall(0x00117DF0).args({300}).pops(4).result(Result::Eax).run().eax, 0u);
        c = decode_pushbuffer(from, put());
    }
    // The end sends 0 to the method that the begin set to 1, then the slot's address with some
    // upper bits masked off and 0x01000000 added.
    EXPECT_EQ(c, (Commands{{0x17CC, 0}, {0x17D0, (slot & 0x0EFFFFFF) | 0x01000000}}));
    // Ending a test kicks the push buffer once, so the GPU gets the command without waiting for
    // later work.
    EXPECT_EQ(kick_->calls.size(), kicks + 1);
    // The last slot, in the 64th block.
    const uint32_t last = GuestCall(0x00117D80).args({16383}).pops(4).result(Result::Eax).run().eax;
    // 16383 is 63 * 256 + 255: the last slot of the last block, so a limit set one too low would
    // fail here.
    const uint32_t last_block = field(0x39C + 4 * 63);
    ASSERT_NE(last_block, 0u);
    EXPECT_EQ(last, last_block + 16 * 255);
    EXPECT_EQ(rd32(last + 12), 0xFFFFFFFFu);
    // Past the 64 blocks: ignored, and the end reports no slot.
    testing::internal::CaptureStderr();
    EXPECT_EQ(GuestCall(0x00117D80).args({16384}).pops(4).result(Result::Eax).run().eax, 0u);
    // Without a slot the end has nowhere to report to, so it answers the out-of-memory code
    // 0x8007000E instead of 0.
    EXPECT_EQ(GuestCall(0x00117DF0).args({0x20000}).pops(4).result(Result::Eax).run().eax, 0x8007000Eu);
    testing::internal::GetCapturedStderr();
    // The pointer for a 65th block would lie here, just past the table, and must not have been
    // written.
    EXPECT_EQ(field(0x39C + 4 * 64), 0u);
    // The two blocks were really allocated by the calls above, so the test gives them back.
    release_contiguous(block);
    release_contiguous(last_block);
}

// A tile region is set up from a record of six words and released by passing a null record. The
// device keeps a copy of each record, 24 bytes apart from 0x2260.
TEST_F(Bindings, TileRegions) {
    FakeFn set_up(0x0011EA5F, 28);
    // Seven arguments on the stack are recorded, besides the two pointers passed in ecx and edx.
    set_up.args(7);
    FakeFn release(0x0011EC4D, 8);
    release.args(2);
    const uint32_t tile = heap_ + 0x600;
    // The top bit of the first word asks for Z compression, and the last two words are used only
    // with it.
    const uint32_t words[6] = {0x80000003, 0x80100000, 0x40000, 0x800, 0x11, 0x22};
    for (uint32_t k = 0; k < 6; k++) wr32(tile + 4 * k, words[k]);
    GuestCall(0x00117E50).args({3, tile}).pops(8).run();
    ASSERT_EQ(set_up.calls.size(), 1u);
    // The index goes first, the address loses its top bit, and the flags move behind the pitch.
    EXPECT_EQ(set_up.calls[0].args, (std::vector<uint32_t>{3, 0x00100000, 0x40000, 0x800, 0x80000003, 0x11, 0x22}));
    EXPECT_EQ(set_up.calls[0].ecx, kDevice + 0x23C0);
    EXPECT_EQ(set_up.calls[0].edx, kDevice);
    // Tile 3 is at 24 * 3 = 72. The copy keeps the words as passed, including the address's top
    // bit.
    for (uint32_t k = 0; k < 6; k++) EXPECT_EQ(field(0x2260 + 72 + 4 * k), words[k]);
    // Without Z compression the Z words are cleared in the copy.
    wr32(tile, 3);
    GuestCall(0x00117E50).args({4, tile}).pops(8).run();
    EXPECT_EQ(set_up.calls[1].args[5], 0u);
    EXPECT_EQ(set_up.calls[1].args[6], 0u);
    // Release: Index and the stored Z offset; the record cleared.
    GuestCall(0x00117E50).args({3, 0}).pops(8).run();
    ASSERT_EQ(release.calls.size(), 1u);
    // The caller passed no record this time, so the 0x22 must have come from the stored copy,
    // which is therefore read before it is cleared.
    EXPECT_EQ(release.calls[0].args, (std::vector<uint32_t>{3, 0x22}));
    EXPECT_EQ(release.calls[0].ecx, kDevice + 0x23C0);
    for (uint32_t k = 0; k < 6; k++) EXPECT_EQ(field(0x2260 + 72 + 4 * k), 0u);
    // The last tile region, its record just below the scissors.
    GuestCall(0x00117E50).args({7, tile}).pops(8).run();
    ASSERT_EQ(set_up.calls.size(), 3u);
    EXPECT_EQ(set_up.calls[2].args[0], 7u);
    const uint32_t copy[6] = {3, 0x80100000, 0x40000, 0x800, 0, 0};
    for (uint32_t k = 0; k < 6; k++) EXPECT_EQ(field(0x2260 + 24 * 7 + 4 * k), copy[k]);
    // A tile that does not exist: nothing called, nothing written.
    const uint32_t scissor = field(0x2320);
    testing::internal::CaptureStderr();
    GuestCall(0x00117E50).args({8, tile}).pops(8).run();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(set_up.calls.size(), 3u);
    EXPECT_EQ(field(0x2320), scissor);
    // After the GPU is idle.
    FakeFn idle(0x0011ABF0, 0);
    // This entry point waits for the GPU to be idle and otherwise does the same work: the null
    // record leads to a second release call.
    GuestCall(0x00117F10).args({0, 0}).pops(8).run();
    EXPECT_EQ(idle.calls.size(), 1u);
    EXPECT_EQ(release.calls.size(), 2u);
}

// Both offsets get the bias planted at 0x00123120 added before they are stored, so 2.25 becomes
// 2.78125 and -1 becomes -0.46875.
TEST_F(Bindings, ScreenSpaceOffset) {
    FakeFn program(0x00116F20, 0);
    FakeFn methods(0x001156F0, 0);
    // Returns the position it was given, as a writer that adds nothing would, so the push buffer
    // stays where it was.
    methods.body([](const FakeCall& c) { g_eax = c.edx; });
    ImagePlanter().f32(0x00123120, 0.53125f);
    GuestCall(0x001180C0).args({vavodo_bits(2.25f), vavodo_bits(-1.0f)}).pops(8).run();
    EXPECT_EQ(rdf(kDevice + 0xAA8), 2.25f + 0.53125f);
    EXPECT_EQ(rdf(kDevice + 0xAAC), -1.0f + 0.53125f);
    EXPECT_EQ(program.calls.size(), 1u);
    EXPECT_EQ(program.calls[0].ecx, kDevice);
    EXPECT_EQ(methods.calls.size(), 1u);
}

}  // namespace
}  // namespace vavodo_test
