// The kernels' packed paths against the scalar one: the same bits in every
// float of the array and in the registers they leave, with two lanes and
// with four (where the processor runs AVX), over loop counts that leave
// every remainder; and the scalar results where the array wraps the 4 GB
// window or holds a table or constant the loop reads.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "guest/spectral/packed_lanes.h"
#include "platform/cpu_features.h"
#include "platform/memory.h"
#include "spectral_bench.h"
#include "support/page_zero.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

using spectral::Lanes;

// The paths this processor runs, the scalar one first.
std::vector<Lanes> paths() {
    std::vector<Lanes> p{Lanes::Scalar, Lanes::Two};
    if (spectral::widest_lanes() == Lanes::Four) p.push_back(Lanes::Four);
    return p;
}

const char* name(Lanes path) {
    return path == Lanes::Scalar ? "scalar" : path == Lanes::Two ? "two lanes" : "four lanes";
}

// A kernel call: the array, its size, the table (or the cosines) and a
// count for the real passes.
struct Call {
    const char* kernel;
    bool real_pass;
    std::function<void(uint32_t a, uint32_t n, uint32_t table, uint32_t count)> run;
    uint32_t floats = 0;  // the floats it works on, if not n
};

// Words of guest memory a test compares.
struct Region {
    uint32_t from, words;
};

class PackedLanes : public SpectralBench {
protected:
    void SetUp() override {
        SpectralBench::SetUp();
        plant(kSpectralOdd);
    }
    void TearDown() override {
        spectral::use_lanes(spectral::widest_lanes());
        SpectralBench::TearDown();
    }

    static std::vector<Call> calls() {
        return {
            {"real post-pass", true,
             [](uint32_t a, uint32_t n, uint32_t c, uint32_t nc) {
                 g_eax = c;
                 g_esi = a;
                 call_direct(sub_00017140, {n, nc});
             }},
            {"real pre-pass", true,
             [](uint32_t a, uint32_t n, uint32_t c, uint32_t nc) {
                 g_eax = c;
                 g_esi = a;
                 call_direct(sub_00017200, {n, nc});
             }},
            {"forward first stage", false,
             [](uint32_t a, uint32_t n, uint32_t w, uint32_t) {
                 g_eax = a;
                 g_ecx = n;
                 call_direct(sub_00013B40, {w});
             }},
            {"backward first stage", false,
             [](uint32_t a, uint32_t n, uint32_t w, uint32_t) {
                 g_eax = a;
                 g_ecx = n;
                 call_direct(sub_000143A0, {w});
             }},
            {"first kind of middle stage", false,
             [](uint32_t a, uint32_t n, uint32_t w, uint32_t) {
                 g_eax = a;
                 call_direct(sub_00015600, {n, w});
             }},
            {"second kind of middle stage", false,
             [](uint32_t a, uint32_t n, uint32_t w, uint32_t) {
                 g_eax = a;
                 call_direct(sub_000159D0, {n, w});
             }},
            {"conjugating bit reversal", false,
             [](uint32_t a, uint32_t n, uint32_t scratch, uint32_t) {
                 g_eax = a;
                 g_ecx = n;
                 call_direct(sub_00013060, {scratch});
             }},
            {"16-point plain kernel", false,
             [](uint32_t a, uint32_t, uint32_t w, uint32_t) {
                 g_eax = a;
                 g_ecx = w;
                 call_direct(sub_00015FB0, {});
             },
             32},
            {"16-point odd kernel", false,
             [](uint32_t a, uint32_t, uint32_t w, uint32_t) {
                 g_eax = a;
                 g_ecx = w;
                 call_direct(sub_00016560, {});
             },
             32},
            {"8-point odd kernel", false,
             [](uint32_t a, uint32_t, uint32_t w, uint32_t) {
                 g_eax = a;
                 g_ecx = w;
                 call_direct(sub_00016DD0, {});
             },
             16},
            {"8-point plain kernel", false,
             [](uint32_t a, uint32_t, uint32_t w, uint32_t) {
                 g_eax = a;
                 g_ecx = w;
                 call_direct(sub_00016BE0, {});
             },
             16},
        };
    }

    // Floats of mixed sizes and signs, none repeating.
    static void fill(uint32_t at, uint32_t floats, uint32_t seed) {
        uint32_t x = 0x9E3779B9u * (seed + 1);
        for (uint32_t i = 0; i < floats; i++) {
            x = x * 1664525u + 1013904223u;
            const float unit = static_cast<float>(x >> 8) / 16777216.0f - 0.5f;
            wrf(at + 4 * i, unit * (i % 5 == 0 ? 1000.0f : 1.0f) + 0.001f * static_cast<float>(i));
        }
    }
    static std::vector<uint32_t> words(uint32_t at, uint32_t count) {
        std::vector<uint32_t> v(count);
        for (uint32_t i = 0; i < count; i++) v[i] = rd32(at + 4 * i);
        return v;
    }
    static void put_words(uint32_t at, const std::vector<uint32_t>& v) {
        for (uint32_t i = 0; i < v.size(); i++) wr32(at + 4 * i, v[i]);
    }

    // Runs the call on each path from the same memory (the regions, which
    // hold the array and the table) and expects the scalar path's words and
    // eax, ecx, edx.
    void expect_paths_agree(const Call& call, uint32_t a, uint32_t n, uint32_t table, uint32_t count,
                            const std::vector<Region>& regions) {
        std::vector<std::vector<uint32_t>> start, want;
        for (const Region& r : regions) start.push_back(words(r.from, r.words));
        uint32_t want_regs[3] = {};
        for (Lanes path : paths()) {
            SCOPED_TRACE(name(path));
            spectral::use_lanes(path);
            for (size_t k = 0; k < regions.size(); k++) put_words(regions[k].from, start[k]);
            call.run(a, n, table, count);
            const uint32_t regs[3] = {g_eax, g_ecx, g_edx};
            for (size_t k = 0; k < regions.size(); k++) {
                const std::vector<uint32_t> got = words(regions[k].from, regions[k].words);
                if (path == Lanes::Scalar) {
                    want.push_back(got);
                    continue;
                }
                for (uint32_t i = 0; i < got.size(); i++) ASSERT_EQ(got[i], want[k][i]) << "region " << k << " word " << i;
            }
            if (path == Lanes::Scalar) {
                EXPECT_NE(want, start) << "the call changed nothing";
                for (int r = 0; r < 3; r++) want_regs[r] = regs[r];
                continue;
            }
            for (int r = 0; r < 3; r++) EXPECT_EQ(regs[r], want_regs[r]) << "register " << r;
        }
    }
};

TEST_F(PackedLanes, EveryPathLeavesTheScalarBits) {
    struct Size {
        uint32_t n, count;
    };
    // Loop counts 1 … 15 (remainders 0 to 3 of four lanes); for the real
    // passes the cosine step 1 and 4.
    const std::vector<Size> real = {{8, 2}, {12, 3}, {16, 4}, {20, 5}, {64, 16}, {64, 64}, {40, 40}};
    const std::vector<Size> stages = {{32, 0}, {40, 0}, {64, 0}, {96, 0}, {128, 0}, {160, 0}, {256, 0}};
    for (const Call& call : calls()) {
        const bool pass = call.real_pass;
        for (const Size& s : pass ? real : stages) {
            SCOPED_TRACE(testing::Message() << call.kernel << ", n " << s.n << " count " << s.count);
            const uint32_t table_floats = pass ? s.count + 1 : s.n;
            const uint32_t a = area(s.n + table_floats), table = a + 4 * s.n;
            fill(a, s.n, s.n);
            fill(table, table_floats, s.n + 7);
            expect_paths_agree(call, a, s.n, table, s.count, {{a, s.n + table_floats}});
        }
    }
}

// The array at the top of the window, running on into page 0: the guest's
// addresses wrap, so every path takes the scalar loop.
TEST_F(PackedLanes, AnArrayThatWrapsTheWindowGetsTheScalarResults) {
    if (plat_page_size() > 0x1000) GTEST_SKIP() << "host pages larger than the guest's";
    const uint32_t top = 0xFFFFF000u;
    ASSERT_TRUE(plat_commit_fixed(vavodo_host(top), 0x1000));
    {
        PageZeroMapped page_zero;
        const uint32_t n = 128, table = area(n);
        for (const Call& call : calls()) {
            SCOPED_TRACE(call.kernel);
            // The upper half at the top, the lower in page 0.
            const uint32_t half = (call.floats ? call.floats : n) / 2, a = 0u - 4 * half;
            fill(a, half, 3);
            fill(0, half, 4);
            fill(table, n, 5);
            expect_paths_agree(call, a, n, table, call.real_pass ? n / 4 : 0, {{a, half}, {0, half}});
        }
    }
    plat_unmap_fixed(vavodo_host(top), 0x1000);
}

// The table inside the array (and, for the real passes, the constant ½):
// a store of one iteration changes what a later one reads, so every path
// takes the scalar loop, each iteration reading what the ones before stored.
TEST_F(PackedLanes, AnArrayOverTheTableOrTheConstantGetsTheScalarResults) {
    const uint32_t n = 128;
    for (const Call& call : calls()) {
        SCOPED_TRACE(call.kernel);
        const uint32_t a = area(n);
        fill(a, n, 11);
        // The table over floats 96 … 127 of the array (the real passes'
        // cosines), or from float 20 on (the twiddles the stages read: their
        // second iteration's are where the first stores).
        const uint32_t table = a + 4 * (call.real_pass ? 96 : 20);
        expect_paths_agree(call, a, n, table, call.real_pass ? n / 4 : 0, {{a, n}});
        if (call.real_pass) {
            SCOPED_TRACE("the array over the constant");
            const uint32_t over = spectral::SpecHalfF - 4 * 20, cosines = area(n / 4 + 1);
            fill(over, n, 12);
            fill(cosines, n / 4 + 1, 13);
            expect_paths_agree(call, over, n, cosines, n / 4, {{over, n}});
        }
    }
}

TEST_F(PackedLanes, TheWidestPathIsTheProcessorsAndUseLanesChoosesAnother) {
    EXPECT_EQ(spectral::widest_lanes(), plat_cpu_has_avx() ? Lanes::Four : Lanes::Two);
    EXPECT_EQ(spectral::lanes(), spectral::widest_lanes());
    spectral::use_lanes(Lanes::Scalar);
    EXPECT_EQ(spectral::lanes(), Lanes::Scalar);
}

}  // namespace
}  // namespace vavodo_test
