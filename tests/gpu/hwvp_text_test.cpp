// Translation of decoded vertex programs into HLSL: one row per operation,
// the register and mask rules, and the two variants.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gpu/hwvp.h"
#include "vp_translate.h"

namespace VAVODO_TEST_FILE {

using vp_test::Fields;

// The line that clears both results at the start of an instruction. It also marks where the
// instruction code begins in the finished text.
const char kReset[] = "  m = float4(0,0,0,0); l = float4(0,0,0,0);\n";

// A cache entry filled by the translator, plus access to the part of its text that comes from the
// instructions.
struct Translated {
    hwvp_entry e{};
    // Everything the instructions emitted (between the input copies and the epilogue).
    std::string body() const {
        // If the clearing line is missing, as in a failed translation with empty text, the result
        // is an empty string. If the end marker alone were missing, the slice would run to the end
        // of the text.
        const size_t from = e.text.find(kReset);
        const size_t to = e.text.find("  VO r;\n");
        return from == std::string::npos ? std::string() : e.text.substr(from, to - from);
    }
};

// The entry is filled in place on the heap and handed back by pointer, so it does not have to be
// copied or moved.
std::unique_ptr<Translated> translate(std::vector<Fields> prog) {
    auto t = std::make_unique<Translated>();
    vp_test::translate_fields(std::move(prog), &t->e);
    return t;
}

// A = v0 (input 0), B = c5, C = R3; MAC result to R2, all components.
Fields operands(uint32_t mac, uint32_t ilu) {
    Fields f;
    f.mac = mac;
    f.ilu = ilu;
    // Operand kinds as the expected texts show them: 1 is a temporary register, 2 an input and 3 a
    // constant. Kind 0 leaves the operand out.
    f.kind[0] = 2;
    f.kind[1] = 3;
    f.kind[2] = 1;
    f.reg[2] = 3;
    f.cidx = 5;
    f.mac_mask = 0xF;
    f.ilu_mask = 0xF;
    f.out_reg = 2;
    return f;
}

TEST(HwvpText, EachOperationEmitsItsLine) {
    // Each row runs one of the two units and leaves the other at 0. The texts show which operands
    // an operation reads: addition (3) takes A and C, multiplication (2) takes A and B, and the
    // ILU operations take C.
    const struct {
        uint32_t mac, ilu;
        const char* line;
    } rows[] = {
        {1, 0, "  m = (v0).xyzw;\n"},
        {2, 0, "  m = (v0).xyzw * (CK(5)).xyzw;\n"},
        {3, 0, "  m = (v0).xyzw + (R[3]).xyzw;\n"},
        {4, 0, "  m = (v0).xyzw * (CK(5)).xyzw + (R[3]).xyzw;\n"},
        {5, 0, "  m = dot(((v0).xyzw).xyz, ((CK(5)).xyzw).xyz).xxxx;\n"},
        {6, 0, "  { float4 A_ = (v0).xyzw, B_ = (CK(5)).xyzw; m = (dot(A_.xyz, B_.xyz) + B_.w).xxxx; }\n"},
        {7, 0, "  m = dot((v0).xyzw, (CK(5)).xyzw).xxxx;\n"},
        {8, 0, "  { float4 A_ = (v0).xyzw, B_ = (CK(5)).xyzw; m = float4(1, A_.y * B_.y, A_.z, B_.w); }\n"},
        {9, 0, "  m = min((v0).xyzw, (CK(5)).xyzw);\n"},
        {10, 0, "  m = max((v0).xyzw, (CK(5)).xyzw);\n"},
        {11, 0, "  m = ((v0).xyzw < (CK(5)).xyzw) ? 1.0 : 0.0;\n"},
        {12, 0, "  m = ((v0).xyzw >= (CK(5)).xyzw) ? 1.0 : 0.0;\n"},
        {13, 0, "  a0 = (int)floor(((v0).xyzw).x + 0.001);\n"},
        {0, 1, "  l = (R[3]).xyzw;\n"},
        {0, 2, "  l = (1.0 / ((R[3]).xyzw).x).xxxx;\n"},
        {0, 3, "  l = rcc(((R[3]).xyzw).x);\n"},
        {0, 4, "  l = (1.0 / sqrt(abs(((R[3]).xyzw).x))).xxxx;\n"},
        {0, 5, "  l = vexp(((R[3]).xyzw).x);\n"},
        {0, 6, "  l = vlog(((R[3]).xyzw).x);\n"},
        {0, 7, "  l = vlit((R[3]).xyzw);\n"},
    };
    for (const auto& r : rows) {
        Fields f = operands(r.mac, r.ilu);
        if (r.mac) f.ilu_mask = 0;
        const auto t = translate({f});
        std::string want = std::string(kReset) + r.line;
        // Operation 13 loads the address register a0 and leaves m alone, so no store to R[2]
        // follows even though the write mask is full.
        if (r.mac && r.mac != 13) want += "  R[2].xyzw = m.xyzw;\n";
        // An ILU operation on its own stores to the register the instruction names, here R[2].
        // Paired with a MAC operation it goes elsewhere, as RegisterRulesOfResults checks.
        if (r.ilu) want += "  R[2].xyzw = l.xyzw;\n";
        EXPECT_EQ(t->body(), want) << "mac " << r.mac << " ilu " << r.ilu;
    }
    // Opcodes without an operation emit no line; 14 and 15 still store m (zero).
    EXPECT_EQ(translate({operands(0, 0)})->body(), kReset);
    std::string stores_m = kReset;
    stores_m += "  R[2].xyzw = m.xyzw;\n";
    for (uint32_t mac : {14u, 15u}) EXPECT_EQ(translate({operands(mac, 0)})->body(), stores_m) << mac;
}

TEST(HwvpText, WriteMasksListComponentsInXyzwOrder) {
    // Bit 3 of the mask stands for x and bit 0 for w. 0xA is binary 1010, so it selects x and z
    // and gives ".xz" on both sides of the assignment.
    const struct {
        uint32_t mask;
        const char* text;
    } rows[] = {{0x8, ".x"}, {0x1, ".w"}, {0xA, ".xz"}, {0x5, ".yw"}, {0x7, ".yzw"}};
    for (const auto& r : rows) {
        Fields f = operands(1, 0);
        f.mac_mask = r.mask;
        EXPECT_NE(translate({f})->body().find(std::string("  R[2]") + r.text + " = m" + r.text + ";\n"),
                  std::string::npos)
            << r.text;
    }
}

TEST(HwvpText, RegisterRulesOfResults) {
    Fields paired = operands(1, 2);  // MAC and ILU in one instruction: the ILU result goes to R1
    EXPECT_NE(translate({paired})->body().find("  R[1].xyzw = l.xyzw;\n"), std::string::npos);

    Fields t12 = operands(1, 0);
    // Temporary 12 is an alias of output 0: reading it yields o[0], and a store to it must not
    // produce an R[12].
    t12.kind[0] = 1;
    t12.reg[0] = 12;
    t12.out_reg = 12;
    const std::string b = translate({t12})->body();
    EXPECT_NE(b.find("  m = (o[0]).xyzw;\n"), std::string::npos) << "temporary 12 reads the position";
    EXPECT_EQ(b.find("R[12]"), std::string::npos) << "and is never written";

    // Outputs 0 to 12 exist. A write to a higher address is dropped without failing the
    // translation.
    const struct {
        uint32_t addr;
        bool emitted;
    } outs[] = {{0, true}, {12, true}, {13, false}, {255, false}};
    for (const auto& o : outs) {
        Fields f = operands(1, 0);
        f.out_mask = 0xF;
        f.out_addr = o.addr;
        const bool has = translate({f})->body().find("  o[" + std::to_string(o.addr) + "].xyzw = m.xyzw;\n") !=
                         std::string::npos;
        EXPECT_EQ(has, o.emitted) << o.addr;
    }
    Fields from_ilu = operands(0, 1);
    // Mask 0x3 has the two low bits set, which are z and w. The out_ilu flag makes the output take
    // l instead of m.
    from_ilu.out_mask = 0x3;
    from_ilu.out_addr = 3;
    from_ilu.out_ilu = 1;
    EXPECT_NE(translate({from_ilu})->body().find("  o[3].zw = l.zw;\n"), std::string::npos);
}

TEST(HwvpText, ConstantOperands) {
    // The last column is the number of constants the program needs, which is the highest index
    // plus one: index 5 gives 6. Indices from 192 up lie outside the bank, read as (0,0,0,1) and
    // need none. A relative read may reach any slot because a0 is known only when the shader runs,
    // so it needs all 192.
    const struct {
        uint32_t cidx, rel, neg;
        const char* expr;
        uint32_t count;
    } rows[] = {
        {5, 0, 0, "(CK(5)).xyzw", 6},
        {191, 0, 0, "(CK(191)).xyzw", 192},
        {192, 0, 0, "(float4(0,0,0,1)).xyzw", 0},
        {255, 0, 1, "-(float4(0,0,0,1)).xyzw", 0},
        {7, 1, 0, "(kc(7 + a0)).xyzw", 192},
    };
    for (const auto& r : rows) {
        Fields f = operands(1, 0);
        // Operand A becomes the constant under test and B and C are switched off below, so no
        // other constant can raise the count.
        f.kind[0] = 3;
        f.cidx = r.cidx;
        f.rel = r.rel;
        f.neg[0] = r.neg;
        f.kind[1] = f.kind[2] = 0;
        const auto t = translate({f});
        EXPECT_NE(t->body().find(std::string("  m = ") + r.expr + ";\n"), std::string::npos) << r.expr;
        EXPECT_EQ(t->e.n_consts, r.count) << r.expr;
    }
    // The highest index counts, whatever the order.
    Fields hi = operands(1, 0), lo = operands(1, 0);
    // The larger index comes first, so a translator that kept the last index it saw would report 4
    // instead of 8.
    hi.cidx = 7;
    lo.cidx = 3;
    EXPECT_EQ(translate({hi, lo})->e.n_consts, 8u);
}

TEST(HwvpText, AConstantWriteIsNotTranslated) {
    Fields f = operands(1, 0);
    f.out_mask = 0xF;
    // Bank 0 sends the result to a constant instead of an output. The instruction before it is
    // translatable, yet the whole program is refused and neither variant keeps any text.
    f.out_bank = 0;
    const auto t = translate({operands(1, 0), f});
    EXPECT_EQ(t->e.state.load(), uint32_t{HWVP_FAILED});
    EXPECT_TRUE(t->e.text.empty());
    EXPECT_TRUE(t->e.ring_text.empty());
}

TEST(HwvpText, InputsAscendAndDecideTheRingVariant) {
    std::vector<Fields> prog;
    // Unsorted and with 5 twice: the program must end with three inputs in the order 1, 3, 5,
    // bound to TEXCOORD0 to 2 by rank.
    for (uint32_t n : {5u, 1u, 3u, 5u}) {
        Fields f = operands(1, 0);
        f.input = n;
        prog.push_back(f);
    }
    const auto t = translate(prog);
    EXPECT_EQ(t->e.n_inputs, 3u);
    EXPECT_NE(t->e.text.find("struct VI { float4 v1:TEXCOORD0; float4 v3:TEXCOORD1; float4 v5:TEXCOORD2; };\n"),
              std::string::npos);
    EXPECT_NE(t->e.text.find("  float4 v1 = vin.v1;\n  float4 v3 = vin.v3;\n  float4 v5 = vin.v5;\n"),
              std::string::npos);
    EXPECT_NE(t->e.text.find("cbuffer VPC : register(b2) { float4 c[192]; };\n#define CK(i) c[i]\n"),
              std::string::npos);
    // No "@@" may remain, since a leftover substitution marker would not be valid HLSL.
    EXPECT_EQ(t->e.text.find("@@"), std::string::npos);
    // The ring variant reads its constants from a buffer instead of the constant block. It first
    // fetches a start index for the vertex, so CK(5) becomes RING4[g_sb + 5]. The fetch has to
    // stand before the instructions that use CK.
    const std::string& ring = t->e.ring_text;
    EXPECT_NE(ring.find("Buffer<float4> RING4 : register(t14);\nBuffer<uint> RING1 : register(t15);\nstatic uint g_sb;\n"
                        "#define CK(i) RING4[g_sb + (uint)(i)]\nfloat4 kc("),
              std::string::npos);
    EXPECT_NE(ring.find("float4 v5:TEXCOORD2; uint pvid:SV_VertexID; uint cbase:CBASE; };\n"), std::string::npos);
    EXPECT_NE(ring.find("  o[3] = float4(1,1,1,1);\n  g_sb = RING1[vin.cbase + vin.pvid];\n  float4 v1"),
              std::string::npos);
    EXPECT_EQ(ring.find("@@"), std::string::npos);
    EXPECT_EQ(ring.find("VPC"), std::string::npos);

    Fields none = operands(1, 0);
    // With no operand reading an input, the input structure carries just the vertex number, since
    // an HLSL structure needs at least one member. No ring variant is made for such a program.
    none.kind[0] = 0;
    const auto u = translate({none});
    EXPECT_NE(u->e.text.find("struct VI { uint vid:SV_VertexID; };\n"), std::string::npos);
    EXPECT_TRUE(u->e.ring_text.empty());
}

TEST(HwvpText, TranslationStopsAfterTheFinalInstruction) {
    // Operation 9 emits min and operation 10 emits max, so the text shows which of the two
    // instructions were translated.
    Fields first = operands(9, 0), after = operands(10, 0);
    first.final_flag = 1;
    const std::string b = translate({first, after})->body();
    EXPECT_NE(b.find("min("), std::string::npos);
    EXPECT_EQ(b.find("max("), std::string::npos);
}

TEST(HwvpText, TheTextBeginsAndEndsAsTheRendererExpects) {
    const auto t = translate({operands(1, 0)});
    const std::string& s = t->e.text;
    // rfind with position 0 can match only at the very start, so this is a prefix test: the
    // viewport block comes first and the constant block follows directly.
    EXPECT_EQ(s.rfind("cbuffer VSC : register(b0) { float4 vp; };\ncbuffer VPC", 0), 0u);
    // The epilogue is compared from the end of the text, so an extra character after the closing
    // brace would fail too.
    const std::string tail =
        "  r.pos = float4(P.x * vp.x - P.w, P.w - P.y * vp.y, P.z * vp.z, P.w);\n"
        "  r.d0 = saturate(o[3]); r.d1 = saturate(o[4]); r.fog = float4(o[5].x, 0, 0, 0);\n"
        "  r.t0 = o[9]; r.t1 = o[10]; r.t2 = o[11]; r.t3 = o[12];\n  return r;\n}\n";
    ASSERT_GE(s.size(), tail.size());
    EXPECT_EQ(s.substr(s.size() - tail.size()), tail);
}

TEST(HwvpText, SubstitutionReplacesTheFirstMarkerOnly) {
    EXPECT_EQ(hwvp_subst("a@b@c", "@", "XY"), "aXYb@c");
    // Without a marker the text comes back unchanged.
    EXPECT_EQ(hwvp_subst("abc", "@", "XY"), "abc");
}

}  // namespace
