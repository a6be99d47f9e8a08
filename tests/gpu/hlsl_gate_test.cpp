// Every HLSL text the back end can produce goes through glslang's HLSL front
// end: the built-in entry points, both variants of translated vertex programs
// and the specialised combiner shaders, for tables of cases and random
// programs. This checks syntax and types (not what the Windows compiler
// accepts). A deliberately broken text shows the gate bites.
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "combiner_keys.h"
#include "gpu/hlsl_builtin.h"
#include "gpu/hwps.h"
#include "gpu/hwvp.h"
#include "support/hlsl_gate.h"
#include "vp_translate.h"

namespace VAVODO_TEST_FILE {

using vp_test::Fields;
using Shader = vavodo_test::HlslGateShader;
using vavodo_test::hlsl_gate_refused;

void add_program(std::vector<Shader>* out, const std::string& name, std::vector<Fields> prog) {
    hwvp_entry e{};
    vp_test::translate_fields(std::move(prog), &e);
    ASSERT_FALSE(e.text.empty()) << name;
    out->push_back({name + " plain", "vert", "vs_hw", e.text});
    if (!e.ring_text.empty()) out->push_back({name + " ring", "vert", "vs_hw", e.ring_text});
}

Fields random_instruction(std::mt19937& rng) {
    auto r = [&](uint32_t n) { return static_cast<uint32_t>(rng() % n); };
    Fields f;
    f.mac = r(16);
    f.ilu = r(8);
    f.mac_mask = r(16);
    f.out_reg = r(16);
    f.ilu_mask = r(16);
    f.out_mask = r(16);
    f.out_bank = 1;  // no constant writes: those are never translated
    f.out_addr = r(16);
    f.out_ilu = r(2);
    for (int k = 0; k < 3; k++) {
        f.kind[k] = r(4);
        f.reg[k] = r(16);
        f.neg[k] = r(2);
        for (int c = 0; c < 4; c++) f.swz[k][c] = r(4);
    }
    f.input = r(16);
    f.cidx = r(256);
    f.rel = r(8) == 0;
    return f;
}

ps_key random_key(std::mt19937& rng) {
    auto r = [&](uint32_t n) { return static_cast<int32_t>(rng() % n); };
    ps_key k{};
    k.misc[3] = r(4) != 0;
    if (k.misc[3])
        combiner_keys::random_combiners(rng, [&] { return r(16); }, 2, &k);
    else
        k.tex0 = r(2);
    static const int32_t kFog[] = {0x800, 0x801, 0x802, 0x803, 0x804, 0x2601};
    k.fog_on = r(2);
    k.fog_mode = kFog[r(6)];
    static const int32_t kModes[] = {0, 1, 2, 3, 4, 9, 17};
    for (int t = 0; t < 4; t++) {
        k.smode[t] = kModes[r(7)];
        k.sflags[t] = r(16);
        k.sdot[t] = r(2) ? 0 : (r(2) ? 3 : 1);
        k.sinp[t] = r(3);
    }
    k.atest_on = r(2);
    k.atest_func = k.atest_on ? r(9) : 0;
    return k;
}

class HlslGate : public testing::Test {
protected:
    void SetUp() override {
#ifdef _WIN32
        GTEST_SKIP() << "the glslang gate runs on the Linux tier";
#endif
    }
    static void expect_all_accepted(const std::vector<Shader>& shaders) {
        for (const std::string& r : hlsl_gate_refused(shaders)) ADD_FAILURE() << r;
    }
};

TEST_F(HlslGate, BuiltInEntryPoints) {
    std::vector<Shader> s;
    for (const hlsl_entry& e : hlsl_entries())
        s.push_back({e.name, e.name[0] == 'v' ? "vert" : "frag", e.name, hlsl_text_of(e.name)});
    expect_all_accepted(s);
}

// The broken text beside the same text whole, in one call: the swizzle alone
// decides, so a gate that refuses for another reason (no compiler, a wrong
// stage or entry) fails here.
TEST_F(HlslGate, ABrokenTextIsRefused) {
    const std::string whole = hlsl_text_of("ps_copy");
    std::string text = whole;
    text.replace(text.find("tx0.Sample(sm0, i.uv)"), 21, "tx0.Sample(sm0, i.uv).xyzq");
    const std::vector<std::string> refused =
        hlsl_gate_refused({{"whole", "frag", "ps_copy", whole}, {"bad swizzle", "frag", "ps_copy", text}});
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].rfind("bad swizzle: ", 0), 0u) << refused[0];
}

TEST_F(HlslGate, TranslatedVertexPrograms) {
    std::vector<Shader> s;
    // Every MAC operation (with an ILU operation beside it) and every ILU operation alone.
    for (uint32_t row = 0; row < 24; row++) {
        const uint32_t mac = row < 16 ? row : 0, ilu = row < 16 ? row % 8 : row - 16;
        Fields f;
        f.mac = mac;
        f.ilu = ilu;
        f.kind[0] = 2;
        f.kind[1] = 3;
        f.kind[2] = 1;
        f.reg[2] = 12;
        f.cidx = 5;
        f.rel = (mac + ilu) % 5 == 0;
        f.mac_mask = 0xF;
        f.ilu_mask = 0x9;
        f.out_mask = 0x6;
        f.out_addr = mac % 13;
        f.out_ilu = ilu & 1;
        add_program(&s, "mac " + std::to_string(mac) + " ilu " + std::to_string(ilu), {f});
    }
    Fields none;  // no inputs: the vertex id is the only input
    none.mac = 1;
    none.kind[0] = 3;
    none.cidx = 200;
    none.out_mask = 0xF;
    add_program(&s, "no inputs", {none});
    std::mt19937 rng(28);
    for (int p = 0; p < 200; p++) {
        std::vector<Fields> prog(1 + rng() % (p % 20 == 0 ? 136 : 12));
        for (Fields& f : prog) f = random_instruction(rng);
        add_program(&s, "random program " + std::to_string(p), prog);
    }
    expect_all_accepted(s);
}

TEST_F(HlslGate, SpecialisedCombinerShaders) {
    std::vector<Shader> s;
    auto add = [&](const std::string& name, const ps_key& k) { s.push_back({name, "frag", "ps_spec", ps_spec(k)}); };
    ps_key plain{};
    add("no combiners", plain);
    plain.tex0 = 1;
    add("texture 0 times diffuse", plain);
    for (int32_t op = 0; op < 8; op++)
        for (int32_t flags = 0; flags < 16; flags += 3)
            add("ops " + std::to_string(op) + " flags " + std::to_string(flags), combiner_keys::two_stages(op, flags));
    for (int32_t mode : {0, 1, 2, 4, 9, 17})
        for (int32_t flags : {0, 1, 3, 7, 11, 15})
            for (int32_t dot : {0, 1, 3}) {
                ps_key k{};
                for (int t = 0; t < 4; t++) {
                    k.smode[t] = mode;
                    k.sflags[t] = flags;
                    k.sdot[t] = dot;
                    k.sinp[t] = t % 3;
                }
                add("stages " + std::to_string(mode) + "/" + std::to_string(flags) + "/" + std::to_string(dot), k);
            }
    for (int32_t fog : {0x800, 0x801, 0x802, 0x803, 0x804, 0x2601})
        for (int32_t func = 0; func < 9; func++) {
            ps_key k{};
            k.fog_on = 1;
            k.fog_mode = fog;
            k.atest_on = 1;
            k.atest_func = func;
            add("fog " + std::to_string(fog) + " alpha " + std::to_string(func), k);
        }
    std::mt19937 rng(1152);
    for (int p = 0; p < 200; p++) add("random combiners " + std::to_string(p), random_key(rng));
    expect_all_accepted(s);
}

}  // namespace
