// The model's draw slots against a recording of the library and scene
// calls: every colour slot in one table (tuning byte, shader numbers from
// permuted tables, half size with and without the owner's offset, colour
// masks, the blend colour), the shader selection's inputs, the shadow slot
// (bones of the unscaled M, the volume with the half-size W, the light in
// the model's frame), and the skinned draw through its plain name with its
// palette copy and constant groups bounded.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "guest/anim/model_layout.h"
#include "guest/anim/skin_mesh.h"
#include "library_fakes.h"
#include "model_builder.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;
namespace m = anim::model;

namespace VAVODO_TEST_FILE {

std::string hex(uint32_t v) {
    // At most eight digits and the terminator fit, with no prefix and no padding: 0x00ABC000 logs
    // as "ABC000", which is how the expected lines must spell it.
    char b[16];
    snprintf(b, sizeof b, "%X", v);
    return b;
}
std::string num(float v) {
    // %g drops trailing zeros, so 1.0f logs as "1" and 8.25f as "8.25". The planted values are
    // short enough to come out without rounding.
    char b[32];
    snprintf(b, sizeof b, "%g", double(v));
    return b;
}

// 7 and 16 share no factor, so the sixteen entries get sixteen different numbers, 100..115. Entry
// 3 gives 100 + 21 % 16 = 105, so code that passed the raw index instead of reading the table
// would fail. The pixel numbers, 200..215, cannot be mistaken for these.
uint32_t vertex_shader(uint32_t e) { return 100 + (e * 7) % 16; }  // permuted tables
uint32_t pixel_shader(uint32_t p) { return 200 + (p * 5) % 16; }

// The library's transpose (out, in), out may be in.
void transposed(const FakeCall& c) {
    // The whole input is read into t before the first write; otherwise a call with out equal to in
    // would read cells it had already overwritten.
    float t[16];
    for (uint32_t i = 0; i < 4; i++)
        for (uint32_t j = 0; j < 4; j++) t[4 * j + i] = rdf(c.arg(1) + 16 * i + 4 * j);
    for (uint32_t i = 0; i < 16; i++) wrf(c.arg(0) + 4 * i, t[i]);
    // The out pointer goes back in eax, so a caller can use the result as the matrix address.
    g_eax = c.arg(0);
}

// Cells 0, 5, 10 and 15 are the diagonal. The translation sits in the last row, cells 12..14 at
// bytes 48..56, which is the layout for row vectors that the draw and light expectations assume.
void identity(uint32_t at, float tx = 0, float ty = 0, float tz = 0) {
    for (uint32_t i = 0; i < 16; i++) wrf(at + 4 * i, i % 5 == 0 ? 1.0f : 0.0f);
    wrf(at + 48, tx);
    wrf(at + 52, ty);
    wrf(at + 56, tz);
}

// Tests call the guest code by address while the functions it calls are replaced by fakes that
// append one text line each to events_. A test then compares the whole list, so a missing, extra
// or reordered call fails as surely as a wrong argument. plant() sets the default state, and a
// test changes just what it is about.
class SkinnedDraw : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        plant();
        fakes_ = std::make_unique<Fakes>(events_);
    }
    // The model on its node and owner, its mesh, a view, M, a holder.
    void plant() {
        // Expected values further down hang on these constants: the opacity case multiplies 601.4
        // by the 0.5, and the fixed light offset comes out as 2, -2, 1. Change them together.
        ImagePlanter().roles().f32(0x170458, 0.5f).f32(0x170448, 2.0f).f32(0x170994, 1.0f);
        // Two tables of sixteen words lie back to back: the first ends at 0x18D328, where the
        // second begins.
        for (uint32_t i = 0; i < 16; i++) {
            wr32(0x18D2E8 + 4 * i, vertex_shader(i));
            wr32(0x18D328 + 4 * i, pixel_shader(i));
        }
        tuning(1, 1, 1);
        bench_ = std::make_unique<ModelBench>(heap(0x20000), 0x20000);
        const ModelBench::Owned o = bench_->owned_model();
        model_ = o.model;
        owner_ = o.owner;
        node_ = o.node;
        mesh_ = bench_->skin_mesh();
        wr32(model_ + m::kSkinMesh, mesh_);
        // Owner position, owner motion and M's translation use different numbers, so a logged line
        // shows its source: "light 1 2 3 1" is the owner, "light 8 16 24 1" is M. The motion is
        // made of exact binary fractions, so 8 + 0.25 compares as "8.25".
        put_anim_vec4(owner_ + game_object::kPosition, {1, 2, 3, 1});
        put_anim_vec4(owner_ + game_object::kMotion, {0.25f, 0.5f, 0.75f, 0});
        // With this flag set, a half-size draw through slot +0x00 adds the motion;
        // OwnerOffsetNeedsItsFlag covers the other side.
        wr32(owner_ + game_object::kFlags, game_object::flag::kMotionPending);
        view_ = heap(0x700, 16);
        // Cell i holds i, so a transpose is visible in a single cell: cell 1 of the result is 4,
        // where an untransposed matrix would show 1.
        for (uint32_t i = 0; i < 16; i++) wrf(view_ + 0x570 + 4 * i, float(i));
        world_ = heap(64, 16);
        identity(world_, 8, 16, 24);
        holder_ = heap(0x40);
        // This word reappears as ABC000 in the "tex" lines, which shows that the texture was taken
        // from the holder at +0x2C.
        wr32(holder_ + 0x2C, 0x00ABC000);
        texture_ = heap(0x40);
        wr32(model_ + m::kTextureHolder, 0);
    }
    static void tuning(uint8_t colour, uint8_t shadow, uint8_t plain) {
        wr8(0x18D2E0, colour);
        wr8(0x18D2E1, shadow);
        wr8(0x18D2E2, plain);
    }
    // The recording fakes: one line per call.
    struct Fakes {
        explicit Fakes(std::vector<std::string>& ev) {
            // The formatter is captured by copy because the parameter is gone once rec returns,
            // while the events are reached by reference so that every line lands in the fixture's
            // own list.
            auto rec = [&ev](FakeFn& f, std::function<std::string(const FakeCall&)> line) {
                f.body([&ev, line](const FakeCall& c) { ev.push_back(line(c)); });
            };
            // Returns the address where plant() put the view's numbered matrix, so the "vp" line
            // depends on both agreeing on 0x570.
            view.body([](const FakeCall& c) { g_eax = c.ecx + 0x570; });
            transpose.body(transposed);
            rec(matrix, [](const FakeCall& c) { return "vp " + hex(c.ecx) + " " + num(rdf(c.edx + 4)); });
            mode.returns_eax(0);
            vs.args(1);
            ps.args(1);
            offset.args(1);
            rec(vs, [](const FakeCall& c) { return "vs " + std::to_string(c.args.at(0)); });
            rec(ps, [](const FakeCall& c) { return "ps " + std::to_string(c.args.at(0)); });
            rec(texture, [](const FakeCall& c) { return "tex " + std::to_string(c.arg(0)) + " " + hex(c.arg(1)); });
            // Logs just the first word behind edx, which is enough to recognise the value planted
            // in kTextureWords.
            rec(constant, [](const FakeCall& c) { return "slot " + std::to_string(c.ecx) + " " + hex(rd32(c.edx)); });
            // A zero level byte is the default, and with it the light comes from the owner's
            // position, or from M in slot +0x0C. Tests that need the other path override this.
            level.returns_eax(0);
            // Writes through three out pointers; 5, 6, 7 occur in no other planted position, so
            // "light 5 6 7 1" can only come from here.
            transform.body([](const FakeCall& c) {
                wrf(c.arg(0), 5);
                wrf(c.arg(1), 6);
                wrf(c.arg(2), 7);
            });
            rec(light, [](const FakeCall& c) {
                return "light " + num(rdf(c.arg(0))) + " " + num(rdf(c.arg(0) + 4)) + " " + num(rdf(c.arg(0) + 8)) +
                       " " + num(rdf(c.arg(0) + 12));
            });
            rec(state, [](const FakeCall& c) { return "state " + hex(c.ecx) + " " + hex(c.edx); });
            // Cells 0, 12 and 13 are enough to tell the scale and the x and y translation apart:
            // "draw 0.5 8.25 16.5" is half size with the owner's motion added.
            rec(skinned, [](const FakeCall& c) {
                return "draw " + num(rdf(c.arg(0))) + " " + num(rdf(c.arg(0) + 48)) + " " + num(rdf(c.arg(0) + 52));
            });
            // The offset is zero by default, so it moves no light until a test plants another
            // body.
            offset.body([](const FakeCall& c) {
                for (uint32_t i = 0; i < 4; i++) wrf(c.arg(0) + 4 * i, 0);
                g_eax = c.arg(0);
            });
        }
        FakeFn view{0x0004EB20, 0}, transpose{0x000FF344, 8}, matrix{0x00116AA0, 0}, mode{0x000E1C10, 0};
        FakeFn vs{0x000E2000, 0}, ps{0x000E1FC0, 0}, texture{0x00117AD0, 8}, constant{0x00116A40, 0};
        FakeFn level{0x000D27E0, 0}, transform{0x00025A80, 12}, light{0x0002D840, 12}, state{0x00114AF0, 0};
        FakeFn skinned{0x0002D5C0, 4}, offset{0x00043330, 0};
        LibraryFakes library;
    };
    // The slot is a byte offset into a table of addresses, so slot / 4 picks the entry: 0x0C gives
    // 3, address 0x0002F1E0. The log is cleared first, so events_ holds this one call's lines.
    void run_slot(uint32_t slot, uint32_t holder = 0, uint32_t y = 0) {
        events_.clear();
        static const uint32_t kAddress[5] = {0x0002EC40, 0x0002EE20, 0x0002EFF0, 0x0002F1E0, 0x0002F2C0};
        // Bytes the callee takes off the stack, four per argument. These must agree with the
        // argument list built below: slots +0x04 and +0x10 take four arguments, the others three.
        static const uint32_t kPops[5] = {12, 16, 12, 12, 16};
        const uint32_t k = slot / 4;
        std::vector<uint32_t> args = {view_, world_};
        // The holder is the third argument of slot +0x08 but the fourth of +0x04; elsewhere the
        // third place gets a filler value that no expected line mentions.
        if (slot == 0x08) args.push_back(holder);
        else args.push_back(0x7777);
        if (slot == 0x04) args.push_back(holder);
        if (slot == 0x10) args.push_back(y);
        GuestCall c(kAddress[k]);
        c.ecx(model_).pops(kPops[k]).result(Result::None);
        if (args.size() == 3) c.args({args[0], args[1], args[2]});
        else c.args({args[0], args[1], args[2], args[3]});
        c.run();
    }

    std::unique_ptr<ModelBench> bench_;
    uint32_t model_ = 0, owner_ = 0, node_ = 0, mesh_ = 0, view_ = 0, world_ = 0, holder_ = 0, texture_ = 0;
    // Declared before fakes_ and so destroyed after it: the fakes keep a reference to this list.
    std::vector<std::string> events_;
    std::unique_ptr<Fakes> fakes_;
};

using Lines = std::vector<std::string>;

TEST_F(SkinnedDraw, ColourSlots) {
    // holder is a yes or no that selects holder_ or null, y is passed on as it is, and faded is
    // written to the mesh's kFadedTexture. In slot +0x10 both y and faded must be nonzero for the
    // shader pair 8 and 12; with either at zero the pair falls back to 0 and 4.
    struct Case {
        const char* name;
        uint32_t slot;
        uint8_t tuning_colour, tuning_plain, half;
        uint32_t holder, y, faded;
        Lines want;
    };
    const std::string vp = "vp 0 4";  // the view-projection transposed: cell 1 is cell 4 of the view's
    const std::string owner_light = "light 1 2 3 1";
    // Half size scales cell 0 to 0.5, and in +0x00 and +0x10 the pending motion moves 8, 16 to
    // 8.25, 16.5. Slot +0x04 scales without moving, and +0x0C does neither. Slot +0x10 draws
    // twice: first with the colour mask at 0, then with the mask restored and blending on, and it
    // turns blending off at the end.
    const Case cases[] = {
        {"+0x00 at full size", 0x00, 1, 0, 0, 0, 0, 0,
         {vp, "vs " + std::to_string(vertex_shader(0)), "ps " + std::to_string(pixel_shader(4)), owner_light,
          "draw 1 8 16"}},
        {"+0x00 at half size with the owner's vector", 0x00, 1, 0, 1, 0, 0, 0,
         {vp, "vs " + std::to_string(vertex_shader(0)), "ps " + std::to_string(pixel_shader(4)), owner_light,
          "draw 0.5 8.25 16.5"}},
        {"+0x04 at half size, no offset", 0x04, 1, 0, 1, 1, 0, 0,
         {vp, "vs " + std::to_string(vertex_shader(8)), "ps " + std::to_string(pixel_shader(12)), "tex 2 ABC000",
          owner_light, "draw 0.5 8 16"}},
        {"+0x08: two colour masks", 0x08, 1, 0, 0, 1, 0, 0,
         {vp, "vs " + std::to_string(vertex_shader(8)), "ps " + std::to_string(pixel_shader(8)), "tex 2 ABC000",
          owner_light, "state 40358 0", "draw 1 8 16", "state 40358 1010101", "draw 1 8 16"}},
        {"+0x0C ignores half size, P from M", 0x0C, 0, 1, 1, 0, 0, 0,
         {vp, "vs " + std::to_string(vertex_shader(0)), "ps " + std::to_string(pixel_shader(4)), "light 8 16 24 1",
          "draw 1 8 16"}},
        {"+0x10 blended", 0x10, 1, 0, 0, 0, 1, 1,
         {vp, "vs " + std::to_string(vertex_shader(8)), "ps " + std::to_string(pixel_shader(12)), owner_light,
          "state 40358 0", "draw 1 8 16", "state 40358 1010101", "state 40350 8006", "state 40304 1",
          "state 4034C 2C2C2C2C", "state 40344 8001", "state 40348 8002", "draw 1 8 16", "state 40304 0"}},
        {"+0x10 with y = 0: flags 1", 0x10, 1, 0, 1, 0, 0, 1,
         {vp, "vs " + std::to_string(vertex_shader(0)), "ps " + std::to_string(pixel_shader(4)), owner_light,
          "state 40358 0", "draw 0.5 8.25 16.5", "state 40358 1010101", "state 40350 8006", "state 40304 1",
          "state 4034C 2C2C2C2C", "state 40344 8001", "state 40348 8002", "draw 0.5 8.25 16.5", "state 40304 0"}},
        {"+0x10 without the mesh's texture: flags 1", 0x10, 1, 0, 0, 0, 1, 0,
         {vp, "vs " + std::to_string(vertex_shader(0)), "ps " + std::to_string(pixel_shader(4)), owner_light,
          "state 40358 0", "draw 1 8 16", "state 40358 1010101", "state 40350 8006", "state 40304 1",
          "state 4034C 2C2C2C2C", "state 40344 8001", "state 40348 8002", "draw 1 8 16", "state 40304 0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tuning(c.tuning_colour, 1, c.tuning_plain);
        wr8(model_ + m::kHalfSize, c.half);
        wr32(mesh_ + anim::skin_mesh::kFadedTexture, c.faded);
        // The fraction is there to tell truncation from rounding: 300.7 cut to 300 is 0x12C, low
        // byte 0x2C, while rounding to 301 would give 0x2D.
        wrf(model_ + m::kOpacity, 601.4f);  // times 0.5: 300.7, truncated 300, low byte 0x2C
        run_slot(c.slot, c.holder ? holder_ : 0, c.y);
        EXPECT_EQ(events_, c.want);
        // A tuning byte of 0 skips everything.
        tuning(c.slot == 0x0C ? 1 : 0, 1, c.slot == 0x0C ? 0 : 1);
        // Only the byte this slot reads is 0 and the other is 1, so a slot that looked at the
        // wrong tuning byte would still draw and fail here.
        run_slot(c.slot, c.holder ? holder_ : 0, c.y);
        EXPECT_EQ(events_, Lines{});
    }
    // These words outlive the last +0x10 draw, as the skipped run after it leaves them alone. They
    // match the last values logged for 4034C, 40304 and 40358: the opacity byte repeated four
    // times, blending off, and the full colour mask.
    EXPECT_EQ(rd32(0x1244BC), 0x2C2C2C2Cu);
    EXPECT_EQ(rd32(0x12447C), 0u);
    EXPECT_EQ(rd32(0x12449C), 0x01010101u);
}

TEST_F(SkinnedDraw, OwnerOffsetNeedsItsFlag) {
    wr8(model_ + m::kHalfSize, 1);
    // Every bit but the one in question is set, so a check of any other bit would let the motion
    // through and give 8.25 and 16.5.
    wr32(owner_ + game_object::kFlags, ~game_object::flag::kMotionPending);
    run_slot(0x00);
    EXPECT_EQ(events_.back(), "draw 0.5 8 16");
    fakes_->level.returns_eax(0xFFFFFF01u);  // level byte set: P from the node's transform step
    run_slot(0x00);
    // Index 3 is the light line, after "vp", "vs" and "ps".
    EXPECT_EQ(events_.at(3), "light 5 6 7 1");
    EXPECT_EQ(fakes_->transform.recorded().at(0).ecx, node_);
}

// Calls the selection directly, without a slot. The expected indices add up: vertex is 8 if flags
// has bit 2, plus 4 for the switch, plus 3 or 2 for the render flag in mode 0 or 1; pixel is 4
// times flags, plus 2 with both holder and switch. The last row gives 8 + 4 + 3 = 15 and 12 + 2 =
// 14.
TEST_F(SkinnedDraw, ShaderSelection) {
    struct Case {
        const char* name;
        uint32_t flags;
        uint8_t switched, render_flag;
        uint32_t mode;
        bool holder;
        Lines want;
    };
    const Case cases[] = {
        {"plain", 1, 0, 0, 0, false, {"vs " + std::to_string(vertex_shader(0)), "ps " + std::to_string(pixel_shader(4))}},
        {"render flag, mode 0", 1, 0, 1, 0, false,
         {"vs " + std::to_string(vertex_shader(3)), "ps " + std::to_string(pixel_shader(4))}},
        {"render flag, mode 1", 2, 0, 1, 1, false,
         {"vs " + std::to_string(vertex_shader(10)), "ps " + std::to_string(pixel_shader(8))}},
        {"switch without holder", 3, 1, 0, 0, false,
         {"vs " + std::to_string(vertex_shader(12)), "ps " + std::to_string(pixel_shader(12))}},
        {"holder without switch: slot 5", 1, 0, 0, 0, true,
         {"vs " + std::to_string(vertex_shader(0)), "ps " + std::to_string(pixel_shader(4)), "tex 1 ABC000",
          "slot 5 DEADBEEF"}},
        {"holder with switch: no slot 5", 3, 1, 1, 0, true,
         {"vs " + std::to_string(vertex_shader(15)), "ps " + std::to_string(pixel_shader(14)), "tex 1 ABC000"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        events_.clear();
        wr8(model_ + m::kTextureSwitch, c.switched);
        wr8(0x4B817C, c.render_flag);
        fakes_->mode.returns_eax(c.mode);
        wr32(model_ + m::kTextureHolder, c.holder ? holder_ : 0);
        wr32(model_ + m::kTextureWords, 0xDEADBEEF);
        // A bit already set shows that the holder path adds to the word rather than replacing it:
        // 0x100 becomes 0x102.
        wr32(0x12418C, 0x100);
        // 0x124214 is not preset, so the rows that expect 0 in it must stay ahead of the rows with
        // a holder.
        wr32(0x124210, 0);
        GuestCall(0x0002D730).ecx(model_).args({c.flags}).pops(4).result(Result::None).run();
        EXPECT_EQ(events_, c.want);
        EXPECT_EQ(rd32(0x12418C), c.holder ? 0x102u : 0x100u);
        EXPECT_EQ(rd32(0x124210), c.holder ? 3u : 0u);
        EXPECT_EQ(rd32(0x124214), c.holder ? 3u : 0u);
    }
}

// Half size is on, yet just the volume's W may be scaled. The bones and the light must still use M
// as it was passed in.
TEST_F(SkinnedDraw, ShadowSlot) {
    wr8(model_ + m::kHalfSize, 1);
    FakeFn bones(0x000253B0, 0);
    bones.returns_eax(3);
    const uint32_t src = heap(64 * 4, 16);
    FakeFn palette(0x0002CA60, 8);
    palette.returns_eax(src);
    FakeFn volume(0x00030360, 0);
    volume.args(5);
    // W is copied while the call runs, so the checks do not depend on what that memory holds after
    // the return.
    float w[16] = {};
    volume.body([&w](const FakeCall& c) {
        for (uint32_t i = 0; i < 16; i++) w[i] = rdf(c.arg(4) + 4 * i);
    });
    // Replaces the zero default so that the light differs from M's translation; with zero, L would
    // be the origin and a wrong scale would not show. Had the half-size matrix been used for the
    // frame, the result would be doubled to (2, 4, 6).
    fakes_->offset.body([](const FakeCall& c) {
        put_anim_vec4(c.arg(0), {1, 2, 3, 0});
        g_eax = c.arg(0);
    });
    GuestCall(0x0002F5A0).ecx(model_).args({view_, world_}).pops(8).result(Result::None).run();
    ASSERT_EQ(volume.count(), 1u);
    const FakeCall& v = volume.calls.at(0);
    EXPECT_EQ(v.arg(0), mesh_);
    EXPECT_EQ(v.arg(1), 3u);
    // One matrix past the start of the palette: entry 0 is skipped, so bone K is entry K + 1, as
    // in the skinned draw.
    EXPECT_EQ(v.arg(2), src + 64);
    EXPECT_EQ(v.arg(3), view_);
    EXPECT_EQ(w[0], 0.5f);  // the half-size W
    // Still 8 although the owner's motion is pending: the shadow's W is scaled but not moved.
    EXPECT_EQ(w[12], 8.0f);
    EXPECT_EQ(palette.calls.at(0).arg(0), world_);  // the bones of the unscaled M
    // M itself is unchanged after the call, so the scaling was done on a copy.
    EXPECT_EQ(rdf(world_), 1.0f);
    // L = (8, 16, 24) + (1, 2, 3) in M's frame: (1, 2, 3, 1.0).
    EXPECT_EQ(rdf(0x21162C), 1.0f);
    EXPECT_EQ(rdf(0x211630), 2.0f);
    EXPECT_EQ(rdf(0x211634), 3.0f);
    EXPECT_EQ(rdf(0x211638), 1.0f);
    wr8(0x18D2E1, 0);
    // With the shadow byte at 0 neither the palette nor the volume is asked for, so both counts
    // stay at 1 from the first call.
    GuestCall(0x0002F5A0).ecx(model_).args({view_, world_}).pops(8).result(Result::None).run();
    EXPECT_EQ(volume.count(), 1u);
    EXPECT_EQ(palette.count(), 1u);
}

// The light position with the level byte set: the fixed offset (c1, -c1, c2).
TEST_F(SkinnedDraw, LightPositionWithTheLevelByte) {
    fakes_->level.returns_eax(1);
    const uint32_t p = heap(16);
    put_anim_vec4(p, {8, 16, 24, 1});
    GuestCall(0x0002DEF0).args({p, 0x1234, world_}).pops(12).result(Result::None).run();
    // (8, 16, 24) plus the offset (2, -2, 1) is (10, 14, 25); less M's translation, that leaves
    // the offset itself.
    EXPECT_EQ(rdf(0x21162C), 2.0f);
    EXPECT_EQ(rdf(0x211630), -2.0f);
    EXPECT_EQ(rdf(0x211634), 1.0f);
    EXPECT_EQ(rdf(0x211638), 1.0f);
    // The fixed offset replaces the call, so the offset function must not be reached at all.
    EXPECT_EQ(fakes_->offset.count(), 0u);
}

// The skinned draw, reached by its plain name (the drawable-model filter's
// forwarder): a palette of 121 bones copies 100; group J of entry (K, J)
// gets the first three rows of transpose(src[K + 1] x M).
class SkinnedPalette : public SkinnedDraw {
protected:
    // Goes past SkinnedDraw::SetUp on purpose: that would install the fake at 0x0002D5C0, the very
    // function these tests run for real. Only the shared plant() is reused, and the fakes the draw
    // needs are made here.
    void SetUp() override {
        GuestCodeTest::SetUp();
        plant();
        library_ = std::make_unique<LibraryFakes>();
        transpose_ = std::make_unique<FakeFn>(0x000FF344, 8);
        transpose_->body(transposed);
        src_ = heap(64 * 130, 16);
        // Matrix i moves x by i, so the x in a "group" line names the entry it came from. There
        // are more matrices than the 121 the largest test asks for.
        for (uint32_t i = 0; i < 130; i++) identity(src_ + 64 * i, float(i), 0, 0);
        palette_ = std::make_unique<FakeFn>(0x0002CA60, 8);
        palette_->returns_eax(src_);
        stream_ = std::make_unique<FakeFn>(0x00116C70, 12);
        // Logged relative to the mesh, so the line gives the offset inside the mesh whatever
        // address the heap handed out.
        stream_->body([this](const FakeCall& c) { events_.push_back("stream " + hex(c.arg(1) - mesh_)); });
        groups_ = std::make_unique<FakeFn>(0x00116C30, 4);
        // After the transpose the translation is the last cell of each row, at bytes 12, 28 and
        // 44. The count n is in words: three rows of four make 12.
        groups_->body([this](const FakeCall& c) {
            events_.push_back("group " + std::to_string(c.ecx) + " " + num(rdf(c.edx + 12)) + " " +
                              num(rdf(c.edx + 28)) + " " + num(rdf(c.edx + 44)) + " n " + std::to_string(c.arg(0)));
        });
        strip_ = std::make_unique<FakeFn>(0x001184E0, 12);
        strip_->body([this](const FakeCall& c) {
            events_.push_back("strip " + std::to_string(c.arg(0)) + " " + std::to_string(c.arg(1)) + " " +
                              hex(rd16(c.arg(2))));
        });
        set_ = heap(0x40);
        // The word at +8 is an offset from the set to its block, and the bone count is at +8 in
        // that block. bones() relies on this 0x10, so set_ must exist before it is called.
        wr32(set_ + 8, 0x10);
        wr32(model_ + m::kSet, set_);
        bones(3);
        wr32(mesh_ + anim::skin_mesh::kPartCount, 2);
    }
    void bones(uint32_t n) { wr32(set_ + 0x10 + 8, n); }
    // Fills one mesh part record. The first index is 0x100 + p, so the "strip" line tells which
    // part's list was drawn.
    void part(uint32_t p, std::vector<std::pair<uint8_t, uint8_t>> entries, uint32_t indices) {
        const uint32_t rec = anim::mesh_part::record(mesh_, p);
        wr32(rec + anim::mesh_part::kIndexCount, indices);
        const uint32_t list = heap(8);
        wr16(list, static_cast<uint16_t>(0x100 + p));
        // The offset is relative to the address of its own field, not to the record or the mesh.
        wr32(rec + anim::mesh_part::kIndexOffset, list - (rec + anim::mesh_part::kIndexOffset));
        wr32(rec + anim::mesh_part::kPaletteCount, static_cast<uint32_t>(entries.size()));
        // Pairs past the 56th are not written, though the count above still takes the full size.
        for (size_t j = 0; j < entries.size() && j < 56; j++) {
            wr8(rec + anim::mesh_part::kPaletteEntries + 2 * static_cast<uint32_t>(j), entries[j].first);
            wr8(rec + anim::mesh_part::kPaletteEntries + 2 * static_cast<uint32_t>(j) + 1, entries[j].second);
        }
    }
    void draw() {
        events_.clear();
        GuestCall(0x0002D5C0).ecx(model_).args({world_}).pops(4).result(Result::None).run();
    }
    // The line expected for entry (K, J). For K 1, J 55 the slot is 22 + 165 = 187 and x is 2 + 8
    // = 10, with y and z from M alone: "group 187 10 16 24 n 12".
    static std::string group(uint32_t j, uint32_t k) {
        return "group " + std::to_string(22 + 3 * j) + " " + num(float(k + 1) + 8) + " 16 24 n 12";
    }

    std::unique_ptr<LibraryFakes> library_;
    std::unique_ptr<FakeFn> transpose_, palette_, stream_, groups_, strip_;
    uint32_t src_ = 0, set_ = 0;
};

TEST_F(SkinnedPalette, MeshPartsAndTheirGroups) {
    part(0, {{0, 0}, {1, 55}}, 5);
    part(1, {}, 7);  // keeps the groups of part 0
    draw();
    // Records start at 0x30 in the mesh and are 0x94 apart, with the vertex buffer at +4, which
    // gives "stream 34" and "stream C8".
    const std::string s0 = "stream " + hex(0x30 + 4), s1 = "stream " + hex(0x30 + 0x94 + 4);
    EXPECT_EQ(events_, (Lines{s0, group(0, 0), group(55, 1), "strip 6 5 100", s1, "strip 6 7 101"}));
    EXPECT_EQ(palette_->calls.at(0).arg(0), world_);
    EXPECT_EQ(library_->products.size(), 4u);  // n + 1 matrices
}

TEST_F(SkinnedPalette, BoundsOfThePaletteAndTheGroups) {
    bones(120);  // 121 matrices: 100 copied
    // The pairs straddle both limits, and the good one comes last to show that a refused entry is
    // passed over without ending the loop.
    part(0, {{98, 0}, {99, 1}, {0, 56}, {0, 55}}, 3);
    wr32(mesh_ + anim::skin_mesh::kPartCount, 1);
    // The capture has to span the draw, since the refused entries are reported on stderr while it
    // runs.
    testing::internal::CaptureStderr();
    draw();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(library_->products.size(), 100u);
    // K = 98 (entry 99, the last copied) loads; K = 99 and J = 56 load nothing.
    EXPECT_EQ(events_, (Lines{"stream " + hex(0x34), group(0, 98), group(55, 0), "strip 6 3 100"}));
    EXPECT_NE(log.find("[SKIN] palette entry out of range"), std::string::npos) << log;
}

TEST_F(SkinnedPalette, MeshPartsBeyondTheRecordsRoom) {
    // The count claims one part more than the loop below fills; the draw must stop after ten
    // records instead of reading an eleventh.
    wr32(mesh_ + anim::skin_mesh::kPartCount, 11);
    for (uint32_t p = 0; p < 10; p++) part(p, {}, 1);
    draw();
    EXPECT_EQ(strip_->count(), 10u);
}

}  // namespace
