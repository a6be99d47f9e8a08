// Pixel shaders: the words a definition sends, the slots and device words
// it sets, the hand-back to the fixed-function set-up, and the constants'
// packing and mapping.
#include "library_fixture.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

using namespace d3d;
using Commands = std::vector<PbCommand>;
constexpr uint32_t kDirtyWord = 0x0012418C;
uint32_t slot(uint32_t n) { return 0x00124390 + 4 * n; }

class PixelShaders : public LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        bump_ = std::make_unique<FakeFn>(0x001156A0, 0);
        bump_->body([](const FakeCall& c) {
            wr32(c.edx, 0x00041B68);
            wr32(c.edx + 4, 0xB0B0B0B0);
            g_eax = c.edx + 8;
        });
        factor_ = std::make_unique<FakeFn>(0x00115010, 4);
        block_ = contiguous(0x400);
        def_ = block_;
        for (uint32_t n = 0; n < 60; n++) wr32(def_ + 4 * n, 0x1000 + n);
        wr32(def_ + 4 * 57, 0x76543210);
        wr32(def_ + 4 * 58, 0xFFFFFFF3);
        wr32(def_ + 4 * 59, 0x00000134);
        object_ = block_ + 0x100;
        wr32(object_, 1);
        wr32(object_ + 8, def_);
    }
    void TearDown() override {
        bump_.reset();
        factor_.reset();
        release_contiguous(block_);
        LibraryTest::TearDown();
    }
    Commands set(uint32_t address, uint32_t arg) {
        const uint32_t from = put();
        GuestCall(address).args({arg}).pops(4).run();
        return decode_pushbuffer(from, put());
    }
    // The colour packing's bounds (0, 1) and scale 255 as the image holds,
    // and the register nibbles: register i is named by nibble value i.
    static void plant_packing() {
        for (uint32_t k = 0; k < 4; k++) {
            wrf(0x001D85A0 + 4 * k, 1.0f);
            wrf(0x008D6C20 + 4 * k, 0.0f);
            wrf(0x001D85B0 + 4 * k, 255.0f);
        }
        for (uint32_t i = 0; i < 16; i++) wr32(0x001D85C0 + 4 * i, i * 0x11111111u);
    }
    std::unique_ptr<FakeFn> bump_, factor_;
    uint32_t block_ = 0, def_ = 0, object_ = 0;
};

Commands program_words(uint32_t def, bool final_combiner) {
    Commands c;
    for (uint32_t n = 0; n <= 7; n++) c.push_back({0x260 + 4 * n, rd32(def + 4 * n)});
    for (uint32_t n = 10; n <= 41; n++) c.push_back({0xA60 + 4 * (n - 10), rd32(def + 4 * n)});
    c.push_back({0x17F8, rd32(def + 4 * 42)});
    for (uint32_t n = 43; n <= 44; n++) c.push_back({0x1E20 + 4 * (n - 43), rd32(def + 4 * n)});
    for (uint32_t n = 45; n <= 53; n++) c.push_back({0x1E40 + 4 * (n - 45), rd32(def + 4 * n)});
    for (uint32_t n = 55; n <= 56; n++) c.push_back({0x1E74 + 4 * (n - 55), rd32(def + 4 * n)});
    if (final_combiner) {
        c.push_back({0x288, rd32(def + 32)});
        c.push_back({0x28C, rd32(def + 36)});
    }
    return c;
}

TEST_F(PixelShaders, SameShaderTwiceIsSentTwiceAndTheBumpOnlyFromNone) {
    wr32(kDirtyWord, 0);
    Commands first = set(0x00119260, object_);
    Commands expected{{0x1B68, 0xB0B0B0B0}};
    for (const PbCommand& p : program_words(def_, true)) expected.push_back(p);
    EXPECT_EQ(first, expected);
    EXPECT_EQ(bump_->calls.size(), 1u);
    EXPECT_EQ(bump_->calls[0].ecx, kDevice);
    EXPECT_EQ(set(0x00119260, object_), program_words(def_, true));
    EXPECT_EQ(bump_->calls.size(), 1u);
    EXPECT_EQ(field(0x370), object_);
    EXPECT_EQ(field(0x374), 0x1008u | 0x1009u);
    EXPECT_EQ(field(0x378), 0x100u);
    EXPECT_EQ(field(0x37C), 0x1000u + 54);
    EXPECT_EQ(rd32(kDirtyWord), 0x4000u);
    for (uint32_t n = 0; n <= 56; n++) EXPECT_EQ(rd32(slot(n)), 0x1000u + n) << n;
    EXPECT_EQ(rd32(slot(136)), 0x1000u + 54);
}

TEST_F(PixelShaders, NoShadowCopiesLeaveTheSlots) {
    set_field(kStateFlags, 0x10);
    wr32(slot(3), 0xABCD);
    set(0x00119260, object_);
    EXPECT_EQ(rd32(slot(3)), 0xABCDu);
}

TEST_F(PixelShaders, NoneAfterAFinalCombinerShader) {
    set(0x00119260, object_);
    wr32(kDirtyWord, 0);
    wr32(slot(148), 0x55);
    Commands c = set(0x00119260, 0);
    EXPECT_EQ(c, (Commands{{0x1B68, 0xB0B0B0B0}, {0x1E78, 0x00210000}}));
    EXPECT_EQ(rd32(kDirtyWord), 0x6800u);
    ASSERT_EQ(factor_->calls.size(), 1u);
    EXPECT_EQ(factor_->calls[0].arg(0), 0x55u);
    EXPECT_EQ(field(0x374), 0x1009u | 0x1008u);  // kept
    // The next shader without a final combiner raises 0x2000 once more.
    wr32(def_ + 32, 0);
    wr32(def_ + 36, 0);
    wr32(kDirtyWord, 0);
    EXPECT_EQ(set(0x00119260, object_).back(), (PbCommand{0x1E78, 0x1000u + 56}));
    EXPECT_EQ(rd32(kDirtyWord), 0x6000u);
    EXPECT_EQ(field(0x374), 0u);
}

TEST_F(PixelShaders, ProgramByDefinitionFillsTheEmbeddedObject) {
    Commands c = set(0x00119220, def_);
    EXPECT_EQ(field(0x370), kDevice + 0x4EC);
    EXPECT_EQ(field(0x4EC), 1u);
    EXPECT_EQ(field(0x4F0), 0u);
    EXPECT_EQ(field(0x4F4), def_);
    EXPECT_EQ(c.size(), 1 + program_words(def_, true).size());
    set(0x00119220, 0);
    EXPECT_EQ(field(0x370), 0u);
}

TEST_F(PixelShaders, ConstantsPackAndFollowTheMapping) {
    set(0x00119260, object_);
    plant_packing();
    const uint32_t src = block_ + 0x200;
    const float colours[8] = {1.0f, 0.5f, 0.25f, 2.0f, -1.0f, 0.2f, 0.6f, 0.0f};
    for (uint32_t k = 0; k < 8; k++) wrf(src + 4 * k, colours[k]);
    const uint32_t from = put();
    EXPECT_EQ(GuestCall(0x00119460).args({0, src, 2}).pops(12).result(Result::Eax).run().eax, 0u);
    Commands c = decode_pushbuffer(from, put());
    const uint32_t x0 = 0xFFFF8040u;
    const uint32_t x1 = (0u << 24) | (0u << 16) | (51u << 8) | 153u;  // 0.2 x 255 = 51, 0.6 x 255 = 153
    EXPECT_EQ(field(0x4AC), x0);
    EXPECT_EQ(field(0x4B0), x1);
    // Register 0: word 57 names it in nibble 0 (factor 0 of stage 0); no
    // nibble of 58 is 0 (none); word 59's nibble 0 is 4 (no), 1 is 3 (no).
    // Register 1: nibble 1 of 57 (stage 1) and nibble 0 of 58 (3 XOR 1 is
    // not 0: none).
    EXPECT_EQ(c, (Commands{{0xA60, x0},
                           {0x181C, vavodo_bits(1.0f)},
                           {0x1820, vavodo_bits(0.5f)},
                           {0x1824, vavodo_bits(0.25f)},
                           {0xA64, x1}}));
    EXPECT_EQ(rd32(slot(10)), x0);
    EXPECT_EQ(rd32(slot(11)), x1);
    // A register no nibble names: stored only.
    const uint32_t at = put();
    GuestCall(0x00119460).args({9, src, 1}).pops(12).result(Result::Eax).run();
    EXPECT_TRUE(decode_pushbuffer(at, put()).empty());
    EXPECT_EQ(field(0x4AC + 36), x0);
    // Registers 3 and 4: factor 0 of stages 3 and 4, factor 1 of stage 0
    // (3 XOR 3), and word 59 naming them for the final-combiner factors.
    GuestCall(0x00119460).args({3, src, 2}).pops(12).result(Result::Eax).run();
    EXPECT_EQ(decode_pushbuffer(at, put()),
              (Commands{{0xA6C, x0}, {0xA80, x0}, {0x1E24, x0}, {0xA70, x1}, {0x1E20, x1}}));
    EXPECT_EQ(rd32(slot(18)), x0);
    EXPECT_EQ(rd32(slot(44)), x0);
    EXPECT_EQ(rd32(slot(43)), x1);
}

// The loop entered at its head and after the factor-1 updates, with the
// frame and registers the loop keeps, ends as the whole routine does.
TEST_F(PixelShaders, LoopEntriesEqualTheWholeRoutine) {
    set(0x00119260, object_);
    plant_packing();
    const uint32_t src = block_ + 0x200;
    for (uint32_t k = 0; k < 12; k++) wrf(src + 4 * k, 0.125f * static_cast<float>(k % 9));
    auto slots = [] {
        std::vector<uint32_t> v;
        for (uint32_t n = 0; n < 57; n++) v.push_back(rd32(slot(n)));
        for (uint32_t i = 0; i < 16; i++) v.push_back(field(0x4AC + 4 * i));
        return v;
    };
    auto clear = [] {
        for (uint32_t n = 0; n < 57; n++) wr32(slot(n), 0);
        for (uint32_t i = 0; i < 16; i++) set_field(0x4AC + 4 * i, 0);
    };
    const uint32_t from = put();
    clear();
    GuestCall(0x00119460).args({0, src, 3}).pops(12).result(Result::Eax).run();
    const Commands want = decode_pushbuffer(from, put());
    const std::vector<uint32_t> want_slots = slots();
    const uint32_t want_put = put();

    // The frame the routine builds, `left` registers to go.
    auto enter = [&](void (*entry)(), uint32_t left, uint32_t colour, uint32_t reg, uint32_t eax, uint32_t ecx) {
        const uint32_t esp0 = g_esp, ebp0 = g_ebp;
        for (uint32_t a : {left, src, 0u}) vavodo_push32(a);  // the count, S, r
        vavodo_push32(0x00012345);
        vavodo_push32(ebp0);
        g_ebp = g_seh_ebp = g_esp;
        for (uint32_t r : {0xB1B1B1B1u, 0x5E5E5E5Eu, 0xD1D1D1D1u}) vavodo_push32(r);
        g_ebx = def_;
        g_esi = colour;
        g_edi = reg;
        g_eax = eax;
        g_ecx = ecx;
        entry();
        EXPECT_EQ(g_esp, esp0);
        EXPECT_EQ(g_ebp, ebp0);
        EXPECT_EQ(g_ebx, 0xB1B1B1B1u);
        EXPECT_EQ(g_esi, 0x5E5E5E5Eu);
        EXPECT_EQ(g_edi, 0xD1D1D1D1u);
        EXPECT_EQ(g_eax, 0u);
    };

    // At the head, after the first register.
    set_field(kPut, from);
    clear();
    GuestCall(0x00119460).args({0, src, 1}).pops(12).result(Result::Eax).run();
    enter(sub_001194A0, 2, src + 16, 1, 0, 0);
    EXPECT_EQ(put(), want_put);
    EXPECT_EQ(decode_pushbuffer(from, put()), want);
    EXPECT_EQ(slots(), want_slots);

    // After the factor-1 updates of the second register (its factor-0
    // word by hand: nibble 1 of word 57 names register 1).
    set_field(kPut, from);
    clear();
    GuestCall(0x00119460).args({0, src, 1}).pops(12).result(Result::Eax).run();
    const uint32_t x1 = want_slots[57 + 1];
    set_field(0x4AC + 4, x1);
    wr32(slot(11), x1);
    const uint32_t at = put();
    wr32(at, 0x00040A64);
    wr32(at + 4, x1);
    enter(sub_001196AE, 1, src + 16, 1, x1, at + 8);
    EXPECT_EQ(put(), want_put);
    EXPECT_EQ(decode_pushbuffer(from, put()), want);
    EXPECT_EQ(slots(), want_slots);
}

}  // namespace
}  // namespace vavodo_test
