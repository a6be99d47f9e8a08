// The setters of render states 136 to 165: the words each appends (decoded),
// the slots it stores and the routines it reaches.
#include <cmath>
#include <functional>

#include "library_fixture.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

using namespace d3d;

// A single word of dirty bits, which the tests zero before a call and compare whole afterwards, so
// an unexpected bit also fails.
constexpr uint32_t kDirtyWord = 0x0012418C;
// Each state keeps one 32-bit word, so slot(147) is 0x00124390 + 0x24C = 0x001245DC. There is no
// bounds check: a number past the last state addresses whatever follows the array.
uint32_t slot(uint32_t n) { return 0x00124390 + 4 * n; }
using Commands = std::vector<PbCommand>;
using Slots = std::vector<std::pair<uint32_t, uint32_t>>;

// Runs one setter at a time against memory the test has prepared. A setter reads the slots of
// related states, appends method and data pairs at the put pointer and stores its own slot, so a
// test plants the related slots, calls set() and then looks at the decoded pairs and the slot.
class SpecialStates : public LibraryTest {
protected:
    // Calls the setter and gives back what it appended.
    Commands set(uint32_t setter, uint32_t v) {
        // The put pointer has to be read before the call, because the setter advances it and the
        // new commands lie between the two readings. This holds only while the setter writes on
        // from the same place; the make-space test moves the pointer and decodes by itself.
        const uint32_t at = put();
        GuestCall(setter).args({v}).pops(4).run();
        return decode_pushbuffer(at, put());
    }
    // Writes the slots directly, past their setters, so planting appends no command and marks
    // nothing dirty.
    static void plant(const Slots& slots) {
        for (const auto& [n, v] : slots) wr32(slot(n), v);
    }
    // A surface record whose format code is `format`.
    uint32_t surface(uint32_t format) {
        // Only the byte at offset 13 is written, which is bits 8 to 15 of the format word at
        // offset 12. A test that needs a size or an address in the record must fill it in itself.
        const uint32_t s = contiguous(32);
        wr8(s + 13, static_cast<uint8_t>(format));
        return s;
    }
};

// Several states share one hardware word, so a row lists the other slots that go into it. With 146
// at 0x900, setting 147 to 0x900 gives 0x404 and setting it to 0x901 gives 0x405. With 141 off,
// 0x390 repeats the value of 139 instead of taking 140. In the row for 138, 0x11223344 becomes
// 0x11443322: bytes 0 and 2 trade places, while the slot keeps the value as passed.
TEST_F(SpecialStates, OneRowPerState) {
    const struct {
        const char* name;
        uint32_t setter, n, v;
        // Slots are not reset between rows. Each slot a setter reads must be named here, or the
        // row depends on what an earlier one left.
        Slots before;
        uint32_t pixel_shader, state_flags;
        Commands sent;
        uint32_t stored, dirty;
    } cases[] = {
        {"cull off", 0x00114F20, 147, 0, {{146, 0x900}}, 0, 0, {{0x308, 0}}, 0, 0},
        {"cull as the front face", 0x00114F20, 147, 0x900, {{146, 0x900}}, 0, 0, {{0x308, 1}, {0x39C, 0x404}}, 0x900, 0},
        {"cull the other face", 0x00114F20, 147, 0x901, {{146, 0x900}}, 0, 0, {{0x308, 1}, {0x39C, 0x405}}, 0x901, 0},
        {"137", 0x00115360, 137, 0x77, {}, 0, 0, {{0x328, 0x77}}, 0x77, 0x200},
        {"138 swaps red and blue", 0x00114ED0, 138, 0x11223344, {}, 0, 0, {{0x2A8, 0x11443322}}, 0x11223344, 0},
        {"139 with 141 on", 0x00115240, 139, 5, {{140, 7}, {141, 1}}, 0, 0, {{0x38C, 5}, {0x390, 7}}, 5, 0},
        {"139 with 141 off", 0x00115240, 139, 5, {{140, 7}, {141, 0}}, 0, 0, {{0x38C, 5}, {0x390, 5}}, 5, 0},
        {"140 with 141 on", 0x00115290, 140, 9, {{139, 3}, {141, 1}}, 0, 0, {{0x38C, 3}, {0x390, 9}}, 9, 0},
        {"140 with 141 off", 0x00115290, 140, 9, {{139, 3}, {141, 0}}, 0, 0, {{0x38C, 3}, {0x390, 3}}, 9, 0},
        {"141 on", 0x001152F0, 141, 1, {{139, 3}, {140, 9}}, 0, 0, {{0x38C, 3}, {0x390, 9}}, 1, 0x1000},
        {"141 off", 0x001152F0, 141, 0, {{139, 3}, {140, 9}}, 0, 0, {{0x38C, 3}, {0x390, 3}}, 0, 0x1000},
        {"142", 0x00114FD0, 142, 1, {}, 0, 0, {{0x3A4, 1}}, 1, 0x200},
        {"148 with a pixel shader", 0x00115010, 148, 0x3F000000, {}, 0x00345600, 0, {}, 0x3F000000, 0},
        {"150 off", 0x001151E0, 150, 0, {}, 0, 0, {{0x17BC, 0}}, 0, 0},
        {"150 on", 0x001151E0, 150, 0x2A, {}, 0, 0, {{0x17BC, 1}, {0x17C0, 0x2A}}, 0x2A, 0},
        {"151", 0x00114E50, 151, 0x44, {}, 0, 0, {{0x320, 0x44}, {0x324, 0x44}}, 0x44, 0},
        {"156", 0x00114E90, 156, 0x300, {}, 0, 0, {{0x1E6C, 0x100}}, 0x300, 0},
        {"153", 0x00116360, 153, 2, {{158, 0xF}, {152, 1}}, 0, 0x8000, {{0x1D7C, 0x2000F | 1}}, 2, 0},
        {"158 on a target that is not multisampled", 0x001163B0, 158, 0xF, {{153, 2}, {152, 1}}, 0, 0,
         {{0x1D7C, 0x2000F}}, 0xF, 0},
        {"161", 0x00116120, 161, 1, {{162, 0}, {144, 0}}, 0, 0, {{0x1D84, 1}}, 1, 0},
        {"162", 0x00116190, 162, 1, {{161, 1}, {144, 1}, {145, 0x1E00}}, 0, 0, {{0x1D84, 3}}, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        plant(c.before);
        // Rewritten for every row, so the non-zero value that makes state 148 append nothing
        // cannot leak into the next row.
        set_field(0x370, c.pixel_shader);
        // Bit 0x8000 is the one the render-target set-up turns on for a multisampled target.
        set_field(kStateFlags, c.state_flags);
        wr32(kDirtyWord, 0);
        // The setter runs inside this expectation, so the slot and the dirty word must be read
        // after it.
        EXPECT_EQ(set(c.setter, c.v), c.sent);
        EXPECT_EQ(rd32(slot(c.n)), c.stored);
        EXPECT_EQ(rd32(kDirtyWord), c.dirty);
    }
}

// The word at 0x39C depends on both 146 and 147, so a change of 146 has to send it again. With 147
// at 0x900 and the new front face 0x901 the two differ, which gives 0x405. The slot of 147 is read
// but must stay as it was.
TEST_F(SpecialStates, TheFrontFaceSendsTheCullWordsAgain) {
    plant({{147, 0x900}});
    EXPECT_EQ(set(0x00114F90, 0x901), (Commands{{0x3A0, 0x901}, {0x308, 1}, {0x39C, 0x405}}));
    EXPECT_EQ(rd32(slot(146)), 0x901u);
    EXPECT_EQ(rd32(slot(147)), 0x900u);
    // With culling off only the off switch follows the front-face word, and no 0x39C is sent.
    plant({{147, 0}});
    EXPECT_EQ(set(0x00114F90, 0x900), (Commands{{0x3A0, 0x900}, {0x308, 0}}));
}

// Relies on the fixture leaving field 0x370 at zero; the table's row for 148 shows that a non-zero
// value there suppresses these words.
TEST_F(SpecialStates, SixteenCopiesWithoutAPixelShader) {
    const Commands sent = set(0x00115010, 0x3F000000);
    ASSERT_EQ(sent.size(), 16u);
    // The copies go to consecutive methods, from 0xA60 for k = 0 to 0xA60 + 60 = 0xA9C for k = 15.
    for (uint32_t k = 0; k < 16; k++) EXPECT_EQ(sent[k], (PbCommand{0xA60 + 4 * k, 0x3F000000}));
}

TEST_F(SpecialStates, MakeSpaceWhenPutHasReachedTheLimit) {
    // Limit equal to put leaves no room, so the setter has to ask for space before it writes.
    set_field(kLimit, put());
    const uint32_t elsewhere = start() + 0x100;
    // The replacement hands out a different address, both in the put field and in eax. A setter
    // that went on with the pointer it had read earlier would write its pair at the old place, and
    // the decode from the new one would not find it.
    FakeFn make_space(0x0011ABA0, 0);
    make_space.body([&](const FakeCall&) {
        set_field(kPut, elsewhere);
        set_field(kLimit, elsewhere + 0x1000);
        g_eax = elsewhere;
    });
    // Called directly, since set() would decode from the put pointer as it was before the move.
    GuestCall(0x00114F20).args({0}).pops(4).run();
    ASSERT_EQ(make_space.calls.size(), 1u);
    EXPECT_EQ(decode_pushbuffer(elsewhere, put()), (Commands{{0x308, 0}}));
}

TEST_F(SpecialStates, PointSizeInHardwareUnits) {
    ImagePlanter().f32(0x001711FC, 2.0f).f32(0x0018AC34, 0.375f);  // the bias odd: 0.375, not 0.5
    // This scale field is the one the render-target set-up recomputes, so the same state value can
    // give a different word after a change of target.
    set_field(0x520, 0x3FC00000);  // 1.5
    // Mirrors the guest's arithmetic: the product is formed in double, rounded once to float and
    // then cut towards zero. For 1.1333333 that is 0.375 + 2 x 1.7 = 3.775, so 3; for 169.8 it is
    // 509.775, so 509.
    const auto expected = [](float v) {
        const float x = static_cast<float>(0.375 + 2.0 * (1.5 * static_cast<double>(v)));
        // Written as a negated range test because NaN fails both comparisons and so lands here
        // too. It also keeps values outside the int32_t range away from the cast, whose result C++
        // leaves undefined.
        if (!(x > -2147483649.0f && x < 2147483648.0f)) return 511u;
        // Going through the signed type turns a negative size into a huge unsigned one: -4 gives
        // -11.625, cut to -11, which is 0xFFFFFFF5 and is then clamped to 511.
        const uint32_t t = static_cast<uint32_t>(static_cast<int32_t>(std::trunc(x)));
        return t < 511 ? t : 511u;
    };
    const struct {
        const char* name;
        float v;
        uint32_t w;
    } cases[] = {
        {"600 units", 199.8333f, 511},
        {"3.9 units truncated", 1.1333333f, 3},
        {"negative", -4.0f, 511},
        {"NaN", std::nanf(""), 511},
        {"510", 169.8f, 509},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Checks the table against the formula first, so a wrong expectation shows up apart from a
        // wrong setter.
        EXPECT_EQ(expected(c.v), c.w) << "the formula as read";
        // The slot holds the float's bit pattern, not the hardware units. Comparing bits also
        // works for NaN, which never equals itself as a float.
        const uint32_t bits = vavodo_bits(c.v);
        EXPECT_EQ(set(0x00115070, bits), (Commands{{0x380, c.w}}));
        EXPECT_EQ(rd32(slot(157)), bits);
    }
}

// One integer bias v is spread over five states: 77 gets 0.25 x -v, 78 gets -v, and 79 to 81 get 1
// unless v is zero. For v = 3 that is -0.75 and -3. Zero is negated as well, which gives -0.0,
// hence 0x80000000 and not 0. The value counts as unsigned, so 0xFFFFFFFF means 4294967295 and not
// -1.
TEST_F(SpecialStates, DepthBiasGoesThroughTheGenericSetter) {
    ImagePlanter().f32(0x00170580, 0.25f).f32(0x00170628, 4294967296.0f);
    // Replacing the generic setter leaves just the arguments to check, with no commands or slots
    // of the five states changing.
    FakeFn generic(0x00114B20, 8);
    const struct {
        uint32_t v, state77, state78, on;
    } cases[] = {
        {0, 0x80000000, 0x80000000, 0},
        {0xFFFFFFFF, vavodo_bits(static_cast<float>(0.25 * -4294967295.0)), vavodo_bits(static_cast<float>(-4294967295.0)),
         1},
        {3, vavodo_bits(-0.75f), vavodo_bits(-3.0f), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.v);
        generic.calls.clear();
        set(0x00115160, c.v);
        // Must stop the test on a mismatch, as the loop below indexes five calls.
        ASSERT_EQ(generic.calls.size(), 5u);
        const uint32_t expected[5][2] = {{77, c.state77}, {78, c.state78}, {79, c.on}, {80, c.on}, {81, c.on}};
        for (int k = 0; k < 5; k++) {
            EXPECT_EQ(generic.calls[k].args, (std::vector<uint32_t>{expected[k][0], expected[k][1]}));
            // All five calls carry the same value, one past the setter's own entry, so it does not
            // tell them apart; their order does.
            EXPECT_EQ(generic.calls[k].ra, 0x00115161u);
        }
        // The slot keeps the integer as passed, not either of the floats derived from it.
        EXPECT_EQ(rd32(slot(149)), c.v);
    }
}

// Bit 0 of the state flags remembers what was sent last. The wanted value is v on a 32-bit target
// and 0 on a 16-bit one; if it equals the bit nothing is sent, otherwise the word is 8 + (value <<
// 5) and the bit flips. So 1 gives 0x28 and 2 gives 0x48. As 2 equals neither 0 nor 1, it is sent
// on every call and the bit goes back and forth.
TEST_F(SpecialStates, SoftwareMethodOfState159) {
    const uint32_t wide = surface(0x12), narrow = surface(0x13);  // 32 and 16 bits per pixel
    const struct {
        const char* name;
        uint32_t target, flags_before, v;
        Commands sent;
        uint32_t flags_after;
    } cases[] = {
        {"on", wide, 0, 1, {{0x110, 0}, {0x100, 0x28}}, 1},
        {"on again", wide, 1, 1, {}, 1},
        {"off", wide, 1, 0, {{0x110, 0}, {0x100, 8}}, 0},
        {"2 differs from either bit", wide, 1, 2, {{0x110, 0}, {0x100, 0x48}}, 0},
        {"2 again", wide, 0, 2, {{0x110, 0}, {0x100, 0x48}}, 1},
        {"16-bit target sends 0", narrow, 1, 1, {{0x110, 0}, {0x100, 8}}, 0},
        {"16-bit target, bit clear", narrow, 0, 1, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        set_field(0x21B4, c.target);
        // Bit 0x8000 is carried along to show that the setter changes bit 0 and leaves its
        // neighbour alone.
        set_field(kStateFlags, 0x8000 | c.flags_before);
        EXPECT_EQ(set(0x001150E0, c.v), c.sent);
        EXPECT_EQ(field(kStateFlags), 0x8000 | c.flags_after);
        // The slot takes v even when nothing is sent, and also when a 16-bit target makes the
        // setter send 0 instead.
        EXPECT_EQ(rd32(slot(159)), c.v);
    }
}

// The setters of 144 and 145 send the combined word at 0x1D84 before they store their own slot, so
// it reflects the previous value. The calls build on one another and cannot be reordered: the
// first leaves 144 at 1, which the second then sees together with the old 0x1E01.
TEST_F(SpecialStates, StencilOcclusionWordGoesStale) {
    set_field(0x21B8, surface(0x2C));
    plant({{161, 1}, {162, 0}, {145, 0x1E01}, {144, 0}});
    EXPECT_EQ(set(0x00115FF0, 1), (Commands{{0x1D84, 1}, {0x32C, 1}})) << "from the old, disabled value";
    EXPECT_EQ(set(0x00116080, 0x1E00), (Commands{{0x1D84, 0}, {0x370, 0x1E00}})) << "from the old fail operation";
    // State 162 gets the value it already has. The call makes the word come out of the slots as
    // they now stand, and it returns to 1.
    EXPECT_EQ(set(0x00116190, 0), (Commands{{0x1D84, 1}}));
    set_field(0x21B8, 0);
    EXPECT_EQ(set(0x00115FF0, 1), (Commands{{0x1D84, 1}, {0x32C, 0}})) << "no depth surface";
}

// The viewport routines faked: each records the call, the write routines
// write one marker pair at edx and return past it.
class DepthAndViewport : public SpecialStates {
protected:
    void SetUp() override {
        SpecialStates::SetUp();
        matrix_ = std::make_unique<FakeFn>(0x00114CB0, 0);
        program_ = std::make_unique<FakeFn>(0x00116F20, 0);
        control_ = std::make_unique<FakeFn>(0x001158E0, 0);
        clip_ = std::make_unique<FakeFn>(0x001156F0, 0);
        // Stands in for a routine that gets its write position in edx and returns the next free
        // position in eax. The method is captured by value because the closure outlives this call.
        const auto writes_marker = [](uint32_t method) {
            return [method](const FakeCall& call) {
                // The header has a count of one in bits 18 and up and the method below, so 0x290
                // gives 0x00040290 and the decoder reports one pair.
                wr32(call.edx, (1u << 18) | method);
                wr32(call.edx + 4, 0xC0DE);
                // The caller continues from this address. Returning edx unchanged would let the
                // next write land on top of the marker.
                g_eax = call.edx + 8;
            };
        };
        control_->body(writes_marker(0x290));
        clip_->body(writes_marker(0x394));
    }
    void TearDown() override {
        matrix_.reset();
        program_.reset();
        control_.reset();
        clip_.reset();
        SpecialStates::TearDown();
    }
    std::unique_ptr<FakeFn> matrix_, program_, control_, clip_;
};

// The refresh depends on whether the old or the new value is 2, not on whether the value changes:
// 2 to 2 refreshes, 0 to 1 does not. The old value has to be read before the slot is overwritten.
TEST_F(DepthAndViewport, DepthEnableRefreshesOnTheWBuffer) {
    set_field(0x21B8, surface(0x2C));
    const struct {
        uint32_t from, to;
        bool refresh;
    } cases[] = {{1, 2, true}, {2, 1, true}, {0, 1, false}, {1, 0, false}, {2, 2, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
        plant({{143, c.from}, {82, 0x207}});
        for (auto* f : {matrix_.get(), program_.get(), control_.get(), clip_.get()}) f->calls.clear();
        // The enable word is only 0 or 1, so a state of 2 also sends 1. The second word is simply
        // the planted slot 82.
        Commands expected{{0x30C, c.to != 0 ? 1u : 0u}, {0x1D78, 0x207}};
        // The control marker must come before the clip marker, which fixes the order of the two
        // write routines.
        if (c.refresh) expected.insert(expected.end(), {{0x290, 0xC0DE}, {0x394, 0xC0DE}});
        EXPECT_EQ(set(0x00115F60, c.to), expected);
        EXPECT_EQ(rd32(slot(143)), c.to);
        const size_t n = c.refresh ? 1 : 0;
        EXPECT_EQ(matrix_->calls.size(), n);
        ASSERT_EQ(program_->calls.size(), n);
        if (n) { EXPECT_EQ(program_->calls[0].ecx, kDevice); }
        EXPECT_EQ(control_->calls.size(), n);
        ASSERT_EQ(clip_->calls.size(), n);
        if (n) { EXPECT_EQ(clip_->calls[0].ecx, kDevice); }
    }
}

// State 152 resends the clip part without the control word, and state 160 does the reverse. The
// distinct marker methods show which routine ran.
TEST_F(DepthAndViewport, MultisampleSendsItsWordAndTheViewport) {
    set_field(kStateFlags, 0x8000);
    plant({{153, 4}, {158, 0xF}});
    EXPECT_EQ(set(0x001162E0, 1), (Commands{{0x1D7C, 0x4000F | 1}, {0x394, 0xC0DE}}));
    EXPECT_EQ(rd32(slot(152)), 1u);
    EXPECT_EQ(program_->calls.size(), 1u);
    EXPECT_EQ(set(0x001160F0, 1), (Commands{{0x290, 0xC0DE}})) << "state 160: the control word";
    EXPECT_EQ(rd32(slot(160)), 1u);
}

// The rows are two settings reached through different setters: 163, 164, 165 as 1, 0, 0 and as 0,
// 1, 1. Equal settings must give equal words, so each setter has to combine its new value with the
// two stored ones.
TEST_F(SpecialStates, RegisterBlockOfStates163To165) {
    const struct {
        const char* name;
        uint32_t setter, n, v;
        Slots before;
        uint32_t word5, word6;
    } cases[] = {
        {"165 off", 0x00116240, 165, 0, {{163, 1}, {164, 0}}, 0xFFFFFFF7, 0xE7FFFFFF},
        {"165 on", 0x00116240, 165, 1, {{163, 0}, {164, 1}}, 0xFFFFFFFF, 0xEFEFFFFF},
        {"163 on", 0x00116200, 163, 1, {{164, 0}, {165, 0}}, 0xFFFFFFF7, 0xE7FFFFFF},
        {"164 on", 0x00116220, 164, 1, {{163, 0}, {165, 1}}, 0xFFFFFFFF, 0xEFEFFFFF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        plant(c.before);
        // Starting from all ones shows which bits end up cleared: 0xFFFFFFF7 lacks bit 3, and
        // 0xE7FFFFFF lacks bits 27 and 28.
        set_field(0x2BC0, 0xFFFFFFFF);
        set_field(0x2BC4, 0xFFFFFFFF);
        EXPECT_EQ(set(c.setter, c.v), (Commands{{0x110, 0},
                                                {0x1D8C, 0x00400094},
                                                {0x1D90, c.word5},
                                                {0x100, 9},
                                                {0x1D8C, 0x00400B80},
                                                {0x1D90, c.word6},
                                                {0x100, 9}}));
        EXPECT_EQ(rd32(slot(c.n)), c.v);
        // The device fields must hold exactly the words that were sent.
        EXPECT_EQ(field(0x2BC0), c.word5);
        EXPECT_EQ(field(0x2BC4), c.word6);
    }
}

TEST_F(SpecialStates, RenderTargetSetUpUnlessTheFrameBuffer) {
    // The real routine has tests of its own; here only whether it is called, and with what,
    // matters.
    FakeFn set_up(0x00115A10, 12);
    set_field(0x21B4, 0x00801000);
    set_field(0x21B8, 0x00802000);
    set_field(0x21C0, 0x00801000);
    EXPECT_EQ(set(0x001162A0, 3), Commands{});
    EXPECT_TRUE(set_up.calls.empty());
    // Once the frame buffer is another surface, the same target and depth surface go back into the
    // set-up, which reads the new mode from slot 155.
    set_field(0x21C0, 0x00803000);
    set(0x001162A0, 4);
    ASSERT_EQ(set_up.calls.size(), 1u);
    EXPECT_EQ(set_up.calls[0].args, (std::vector<uint32_t>{0x00801000, 0x00802000, kDevice + 0xA90}));
    EXPECT_EQ(rd32(slot(155)), 4u);
}

}  // namespace
}  // namespace vavodo_test
