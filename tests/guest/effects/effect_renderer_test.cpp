// The effect renderer on a library-made device: the state block and the
// matrix loads read back from the push buffer, the six passes by draw kind
// (their routines faked), the low-resolution switch, the statistics
// roll-over, two calls without a frame set-up, and the reflected pass with
// its mirrored view and matrix.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <optional>
#include <vector>

#include "guest/d3d/surface_fixture.h"
#include "guest/effects/effect_globals.h"
#include "guest/effects/effect_records.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/pushbuffer_decoder.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace fx;

// The tests run the real renderer, or the reflected pass that reaches the same draw routines,
// against fakes that record their calls. The fixture builds a device and a view, queue_emitter
// appends emitters to the global draw list, and render makes one call and decodes just the
// commands that call wrote. Checks then read the recorded calls, the decoded commands and the
// state words kept in guest memory. The renderer leaves the list and its count as they are, so
// emitters queued earlier in a test are drawn again by later calls.
constexpr uint32_t kRenderer = 0x0003A170, kReflected = 0x0003A940;
// These addresses serve twice: they place the fakes, and they are what call_order reports, so the
// expected orders can be written with the names.
constexpr uint32_t kRotated = 0x00037860, kQueueSprites = 0x00039DD0, kSort = 0x00037180, kDrawSprites = 0x00038400,
                   kBlendQuads = 0x00037F10, kTrails = 0x00038D00, kChains = 0x00038590;

// The second number is how many bytes of stack arguments the callee pops. Where it is 0 the caller
// cleans up, so the fixture states with args(n) how many words are to be recorded.
struct RendererFakes {
    FakeFn enter{0x000E6080, 0}, marker{0x000E60B0, 0}, leave{0x000E6AC0, 0};
    FakeFn reset{0x000E1DE0, 0}, shader{0x000E2000, 0};
    FakeFn view_670{0x0004EAF0, 0}, view_5b0{0x0004EB00, 0}, view_570{0x0004EB20, 0}, view_530{0x0004EB30, 0};
    FakeFn rotated{kRotated, 0}, queue{kQueueSprites, 0}, sort{kSort, 0}, sprites{kDrawSprites, 0},
        blend{kBlendQuads, 0}, trails{kTrails, 0}, chains{kChains, 0};
    FakeFn copy_view{0x00025180, 4}, turn_view{0x0004EFA0, 4};
};

class EffectRenderer : public D3DSurfaceTest {
protected:
    void SetUp() override {
        D3DSurfaceTest::SetUp();
        ASSERT_EQ(create_through_library(), 0u);
        f.emplace();
        f->marker.args(1);
        f->shader.args(1);
        // These three note which view is current while they run. The reflected pass swaps
        // g_fx_view and puts it back before returning, so a look after the call could not show the
        // swap.
        for (FakeFn* d : {&f->rotated, &f->trails, &f->chains}) d->args(3).body([this](const FakeCall& c) {
            views_seen.push_back(rd32(g_fx_view));
            (void)c;
        });
        f->queue.args(1);
        f->sprites.args(1);
        f->blend.args(4);
        view = heap(0x700);
        // Each matrix holds consecutive whole numbers from its own start: 83 at 0x530, 87 at
        // 0x570, 91 at 0x5B0 and 103 at 0x670. A load of the wrong matrix, or one not transposed,
        // therefore differs in its words.
        for (uint32_t m : {0x530u, 0x570u, 0x5B0u, 0x670u})
            for (uint32_t i = 0; i < 16; i++) wrf(view + m + 4 * i, static_cast<float>(m / 16 + i));
        // The getters answer relative to ecx and not to the fixture's view, so they also work when
        // the reflected pass renders through its copy.
        f->view_670.body([](const FakeCall& c) { g_eax = c.ecx + 0x670; });
        f->view_5b0.body([](const FakeCall& c) { g_eax = c.ecx + 0x5B0; });
        f->view_570.body([](const FakeCall& c) { g_eax = c.ecx + 0x570; });
        f->view_530.body([](const FakeCall& c) { g_eax = c.ecx + 0x530; });
        wr32(g_fx_view, view);
        wr8(g_fx_enabled, 1);
        wr8(g_fx_draw_switch, 1);
        wr32(g_fx_quad_vb, vertex_buffer(80));
    }
    void TearDown() override {
        // The fakes go first, in the reverse order of SetUp, which installs them only after the
        // device exists.
        f.reset();
        D3DSurfaceTest::TearDown();
    }
    // Only the parameter pointer and the flags are filled in, because the draw routines that would
    // read more are faked. The returned address is what a draw routine should receive as its
    // emitter. The count is read afresh, so this also works from inside a fake while the renderer
    // is running.
    uint32_t queue_emitter(uint32_t flags) {
        const uint32_t e = heap(EffectEmitter::kBytes), p = heap(0x40);
        wr32(e + EffectEmitter::kParams, p);
        wr32(p + EmitterParams::kFlags, flags);
        const uint32_t n = rd32(g_fx_draw_count);
        wr32(g_fx_draw_list + 4 * n, e);
        wr32(g_fx_draw_count, n + 1);
        return e;
    }
    // The put pointer before and after the call bounds what is decoded, so commands from the
    // set-up or from an earlier render do not appear.
    std::vector<PbCommand> render(uint32_t flag = 0) {
        const uint32_t from = put();
        GuestCall(kRenderer).args({flag}).pops(0).result(Result::None).run();
        return decode_pushbuffer(from, put());
    }
    // The sixteen words loaded at `slot`, from the first load of it.
    static std::vector<uint32_t> loaded(const std::vector<PbCommand>& sent, uint32_t slot, int nth = 0) {
        for (size_t i = 0; i + 1 < sent.size(); i++) {
            // nth is lowered only when the slot matches, because && stops earlier otherwise. With
            // nth = 2 the first two loads of the slot count it down to 0 and the third is taken.
            if (sent[i].method == 0x1EA4 && sent[i].data == slot && nth-- == 0) {
                std::vector<uint32_t> words;
                // Data words are gathered while the methods stay in the 64-byte window from 0xB80,
                // at most 16 of them. A load cut short gives fewer words, and a slot never loaded
                // gives none, so a comparison with a full matrix fails in both cases.
                for (size_t k = i + 1; k < sent.size() && words.size() < 16 && sent[k].method >= 0xB80 &&
                                       sent[k].method < 0xB80 + 64;
                     k++)
                    words.push_back(sent[k].data);
                return words;
            }
        }
        return {};
    }
    std::vector<uint32_t> transposed(uint32_t m) const {
        std::vector<uint32_t> w;
        // Columns are walked on the outside, so the words come out column by column. For +0x570
        // that is 87, 91, 95, 99, then 88, 92 and so on.
        for (uint32_t c = 0; c < 4; c++)
            for (uint32_t r = 0; r < 4; r++) w.push_back(rd32(view + m + 4 * (4 * r + c)));
        return w;
    }

    std::optional<RendererFakes> f;
    uint32_t view = 0;
    std::vector<uint32_t> views_seen;
};

TEST_F(EffectRenderer, DisabledSystemOrSwitchMakesOnlyTheMarkerCalls) {
    queue_emitter(4);
    // One switch is off in each round while the other is on, which shows that either alone stops
    // the drawing.
    for (int which = 0; which < 2; which++) {
        SCOPED_TRACE(which);
        wr8(g_fx_enabled, which == 0 ? 0 : 1);
        wr8(g_fx_draw_switch, which == 0 ? 1 : 0);
        wr32(stat_word(2), 9);
        const uint32_t cache = rd32(0x0012447C);
        EXPECT_TRUE(render().empty());
        EXPECT_EQ(f->reset.calls.size(), 0u);
        EXPECT_EQ(f->rotated.calls.size(), 0u);
        EXPECT_EQ(rd32(stat_word(2)), 9u) << "no roll-over";
        EXPECT_EQ(rd32(0x0012447C), cache);
        EXPECT_EQ(f->marker.calls.back().arg(0), 7u);
    }
    EXPECT_EQ(f->enter.calls.size(), 2u);
    EXPECT_EQ(f->leave.calls.size(), 2u);
}

TEST_F(EffectRenderer, AnEmptyListGetsTheStateBlockMatricesSortAndRollOver) {
    // Each counter gets its own value, so a word copied to the wrong place in the roll-over shows
    // up.
    for (uint32_t w = 0; w < kStatWords; w++) wr32(stat_word(w), 0x10 + w);
    const uint32_t head = rd32(g_fs_base);
    const std::vector<PbCommand> sent = render();
    // The states in order among what the library writes besides.
    const std::vector<PbCommand> states = {{0x308, 0}, {0x35C, 0}, {0x304, 1},     {0x300, 1},
                                           {0x33C, 0x206}, {0x340, 0}, {0x348, 0x303}, {0x350, 0x8006}};
    size_t next = 0;
    // This looks for a subsequence: next moves on only when the expected state turns up, and other
    // commands in between are passed over. If one is missing, next stays at its index, which the
    // message prints.
    for (const PbCommand& c : sent)
        if (next < states.size() && c == states[next]) next++;
    EXPECT_EQ(next, states.size()) << "state " << next << " missing or out of order";
    // The library's copies in memory must agree with what was sent. Two of these words, 0x12448C
    // and 0x1244B8, are the destination and equation that the low-resolution test samples at each
    // sprite drawing.
    const std::pair<uint32_t, uint32_t> cache[] = {{0x124490, 0}, {0x12447C, 1}, {0x124480, 1}, {0x124478, 0x206},
                                                   {0x124484, 0},  {0x12448C, 0x303}, {0x1244B8, 0x8006}};
    for (const auto& [at, v] : cache) EXPECT_EQ(rd32(at), v) << std::hex << at;
    const std::pair<uint32_t, uint32_t> stage[] = {{0x124190, 1}, {0x124194, 1}, {0x1241C0, 4}, {0x1241C8, 0},
                                                   {0x1241CC, 2}, {0x1241D0, 4}, {0x1241D8, 2}, {0x1241DC, 0}};
    for (const auto& [at, v] : stage) EXPECT_EQ(rd32(at), v) << std::hex << at;
    // The matrices: the transposed +0x570 at 112 and twice more at 96, the
    // transposed +0x670 at 96 and (+0x5B0 x +0x530) transposed at 100.
    EXPECT_EQ(loaded(sent, 112), transposed(0x570));
    EXPECT_EQ(loaded(sent, 96, 0), transposed(0x670));
    EXPECT_EQ(loaded(sent, 96, 1), transposed(0x570));
    EXPECT_EQ(loaded(sent, 96, 2), transposed(0x570));
    std::vector<uint32_t> product;
    for (uint32_t c = 0; c < 4; c++)
        for (uint32_t r = 0; r < 4; r++) {
            // The first word is row 0 of +0x5B0 by column 0 of +0x530: 91*83 + 92*87 + 93*91 +
            // 94*95 = 32950. Such sums are whole numbers that a float holds exactly, so comparing
            // bits does not depend on the order of the additions.
            float sum = 0;
            for (uint32_t k = 0; k < 4; k++) sum += rdf(view + 0x5B0 + 4 * (4 * r + k)) * rdf(view + 0x530 + 4 * (4 * k + c));
            product.push_back(vavodo_bits(sum));
        }
    EXPECT_EQ(loaded(sent, 100), product);
    // Sorting and sprite drawing are called even with nothing queued; only the per-emitter
    // routines depend on the list.
    EXPECT_EQ(f->sort.calls.size(), 1u);
    ASSERT_EQ(f->sprites.calls.size(), 1u);
    EXPECT_EQ(f->sprites.calls[0].arg(0), 0u);
    std::vector<uint32_t> shaders;
    for (const FakeCall& c : f->shader.calls) shaders.push_back(c.arg(0));
    EXPECT_EQ(shaders, (std::vector<uint32_t>{53, 34, 34, 40, 40}));
    for (uint32_t w = 0; w < kStatWords; w++) {
        // The roll-over copies every counter to the tuning block and then clears all but words 1,
        // 4 and 7, which keep 0x11, 0x14 and 0x17.
        EXPECT_EQ(rd32(g_fx_tune + 4 * w), 0x10 + w) << w;
        EXPECT_EQ(rd32(stat_word(w)), w == 1 || w == 4 || w == 7 ? 0x10 + w : 0u) << w;
    }
    EXPECT_EQ(rd32(g_fs_base), head);
}

TEST_F(EffectRenderer, EachPassDrawsItsKindInQueueOrder) {
    // The low four bits choose the routine: 4 rotated, 3 trails, 1 chains. With those bits 0, the
    // next four decide between sprites (0) and blended quads (not 0). So 0x80014 is rotated
    // although its second digit is 1, 0x100 is still a sprite emitter, and 7 is drawn by no pass.
    const uint32_t rotated = queue_emitter(4), plain = queue_emitter(0), blended = queue_emitter(0x50);
    const uint32_t trail = queue_emitter(3), chain = queue_emitter(1), seven = queue_emitter(7);
    const uint32_t rotated2 = queue_emitter(0x80014), mesh_bits = queue_emitter(0x100);
    (void)seven;
    render();
    ASSERT_EQ(f->rotated.calls.size(), 2u);
    EXPECT_EQ(f->rotated.calls[0].arg(0), rotated);
    EXPECT_EQ(f->rotated.calls[1].arg(0), rotated2);
    EXPECT_EQ(f->rotated.calls[0].arg(1), view);
    ASSERT_EQ(f->queue.calls.size(), 2u) << "the whole low byte 0";
    EXPECT_EQ(f->queue.calls[0].arg(0), plain);
    EXPECT_EQ(f->queue.calls[0].ecx, view);
    EXPECT_EQ(f->queue.calls[1].arg(0), mesh_bits);
    ASSERT_EQ(f->blend.calls.size(), 1u);
    EXPECT_EQ(f->blend.calls[0].arg(0), blended);
    // The blend routine gets the second hex digit of the flags: 0x50 gives 5.
    EXPECT_EQ(f->blend.calls[0].arg(2), 5u);
    ASSERT_EQ(f->trails.calls.size(), 1u);
    EXPECT_EQ(f->trails.calls[0].arg(0), trail);
    ASSERT_EQ(f->chains.calls.size(), 1u);
    EXPECT_EQ(f->chains.calls[0].arg(0), chain);
    // rotated2 was queued seventh but is drawn second: the whole list is walked for one kind
    // before the next begins, and queue order holds only within a kind.
    const std::vector<uint32_t> order = call_order({&f->rotated, &f->queue, &f->sort, &f->sprites, &f->blend,
                                                    &f->trails, &f->chains});
    EXPECT_EQ(order, (std::vector<uint32_t>{kRotated, kRotated, kQueueSprites, kQueueSprites, kSort, kDrawSprites,
                                            kBlendQuads, kTrails, kChains}));
}

// A draw routine that queues more: the count is read again at every test.
TEST_F(EffectRenderer, TheCountIsReadAgainAtEveryTest) {
    queue_emitter(4);
    uint32_t added = 0;
    f->rotated.body([&](const FakeCall&) {
        // Only the first call adds an emitter. Adding one on every call would keep the list
        // growing ahead of the loop, and the pass would not end.
        if (added++ == 0) queue_emitter(4);
    });
    render();
    EXPECT_EQ(f->rotated.calls.size(), 2u);
}

// The low-resolution switch with an empty queue: the direct path, the
// buffer untouched.
TEST_F(EffectRenderer, TheLowResolutionSwitchWithoutSpritesDrawsDirectly) {
    FakeFn prepare{0x000365B0, 0};
    wr8(g_fx_lowres_switch, 1);
    // Marker values in the two surface headers: if they are unchanged afterwards, the direct path
    // did not rewrite them.
    wr32(g_fx_target_surface + 0x0C, 0x00001201);
    wr32(g_fx_depth_surface + 0x0C, 0x00002E01);
    render();
    EXPECT_TRUE(prepare.calls.empty());
    EXPECT_EQ(f->sprites.calls.size(), 1u);
    EXPECT_EQ(rd32(g_fx_target_surface + 0x0C), 0x00001201u);
    EXPECT_EQ(rd32(g_fx_depth_surface + 0x0C), 0x00002E01u);
}

// With sprites queued: the buffer prepared, the sprites drawn into it twice
// (alpha alone, then colour alone) under the 256 x 256 view, the view back
// at 640 x 480, the buffer laid over the screen, the common states again.
TEST_F(EffectRenderer, TheLowResolutionSwitchWithSpritesDrawsThroughTheBuffer) {
    FakeFn prepare{0x000365B0, 0}, target{0x000E0490, 0}, remake{0x0004EB40, 0}, composite{0x000362B0, 0};
    target.args(2);
    std::vector<std::array<uint32_t, 3>> sizes;
    // The sizes are read at the moment of each call, because the renderer writes the second set
    // over the first in the same view.
    remake.body([&](const FakeCall& c) {
        EXPECT_EQ(c.ecx, view);
        sizes.push_back({rd32(view + 0x0C), rd32(view + 0x10), rd32(view + 0x14)});
    });
    std::vector<std::array<uint32_t, 4>> states;  // mask, source, destination, equation at each sprite drawing
    f->sprites.body([&](const FakeCall&) {
        states.push_back({rd32(0x0012449C), rd32(0x00124488), rd32(0x0012448C), rd32(0x001244B8)});
    });
    wr8(g_fx_lowres_switch, 1);
    // The real queueing routine is faked and would leave the sprite count at 0, which selects the
    // direct path. Setting the count here is what sends the renderer through the buffer.
    f->queue.body([](const FakeCall&) { wr32(g_fx_sprite_count, 3); });
    queue_emitter(0);
    const std::vector<PbCommand> sent = render(1);

    EXPECT_EQ(call_order({&prepare, &target, &f->sprites, &composite}),
              (std::vector<uint32_t>{0x000365B0, 0x000E0490, 0x00038400, 0x00038400, 0x000E0490, 0x000362B0}));
    ASSERT_EQ(target.calls.size(), 2u);
    EXPECT_EQ(target.calls[0].args, (std::vector<uint32_t>{g_fx_target_surface, g_fx_depth_surface}));
    EXPECT_EQ(target.calls[1].args, (std::vector<uint32_t>{0, 0}));
    // The composite takes its surface in eax, not on the stack.
    EXPECT_EQ(composite.calls[0].eax, g_fx_target_surface);
    // As floats these are 256, 256 and 16777215, then 640, 480 and the same third value.
    EXPECT_EQ(sizes, (std::vector<std::array<uint32_t, 3>>{{0x43800000, 0x43800000, 0x4B7FFFFF},
                                                           {0x44200000, 0x43F00000, 0x4B7FFFFF}}));
    EXPECT_EQ(states, (std::vector<std::array<uint32_t, 4>>{{0x01000000, 0, 0x303, 0x8006},
                                                            {0x00010101, 0x302, 0x303, 0x8006}}));
    // Just the low byte of the argument is compared; it carries the flag given to render.
    for (const FakeCall& c : f->sprites.calls) EXPECT_EQ(c.arg(0) & 0xFF, 1u);
    // The common states three times (at the start, for the buffer, after the
    // composite) and the view block loaded for the buffer and after it.
    EXPECT_EQ(f->reset.calls.size(), 3u);
    EXPECT_FALSE(loaded(sent, 96, 2).empty());
    EXPECT_EQ(f->blend.calls.size(), 0u);
}

TEST_F(EffectRenderer, TwoCallsWithoutASetUpDrawTheQueueAgain) {
    // The renderer does not empty the list, so the second call finds the same emitter and also
    // sorts again.
    const uint32_t e = queue_emitter(3);
    render();
    render(0);
    ASSERT_EQ(f->trails.calls.size(), 2u);
    EXPECT_EQ(f->trails.calls[1].arg(0), e);
    EXPECT_EQ(f->sort.calls.size(), 2u);
}

TEST_F(EffectRenderer, TheReflectedPassRendersThroughAMirroredView) {
    queue_emitter(4);
    queue_emitter(3);
    queue_emitter(1);
    queue_emitter(0x20);
    queue_emitter(0);
    std::array<float, 16> mirror{};
    uint32_t copy = 0;
    // ecx is the view being filled and the argument is the one copied from. The address is kept
    // because the later checks must find this same copy in use.
    f->copy_view.body([&](const FakeCall& c) { copy = c.ecx; EXPECT_EQ(c.arg(0), view); });
    f->turn_view.body([&](const FakeCall& c) {
        EXPECT_EQ(c.ecx, copy);
        for (uint32_t i = 0; i < 16; i++) mirror[i] = rdf(c.arg(0) + 4 * i);
    });
    for (float h : {0.0f, 1.5f}) {
        SCOPED_TRACE(h);
        // views_seen is emptied so that the count of three below belongs to this height alone: one
        // entry each from the rotated, trail and chain routines.
        views_seen.clear();
        f->sprites.calls.clear();
        f->blend.calls.clear();
        GuestCall(kReflected).args({vavodo_bits(h)}).pops(0).result(Result::None).run();
        // The matrix turns z into 2h - z and leaves x and y alone. For h = 1.5 the last row holds
        // 3, so z = 2 becomes 1 and a point at z = 1.5 stays where it is. The comparison is
        // between floats, so a zero of either sign matches.
        const std::array<float, 16> expected = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1.0f, 0, 0, 0, h + h, 1.0f};
        EXPECT_EQ(mirror, expected);
        EXPECT_EQ(rd32(g_fx_view), view) << "restored";
        ASSERT_EQ(views_seen.size(), 3u);
        for (uint32_t v : views_seen) EXPECT_EQ(v, copy) << "the mirrored copy during the call";
        EXPECT_EQ(f->rotated.calls.back().arg(2), 1u);
        EXPECT_EQ(f->trails.calls.back().arg(2), 1u);
        EXPECT_EQ(f->chains.calls.back().arg(2), 1u);
        EXPECT_EQ(f->blend.calls.back().arg(3), 1u);
        EXPECT_EQ(f->sprites.calls.back().arg(0), 1u);
        EXPECT_EQ(f->queue.calls.back().ecx, copy);
    }
}

}  // namespace
