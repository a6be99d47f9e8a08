// The copy swap and its parts: the state block (save, copy state, restore,
// with the image tables T1 and T2 and the copy program planted with odd
// values), the render-target save and restore, the copy quad, the copy swap
// itself (surface exchange, flip words, draw or not) and the scaled copy.
// The routines they call are recording fakes; what they write is read back
// through the push-buffer decoder.
#include <string>

#include "frontend_walk.h"
#include "guest/d3d/push_words.h"
#include "library_fixture.h"
#include "surface_fixture.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

using namespace d3d;

// The planted ranges lie back to back: T2 has 11 entries of 8 bytes, so 0x001231C8 + 0x58 is the
// start of T1, and T1 has 20, so 0x00123220 + 0xA0 is the start of the copy program. An extra
// entry in either table would overwrite what follows it.
constexpr uint32_t kT1 = 0x00123220, kT2 = 0x001231C8, kCopyProgram = 0x001232C0, kCopyViewport = 0x00122DB8;
// Both slots lie inside the render-state array: 0x00124588 is rs_slot(126) and 0x0012458C is
// rs_slot(127). A test that fills all 166 render states therefore changes them too.
constexpr uint32_t kMultisampleFilterSlot = 0x00124588, kIntervalSlot = 0x0012458C;
constexpr uint32_t kPure = 0x10;

// Device fields.
constexpr uint32_t kShaderHandle = 0x384, kProgramStart = 0x388, kScaleX = 0x528, kScaleY = 0x52C;
// kShadowProgram is an offset into the device from which the restore reloads its 32 program slots;
// kCount is the number of frame buffers and decides when the copy swap queues its flip.
constexpr uint32_t kTextures = 0xB38, kShadowProgram = 0x1858, kCount = 0x21BC;
// These are the device's own save area for the target. The viewport needs six words from 0x2248
// on, and the restore passes its address on rather than a copy.
constexpr uint32_t kSavedTarget = 0x223C, kSavedDepth = 0x2240, kSavedTexture = 0x2244, kSavedViewport = 0x2248;

uint32_t rs_slot(uint32_t n) { return 0x00124390 + 4 * n; }
// Each stage has 32 words, so stage-1 state 12 is word 44, at 0x00124240. Four stages take 0x200
// bytes and end where the render states begin.
uint32_t ts_slot(uint32_t s, uint32_t i) { return 0x00124190 + 4 * (32 * s + i); }

// T1: states on both sides of 92; T2: stage-0 states. Odd values.
constexpr uint32_t kT1States[20] = {7, 15, 22, 27, 30, 35, 40, 45, 50, 60, 65, 70, 80, 90, 91, 92, 100, 110, 120, 130};
// States 3 and 4, the filters, are left out on purpose: the copy sets them from the multisample
// filter slot, and the tests expect those calls separately.
constexpr uint32_t kT2States[11] = {1, 2, 5, 6, 9, 10, 13, 14, 17, 20, 22};
// The odd steps give each entry a value of its own, so a value written to the wrong state shows
// up. T1 runs from 0x1003 to 0x1088 and T2 from 0x2005 to 0x2073, clear of the 0x77 used for a
// slot that differs.
uint32_t t1_value(uint32_t k) { return 0x1003 + 7 * k; }
uint32_t t2_value(uint32_t k) { return 0x2005 + 11 * k; }

// One log serves all fakes, so each entry carries the address of the routine called; this keeps
// the order between different routines, which separate logs would lose.
struct Call {
    uint32_t address;
    FakeCall call;
};

class CopySwap : public LibraryResourceTest {
protected:
    void SetUp() override {
        LibraryResourceTest::SetUp();
        for (uint32_t k = 0; k < 20; k++) {
            // An entry is a pair of words, the state number and then its value.
            wr32(kT1 + 8 * k, kT1States[k]);
            wr32(kT1 + 8 * k + 4, t1_value(k));
        }
        for (uint32_t k = 0; k < 11; k++) {
            wr32(kT2 + 8 * k, kT2States[k]);
            wr32(kT2 + 8 * k + 4, t2_value(k));
        }
        for (uint32_t k = 0; k < 32; k++) wr32(kCopyProgram + 4 * k, 0xC0DE0000 + k);
        // A vertex shader object for the restore's program-mode words.
        shader_ = heap(32);
        set_field(kVertexShader, shader_);
    }
    void TearDown() override {
        // The fake bodies capture this fixture and append to log_. Members are destroyed in
        // reverse order, log_ before fakes_, so the fakes are dropped here while the log still
        // exists.
        fakes_.clear();
        LibraryResourceTest::TearDown();
    }

    // A recording fake whose calls also go into the shared order log.
    FakeFn& fake(uint32_t address, uint32_t pops) {
        // Each fake sits behind its own pointer, so the reference returned stays valid when the
        // vector grows. The pops value is the bytes of stack arguments the routine removes: 8 for
        // two words, 0 for one that takes registers only.
        fakes_.push_back(std::make_unique<FakeFn>(address, pops));
        FakeFn& f = *fakes_.back();
        // A test that gives its fake another body replaces this one and must append to the log
        // itself, or the call is missing from order() and calls_to().
        f.body([this, address](const FakeCall& c) { log_.push_back({address, c}); });
        return f;
    }
    std::vector<uint32_t> order() const {
        std::vector<uint32_t> v;
        for (const Call& c : log_) v.push_back(c.address);
        return v;
    }
    std::vector<FakeCall> calls_to(uint32_t address) const {
        std::vector<FakeCall> v;
        for (const Call& c : log_)
            if (c.address == address) v.push_back(c.call);
        return v;
    }
    // The setters' calls as (state, value) or (stage, state, value).
    std::vector<std::vector<uint32_t>> arguments(uint32_t address) const {
        // Only stack arguments are returned; register arguments have to be read from calls_to().
        // The result is empty if the routine was never called, which is how the tests expect no
        // call.
        std::vector<std::vector<uint32_t>> v;
        for (const FakeCall& c : calls_to(address)) v.push_back(c.args);
        return v;
    }
    void fake_state_setters() {
        // In order: the render-state setter, the texture-state setter, the pixel shader setter,
        // the flush and the program upload. They only record and never write the state slots, so
        // what a test plants in a slot stays there for the whole call and decides which setters
        // are expected.
        fake(0x00114B20, 8);
        fake(0x001155B0, 12);
        fake(0x00119260, 4);
        fake(0x001202F0, 0);
        fake(0x00116EE0, 8);
    }

    uint32_t shader_ = 0;
    std::vector<std::unique_ptr<FakeFn>> fakes_;
    std::vector<Call> log_;
};

// --- the state block --------------------------------------------------------

TEST_F(CopySwap, SaveFillsTheBlockAndTheShaderStatesOnlyWithAPixelShader) {
    // Each slot holds its own number on top of a base, so a word in the block tells which state it
    // came from: 0x5088 can only be render state 136.
    for (uint32_t n = 0; n < 166; n++) wr32(rs_slot(n), 0x5000 + n);
    // Sixty-four words cover stages 0 and 1; stage 1 is needed for its state 12.
    for (uint32_t i = 0; i < 64; i++) wr32(0x00124190 + 4 * i, 0x6000 + i);
    set_field(kShaderHandle, 0x4321);
    for (uint32_t shader : {0u, 0x02345670u}) {
        set_field(kPixelShader, shader);
        const uint32_t block = heap(368);
        // The filler shows which words the save leaves alone. Without a pixel shader, the word at
        // 12 and the 57 words from 140 must still hold it.
        for (uint32_t k = 0; k < 368; k += 4) wr32(block + k, 0xEEEEEEEE);
        GuestCall(0x00119800).edx(block).run();
        // The block is laid out without gaps: shader, handle, stage-1 state 12 and render state
        // 136 in the first 16 bytes, 20 T1 states up to 96, 11 T2 states up to 140, then render
        // states 0 to 56 up to 368. The restore test writes the same layout by hand, so a change
        // here has to be made there too.
        EXPECT_EQ(rd32(block), shader);
        EXPECT_EQ(rd32(block + 4), 0x4321u);
        EXPECT_EQ(rd32(block + 8), 0x6000u + 32 + 12) << "stage-1 state 12";
        EXPECT_EQ(rd32(block + 12), shader != 0 ? 0x5000u + 136 : 0xEEEEEEEEu);
        // The save takes only the state numbers from the tables; the values come from the current
        // slots, so the tables' own values must not appear here.
        for (uint32_t k = 0; k < 20; k++) EXPECT_EQ(rd32(block + 16 + 4 * k), 0x5000u + kT1States[k]) << k;
        for (uint32_t k = 0; k < 11; k++) EXPECT_EQ(rd32(block + 96 + 4 * k), 0x6000u + kT2States[k]) << k;
        for (uint32_t n = 0; n < 57; n++)
            EXPECT_EQ(rd32(block + 140 + 4 * n), shader != 0 ? 0x5000u + n : 0xEEEEEEEEu) << n;
    }
}

// The copy's states: only the changed ones, except that a pure device
// (StateFlags 0x10) gets every T1 state below 92 again.
TEST_F(CopySwap, CopyStateSetsTheTablesStatesFiltersProgramAndModeWords) {
    for (const bool pure : {false, true}) {
        SCOPED_TRACE(pure ? "pure device" : "shadowed device");
        log_.clear();
        // The fakes of the last pass go before the same addresses are faked again.
        fakes_.clear();
        fake_state_setters();
        set_field(kStateFlags, pure ? kPure : 0);
        // Even entries already hold the table's value.
        for (uint32_t k = 0; k < 20; k++) wr32(rs_slot(kT1States[k]), k % 2 == 0 ? t1_value(k) : 0x77);
        // Entries 0, 3, 6 and 9 already match, which leaves seven table calls. The step differs
        // from T1's so that the two tables cannot be mixed up unnoticed.
        for (uint32_t k = 0; k < 11; k++) wr32(ts_slot(0, kT2States[k]), k % 3 == 0 ? t2_value(k) : 0x77);
        // The filter slot asks for 5. State 3 already holds 5 and state 4 holds 2, so just one
        // filter call is due.
        wr32(kMultisampleFilterSlot, 5);
        wr32(ts_slot(0, 4), 2);
        wr32(ts_slot(0, 3), 5);
        wr32(ts_slot(1, 12), 0);
        const uint32_t from = put();
        const uint32_t eax = GuestCall(0x00119A60).args({heap(368)}).pops(4).result(Result::Eax).run().eax;

        std::vector<std::vector<uint32_t>> want_rs;
        // On the shadowed device the ten odd entries are set. On the pure device the 15 states up
        // to 91 are set whether they match or not, and of the five from 92 on only the odd entries
        // 92, 110 and 130, which makes 18.
        for (uint32_t k = 0; k < 20; k++)
            if (k % 2 == 1 || (pure && kT1States[k] <= 91)) want_rs.push_back({kT1States[k], t1_value(k)});
        EXPECT_EQ(arguments(0x00114B20), want_rs);
        std::vector<std::vector<uint32_t>> want_ts;
        for (uint32_t k = 0; k < 11; k++)
            if (k % 3 != 0) want_ts.push_back({0, kT2States[k], t2_value(k)});
        want_ts.push_back({0, 4, 5});  // the multisample filter on the magnifier only: 3 already holds it
        want_ts.push_back({1, 12, 1});
        EXPECT_EQ(arguments(0x001155B0), want_ts);
        EXPECT_EQ(arguments(0x00119260), (std::vector<std::vector<uint32_t>>{{0}}));
        EXPECT_EQ(arguments(0x00116EE0), (std::vector<std::vector<uint32_t>>{{kCopyProgram, 32}}));
        // The flush before the program, the program before the words.
        const std::vector<uint32_t> o = order();
        // Guards the indexing below, which needs at least two logged calls.
        ASSERT_GE(o.size(), 2u);
        EXPECT_EQ(o[o.size() - 2], 0x001202F0u);
        EXPECT_EQ(o.back(), 0x00116EE0u);
        EXPECT_EQ(decode_pushbuffer(from, put()), (std::vector<PbCommand>{{0x1E94, 6},
                                                                          {0x1E98, 0},
                                                                          {0x1EA0, 0},
                                                                          {0x0394, 0},
                                                                          {0x0398, 0x4B7FFFFF}}));
        // The routine returns the push pointer after its last word, and the device must hold the
        // same value, or the next writer would overwrite these words or leave a gap.
        EXPECT_EQ(eax, put());
    }
}

// A block as the save leaves it, the slots changed since.
struct RestoreCase {
    const char* name;
    // With final_combiner the shader definition has a nonzero word at 36, and the restore then
    // also sets render states 8 and 9; without it those two are skipped.
    bool pure, pixel_shader, final_combiner;
    // A bit of 0x12 selects the program mode with its start slot; bit 0 is then passed on as the
    // data of 0x1E98. So 0x13 gives 1, while 0x02 and 0x10 give 0, and 0x00 selects the
    // fixed-function mode.
    uint32_t shader_flags;
};

TEST_F(CopySwap, RestoreSetsBackWhatTheCopyChanged) {
    static const RestoreCase kCases[] = {
        {"fixed function", false, false, false, 0x00},
        {"pixel shader", false, true, false, 0x02},
        {"pixel shader with its final combiner", false, true, true, 0x13},
        {"pure device", true, true, true, 0x10},
    };
    for (const RestoreCase& rc : kCases) {
        SCOPED_TRACE(rc.name);
        log_.clear();
        fakes_.clear();
        fake_state_setters();
        FakeFn& viewport = fake(0x001156F0, 0);
        // The viewport routine gets the write pointer in edx and returns the advanced one in eax.
        // This fake keeps to that: it writes a header and one data word, then returns edx + 8, so
        // the test can see that the restore carries on from the returned pointer.
        viewport.body([this](const FakeCall& c) {
            log_.push_back({0x001156F0, c});
            wr32(c.edx, 0x00040B00);  // one word of its own
            wr32(c.edx + 4, 0xABCD);
            g_eax = c.edx + 8;
        });
        set_field(kStateFlags, rc.pure ? kPure : 0);
        wr32(shader_ + 4, rc.shader_flags);
        set_field(kProgramStart, 0x33);
        const uint32_t definition = heap(256), object = heap(16);
        // The restore reaches the definition through the word at 8 of the shader object, not from
        // the object itself.
        wr32(object + 8, definition);
        if (rc.final_combiner) wr32(definition + 36, 1);
        const uint32_t block = heap(368);
        // The block holds the shader object or null; null means that neither the 57 states nor
        // state 136 are to be set back, although the block below is filled with values for them.
        wr32(block, rc.pixel_shader ? object : 0);
        wr32(block + 8, 3);
        wr32(block + 12, 0x136136);
        for (uint32_t k = 0; k < 20; k++) wr32(block + 16 + 4 * k, 0x900 + k);
        for (uint32_t k = 0; k < 11; k++) wr32(block + 96 + 4 * k, 0xA00 + k);
        for (uint32_t n = 0; n < 57; n++) wr32(block + 140 + 4 * n, 0xB00 + n);
        // Even entries already hold the saved value.
        for (uint32_t k = 0; k < 20; k++) wr32(rs_slot(kT1States[k]), k % 2 == 0 ? 0x900 + k : 0x77);
        for (uint32_t k = 0; k < 11; k++) wr32(ts_slot(0, kT2States[k]), k % 2 == 0 ? 0xA00 + k : 0x77);
        // The slot holds the 1 that the copy leaves there and the block holds 3, so this state
        // must be set back, ahead of the T2 states.
        wr32(ts_slot(1, 12), 1);
        const uint32_t from = put();
        const uint32_t eax = GuestCall(0x00119B80).args({block}).pops(4).result(Result::Eax).run().eax;

        EXPECT_EQ(arguments(0x00119260), (std::vector<std::vector<uint32_t>>{{rc.pixel_shader ? object : 0}}));
        std::vector<std::vector<uint32_t>> want_ts{{1, 12, 3}};
        for (uint32_t k = 0; k < 11; k++)
            if (k % 2 == 1) want_ts.push_back({0, kT2States[k], 0xA00 + k});
        EXPECT_EQ(arguments(0x001155B0), want_ts);
        std::vector<std::vector<uint32_t>> want_rs;
        // This is the reverse of the copy: on the pure device T1 states below 92 are not set back
        // at all, which leaves 92, 110 and 130. On the shadowed device the ten odd entries are
        // set.
        for (uint32_t k = 0; k < 20; k++)
            if (k % 2 == 1 && (kT1States[k] > 91 || !rc.pure)) want_rs.push_back({kT1States[k], 0x900 + k});
        // The shader states follow the T1 states in ascending order, so a state in both lists is
        // set twice and the later value stands: state 15 first gets 0x901 and then 0xB0F. State
        // 136 comes last.
        if (!rc.pure && rc.pixel_shader) {
            for (uint32_t n = 0; n < 57; n++)
                if (rc.final_combiner || (n != 8 && n != 9)) want_rs.push_back({n, 0xB00 + n});
            want_rs.push_back({136, 0x136136});
        }
        EXPECT_EQ(arguments(0x00114B20), want_rs);
        // The program slots the copy used, from the device's shadow.
        const std::vector<std::vector<uint32_t>> reload =
            rc.pure ? std::vector<std::vector<uint32_t>>{}
                    : std::vector<std::vector<uint32_t>>{{kDevice + kShadowProgram, 32}};
        // The reload covers the same 32 slots that the copy program took. A pure device gets no
        // reload.
        EXPECT_EQ(arguments(0x00116EE0), reload);
        // The program mode of the current vertex shader, then the viewport.
        std::vector<PbCommand> want;
        // The start slot is the device's 0x33, not the slot 0 that the copy selected.
        if (rc.shader_flags & 0x12)
            want = {{0x1E94, 6}, {0x1E98, rc.shader_flags & 1}, {0x1EA0, 0x33}};
        else
            want = {{0x1E94, 4}};
        want.push_back({0x0B00, 0xABCD});
        EXPECT_EQ(decode_pushbuffer(from, put()), want);
        ASSERT_EQ(calls_to(0x001156F0).size(), 1u);
        EXPECT_EQ(calls_to(0x001156F0)[0].ecx, kDevice);
        EXPECT_EQ(eax, put());
    }
}

// --- render target save and restore ----------------------------------------

TEST_F(CopySwap, RenderTargetSaveAndRestoreHoldAReferenceOnEachSurface) {
    FakeFn& add_ref = fake(0x00118FF0, 4);
    FakeFn& release = fake(0x00119030, 4);
    FakeFn& target_setup = fake(0x00115A10, 12);
    FakeFn& set_texture = fake(0x00117AD0, 8);
    (void)add_ref;
    (void)release;
    (void)target_setup;
    (void)set_texture;
    // The resource arguments are index, common word, data, format and size; format and size play
    // no part here.
    const uint32_t target = resource(0, 0x00050001, 0x1000, 0, 0), depth = resource(1, 0x00050001, 0x2000, 0, 0);
    const uint32_t texture = resource(2, 0x00040001, 0x3000, 0, 0);
    for (const bool with_depth_and_texture : {true, false}) {
        SCOPED_TRACE(with_depth_and_texture ? "depth and texture" : "target alone");
        log_.clear();
        set_field(kRenderTarget, target);
        set_field(kDepthSurface, with_depth_and_texture ? depth : 0);
        set_field(kTextures, with_depth_and_texture ? texture : 0);
        // Six distinct words show that the whole viewport is saved and not just its rectangle.
        for (uint32_t k = 0; k < 6; k++) set_field(kViewport + 4 * k, 0x700 + k);
        GuestCall(0x00119D00).eax(kDevice).run();
        // A null depth surface or texture is saved as null but gets no reference, so it must not
        // be released later either.
        const std::vector<uint32_t> held =
            with_depth_and_texture ? std::vector<uint32_t>{target, depth, texture} : std::vector<uint32_t>{target};
        std::vector<uint32_t> referenced;
        for (const FakeCall& c : calls_to(0x00118FF0)) referenced.push_back(c.arg(0));
        EXPECT_EQ(referenced, held);
        EXPECT_EQ(field(kSavedTarget), target);
        EXPECT_EQ(field(kSavedDepth), with_depth_and_texture ? depth : 0u);
        EXPECT_EQ(field(kSavedTexture), with_depth_and_texture ? texture : 0u);
        for (uint32_t k = 0; k < 6; k++) EXPECT_EQ(field(kSavedViewport + 4 * k), 0x700u + k);

        // Something else bound meanwhile.
        set_field(kRenderTarget, 0x12345678);
        set_field(kTextures, 0);
        log_.clear();
        GuestCall(0x00119D60).eax(kDevice).run();
        // Each saved reference is dropped only after its surface or texture is bound again: target
        // setup before the releases of target and depth, texture setter before the release of the
        // texture. The other order could free a surface that is about to be bound. The texture
        // setter is called for null as well, to unbind what was set meanwhile.
        EXPECT_EQ(order(), with_depth_and_texture
                               ? (std::vector<uint32_t>{0x00115A10, 0x00119030, 0x00119030, 0x00117AD0, 0x00119030})
                               : (std::vector<uint32_t>{0x00115A10, 0x00119030, 0x00117AD0}));
        EXPECT_EQ(calls_to(0x00115A10)[0].args,
                  (std::vector<uint32_t>{target, with_depth_and_texture ? depth : 0u, kDevice + kSavedViewport}));
        EXPECT_EQ(calls_to(0x00117AD0)[0].args, (std::vector<uint32_t>{0, with_depth_and_texture ? texture : 0u}));
        std::vector<uint32_t> released;
        for (const FakeCall& c : calls_to(0x00119030)) released.push_back(c.arg(0));
        // Every reference the save took is given back exactly once, in the same order.
        EXPECT_EQ(released, held);
    }
}

// --- the copy quad ------------------------------------------------------------

struct QuadCase {
    const char* name;
    // A nonzero size word holds width - 1 in its low 12 bits and height - 1 from bit 12, so 639
    // and 479 mean 640 x 480. With a size of zero the format word gives powers of two: 8 at bit 20
    // and 5 at bit 24 mean 256 x 32.
    uint32_t size, format;  // of the render target
    float scale_x, scale_y;
    // Filters 4 and 5 shift the coordinates by half a texel; filter 2 leaves them at 0.
    uint32_t filter;  // stage-0 state 4
    float width, height, offset;
};

TEST_F(CopySwap, CopyQuadCoversTheTargetWithScaledCoordinates) {
    static const QuadCase kCases[] = {
        {"linear 640 x 480, scale 2 x 1", 639 | 479u << 12 | 9u << 24, 0, 2.0f, 1.0f, 2, 640, 480, 0.0f},
        {"linear, quincunx filter", 99 | 49u << 12, 0, 1.5f, 1.25f, 4, 100, 50, 0.5f},
        {"swizzled 256 x 32, Gaussian filter", 0, 8u << 20 | 5u << 24 | 0x0600, 0.75f, 3.0f, 5, 256, 32, 0.5f},
    };
    // In order: begin, the two-component attribute, the four-component position and end.
    fake(0x001187F0, 4);
    fake(0x00118750, 12);
    fake(0x00118790, 20);
    fake(0x00118830, 0);
    for (const QuadCase& q : kCases) {
        SCOPED_TRACE(q.name);
        log_.clear();
        const uint32_t target = resource(0, 0x00050001, 0x1000, q.format, q.size);
        set_field(kRenderTarget, target);
        wrf(kDevice + kScaleX, q.scale_x);
        wrf(kDevice + kScaleY, q.scale_y);
        wr32(ts_slot(0, 4), q.filter);
        GuestCall(0x00119DC0).eax(kDevice).run();
        const std::vector<uint32_t> o = order();
        // Begin, four corners of two calls each, and end.
        ASSERT_EQ(o.size(), 10u);
        EXPECT_EQ(o.front(), 0x001187F0u);
        EXPECT_EQ(o.back(), 0x00118830u);
        EXPECT_EQ(calls_to(0x001187F0)[0].arg(0), 8u) << "one quad over the four corners";
        // The coordinates are in texels, not 0 to 1, and the offset is added after scaling: 100 *
        // 1.5 + 0.5 is 150.5 and 50 * 1.25 + 0.5 is 63. The sum is made in double and rounded
        // once, because the bits are compared exactly below.
        const float u1 = static_cast<float>(static_cast<double>(q.width) * q.scale_x + q.offset);
        const float v1 = static_cast<float>(static_cast<double>(q.height) * q.scale_y + q.offset);
        // The corners go round the edge of the target, as a quad needs; row order would cross its
        // sides.
        const float corners[4][4] = {{0, 0, q.offset, q.offset},
                                     {q.width, 0, u1, q.offset},
                                     {q.width, q.height, u1, v1},
                                     {0, q.height, q.offset, v1}};
        const std::vector<FakeCall> coordinates = calls_to(0x00118750), positions = calls_to(0x00118790);
        for (uint32_t k = 0; k < 4; k++) {
            EXPECT_EQ(o[1 + 2 * k], 0x00118750u) << "the coordinates before the position that emits";
            EXPECT_EQ(coordinates[k].args, (std::vector<uint32_t>{9, vavodo_bits(corners[k][2]), vavodo_bits(corners[k][3])}))
                << "corner " << k;
            EXPECT_EQ(positions[k].args, (std::vector<uint32_t>{0xFFFFFFFF, vavodo_bits(corners[k][0]),
                                                                vavodo_bits(corners[k][1]), vavodo_bits(0.0f),
                                                                vavodo_bits(1.0f)}))
                << "corner " << k;
        }
    }
}

// --- the copy swap --------------------------------------------------------------

uint32_t flip_request(uint32_t interval, uint32_t data) {
    // An interval of 0 counts as 1, so it gives the same request.
    const uint32_t c = interval == 0 ? 1 : interval;
    // Bit 31 of the interval becomes 8, bit 2 makes the low part 3, and otherwise the low two bits
    // stand. The code shares a word with the surface data, whose low four bits must be clear.
    // Interval 2 with data 0x02000000 gives 0x02000002, shifted by 5 with bit 0 set: 0x40000041.
    return ((((c >> 28) & ~7u) | (c & 4 ? 3 : c & 3) | data) << 5) | 1;
}

// Every routine the swap calls is faked here and the fakes write no push-buffer words, so what is
// decoded comes from the swap itself.
class CopySwapSteps : public CopySwap {
protected:
    void SetUp() override {
        CopySwap::SetUp();
        for (uint32_t a : {0x00119D00u, 0x00119D60u, 0x00119DC0u, 0x00119800u}) fake(a, 0);
        for (uint32_t a : {0x00119A60u, 0x00119B80u}) fake(a, 4);
        fake(0x00115A10, 12);
        fake(0x00117AD0, 8);
        for (uint32_t k = 0; k < 3; k++) {
            // The data values are 0x01000000, 0x02000000 and 0x03000000, so a flip request shows
            // whose memory it names.
            surfaces_[k] = resource(k, 0x00050001, 0x01000000 * (k + 1), 0, 0);
            wr32(surfaces_[k] + 8, 0x100 + k);  // UseTime
            set_field(kFrameBuffer + 4 * k, surfaces_[k]);
        }
    }
    GuestCallResult copy_swap(uint32_t flags) {
        // The swap takes the device in esi and only the flags on the stack, so the register must
        // be set before the call. In these tests bit 0 asks for a copy that draws, 2 for a copy
        // without drawing, and 4 for the target restore.
        g_esi = kDevice;
        return GuestCall(0x00119F50).args({flags}).pops(4).result(Result::Eax).run();
    }
    uint32_t surfaces_[3] = {};
};

TEST_F(CopySwapSteps, FlagsFourOnlyRestoresTheTargetAndDrawsNothing) {
    for (const uint32_t count : {2u, 3u}) {
        SCOPED_TRACE(count);
        log_.clear();
        set_field(kCount, count);
        wr32(kIntervalSlot, 2);
        const uint32_t from = put();
        const uint32_t eax = copy_swap(4).eax;
        EXPECT_EQ(eax, put());
        EXPECT_EQ(order(), std::vector<uint32_t>{0x00119D60});
        EXPECT_EQ(calls_to(0x00119D60)[0].eax, kDevice);
        // With three surfaces the flip of the surface now shown is queued.
        const std::vector<PbCommand> want =
            count == 3 ? std::vector<PbCommand>{{0x110, 0}, {0x100, flip_request(2, rd32(surfaces_[1] + 4))}}
                       : std::vector<PbCommand>{};
        EXPECT_EQ(decode_pushbuffer(from, put()), want);
        EXPECT_EQ(rd32(surfaces_[1] + 4), 0x02000000u) << "no exchange without a copy";
    }
}

TEST_F(CopySwapSteps, CopyDrawsTheFrameBufferOverTheNextSurface) {
    set_field(kCount, 2);
    wr32(kIntervalSlot, 1);
    const uint32_t from = put();
    const uint32_t eax = copy_swap(5).eax;
    EXPECT_EQ(eax, put());
    EXPECT_EQ(order(), (std::vector<uint32_t>{0x00119D00, 0x00115A10, 0x00117AD0, 0x00119800, 0x00119A60, 0x00119DC0,
                                              0x00119B80, 0x00119D60}));
    EXPECT_EQ(calls_to(0x00119D00)[0].eax, kDevice);
    // The copy renders to the next surface without a depth buffer, while the first frame buffer is
    // bound as texture 0.
    EXPECT_EQ(calls_to(0x00115A10)[0].args, (std::vector<uint32_t>{surfaces_[1], 0, kCopyViewport}));
    EXPECT_EQ(calls_to(0x00117AD0)[0].args, (std::vector<uint32_t>{0, surfaces_[0]}));
    // The same stack block saved, set and restored.
    const uint32_t block = calls_to(0x00119800)[0].edx;
    EXPECT_EQ(calls_to(0x00119A60)[0].arg(0), block);
    EXPECT_EQ(calls_to(0x00119B80)[0].arg(0), block);
    EXPECT_EQ(calls_to(0x00119DC0)[0].eax, kDevice);
    // With two surfaces the flip request comes first and the three words 0x12C, 0x100 and 0x130
    // follow it.
    EXPECT_EQ(decode_pushbuffer(from, put()),
              (std::vector<PbCommand>{{0x110, 0},
                                      {0x100, flip_request(1, 0x02000000)},
                                      {0x12C, 0},
                                      {0x100, 0},
                                      {0x130, 0}}));
}

TEST_F(CopySwapSteps, CopyWithoutDrawingAndAnImmediateInterval) {
    set_field(kCount, 2);
    // Bit 31 set means immediate: the 0x110 word that otherwise precedes the request is left out,
    // and the code is 8, so the request is 0x40000101.
    wr32(kIntervalSlot, 0x80000000);
    const uint32_t from = put();
    copy_swap(2);
    // Without bit 4 the target stays on the next surface and the saved references stay held; a
    // later call with 4 restores them.
    EXPECT_EQ(order(), (std::vector<uint32_t>{0x00119D00, 0x00115A10, 0x00117AD0}));
    EXPECT_EQ(decode_pushbuffer(from, put()),
              (std::vector<PbCommand>{
                  {0x100, flip_request(0x80000000, 0x02000000)}, {0x12C, 0}, {0x100, 0}, {0x130, 0}}));
}

TEST_F(CopySwapSteps, ThreeSurfacesExchangeTheSpareAndQueueTheFlipAfterTheRestore) {
    set_field(kCount, 3);
    wr32(kIntervalSlot, 0);
    const uint32_t from = put();
    copy_swap(5);
    // Data and UseTime of the spare and the shown surface exchanged.
    EXPECT_EQ(rd32(surfaces_[1] + 4), 0x03000000u);
    EXPECT_EQ(rd32(surfaces_[1] + 8), 0x102u);
    EXPECT_EQ(rd32(surfaces_[2] + 4), 0x02000000u);
    EXPECT_EQ(rd32(surfaces_[2] + 8), 0x101u);
    EXPECT_EQ(rd32(surfaces_[0] + 4), 0x01000000u);
    // The surface object is the same as with two surfaces, but after the exchange it stands for
    // the spare memory, so the drawing does not touch what was shown before.
    EXPECT_EQ(calls_to(0x00115A10)[0].args, (std::vector<uint32_t>{surfaces_[1], 0, kCopyViewport}));
    // Here the request follows the other words, as it is queued at the restore, and it names the
    // data after the exchange: 0x03000000 with code 1 is 0x60000021.
    EXPECT_EQ(decode_pushbuffer(from, put()),
              (std::vector<PbCommand>{{0x12C, 0},
                                      {0x100, 0},
                                      {0x130, 0},
                                      {0x110, 0},
                                      {0x100, flip_request(1, 0x03000000)}}));
}

TEST_F(CopySwapSteps, FlipRequestValuesByInterval) {
    set_field(kCount, 3);
    for (const uint32_t interval : {0u, 1u, 2u, 3u, 4u, 0x80000000u}) {
        SCOPED_TRACE(interval);
        wr32(kIntervalSlot, interval);
        const uint32_t from = put();
        copy_swap(4);
        const uint32_t data = rd32(surfaces_[1] + 4);
        // Worked out case by case and not through flip_request(), so this also checks that helper.
        const uint32_t code = interval == 0x80000000u ? 8 : interval == 4 ? 3 : interval == 0 ? 1 : interval;
        const std::vector<PbCommand> words = decode_pushbuffer(from, put());
        // With three surfaces there are two words for every interval tried, the immediate one
        // included, so the request is always the second.
        ASSERT_EQ(words.size(), 2u);
        EXPECT_EQ(words[1].data, (code | data) << 5 | 1);
    }
}

// --- the scaled copy ----------------------------------------------------------------

TEST_F(CopySwap, ScaledCopyDrawsWithTheScaleAndTheGaussianFilterThenPutsThemBack) {
    for (uint32_t a : {0x00119D00u, 0x00119D60u, 0x00119800u}) fake(a, 0);
    for (uint32_t a : {0x00119A60u, 0x00119B80u}) fake(a, 4);
    fake(0x00115A10, 12);
    fake(0x00117AD0, 8);
    struct Seen {
        float x, y;
        uint32_t filter;
    } seen{};
    FakeFn& quad = fake(0x00119DC0, 0);
    // The scale and filter are put back before the routine returns, so they can only be seen from
    // inside the quad call.
    quad.body([&](const FakeCall& c) {
        log_.push_back({0x00119DC0, c});
        seen = {rdf(kDevice + kScaleX), rdf(kDevice + kScaleY), rd32(ts_slot(0, 4))};
    });
    // The old values differ from the 4.0 and 5 used for the copy; otherwise a missing restore
    // would go unnoticed.
    wrf(kDevice + kScaleX, 1.5f);
    wrf(kDevice + kScaleY, 1.25f);
    wr32(ts_slot(0, 4), 2);
    const uint32_t destination = 0x02400000, source = 0x02500000;
    // The one scale argument goes to both axes. It is passed as the bits of the float, since stack
    // arguments are plain words.
    GuestCall(0x0011A360).args({destination, source, vavodo_bits(4.0f)}).pops(12).run();
    EXPECT_EQ(order(), (std::vector<uint32_t>{0x00119D00, 0x00115A10, 0x00117AD0, 0x00119800, 0x00119A60, 0x00119DC0,
                                              0x00119B80, 0x00119D60}));
    EXPECT_EQ(calls_to(0x00115A10)[0].args, (std::vector<uint32_t>{destination, 0, kCopyViewport}));
    EXPECT_EQ(calls_to(0x00117AD0)[0].args, (std::vector<uint32_t>{0, source}));
    EXPECT_EQ(seen.x, 4.0f);
    EXPECT_EQ(seen.y, 4.0f);
    EXPECT_EQ(seen.filter, 5u);
    EXPECT_EQ(rdf(kDevice + kScaleX), 1.5f);
    EXPECT_EQ(rdf(kDevice + kScaleY), 1.25f);
    EXPECT_EQ(rd32(ts_slot(0, 4)), 2u);
    const uint32_t block = calls_to(0x00119800)[0].edx;
    EXPECT_EQ(calls_to(0x00119A60)[0].arg(0), block);
    EXPECT_EQ(calls_to(0x00119B80)[0].arg(0), block);
}


// --- end to end -------------------------------------------------------------------

namespace e2e {

constexpr uint32_t kW = 64, kH = 48;

// For 64 x 48 the red and green parts reach at most 252 and 235, so neither overflows its byte and
// each pixel has its own colour; a shifted or mirrored copy cannot match. Pixel (1, 2) is
// 0xFF040A1B.
uint32_t pattern(uint32_t x, uint32_t y) { return 0xFF000000u | (x * 4) << 16 | (y * 5) << 8 | ((x ^ y) * 9 & 0xFF); }

// The copy swap walked by the real front end and drawn by the software
// renderer: the frame buffer's pixels land on the next surface, all of them.
// The image tables hold a copy state in kind (plant_copy_state).
class CopySwapEndToEnd : public FrontEndWalk<D3DSurfaceTest, 0x5EC50000u> {
protected:
    void SetUp() override {
        D3DSurfaceTest::SetUp();
        create_device();
        plant_library_tables();
        plant_surface_formats();
        plant_copy_state(kW, kH);
        plant_draw_constants();
        executor_on();
        start_walk();
    }
    void TearDown() override {
        executor_off();
        D3DSurfaceTest::TearDown();
    }
};

TEST_P(CopySwapEndToEnd, TheFrameBufferLandsOnTheNextSurface) {
    // Colour writes on, as device initialisation leaves them.
    GuestCall(0x00114AF0).ecx(0x00040358).edx(0x01010101).result(Result::Eax).run();
    const uint32_t rendered = colour_surface(kW, kH), shown = colour_surface(kW, kH);
    for (uint32_t y = 0; y < kH; y++)
        for (uint32_t x = 0; x < kW; x++) {
            wr32(cpu(rendered) + pitch(rendered) * y + 4 * x, pattern(x, y));
            // No pattern value can equal this filler, since the pattern's top byte is 0xFF, so a
            // pixel that was not drawn counts as wrong.
            wr32(cpu(shown) + pitch(shown) * y + 4 * x, 0x11111111);
        }
    set_field(kFrameBuffer, rendered);
    set_field(kFrameBuffer + 4, shown);
    set_field(kCount, 2);
    // A scale of 1 with point sampling maps each texel to one pixel, which allows an exact
    // comparison.
    wrf(kDevice + kScaleX, 1.0f);
    wrf(kDevice + kScaleY, 1.0f);
    wr32(kMultisampleFilterSlot, 1);  // point sampling
    wr32(kIntervalSlot, 1);
    // The game renders into the first buffer with the screen-space format.
    GuestCall(0x00117020).args({0x144}).pops(4).run();
    GuestCall(0x00117180).args({rendered, 0}).pops(8).run();
    // The setup commands are run on their own first, so that a failure in them is not taken for
    // one of the swap.
    ASSERT_NO_FATAL_FAILURE(execute());

    g_esi = kDevice;
    GuestCall(0x00119F50).args({5}).pops(4).result(Result::Eax).run();
    ASSERT_NO_FATAL_FAILURE(execute());

    EXPECT_EQ(field(kRenderTarget), rendered) << "the render target is back";
    // Every mismatch is counted but only the first eight are printed, so a wholly wrong picture
    // does not flood the log.
    uint32_t wrong = 0;
    for (uint32_t y = 0; y < kH; y++)
        for (uint32_t x = 0; x < kW; x++)
            if (pixel(shown, x, y) != pattern(x, y) && wrong++ < 8)
                ADD_FAILURE() << "pixel " << x << ", " << y << ": " << std::hex << pixel(shown, x, y) << " want "
                              << pattern(x, y);
    EXPECT_EQ(wrong, 0u);
}

// The same test runs once for each walk mode, true as Sync and false as Ring.
INSTANTIATE_TEST_SUITE_P(WalkModes, CopySwapEndToEnd, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Sync" : "Ring"; });

}  // namespace e2e

}  // namespace
}  // namespace vavodo_test
