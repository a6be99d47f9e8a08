// Vertex constants, transforms and the material: the words of the constant
// window, the shadow copy, the space checks and the projection's W values.
#include <cmath>
#include <limits>

#include "library_fixture.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

using namespace d3d;

constexpr uint32_t kDirtyWord = 0x0012418C;
constexpr uint32_t kShadow = 0x00125588;
using Commands = std::vector<PbCommand>;

// The source words count up from 0xC0000000, so a word found in the push buffer or in the shadow
// copy tells which source word it came from. The tests note the put address, call a guest routine
// and decode what lies between the old and the new put address.
class VertexConstants : public LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        source_ = contiguous(512);
        for (uint32_t k = 0; k < 64; k++) wr32(source_ + 4 * k, 0xC0000000 + k);
    }
    // The window words of n registers' worth of data words from `first`.
    static void expect_data(Commands& c, uint32_t n, uint32_t first) {
        // The methods start again at 0xB80 after 16 words while the data runs on: with first = 16,
        // k = 17 gives method 0xB84 and data 0xC0000021.
        for (uint32_t k = 0; k < n; k++) c.push_back({0xB80 + 4 * (k % 16), 0xC0000000 + first + k});
    }
    uint32_t source_ = 0;
};

TEST_F(VertexConstants, OneRegister) {
    const uint32_t at = put();
    // A marker in the next register's shadow shows that the copy stops after four words.
    wr32(kShadow + 16 * 7 + 16, 0x5A5A5A5A);
    const uint32_t eax = GuestCall(0x00116A40).ecx(7).edx(source_).result(Result::Eax).run().eax;
    // Seven words of 4 bytes: the register command takes two, the window header one and the data
    // four.
    EXPECT_EQ(eax, at + 28);
    EXPECT_EQ(g_ecx, kShadow + 16 * 7) << "the register's shadow address";
    EXPECT_EQ(g_edx, source_);
    Commands expected{{0x1EA4, 7}};
    expect_data(expected, 4, 0);
    EXPECT_EQ(decode_pushbuffer(at, put()), expected);
    for (uint32_t k = 0; k < 4; k++) EXPECT_EQ(rd32(kShadow + 16 * 7 + 4 * k), 0xC0000000 + k);
    EXPECT_EQ(rd32(kShadow + 16 * 8), 0x5A5A5A5Au);
}

TEST_F(VertexConstants, RegistersMakeSpaceUntilTheWholeWriteFits) {
    const struct {
        const char* name;
        uint32_t routine, bytes, ra;
    } cases[] = {{"one register", 0x00116A40, 28, 0x00116A9B}, {"a matrix", 0x00116AA0, 76, 0x00116AA1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // 20 bytes are too few for either routine, which need 28 and 76.
        set_field(kLimit, put() + 20);  // 20 bytes below the limit
        FakeFn make_space(0x0011ABA0, 0);
        // The current call is already in calls when the body runs, so the size is 1 on the first
        // call. That call leaves 24 bytes, still short of 28. Overwriting ecx and edx forces the
        // routine to keep the register number and the source address itself.
        make_space.body([&](const FakeCall&) {
            // The first call gains too little; the loop asks again.
            set_field(kLimit, field(kLimit) + (make_space.calls.size() == 1 ? 4 : 0x1000));
            g_eax = put();
            g_ecx = 0xDEAD;
            g_edx = 0xBEEF;
        });
        const uint32_t at = put();
        const uint32_t eax = GuestCall(c.routine).ecx(3).edx(source_).result(Result::Eax).run().eax;
        ASSERT_EQ(make_space.calls.size(), 2u);
        EXPECT_EQ(make_space.calls[0].ra, c.ra);
        EXPECT_EQ(eax, at + c.bytes);
        EXPECT_EQ(decode_pushbuffer(at, put()).front(), (PbCommand{0x1EA4, 3})) << "ecx kept across make-space";
        // The first data word lies at + 12, behind the two-word register command and the window
        // header.
        EXPECT_EQ(rd32(at + 12), 0xC0000000u) << "edx kept across make-space";
    }
}

TEST_F(VertexConstants, MatrixOfFourRegisters) {
    const uint32_t at = put();
    GuestCall(0x00116AA0).ecx(96).edx(source_).result(Result::Eax).run();
    Commands expected{{0x1EA4, 96}};
    expect_data(expected, 16, 0);
    EXPECT_EQ(decode_pushbuffer(at, put()), expected);
    // A header holds the word count from bit 18 and the method below it: 16 << 18 is 0x00400000.
    // The whole matrix therefore goes out under a single header.
    EXPECT_EQ(rd32(at + 8), 0x00400B80u);
    for (uint32_t k = 0; k < 16; k++) EXPECT_EQ(rd32(kShadow + 16 * 96 + 4 * k), 0xC0000000 + k);
}

TEST_F(VertexConstants, StreamHeaders) {
    // n counts words, not registers. A header covers at most 16 of them, so 20 splits into 16 and
    // 4, and 32 makes two full blocks with no empty one behind. With n = 0 a header of count 0 is
    // still written.
    const struct {
        uint32_t n;
        std::vector<uint32_t> headers;
    } cases[] = {
        {0, {0x00000B80}},
        {3, {0x000C0B80}},
        {16, {0x00400B80}},
        {20, {0x00400B80, 0x00100B80}},
        {32, {0x00400B80, 0x00400B80}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        const uint32_t at = put();
        GuestCall(0x00116B50).ecx(5).edx(source_).args({c.n}).pops(4).run();
        Commands expected{{0x1EA4, 5}};
        expect_data(expected, c.n, 0);
        // A lone header carries no data: the decoder stops before it.
        EXPECT_EQ(decode_pushbuffer(at, c.n ? put() : at + 8), expected);
        uint32_t p = at + 8;
        for (uint32_t header : c.headers) {
            EXPECT_EQ(rd32(p), header);
            // Step over the header and its data: 0x00100B80 >> 18 is 4 words, so the next header
            // would be 20 bytes on.
            p += 4 + 4 * (header >> 18);
        }
        // Ending exactly at the put address shows that no further header or data follows.
        EXPECT_EQ(p, put());
    }
}

TEST_F(VertexConstants, StreamChecksSpaceBeforeEachFurtherBlock) {
    FakeFn make_space(0x0011ABA0, 0);
    const uint32_t elsewhere = start() + 0x4000;
    // Make-space moves the put address to another place, so the routine has to go on from there
    // and not from its old position.
    make_space.body([&](const FakeCall&) {
        set_field(kPut, elsewhere);
        set_field(kLimit, elsewhere + 0x1000);
        g_eax = elsewhere;
    });
    const uint32_t at = put();
    // The register command takes 8 bytes and the first block 4 + 64. A block that ends exactly at
    // the limit still fits, so the only make-space call comes before the second block.
    set_field(kLimit, at + 8 + 68);  // the first block ends at the limit
    GuestCall(0x00116B50).ecx(5).edx(source_).args({36}).pops(4).run();
    ASSERT_EQ(make_space.calls.size(), 1u);
    EXPECT_EQ(make_space.calls[0].ra, 0x00116B52u);
    Commands first{{0x1EA4, 5}};
    expect_data(first, 16, 0);
    EXPECT_EQ(decode_pushbuffer(at, at + 76), first);
    // The remaining 20 words carry on without a second register command, although they lie
    // elsewhere in the buffer.
    Commands rest;
    expect_data(rest, 20, 16);
    EXPECT_EQ(decode_pushbuffer(elsewhere, put()), rest);
}

TEST_F(VertexConstants, SetConstantsWithAndWithoutTheShadow) {
    for (uint32_t flags : {0u, 0x10u}) {
        SCOPED_TRACE(flags);
        set_field(kStateFlags, flags);
        // The shadow is refilled on each pass, because the pass without flag 0x10 leaves the
        // source words in it and would hide whether the second pass wrote.
        for (uint32_t k = 0; k < 8; k++) wr32(kShadow + 16 * 10 + 4 * k, 0x11);
        const uint32_t at = put();
        GuestCall(0x00116C30).ecx(10).edx(source_).args({8}).pops(4).run();
        Commands expected{{0x1EA4, 10}};
        expect_data(expected, 8, 0);
        EXPECT_EQ(decode_pushbuffer(at, put()), expected);
        for (uint32_t k = 0; k < 8; k++) EXPECT_EQ(rd32(kShadow + 16 * 10 + 4 * k), flags ? 0x11u : 0xC0000000 + k);
    }
}

TEST_F(VertexConstants, ConstantMode) {
    for (uint32_t k = 0; k < 12; k++) wr32(0x00122EB0 + 4 * k, 0xE0000000 + k);
    for (uint32_t k = 0; k < 16; k++) wrf(0x00122E60 + 4 * k, static_cast<float>(k + 1));
    // Bit 0x10 of m only decides state flag 0x200 and is removed from the stored value: 0x11
    // stores 1. With the stored value 0 the constants and matrices are sent; with 1 nothing is.
    const struct {
        uint32_t m;
        bool writes;
        uint32_t flag_bit, stored;
    } cases[] = {{0, true, 0, 0}, {0x10, true, 0x200, 0}, {1, false, 0, 1}, {0x11, false, 0x200, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m);
        // Flag 0x200 starts as the opposite of what is expected, so the routine must both set and
        // clear it. 0x4000 stands for the flags it has to leave alone.
        set_field(kStateFlags, 0x200 ^ c.flag_bit ^ 0x4000);
        wr32(kDirtyWord, 0);
        const uint32_t at = put();
        GuestCall(0x00116DE0).args({c.m}).pops(4).run();
        EXPECT_EQ(field(kStateFlags), 0x4000 | c.flag_bit);
        EXPECT_EQ(field(0x20D8), c.stored);
        if (!c.writes) {
            EXPECT_EQ(put(), at);
            EXPECT_EQ(rd32(kDirtyWord), 0u);
            continue;
        }
        // The 352 bytes are 8 for the register command, 52 for twelve constants with their header,
        // 4 x 68 for the matrices and 20 for the last four words.
        EXPECT_EQ(put(), at + 352);
        EXPECT_EQ(rd32(kDirtyWord), 0x1600u);
        Commands expected{{0x1EA4, 60}};
        for (uint32_t k = 0; k < 12; k++) expected.push_back({0xB80 + 4 * k, 0xE0000000 + k});
        // The same matrix goes to four places, transposed: word 1 is 4 x 1 + 0 + 1 = 5, which is
        // source word 4.
        for (uint32_t method : {0x840u, 0x880u, 0x8C0u, 0x900u})
            for (uint32_t i = 0; i < 16; i++)
                expected.push_back({method + 4 * i, vavodo_bits(static_cast<float>(4 * (i % 4) + i / 4 + 1))});
        for (uint32_t k = 0; k < 4; k++) expected.push_back({0x9D0 + 4 * k, k == 2 ? 0x3F800000u : 0u});
        EXPECT_EQ(decode_pushbuffer(at, put()), expected);
    }
}

TEST_F(VertexConstants, SetTransform) {
    FakeFn matrix(0x00114CB0, 0), program(0x00116F20, 0);
    // The table gives each transform its own dirty bit. Index 3 must therefore raise 0x00010000 <<
    // 3, the 0x00080000 checked below.
    for (uint32_t t = 0; t < 8; t++) wr32(0x001231A0 + 4 * t, 0x00010000u << t);
    // The image's unit and zero, odd: the W inverse is 1.25 / far, and the
    // zero tests compare with 0.125.
    ImagePlanter().f32(0x0018AC38, 1.25f).f32(0x0018AC58, 0.125f);
    const uint32_t m = contiguous(64);
    // The matrix is stored by rows, with element (row, column) at 4 x (4 x (row - 1) + column -
    // 1): m34 is at 0x2C and m43 at 0x38. Words without a parameter keep distinct values.
    const auto plant_matrix = [&](float m33, float m34, float m43, float m44, float m14, float m24) {
        for (uint32_t k = 0; k < 16; k++) wrf(m + 4 * k, 0.5f + k);
        wrf(m + 0x0C, m14);
        wrf(m + 0x1C, m24);
        wrf(m + 0x28, m33);
        wrf(m + 0x2C, m34);
        wrf(m + 0x38, m43);
        wrf(m + 0x3C, m44);
    };
    // Not the projection: stored, dirty, nothing else.
    plant_matrix(1, 2, 3, 4, 5, 6);
    wr32(kDirtyWord, 0);
    GuestCall(0x00117230).args({3, m}).pops(8).run();
    // Stored transforms are 64 bytes apart from field 0x810, so index 3 begins 0xC0 further on.
    for (uint32_t k = 0; k < 16; k++) EXPECT_EQ(field(0x810 + 0xC0 + 4 * k), rd32(m + 4 * k));
    EXPECT_EQ(rd32(kDirtyWord), 0x00080000u);
    EXPECT_TRUE(matrix.calls.empty());

    // W near = m44 - m34 m43 / m33, W far = m44 + m34 (m44 - m43) / (m33 -
    // m34), unless m33 is m34 or the zero (then 0 and 1); orthographic when
    // m14, m24 and m34 are the zero and m44 is 1.
    const float Z = 0.125f, kNaN = std::nanf("");
    // In the first case W near is 0 + 0.5 / 1.25 = 0.4, W far 0 + 0.5 / 0.25 = 2 and the inverse
    // 1.25 / 2 = 0.625. m44 is compared with a true 1, not with the planted unit, as the case with
    // 1.25 shows. A NaN m33 equals neither m34 nor the zero, so the formulas run and pass it on.
    const struct {
        const char* name;
        float m33, m34, m43, m44, m14, m24;
        float w_near, w_far, w_inverse;
        bool orthographic;
    } cases[] = {
        {"perspective: 0 + 0.5 / 1.25, 0 + 0.5 / 0.25", 1.25f, 1.0f, -0.5f, 0.0f, 0.0f, 0.0f, 0.4f, 2.0f, 0.625f, false},
        {"m33 = m34", 1.0f, 1.0f, -0.1f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.25f, false},
        {"m33 = the zero (orthographic)", Z, Z, 0.25f, 1.0f, Z, Z, 0.0f, 1.0f, 1.25f, true},
        {"m33 = 0 is no zero here: 1 - 0.5 / 0, 1 + 0.5 / -1", 0.0f, 1.0f, 0.5f, 1.0f, 0.0f, 0.0f,
         -std::numeric_limits<float>::infinity(), 0.5f, 2.5f, false},
        {"m14 not the zero", Z, Z, 0.25f, 1.0f, 0.0f, Z, 0.0f, 1.0f, 1.25f, false},
        {"m24 not the zero", Z, Z, 0.25f, 1.0f, Z, 0.0f, 0.0f, 1.0f, 1.25f, false},
        {"m34 not the zero", Z, 0.0f, 0.25f, 1.0f, Z, Z, 0.0f, 1.0f, 1.25f, false},
        {"m44 not 1", Z, Z, 0.25f, 1.25f, Z, Z, 0.0f, 1.0f, 1.25f, false},
        {"last column not (0,0,0,1): 1 - 0.75, 1 + 0.75 x 0.5 / -0.25", 0.5f, 0.75f, 0.5f, 1.0f, Z, 0.1f, 0.25f,
         -0.5f, -2.5f, false},
        {"NaN m33", kNaN, 1.0f, 0.5f, 1.0f, 0.0f, 0.0f, kNaN, kNaN, kNaN, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        plant_matrix(c.m33, c.m34, c.m43, c.m44, c.m14, c.m24);
        // Flag 0x2 also starts as the opposite of the expected result, so that both setting and
        // clearing it are seen.
        set_field(kStateFlags, c.orthographic ? 0 : 0x2);
        matrix.calls.clear();
        program.calls.clear();
        GuestCall(0x00117230).args({1, m}).pops(8).run();
        // Comparing bit patterns lets the NaN and infinity cases be checked like the others; a NaN
        // never equals itself as a float.
        EXPECT_EQ(field(0x504), vavodo_bits(c.w_near));
        EXPECT_EQ(field(0x508), vavodo_bits(c.w_far));
        EXPECT_EQ(field(0x50C), vavodo_bits(c.w_inverse));
        EXPECT_EQ(field(kStateFlags), c.orthographic ? 0x2u : 0u);
        ASSERT_EQ(matrix.calls.size(), 1u);
        ASSERT_EQ(program.calls.size(), 1u);
        EXPECT_EQ(program.calls[0].ecx, kDevice);
    }
}

TEST_F(VertexConstants, Material) {
    wr32(kDirtyWord, 0);
    GuestCall(0x00117340).args({source_}).pops(4).run();
    // The material is 17 words, 68 bytes; the zero behind it shows that the copy goes no further.
    for (uint32_t k = 0; k < 17; k++) EXPECT_EQ(field(0xAB0 + 4 * k), 0xC0000000 + k);
    EXPECT_EQ(field(0xAB0 + 68), 0u);
    EXPECT_EQ(rd32(kDirtyWord), 0x1000u);
}

}  // namespace
}  // namespace vavodo_test
