// The recursive quarter decomposition and its two leaf routines.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "spectral_bench.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/unreached_entries.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

// Tests the order in which the recursive routines and their leaves call the stages and kernels.
// Fakes stand in for the callees and log each call as a block offset, a size and a table level;
// the tests compare this log, or parts of it, with lists built by hand. One test runs the real
// callees instead. The two bases and the table length turn raw register and argument values into
// those offsets, so the calls under test must pass the same constants that the fakes subtract.
constexpr uint32_t kA = 0x02300000, kW = 0x02100000, kNw = 4096;

// One call a fake saw: the callee, its block offset in floats from kA, and
// its size and table offset from the end (stages), or its level (kernels).
struct Seen {
    // Fields a callee does not receive are logged as 0: kernels have no size, and leaves have no
    // level.
    std::string what;
    uint32_t offset, size, level;
    bool operator==(const Seen&) const = default;
};

// Lets GoogleTest print a readable call list on a mismatch; it is found by argument-dependent
// lookup, so it must stay in the namespace of Seen.
std::ostream& operator<<(std::ostream& os, const Seen& s) {
    return os << s.what << "(" << s.offset << ", " << s.size << ", nw-" << s.level << ")";
}

class RecursiveDecomposition : public SpectralBench {
protected:
    // Fakes every callee in `faked`; records calls in order.
    void fake(const std::vector<std::pair<uint32_t, std::string>>& faked) {
        for (const auto& [address, name] : faked) {
            // The callee's address decides where its arguments are found. Kernels take the block
            // in eax and the level in ecx; stages take the block in eax and the size and level as
            // arguments.
            const bool kernel = address >= 0x00015FB0;
            const bool stage = address == 0x00015600 || address == 0x000159D0;
            fakes_.push_back(std::make_unique<FakeFn>(address, 0));
            // The body runs after this function has returned, so it holds its own copies of the
            // flags and the name. The two leaves differ in convention: the one named exactly
            // "leaf2" gets its size in eax and its block as argument 0, the other gets size and
            // block as arguments 0 and 1.
            fakes_.back()->args(4).body([this, kernel, stage, name = name](const FakeCall& c) {
                // The table address is turned back into a distance from the end: kW + 4 * (4096 -
                // 8) is logged as level 8.
                if (kernel)
                    seen_.push_back({name, (c.eax - kA) / 4, 0, kNw - (c.ecx - kW) / 4});
                else if (stage)
                    seen_.push_back({name, (c.eax - kA) / 4, c.arg(0), kNw - (c.arg(1) - kW) / 4});
                else if (name == "leaf2")
                    seen_.push_back({name, (c.arg(0) - kA) / 4, c.eax, 0});
                else
                    seen_.push_back({name, (c.arg(1) - kA) / 4, c.arg(0), 0});
                // Kept in step with seen_, so index i in both vectors is the same call.
                ras_.push_back(c.ra);
            });
        }
    }
    void fake_callees() {
        fake({{0x00015600, "first"},
              {0x000159D0, "second"},
              {0x00015FB0, "k16"},
              {0x00016560, "k16odd"},
              {0x00016BE0, "k8"},
              {0x00016DD0, "k8odd"}});
    }
    std::vector<Seen> seen_;
    std::vector<uint32_t> ras_;
    // Declared last and so destroyed first, while the vectors that the fake bodies write to still
    // exist.
    std::vector<std::unique_ptr<FakeFn>> fakes_;
};

// The four kernels of a 128-float group, 32 floats apart. The second quarter is odd in both kinds;
// the fourth is odd only in a group of the second kind.
std::vector<Seen> kernels16(uint32_t b, bool second) {
    return {{"k16", b, 0, 8}, {"k16odd", b + 32, 0, 32}, {"k16", b + 64, 0, 8},
            second ? Seen{"k16odd", b + 96, 0, 32} : Seen{"k16", b + 96, 0, 8}};
}
// The same pattern for a 64-float group, with kernels 16 floats apart and level 16 for both sorts.
std::vector<Seen> kernels8(uint32_t b, bool second) {
    return {{"k8", b, 0, 16}, {"k8odd", b + 16, 0, 16}, {"k8", b + 32, 0, 16},
            second ? Seen{"k8odd", b + 48, 0, 16} : Seen{"k8", b + 48, 0, 16}};
}
void append(std::vector<Seen>& to, const std::vector<Seen>& more) { to.insert(to.end(), more.begin(), more.end()); }

TEST_F(RecursiveDecomposition, FirstKindLeafOf512HasFourStagesAndSixteenKernels) {
    fake_callees();
    GuestCall(0x00014D60).args({512, kA, kNw, kW}).pops(0).run();
    std::vector<Seen> want;
    // Only the group at 128 is of the second kind. A first-kind stage has a level of half its
    // size, here 64, and a second-kind stage one equal to its size, 128.
    for (auto [offset, second] : {std::pair{0u, false}, {128u, true}, {256u, false}, {384u, false}}) {
        want.push_back({second ? "second" : "first", offset, 128, second ? 128u : 64u});
        append(want, kernels16(offset, second));
    }
    EXPECT_EQ(seen_, want);
    ASSERT_EQ(ras_.size(), 20u);
    // A jump pushes no return address, so this kernel sees the one the test's own call put on the
    // stack.
    EXPECT_EQ(ras_.back(), 0x00012345u) << "the sixteenth kernel is entered by a jump";
    for (size_t i = 0; i + 1 < ras_.size(); i++) EXPECT_NE(ras_[i], 0x00012345u) << i;
}

TEST_F(RecursiveDecomposition, SecondKindLeafHalvesItsPiece) {
    fake_callees();
    struct Case {
        uint32_t n;
        std::vector<Seen> want;
    } cases[2];
    cases[0].n = 512;
    // The order is not by address: the first-kind groups at 0 and n / 2 come before the
    // second-kind groups at n / 4 and 3n / 4.
    for (auto [offset, second] : {std::pair{0u, false}, {256u, false}, {128u, true}, {384u, true}}) {
        cases[0].want.push_back({second ? "second" : "first", offset, 128, second ? 128u : 64u});
        append(cases[0].want, kernels16(offset, second));
    }
    cases[1].n = 256;
    // At 256 floats the groups shrink to 64, which brings in the 8-point kernels instead of the
    // 16-point ones.
    for (auto [offset, second] : {std::pair{0u, false}, {128u, false}, {64u, true}, {192u, true}}) {
        cases[1].want.push_back({second ? "second" : "first", offset, 64, second ? 64u : 32u});
        append(cases[1].want, kernels8(offset, second));
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        // The fakes serve both cases and only append, so the logs are emptied before each run.
        seen_.clear();
        ras_.clear();
        GuestCall(0x00015160).eax(c.n).args({kA, kNw, kW}).pops(0).run();
        EXPECT_EQ(seen_, c.want);
        for (uint32_t ra : ras_) EXPECT_NE(ra, 0x00012345u) << "every call returns normally";
    }
}

// Above 512 floats the leaves run their large-size phase first: stages of
// 512 floats over the groups, then the 128-float groups with their kernels.
TEST_F(RecursiveDecomposition, LeavesAbove512RunTheLargeSizePhase) {
    fake_callees();
    GuestCall(0x00014D60).args({2048, kA, kNw, kW}).pops(0).run();
    std::vector<Seen> stages;
    for (const Seen& s : seen_)
        if (s.what == "first" || s.what == "second") stages.push_back(s);
    const std::vector<Seen> large = {
        {"first", 0, 512, 256}, {"second", 512, 512, 512}, {"first", 1024, 512, 256}, {"first", 1536, 512, 256}};
    // Stops the test before the iterator range below could run past the end of a shorter list.
    ASSERT_GE(stages.size(), 4u);
    EXPECT_EQ(std::vector<Seen>(stages.begin(), stages.begin() + 4), large);
    EXPECT_EQ(stages.size(), 4u + 16u) << "then sixteen 128-float groups";
    // 2048 / 128 gives 16 groups of one stage and four kernels each, 80 calls after the four large
    // stages.
    EXPECT_EQ(seen_.size(), 4u + 16u * 5u);
}

TEST_F(RecursiveDecomposition, RecursionsSplitAbove512) {
    // With the leaves faked too, their inner stages stay out of the log and only the recursion's
    // own calls are seen.
    fake({{0x00015600, "first"}, {0x000159D0, "second"}, {0x00014D60, "leaf1"}, {0x00015160, "leaf2"}});
    // 512 floats: one middle stage of the piece's kind, then its leaf.
    GuestCall(0x00014C20).args({512, kA, kNw, kW}).pops(0).run();
    EXPECT_EQ(seen_, (std::vector<Seen>{{"first", 0, 512, 256}, {"leaf1", 0, 512, 0}}));
    seen_.clear();
    GuestCall(0x00014CC0).args({512, kA, kNw, kW}).pops(0).run();
    EXPECT_EQ(seen_, (std::vector<Seen>{{"second", 0, 512, 512}, {"leaf2", 0, 512, 0}}));
    // 2048: quarters 0 and 2 of the first kind, 1 of the second, 3 looped.
    seen_.clear();
    GuestCall(0x00014C20).args({2048, kA, kNw, kW}).pops(0).run();
    // One stage covers the whole piece, then each 512-float quarter repeats the stage and leaf
    // pair seen above, in address order.
    EXPECT_EQ(seen_, (std::vector<Seen>{{"first", 0, 2048, 1024},
                                        {"first", 0, 512, 256},
                                        {"leaf1", 0, 512, 0},
                                        {"second", 512, 512, 512},
                                        {"leaf2", 512, 512, 0},
                                        {"first", 1024, 512, 256},
                                        {"leaf1", 1024, 512, 0},
                                        {"first", 1536, 512, 256},
                                        {"leaf1", 1536, 512, 0}}));
    seen_.clear();
    GuestCall(0x00014CC0).args({2048, kA, kNw, kW}).pops(0).run();
    EXPECT_EQ(seen_.front(), (Seen{"second", 0, 2048, 2048}));
    EXPECT_EQ(seen_.back(), (Seen{"leaf2", 1536, 512, 0})) << "the fourth quarter keeps the second kind";
}

// With the real callees every routine keeps the registers and the stack
// (the checked call), and touches nothing outside its piece (the guards).
TEST_F(RecursiveDecomposition, RealCalleesKeepRegistersAndStack) {
    // The largest level seen above is 2048, for the second kind at 2048 floats, so it fits in a
    // table of 4096.
    const uint32_t w = twiddle_table(kNw);
    struct Case {
        uint32_t routine, n;
    } cases[] = {{0x00014C20, 2048}, {0x00014CC0, 2048}, {0x00014D60, 512}, {0x00015160, 512}, {0x00015160, 256}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.routine << std::dec << " " << c.n);
        const uint32_t a = area(c.n);
        for (uint32_t f = 0; f < c.n; f++) wrf(a + 4 * f, static_cast<float>(f % 7) - 3.0f);
        // This leaf takes its size in eax; the other three routines take it as their first
        // argument.
        if (c.routine == 0x00015160)
            GuestCall(c.routine).eax(c.n).args({a, kNw, w}).pops(0).run();
        else
            GuestCall(c.routine).args({c.n, a, kNw, w}).pops(0).run();
    }
}

class RecursiveDecompositionDeathTest : public SpectralBench {};

TEST_F(RecursiveDecompositionDeathTest, InnerEntriesAreUnreached) {
    // These addresses lie between the starts of the two recursions and the two leaves, or after
    // the second leaf's start and before the first stage at 0x00015600.
    expect_unreached({0x00014C57, 0x00014C81, 0x00014CF4, 0x00014CF8, 0x00014E86, 0x00014E90, 0x00014EF0,
                      0x0001502A, 0x0001513B, 0x00015180, 0x00015190, 0x00015241, 0x0001525F, 0x00015270,
                      0x000152A7});
}

}  // namespace
}  // namespace vavodo_test
