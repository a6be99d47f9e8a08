// The render-state reset (the one-method writes decoded from the push
// buffer, the shadow and stage words, the library calls around them), the
// two shader caches as one table of call sequences, and the creation of the
// vertex shaders.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "guest/d3d/library_fixture.h"
#include "guest/render/render_state.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"
#include "support/pushbuffer_decoder.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

using Commands = std::vector<PbCommand>;

// Guest routines are run at fixed addresses through GuestCall and judged by their effects:
// push-buffer commands, guest words and the calls that reach library entries. The RenderStateReset
// tests run the reset at 0x000E1DE0 twice over, once with other library entries replaced by FakeFn
// recorders that note how far the push buffer had got, once through the real entries. The
// ShaderCaches tests fake the library calls, so a bind shows as a recorded call and a cache hit as
// none. In each test, words are planted before the guest call and compared after it.
constexpr uint32_t kSetMaterial = 0x00117340, kSetCull = 0x00114F20, kDepthTest = 0x00115F60,
                   kVertexBlend = 0x00115360, kSetPixelShader = 0x00119260, kPixelShaderEntry = 0x00119220,
                   kSetVertexShader = 0x00117020, kCreateVertexShader = 0x00116900, kOneMethod = 0x00114AF0;

// What the reset sends through the one-method writer, in order.
const Commands kResetMethods = {{0x358, 0x01010101}, {0x354, 0x206}, {0x35C, 1},     {0x304, 0},
                                {0x300, 0},          {0x344, 0x302}, {0x348, 0x303}, {0x350, 0x8006}};

// Every library word the reset stores, by address (stage words as
// 0x124190 + 0x80 s + 4 w), with its value.
struct Word {
    uint32_t address, value;
};
// The first eight entries repeat the values of kResetMethods in the same order, each as the shadow
// of a sent state. For the stage words, 0x00124240 is 0x124190 + 0x80 * 1 + 4 * 12, so stage 1,
// word 12. An address missing here is expected to keep its pattern, so a new store in the reset
// needs an entry.
const Word kResetWords[] = {
    {0x0012449C, 0x01010101}, {0x00124474, 0x206}, {0x00124490, 1}, {0x0012447C, 0}, {0x00124480, 0},
    {0x00124488, 0x302},      {0x0012448C, 0x303}, {0x001244B8, 0x8006},
    {0x0012419C, 2}, {0x001241A0, 2}, {0x001241A4, 2}, {0x001241C8, 2}, {0x001241D8, 2},
    {0x00124528, 0}, {0x00124504, 0}, {0x00124500, 0}, {0x00124568, 0}, {0x0012456C, 0},
    {0x00124190, 1}, {0x00124194, 1}, {0x001241CC, 0}, {0x001241C0, 4}, {0x001241DC, 0}, {0x001241D0, 4},
    {0x00124240, 1}, {0x00124250, 1}, {0x001242C0, 1}, {0x001242D0, 1}, {0x00124340, 1}, {0x00124350, 1},
};
// The stage words and the render-state shadows, planted with a pattern
// before the reset: a store at a wrong offset shows as a changed pattern.
constexpr uint32_t kStagesFrom = 0x00124190, kStatesTo = 0x00124600;
// The addresses in the range have a zero top byte, so the OR keeps them whole and each word gets
// its own value: 0x00124190 holds 0xA5124190.
constexpr uint32_t pattern(uint32_t address) { return 0xA5000000u | address; }

// Plants the whole range and knows what each word must hold afterwards. The end kStatesTo is
// exclusive, so the last word covered is 0x001245FC.
class RenderStateReset : public LibraryTest {
protected:
    void plant_patterns() {
        for (uint32_t a = kStagesFrom; a < kStatesTo; a += 4) wr32(a, pattern(a));
    }
    // Linear search of kResetWords; an address without an entry must still hold what
    // plant_patterns put there.
    static uint32_t expected(uint32_t address) {
        for (const Word& w : kResetWords)
            if (w.address == address) return w.value;
        return pattern(address);
    }
};

// With the library's other entries faked, the push buffer holds exactly the
// eight single states, and each library call comes at its place among them.
TEST_F(RenderStateReset, WritesTheDefaultsInOrder) {
    // The two cases together show that the reset ORs 0x3B01 into the dirty word. From 0 no further
    // bit may appear; from ~0x3B01 a plain store would leave 0x3B01 instead of 0xFFFFFFFF.
    struct Case {
        const char* name;
        uint32_t dirty_before, dirty_after;
    } cases[] = {
        {"dirty word clear", 0, 0x3B01},
        {"dirty word with every other bit", ~0x3B01u, 0xFFFFFFFFu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint32_t> material_words;
        std::vector<std::pair<uint32_t, size_t>> put_at_call;  // (callee, commands already written)
        uint32_t start = 0;
        // Builds a fake's body that records its callee and the number of commands decoded so far.
        // The callee is captured by value because the parameter is gone once note returns; start
        // is captured by reference because it gets its value just before the guest call.
        auto note = [&](uint32_t callee) {
            return [&, callee](const FakeCall&) {
                put_at_call.push_back({callee, decode_pushbuffer(start, put()).size()});
            };
        };
        FakeFn material(kSetMaterial, 4), cull(kSetCull, 4), depth(kDepthTest, 4), blend(kVertexBlend, 4),
            unbind(kSetPixelShader, 4), bind(kPixelShaderEntry, 4);
        // The 17 words behind the pointer argument are copied while the call runs, so nothing the
        // reset does later can alter what is compared.
        material.body([&](const FakeCall& call) {
            for (uint32_t i = 0; i < 17; i++) material_words.push_back(rd32(call.arg(0) + 4 * i));
            put_at_call.push_back({kSetMaterial, decode_pushbuffer(start, put()).size()});
        });
        cull.body(note(kSetCull));
        // Starts at 0, so the check for 1 below also fails if the depth-test fake never runs.
        uint32_t depth_write_seen = 0;
        depth.body([&](const FakeCall& call) {
            depth_write_seen = rd32(render::kDepthWriteEnable);
            note(kDepthTest)(call);
        });
        blend.body(note(kVertexBlend));
        unbind.body(note(kSetPixelShader));

        plant_patterns();
        // Must follow plant_patterns, which would overwrite the dirty word wherever it lies in the
        // planted range.
        wr32(d3d::kDirtyWord, c.dirty_before);
        // A current pixel shader of 5 gives the reset something to unbind; 41 is a marker that
        // must survive.
        ImagePlanter().u32(render::kPsCurrent, 5).u32(render::kVsCurrent, 41);
        start = put();
        GuestCall(0x000E1DE0).pops(0).result(Result::None).run();

        EXPECT_EQ(decode_pushbuffer(start, put()), kResetMethods);
        // Material and cull come before any command, depth test after 0x358, 0x354 and 0x35C, and
        // the last two after all eight.
        const std::vector<std::pair<uint32_t, size_t>> order = {
            {kSetMaterial, 0}, {kSetCull, 0}, {kDepthTest, 3}, {kVertexBlend, 8}, {kSetPixelShader, 8}};
        EXPECT_EQ(put_at_call, order);
        EXPECT_EQ(depth_write_seen, 1u) << "the depth-write shadow comes before the depth-test enable";

        std::vector<uint32_t> white(17, 0);
        for (int i = 0; i < 8; i++) white[i] = 0x3F800000;
        EXPECT_EQ(material_words, white);
        // The expected return addresses are the reset's entry plus the place of the call in it:
        // material 1, cull 2, three single-state writes 3 to 5, depth test 6, five more writes 7
        // to 11, blend 12. Adding or moving a call shifts the later ones.
        EXPECT_EQ(material.calls[0].ra, 0x000E1DE1u);
        EXPECT_EQ(cull.calls[0].arg(0), 0x900u);
        EXPECT_EQ(cull.calls[0].ra, 0x000E1DE2u);
        EXPECT_EQ(depth.calls[0].arg(0), 1u);
        EXPECT_EQ(depth.calls[0].ra, 0x000E1DE6u);
        EXPECT_EQ(blend.calls[0].arg(0), 0u);
        EXPECT_EQ(blend.calls[0].ra, 0x000E1DECu);
        EXPECT_EQ(unbind.calls[0].arg(0), 0u);
        EXPECT_EQ(bind.count(), 0u);

        for (uint32_t a = kStagesFrom; a < kStatesTo; a += 4) {
            // The dirty word depends on the case and is checked on its own below.
            if (a == d3d::kDirtyWord) continue;
            EXPECT_EQ(rd32(a), expected(a)) << std::hex << "word " << a;
        }
        EXPECT_EQ(rd32(d3d::kDirtyWord), c.dirty_after);
        EXPECT_EQ(rd32(render::kPsCurrent), render::kPsNone);
        EXPECT_EQ(rd32(render::kVsCurrent), 41u) << "the reset leaves the vertex-shader cache";
    }
}

// Through the library's own entries: the eight single states reach the push
// buffer in order among what the other entries write.
TEST_F(RenderStateReset, RunsThroughTheLibrary) {
    ImagePlanter().u32(render::kPsCurrent, 3);
    const uint32_t start = put();
    GuestCall(0x000E1DE0).pops(0).result(Result::None).run();
    const Commands sent = decode_pushbuffer(start, put());
    // Subsequence match: next moves on when the awaited state turns up, and commands from other
    // entries are passed over. A missing or misplaced state leaves next short of eight. The size
    // test keeps the index in range once all are found.
    size_t next = 0;
    for (const PbCommand& cmd : sent)
        if (next < kResetMethods.size() && cmd == kResetMethods[next]) next++;
    EXPECT_EQ(next, kResetMethods.size()) << "the single states in order";
    for (const Word& w : kResetWords) EXPECT_EQ(rd32(w.address), w.value) << std::hex << "word " << w.address;
    // Masked, since the real entries may set other dirty bits.
    EXPECT_EQ(rd32(d3d::kDirtyWord) & 0x3B01u, 0x3B01u);
    EXPECT_EQ(rd32(render::kPsCurrent), render::kPsNone);
}

// The caches and the reset as one table: each case is a sequence of binds
// and resets, and the library binds they cause.
class ShaderCaches : public GuestCodeTest {
protected:
    // Handles differ per id and between the two tables, so a wrong index or table shows in the
    // recorded argument: vs_handle(36) is 0x00A12403, ps_handle(27) is 0x00B21B05.
    static uint32_t vs_handle(uint32_t id) { return 0x00A10003u + 0x100u * id; }
    static uint32_t ps_handle(uint32_t id) { return 0x00B20005u + 0x100u * id; }
};

// Reset takes no id; the number paired with it in a step is ignored.
enum class Step { Vs, Ps, Reset };
// One library call as the caches make it. The return address tells the unbind site (0x000E1FC1)
// from the bind site (0x000E1FC2) of the pixel-shader routine.
struct Bind {
    uint32_t callee, handle, ra;
    bool operator==(const Bind& o) const { return callee == o.callee && handle == o.handle && ra == o.ra; }
};
// Lets a failed comparison print the binds in hex.
std::ostream& operator<<(std::ostream& os, const Bind& b) {
    return os << std::hex << "{" << b.callee << ", " << b.handle << ", ra " << b.ra << "}";
}

// Steps run in order against the planted current ids, and the binds list holds just the calls that
// miss the cache. Ids are not range-checked by the guest code: pixel id 28 yields handle 9, the
// planted current id, so the handle is read before 28 is stored as current. An unbind caused by
// the reset carries 0x000E1FC1, so it passes through the pixel-shader cache too.
TEST_F(ShaderCaches, OneTable) {
    constexpr uint32_t kBeyondVs = 0x0BAD0043, kNone = render::kPsNone;
    const Bind vs36{kSetVertexShader, vs_handle(36), 0x000E2001}, unbind{kSetPixelShader, 0, 0x000E1FC1};
    auto vs = [](uint32_t id) { return Bind{kSetVertexShader, vs_handle(id), 0x000E2001}; };
    auto ps = [](uint32_t id) { return Bind{kPixelShaderEntry, ps_handle(id), 0x000E1FC2}; };
    struct Case {
        const char* name;
        uint32_t vs_before, ps_before;
        std::vector<std::pair<Step, uint32_t>> steps;
        std::vector<Bind> binds;
        uint32_t vs_after, ps_after;
    } cases[] = {
        {"same vertex shader twice: one bind", 0, kNone, {{Step::Vs, 36}, {Step::Vs, 36}}, {vs36}, 36, kNone},
        {"the vertex shader already bound", 38, kNone, {{Step::Vs, 38}}, {}, 38, kNone},
        {"vertex ids 0 and 66, the table's ends", 5, kNone, {{Step::Vs, 0}, {Step::Vs, 66}}, {vs(0), vs(66)}, 66,
         kNone},
        {"vertex id 67 reads the word after the table", 5, kNone, {{Step::Vs, 67}},
         {{kSetVertexShader, kBeyondVs, 0x000E2001}}, 67, kNone},
        {"-1 twice: one unbind", 0, 3, {{Step::Ps, kNone}, {Step::Ps, kNone}}, {unbind}, 0, kNone},
        {"pixel ids 0 and 27, then 27 again", 0, kNone, {{Step::Ps, 0}, {Step::Ps, 27}, {Step::Ps, 27}},
         {ps(0), ps(27)}, 0, 27},
        {"pixel id 28 reads the current id as its handle", 0, 9, {{Step::Ps, 28}},
         {{kPixelShaderEntry, 9, 0x000E1FC2}}, 0, 28},
        {"a pixel shader is bound again after the reset", 0, kNone, {{Step::Ps, 5}, {Step::Reset, 0}, {Step::Ps, 5}},
         {ps(5), unbind, ps(5)}, 0, 5},
        {"the reset of an unbound pixel shader sends nothing", 0, 4,
         {{Step::Ps, kNone}, {Step::Reset, 0}, {Step::Ps, kNone}}, {unbind}, 0, kNone},
        {"the reset keeps the vertex shader", 0, kNone, {{Step::Vs, 36}, {Step::Reset, 0}, {Step::Vs, 36}}, {vs36},
         36, kNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (uint32_t id = 0; id < render::kVertexShaderCount; id++) wr32(render::kVsHandles + 4 * id, vs_handle(id));
        // Gives vertex id 67 a known word to read, one that vs_handle makes for no id in the
        // table.
        wr32(render::kVsHandles + 4 * render::kVertexShaderCount, kBeyondVs);
        for (uint32_t id = 0; id < 28; id++) ImagePlanter().u32(render::kPsHandles + 4 * id, ps_handle(id));
        ImagePlanter().u32(render::kVsCurrent, c.vs_before).u32(render::kPsCurrent, c.ps_before);

        // Created anew for each case, so no recorded call carries over.
        FakeFn set_vs(kSetVertexShader, 4), set_ps(kSetPixelShader, 4), ps_entry(kPixelShaderEntry, 4);
        // These absorb the reset's other calls and are left out of the comparison.
        FakeFn material(kSetMaterial, 4), cull(kSetCull, 4), depth(kDepthTest, 4), blend(kVertexBlend, 4),
            one_method(kOneMethod, 0);
        for (const auto& [step, id] : c.steps) {
            switch (step) {
            case Step::Vs: GuestCall(0x000E2000).args({id}).pops(0).result(Result::None).run(); break;
            case Step::Ps: GuestCall(0x000E1FC0).args({id}).pops(0).result(Result::None).run(); break;
            case Step::Reset: GuestCall(0x000E1DE0).pops(0).result(Result::None).run(); break;
            }
        }
        // Merges the records of the three fakes into one sequence; bind, unbind, bind spans two of
        // them, and separate lists would lose that order.
        std::vector<Bind> binds;
        for (const OrderedCall& o : calls_in_order({&set_vs, &set_ps, &ps_entry}))
            binds.push_back({o.address, o.call.arg(0), o.call.ra});
        EXPECT_EQ(binds, c.binds);
        EXPECT_EQ(rd32(render::kVsCurrent), c.vs_after);
        EXPECT_EQ(rd32(render::kPsCurrent), c.ps_after);
    }
}

// The 67 shaders: declaration k at 0x1C2D30 + 32 k, the function tokens
// from the image's table, the handle into the handle table, usage 0.
TEST_F(ShaderCaches, CreatesEveryVertexShader) {
    // Runs one entry past the table, so the word after the last token is known as well.
    for (uint32_t i = 0; i <= render::kVertexShaderCount; i++)
        ImagePlanter().u32(render::kVsFunctions + 4 * i, 0x00C00007u + 0x40u * i);
    FakeFn create(kCreateVertexShader, 16);
    create.returns_eax(0x8007000E);  // a failure changes nothing
    GuestCall(0x000E2030).pops(0).result(Result::None).run();
    // All 67 calls are required although each returned a failure code, so the loop must not stop
    // early. ASSERT ends the test here on a wrong count, before calls is indexed.
    ASSERT_EQ(create.calls.size(), 67u);
    for (uint32_t i = 0; i < 67; i++) {
        SCOPED_TRACE(i);
        const FakeCall& call = create.calls[i];
        EXPECT_EQ(call.arg(0), 0x001C2D30u + 32 * i);
        EXPECT_EQ(call.arg(1), 0x00C00007u + 0x40u * i);
        // The address of the handle's slot is passed, from 0x004B81E8 for shader 0 to 0x004B82F0
        // for shader 66.
        EXPECT_EQ(call.arg(2), 0x004B81E8u + 4 * i);
        EXPECT_EQ(call.arg(3), 0u);
        // One return address for all the calls: they come from a single call site in a loop.
        EXPECT_EQ(call.ra, 0x000E2031u);
    }
}

}  // namespace
