// Damage (refusals by the kind mask bit by bit and the player's guard, the
// difficulty factor by role with truncation and the floor of 1, the shake,
// fire's duration and the player's burn counter, the kill reactions by
// role), the die operation (tracking, cancelled messages of the character
// and its attachments, the brain and combat links, the rewards of a role-3
// character, the player's death camera and HUD) and the maximum health.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "guest/actors/actor_layout.h"
#include "guest/characters/character.h"
#include "runtime/vavodo.h"
#include "support/character_class_table.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Runs guest routines at fixed addresses on characters built in guest memory, and checks the
// health, flags and counters they leave and the calls they make. The callees are replaced by fakes
// that record registers, stack arguments and a sequence number, so a test can assert the order of
// side effects. The first fixture covers blows; the second derives from it and adds the callees of
// the die routine. Player, view and guard are global cells in guest memory: a character becomes
// the player when its address is written to the player cell. A callee without a fake runs its real
// guest code.
constexpr uint32_t kPlayer = 0x0043B15C;
constexpr uint32_t kView = 0x0043B164;
constexpr uint32_t kNoDamage = 0x0043B1C0;
constexpr uint32_t kTracked = 0x0043B1CC;
constexpr uint32_t kTrackingTimer = 0x001B0C50;
constexpr uint32_t kBurnCounter = 0x00438320;
constexpr uint32_t kPool = 0x0046C870;
constexpr uint32_t kDropsEnabled = 0x001B0BFD;

// With the default factors a blow of 2 on the role-2 character made here removes 2 x 0.5 = 1
// health, the step several tests count by. Fakes live in optionals because they can be installed
// only once the base SetUp has run.
class DamageAndDeath : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        // The tracking limit: read only by the faked tracking step.
        ImagePlanter().f32(0x0018AC38, 3.25f);
        factor_a_.emplace(0x000D23A0, 0);
        // The factor is returned on the floating-point stack, not in eax, hence the push. The
        // lambda reads the member when it is called, so a test changes the factor between blows
        // just by assigning a_ or b_.
        factor_a_->body([this](const FakeCall&) { vavodo_fpush(a_); });
        factor_b_.emplace(0x000D23B0, 0);
        factor_b_->body([this](const FakeCall&) { vavodo_fpush(b_); });
        shake_.emplace(0x000685E0, 0);
        record_.emplace(0x0006CAB0, 0);
        // The fake pops nothing, so args(1) is needed to record the argument the caller cleans up
        // itself. A type_record_ of 0 means the lookup finds no record.
        record_->args(1).body([this](const FakeCall&) { g_eax = type_record_; });
        input_.emplace(0x00053090, 4);
        brain_mask_set_.emplace(0x00055C70, 4);
        post_.emplace(0x000C7030, 16);
        damage_camera_.emplace(0x000695F0, 16);
        view_ = heap(0x200);
        // A non-zero view cell is what lets the camera reactions run; with 0 the routines skip
        // them and log a line instead.
        wr32(kView, view_);
        c_ = character();
    }
    // Makes an independent character, so a test can compare the player with a bystander or start a
    // case at full health. The class flag matters: with it a lethal blow reaches the input
    // component, and the table test clears it to reach the die slot instead.
    uint32_t character() {
        const uint32_t c = heap(character::kBytes);
        wr32(c + game_object::kKindCode, character::role::kTwo);
        wr32(c + character::kHealth, 100);
        wr32(c + character::kMaxHealth, 100);
        wr32(c + game_object::kClassFlags, game_object::class_flag::kCharacter);
        wr32(c + character::kBrain, heap(0x200));
        wr32(c + character::kTypeId, 17);
        // Gives the position (2, 3, 4, 1), four different values, so the death camera test can
        // tell a swapped or missing component.
        for (uint32_t i = 0; i < 3; i++) wrf(c + game_object::kPosition + 4 * i, 2.0f + static_cast<float>(i));
        wrf(c + game_object::kPosition + 12, 1.0f);
        return c;
    }
    // The callee pops both arguments. The result is the health left, or 1000 for a refused blow,
    // so 1000 is an answer code and must not be read as health.
    uint32_t hit(uint32_t c, uint32_t amount, uint32_t kind) {
        return GuestCall(0x00084220).ecx(c).args({amount, kind}).pops(8).result(Result::Eax).run().eax;
    }
    // Lists the inputs sent since the calls were last cleared, in call order. Tests clear
    // input_->calls to begin a new stretch.
    std::vector<uint32_t> inputs() const {
        std::vector<uint32_t> out;
        for (const FakeCall& call : input_->calls) out.push_back(call.arg(0));
        return out;
    }
    std::optional<FakeFn> factor_a_, factor_b_, shake_, record_, input_, brain_mask_set_, post_, damage_camera_;
    double a_ = 0.5, b_ = 2.0;
    uint32_t type_record_ = 0, view_ = 0, c_ = 0;
};

// The cases share one character, so their order matters: each accepted blow takes 1 and the health
// runs 99, 98, 97, 96, then 95 and 94 in the guard part. Adding or moving a case shifts the later
// numbers.
TEST_F(DamageAndDeath, RefusedBlowsChangeNothing) {
    struct Case {
        uint32_t flags, kind, answer;
    };
    // Bit 0x1 alone lets only kind 6 through; every other bit alone lets
    // every kind through.
    for (const Case& k : {Case{0x1, 5, 1000}, Case{0x1, 7, 1000}, Case{0x1, 0, 1000}, Case{0x1, 6, 99},
                          Case{0x2, 5, 98}, Case{0x80000000, 5, 97}, Case{0x100, 7, 96}}) {
        const uint32_t health = rd32(c_ + character::kHealth);
        wr32(c_ + game_object::kFlags, k.flags);
        EXPECT_EQ(hit(c_, 2, k.kind), k.answer) << k.flags << " kind " << k.kind;
        // Besides answering 1000, a refused blow must leave the stored health as it was read
        // before the call.
        EXPECT_EQ(rd32(c_ + character::kHealth), k.answer == 1000 ? health : k.answer);
    }
    // The player's guard byte: only the player is spared.
    wr32(c_ + game_object::kFlags, 0);
    // The guard byte is set before anyone is the player, so the first blow still lands (96 to 95).
    // Once the character is the player the same blow answers 1000, and clearing the byte lets it
    // land again.
    wr8(kNoDamage, 1);
    EXPECT_EQ(hit(c_, 2, 5), 95u) << "not the player";
    wr32(kPlayer, c_);
    EXPECT_EQ(hit(c_, 2, 5), 1000u);
    EXPECT_EQ(rd32(c_ + character::kHealth), 95u);
    EXPECT_EQ(shake_->count(), 0u);
    wr8(kNoDamage, 0);
    EXPECT_EQ(hit(c_, 2, 5), 94u);
}

TEST_F(DamageAndDeath, TheDifficultyScalesTheAmount) {
    struct Case {
        uint32_t role;
        double a, b;
        int32_t amount, removed;
        bool shakes;
    };
    // Each row removes amount x factor, truncated towards zero. Amount 0 and amount 4 at factor
    // 0.0 both scale to 0, yet only the second removes 1, so the floor depends on the incoming
    // amount and not just on the product. The shake follows the sign of the final value: -3 at
    // -1.25 gives 3.75, removes 3 and shakes. The factor a row does not use is 9.0, so taking the
    // wrong one shows.
    const Case cases[] = {
        {2, 0.5, 9.0, 1, 1, true},       // 0.5 raised to 1
        {2, 0.5, 9.0, 0, 0, false},      // nothing, no camera reaction
        {2, 1.25, 9.0, 3, 3, true},      // 3.75 truncated
        {2, 1.25, 9.0, -3, -3, false},   // -3.75 truncated towards zero, not positive
        {2, -1.25, 9.0, -3, 3, true},    // a positive scaled amount still shakes
        {2, 0.0, 9.0, 4, 1, true},
        {3, 9.0, 1.75, 2, 3, true},      // role 3 takes factor B: 3.5
        {1, 2.5, 9.0, 2, 5, true},
    };
    wr32(kPlayer, c_);
    for (const Case& k : cases) {
        // Health starts at 50 in each row, which leaves room both ways: the row that removes -3
        // ends at 53, above the start.
        wr32(c_ + character::kHealth, 50);
        wr32(c_ + game_object::kKindCode, k.role);
        a_ = k.a;
        b_ = k.b;
        shake_->calls.clear();
        const uint32_t health = hit(c_, static_cast<uint32_t>(k.amount), 5);
        EXPECT_EQ(static_cast<int32_t>(health), 50 - k.removed) << k.amount << " at " << k.a;
        EXPECT_EQ(rd32(c_ + character::kHealth), health);
        ASSERT_EQ(shake_->count(), k.shakes ? 1u : 0u) << k.amount << " at " << k.a;
        if (k.shakes) {
            EXPECT_EQ(shake_->calls[0].ecx, view_);
        }
    }
    // Another character never shakes the view.
    const uint32_t other = character();
    // The player cell still holds the first character, so this blow of 5 at factor 1.0 lands (100
    // to 95) without a camera reaction.
    shake_->calls.clear();
    a_ = 1.0;
    hit(other, 5, 5);
    EXPECT_EQ(shake_->count(), 0u);
    EXPECT_EQ(rd32(other + character::kHealth), 95u);
}

TEST_F(DamageAndDeath, FireBurnsAndCountsThePlayersBlows) {
    // Faking the burn start captures its two arguments, the duration and a constant 3, without
    // setting the character alight.
    FakeFn burn(0x000840C0, 8);
    a_ = 1.0;
    // The block is 376 (0x178) bytes, so the duration at 0x174 is its last float. With a record
    // the burn lasts 6.5; without one the routine falls back to 15.0.
    const uint32_t record = heap(376);
    wrf(record + 0x174, 6.5f);
    type_record_ = record;
    hit(c_, 1, 7);
    ASSERT_EQ(burn.count(), 1u);
    EXPECT_EQ(burn.calls[0].ecx, c_);
    EXPECT_EQ(burn.calls[0].arg(0), vavodo_bits(6.5f));
    EXPECT_EQ(burn.calls[0].arg(1), 3u);
    EXPECT_EQ(record_->calls[0].arg(0), 17u) << "looked up by typeId";
    type_record_ = 0;
    hit(c_, 1, 7);
    EXPECT_EQ(burn.calls[1].arg(0), vavodo_bits(15.0f)) << "no record";
    hit(c_, 1, 8);
    EXPECT_EQ(burn.count(), 2u) << "only kind 7 burns";
    // Any other character: input 5 on every fire blow.
    EXPECT_EQ(inputs(), (std::vector<uint32_t>{5, 5}));
    EXPECT_EQ(input_->calls[0].ecx, c_ + character::kInput);
    EXPECT_EQ(rd32(kBurnCounter), 0u);
    // The player: a reaction at 0 or below, then every tenth blow.
    wr32(kPlayer, c_);
    input_->calls.clear();
    // The counter is lowered first and tested afterwards: 1 becomes 0, which triggers input 5 and
    // reloads the counter to 10. The next nine blows bring it from 9 down to 1 silently, and the
    // tenth reacts again.
    wr32(kBurnCounter, 1);
    hit(c_, 1, 7);
    EXPECT_EQ(inputs(), std::vector<uint32_t>{5});
    EXPECT_EQ(rd32(kBurnCounter), 10u);
    for (uint32_t n = 9; n >= 1; n--) {
        hit(c_, 1, 7);
        EXPECT_EQ(rd32(kBurnCounter), n);
    }
    EXPECT_EQ(inputs(), std::vector<uint32_t>{5}) << "nine blows only count";
    hit(c_, 1, 7);
    EXPECT_EQ(inputs(), (std::vector<uint32_t>{5, 5}));
    EXPECT_EQ(rd32(kBurnCounter), 10u);
    // From -4 the blow lowers the counter to -5. The reload to 10 shows that the test is "0 or
    // below" and not "equal to 0", so a negative counter cannot stay stuck.
    wr32(kBurnCounter, static_cast<uint32_t>(-4));
    hit(c_, 1, 7);
    EXPECT_EQ(rd32(kBurnCounter), 10u) << "below 0 reacts too";
}

TEST_F(DamageAndDeath, TheFireBlowOnTheRealBurnStart) {
    // The player is never set alight; the blow still counts and hurts.
    a_ = 1.0;
    wr32(kPlayer, c_);
    wr32(kBurnCounter, 3);
    // The burn start is not faked here, so its own check for the player is what keeps the burning
    // flag at 0. The blow still removes 4, and the counter goes from 3 to 2 without reaching the
    // reaction.
    EXPECT_EQ(hit(c_, 4, 7), 96u);
    EXPECT_EQ(rd8(c_ + character::kBurning), 0u);
    EXPECT_EQ(rd32(kBurnCounter), 2u);
    EXPECT_TRUE(inputs().empty());
}

// Both factors are 1.0, so the amount is the exact health removed whichever factor the role takes:
// 100 kills and 99 leaves 1.
TEST_F(DamageAndDeath, KillsByRole) {
    a_ = 1.0;
    b_ = 1.0;
    const uint32_t player = character();
    wr32(kPlayer, player);
    struct Case {
        uint32_t role, linked, amount;
        uint8_t credited;
        bool camera;
    };
    // The rows separate the conditions of each reaction. The camera needs role 2 and a kill; the
    // credit needs role 3, a kill and a link to the player, so dropping the link or one point of
    // damage removes it. The blow of 150 shows that health stops at 0 instead of going negative.
    for (const Case& k : {Case{2, player, 100, 0, true}, Case{2, player, 99, 0, false}, Case{3, player, 100, 1, false},
                          Case{3, 0, 100, 0, false}, Case{3, player, 99, 0, false}, Case{1, player, 150, 0, false},
                          Case{23, player, 100, 0, false}}) {
        // A fresh character per row keeps health and the credit byte of one kill out of the next.
        const uint32_t c = character();
        wr32(c + game_object::kKindCode, k.role);
        wr32(c + character::kLinkedCharacter, k.linked);
        damage_camera_->calls.clear();
        input_->calls.clear();
        const uint32_t health = hit(c, k.amount, 5);
        EXPECT_EQ(health, k.amount >= 100 ? 0u : 100u - k.amount) << k.role;
        EXPECT_EQ(rd8(c + character::kKilledByPlayer), k.credited) << k.role;
        ASSERT_EQ(damage_camera_->count(), k.camera ? 1u : 0u) << k.role;
        if (k.camera) {
            const FakeCall& call = damage_camera_->calls[0];
            EXPECT_EQ(call.ecx, view_);
            EXPECT_EQ(call.arg(0), c);
            EXPECT_EQ(call.arg(1), 0u);
            EXPECT_EQ(call.arg(2), vavodo_bits(1.5f));
            EXPECT_EQ(call.arg(3), c + character::kHitOrigin);
            EXPECT_EQ(inputs(), std::vector<uint32_t>{1}) << "the entity's lethal input";
        }
    }
    // A character already dead: the entity answers 0 and the camera runs again.
    const uint32_t dead = character();
    wr32(dead + character::kHealth, 0);
    damage_camera_->calls.clear();
    // The health is 0 before the blow and the answer stays 0. The reaction therefore depends on
    // the health left after the blow, not on a change from alive to dead.
    EXPECT_EQ(hit(dead, 1, 5), 0u);
    EXPECT_EQ(damage_camera_->count(), 1u);
}

// Adds what the die routine needs: a body with a model and attachments, and fakes for the steps it
// calls. The damage fakes of the base stay in place, so a test can strike and kill in one run.
class CharacterDeath : public DamageAndDeath {
protected:
    void SetUp() override {
        DamageAndDeath::SetUp();
        tracking_.emplace(0x00098710, 0);
        tracking_->args(1);
        cancel_.emplace(0x000C8060, 4);
        order_.emplace(0x00054410, 16);
        entry_.emplace(0x000261B0, 4);
        // Answers the real address of the attachment slot, so the routine reads back the objects
        // that attach() stored.
        entry_->body([](const FakeCall& call) { g_eax = character::attachment_entry(call.ecx, call.arg(0)); });
        links_.emplace(0x000C2700, 0);
        clear_bit_.emplace(0x00055CB0, 4);
        death_camera_.emplace(0x00069130, 12);
        // The position is passed as a pointer to a stack copy that is gone once the routine
        // returns, so its four floats must be saved during the call.
        death_camera_->body([this](const FakeCall& call) {
            for (uint32_t i = 0; i < 4; i++) where_[i] = rdf(call.arg(2) + 4 * i);
        });
        hud_.emplace(0x000CC820, 0);
        hud_->args(1);
        status_.emplace(0x000D34D0, 0);
        drop_.emplace(0x0008F2E0, 0);
        drop_->args(3);
        keys_.emplace(0x00025450, 8);
        keys_->returns_eax(0);
        body_ = heap(0x180);
        const uint32_t model = heap(0x60);
        wr32(model + 0x58, heap(0x40));
        wr32(body_ + character::body::kModel, model);
        wr32(c_ + character::kBody, body_);
    }
    // Sets the live count to i + 1, so attachments must be added in rising order from 0. A gap
    // would leave a slot inside the count that was never filled.
    uint32_t attach(uint32_t i) {
        const uint32_t object = heap(0x40);
        wr32(character::attachment_entry(body_, i), object);
        wr32(body_ + character::body::kLiveAttachments, i + 1);
        return object;
    }
    void die(uint32_t c) { GuestCall(0x000838E0).ecx(c).pops(0).run(); }
    std::optional<FakeFn> tracking_, cancel_, order_, entry_, links_, clear_bit_, death_camera_, hud_, status_, drop_,
        keys_;
    float where_[4] = {};
    uint32_t body_ = 0;
};

TEST_F(CharacterDeath, CutsEveryLink) {
    // Two attachments make three cancelled targets: the character first, then its attachments in
    // slot order.
    const uint32_t a = attach(0), b = attach(1);
    wr8(c_ + character::kBurning, 1);
    wr8(c_ + character::kWoundsActive, 1);
    wr8(c_ + character::kStatusActive, 1);
    die(c_);
    EXPECT_EQ(tracking_->count(), 0u) << "not the tracked character";
    ASSERT_EQ(cancel_->count(), 3u);
    for (const FakeCall& call : cancel_->calls) EXPECT_EQ(call.ecx, kPool);
    EXPECT_EQ(cancel_->calls[0].arg(0), c_);
    EXPECT_EQ(cancel_->calls[1].arg(0), a);
    EXPECT_EQ(cancel_->calls[2].arg(0), b);
    EXPECT_EQ(entry_->calls[1].ecx, body_);
    EXPECT_EQ(entry_->calls[1].arg(0), 1u);
    ASSERT_EQ(order_->count(), 1u);
    EXPECT_EQ(order_->calls[0].ecx, rd32(c_ + character::kBrain));
    EXPECT_EQ(order_->calls[0].args, (std::vector<uint32_t>{0, 0, 0, 0}));
    // The sequence numbers fix the order of the teardown: the brain's order is reset before the
    // attachments are walked, the combat links go after the last cancel, and message 2 is posted
    // after the brain's bit is cleared.
    EXPECT_LT(order_->calls[0].seq, entry_->calls[0].seq);
    ASSERT_EQ(links_->count(), 1u);
    EXPECT_EQ(links_->calls[0].ecx, c_ + actors::actor::kCombatTracker);
    EXPECT_GT(links_->calls[0].seq, cancel_->calls[2].seq);
    ASSERT_EQ(clear_bit_->count(), 1u);
    EXPECT_EQ(clear_bit_->calls[0].ecx, rd32(c_ + character::kBrain) + 0x20);
    EXPECT_EQ(clear_bit_->calls[0].arg(0), 46u);
    // The entity's death step: health 0 and message 2 posted.
    EXPECT_EQ(rd32(c_ + character::kHealth), 0u);
    ASSERT_EQ(post_->count(), 1u);
    EXPECT_EQ(post_->calls[0].arg(0), 2u);
    EXPECT_GT(post_->calls[0].seq, clear_bit_->calls[0].seq);
    // Not the player: no death camera, the HUD kept.
    EXPECT_EQ(death_camera_->count() + hud_->count() + status_->count() + drop_->count(), 0u);
    // The effects stopped.
    EXPECT_EQ(rd8(c_ + character::kBurning), 0u);
    EXPECT_EQ(rd8(c_ + character::kStatusActive), 0u);
    EXPECT_EQ(rd8(c_ + character::kWoundsActive), 0u);
}

// A character no input component drives, whose health a blow uses up, dies
// through the die slot of its planted class table: the entity's damage
// routine calls the slot, the die routine cuts the character's links and
// runs the entity's death step (message 2) before the damage routine's
// death notice (message 22).
TEST_F(CharacterDeath, APlantedCharacterDiesThroughItsTable) {
    CharacterClassTable::plant();
    wr32(c_, character::vtable::kCharacter);
    // Without the character class flag the damage routine does not hand the kill to the input
    // component, so it has to go through the table.
    wr32(c_ + game_object::kClassFlags, 0);
    // A blow of 5 on 3 health overshoots by 2, and both the answer and the stored health must
    // still be 0.
    wr32(c_ + character::kHealth, 3);
    const uint32_t health = GuestCall(0x0008C6B0).ecx(c_).args({5, 0}).pops(8).result(Result::Eax).run().eax;
    EXPECT_EQ(health, 0u);
    EXPECT_EQ(rd32(c_ + character::kHealth), 0u);
    EXPECT_EQ(input_->count(), 0u) << "not the input component's road";
    ASSERT_EQ(cancel_->count(), 1u);
    EXPECT_EQ(cancel_->calls[0].arg(0), c_);
    ASSERT_EQ(order_->count(), 1u);
    EXPECT_EQ(order_->calls[0].ecx, rd32(c_ + character::kBrain));
    ASSERT_EQ(links_->count(), 1u);
    ASSERT_EQ(post_->count(), 2u);
    EXPECT_EQ(post_->calls[0].arg(0), 2u);
    EXPECT_EQ(post_->calls[1].arg(0), 22u);
    EXPECT_GT(post_->calls[0].seq, links_->calls[0].seq);
}

TEST_F(CharacterDeath, TheTrackedCharacterIsForgotten) {
    wr32(kTracked, c_);
    wrf(kTrackingTimer, 0.25f);
    // The check sits in the fake's body because it must hold when the tracking step is called: the
    // timer has already been raised from 0.25 to 100.0, far above the limit of 3.25 planted in
    // SetUp.
    tracking_->body([](const FakeCall&) { EXPECT_EQ(rdf(kTrackingTimer), 100.0f); });
    die(c_);
    ASSERT_EQ(tracking_->count(), 1u);
    EXPECT_EQ(tracking_->calls[0].arg(0), 0u) << "dt 0.0";
    EXPECT_LT(tracking_->calls[0].seq, cancel_->calls[0].seq);
}

TEST_F(CharacterDeath, RewardsOrThePlayersDeathCamera) {
    wr8(kDropsEnabled, 1);
    wr32(c_ + 0x2F8, 3);  // a drop kind
    struct Case {
        uint32_t role;
        bool player;
        bool rewards, camera;
    };
    // The role is tested before the player: a role-3 character that is also the player gets the
    // rewards and no death camera. For the other roles shown, being the player decides.
    for (const Case& k : {Case{3, false, true, false}, Case{3, true, true, false}, Case{2, true, false, true},
                          Case{1, true, false, true}, Case{2, false, false, false}}) {
        const uint32_t c = character();
        wr32(c + character::kBody, body_);
        wr32(c + 0x2F8, 3);
        wr32(c + game_object::kKindCode, k.role);
        wr32(kPlayer, k.player ? c : 0);
        drop_->calls.clear();
        death_camera_->calls.clear();
        hud_->calls.clear();
        status_->calls.clear();
        die(c);
        EXPECT_EQ(drop_->count(), k.rewards ? 1u : 0u) << k.role;
        ASSERT_EQ(death_camera_->count(), k.camera ? 1u : 0u) << k.role;
        if (!k.camera) {
            EXPECT_EQ(hud_->count() + status_->count(), 0u);
            continue;
        }
        const FakeCall& call = death_camera_->calls[0];
        EXPECT_EQ(call.ecx, view_);
        EXPECT_EQ(call.arg(0), 0u);
        EXPECT_EQ(call.arg(1), 0u);
        EXPECT_EQ(where_[0], 2.0f);
        EXPECT_EQ(where_[1], 3.0f);
        EXPECT_EQ(where_[2], 4.0f);
        EXPECT_EQ(where_[3], 1.0f);
        // The pointer must not be the character's own position field, since the camera receives a
        // copy of it.
        EXPECT_NE(call.arg(2), c + game_object::kPosition) << "a copy on the stack";
        // The HUD step runs for 0 to 20 in rising order, after the camera call and before the
        // single status call.
        ASSERT_EQ(hud_->count(), 21u);
        for (uint32_t n = 0; n < 21; n++) EXPECT_EQ(hud_->calls[n].arg(0), n);
        ASSERT_EQ(status_->count(), 1u);
        EXPECT_GT(status_->calls[0].seq, hud_->calls[20].seq);
        EXPECT_GT(hud_->calls[0].seq, call.seq);
    }
}

// A level whose camera record could not be allocated: the blow, the kill
// and the death run without the camera's reactions, reported once.
TEST_F(CharacterDeath, WithoutACameraRecordTheCameraReactionsAreSkipped) {
    a_ = 1.0;
    b_ = 1.0;
    // The view cell is emptied after SetUp filled it. The player's blow, the role-2 kill and the
    // player's death below would each have called a different camera fake.
    wr32(kView, 0);
    wr32(kPlayer, c_);
    testing::internal::CaptureStderr();
    EXPECT_EQ(hit(c_, 30, 5), 70u) << "the player's blow";
    const uint32_t killed = character();
    EXPECT_EQ(hit(killed, 100, 5), 0u) << "a role-2 kill";
    wr8(c_ + character::kBurning, 1);
    die(c_);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(shake_->count() + damage_camera_->count() + death_camera_->count(), 0u);
    const std::string line = "[CHARACTER] no camera record";
    ASSERT_NE(log.find(line), std::string::npos);
    // Searching again from just past the first hit proves the line is logged once, although three
    // camera reactions were skipped.
    EXPECT_EQ(log.find(line, log.find(line) + 1), std::string::npos) << "one line";
    // Everything else the routines do still happens.
    EXPECT_EQ(rd32(c_ + character::kHealth), 0u);
    EXPECT_EQ(hud_->count(), 21u);
    EXPECT_EQ(status_->count(), 1u);
    EXPECT_EQ(rd8(c_ + character::kBurning), 0u);
    // A record again: the camera reacts.
    wr32(kView, view_);
    const uint32_t again = character();
    wr32(kPlayer, again);
    hit(again, 1, 5);
    EXPECT_EQ(shake_->count(), 1u);
    EXPECT_EQ(shake_->calls[0].ecx, view_);
}

TEST_F(DamageAndDeath, MaximumHealthWithTheHealthUpgrades) {
    FakeFn level(0x000CCA50, 0);
    uint32_t answer = 0;
    level.body([&](const FakeCall&) { g_eax = answer; });
    wr32(c_ + character::kMaxHealth, 340);
    // Other characters get the stored maximum without the upgrade level being asked for. The
    // player gets 200 more per level: 340 at level 0, 540 at level 1 and 1540 at level 6.
    auto max = [&] { return GuestCall(0x00082670).ecx(c_).pops(0).result(Result::Eax).run().eax; };
    EXPECT_EQ(max(), 340u);
    EXPECT_EQ(level.count(), 0u) << "only the player asks";
    wr32(kPlayer, c_);
    for (uint32_t n : {0u, 1u, 6u}) {
        answer = n;
        EXPECT_EQ(max(), 340u + 200u * n);
    }
}

}  // namespace
