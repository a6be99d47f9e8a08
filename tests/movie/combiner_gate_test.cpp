// The movie device's translated programs through glslang's HLSL front end:
// register-combiner pixel shaders for a table of programs (dot products,
// multiplex, every input and output mapping and register, the final
// combiner, fog and alpha test) and random ones, and vertex programs for a
// table of operations and random valid programs (fixed seeds). Temporaries
// 13 to 15 name registers the text never declares: such a text is refused,
// as the host's compiler refuses it.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "movie/nv2a_combiners.h"
#include "movie/vsh_translator.h"
#include "support/hlsl_gate.h"
#include "hlsl_gate_fixture.h"
#include "vsh_encoder.h"

namespace VAVODO_TEST_FILE {

using vavodo_test::HlslGateShader;
using vavodo_test::hlsl_gate_refused;
using vsh_test::Insn;

constexpr uint32_t in(uint32_t reg, uint32_t alpha, uint32_t mapping) { return reg | alpha << 4 | mapping << 5; }
constexpr uint32_t word(uint32_t a, uint32_t b, uint32_t c, uint32_t d) { return a | b << 8 | c << 16 | d << 24; }

std::string combiner_text(uint32_t token, const uint32_t* rs) {
    std::vector<uint32_t> record(COMBINER_RECORD_WORDS);
    d3d8_combiners_build_record(token, rs, record.data());
    std::vector<char> buffer(COMBINER_TEXT_CAPACITY);
    const int n = d3d8_combiners_generate_hlsl(record.data(), buffer.data(), buffer.size());
    EXPECT_GT(n, 0);
    return n > 0 ? std::string(buffer.data(), static_cast<size_t>(n)) : std::string();
}

std::string vertex_text(const std::vector<Insn>& program) {
    const std::vector<uint32_t> words = vsh_test::flat(program);
    vsh_program p;
    d3d8_vsh_parse(words.data(), static_cast<uint32_t>(program.size()), &p);
    std::vector<char> buffer(VSH_TEXT_CAPACITY);
    const int n = d3d8_vsh_generate_hlsl(p, buffer.data(), buffer.size());
    EXPECT_GT(n, 0);
    return n > 0 ? std::string(buffer.data(), static_cast<size_t>(n)) : std::string();
}

class MovieShaderGate : public HlslGateTest {
protected:
    static void expect_all_accepted(const std::vector<HlslGateShader>& shaders) {
        for (const std::string& r : hlsl_gate_refused(shaders)) ADD_FAILURE() << r;
    }
};

TEST_F(MovieShaderGate, CombinerPrograms) {
    std::vector<HlslGateShader> s;
    auto add = [&](const std::string& name, uint32_t token, const uint32_t* rs) {
        s.push_back({name, "frag", "main", combiner_text(token, rs)});
    };
    {
        const uint32_t rs[256] = {};
        add("token 1, nothing set", 1, rs);
        add("eight stages, textures volume, cube, none, 2D", 0x00F32108, rs);
    }
    // Every input mapping and register (stages read 0 to 13: the final
    // combiner's registers are declared after them), each with and without
    // the alpha flag.
    for (uint32_t m = 0; m < 8; ++m)
        for (uint32_t alpha = 0; alpha < 2; ++alpha) {
            uint32_t rs[256] = {};
            for (uint32_t k = 0; k < 4; ++k) {
                rs[210 + k] = word(in(k, alpha, m), in(4 + k, alpha, m), in(8 + k, alpha, m), in((12 + k) % 14, alpha, m));
                rs[200 + k] = word(in(13 - k, alpha, m), in(9 - k, alpha, m), in(5 - k, alpha, m), in(k, alpha, m));
            }
            rs[208] = word(in(14, alpha, m), in(15, alpha, m), in(m, alpha, m), in(m + 8, alpha, m));
            rs[209] = word(in(13, alpha, m), in(12, alpha, m), in(m + 4, alpha, m), 0);
            add("input mapping " + std::to_string(m) + " alpha " + std::to_string(alpha), 0x00000004 | m << 8, rs);
        }
    // Every destination (1 to 13), dot products, multiplex, output mapping.
    for (uint32_t m = 0; m < 8; ++m) {
        uint32_t rs[256] = {};
        for (uint32_t k = 0; k < 8; ++k) {
            const uint32_t d = 1 + (k + m) % 13;
            rs[218 + k] = d | (1 + (d + 4) % 13) << 4 | (1 + (d + 8) % 13) << 8 | (m & 1) << 12 | (m & 2) << 12 |
                          (m & 4) << 12 | m << 15;
            rs[226 + k] = (1 + (d + 2) % 13) | d << 8 | (m & 4) << 12 | m << 15;
            rs[210 + k] = word(in(12, 0, 6), in(1, 1, 0), in(2, 0, 1), in(3, 1, 2));
            rs[200 + k] = word(in(12, 0, 6), in(8, 1, 0), in(13, 0, 1), in(4, 1, 2));
            rs[235 + k] = 0x80402010 + k;
        }
        rs[208] = word(in(14, 0, 0), in(15, 1, 0), in(1, 0, 6), in(2, 0, 7));
        rs[209] = word(in(12, 0, 0), in(13, 1, 1), in(14, 1, 0), 0);
        add("destinations, output mapping " + std::to_string(m), 0x00321008, rs);
    }
    // Random programs.
    std::mt19937 rng(112);
    auto r = [&](uint32_t n) { return static_cast<uint32_t>(rng() % n); };
    for (int p = 0; p < 120; ++p) {
        uint32_t rs[256] = {};
        auto input = [&](uint32_t regs) { return in(r(regs), r(2), r(8)); };
        for (uint32_t k = 0; k < 8; ++k) {
            rs[210 + k] = word(input(14), input(14), input(14), input(14));
            rs[200 + k] = word(input(14), input(14), input(14), input(14));
            rs[218 + k] = r(14) | r(14) << 4 | r(14) << 8 | r(8) << 12 | r(8) << 15;
            rs[226 + k] = r(14) | r(14) << 4 | r(14) << 8 | r(8) << 12 | r(8) << 15;
        }
        rs[208] = word(input(16), input(16), input(16), input(16));
        rs[209] = word(input(16), input(16), input(16), 0);
        const uint32_t token = r(16) | r(16) << 8 | r(16) << 12 | r(16) << 16 | r(16) << 20 | r(256) << 24;
        add("random combiners " + std::to_string(p), token, rs);
    }
    expect_all_accepted(s);
}

// Bit 0 of word 3 is both the last bit and the ILU address's low bit; bit
// 13 both the relative flag and the ILU temporary's bit 1: temporaries
// that agree with the flag and stay within R0 to R12.
constexpr uint32_t kTempsWithBit1[6] = {2, 3, 6, 7, 10, 11};
constexpr uint32_t kTempsWithoutBit1[7] = {0, 1, 4, 5, 8, 9, 12};

Insn valid_random(std::mt19937& rng, bool last) {
    auto r = [&](uint32_t n) { return static_cast<uint32_t>(rng() % n); };
    Insn i;
    i.mac = r(16);
    i.ilu = r(16);
    for (int k = 0; k < 3; ++k) {
        i.kind[k] = r(4);
        i.temp[k] = r(13);
        i.neg[k] = r(2);
        for (int c = 0; c < 4; ++c) i.swz[k][c] = r(4);
    }
    i.input = r(16);
    i.constant = r(256);
    i.relative = r(4) == 0;
    i.ilu_temp = i.relative ? kTempsWithBit1[r(6)] : kTempsWithoutBit1[r(7)];
    i.mac_out = r(16);
    i.mac_mask = r(16);
    i.mac_temp = r(13);
    i.ilu_out = last ? (r(8) * 2 + 1) : r(8) * 2;
    i.ilu_mask = r(16);
    i.last = last;
    return i;
}

TEST_F(MovieShaderGate, VertexPrograms) {
    std::vector<HlslGateShader> s;
    auto add = [&](const std::string& name, const std::vector<Insn>& program) {
        s.push_back({name, "vert", "main", vertex_text(program)});
    };
    // Every MAC operation with an ILU operation beside it, and every ILU
    // operation alone, on every output address.
    for (uint32_t row = 0; row < 24; ++row) {
        Insn i;
        i.mac = row < 16 ? row : 0;
        i.ilu = row < 16 ? row % 8 : row - 16;
        i.kind[0] = 2, i.kind[1] = 1, i.kind[2] = 0;
        i.temp[2] = 12;
        i.constant = 5;
        i.input = row % 16;
        i.relative = row % 3 == 0;
        i.swz[0][0] = 3, i.swz[2][0] = 1;
        i.neg[1] = row & 1;
        i.mac_mask = 0xF;
        i.mac_temp = row % 13;
        i.mac_out = row % 16;
        i.ilu_mask = 1 + row % 15;
        i.ilu_temp = i.relative ? kTempsWithBit1[row % 6] : kTempsWithoutBit1[row % 7];
        i.ilu_out = (row * 2) % 16;
        add("mac " + std::to_string(i.mac) + " ilu " + std::to_string(i.ilu), {i});
    }
    Insn no_inputs;  // no input read: an empty input structure
    no_inputs.mac = 1;
    no_inputs.kind[0] = 2;
    no_inputs.constant = 200;
    no_inputs.mac_mask = 0xF;
    no_inputs.mac_out = 0;
    add("no inputs", {no_inputs});
    Insn alias;  // temporary 12 is the position
    alias.mac = 4;
    alias.kind[1] = 1;
    alias.mac_mask = 0xF;
    alias.mac_temp = 12;
    Insn read_alias = alias;
    read_alias.kind[0] = 0;
    read_alias.temp[0] = 12;
    read_alias.mac_temp = 3;
    read_alias.mac_out = 9;
    add("temporary 12", {alias, read_alias});
    std::mt19937 rng(113);
    for (int p = 0; p < 150; ++p) {
        std::vector<Insn> program(1 + rng() % (p % 25 == 0 ? 24 : 8));
        for (size_t k = 0; k < program.size(); ++k) program[k] = valid_random(rng, k + 1 == program.size());
        add("random program " + std::to_string(p), program);
    }
    expect_all_accepted(s);
}

TEST_F(MovieShaderGate, UndeclaredTemporariesAreRefused) {
    std::vector<HlslGateShader> s;
    for (uint32_t t : {13u, 14u, 15u}) {
        Insn write;
        write.mac = 1;
        write.kind[0] = 1;
        write.mac_mask = 0xF;
        write.mac_temp = t;
        Insn read;
        read.mac = 1;
        read.temp[0] = t;
        read.mac_mask = 0xF;
        read.mac_out = 0;
        s.push_back({"writes R" + std::to_string(t), "vert", "main", vertex_text({write})});
        s.push_back({"reads R" + std::to_string(t), "vert", "main", vertex_text({read})});
    }
    EXPECT_EQ(hlsl_gate_refused(s).size(), s.size());
}

}  // namespace
