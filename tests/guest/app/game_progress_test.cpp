// The progress block: the new-game reset and its hero calls, the setters'
// bounds, the current hero id through the image's table (a word that is no
// hero id answering hero 1), the progress flag's low byte, completed levels
// and records, level flags by sign, upgrades through the hero routines
// (faked on HeroUpgrades records), hero 1's borrowed upgrades both ways, the
// hero record accessors, the level starts and the upgrade shop's spend and
// refund at their bounds.
#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "guest/app/game_progress.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;
using app::GameProgress;
using app::HeroProgress;
using app::LevelState;
using app::UpgradeShop;

namespace VAVODO_TEST_FILE {

// Fixture that puts a fake at every hero routine these tests reach. Each fake first writes a line
// to log_ and then, where the code under test depends on the outcome, acts on the record in ecx.
// Tests compare whole logs, so both the set of calls and their order are checked.
class Progress : public GuestCodeTest {
protected:
    // One entry a call: routine name, record name, then up to two arguments in decimal, as in
    // "init progress2 1 9".
    std::vector<std::string> log_;
    // Held by pointer, so a fake stays at its own address when the vector grows.
    std::vector<std::unique_ptr<FakeFn>> fakes_;
    void SetUp() override {
        GuestCodeTest::SetUp();
        // The hero routines on their records (ecx), named by the record.
        auto fake = [this](uint32_t address, uint32_t pops, const char* name, std::function<void(const FakeCall&)> act) {
            fakes_.push_back(std::make_unique<FakeFn>(address, pops));
            std::string n = name;
            fakes_.back()->body([this, n, act](const FakeCall& c) {
                log_.push_back(n + " " + who(c.ecx) + (c.args.empty() ? "" : " " + std::to_string(c.arg(0))) +
                               (c.args.size() > 1 ? " " + std::to_string(c.arg(1)) : ""));
                // Routines with no effect worth modelling pass nullptr, which makes an empty
                // std::function; calling that would throw.
                if (act) act(c);
            });
        };
        // The answer is only the low byte. The 0xAB00 above it is there to catch a caller that
        // tests all of eax: an upgrade that is off would then look on.
        fake(0x9CAB0, 4, "test", [](const FakeCall& c) { g_eax = 0xAB00 | rd8(c.ecx + c.arg(0)); });
        // An upgrade record holds two copies of 40 bytes, the second at +40. Set and clear write
        // both, so tests can check either half.
        fake(0x9CAD0, 4, "set", [](const FakeCall& c) { wr8(c.ecx + c.arg(0), 1); wr8(c.ecx + 40 + c.arg(0), 1); });
        fake(0x9CAF0, 4, "clear", [](const FakeCall& c) { wr8(c.ecx + c.arg(0), 0); wr8(c.ecx + 40 + c.arg(0), 0); });
        fake(0x9CB70, 0, "revert", nullptr);
        fake(0x9CB90, 4, "defaults", nullptr);
        fake(0x9D3D0, 0, "no level-up", nullptr);
        fake(0x9D7D0, 0, "level start", nullptr);
        fake(0x9D810, 0, "back to banked", nullptr);
        fake(0x9DC30, 8, "init", nullptr);
        // An arbitrary answer that HeroRecordAccessors expects back unchanged from the function
        // that calls this routine.
        fake(0x9DD90, 4, "experience", [](const FakeCall&) { g_eax = 0x4242; });
        fake(0xE47D0, 0, "empty", nullptr);
    }
    // Turns a record address into the name used in the log. Only exact starts of records match, so
    // an ecx that is off by a few bytes shows up as "other".
    static std::string who(uint32_t record) {
        for (uint32_t h = 1; h <= 4; h++) {
            if (record == GameProgress::hero_progress(h)) return "progress" + std::to_string(h);
            if (record == GameProgress::hero_upgrades(h)) return "upgrades" + std::to_string(h);
        }
        if (record == GameProgress::kSpareUpgrades) return "spare";
        return "other";
    }
    // pops(0) because the callee leaves its arguments on the stack. All 32 bits of the answer are
    // compared.
    static uint32_t eax(uint32_t address, std::initializer_list<uint32_t> args = {}) {
        return GuestCall(address).args(args).pops(0).result(Result::Eax).run().eax;
    }
    // For functions that answer in a byte: the upper 24 bits of eax may hold anything, so they are
    // masked off.
    static uint32_t al(uint32_t address, std::initializer_list<uint32_t> args = {}) {
        return GuestCall(address).args(args).pops(0).result(Result::Al).run().eax & 0xFF;
    }
    static void none(uint32_t address, std::initializer_list<uint32_t> args = {}) {
        GuestCall(address).args(args).pops(0).result(Result::None).run();
    }
};

// The block is filled with 0x5A first, so a field that reads as its reset value must have been
// written by the reset and cannot be a leftover zero.
TEST_F(Progress, NewGameReset) {
    for (uint32_t i = 0; i < GameProgress::kBytes; i += 4) wr32(GameProgress::kAddress + i, 0x5A5A5A5A);
    // The shop's three fields are not part of the reset; the odd values 7, 70 and 77 must come
    // through it unchanged.
    ImagePlanter().u8(UpgradeShop::kOpen, 7).u32(UpgradeShop::kAvailable, 70).u32(UpgradeShop::kSpent, 77);
    wr32(GameProgress::kAddress + GameProgress::kBytes, 0x1234);  // just past the block
    none(0x000D1F30);
    EXPECT_EQ(al(0x000D2390), 1u);
    EXPECT_EQ(rd8(GameProgress::kHero), 1u);
    EXPECT_EQ(rd32(GameProgress::kFlag), 1u);
    // Levels 0 and 14 are the two ends of each hero's row of 15, so a loop that starts late or
    // stops early fails here.
    for (uint32_t h = 1; h <= 4; h++)
        for (uint32_t j : {0u, 14u}) {
            EXPECT_EQ(al(0x000D2420, {j, h}), 1u);
            EXPECT_EQ(eax(0x000D2440, {j, h}), 3u);
            EXPECT_EQ(rd32(GameProgress::record(h, j) + 4), 0u);
        }
    EXPECT_EQ(rd32(GameProgress::kNameFlagsLow), 0xFFFFFFFFu);
    EXPECT_EQ(rd32(GameProgress::kNameFlagsHigh), 0xFFFFFFFFu);
    EXPECT_EQ(rd32(GameProgress::kHeroWords + 12), 0u);
    EXPECT_EQ(rd32(GameProgress::kLevelStatus), 0u);
    // The last word of the block is cleared while the word after it keeps 0x1234, which pins the
    // length of the reset from both sides.
    EXPECT_EQ(rd32(GameProgress::kAddress + GameProgress::kBytes - 4), 0u);
    EXPECT_EQ(rd32(GameProgress::kAddress + GameProgress::kBytes), 0x1234u);
    EXPECT_EQ(rd8(UpgradeShop::kOpen), 7u);
    EXPECT_EQ(rd32(UpgradeShop::kAvailable), 70u);
    EXPECT_EQ(rd32(UpgradeShop::kSpent), 77u);
    std::vector<std::string> want;
    // All four calls for one hero come before the next hero's. The first argument of init counts
    // from 0, so hero 3 gives "init progress3 2 9".
    for (uint32_t h = 1; h <= 4; h++) {
        const std::string n = std::to_string(h);
        want.push_back("init progress" + n + " " + std::to_string(h - 1) + " 9");
        want.push_back("no level-up progress" + n);
        want.push_back("defaults upgrades" + n + " 1");
        want.push_back("empty upgrades" + n);
    }
    EXPECT_EQ(log_, want);
}

TEST_F(Progress, SettersAndFlags) {
    wr8(GameProgress::kDifficulty, 1);
    struct Case {
        uint32_t d;
        uint8_t after;
    } cases[] = {{2, 2}, {3, 2}, {0, 0}, {0x102, 2}, {0xFF, 2}};
    // The cases build on each other: 3 is refused and leaves the 2 set before it, 0 is taken,
    // 0x102 is taken by its low byte as 2, and 0xFF is refused and leaves that 2. The answer is
    // the low byte of the argument even when nothing was stored.
    for (const Case& c : cases) {
        EXPECT_EQ(al(0x000D2380, {c.d}), c.d & 0xFF);
        EXPECT_EQ(al(0x000D2390), c.after) << c.d;
    }
    EXPECT_EQ(al(0x000D2300, {0x107}), 7u);
    EXPECT_EQ(rd8(GameProgress::kHero), 7u) << "no range check";
    // Starting from all ones shows that the setter writes the whole word: 0x1FE is cut to 0xFE and
    // the upper three bytes become 0.
    wr32(GameProgress::kFlag, 0xFFFFFFFF);
    EXPECT_EQ(al(0x000D2360, {0x1FE}), 0xFEu);
    EXPECT_EQ(rd32(GameProgress::kFlag), 0xFEu);
    EXPECT_EQ(eax(0x000D2370), 0x4AB698u);

    struct Flag {
        uint32_t n, v, positive;
    } flags[] = {{0, 1, 1}, {19, 0x7F, 1}, {5, 0x80, 0}, {6, 0xFF, 0}, {7, 0, 0}};
    // A level flag is read as a signed byte and counts only above zero: 0x7F is 127 and answers 1,
    // while 0x80 is -128 and 0xFF is -1, so both answer 0. The setter stores each of them as
    // given.
    for (const Flag& f : flags) {
        SCOPED_TRACE(f.v);
        EXPECT_EQ(al(0x000D2460, {f.n, f.v}), f.v);
        EXPECT_EQ(rd8(GameProgress::kLevelFlags + f.n), f.v);
        EXPECT_EQ(eax(0x000D2470, {f.n}), f.positive);
    }

    // The 9s are neither 0 nor 1, so the first round, with count 0, proves that the later levels
    // are cleared and not just skipped.
    for (uint32_t j = 0; j < 15; j++) wr8(GameProgress::completed(2, j), 9);
    wr8(GameProgress::completed(3, 0), 9);
    struct Count {
        uint32_t n;
    } counts[] = {{0}, {1}, {14}, {15}};
    for (const Count& c : counts) {
        SCOPED_TRACE(c.n);
        // Marks the first n levels of hero 2 completed and clears the others. The checks on hero
        // 3's level 0 and hero 1's level 14 catch a write that runs out of hero 2's row at either
        // end.
        none(0x000D23C0, {c.n, 2});
        for (uint32_t j = 0; j < 15; j++) EXPECT_EQ(al(0x000D2420, {j, 2}), j < c.n ? 1u : 0u) << j;
        EXPECT_EQ(rd8(GameProgress::completed(3, 0)), 9u);
        EXPECT_EQ(rd8(GameProgress::completed(1, 14)), 0u);
    }
    // The argument orders differ: the record helper takes hero then level, the guest function
    // level then hero.
    wr32(GameProgress::record(4, 14), 2);
    EXPECT_EQ(eax(0x000D2440, {14, 4}), 2u);
}

// Every field gets a different value, so an accessor that reads a neighbouring offset returns a
// wrong number and not a lucky match.
TEST_F(Progress, HeroRecordAccessors) {
    const uint32_t p = GameProgress::hero_progress(3);
    ImagePlanter()
        .u32(p + HeroProgress::kLevel, 6)
        .u32(p + HeroProgress::kBankedLevel, 5)
        .u32(p + HeroProgress::kCounterA, 94)
        .u32(p + HeroProgress::kCounterB, 98)
        .words(p + HeroProgress::kHitQuality, {10, 11, 12, 13})
        .f32(p + HeroProgress::kExperience, -7.75f);
    EXPECT_EQ(eax(0x000D25F0, {3}), 6u);
    EXPECT_EQ(eax(0x000D2610, {3}), 5u);
    EXPECT_EQ(eax(0x000D2740, {3}), 94u);
    EXPECT_EQ(eax(0x000D27C0, {3}), 98u);
    EXPECT_EQ(eax(0x000D26D0, {3, 0}), 10u);
    EXPECT_EQ(eax(0x000D26D0, {3, 3}), 13u);
    // Rounding down would give -8 here, so the negative value tells the two conversions apart.
    EXPECT_EQ(eax(0x000D2720, {3}), static_cast<uint32_t>(-7)) << "truncated toward zero";
    EXPECT_EQ(eax(0x000D2710, {2}), 0x4AC650u);
    struct Record {
        uint32_t h, address;
    } records[] = {{1, 0x4AB8E0}, {2, 0x4ABC28}, {4, 0x4AC2B8}, {0, 0x4AB598}, {5, 0x4AC600}};
    // The address is plain arithmetic with 0x348 bytes a hero: hero 0 gives 0x4AB8E0 - 0x348 =
    // 0x4AB598, which lies before the block, and hero 5 gives 0x4AC2B8 + 0x348 = 0x4AC600.
    for (const Record& r : records) EXPECT_EQ(eax(0x000D26F0, {r.h}), r.address) << "unchecked, as the callers pass 1 to 4";
    // The float travels as its bit pattern in a 32-bit argument, and the log shows the same bits
    // reaching the hero routine.
    EXPECT_EQ(eax(0x000D25D0, {3, vavodo_bits(2.5f)}), 0x4242u);
    EXPECT_EQ(log_.back(), "experience progress3 " + std::to_string(vavodo_bits(2.5f)));
}

TEST_F(Progress, CurrentHeroIdThroughTheImageTable) {
    ImagePlanter().words(0x0D233C, {3, 4, 2, 1});
    wr8(GameProgress::kDifficulty, 0x7E);
    wr8(GameProgress::kHero + 1, 0x40);  // the completed bytes after it
    struct Case {
        uint8_t hero;
        uint32_t id;
    } cases[] = {{1, 3}, {2, 4}, {3, 2}, {4, 1}, {0, 1}, {5, 1}, {0xFF, 1}};
    // Bytes 1 to 4 pick table word byte - 1, so hero byte 3 gives the third word, 2. Bytes 0, 5
    // and 0xFF fall outside the table and answer hero 1.
    for (const Case& c : cases) {
        wr8(GameProgress::kHero, c.hero);
        EXPECT_EQ(eax(0x000D2310), c.id) << int{c.hero};
    }
    // A table word that is no hero id 1 to 4 answers hero 1, logged once.
    struct Word {
        uint32_t word, id;
    } words[] = {{0, 1}, {5, 1}, {0x000D2325, 1}, {4, 4}};
    wr8(GameProgress::kHero, 3);
    std::string logged;
    for (const Word& w : words) {
        // Hero byte 3 reads the third word, hence the offset of 8.
        ImagePlanter().u32(0x0D233C + 8, w.word);
        testing::internal::CaptureStderr();
        EXPECT_EQ(eax(0x000D2310), w.id) << w.word;
        // The message comes once, so the output of all rounds is joined before the search. The
        // text expected names word 0, the first bad word tried.
        logged += testing::internal::GetCapturedStderr();
    }
    EXPECT_NE(logged.find("[PROGRESS] hero table word 0x00000000 of hero byte 3 is no hero id; hero 1"),
              std::string::npos) << logged;
}

// 0xFFFFFF00 answers 0, so the upper bytes do not count, and 0xFE comes back as it is, not turned
// into 1. Reading leaves the word alone.
TEST_F(Progress, ProgressFlagLowByte) {
    struct Case {
        uint32_t word;
        uint8_t flag;
    } cases[] = {{0x12345601, 1}, {0xFFFFFF00, 0}, {0x000000FE, 0xFE}};
    for (const Case& c : cases) {
        wr32(GameProgress::kFlag, c.word);
        EXPECT_EQ(al(0x000D2350), c.flag) << c.word;
        EXPECT_EQ(rd32(GameProgress::kFlag), c.word);
    }
}

// Each record gets its defaults call and then a registration on its part at +0xB8. Four records
// lie 840 bytes apart from offset 584; the fifth is at 4264, not at the next step, 584 + 4 * 840 =
// 3944.
TEST_F(Progress, StartUpConstructionOfTheFiveHeroRecords) {
    FakeFn defaults(0x0009D850, 0), registration(0x0009D3C0, 8);
    std::vector<std::string> order;
    defaults.body([&](const FakeCall& c) { order.push_back("defaults " + who(c.ecx)); });
    registration.args(2).body([&](const FakeCall& c) {
        // Taking 0xB8 off leads back to the start of the record, which is what who() recognises.
        order.push_back("register " + who(c.ecx - 0xB8) + " " + std::to_string(c.arg(0)) + " " + std::to_string(c.arg(1)));
    });
    // Run on a copy of the block elsewhere too: every member follows this.
    for (uint32_t self : {GameProgress::kAddress, GameProgress::kAddress + 0x2000}) {
        order.clear();
        GuestCall(0x000D29D0).ecx(self).pops(0).result(Result::None).run();
        ASSERT_EQ(defaults.calls.size() % 5, 0u);
        // The fakes keep the calls of both rounds, so only the last five belong to this one.
        const size_t first = defaults.calls.size() - 5;
        const uint32_t want[5] = {584, 584 + 840, 584 + 1680, 584 + 2520, 4264};
        for (uint32_t k = 0; k < 5; k++) {
            EXPECT_EQ(defaults.calls[first + k].ecx, self + want[k]) << k;
            EXPECT_EQ(registration.calls[first + k].ecx, self + want[k] + 0xB8) << k;
        }
    }
    // order was cleared at the start of each round and so holds only the run on the shifted copy,
    // whose records have no name in who().
    EXPECT_EQ(order, (std::vector<std::string>{"defaults other", "register other 0 0", "defaults other", "register other 0 0",
                                                "defaults other", "register other 0 0", "defaults other", "register other 0 0",
                                                "defaults other", "register other 0 0"}));
    order.clear();
    // Run again on the real block, where the names show which hero each pair of calls is for.
    GuestCall(0x000D29D0).ecx(GameProgress::kAddress).pops(0).result(Result::None).run();
    EXPECT_EQ(order, (std::vector<std::string>{"defaults progress1", "register progress1 0 0", "defaults progress2",
                                                "register progress2 0 0", "defaults progress3", "register progress3 0 0",
                                                "defaults progress4", "register progress4 0 0", "defaults other",
                                                "register other 0 0"}));
    EXPECT_EQ(GameProgress::kAddress + 4264, 0x4AC740u);
}

// Turning an upgrade on or off takes the upgrade, the switch and the hero, in that order. The two
// reads after it see the bytes that the set and clear fakes wrote.
TEST_F(Progress, UpgradesAndLevelStarts) {
    none(0x000D2570, {12, 0x100, 2});  // the byte of 0x100 is 0: off
    none(0x000D2570, {13, 1, 2});
    EXPECT_EQ(log_, (std::vector<std::string>{"clear upgrades2 12", "set upgrades2 13"}));
    EXPECT_EQ(al(0x000D25B0, {13, 2}), 1u);
    EXPECT_EQ(al(0x000D25B0, {12, 2}), 0u);
    log_.clear();
    none(0x000D2760);
    // The level start and the revert alternate hero by hero; they are not two separate passes over
    // the heroes.
    EXPECT_EQ(log_, (std::vector<std::string>{"level start progress1", "revert upgrades1", "level start progress2",
                                              "revert upgrades2", "level start progress3", "revert upgrades3",
                                              "level start progress4", "revert upgrades4"}));
    log_.clear();
    none(0x000D27A0);
    EXPECT_EQ(log_, (std::vector<std::string>{"back to banked progress1", "back to banked progress2",
                                              "back to banked progress3", "back to banked progress4"}));
}

// A round trip: hero 1's upgrades are saved to the spare record before hero 1 is given the full
// defaults, then restored from it. The pattern has upgrades 0, 3, 6 up to 39 on, 14 of the 40.
TEST_F(Progress, HeroOneBorrowsEveryUpgrade) {
    const uint32_t own = GameProgress::hero_upgrades(1), spare = GameProgress::kSpareUpgrades;
    for (uint32_t u = 0; u < 40; u++) wr8(own + u, u % 3 == 0);
    // 0x55 is neither on nor off, so each spare byte must be written, including those for upgrades
    // that are off.
    for (uint32_t u = 0; u < 80; u++) wr8(spare + u, 0x55);
    none(0x000D2270);
    for (uint32_t u = 0; u < 40; u++) {
        EXPECT_EQ(rd8(spare + u), u % 3 == 0 ? 1u : 0u) << u;
        EXPECT_EQ(rd8(spare + 40 + u), u % 3 == 0 ? 1u : 0u) << u;
    }
    ASSERT_GE(log_.size(), 2u);
    // Only the last two entries are compared, as the copying before them logs its own calls. The
    // defaults fake changes no bytes.
    EXPECT_EQ(log_[log_.size() - 2], "defaults upgrades1 1");
    EXPECT_EQ(log_.back().rfind("empty", 0), 0u);
    // Back: hero 1's own from the spare, on both copies.
    for (uint32_t u = 0; u < 80; u++) wr8(own + u, 1);
    log_.clear();
    none(0x000D22C0);
    for (uint32_t u = 0; u < 40; u++) {
        EXPECT_EQ(rd8(own + u), u % 3 == 0 ? 1u : 0u) << u;
        EXPECT_EQ(rd8(own + 40 + u), u % 3 == 0 ? 1u : 0u) << u;
    }
    // Each upgrade costs one test on the spare and one set or clear on hero 1, which makes 80
    // entries, and one more call follows.
    EXPECT_EQ(log_.size(), 2u * 40 + 1);
    EXPECT_EQ(log_[0], "test spare 0");
    EXPECT_EQ(log_[1], "set upgrades1 0");
}

TEST_F(Progress, UpgradeShop) {
    const uint32_t p = GameProgress::hero_progress(2);
    // Opening the shop for hero 2 makes 42 available: 12.9 experience cut to 12, plus 30 banked
    // points. The 5 left in the spent count must go back to 0.
    ImagePlanter().f32(p + HeroProgress::kExperience, 12.9f).u32(p + HeroProgress::kBankedPoints, 30).u32(UpgradeShop::kSpent, 5);
    // Closed: nothing spent or refunded.
    EXPECT_EQ(eax(0x000D2680, {0, 1}), 0u);
    EXPECT_EQ(eax(0x000D26B0, {0, 1}), 0u);
    EXPECT_EQ(eax(0x000D2630, {2}), 42u);
    EXPECT_EQ(rd8(UpgradeShop::kOpen), 1u);
    EXPECT_EQ(rd32(UpgradeShop::kSpent), 0u);
    EXPECT_EQ(eax(0x000D2670), 42u);
    // A refused purchase answers 0 and leaves the available points at 42, as the next line checks.
    EXPECT_EQ(eax(0x000D2680, {99, 43}), 0u) << "one more than available";
    EXPECT_EQ(eax(0x000D2670), 42u);
    EXPECT_EQ(eax(0x000D2680, {99, 42}), 1u) << "exactly the available";
    EXPECT_EQ(eax(0x000D2670), 0u);
    EXPECT_EQ(static_cast<int32_t>(rd32(UpgradeShop::kSpent)), 42);
    // Refunds have no upper limit: available goes from 0 to 50 and spent from 42 to -8, so the
    // spent count has to be read as signed.
    EXPECT_EQ(eax(0x000D26B0, {0, 50}), 1u) << "a refund past what was spent";
    EXPECT_EQ(eax(0x000D2670), 50u);
    EXPECT_EQ(static_cast<int32_t>(rd32(UpgradeShop::kSpent)), -8);
    // 0xFFFFFFFF is -1 in a signed comparison, so the purchase passes and takes 50 - (-1) = 51. An
    // unsigned comparison would refuse it.
    EXPECT_EQ(eax(0x000D2680, {0, 0xFFFFFFFF}), 1u) << "a negative cost is below the available";
    EXPECT_EQ(eax(0x000D2670), 51u);
}

}  // namespace

namespace VAVODO_TEST_FILE {

// Adds to the hero fakes what starting a new game needs: the planted difficulty strings, a tweak
// lookup answered from set_, and a fake that records what is published.
class NewGame : public Progress {
protected:
    std::unique_ptr<FakeFn> tweaks_, publish_;
    // The key is the address of the name in the image, not its text, so a lookup matches only if
    // the code passes that very pointer.
    std::map<uint32_t, uint32_t> set_;  // tweak name -> value address
    void SetUp() override {
        Progress::SetUp();
        ImagePlanter()
            .cstr(0x17BB6C, "odd_difficulty")
            .cstr(0x17BB64, "ez")
            .cstr(0x17BB5C, "md")
            .cstr(0x17BB54, "hd")
            .u8(0x1BB384, 1);
        // Six factors in a row, each with its own value, so a write to the wrong one can be told
        // from no write.
        for (uint32_t i = 0; i < 6; i++) wr32(0x1BB2B8 + 4 * i, 0x11110000 + i);
        tweaks_ = std::make_unique<FakeFn>(0x000E3AF0, 0);
        // Answers the address of the tweak's value, or 0 for a tweak that is not set. The count
        // check keeps a lookup from adding an empty entry to set_.
        tweaks_->args(1).body([this](const FakeCall& c) { g_eax = set_.count(c.arg(0)) ? set_[c.arg(0)] : 0; });
        publish_ = std::make_unique<FakeFn>(0x000E4DC0, 0);
        publish_->args(5);
    }
    // The 16 bytes hold up to 15 characters and the terminator.
    uint32_t text(const char* s) {
        const uint32_t a = heap(16);
        ImagePlanter().cstr(a, s);
        return a;
    }
    uint32_t word(uint32_t v) {
        const uint32_t a = heap(4);
        wr32(a, v);
        return a;
    }
    void start() { GuestCall(0x000D1C10).pops(0).result(Result::None).run(); }
};

// Unlike the reset at 0xD1F30, a new game leaves the name flags at 0 and no level completed,
// though the ratings still start at 3. The level number decides hero 1's share: full at level 0
// but not at 5, while hero 4 is full in both cases.
TEST_F(NewGame, DefaultsAndHeroes) {
    for (uint32_t i = 0; i < GameProgress::kBytes; i += 4) wr32(GameProgress::kAddress + i, 0x5A5A5A5A);
    ImagePlanter().u32(UpgradeShop::kAvailable, 70);
    struct Case {
        uint32_t level;
        std::vector<uint32_t> full;  // heroes with level count 9 and every upgrade
    } cases[] = {{0, {1, 4}}, {5, {4}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        log_.clear();
        wr32(LevelState::kNumber, c.level);
        start();
        EXPECT_EQ(al(0x000D2390), 1u);
        EXPECT_EQ(rd8(GameProgress::kHero), 1u);
        EXPECT_EQ(rd32(GameProgress::kFlag), 1u);
        EXPECT_EQ(rd32(GameProgress::kNameFlagsLow), 0u);
        EXPECT_EQ(rd32(GameProgress::kNameFlagsHigh), 0u);
        for (uint32_t h = 1; h <= 4; h++) {
            EXPECT_EQ(al(0x000D2420, {14, h}), 0u);
            EXPECT_EQ(eax(0x000D2440, {0, h}), 3u);
        }
        EXPECT_EQ(rd8(GameProgress::kLevelFlags + 19), 0u);
        EXPECT_EQ(rd32(UpgradeShop::kAvailable), 70u);
        for (uint32_t i = 0; i < 6; i++) EXPECT_EQ(rd32(0x1BB2B8 + 4 * i), 0x11110000 + i) << "no factor tweak";
        std::vector<std::string> want;
        for (uint32_t h = 1; h <= 4; h++) {
            const bool full = std::find(c.full.begin(), c.full.end(), h) != c.full.end();
            const std::string n = std::to_string(h);
            want.push_back("init progress" + n + " " + std::to_string(h - 1) + (full ? " 9" : " 0"));
            want.push_back("no level-up progress" + n);
            want.push_back("defaults upgrades" + n + (full ? " 1" : " 0"));
            want.push_back("empty upgrades" + n);
        }
        EXPECT_EQ(log_, want);
    }
    // Published once a run: the first start above did it.
    EXPECT_EQ(publish_->calls.size(), 6u);
    // SetUp planted this byte as 1; the first start leaves it 0, and later starts publish nothing.
    EXPECT_EQ(rd8(0x1BB384), 0u);
}

TEST_F(NewGame, Tweaks) {
    struct Case {
        const char* difficulty;
        uint8_t want;
    } cases[] = {{"ez", 0}, {"md", 1}, {"hd", 2}, {"xx", 1}, {nullptr, 1}};
    // An unknown text such as "xx" gives 1, the same as no tweak. It runs right after "hd" left 2,
    // so each start must set the default again before it looks at the tweak.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.difficulty ? c.difficulty : "none");
        set_.clear();
        if (c.difficulty) set_[0x17BB6C] = text(c.difficulty);
        start();
        EXPECT_EQ(al(0x000D2390), c.want);
    }
    // In the order of the factors: name k changes factor k and no other.
    const uint32_t tweak_names[6] = {0x17BB40, 0x17BB2C, 0x17BB18, 0x17BB08, 0x17BAF4, 0x17BAE4};
    for (uint32_t k = 0; k < 6; k++) {
        SCOPED_TRACE(k);
        // A start without a tweak leaves the factors as they are, so the previous round's value
        // has to be overwritten here.
        for (uint32_t i = 0; i < 6; i++) wr32(0x1BB2B8 + 4 * i, 0x11110000 + i);
        set_.clear();
        // The factor receives the word that the tweak points to, not the pointer. Adding k makes
        // the value different in each round.
        set_[tweak_names[k]] = word(0x3FC00000 + k);
        start();
        for (uint32_t i = 0; i < 6; i++) EXPECT_EQ(rd32(0x1BB2B8 + 4 * i), i == k ? 0x3FC00000 + k : 0x11110000 + i) << i;
    }
}

// Each factor is published with its name, its own address (4 bytes further each time) and the same
// three constants, the floats being compared as bit patterns. The second start must leave the
// count at six.
TEST_F(NewGame, FactorsPublishedOnce) {
    start();
    const uint32_t names[6] = {0x17BAC8, 0x17BAAC, 0x17BA90, 0x17BA78, 0x17BA5C, 0x17BA44};
    ASSERT_EQ(publish_->calls.size(), 6u);
    for (uint32_t i = 0; i < 6; i++)
        EXPECT_EQ(publish_->calls[i].args,
                  (std::vector<uint32_t>{names[i], 0x1BB2B8 + 4 * i, 0, vavodo_bits(5.0f), vavodo_bits(0.1f)}));
    start();
    EXPECT_EQ(publish_->calls.size(), 6u);
}

}  // namespace
