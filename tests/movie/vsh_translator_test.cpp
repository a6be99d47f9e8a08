// The vertex-program translator of the movie device: the parser's fields
// from crafted instruction words, the generated text, the bounded text, and
// on a device over the recording fakes the slots, the cache (two programs
// with one hash get their own entries), the input layouts, the constants and
// the fall-back to the fixed-function vertex path.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "movie/d3d8_buffers.h"
#include "movie/d3d8_draws.h"
#include "movie/d3d8_results.h"
#include "movie/d3d8_state.h"
#include "movie/ff_shaders.h"
#include "movie/vsh_translator.h"

#include "movie_fixture.h"
#include "vsh_encoder.h"

namespace VAVODO_TEST_FILE {

using vavodo_test::FakeD3dDevice;
using namespace d3d8_vsh;
using vsh_test::Insn;
using vsh_test::Words;
using vsh_test::flat;
// Runs instruction words through the parser and the generator, as the expected text for a program.
// The word count over 4 is the instruction count. A generation failure fails the calling test and
// gives an empty string, so a caller's search then finds nothing rather than reading a half-filled
// buffer. The generator's result is the text length without its terminating zero.
std::string text_of(const std::vector<uint32_t>& words) {
    vsh_program p;
    d3d8_vsh_parse(words.data(), static_cast<uint32_t>(words.size() / 4), &p);
    std::vector<char> buffer(VSH_TEXT_CAPACITY);
    const int n = d3d8_vsh_generate_hlsl(p, buffer.data(), buffer.size());
    EXPECT_GT(n, 0);
    return n > 0 ? std::string(buffer.data(), static_cast<size_t>(n)) : std::string();
}
// Encodes the instructions first, so a program written by its fields takes the same path through
// the parser as raw words do.
std::string text_of(const std::vector<Insn>& program) { return text_of(flat(program)); }

bool has(const std::string& text, const std::string& piece) { return text.find(piece) != std::string::npos; }

// 32-bit FNV-1a over the bytes: XOR first, then multiply, with the product wrapping at 32 bits. It
// has to agree with the hash the device logs and stores in its cache entries, since the tests
// below compare the two and search for equal hashes with it.
uint32_t fnv1a32(const void* data, size_t size) {
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < size; ++i) {
        h ^= static_cast<const uint8_t*>(data)[i];
        h *= 16777619u;
    }
    return h;
}

// Packs four 2-bit selectors into one byte with the first at the top, so a row can compare a whole
// swizzle at once. The selectors 3, 2, 1, 0 give 0xE4; the unswizzled 0, 1, 2, 3 would give 0x1B.
uint32_t swizzle_of(const vsh_operand& o) {
    return uint32_t{o.swizzle[0]} << 6 | uint32_t{o.swizzle[1]} << 4 | uint32_t{o.swizzle[2]} << 2 | o.swizzle[3];
}

// Works on raw words and not on the encoder of vsh_encoder.h, so a wrong bit position there cannot
// hide the same mistake in the parser. Each row sets a few bit fields, parses one instruction and
// reads back one number.
TEST(MovieVshParse, EveryFieldFromItsBits) {
    struct Bits {
        // One field to set: which of the four words, its lowest bit, its width in bits and the
        // value put there.
        uint32_t word, low, count, value;
    };
    // `get` folds several parsed members into one number, so that `want` checks them together: an
    // input operand (kind 1) with register 11 reads as 1 * 100 + 11 = 111. Constants use a factor
    // of 1000 because their register numbers reach 191.
    struct Row {
        const char* field;
        std::vector<Bits> bits;
        uint32_t (*get)(const vsh_instruction&);
        uint32_t want;
    };
    using I = const vsh_instruction&;
    // Rows worth knowing when the layout changes: constant numbers from 192 up read as 0, with 191
    // the last one kept. C's register is split over two words, so low bits 2 and high bits 3 make
    // 3 * 4 + 2 = 14. The relative flag reaches only operands that are constants, so with A and B
    // constant and C an input the result is 110. The ILU operand row adds register 5, swizzle 0xC0
    // and the negate flag as 5000 + 192 + 500.
    const Row rows[] = {
        {"A temporary", {{0, 2, 4, 7}}, [](I i) { return i.a.kind * 100 + i.a.reg; }, 7},
        {"A input", {{0, 6, 2, 1}, {0, 9, 4, 11}}, [](I i) { return i.a.kind * 100 + i.a.reg; }, 111},
        {"A constant", {{0, 6, 2, 2}, {0, 13, 8, 150}}, [](I i) { return i.a.kind * 1000 + i.a.reg; }, 2150},
        {"constant 200 reads 0", {{0, 6, 2, 2}, {0, 13, 8, 200}}, [](I i) { return i.a.kind * 1000 + i.a.reg; },
         2000},
        {"constant 191", {{0, 6, 2, 2}, {0, 13, 8, 191}}, [](I i) { return i.a.reg; }, 191},
        {"kind 3 reads R0", {{0, 6, 2, 3}, {0, 2, 4, 9}}, [](I i) { return i.a.kind * 100 + i.a.reg; }, 0},
        {"A negate", {{0, 8, 1, 1}}, [](I i) { return uint32_t{i.a.negate} * 10 + i.b.negate + i.c.negate; }, 10},
        {"MAC operation", {{0, 21, 4, 12}}, [](I i) { return i.mac; }, 12},
        {"ILU operation", {{0, 25, 4, 5}}, [](I i) { return i.ilu; }, 5},
        {"A swizzle", {{1, 6, 2, 3}, {1, 4, 2, 2}, {1, 2, 2, 1}, {1, 0, 2, 0}}, [](I i) { return swizzle_of(i.a); },
         0xE4},
        {"C negate", {{1, 8, 1, 1}}, [](I i) { return uint32_t{i.a.negate} * 10 + i.c.negate; }, 1},
        {"B swizzle", {{1, 15, 2, 1}, {1, 13, 2, 3}, {1, 11, 2, 0}, {1, 9, 2, 2}}, [](I i) { return swizzle_of(i.b); },
         0x72},
        {"B temporary", {{1, 17, 4, 14}}, [](I i) { return i.b.kind * 100 + i.b.reg; }, 14},
        {"B input", {{1, 21, 2, 1}, {0, 9, 4, 5}}, [](I i) { return i.b.kind * 100 + i.b.reg; }, 105},
        {"B negate", {{1, 23, 1, 1}}, [](I i) { return uint32_t{i.b.negate} * 10 + i.c.negate; }, 10},
        {"C swizzle", {{1, 28, 2, 2}, {1, 26, 2, 0}, {1, 24, 2, 3}, {2, 4, 2, 1}}, [](I i) { return swizzle_of(i.c); },
         0x8D},
        {"C temporary, low and high bits", {{1, 30, 2, 2}, {2, 0, 2, 3}}, [](I i) { return i.c.reg; }, 14},
        {"C constant", {{2, 2, 2, 2}, {0, 13, 8, 77}}, [](I i) { return i.c.kind * 1000 + i.c.reg; }, 2077},
        {"MAC output address", {{2, 6, 4, 9}}, [](I i) { return i.mac_dest.output; }, 9},
        {"MAC mask", {{2, 8, 4, 0xA}}, [](I i) { return i.mac_dest.mask; }, 0xA},
        {"MAC temporary", {{2, 12, 4, 11}}, [](I i) { return static_cast<uint32_t>(i.mac_dest.temp); }, 11},
        {"last", {{3, 0, 1, 1}}, [](I i) { return uint32_t{i.last}; }, 1},
        {"ILU output address", {{3, 0, 4, 10}}, [](I i) { return i.ilu_dest.output; }, 10},
        {"ILU mask", {{3, 8, 4, 5}}, [](I i) { return i.ilu_dest.mask; }, 5},
        {"ILU temporary", {{3, 12, 4, 9}}, [](I i) { return static_cast<uint32_t>(i.ilu_dest.temp); }, 9},
        {"relative on constant operands only", {{3, 13, 1, 1}, {0, 6, 2, 2}, {1, 21, 2, 2}, {2, 2, 2, 1}},
         [](I i) { return uint32_t{i.a.relative} * 100 + uint32_t{i.b.relative} * 10 + i.c.relative; }, 110},
        {"relative on the ILU copy", {{3, 13, 1, 1}, {2, 2, 2, 2}},
         [](I i) { return uint32_t{i.ilu_operand.relative} * 10 + i.a.relative; }, 10},
        {"ILU operand is C", {{1, 30, 2, 1}, {2, 0, 2, 1}, {1, 28, 2, 3}, {1, 8, 1, 1}},
         [](I i) { return i.ilu_operand.reg * 1000 + swizzle_of(i.ilu_operand) + (i.ilu_operand.negate ? 500 : 0); },
         5000 + 0xC0 + 500},
    };
    // The words start afresh for each row, so bits set for one field cannot leak into the next.
    for (const Row& r : rows) {
        // Both operations set so the destinations are decoded.
        uint32_t w[4] = {1u << 21 | 1u << 25, 0, 0, 0};
        for (const Bits& b : r.bits) {
            // The field is cleared before the value goes in, because the operation fields already
            // hold 1. Without that, MAC operation 12 would be OR-ed with the 1 and read as 13.
            const uint32_t mask = ((1u << b.count) - 1) << b.low;
            w[b.word] = (w[b.word] & ~mask) | (b.value << b.low);
        }
        vsh_program p;
        d3d8_vsh_parse(w, 1, &p);
        ASSERT_EQ(p.count, 1u);
        EXPECT_EQ(r.get(p.instructions[0]), r.want) << r.field;
    }
    // Operation 0: no destination, whatever its bits say.
    const uint32_t none[4] = {0, 0, 0xFFFF, 0xFFFE};
    // Words 2 and 3 have almost all their destination bits set here, so only the zero operations
    // in word 0 can explain the empty result: temporary -1, output 255 and mask 0 together stand
    // for "writes nothing".
    vsh_program p;
    d3d8_vsh_parse(none, 1, &p);
    EXPECT_EQ(p.instructions[0].mac_dest.temp, -1);
    EXPECT_EQ(p.instructions[0].mac_dest.output, 255u);
    EXPECT_EQ(p.instructions[0].mac_dest.mask, 0u);
    EXPECT_EQ(p.instructions[0].ilu_dest.temp, -1);
    EXPECT_EQ(p.instructions[0].ilu_dest.output, 255u);
    EXPECT_EQ(p.instructions[0].ilu_dest.mask, 0u);
}

TEST(MovieVshParse, TheProgramEndsAtTheLastBitOrTheCount) {
    // The encoder's default ILU output address is 2, an even number, so bit 0 of word 3 stays
    // clear and no instruction is the last one by accident.
    std::vector<Insn> program(5);
    for (uint32_t i = 0; i < 5; ++i) {
        // Operand A of instruction i reads input 3 + 2 * i, giving 3, 5, 7, 9 and 11. Each
        // instruction adds its own bit to the input mask, so the mask shows exactly which
        // instructions were parsed. The operations are all 0 here, and the operands count all the
        // same.
        program[i].kind[0] = 1;
        program[i].input = 3 + 2 * i;
    }
    program[3].kind[1] = 1;  // B reads the same input
    std::vector<uint32_t> words = flat(program);
    vsh_program p;
    d3d8_vsh_parse(words.data(), 5, &p);
    EXPECT_EQ(p.count, 5u) << "no last bit: the stored count";
    EXPECT_EQ(p.input_mask, 1u << 3 | 1u << 5 | 1u << 7 | 1u << 9 | 1u << 11);
    // The same words with a smaller count stop one instruction earlier, so the parser reads no
    // further than the count it is given.
    d3d8_vsh_parse(words.data(), 4, &p);
    EXPECT_EQ(p.count, 4u);
    // The instruction carrying the last bit still belongs to the program: the bit on index 2 gives
    // a count of 3, and inputs 9 and 11 drop out of the mask.
    program[2].last = true;
    words = flat(program);
    d3d8_vsh_parse(words.data(), 5, &p);
    EXPECT_EQ(p.count, 3u);
    EXPECT_EQ(p.input_mask, 1u << 3 | 1u << 5 | 1u << 7);
    // All-zero words never set the last bit, so only the parser's own limit of 136 can end this
    // program.
    std::vector<uint32_t> long_program(200 * 4, 0);
    d3d8_vsh_parse(long_program.data(), 200, &p);
    EXPECT_EQ(p.count, 136u);
}

// Three instructions are picked so that together they touch the declarations, each kind of
// operand, partial and full masks, the address register and the closing result block. The expected
// pieces contain whole lines with their indentation, so a change in the generator's layout shows
// up here as well.
TEST(MovieVshText, OperandsOperationsAndDestinations) {
    Insn a;  // MAC 1 of constant 200 into R1.xy and oD0.xy
    a.mac = 1;
    a.kind[0] = 2;
    a.constant = 200;
    // Mask bit 3 stands for x and bit 0 for w, so 0xC writes xy. It leaves the two bits it shares
    // with the output address clear, and address 3 stays 3, which is oD0.
    a.mac_mask = 0xC;
    a.mac_temp = 1;
    a.mac_out = 3;
    Insn b;  // a0 from c[5], then the ILU's reciprocal of -R3.w into oFog
    b.mac = 13;
    b.kind[0] = 2;
    b.constant = 5;
    b.mac_mask = 0xF;
    b.mac_temp = 2;
    b.mac_out = 9;
    b.ilu = 2;
    b.temp[2] = 3;
    b.swz[2][0] = 3;
    b.neg[2] = true;
    b.ilu_out = 6;  // an even address: bit 0 of word 3 is the last bit
    b.ilu_mask = 0x8;
    // Temporary 4 has its bit 1 clear, so the relative flag sharing that bit stays off and this
    // instruction reads c[5], not c[a0 + 5].
    b.ilu_temp = 4;
    Insn c;  // relative constant times a swizzled input into R12, the position
    c.mac = 2;
    c.kind[0] = 2;
    c.constant = 7;
    c.relative = true;
    c.kind[1] = 1;
    c.input = 4;
    c.swz[1][0] = 3, c.swz[1][1] = 2, c.swz[1][2] = 1, c.swz[1][3] = 0;
    c.mac_mask = 0xF;
    // R12 is the position: it is declared as a plain temporary, then a #define renames it to oPos
    // for the body and an #undef ends that. The expected line still shows R12, as the renaming is
    // left to the HLSL preprocessor.
    c.mac_temp = 12;
    c.ilu_temp = 2;  // bit 13 of word 3 is the ILU temporary's bit 1
    c.last = true;
    const std::string t = text_of({a, b, c});
    for (const char* line : {
             "/* Auto-generated NV2A vertex shader */\n\ncbuffer VSH_Constants : register(b1) {\n    float4 c[192];\n};\n\n",
             "struct VS_IN {\n    float4 v4 : ATTR4;\n};\n\n", "    float4 v4 = input.v4;\n",
             "    float4 R12 = float4(0,0,0,0);\n    int a0 = 0;\n\n", "    float4 oPos = float4(0,0,0,1);\n",
             "    #define R12 oPos\n\n", "    /* --- Program body (3 instructions) --- */\n",
             "\n    /* Instruction 0 */\n    R1.xy = (c[0]).xy;\n    oD0.xy = (c[0]).xy;\n",
             "\n    /* Instruction 1 */\n    a0 = (int)floor(c[5].x);\n    R4.x = ((1.0 / (-R3.w)).xxxx).x;\n"
             "    oPts.x = ((1.0 / (-R3.w)).xxxx).x;\n",
             "    R12 = ((c[a0 + 7] * v4.wzyx));\n", "\n    #undef R12\n\n", "    result.oD0 = saturate(oD0);\n",
             "    result.oFog = oFog.x;\n    result.oPts = oPts.x;\n    return result;\n}\n"})
        EXPECT_TRUE(has(t, line)) << line << "\n" << t;
    // Cutting the text at instruction 1 keeps the declarations and instruction 0 out of the
    // search. The leading spaces in the searched pieces tie them to the start of a statement, so
    // R12 on a later line is no match for R2.
    const std::string body = t.substr(t.find("/* Instruction 1 */"));
    EXPECT_FALSE(has(body, "    R2")) << "the a0 load writes no destination";
    EXPECT_FALSE(has(body, "    oT0")) << "the a0 load writes no output";
}

// Both tables are indexed by operation number, and a null entry means that the operation must
// write nothing. The operands differ in kind, R7 for A, v2 for B and c[9].yzwx for C, so each
// expected line also shows which operands an operation uses: MAC 3 adds A and C, while MAC 2
// multiplies A and B.
TEST(MovieVshText, EveryOperation) {
    const char* const mac[16] = {nullptr,
                                 "R1 = (R7);",
                                 "R1 = ((R7 * v2));",
                                 "R1 = ((R7 + c[9].yzwx));",
                                 "R1 = ((R7 * v2 + c[9].yzwx));",
                                 "R1 = (dot(R7.xyz, v2.xyz).xxxx);",
                                 "R1 = (dot(float4(R7.xyz, 1.0), v2).xxxx);",
                                 "R1 = (dot(R7, v2).xxxx);",
                                 "R1 = (float4(1.0, R7.y * v2.y, R7.z, v2.w));",
                                 "R1 = (min(R7, v2));",
                                 "R1 = (max(R7, v2));",
                                 "R1 = ((1.0 - step(v2, R7)));",
                                 "R1 = (step(v2, R7));",
                                 "a0 = (int)floor(R7.x);",
                                 nullptr,
                                 nullptr};
    const char* const ilu[8] = {
        nullptr,
        "R5 = (c[9].yzwx);",
        "R5 = ((1.0 / c[9].y).xxxx);",
        "R5 = (clamp(1.0 / c[9].y, 5.42101e-36, 1.884467e+19).xxxx);",
        "R5 = (rsqrt(abs(c[9].y)).xxxx);",
        "R5 = (exp2(c[9].y).xxxx);",
        "R5 = (log2(max(abs(c[9].y), 1.175494e-38)).xxxx);",
        "R5 = (float4(1.0, max(c[9].yzwx.x, 0.0), (c[9].yzwx.x > 0.0) ? exp2(clamp(c[9].yzwx.w, -128.0, 128.0) * "
        "log2(max(c[9].yzwx.y, 0.0) + 1e-30)) : 0.0, 1.0));",
    };
    // Both operation fields run from 0 to 15 together. The ILU table ends at 7, and for 8 to 15
    // the test expects no write to R5.
    for (uint32_t op = 0; op < 16; ++op) {
        Insn i;
        i.mac = op;
        i.ilu = op < 8 ? op : 8 + op % 8;
        i.temp[0] = 7;
        i.kind[1] = 1;
        i.input = 2;
        i.kind[2] = 2;
        i.constant = 9;
        // The rotated swizzle shows which component a scalar ILU operation takes: the first
        // selector is 1, so the reciprocal reads c[9].y and not c[9].x.
        i.swz[2][0] = 1, i.swz[2][1] = 2, i.swz[2][2] = 3, i.swz[2][3] = 0;
        i.mac_mask = 0xF;
        i.mac_temp = 1;
        i.ilu_mask = 0xF;
        // R5 for the ILU and R1 for the MAC keep the two results apart in the text. The 5 also has
        // its bit 1 clear, so the constant is not addressed relative to a0.
        i.ilu_temp = 5;
        const std::string t = text_of({i});
        const std::string body = t.substr(t.find("/* Instruction 0 */"));
        if (mac[op]) {
            EXPECT_TRUE(has(body, mac[op])) << op << "\n" << body;
        } else {
            EXPECT_FALSE(has(body, "    R1 = ")) << op;
        }
        if (op < 8 && ilu[op]) {
            EXPECT_TRUE(has(body, ilu[op])) << op << "\n" << body;
        } else {
            EXPECT_FALSE(has(body, "    R5 = ")) << op;
        }
    }
}

TEST(MovieVshText, ATextThatDoesNotFitIsAFailure) {
    // 136 instructions of the longest expressions.
    std::vector<Insn> program(136);
    // Negated, swizzled, relative constants with the highest register number, in the two
    // operations with the most text around their operands, make each instruction as long as the
    // test can get it.
    for (Insn& i : program) {
        i.mac = 8;
        i.ilu = 7;
        for (int k = 0; k < 3; ++k) i.kind[k] = 2, i.neg[k] = true, i.swz[k][0] = 3;
        i.constant = 191;
        i.relative = true;
        i.mac_mask = 0x7;
        i.mac_out = 9;
        i.ilu_mask = 0x7;
        i.ilu_out = 10;
    }
    vsh_program p;
    const std::vector<uint32_t> words = flat(program);
    d3d8_vsh_parse(words.data(), 136, &p);
    // The extra byte behind the capacity is a guard. The generator is told only VSH_TEXT_CAPACITY,
    // so if the 'x' changes it has written past the end it was given.
    std::vector<char> buffer(VSH_TEXT_CAPACITY + 1, 'x');
    EXPECT_EQ(d3d8_vsh_generate_hlsl(p, buffer.data(), VSH_TEXT_CAPACITY), -1);
    EXPECT_EQ(buffer[VSH_TEXT_CAPACITY], 'x');
    // A text that fits exactly is whole.
    p.count = 3;
    // With the count cut to 3 the parsed program fits, and its length n is measured in a large
    // buffer first. A buffer of n + 1 bytes then succeeds, since the text needs one byte for its
    // terminating zero, and one of n bytes must fail.
    std::vector<char> big(VSH_TEXT_CAPACITY);
    const int n = d3d8_vsh_generate_hlsl(p, big.data(), big.size());
    ASSERT_GT(n, 0);
    std::vector<char> exact(static_cast<size_t>(n) + 1);
    EXPECT_EQ(d3d8_vsh_generate_hlsl(p, exact.data(), exact.size()), n);
    EXPECT_EQ(d3d8_vsh_generate_hlsl(p, exact.data(), exact.size() - 1), -1);
}

// On a device over the recording fakes.
class MovieVsh : public MovieDevice {
protected:
    void SetUp() override {
        MovieDevice::SetUp();
        ASSERT_EQ(create(), D3D8_OK);
    }
    // Stream 0 is unbound before the buffers are released, so the device does not keep a buffer
    // bound that this fixture has given up. Both steps use the device and so come before the base
    // fixture's TearDown.
    void TearDown() override {
        dev_SetStreamSource(&g_device, 0, nullptr, 0);
        for (d3d8_buffer* b : buffers) b->vtbl->Release(b);
        MovieDevice::TearDown();
    }
    // Stores a program in a shader slot and returns its handle. Nothing is compiled yet: that
    // happens at the first draw with the handle.
    uint32_t make(const std::vector<Insn>& program) {
        const std::vector<uint32_t> words = flat(program);
        uint32_t handle = 0;
        EXPECT_EQ(d3d8_vsh_create_shader(words.data(), static_cast<int32_t>(program.size()), &handle), D3D8_OK);
        return handle;
    }
    // A draw of one triangle from a vertex buffer of format `fvf`.
    void draw(uint32_t handle, uint32_t fvf = 0x142) {
        // Each draw gets its own buffer, because the vertex format travels with the buffer and
        // decides the input layout. The buffers are kept in `buffers` until TearDown, since the
        // last one stays bound as stream 0 after the draw.
        d3d8_buffer* vb = nullptr;
        ASSERT_EQ(d3d8_CreateVertexBufferImpl(256, 0, fvf, &vb), D3D8_OK);
        buffers.push_back(vb);
        dev_SetStreamSource(&g_device, 0, vb, 64);
        dev_SetVertexShader(&g_device, handle);
        EXPECT_EQ(dev_DrawPrimitive(&g_device, 4, 0, 1), D3D8_OK);
    }
    // Counts compiler calls by source name. Failed calls count too, which lets a test tell a retry
    // from a cached result.
    int vsh_compiles() const {
        int n = 0;
        for (const auto& c : compiler.calls()) n += c.source_name == "nv2a_vsh";
        return n;
    }
    // Counts uploads of the constant buffer by looking for its map line in the fake device's log.
    // The pointer is printed with %p to match the log's own text, so a change to that log format
    // would make this count 0.
    int constant_maps() const {
        char b[32];
        snprintf(b, sizeof b, "%p", static_cast<void*>(g_vsh_cb));
        int n = 0;
        for (const std::string& l : fake.log()) n += l == std::string("map_buffer ") + b + " discard";
        return n;
    }
    // Gives back the HLSL inside the fake bytecode, without the entry point and target in front of
    // it, so that it can be compared with text_of(). Text without that head comes back whole.
    static std::string text_of_shader(plat_d3d_vertex_shader* vs) {
        const std::string t = vavodo_test::fake_dxbc_text(FakeD3dDevice::code_of(vs));
        const std::string head = "main|vs_5_0|";
        return t.rfind(head, 0) == 0 ? t.substr(head.size()) : t;
    }
    // One instruction that copies input v to R0 with a full mask. It is the smallest program with
    // a chosen input mask, and different values of v give different programs.
    static Insn reads_input(uint32_t v) {
        Insn i;
        i.mac = 1;
        i.kind[0] = 1;
        i.input = v;
        i.mac_mask = 0xF;
        i.mac_out = 0;
        return i;
    }
    std::vector<d3d8_buffer*> buffers;
};

TEST_F(MovieVsh, SlotsTakeTheLowestFreeNumber) {
    const uint32_t w[4] = {};
    uint32_t h = 0;
    EXPECT_EQ(d3d8_vsh_create_shader(nullptr, 1, &h), D3D8_E_INVALIDARG);
    EXPECT_EQ(d3d8_vsh_create_shader(w, 1, nullptr), D3D8_E_INVALIDARG);
    EXPECT_EQ(d3d8_vsh_create_shader(w, 0, &h), D3D8_E_INVALIDARG);
    // Fills the whole table, so the handles run from 0x10000 to 0x1007F and the next request has
    // to be refused.
    for (uint32_t n = 0; n < 128; ++n) {
        ASSERT_EQ(d3d8_vsh_create_shader(w, 1, &h), D3D8_OK);
        EXPECT_EQ(h, 0x10000 + n);
    }
    EXPECT_EQ(g_vsh_slot_count, 128u);
    EXPECT_EQ(d3d8_vsh_create_shader(w, 1, &h), D3D8_E_OUTOFMEMORY);
    EXPECT_TRUE(has(log(), "D3D8 VSH: No free shader slots\n"));
    EXPECT_TRUE(has(log(), "D3D8 VSH: Created shader handle 0x1007F (1 instructions)\n"));
    // The values just below and just above the handle range, then zero and the largest value. None
    // of them may free a slot.
    for (uint32_t bad : {0xFFFFu, 0x10080u, 0u, 0xFFFFFFFFu}) EXPECT_EQ(d3d8_vsh_delete_shader(bad), D3D8_E_INVALIDARG);
    // The higher slot is freed first, so the handle 0x10005 handed out below shows that the lowest
    // free slot wins and not the one freed first. Deleting 0x10005 twice lowers the count only
    // once, from 128 to 126.
    EXPECT_EQ(d3d8_vsh_delete_shader(0x10041), D3D8_OK);
    EXPECT_EQ(d3d8_vsh_delete_shader(0x10005), D3D8_OK);
    EXPECT_EQ(d3d8_vsh_delete_shader(0x10005), D3D8_OK) << "a free slot stays free";
    EXPECT_EQ(g_vsh_slot_count, 126u);
    EXPECT_EQ(d3d8_vsh_create_shader(w, 1, &h), D3D8_OK);
    EXPECT_EQ(h, 0x10005u);
    EXPECT_TRUE(d3d8_vsh_is_programmable(0x10000));
    EXPECT_FALSE(d3d8_vsh_is_programmable(0xFFFF));
}

TEST_F(MovieVsh, TwoHundredInstructionsAreKeptAndTranslatedAs136) {
    // No instruction carries the last bit, so the cut to 136 comes from the limit alone. It is
    // checked in the log line, in the stored slot and in the generated text, where instruction 135
    // is the last.
    std::vector<Insn> program(200, reads_input(0));
    const uint32_t h = make(program);
    EXPECT_TRUE(has(log(), "D3D8 VSH: Created shader handle 0x10000 (136 instructions)\n"));
    EXPECT_EQ(g_vsh_slots[0].count, 136u);
    draw(h);
    ASSERT_EQ(vsh_compiles(), 1);
    const std::string t = compiler.calls().back().source;
    EXPECT_TRUE(has(t, "Program body (136 instructions)"));
    EXPECT_TRUE(has(t, "/* Instruction 135 */"));
    EXPECT_FALSE(has(t, "/* Instruction 136 */"));
    EXPECT_TRUE(has(log(), "insns, inputs 0x0001)\n"));
}

TEST_F(MovieVsh, ADrawBindsTheShaderItsLayoutAndTheConstants) {
    const uint32_t h = make({reads_input(0)});
    const float c[2][4] = {{1, 2, 3, 4}, {5, 6, 7, 8}};
    // The count of 5 reaches past register 191, and `c` holds only two rows. The setter has to
    // clip to the registers that exist before it copies, or it would also read beyond the array.
    dev_SetVertexShaderConstant(&g_device, 190, c, 5);  // registers 190 and 191 only
    draw(h);
    ASSERT_EQ(vsh_compiles(), 1);
    const auto call = compiler.calls().back();
    EXPECT_EQ(call.entry, "main");
    EXPECT_EQ(call.target, "vs_5_0");
    EXPECT_EQ(call.flags, 0x8000u);
    // The hash covers one instruction, 16 bytes, as the device stores it.
    const std::vector<uint32_t> words = flat({reads_input(0)});
    char line[96];
    snprintf(line, sizeof line, "D3D8 VSH: Compiled shader (hash 0x%08X, 1 insns, inputs 0x0001)\n",
             fnv1a32(words.data(), 16));
    EXPECT_TRUE(has(log(), line)) << log();
    const auto d = fake.draws().back();
    EXPECT_NE(d.bound.vs, d3d8_ff::g_vs);
    EXPECT_EQ(text_of_shader(d.bound.vs), text_of(words));
    // Slot 1 matches register(b1) in the generated text.
    EXPECT_EQ(d.bound.vs_constants[1], g_vsh_cb);
    ASSERT_NE(d.bound.layout, nullptr);
    EXPECT_EQ(constant_maps(), 1);
    const std::vector<uint8_t>& bytes = FakeD3dDevice::buffer_of(g_vsh_cb).bytes;
    // 192 registers of 16 bytes. Register 190 starts at byte 3040, so the two rows written above
    // end exactly at the end of the buffer, and register 189 must still be zero.
    ASSERT_EQ(bytes.size(), 3072u);
    EXPECT_EQ(std::memcmp(bytes.data() + 190 * 16, c, sizeof c), 0);
    float zero[4] = {};
    EXPECT_EQ(std::memcmp(bytes.data() + 189 * 16, zero, 16), 0);
    draw(h);
    EXPECT_EQ(constant_maps(), 1) << "uploaded once after a change";
    EXPECT_EQ(vsh_compiles(), 1);
    // An ignored call must not mark the constants as changed either, so the draw after these two
    // still uploads nothing.
    dev_SetVertexShaderConstant(&g_device, -1, c, 1);  // ignored
    d3d8_vsh_set_constant(0, nullptr, 1);              // ignored
    draw(h);
    EXPECT_EQ(constant_maps(), 1);
    dev_SetVertexShaderConstant(&g_device, 0, c, 1);
    draw(h);
    EXPECT_EQ(constant_maps(), 2);
    EXPECT_EQ(std::memcmp(FakeD3dDevice::buffer_of(g_vsh_cb).bytes.data(), c, 16), 0);
}

TEST_F(MovieVsh, OtherValuesTakeTheFixedFunctionPath) {
    const uint32_t h = make({reads_input(0)});
    EXPECT_EQ(d3d8_vsh_delete_shader(h), D3D8_OK);
    // In order: a plain vertex format, a handle whose slot was deleted, the first number past the
    // handle range, and a handle in range whose slot was never filled. None of them may reach the
    // compiler.
    for (uint32_t value : {0x142u, h, 0x10080u, 0x10001u}) {
        draw(value);
        EXPECT_EQ(fake.draws().back().bound.vs, d3d8_ff::g_vs) << value;
    }
    EXPECT_EQ(vsh_compiles(), 0);
}

TEST_F(MovieVsh, TheInputLayoutOfEveryUsedInput) {
    std::vector<Insn> program;
    for (uint32_t v = 0; v < 16; ++v) program.push_back(reads_input(v));
    const uint32_t h = make(program);
    // Texture sets of sizes 1 (one float), 3 (three), 0 and 2 (two each).
    const uint32_t fvf = 0x142 | 1u << 16 | 3u << 18 | 0u << 20 | 2u << 22;
    draw(h, fvf);
    const auto d = fake.draws().back();
    ASSERT_NE(d.bound.layout, nullptr);
    const FakeD3dDevice::Layout& l = FakeD3dDevice::layout_of(d.bound.layout);
    const uint32_t f3 = 6, f4 = PLAT_DXGI_FORMAT_R32G32B32A32_FLOAT, u4 = PLAT_DXGI_FORMAT_R8G8B8A8_UNORM,
                   f1 = PLAT_DXGI_FORMAT_R32_FLOAT, f2 = PLAT_DXGI_FORMAT_R32G32_FLOAT;
    // Expected format and byte size by input number. Inputs 8 to 11 take their widths from the
    // four texture sets above, in that order: one, three, two and two floats.
    const uint32_t formats[16] = {f3, f4, f3, u4, u4, f1, f1, u4, f1, f3, f2, f2, f4, f4, f4, f4};
    const uint32_t sizes[16] = {12, 16, 12, 4, 4, 4, 4, 4, 4, 12, 8, 8, 16, 16, 16, 16};
    ASSERT_EQ(l.elements.size(), 16u);
    uint32_t offset = 0;
    for (uint32_t i = 0; i < 16; ++i) {
        EXPECT_EQ(l.semantics[i], "ATTR") << i;
        EXPECT_EQ(l.elements[i].semantic_index, i);
        EXPECT_EQ(l.elements[i].format, formats[i]) << i;
        EXPECT_EQ(l.elements[i].slot, 0u);
        // Offsets are the running sum of the sizes before them: input 1 starts at 12, input 2 at
        // 28 and input 3 at 40.
        EXPECT_EQ(l.elements[i].offset, offset) << i;
        EXPECT_EQ(l.elements[i].input_class, PLAT_D3D_INPUT_PER_VERTEX);
        offset += sizes[i];
    }
    // Direct3D checks an input layout against the input signature of a shader, so the layout has
    // to be made from the bytecode of the shader it is bound with.
    for (const cache_entry& e : g_vsh_cache) {
        if (e.in_use && e.shader == d.bound.vs) {
            EXPECT_EQ(l.code, e.bytecode) << "made against the entry's bytecode";
        }
    }
    // Only a few inputs: packed one after another.
    const uint32_t h2 = make({reads_input(9), reads_input(2), reads_input(5)});
    draw(h2, fvf);
    const FakeD3dDevice::Layout& few = FakeD3dDevice::layout_of(fake.draws().back().bound.layout);
    ASSERT_EQ(few.elements.size(), 3u);
    EXPECT_EQ(few.elements[0].semantic_index, 2u);
    EXPECT_EQ(few.elements[1].offset, 12u);
    EXPECT_EQ(few.elements[2].semantic_index, 9u);
    EXPECT_EQ(few.elements[2].format, f3);
    EXPECT_EQ(few.elements[2].offset, 16u);
}

TEST_F(MovieVsh, SixteenLayoutsThenTheFirstOne) {
    const uint32_t h = make({reads_input(8)});
    const int before = fake.count(FakeD3dDevice::LAYOUT);
    plat_d3d_input_layout* first = nullptr;
    // Only the bits from 24 up change, so the program stays the same while each draw asks for a
    // new layout key. The seventeenth finds no room: nothing is created and the first layout is
    // bound in its place.
    for (uint32_t k = 0; k < 17; ++k) {
        draw(h, 0x142 | k << 24);
        if (k == 0) first = fake.draws().back().bound.layout;
    }
    EXPECT_EQ(fake.count(FakeD3dDevice::LAYOUT) - before, 16);
    EXPECT_EQ(fake.draws().back().bound.layout, first);
    draw(h, 0x142 | 5u << 24);
    EXPECT_EQ(fake.count(FakeD3dDevice::LAYOUT) - before, 16) << "a known key is reused";
}

TEST_F(MovieVsh, NoUsedInputMakesNoLayout) {
    // The only operand is a constant, so the input mask is empty. The program still runs as a
    // vertex shader of its own, with an empty input struct and no layout made for it.
    Insn i;
    i.mac = 1;
    i.kind[0] = 2;
    i.mac_mask = 0xF;
    i.mac_out = 0;
    const uint32_t h = make({i});
    const int before = fake.count(FakeD3dDevice::LAYOUT);
    draw(h);
    EXPECT_EQ(fake.count(FakeD3dDevice::LAYOUT), before);
    EXPECT_NE(fake.draws().back().bound.vs, d3d8_ff::g_vs);
    EXPECT_TRUE(has(compiler.calls().back().source, "struct VS_IN {\n};\n"));
}

TEST_F(MovieVsh, FailuresTakeTheFixedFunctionPathForThatDraw) {
    // Destination 13 names a register the text never declares: the compiler
    // refuses it.
    Insn i = reads_input(0);
    i.mac_temp = 13;
    const uint32_t h = make({i});
    // The fake compiler does not parse HLSL, so the refusal is scripted: any text that assigns to
    // R13 fails. Later programs in this test write R0 and pass.
    compiler.fail_when = [](const vavodo_test::FakeHlslCompiler::Call& c) {
        return c.source_name == "nv2a_vsh" && has(c.source, "    R13 = (");
    };
    draw(h);
    EXPECT_TRUE(has(log(), "D3D8 VSH: Compile failed: fake compile error\n--- Generated HLSL ---\n")) << log();
    EXPECT_TRUE(has(log(), "\n--- End ---\n"));
    EXPECT_EQ(fake.draws().back().bound.vs, d3d8_ff::g_vs);
    draw(h);
    EXPECT_EQ(vsh_compiles(), 2) << "nothing cached: the next draw tries again";

    fake.fail[FakeD3dDevice::VS] = 0x80070057;
    // A second program, so that this failure comes after a successful compile. A shader that could
    // not be created must leave no cache entry behind, as the loop below checks.
    const uint32_t h2 = make({reads_input(1)});
    draw(h2);
    EXPECT_TRUE(has(log(), "D3D8 VSH: CreateVertexShader failed: 0x80070057\n"));
    EXPECT_EQ(fake.draws().back().bound.vs, d3d8_ff::g_vs);
    fake.fail[FakeD3dDevice::VS] = 0;
    for (const cache_entry& e : g_vsh_cache) EXPECT_FALSE(e.in_use);

    // A failed layout is treated more mildly than a failed shader: the draw keeps the translated
    // program instead of going back to the fixed-function one.
    fake.fail[FakeD3dDevice::LAYOUT] = 0x80004005;
    draw(h2);
    fake.fail[FakeD3dDevice::LAYOUT] = 0;
    EXPECT_TRUE(has(log(), "D3D8 VSH: CreateInputLayout failed: 0x80004005\n"));
    EXPECT_NE(fake.draws().back().bound.vs, d3d8_ff::g_vs) << "the shader is bound without a layout";
}

TEST_F(MovieVsh, ATextTooLongIsAGenerationFailure) {
    std::vector<Insn> program(136);
    for (Insn& i : program) {
        i.mac = 8;
        i.ilu = 7;
        for (int k = 0; k < 3; ++k) i.kind[k] = 2, i.neg[k] = true, i.swz[k][0] = 3;
        i.relative = true;
        i.mac_mask = 0x7;
        i.mac_out = 9;
        i.ilu_mask = 0x7;
        i.ilu_out = 10;
    }
    // The program is stored without trouble, as its length is only found out at the draw, when the
    // text is generated.
    draw(make(program));
    EXPECT_TRUE(has(log(), "D3D8 VSH: HLSL generation failed\n"));
    EXPECT_EQ(vsh_compiles(), 0) << "nothing cut short is compiled";
    EXPECT_EQ(fake.draws().back().bound.vs, d3d8_ff::g_vs);
}

// Two different programs with one 32-bit hash are two programs.
TEST_F(MovieVsh, ProgramsWithOneHashGetTheirOwnEntries) {
    // The fixed seed makes the search the same on each run. Among 2^18 random programs there are
    // about 2^35 pairs, and with 2^32 hash values some eight of them are expected to collide, so
    // the limit leaves ample room.
    std::mt19937 rng(51);
    std::vector<Words> programs;
    std::unordered_map<uint32_t, size_t> seen;
    size_t first = 0, second = 0;
    bool found = false;
    for (size_t n = 0; n < (1u << 18) && !found; ++n) {
        Words w;
        for (uint32_t& x : w) x = static_cast<uint32_t>(rng());
        const uint32_t hash = fnv1a32(w.data(), 16);
        auto it = seen.find(hash);
        // Equal hashes count only if the words differ, since a repeated program would prove
        // nothing.
        if (it != seen.end() && programs[it->second] != w) {
            first = it->second;
            second = programs.size();
            found = true;
        }
        // emplace keeps the first index stored for a hash. The program is appended in the pass
        // that finds the pair too, which makes `second`, taken before the append, a valid index.
        seen.emplace(hash, programs.size());
        programs.push_back(w);
    }
    ASSERT_TRUE(found) << "no two programs with one hash among " << programs.size();
    const Words a = programs[first], b = programs[second];
    uint32_t ha = 0, hb = 0;
    ASSERT_EQ(d3d8_vsh_create_shader(a.data(), 1, &ha), D3D8_OK);
    ASSERT_EQ(d3d8_vsh_create_shader(b.data(), 1, &hb), D3D8_OK);
    draw(ha);
    plat_d3d_vertex_shader* va = fake.draws().back().bound.vs;
    draw(hb);
    plat_d3d_vertex_shader* vb = fake.draws().back().bound.vs;
    EXPECT_EQ(vsh_compiles(), 2);
    EXPECT_NE(va, vb);
    // Comparing the text, and not just the two pointers, shows that each handle got the shader of
    // its own words.
    EXPECT_EQ(text_of_shader(va), text_of(std::vector<uint32_t>(a.begin(), a.end())));
    EXPECT_EQ(text_of_shader(vb), text_of(std::vector<uint32_t>(b.begin(), b.end())));
    int entries = 0;
    // Both entries carry the hash of `a`, so the cache must compare the stored words as well as
    // the hash to tell them apart.
    for (const cache_entry& e : g_vsh_cache)
        if (e.in_use) {
            ++entries;
            EXPECT_EQ(e.hash, fnv1a32(a.data(), 16));
        }
    EXPECT_EQ(entries, 2);
    // Drawing both again goes through the cache lookup: each handle must find its own shader, and
    // the number of compiles must stay at 2.
    draw(ha);
    EXPECT_EQ(fake.draws().back().bound.vs, va);
    draw(hb);
    EXPECT_EQ(fake.draws().back().bound.vs, vb);
    EXPECT_EQ(vsh_compiles(), 2);
}

}  // namespace
