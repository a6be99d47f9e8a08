// The character's message handler over permuted case tables: the two lock
// bytes, the held path's surface sounds and state test, placement and the
// world sweep, the timer ends, the kill credit once, the animation events
// (sounds with the listed return site, the attached effect), the actions
// (the rumble by distance with its entry, the effect at a body key and its
// missing key, the turned offset, the shake request, the local message),
// unknown table words, and the base handler's cases.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <tuple>
#include <vector>

#include "../objects/cutscene_builder.h"
#include "guest/characters/character.h"
#include "runtime/vavodo.h"
#include "support/entry_probe.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Delivers hand-built messages to the guest character's message handler, and in the last tests to
// its base handler, and observes them through recorded calls and changed memory. SetUp plants the
// jump tables, replaces the callees with fakes and builds one character with a body, a model and a
// brain. A message passes the two lock bytes, then the type table, for type 45 a sub-kind table,
// and for sub-kind 3 an action table; most cases then join a tail that runs the entity handler
// and, for types up to 38, the brain. Tests that deliver several messages call clear() between
// steps to count calls afresh.
constexpr uint32_t kPlayer = 0x0043B15C;
// Planted as the guest's zero constant. Being nonzero, it separates values compared with that
// constant from values compared with a literal 0.
constexpr float kZero = 0.0625f;
constexpr uint32_t kUnknownCase = 0x00160300;  // a fake's code address reached by the table word

// Types routed by the planted table (the cases permuted over the types).
enum : uint32_t {
    // These numbers index the planted byte table, apart from the limits the handler tests on the
    // number itself: 38 for the brain and 54 for the table.
    kHeld94 = 1, kHit = 3, kPlace = 5, kPlaceOnly = 6, kRelease = 7, kInput3 = 8, kInput10 = 9, kBrainState = 10,
    kPushAway = 11, kPushOut = 12, kTimerEnd = 13, kKill = 14, kUnknownType = 20, kEvent = 45,
};
// Sub-kinds and selectors as planted.
enum : uint32_t { kActionSub = 3, kLanding = 4, kStep = 5, kSound = 6, kFamilyE = 7, kFamilyD = 8, kAttached = 9 };
enum : uint32_t { kRumble = 0, kSelf17 = 1, kProbeA = 2, kProbeB = 3, kLocal18 = 4, kAtKey = 5, kTurned = 6,
                  kShake = 7, kAtPosition = 8, kNothing = 9 };

class MessageHandler : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        ImagePlanter().f32(0x0018AC58, kZero).f32(0x0018AC38, 1.25f).f64(0x00172340, 0.375);
        // Case addresses inside the handler. Type 20 leads to a faked address outside it, which
        // exercises the path for a table word the handler does not recognise.
        std::map<uint32_t, uint32_t> cases = {
            {kHeld94, 0x00085563}, {kPlace, 0x00085572}, {kPlaceOnly, 0x000855DA}, {kHit, 0x000855EA},
            {kRelease, 0x000855F7}, {kInput3, 0x00085603}, {kInput10, 0x00085615}, {kBrainState, 0x00085627},
            {kPushAway, 0x0008563B}, {kPushOut, 0x0008564B}, {kTimerEnd, 0x0008565F}, {kKill, 0x000856B5},
            {kEvent, 0x00085723}, {kUnknownType, kUnknownCase}};
        // Case index k holds the k-th address from the end: the table is read, not assumed.
        std::vector<uint32_t> list;
        // Inserting at the front reverses the map's ascending order: type 45 gets index 0, type 20
        // index 1, and type 1 index 13. The shared tail address is appended last as index 14.
        for (auto& [type, address] : cases) list.insert(list.begin(), address);
        list.push_back(0x00085DA8);
        for (uint32_t t = 0; t < 55; t++) {
            // A type without an entry keeps the last index, which is the tail address.
            uint32_t index = static_cast<uint32_t>(list.size() - 1);
            auto it = cases.find(t);
            if (it != cases.end()) {
                for (uint32_t k = 0; k < list.size(); k++)
                    if (list[k] == it->second) index = k;
            }
            wr8(0x00085E10 + t, static_cast<uint8_t>(index));
        }
        for (uint32_t k = 0; k < list.size(); k++) wr32(0x00085DD4 + 4 * k, list[k]);
        // The seven words serve sub-kinds 3 to 9 in order; the first leads on to the action table
        // that directly follows at 0x00085E64.
        const uint32_t subs[7] = {0x00085739, 0x00085CDF, 0x00085C66, 0x00085B3E, 0x00085B98, 0x00085BFE, 0x00085D51};
        for (uint32_t k = 0; k < 7; k++) wr32(0x00085E48 + 4 * k, subs[k]);
        // Ten words for selectors 0 to 9. The last is the handler's tail address, so selector 9
        // does nothing of its own.
        const uint32_t actions[10] = {0x000857BD, 0x0008574F, 0x00085777, 0x0008579A, 0x000858D3,
                                      0x00085905, 0x000859EE, 0x00085AA4, 0x00085B1A, 0x00085DA8};
        for (uint32_t k = 0; k < 10; k++) wr32(0x00085E64 + 4 * k, actions[k]);
        // The base handler's table starts at type 43, so 43 to 48 use words 0 to 5 and the last
        // two share one address.
        const uint32_t base[6] = {0x00086346, 0x00086354, 0x000861A1, 0x00086327, 0x0008636A, 0x0008636A};
        for (uint32_t k = 0; k < 6; k++) wr32(0x00086384 + 4 * k, base[k]);

        // Each entry is address, bytes popped by the callee, and argument words. The third number
        // is given where the callee pops nothing, since the argument count cannot then be taken
        // from the popped bytes.
        for (auto [address, pops, args] : std::vector<std::tuple<uint32_t, uint32_t, uint32_t>>{
                 {0x0008C4A0, 8, 0}, {0x000552D0, 8, 0}, {0x00053090, 4, 0}, {0x00052890, 4, 0}, {0x000C3C40, 0, 8},
                 {0x00081120, 8, 0}, {0x000C3B90, 0, 10}, {0x000C3E50, 0, 6}, {0x000C3D80, 0, 6}, {0x0008E470, 0, 4},
                 {0x0008E190, 0, 1}, {0x00086030, 8, 0}, {0x000181C0, 4, 0}, {0x00041DC0, 20, 0}, {0x000849F0, 4, 0},
                 {0x00053560, 8, 0}, {0x0007FE80, 8, 0}, {0x00080C00, 4, 0}, {0x00080CE0, 8, 0}, {0x000C7000, 12, 0},
                 {0x0006CAB0, 0, 1}, {0x00098EE0, 0, 0}, {0x00099D40, 0, 1}, {0x000C6D10, 12, 0}, {0x000C6FD0, 4, 0},
                 {0x00061FB0, 0, 2}, {0x0001F6C0, 0, 4}, {0x000261B0, 4, 0}, {0x000257B0, 8, 0}, {0x0001FED0, 0, 0},
                 {0x00025800, 12, 0}, {0x0002F710, 8, 0}, {0x0001CB90, 8, 0}, {0x00061980, 0, 0}, {0x00097980, 4, 0},
                 {0x00025450, 8, 0}, {0x00160100, 0, 0}, {0x00160110, 4, 0}, {0x00160120, 12, 0},
                 {kUnknownCase, 8, 0}}) {
            fakes_[address] = std::make_unique<FakeFn>(address, pops);
            if (args) fakes_[address]->args(args);
        }
        // The lambdas read the fixture's fields when called, so a test can change a record,
        // distance or effect id after SetUp. With type_record_ left at 0, the lookup reports no
        // record.
        fake(0x00052890).body([this](const FakeCall&) { g_eax = state_record_; });
        fake(0x0006CAB0).body([this](const FakeCall&) { g_eax = type_record_; });
        fake(0x00061FB0).body([this](const FakeCall&) { vavodo_fpush(distance_); });
        fake(0x000261B0).body([](const FakeCall& call) { g_eax = character::attachment_entry(call.ecx, call.arg(0)); });
        // The point transform writes the recognisable result 40, 41, 42, 43, so a test can tell a
        // transformed point from the character's position.
        fake(0x000257B0).body([](const FakeCall& call) {
            for (uint32_t i = 0; i < 4; i++) wrf(call.arg(0) + 4 * i, 40.0f + static_cast<float>(i));
        });
        // The point is copied during the call because it may lie in the handler's stack frame,
        // which is gone once the handler returns.
        fake(0x0008E470).body([this](const FakeCall& call) {
            for (uint32_t i = 0; i < 4; i++) effect_at_[i] = rdf(call.arg(1) + 4 * i);
            g_eax = effect_id_;
        });
        fake(0x00025450).returns_eax(0);
        // Three slots of the character table point at fakes: +0x94 is called for held type 1,
        // while +0x44 and +0x48 receive the results of the world sweep.
        FakeVtable(character::vtable::kCharacter)
            .slot(0x94, fake(0x00160100))
            .slot(0x44, fake(0x00160110))
            .slot(0x48, fake(0x00160120));
        c_ = heap(character::kBytes);
        wr32(c_, character::vtable::kCharacter);
        wr32(c_ + game_object::kClassFlags, game_object::class_flag::kCharacter);
        wr32(c_ + character::kTypeId, 17);
        const uint32_t body = heap(0x180), model = heap(0x60);
        wr32(model + 0x58, heap(0x40));
        wr32(body + character::body::kModel, model);
        wr32(c_ + character::kBody, body);
        brain_ = heap(0x200);
        wr32(c_ + character::kBrain, brain_);
        // The position is (2, 3, 4, 1), which the sound and effect checks below recognise in the
        // arguments.
        for (uint32_t i = 0; i < 4; i++) wrf(c_ + game_object::kPosition + 4 * i, i == 3 ? 1.0f : 2.0f + i);
        state_record_ = heap(0x10);
    }
    // at() throws for an address that SetUp did not register, so a mistyped address fails the test
    // instead of counting as zero calls.
    FakeFn& fake(uint32_t address) { return *fakes_.at(address); }
    size_t count(uint32_t address) { return fake(address).count(); }
    // Drops the recorded calls only; the fakes stay installed with their bodies and return values.
    void clear() {
        for (auto& [a, f] : fakes_) f->calls.clear();
    }
    // Fills the common payload with distinct values so a forwarded argument reveals its offset:
    // 0x4444 from +0x04, 0xCCCC from +0x0C, the point 10 to 13 from +0x14, and 501 to 503 from
    // +0x24.
    uint32_t message(uint32_t type) {
        const uint32_t m = heap(0x80);
        wr8(m, static_cast<uint8_t>(type));
        wr32(m + 0x04, 0x4444);
        wr32(m + 0x0C, 0xCCCC);
        for (uint32_t i = 0; i < 4; i++) wrf(m + 0x14 + 4 * i, 10.0f + static_cast<float>(i));
        wr32(m + 0x24, 501);
        wr32(m + 0x28, 502);
        wr32(m + 0x2C, 503);
        return m;
    }
    uint32_t event(uint32_t sub) {
        const uint32_t m = message(kEvent);
        wr32(m + 0x30, sub);
        return m;
    }
    // Builds an event of sub-kind 3 whose word at +0x40 points to an action record: the selector
    // byte first, then parameters from +4. The record has 0x20 bytes, so at most seven parameters
    // fit.
    uint32_t action(uint32_t selector, std::initializer_list<uint32_t> words) {
        const uint32_t m = event(kActionSub), rec = heap(0x20);
        wr8(rec, static_cast<uint8_t>(selector));
        uint32_t at = rec + 4;
        for (uint32_t w : words) {
            wr32(at, w);
            at += 4;
        }
        wr32(m + 0x40, rec);
        return m;
    }
    // The type is an argument of its own beside the message. The shorter form takes it from the
    // message's first byte.
    void deliver(uint32_t type, uint32_t m) { GuestCall(0x00085340).ecx(c_).args({type, m}).pops(8).run(); }
    void deliver(uint32_t m) { deliver(rd8(m), m); }
    // Collects the input numbers posted to the state machine in call order, so an empty list means
    // nothing was posted.
    std::vector<uint32_t> inputs() {
        std::vector<uint32_t> out;
        for (const FakeCall& call : fake(0x00053090).calls) out.push_back(call.arg(0));
        return out;
    }

    std::map<uint32_t, std::unique_ptr<FakeFn>> fakes_;
    uint32_t c_ = 0, brain_ = 0, state_record_ = 0, type_record_ = 0, effect_id_ = 0;
    double distance_ = 0.0;
    float effect_at_[4] = {};
};

TEST_F(MessageHandler, TheLockBytes) {
    // +0x465: nothing at all.
    wr8(c_ + character::kStateLock, 1);
    deliver(message(kHit));
    EXPECT_EQ(count(0x000849F0) + count(0x0008C4A0) + count(0x000552D0), 0u);
    // +0x464: a hit reaches only the brain.
    wr8(c_ + character::kStateLock, 0);
    wr8(c_ + character::kLockFlags, 1);
    const uint32_t m = message(kHit);
    deliver(m);
    EXPECT_EQ(count(0x000849F0) + count(0x0008C4A0), 0u);
    ASSERT_EQ(count(0x000552D0), 1u);
    EXPECT_EQ(fake(0x000552D0).calls[0].ecx, brain_);
    EXPECT_EQ(fake(0x000552D0).calls[0].args, (std::vector<uint32_t>{kHit, m}));
    // Held type 1: operation +0x94, then the brain; type 39: no brain.
    clear();
    // The handler lets types up to 38 through to the brain, so 38 is the last to pass and 39 the
    // first to stop. Type 1 and type 38 make the count of 2.
    deliver(message(kHeld94));
    EXPECT_EQ(count(0x00160100), 1u);
    EXPECT_EQ(count(0x000552D0), 1u);
    deliver(39, message(39));
    deliver(38, message(38));
    EXPECT_EQ(count(0x000552D0), 2u);
    // No brain: nothing passed on.
    wr32(c_ + character::kBrain, 0);
    deliver(message(kHit));
    EXPECT_EQ(count(0x000552D0), 2u);
}

TEST_F(MessageHandler, TheHeldPathsEvents) {
    wr8(c_ + character::kLockFlags, 1);
    const uint32_t ground = heap(0x60);
    // The surface is the top four bits of the word at +0x4C: 0xB123 reaches the sound call as 0xB.
    wr16(ground + 0x4C, 0xB123);
    wr32(c_ + character::kStandingOn, ground);
    // Footstep sounds only with charFlags bit 0x8000.
    for (uint32_t flags : {0x4000u, 0x10000u}) {
        wr32(c_ + character::kCharFlags, flags);
        deliver(event(4));
    }
    EXPECT_EQ(count(0x000C3C40), 0u);
    wr32(c_ + character::kCharFlags, 0x8000);
    const uint32_t m = event(4);
    wr32(m + 0x38, 0x77);
    deliver(m);
    ASSERT_EQ(count(0x000C3C40), 1u);
    EXPECT_EQ(fake(0x000C3C40).calls[0].args,
              (std::vector<uint32_t>{17, 0xB, 0x77, 1, vavodo_bits(2.0f), vavodo_bits(3.0f), vavodo_bits(4.0f),
                                     vavodo_bits(1.0f)}));
    ASSERT_EQ(count(0x00081120), 1u);
    EXPECT_EQ(fake(0x00081120).calls[0].args, (std::vector<uint32_t>{m + 0x14, 1}));
    // The held path tests the sub-kind itself and not the planted table: 4 passes flag 1 and 5
    // passes flag 0.
    deliver(event(5));
    EXPECT_EQ(fake(0x000C3C40).calls[1].arg(3), 0u);
    EXPECT_EQ(count(0x000552D0), 0u) << "type 45 is above 38";
    // Nothing standing under it: dropped.
    wr32(c_ + character::kStandingOn, 0);
    deliver(event(4));
    EXPECT_EQ(count(0x000C3C40), 2u);
    // Sub-kind 1: the player's state test posts input 11.
    wr32(c_ + 0x3F8, heap(0x200));
    wr32(c_ + 0x41C, 6);
    struct Case {
        uint32_t state, expected, second;
        uint8_t any;
        bool posts;
    };
    // The event asks for a state at +0x3C. An equal state posts, and states 1001 and 1002 post
    // although 8 was asked for. 1003 and 1004 post when the word at +0x400 equals the asked state
    // (8 and 8, but not 8 and 9). 1000 and 1005 bound those ranges, and a set byte at +0x404 posts
    // even for state 5.
    const Case cases[] = {{7, 7, 0, 0, true},       {7, 8, 0, 0, false},      {1001, 8, 0, 0, true},
                          {1002, 8, 0, 0, true},    {1000, 8, 0, 0, false},   {1003, 8, 8, 0, true},
                          {1004, 8, 8, 0, true},    {1003, 8, 9, 0, false},   {1005, 8, 8, 0, false},
                          {5, 8, 0, 1, true}};
    wr32(kPlayer, c_);
    for (const Case& k : cases) {
        clear();
        wr32(state_record_ + 4, k.state);
        wr32(c_ + 0x400, k.second);
        wr8(c_ + 0x404, k.any);
        const uint32_t e = event(1);
        wr32(e + 0x3C, k.expected);
        deliver(e);
        EXPECT_EQ(inputs(), k.posts ? std::vector<uint32_t>{11} : std::vector<uint32_t>{}) << k.state;
        // The 6 stored at +0x41C is what the state lookup is asked for.
        EXPECT_EQ(fake(0x00052890).calls[0].arg(0), 6u);
    }
    // Not the player, or no state machine: no test.
    clear();
    // State 7 would match the asked 7, so only the failed player check keeps the lookup from being
    // called.
    wr32(kPlayer, 0);
    wr32(state_record_ + 4, 7);
    const uint32_t e = event(1);
    wr32(e + 0x3C, 7);
    deliver(e);
    EXPECT_EQ(count(0x00052890), 0u);
}

TEST_F(MessageHandler, TheOwnCasesAndTheTail) {
    struct Case {
        uint32_t type, callee;
    };
    // Each of these types calls its own routine on the character and then still goes through the
    // tail, so a case that returned early would fail the counts below.
    for (const Case& k : {Case{kHit, 0x000849F0}, Case{kHeld94, 0x00160100}, Case{kPlaceOnly, 0x000181C0},
                          Case{kBrainState, 0x0007FE80}, Case{kPushAway, 0x00080C00}, Case{kPushOut, 0x00080CE0}}) {
        clear();
        const uint32_t m = message(k.type);
        deliver(m);
        ASSERT_EQ(count(k.callee), 1u) << k.type;
        EXPECT_EQ(fake(k.callee).calls[0].ecx, c_);
        // The tail: the base handler's entity handler, then the brain.
        ASSERT_EQ(count(0x0008C4A0), 1u);
        EXPECT_EQ(fake(0x0008C4A0).calls[0].args, (std::vector<uint32_t>{k.type, m}));
        ASSERT_EQ(count(0x000552D0), 1u);
        // The sequence numbers fix the order: the entity handler has run before the brain sees the
        // message.
        EXPECT_LT(fake(0x0008C4A0).calls[0].seq, fake(0x000552D0).calls[0].seq);
    }
    clear();
    deliver(message(kPushOut));
    deliver(message(kPushAway));
    EXPECT_EQ(fake(0x00080CE0).calls[0].args, (std::vector<uint32_t>{0x4444, 0xCCCC}));
    EXPECT_EQ(fake(0x00080C00).calls[0].args, (std::vector<uint32_t>{0x4444}));
    clear();
    deliver(message(kInput3));
    deliver(message(kInput10));
    EXPECT_EQ(inputs(), (std::vector<uint32_t>{3, 10}));
    // Release: the held bit and the parent cleared.
    wr32(c_ + game_object::kFlags, 0x10001);
    wr32(c_ + game_object::kHolder, 0x1234);
    deliver(message(kRelease));
    EXPECT_EQ(rd32(c_ + game_object::kFlags), 1u);
    EXPECT_EQ(rd32(c_ + game_object::kHolder), 0u);
    // A type without a case, and types 55 and above: only the tail.
    clear();
    // Type 2 has a table byte that selects the tail. Type 60 lies beyond the 55 bytes, where the
    // sub-kind words begin, so it must be turned away before the table is read.
    deliver(2, message(2));
    deliver(60, message(60));
    EXPECT_EQ(count(0x0008C4A0), 2u);
    EXPECT_EQ(count(0x000552D0), 1u) << "60 is above 38";
}

TEST_F(MessageHandler, PlacementWithTheWorldSweep) {
    FakeFn& sweep = fake(0x00041DC0);
    // The second argument is an in-out number that must enter as 0. The sweep leaves 0.5 there and
    // 6.5 behind its fifth argument, and the handler has to pass these two on by value.
    sweep.body([](const FakeCall& call) {
        EXPECT_EQ(rd32(call.arg(1)), 0u);
        wrf(call.arg(1), 0.5f);
        wrf(call.arg(4), 6.5f);
    });
    const uint32_t m = message(kPlace), under = heap(0x60);
    wr32(m + 0x38, under);
    deliver(m);
    ASSERT_EQ(count(0x000181C0), 1u);
    EXPECT_EQ(fake(0x000181C0).calls[0].arg(0), m + 0x18);
    EXPECT_EQ(rd32(c_ + character::kStandingOn), under);
    ASSERT_EQ(sweep.count(), 1u);
    EXPECT_EQ(sweep.calls[0].ecx, under);
    EXPECT_EQ(sweep.calls[0].arg(0), m + 0x18);
    ASSERT_EQ(count(0x00160110), 1u);
    // The third and fourth arguments are buffers the sweep fills. The same addresses must go to
    // slots +0x44 and +0x48, so the handler hands over the sweep's results and not copies from
    // elsewhere.
    EXPECT_EQ(fake(0x00160110).calls[0].arg(0), sweep.calls[0].arg(2));
    ASSERT_EQ(count(0x00160120), 1u);
    EXPECT_EQ(fake(0x00160120).calls[0].args,
              (std::vector<uint32_t>{vavodo_bits(0.5f), sweep.calls[0].arg(3), vavodo_bits(6.5f)}));
    // Nothing under the contact: only the position.
    clear();
    // With a zero at +0x38 the position is still set, but the sweep and both slots are skipped,
    // and the earlier standing-on pointer is kept rather than cleared.
    wr32(m + 0x38, 0);
    deliver(m);
    EXPECT_EQ(count(0x000181C0), 1u);
    EXPECT_EQ(sweep.count(), 0u);
    EXPECT_EQ(rd32(c_ + character::kStandingOn), under);
}

TEST_F(MessageHandler, TimerEnds) {
    const uint32_t m = message(kTimerEnd);
    // The word at +0x0C names the timer. 57 ends the status effect, but only if the effect is
    // active, so the first delivery sends nothing.
    wr32(m + 0x0C, 57);
    deliver(m);
    EXPECT_EQ(count(0x000C7000), 0u) << "no status effect";
    wr8(c_ + character::kStatusActive, 1);
    deliver(m);
    ASSERT_EQ(count(0x000C7000), 1u);
    EXPECT_EQ(fake(0x000C7000).calls[0].ecx, 0x0043C628u);
    EXPECT_EQ(fake(0x000C7000).calls[0].args, (std::vector<uint32_t>{24, c_, 0}));
    EXPECT_EQ(rd8(c_ + character::kStatusActive), 0u) << "the status effect stopped after the message";
    wr8(c_ + character::kBurning, 1);
    // 56 lies between the two handled timers and must leave the burning byte alone; 55 clears it
    // without sending a message.
    wr32(m + 0x0C, 56);
    deliver(m);
    EXPECT_EQ(rd8(c_ + character::kBurning), 1u);
    wr32(m + 0x0C, 55);
    deliver(m);
    EXPECT_EQ(rd8(c_ + character::kBurning), 0u);
    EXPECT_EQ(count(0x000C7000), 1u);
}

TEST_F(MessageHandler, TheKillCreditOnce) {
    // The value of the zero constant marks a kill not yet credited. Crediting stores 1.0 there,
    // and that is what stops the repeated notice further down.
    wrf(c_ + character::kKillCredited, kZero);
    deliver(message(kKill));
    EXPECT_EQ(count(0x00099D40), 0u) << "not killed by the player";
    wr8(c_ + character::kKilledByPlayer, 1);
    deliver(message(kKill));
    ASSERT_EQ(count(0x00099D40), 1u);
    // The return address pins the award to one call site in the handler.
    EXPECT_EQ(fake(0x00099D40).calls[0].ra, 0x00085711u);
    EXPECT_EQ(fake(0x00099D40).calls[0].arg(0), c_);
    EXPECT_EQ(count(0x00098EE0), 1u);
    EXPECT_EQ(rdf(c_ + character::kKillCredited), 1.0f);
    deliver(message(kKill));
    EXPECT_EQ(count(0x00099D40), 1u) << "credited already";
    // A record with byte +0x168: no credit.
    const uint32_t rec = heap(376);
    // The kind record can exclude an enemy from credit through its byte at +0x168. Before this the
    // lookup returned no record, and the kill was credited all the same.
    wr8(rec + 0x168, 1);
    type_record_ = rec;
    wrf(c_ + character::kKillCredited, kZero);
    deliver(message(kKill));
    EXPECT_EQ(count(0x00099D40), 1u);
    wr8(rec + 0x168, 0);
    deliver(message(kKill));
    EXPECT_EQ(count(0x00099D40), 2u);
    // A stored 0 that is not the zero constant: no credit.
    wrf(c_ + character::kKillCredited, 0.0f);
    deliver(message(kKill));
    EXPECT_EQ(count(0x00099D40), 2u);
}

TEST_F(MessageHandler, TheAnimationEvents) {
    const uint32_t ground = heap(0x60);
    wr16(ground + 0x4C, 0x5000);
    wr32(c_ + character::kStandingOn, ground);
    deliver(event(kStep));
    ASSERT_EQ(count(0x000C3C40), 1u);
    EXPECT_EQ(fake(0x000C3C40).calls[0].arg(3), 1u) << "the table gives sub-kind 5 the flag-1 case";
    deliver(event(kLanding));
    EXPECT_EQ(fake(0x000C3C40).calls[1].arg(3), 0u);
    deliver(event(kSound));
    ASSERT_EQ(count(0x000C3B90), 1u);
    const FakeCall& s = fake(0x000C3B90).calls[0];
    EXPECT_EQ(s.ra, 0x00085B90u);
    EXPECT_EQ(s.esi, c_);
    // The three words come from +0x24 to +0x2C and are followed by the character's position, then
    // -1.0 and two zeros. Unlike the surface sounds, this one does not depend on what the
    // character stands on.
    EXPECT_EQ(s.args, (std::vector<uint32_t>{501, 502, 503, vavodo_bits(2.0f), vavodo_bits(3.0f), vavodo_bits(4.0f),
                                             vavodo_bits(1.0f), vavodo_bits(-1.0f), 0, 0}));
    deliver(event(kFamilyE));
    deliver(event(kFamilyD));
    ASSERT_EQ(count(0x000C3E50), 1u);
    ASSERT_EQ(count(0x000C3D80), 1u);
    EXPECT_EQ(fake(0x000C3E50).calls[0].args[1], 5u);
    // With nothing underfoot there is no surface to read, so the surface sounds are dropped and
    // the counts stay as they were.
    wr32(c_ + character::kStandingOn, 0);
    deliver(event(kFamilyE));
    deliver(event(kStep));
    EXPECT_EQ(count(0x000C3E50), 1u);
    EXPECT_EQ(count(0x000C3C40), 2u);
    // The attached effect: started at the payload point, attached at key +0x38.
    const uint32_t object = heap(0x20);
    wr32(object + 0x0C, 0x9090);
    // The start call returns an effect id, the lookup turns it into an object, and the word at the
    // object's +0x0C is what gets attached under the key. The id 0 used below means the effect did
    // not start, so nothing is attached.
    fake(0x0008E190).returns_eax(object);
    effect_id_ = 0x31;
    const uint32_t m = event(kAttached);
    wr32(m + 0x38, 12);
    deliver(m);
    ASSERT_EQ(count(0x0008E470), 1u);
    EXPECT_EQ(fake(0x0008E470).calls[0].arg(0), 501u);
    EXPECT_EQ(fake(0x0008E470).calls[0].arg(1), m + 0x14);
    EXPECT_EQ(fake(0x0008E190).calls[0].arg(0), 0x31u);
    ASSERT_EQ(count(0x00086030), 1u);
    EXPECT_EQ(fake(0x00086030).calls[0].args, (std::vector<uint32_t>{0x9090, 12}));
    effect_id_ = 0;
    deliver(m);
    EXPECT_EQ(count(0x00086030), 1u);
    // Sub-kinds outside 3..9: nothing.
    clear();
    // Sub-kind 2 would index before the table. Sub-kind 10 would read the first word of the action
    // table behind it, which is the rumble.
    deliver(event(2));
    deliver(event(10));
    EXPECT_EQ(count(0x0008E470) + count(0x000C3B90) + count(0x000C3C40), 0u);
}

TEST_F(MessageHandler, TheRumbleByDistance) {
    wr32(kPlayer, heap(0x540));
    struct Case {
        uint32_t motor;
        float near, duration, range, far;
        double distance;
        bool rumbles;
        float strength;
    };
    // For a distance inside the range the strength is far x d/range + near x (1.25 - d/range). At
    // distance 5 of 10 that is 2 x 0.5 + 0.5 x 0.75 = 1.375, and at 0 it is 0.5 x 1.25 = 0.625. A
    // duration or range no greater than the zero constant selects the near strength alone, even at
    // distance 5 with range 0.0625. A strength no greater than the constant starts no rumble.
    const Case cases[] = {
        {1, 0.5f, 0.25f, 10.0f, 2.0f, 10.0, false, 0.0f},   // at the range: nothing
        {1, 0.5f, 0.25f, 10.0f, 2.0f, 11.0, false, 0.0f},
        {1, 0.5f, 0.25f, 10.0f, 2.0f, 0.0, true, 0.625f},   // near x the blend constant
        {0, 0.5f, 0.25f, 10.0f, 2.0f, 5.0, true, 1.375f},   // 2 x 0.5 + 0.5 x 0.75
        {1, 0.0f, 0.25f, 10.0f, 0.0f, 5.0, false, 0.0f},    // no strength
        {1, 0.5f, 0.0625f, 10.0f, 2.0f, 5.0, true, 0.5f},   // duration at the zero constant: near only
        {1, 0.5f, 0.25f, 0.0625f, 2.0f, 5.0, true, 0.5f},
        {1, 0.0625f, 0.25f, 0.0f, 2.0f, 5.0, false, 0.0f},  // near at the zero constant
    };
    for (const Case& k : cases) {
        clear();
        distance_ = k.distance;
        deliver(action(kRumble, {k.motor, vavodo_bits(k.near), vavodo_bits(k.duration), vavodo_bits(k.range),
                                 vavodo_bits(k.far)}));
        ASSERT_EQ(count(0x0001F6C0), k.rumbles ? 1u : 0u) << k.distance << " " << k.near;
        if (k.rumbles) {
            EXPECT_EQ(fake(0x0001F6C0).calls[0].args,
                      (std::vector<uint32_t>{0, k.motor, vavodo_bits(k.strength), vavodo_bits(k.duration)}));
        }
        EXPECT_EQ(count(0x0008C4A0), 1u) << "the tail runs either way";
    }
}

TEST_F(MessageHandler, TheRumbleEntryMatchesTheRunFromTheStart) {
    wr32(kPlayer, heap(0x540));
    // Range 0 takes the path with the near strength alone, so the expected strength is the plain
    // 0.5 and no distance enters into it.
    const uint32_t m = action(kRumble, {1, vavodo_bits(0.5f), vavodo_bits(0.25f), 0, 0});
    // Distinct values make the saved registers recognisable on the stack, and show at the end that
    // ebx was restored.
    g_ebx = 0x0B0B0B0B;
    g_esi = 0x05050505;
    g_edi = 0x0D0D0D0D;
    // Runs the handler up to the inner address 0x00085891 and compares continuing from there with
    // the run from the start. The lambda checks the state this entry relies on: esi the character,
    // ebx the type, edi the message.
    expect_entry_matches(
        0x00085891, 0x180,
        [&] {
            g_ecx = c_;
            enter_from_start(sub_00085340, {kEvent, m});
        },
        sub_00085891, {},
        [&](const EntryProbe& probe, const EntryOutcome&) {
            EXPECT_EQ(probe.snapshot().gprs.esi, c_);
            EXPECT_EQ(probe.snapshot().gprs.ebx, kEvent);
            EXPECT_EQ(probe.snapshot().gprs.edi, m);
            // The rumble call's first arguments are already pushed at this point: 0, the motor 1
            // and the strength, with the duration in the unchecked slot after them.
            EXPECT_EQ(probe.stack(0), 0u);
            EXPECT_EQ(probe.stack(1), 1u);
            EXPECT_EQ(probe.stack(2), vavodo_bits(0.5f));
            EXPECT_EQ(probe.stack(4), 0x0D0D0D0Du);  // saved edi
            EXPECT_EQ(probe.stack(5), 0x05050505u);  // saved esi
            EXPECT_EQ(probe.stack(6), 0x0B0B0B0Bu);  // saved ebx
            // Above the seven words lie 0x140 bytes of locals, which are 80 words, and one more
            // word before the return address. The return address is therefore word 88, the type
            // word 89 and the message word 90.
            EXPECT_EQ(probe.stack(7 + 0x140 / 4 + 1), kEntryCaller);
            EXPECT_EQ(probe.stack(7 + 0x140 / 4 + 3), m);
            // Clearing here leaves the counts below with only the calls made after this check.
            clear();
        });
    ASSERT_EQ(count(0x0001F6C0), 1u);
    EXPECT_EQ(fake(0x0001F6C0).calls[0].arg(2), vavodo_bits(0.5f));
    EXPECT_EQ(count(0x0008C4A0), 1u);
    EXPECT_EQ(g_ebx, 0x0B0B0B0Bu);
    EXPECT_EQ(g_esp, kEntryStackTop);
}

TEST_F(MessageHandler, TheEffectAtABodyKey) {
    const uint32_t body = rd32(c_ + character::kBody), a = heap(0x100), b = heap(0x100);
    // Two entries with keys 3 and 12; the wanted key sits in the second, so the handler has to
    // search rather than take the first. The live count of 2 brings that entry within the search.
    wr32(character::attachment_entry(body, 0), a);
    wr16(character::attachment_entry(body, 0) + 4, 3);
    wr32(character::attachment_entry(body, 1), b);
    wr16(character::attachment_entry(body, 1) + 4, 12);
    wr32(body + character::body::kLiveAttachments, 2);
    const uint32_t m = action(kAtKey, {77, vavodo_bits(1.5f), vavodo_bits(2.5f), vavodo_bits(3.5f)});
    wr32(m + 0x38, 12);
    deliver(m);
    ASSERT_EQ(count(0x000257B0), 1u);
    const FakeCall& t = fake(0x000257B0).calls[0];
    // The transform used is the one at +0x60 of the matching attachment. It is applied to the
    // action's point, and its output is where the effect starts.
    EXPECT_EQ(t.ecx, b + 0x60);
    EXPECT_EQ(rdf(t.arg(1)), 1.5f);
    EXPECT_EQ(rdf(t.arg(1) + 8), 3.5f);
    ASSERT_EQ(count(0x0008E470), 1u);
    EXPECT_EQ(fake(0x0008E470).calls[0].arg(0), 77u);
    EXPECT_EQ(effect_at_[0], 40.0f);
    EXPECT_EQ(effect_at_[3], 43.0f);
    EXPECT_EQ(fake(0x0008E470).calls[0].arg(3), vavodo_bits(-1.0f));
    // No entry with the key: started at the character's position.
    clear();
    wr32(m + 0x38, 13);
    deliver(m);
    EXPECT_EQ(count(0x000257B0), 0u);
    ASSERT_EQ(count(0x0008E470), 1u);
    EXPECT_EQ(effect_at_[0], 2.0f);
    EXPECT_EQ(effect_at_[1], 3.0f);
    EXPECT_EQ(effect_at_[2], 4.0f);
    EXPECT_EQ(effect_at_[3], 1.0f);
}

TEST_F(MessageHandler, TheOtherActions) {
    // The turned offset: identity, the three angles, the point, the position.
    for (uint32_t i = 0; i < 3; i++) wrf(c_ + game_object::kAngles + 4 * i, 0.25f * static_cast<float>(i + 1));
    deliver(action(kTurned, {78, vavodo_bits(1.0f), vavodo_bits(2.0f), vavodo_bits(3.0f)}));
    ASSERT_EQ(count(0x0001FED0), 1u);
    ASSERT_EQ(count(0x00025800), 1u);
    // The rotation must act on the same matrix that was just set to identity, otherwise it would
    // build on leftover values.
    EXPECT_EQ(fake(0x00025800).calls[0].ecx, fake(0x0001FED0).calls[0].ecx);
    EXPECT_EQ(fake(0x00025800).calls[0].args,
              (std::vector<uint32_t>{vavodo_bits(0.25f), vavodo_bits(0.5f), vavodo_bits(0.75f)}));
    ASSERT_EQ(count(0x0002F710), 1u);
    EXPECT_EQ(rdf(fake(0x0002F710).calls[0].arg(1) + 4), 2.0f);
    ASSERT_EQ(count(0x0001CB90), 1u);
    EXPECT_EQ(fake(0x0001CB90).calls[0].arg(1), c_ + game_object::kPosition);
    EXPECT_EQ(fake(0x0008E470).calls[0].arg(2), c_ + game_object::kAngles);
    // The shake request.
    deliver(action(kShake, {vavodo_bits(0.5f), vavodo_bits(0.75f), vavodo_bits(1.5f), 9}));
    EXPECT_EQ(rdf(0x00420618), 1.0f);
    EXPECT_EQ(rd32(0x00420608), 1u);
    EXPECT_EQ(rd32(0x00420624), 9u);
    EXPECT_EQ(rd32(0x004205F8), 9u);
    EXPECT_EQ(rdf(0x00420668), 0.5f);
    EXPECT_EQ(rdf(0x00420670), 1.5f);
    EXPECT_EQ(rdf(0x00420638), 2.0f);
    EXPECT_EQ(rdf(0x00420640), 4.0f);
    EXPECT_EQ(count(0x00061980), 1u);
    // At the position with the orientation.
    clear();
    deliver(action(kAtPosition, {79}));
    EXPECT_EQ(fake(0x0008E470).calls[0].args,
              (std::vector<uint32_t>{79, c_ + game_object::kPosition, c_ + game_object::kAngles, vavodo_bits(-1.0f)}));
    // The interaction probes.
    wr32(kPlayer, heap(0x540));
    deliver(action(kProbeA, {}));
    deliver(action(kProbeB, {}));
    ASSERT_EQ(count(0x000C6D10), 2u);
    EXPECT_EQ(fake(0x000C6D10).calls[1].args,
              (std::vector<uint32_t>{rd32(kPlayer) + game_object::kPosition, vavodo_bits(7.5f), 50}));
    EXPECT_EQ(fake(0x000C6D10).calls[0].ecx, 0x0043C5E8u);
    // The local type-18 message.
    fake(0x000C6FD0).body([this](const FakeCall& call) {
        EXPECT_EQ(rd8(call.arg(0)), 18u);
        EXPECT_EQ(rd32(call.arg(0) + 4), c_);
        EXPECT_EQ(rd32(call.arg(0) + 8), c_);
        EXPECT_EQ(rd32(call.arg(0) + 12), 0x66u);
    });
    deliver(action(kLocal18, {0x66}));
    EXPECT_EQ(count(0x000C6FD0), 1u);
    // Type 17 to itself; the player only with the switch.
    deliver(action(kSelf17, {}));
    ASSERT_EQ(count(0x000C7000), 1u);
    EXPECT_EQ(fake(0x000C7000).calls[0].args, (std::vector<uint32_t>{17, c_, c_}));
    // Once the character is the player, the byte at 0x0043B158 decides whether message 17 is sent;
    // any other character sends it regardless.
    wr32(kPlayer, c_);
    deliver(action(kSelf17, {}));
    EXPECT_EQ(count(0x000C7000), 1u);
    wr8(0x0043B158, 1);
    deliver(action(kSelf17, {}));
    EXPECT_EQ(count(0x000C7000), 2u);
    // Selectors 9 (nothing) and above 9.
    clear();
    // Selector 9 goes to the tail through its table word, and 10 is past the ten words. Both still
    // reach the entity handler, which accounts for the count of 2.
    deliver(action(kNothing, {}));
    deliver(action(10, {}));
    EXPECT_EQ(count(0x0008E470) + count(0x000C7000) + count(0x0001F6C0), 0u);
    EXPECT_EQ(count(0x0008C4A0), 2u);
}

TEST_F(MessageHandler, UnknownTableWordsAreEnteredIndirectly) {
    const uint32_t m = message(kUnknownType);
    deliver(m);
    ASSERT_EQ(count(kUnknownCase), 1u);
    // The entered code sees the stack as the handler's caller left it, with the type and the
    // message as its arguments. The handler therefore has to undo its own frame before the jump.
    EXPECT_EQ(fake(kUnknownCase).calls[0].args, (std::vector<uint32_t>{kUnknownType, m}))
        << "the handler's own arguments";
    EXPECT_EQ(fake(kUnknownCase).calls[0].ecx, c_);
    EXPECT_EQ(count(0x0008C4A0), 0u) << "it returns from there";
    // A sub-kind word and an action word.
    wr32(0x00085E48 + 4 * (kSound - 3), kUnknownCase);
    deliver(event(kSound));
    wr32(0x00085E64 + 4 * kShake, kUnknownCase);
    deliver(action(kShake, {}));
    EXPECT_EQ(count(kUnknownCase), 3u);
    EXPECT_EQ(count(0x0008C4A0), 0u);
    // The base handler's word.
    GuestCall(0x00086160).ecx(c_).args({47, message(47)}).pops(8).run();
    EXPECT_EQ(count(kUnknownCase), 3u);
    wr32(0x00086384 + 4 * 4, kUnknownCase);
    GuestCall(0x00086160).ecx(c_).args({47, message(47)}).pops(8).run();
    EXPECT_EQ(count(kUnknownCase), 4u);
}

TEST_F(MessageHandler, TheBaseHandler) {
    auto base = [&](uint32_t type, uint32_t m) { GuestCall(0x00086160).ecx(c_).args({type, m}).pops(8).run(); };
    // Type 43: +0x440; 44: the input's state; 46: the transform.
    const uint32_t m43 = message(43);
    base(43, m43);
    // Type 43 stores the first payload word, at +0x14, which message() filled with 10.0.
    EXPECT_EQ(rd32(c_ + 0x440), vavodo_bits(10.0f));
    base(44, message(44));
    ASSERT_EQ(count(0x00053560), 1u);
    EXPECT_EQ(fake(0x00053560).calls[0].ecx, c_ + character::kInput);
    EXPECT_EQ(fake(0x00053560).calls[0].args, (std::vector<uint32_t>{0x4444, 0xCCCC}));
    const uint32_t m46 = message(46);
    // The 16 words at +0x20 are numbered by offset, so the first and last ones, 0x100 and 0x13C,
    // prove that all 64 bytes arrive. They are read during the call, since the pointer may lead to
    // a local copy.
    for (uint32_t k = 0; k < 64; k += 4) wr32(m46 + 0x20 + k, 0x100 + k);
    fake(0x00097980).body([](const FakeCall& call) {
        EXPECT_EQ(rd32(call.arg(0)), 0x100u);
        EXPECT_EQ(rd32(call.arg(0) + 60), 0x13Cu);
    });
    base(46, m46);
    EXPECT_EQ(count(0x00097980), 1u);
    EXPECT_EQ(count(0x0008C4A0), 3u);
    // Sub-kind 3, selector 4: the grip byte.
    base(45, action(4, {1}));
    EXPECT_EQ(rd8(c_ + 0x466), 1u);
    base(45, action(4, {0}));
    EXPECT_EQ(rd8(c_ + 0x466), 0u);
    base(45, action(5, {1}));
    EXPECT_EQ(rd8(c_ + 0x466), 0u);
    // Sub-kind 1: input 11 on a match; the brain when the motion time is
    // above the double constant.
    wr32(c_ + 0x3F8, heap(0x200));
    wr32(state_record_ + 4, 7);
    struct Case {
        uint32_t sub, type;
        float motion;
        bool player;
        std::vector<uint32_t> posted;
        bool brain;
    };
    // The motion time must be above 0.375, so 0.375 itself stops the brain. Sub-kind 1 posts input
    // 11 for the player too, but the player's brain is not called. Sub-kind 10 posts nothing, and
    // character types 11 and 94 are kept from the brain even at 0.5.
    const Case cases[] = {
        {1, 17, 0.5f, false, {11}, true},  {1, 17, 0.375f, false, {11}, false}, {1, 17, 0.5f, true, {11}, false},
        {10, 17, 0.5f, false, {}, true},   {10, 17, 0.375f, false, {}, false},  {10, 11, 0.5f, false, {}, false},
        {10, 94, 0.5f, false, {}, false},  {10, 17, 0.5f, true, {}, false},
    };
    for (const Case& k : cases) {
        clear();
        wr32(c_ + character::kTypeId, k.type);
        wr32(kPlayer, k.player ? c_ : 0);
        wrf(c_ + character::kMotionTime, k.motion);
        const uint32_t e = event(k.sub);
        wr32(e + 0x3C, 7);
        base(45, e);
        EXPECT_EQ(inputs(), k.posted) << k.sub << " " << k.motion;
        ASSERT_EQ(count(0x000552D0), k.brain ? 1u : 0u) << k.sub << " " << k.type << " " << k.motion;
        if (k.brain) {
            EXPECT_EQ(fake(0x000552D0).calls[0].args, (std::vector<uint32_t>{45, e}));
            // Passing the event on resets the motion time, so the same event delivered again would
            // no longer be above the limit.
            EXPECT_EQ(rdf(c_ + character::kMotionTime), 0.0f);
        }
    }
    // Hidden or locked: nothing, not even the entity handler.
    clear();
    // Each lock byte is set alone and then cleared, so both are shown to block the base handler by
    // themselves. In the character's own handler, +0x464 still let messages through to the brain.
    for (uint32_t at : {0x464u, 0x465u}) {
        wr8(c_ + at, 1);
        base(43, m43);
        wr8(c_ + at, 0);
    }
    EXPECT_EQ(count(0x0008C4A0), 0u);
}

}  // namespace
