// The targeting mask (refusals, distance and direction, the far-target path
// distance, the preferred-target modes, the held target, the stage chain in
// its order) and the AimContext build (record words, view heading wrap, the
// nearest marked candidate with the one distance word, the real offer).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "guest/targeting/aim_table.h"
#include "guest/targeting/targeting_bench.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Base of the table that both the mask and the build receive in ecx. These tests use the aimer
// list at its start, candidate pointers from +0x100 with their count at +0x344, the aimer's
// position at +0x448 and the mode flags at +0x458.
constexpr uint32_t kTable = 0x00411510;
constexpr uint32_t kZero = 0x0018AC58, kRefused = 0x00170334, kHeld = 0x0017220C;
// The four scores differ from one another and from the plain base score 1.0, so a returned number
// tells which branch produced it. They are exact in binary, which lets EXPECT_EQ compare a float
// constant with the x87 double.
constexpr float kRefusedScore = 0.4375f, kHeldScore = 2.75f, kOneValue = 1.25f, kZeroValue = 0.0625f;

// Calls the mask for aimer a_ and candidate c_ with its helpers faked. The default geometry puts
// the aimer at the origin and the aim point at (3, 4, 0), so the distance is 5. The direction is
// scaled by the planted 1.25 rather than 1, giving u = (0.75, 1.0), and its dot product with the
// facing (0.5, 0.25) is 0.625.
class TargetingMask : public TargetingBench {
protected:
    void SetUp() override {
        TargetingBench::SetUp();
        ImagePlanter()
            .f32(targeting::kOne, kOneValue)
            .f32(kZero, kZeroValue)
            .f32(kRefused, kRefusedScore)
            .f32(kHeld, kHeldScore)
            .f64(0x0018AC48, 0.5)
            .f32(0x00172214, 40.5f)
            .f32(0x00172218, 2.0f)
            .f64(0x00170638, 0.75);
        a_ = actor();
        c_ = actor();
        // The aimer's kind code picks the bit tested in the candidate's role mask. Code 3 and mask
        // 1 << 3 must agree, or the mask refuses the pair before it scores anything.
        wr32(a_ + game_object::kKindCode, 3);
        wr32(c_ + ActorField::kRoleMask, 1u << 3);
        // Far beyond the default distance of 5, so the path distance stays out of play until a
        // test lowers this range.
        wrf(a_ + ActorField::kAimingRange, 100.0f);
        for (uint32_t k = 0; k < 4; k++) wrf(kTable + 0x448 + 4 * k, k == 3 ? 1.0f : 0.0f);
        point_at(3, 4, 0);
        dist_ = heap(4);
        word_ = heap(4);
        facing_ = heap(16);
        view_ = heap(16);
        wrf(facing_, 0.5f);
        wrf(facing_ + 4, 0.25f);
        fakes_ = std::make_unique<Fakes>();
        fakes_->point.body([this](const FakeCall&) { g_eax = aim_point_; });
        // The slot is filled for c_ alone: the aim point is asked of the candidate, not of the
        // aimer.
        FakeVtable(rd32(c_)).slot(0x24, fakes_->point);
        fakes_->word.body([this](const FakeCall&) { g_eax = word; });
        // The answer is in the low byte only. The upper bytes are set in both cases, so a caller
        // that tested the whole of eax would take "no" for "yes".
        fakes_->holds.body([this](const FakeCall&) { g_eax = holds ? 0xFFFFFF01u : 0xFFFFFF00u; });
        // Takes its float on the stack, pops nothing and returns on the x87 stack, so the argument
        // count has to be given separately from the pops.
        fakes_->abs.args(1).body([](const FakeCall& c) { vavodo_fpush(std::fabs(std::bit_cast<float>(c.arg(0)))); });
        // 7.5 cannot be mistaken for the straight distance of 5, so the distance word shows which
        // measure was used.
        fakes_->path.body([](const FakeCall&) { vavodo_fpush(7.5); });
    }
    // Takes a fresh block on each call. The point fake reads aim_point_ when it is called, so a
    // test may move the point after SetUp.
    void point_at(float x, float y, float z) {
        aim_point_ = heap(16);
        wrf(aim_point_, x);
        wrf(aim_point_ + 4, y);
        wrf(aim_point_ + 8, z);
        wrf(aim_point_ + 12, 1.0f);
    }
    // Replaces the whole flag word. Bits from an earlier mode do not survive, so a test must pass
    // the full combination it wants.
    void mode(uint32_t flags) { wr32(kTable + 0x458, flags); }
    // Six stack arguments, 24 bytes popped by the callee, with the score returned in st0. The
    // distance and the aim word come back through dist_ and word_.
    double mask() {
        return GuestCall(0x000599C0)
            .ecx(kTable)
            .args({a_, c_, dist_, word_, facing_, view_})
            .pops(24)
            .result(Result::X87)
            .run()
            .st0;
    }
    struct Fakes {
        FakeFn point{0, 0}, word{0x00058DD0, 16}, holds{0x00056140, 4}, abs{0x0003C3E0, 0}, path{0x00081820, 4};
    };
    // Apart from the two actors these are guest addresses: dist_ and word_ are cells the mask
    // writes, facing_ and view_ are vectors it reads.
    uint32_t a_ = 0, c_ = 0, aim_point_ = 0, dist_ = 0, word_ = 0, facing_ = 0, view_ = 0;
    // The fake's answer, not to be confused with word_, the cell the mask writes. Nonzero by
    // default, because 0 ends the scoring before the stages.
    uint32_t word = 2;
    bool holds = false;
    std::unique_ptr<Fakes> fakes_;
};

// Each row changes one condition around an accepted pair. The neighbouring role and flag bits are
// there to catch a test of the wrong bit; role 35 uses bit 3 because the shift count wraps at 32
// (35 - 32 = 3).
TEST_F(TargetingMask, Refusals) {
    const struct {
        const char* what;
        uint32_t role, role_mask, flags110, flags49c, map_a, map_c;
        bool self, refused;
    } cases[] = {
        {"role bit set", 3, 1u << 3, 0, 0, 0, 0, false, false},
        {"role 35 is bit 3", 35, 1u << 3, 0, 0, 0, 0, false, false},
        {"the bit below", 3, 1u << 2, 0, 0, 0, 0, false, true},
        {"the bit above", 3, 1u << 4, 0, 0, 0, 0, false, true},
        {"not targetable", 3, 1u << 3, 0x2, 0, 0, 0, false, true},
        {"flag 0x1", 3, 1u << 3, 0x1, 0, 0, 0, false, false},
        {"flag 0x4", 3, 1u << 3, 0x4, 0, 0, 0, false, false},
        {"itself", 3, 1u << 3, 0, 0, 0, 0, true, true},
        {"bound to its map, another map", 3, 1u << 3, 0, 0x200, 1, 2, false, true},
        {"bound to its map, the same map", 3, 1u << 3, 0, 0x200, 2, 2, false, false},
        {"flag 0x100, another map", 3, 1u << 3, 0, 0x100, 1, 2, false, false},
        {"flag 0x400, another map", 3, 1u << 3, 0, 0x400, 1, 2, false, false},
    };
    // This mode settles the score without the stage chain, so no stage needs a fake here. An
    // accepted pair then leaves aim word 1.
    mode(0x800);
    for (const auto& c : cases) {
        // For the "itself" row the role mask and flags go to the aimer, so that identity is the
        // one reason left to refuse.
        const uint32_t cand = c.self ? a_ : c_;
        wr32(a_ + game_object::kKindCode, c.role);
        wr32(cand + ActorField::kRoleMask, c.role_mask);
        wr32(cand + game_object::kFlags, c.flags110);
        wr32(a_ + ActorField::kFlags49C, c.flags49c);
        wr32(a_ + ActorField::kMapIndex, c.map_a);
        wr32(c_ + ActorField::kMapIndex, c.map_c);
        // Sentinels that no accepted pair would leave behind. They show that a refusal clears the
        // aim word but does not write the distance, which the build's nearest-candidate choice
        // depends on.
        wrf(dist_, -99.0f);
        wr32(word_, 0x77);
        const double s = GuestCall(0x000599C0)
                             .ecx(kTable)
                             .args({a_, cand, dist_, word_, facing_, view_})
                             .pops(24)
                             .result(Result::X87)
                             .run()
                             .st0;
        if (c.refused) {
            EXPECT_EQ(s, kRefusedScore) << c.what;
            EXPECT_EQ(rd32(word_), 0u) << c.what;
            EXPECT_EQ(rdf(dist_), -99.0f) << c.what << ": the distance untouched";
        } else {
            EXPECT_EQ(rd32(word_), 1u) << c.what;
            EXPECT_EQ(rdf(dist_), 5.0f) << c.what;
        }
    }
}

// The rows fix the precedence: 0x800 wins over the other bits, a preferred actor that is set shuts
// out the player, and without one the player is taken. The preferred candidate counts with role 7
// but not with role 6.
TEST_F(TargetingMask, PreferredModes) {
    const uint32_t other = actor();
    const struct {
        const char* what;
        uint32_t mode;
        bool c_is_player;
        uint32_t preferred;  // 0 none, 1 C, 2 another
        uint32_t role;
        float score;
        bool sets_hold;
    } cases[] = {
        {"player only, the player", 0x800, true, 0, 0, kOneValue, false},
        {"player only, another", 0x800, false, 0, 0, kZeroValue, false},
        {"player only over the others", 0x800 | 0x1000 | 0x2000 | 0x1, false, 0, 0, kZeroValue, false},
        {"preferred A, none set, the player", 0x1000, true, 0, 0, kOneValue, true},
        {"preferred A, none set, another", 0x1000, false, 0, 0, kZeroValue, true},
        {"preferred A, C of role 7", 0x1000, false, 1, 7, kOneValue, true},
        {"preferred A, C of role 6", 0x1000, false, 1, 6, kZeroValue, true},
        {"preferred A, another set, the player", 0x1000, true, 2, 7, kZeroValue, true},
        {"preferred B, C of role 7", 0x2000, false, 1, 7, kOneValue, false},
        {"preferred B, none set, the player", 0x2000, true, 0, 0, kOneValue, false},
    };
    for (const auto& c : cases) {
        // Reset for each row because mode 0x1000 adds 0x8000 to the aimer's flags. The 0x10
        // already there must survive, hence 0x8010 below.
        wr32(a_ + game_object::kFlags, 0x10);
        wr32(targeting::kPlayer, c.c_is_player ? c_ : player());
        const uint32_t set = c.preferred == 1 ? c_ : c.preferred == 2 ? other : 0;
        // Mode 0x1000 reads the first preferred word, 0x2000 the second; the
        // other holds a decoy.
        wr32(targeting::kMaskWord, c.mode == 0x2000 ? c_ : set);
        // The decoy is the opposite word. In a 0x1000 row with nothing preferred, for example,
        // this one holds c_, so reading the wrong word would change the score or the reason for
        // it.
        wr32(targeting::kMaskBits, c.mode == 0x2000 ? set : c_);
        wr32(c_ + game_object::kKindCode, c.role);
        mode(c.mode);
        EXPECT_EQ(mask(), c.score) << c.what;
        EXPECT_EQ(rd32(word_), 1u) << c.what;
        EXPECT_EQ(rd32(a_ + game_object::kFlags), c.sets_hold ? 0x8010u : 0x10u) << c.what;
    }
    // The preferred modes decide before the aim word helper is reached, even in the row that also
    // sets stage bit 0x1.
    EXPECT_TRUE(fakes_->word.calls.empty());
}

// Four calls in a row: held target matches, held target differs, nothing held with aim word 0,
// nothing held with aim word 2. Only the last may reach the first stage.
TEST_F(TargetingMask, HeldTargetAndZeroAimWord) {
    mode(0x1);
    FakeFn first(0x00057F00, 24);
    first.body([](const FakeCall&) { vavodo_fpush(9.0); });
    holds = true;
    // With a hold in force the aimer's current target decides the score: c_ gives 2.75, and any
    // other target, here the player, gives 0.0625.
    wr32(brain(a_) + BrainField::kCurrentTarget, c_);
    EXPECT_EQ(mask(), kHeldScore);
    ASSERT_EQ(fakes_->holds.calls.size(), 1u);
    EXPECT_EQ(fakes_->holds.calls[0].args, (std::vector<uint32_t>{a_}));
    wr32(brain(a_) + BrainField::kCurrentTarget, player());
    EXPECT_EQ(mask(), kZeroValue);
    holds = false;
    word = 0;
    // Aim word 0 leaves the base score of 1.0 and skips the stage, although bit 0x1 is set.
    EXPECT_EQ(mask(), 1.0);
    EXPECT_EQ(rd32(word_), 0u);
    EXPECT_TRUE(first.calls.empty());
    word = 2;
    EXPECT_EQ(mask(), 9.0);
    // One call for each mask(): the aim word is asked for even when a held target settles the
    // score.
    ASSERT_EQ(fakes_->word.calls.size(), 4u);
    const FakeCall& w = fakes_->word.calls[3];
    EXPECT_EQ(w.ecx, kTable);
    // Distance 5; u = (3, 4) * 1.25 / 5; cosine 0.5 * 0.75 + 0.25 * 1.0.
    EXPECT_EQ(w.args, (std::vector<uint32_t>{a_, c_, vavodo_bits(5.0f), vavodo_bits(0.625f)}));
}

// Every stage bit: the order, each stage given the score the one before
// left, the base score and the inverse distance replacing it.
TEST_F(TargetingMask, StagesInOrder) {
    struct Stage {
        uint32_t address, pops;
        double gives;
    };
    // Listed in call order, which is not address order. Each fake returns a different number, so
    // the score passed to the next stage names the stage it came from.
    const std::vector<Stage> stages = {
        {0x00057F00, 24, 3.0}, {0x00058520, 24, 5.0}, {0x00058100, 24, 7.0},  {0x00058350, 24, 11.0},
        {0x00056470, 24, 13.0}, {0x00058AF0, 24, 17.0}, {0x000566C0, 36, 19.0}, {0x00056890, 36, 23.0},
    };
    std::vector<std::unique_ptr<FakeFn>> fakes;
    std::vector<MarkedFake> marked;
    for (const Stage& s : stages) {
        fakes.push_back(std::make_unique<FakeFn>(s.address, s.pops));
        const double gives = s.gives;
        fakes.back()->body([gives](const FakeCall&) { vavodo_fpush(gives); });
        marked.emplace_back(fakes.back().get());
    }
    // Eight stage bits plus 0x200, which is no stage: it puts in the base score computed from the
    // distance.
    mode(0x1 | 0x2 | 0x4 | 0x10 | 0x20 | 0x40 | 0x80 | 0x100 | 0x200);
    EXPECT_EQ(mask(), 23.0);
    EXPECT_EQ(call_order(marked), (std::vector<uint32_t>{0x00057F00, 0x00058520, 0x00058100, 0x00058350, 0x00056470,
                                                          0x00058AF0, 0x000566C0, 0x00056890}));
    // The second entry is not the 3.0 returned by the first stage. The base score is put in after
    // that stage and overwrites its result, so 13.3125 is what the second stage receives.
    const float before[] = {1.0f, 13.3125f /* (40.5 - 5) / 2 * 0.75 */, 5.0f, 7.0f, 11.0f, 13.0f, 17.0f, 19.0f};
    for (size_t k = 0; k < stages.size(); k++) {
        ASSERT_EQ(fakes[k]->calls.size(), 1u);
        const FakeCall& c = fakes[k]->calls[0];
        EXPECT_EQ(c.arg(0), a_);
        EXPECT_EQ(c.arg(1), c_);
        EXPECT_EQ(c.arg(2), vavodo_bits(before[k])) << std::hex << stages[k].address;
        EXPECT_EQ(c.arg(3), vavodo_bits(5.0f));
        EXPECT_EQ(c.arg(4), vavodo_bits(0.625f));
        EXPECT_EQ(c.arg(5), 2u);
        EXPECT_EQ(c.ecx, kTable);
        // The stages popping 36 bytes take three more pointers: the direction u, the facing and
        // the view.
        if (stages[k].pops == 36) {
            EXPECT_EQ(c.arg(7), facing_);
            EXPECT_EQ(c.arg(8), view_);
            const uint32_t u = c.arg(6);
            EXPECT_EQ(rdf(u), 0.75f);
            EXPECT_EQ(rdf(u + 4), 1.0f);
            EXPECT_EQ(rdf(u + 8), 0.0f);
            EXPECT_EQ(rdf(u + 12), 0.0f);
        }
    }
    // This stage must also find the cosine in eax and the aim word in edx, besides the copies on
    // the stack.
    EXPECT_EQ(fakes[4]->calls[0].eax, vavodo_bits(0.625f));
    EXPECT_EQ(fakes[4]->calls[0].edx, 2u);
    // The inverse distance ends the chain: 1.25 / 5.
    mode(0x1 | 0x400);
    // The first stage still runs and returns 3.0, but the inverse distance replaces it.
    EXPECT_EQ(mask(), 0.25);
    mode(0x200);
    EXPECT_EQ(mask(), 13.3125);
}

// Beyond the aiming range on another map, a level candidate (|u.z| below
// 0.5) is measured by the path distance.
TEST_F(TargetingMask, FarTargetsByPathDistance) {
    // With the inverse distance as the whole score, the result shows directly which distance was
    // used.
    mode(0x400);
    const struct {
        const char* what;
        uint32_t brain_flags, map_c, role;
        float aiming, z;
        bool by_path;
    } cases[] = {
        {"another map, beyond range, level", 0, 1, 0, 4.5f, 0.0f, true},
        {"brain flag 0x100000", 0x100000, 1, 0, 4.5f, 0.0f, false},
        {"brain flag 0x80000", 0x80000, 1, 0, 4.5f, 0.0f, true},
        {"brain flag 0x200000", 0x200000, 1, 0, 4.5f, 0.0f, true},
        {"the same map", 0, 0, 0, 4.5f, 0.0f, false},
        {"at the aiming range", 0, 1, 0, 5.0f, 0.0f, false},
        {"role 24", 0, 1, 24, 4.5f, 0.0f, false},
        {"steep", 0, 1, 0, 4.5f, 4.0f, false},  // u.z = 4 * 1.25 / 5.6...: above 0.5
    };
    // The first row meets every condition and the others alter one thing. Of the three
    // neighbouring brain flags only 0x100000 keeps the straight distance, and the range check is
    // strict: 5.0 against a distance of 5 does not count as beyond.
    for (const auto& c : cases) {
        fakes_->path.calls.clear();
        wr32(brain(a_), c.brain_flags);
        wr32(c_ + ActorField::kMapIndex, c.map_c);
        wr32(c_ + game_object::kKindCode, c.role);
        wrf(a_ + ActorField::kAimingRange, c.aiming);
        point_at(3, 4, c.z);
        const double s = mask();
        const float d = rdf(dist_);
        if (c.by_path) {
            EXPECT_EQ(d, 7.5f) << c.what;
            // Compared as a double: the quotient comes back without being rounded to float.
            EXPECT_EQ(s, kOneValue / 7.5) << c.what;
            ASSERT_EQ(fakes_->path.calls.size(), 1u);
            EXPECT_EQ(fakes_->path.calls[0].ecx, a_);
            EXPECT_EQ(fakes_->path.calls[0].args, (std::vector<uint32_t>{c_}));
        } else {
            EXPECT_NE(d, 7.5f) << c.what;
            EXPECT_TRUE(fakes_->path.calls.empty()) << c.what;
        }
    }
}

// The AimContext build, the mask faked.
class ContextBuild : public TargetingMask {
protected:
    void SetUp() override {
        TargetingMask::SetUp();
        // 6.5 is the full turn, twice the planted kPi of 3.25. The second word is added to the
        // view heading and stays 0 unless a test sets it.
        ImagePlanter().f32(0x00411508, 6.5f).f32(0x0043B18C, 0.0f);
        wr32(kTable + 0x340, 1);
        // The aimer under test sits in entry 0, the index build() passes by default.
        wr32(kTable, a_);
        view_obj_ = heap(0x80);
        wr32(0x0043B164, view_obj_);
        mask_ = std::make_unique<FakeFn>(0x000599C0, 24);
        mask_->body([this](const FakeCall& c) {
            // The number of calls seen so far selects the answer. A test that builds again must
            // clear seen first, and at() throws if the mask is called more often than planned.
            const Answer& a = answers.at(seen.size());
            seen.push_back({rd32(c.arg(4)), rd32(c.arg(4) + 4), rd32(c.arg(5)), rd32(c.arg(5) + 4)});
            // A refusal leaves the distance cell alone, as the real mask does.
            if (a.writes_distance) wrf(c.arg(2), a.dist);
            wr32(c.arg(3), a.word);
            vavodo_fpush(a.score);
        });
    }
    void candidates(std::vector<uint32_t> cs) {
        for (uint32_t k = 0; k < cs.size(); k++) wr32(kTable + 0x100 + 4 * k, cs[k]);
        wr32(kTable + 0x344, static_cast<uint32_t>(cs.size()));
    }
    void build(uint32_t i = 0) {
        GuestCall(0x00059EE0).ecx(kTable).args({i}).pops(4).result(Result::None).run();
    }
    struct Answer {
        double score;
        uint32_t word;
        bool writes_distance;
        float dist;
    };
    std::vector<Answer> answers;
    // Kept as raw bits, because a NaN would never compare equal as a float.
    std::vector<std::vector<uint32_t>> seen;  // facing x, y and view x, y as the mask saw them
    uint32_t view_obj_ = 0;
    std::unique_ptr<FakeFn> mask_;
};

TEST_F(ContextBuild, RecordWordsPositionAndDirections) {
    const uint32_t br = brain(a_);
    // Selects record 1. Records are 120 bytes apart, so its two words lie at 0x150 + 120 and 0x154
    // + 120; the build copies them to the table, the first as the mode flags the mask reads.
    wr8(br + 0x238, 1);
    wr32(br + 0x150 + 120, 0x1234);
    wr32(br + 0x154 + 120, 0x5678);
    for (uint32_t k = 0; k < 4; k++) wrf(a_ + game_object::kPosition + 4 * k, 1.5f + k);
    wrf(a_ + game_object::kHeading, 0.5f);
    wrf(view_obj_ + 0x60, 1.0f);
    candidates({c_});
    answers = {{1.0, 1, true, 3.0f}};
    build();
    EXPECT_EQ(rd32(kTable + 0x458), 0x1234u);
    EXPECT_EQ(rd32(kTable + 0x45C), 0x5678u);
    for (uint32_t k = 0; k < 4; k++) EXPECT_EQ(rdf(kTable + 0x448 + 4 * k), 1.5f + k);
    ASSERT_EQ(seen.size(), 1u);
    // A heading h becomes the direction (-sin h, cos h, 0, 1). The actor's own heading gives the
    // facing and the view object's gives the view.
    EXPECT_EQ(seen[0], (std::vector<uint32_t>{vavodo_bits(static_cast<float>(-rc_sin(0.5))),
                                               vavodo_bits(static_cast<float>(rc_cos(0.5))),
                                               vavodo_bits(static_cast<float>(-rc_sin(1.0))),
                                               vavodo_bits(static_cast<float>(rc_cos(1.0)))}));
    const FakeCall& m = mask_->calls[0];
    EXPECT_EQ(m.ecx, kTable);
    EXPECT_EQ(m.arg(0), a_);
    EXPECT_EQ(m.arg(1), c_);
    EXPECT_EQ(rdf(m.arg(4) + 8), 0.0f);
    EXPECT_EQ(rdf(m.arg(4) + 12), 1.0f);
    EXPECT_EQ(rdf(m.arg(5) + 8), 0.0f);
    EXPECT_EQ(rdf(m.arg(5) + 12), 1.0f);
}

TEST_F(ContextBuild, ViewHeadingWraps) {
    candidates({c_});
    // Added before wrapping, so the turns named in the rows count the sum: -3.5 + 0.25 = -3.25 is
    // half a turn of 6.5 below zero.
    ImagePlanter().f32(0x0043B18C, 0.25f);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // At most two turns are added or taken off. -16.5 gives -16.25, then -9.75, then -3.25, and
    // stays negative; 22.5 gives 22.75, then 16.25, then 9.75, and stays above the turn. A sum
    // equal to the turn becomes 0, and NaN passes through.
    const struct {
        const char* what;
        bool switched;
        float heading;
        double wrapped;
    } cases[] = {
        {"within", false, 1.0f, 1.25},
        {"-0.5 turn", false, -3.5f, 3.25},
        {"-1.5 turns", false, -10.0f, 3.25},
        {"-2.5 turns: two additions", false, -16.5f, -3.25},
        {"2.5 turns", false, 16.0f, 3.25},
        {"3.5 turns: still above after two", false, 22.5f, 9.75},
        {"exactly the turn", false, 6.25f, 0.0},
        {"switched heading", true, 1.0f, 1.25},
        {"NaN", false, static_cast<float>(nan), nan},
    };
    for (const auto& c : cases) {
        seen.clear();
        answers = {{1.0, 1, true, 3.0f}};
        wr8(0x0043B110, c.switched ? 1 : 0);
        wrf(c.switched ? 0x0043B10C : view_obj_ + 0x60, c.heading);
        // The source not in use holds 100.0, so reading the wrong one gives another direction.
        wrf(c.switched ? view_obj_ + 0x60 : 0x0043B10C, 100.0f);
        build();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0][2], vavodo_bits(static_cast<float>(-rc_sin(c.wrapped)))) << c.what;
        EXPECT_EQ(seen[0][3], vavodo_bits(static_cast<float>(rc_cos(c.wrapped)))) << c.what;
    }
}

// The player's nearest marked candidate, with one distance word for all:
// a refused candidate (the mask writes no distance) is judged by the
// distance the one before left.
TEST_F(ContextBuild, NearestMarkedWithOneDistanceWord) {
    // The nearest marked candidate is recorded only when the aimer is the player.
    wr32(kTable, player());
    const uint32_t near = actor(), refused = actor(), far = actor(), unmarked = actor();
    for (uint32_t m : {near, refused, far}) wr32(m + game_object::kClassFlags, 0x200);
    wr32(unmarked + game_object::kClassFlags, 0x100);
    // Stale values from an earlier build. Were they not reset, the 1.0 would beat each distance
    // below and 0x1111 would stay as the result.
    wrf(0x001B0C38, 1.0f);
    wr32(0x0043B16C, 0x1111);
    // Traced in this order: far sets 9.0; unmarked leaves 2.0 in the shared cell but cannot be
    // chosen; refused writes nothing, is judged by that 2.0 and wins; near, at 4.0, is no closer.
    candidates({far, unmarked, refused, near});
    answers = {{1.0, 1, true, 9.0f}, {1.0, 1, true, 2.0f}, {1.0, 0, false, 0}, {1.0, 1, true, 4.0f}};
    build();
    EXPECT_EQ(rd32(0x0043B16C), refused) << "judged by the unmarked candidate's 2.0";
    EXPECT_EQ(rdf(0x001B0C38), 2.0f);
    // Another aimer leaves them alone.
    wr32(kTable, a_);
    seen.clear();
    // 0.5 would beat the recorded 2.0, so an unchanged result shows that the aimer check held.
    answers = {{1.0, 1, true, 0.5f}, {1.0, 1, true, 0.5f}, {1.0, 1, true, 0.5f}, {1.0, 1, true, 0.5f}};
    build();
    EXPECT_EQ(rd32(0x0043B16C), refused);
}

// The real offer: a NaN score is refused, an infinite one kept; aim word 0
// drops the score; an aimer flagged 0x40000 offers nothing.
TEST_F(ContextBuild, OffersThroughTheContext) {
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    const uint32_t c1 = actor(), c2 = actor(), c3 = actor();
    candidates({c1, c2, c3});
    // The rows cover a NaN with a valid aim word, infinity with aim word 2, and a large finite
    // score whose aim word 0 must drop it. Only the second, candidate index 1, may be offered.
    answers = {{nan, 1, true, 1.0f}, {inf, 2, true, 2.0f}, {1e30, 0, true, 3.0f}};
    build();
    const uint32_t ctx = aim::context(kTable, 0);
    const uint32_t head = rd32(ctx + aim::AimContext::kHead);
    // A node holds the score, the candidate's index at +4, the distance at +8 and the aim word at
    // +12.
    EXPECT_EQ(rdf(head), std::numeric_limits<float>::infinity());
    EXPECT_EQ(rd32(head + 4), 1u);
    EXPECT_EQ(rdf(head + 8), 2.0f);
    EXPECT_EQ(rd32(head + 12), 2u);
    // The link is a one-byte node number, which aim::node turns into an address. Index 0xFFFFFFFF
    // marks an empty node, so one offer was kept.
    const uint32_t next = aim::node(ctx, rd8(head + aim::AimNode::kNext));
    EXPECT_EQ(rd32(next + 4), 0xFFFFFFFFu) << "nothing else offered";
    // Flagged 0x40000: the context is reset, nothing offered.
    wr32(a_ + ActorField::kFlags49C, 0x40000);
    mask_->calls.clear();
    seen.clear();
    build();
    EXPECT_TRUE(mask_->calls.empty());
    // The head held index 1 after the first build. Finding it empty shows that the context is
    // cleared even when the aimer offers nothing.
    EXPECT_EQ(rd32(rd32(ctx + aim::AimContext::kHead) + 4), 0xFFFFFFFFu);
}

}  // namespace
