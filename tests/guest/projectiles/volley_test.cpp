// The scripted volley: the grid from the columns and rows (truncated), the
// spacing across the line of fire, the spread along it, esi kept.
#include <bit>
#include <vector>

#include "guest/projectiles/projectile_bench.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace projectile;

class ProjectileVolley : public ProjectileTest {
protected:
    void SetUp() override {
        ProjectileTest::SetUp();
        ImagePlanter().f32(0x0018AC34, 0.375f).f32(0x0018AC50, 2.0f);
        // The side vector (V.y, -V.x, 0) is checked with the zero at its image value.
        ImagePlanter::natural().f32(0x0018AC58, 0.0f);
        solve_ = std::make_unique<FakeFn>(0x000D6130, 0);
        solve_->args(2).body([this](const FakeCall& c) {
            esi_at_solve_ = c.esi;
            set_vec(c.ecx, 10.0f, 0.0f, 0.0f, 0.0f);
            g_eax = 0;
        });
        random_ = std::make_unique<FakeFn>(0x000F8980, 0);
        random_->body([](const FakeCall&) {
            g_eax = 0x1234;
            vavodo_fpush(0.625);
        });
        shot_ = std::make_unique<FakeFn>(0x000D45D0, 0);
        shot_->args(8).body([this](const FakeCall& c) {
            starts_.push_back({rdf(c.arg(1)), rdf(c.arg(1) + 4), rdf(c.arg(1) + 8), rdf(c.arg(1) + 12)});
            aims_.push_back({rdf(c.arg(2)), rdf(c.arg(2) + 4), rdf(c.arg(2) + 8), rdf(c.arg(2) + 12)});
        });
    }
    void TearDown() override {
        solve_.reset();
        random_.reset();
        shot_.reset();
        ProjectileTest::TearDown();
    }
    void volley(float columns, float rows) {
        const uint32_t o = heap(16), a = heap(16);
        set_vec(o, 1, 2, 3, 1);
        set_vec(a, 31, 2, 3, 1);
        starts_.clear();
        aims_.clear();
        shot_->calls.clear();
        g_esi = 0x5E5E5E5E;
        GuestCall(0x000D4790)
            .args({0x0A11, o, a, std::bit_cast<uint32_t>(2.5f), std::bit_cast<uint32_t>(9.5f),
                   std::bit_cast<uint32_t>(6.0f), std::bit_cast<uint32_t>(4.0f), std::bit_cast<uint32_t>(columns),
                   std::bit_cast<uint32_t>(rows), 13})
            .pops(0)
            .result(Result::None)
            .run();
        EXPECT_EQ(esi_at_solve_, o);
        EXPECT_EQ(g_esi, 0x5E5E5E5Eu);
    }
    std::unique_ptr<FakeFn> solve_, random_, shot_;
    uint32_t esi_at_solve_ = 0;
    std::vector<std::vector<float>> starts_, aims_;
};

TEST_F(ProjectileVolley, EmptyGridsFireNothing) {
    for (const auto& [c, r] : std::vector<std::pair<float, float>>{{0, 3}, {3, 0}, {0.9f, 3}, {3, 0.9f}, {-1, 3}, {3, -2}}) {
        volley(c, r);
        EXPECT_EQ(shot_->calls.size(), 0u) << c << " " << r;
    }
}

TEST_F(ProjectileVolley, OneShotAtTheGridOffsetsAndSpread) {
    volley(1.0f, 1.0f);
    ASSERT_EQ(shot_->calls.size(), 1u);
    // V = (10, 0, 0): side S = (0, -10, 0) scaled to the width 6, up U = S x V =
    // (0, 0, 100) scaled to the height 4; start O - U K - S K + N j, j = (0.625 - K) x 2.
    EXPECT_EQ(starts_[0], (std::vector<float>{1.5f, 4.25f, 1.5f, 1.0f}));
    EXPECT_EQ(aims_[0], (std::vector<float>{31.5f, 4.25f, 1.5f, 1.0f}));
    const FakeCall& c = shot_->calls[0];
    EXPECT_EQ(c.arg(0), 0x0A11u);
    EXPECT_EQ(c.arg(3), std::bit_cast<uint32_t>(2.5f));
    EXPECT_EQ(c.arg(4), std::bit_cast<uint32_t>(9.5f));
    EXPECT_EQ(c.arg(5), 13u);
    EXPECT_EQ(c.arg(6), 1u);
    EXPECT_EQ(c.arg(7), 0u);
}

TEST_F(ProjectileVolley, GridTruncatesAndSpacesRowsAndColumns) {
    volley(2.5f, 2.0f);
    ASSERT_EQ(shot_->calls.size(), 4u) << "2 columns of 2.5, 2 rows";
    // Columns step by S = (0, -6 / 2.5, 0); rows by U = (0, 0, 4 / 2).
    EXPECT_FLOAT_EQ(starts_[1][1] - starts_[0][1], -2.4f);
    EXPECT_EQ(starts_[1][2], starts_[0][2]);
    EXPECT_FLOAT_EQ(starts_[2][2] - starts_[0][2], 2.0f);
    EXPECT_EQ(starts_[2][1], starts_[0][1]);
    EXPECT_FLOAT_EQ(starts_[0][1], 2.0f + 0.375f * 2.5f * 2.4f);
    EXPECT_FLOAT_EQ(starts_[0][2], 3.0f - 0.375f * 2.0f * 2.0f);
}

}  // namespace
