// The combat tracker: following its owner, the halt requests and link
// checks, the kind-22 engage and release, the player's forwards, and the
// posting routines with the words each hands its (faked) poster, the link
// it refills and the message it cancels.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "combat_bench.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace combat;

// Bit patterns of the floats 2000.0 and 1.0, since the posters' arguments are compared as raw
// stack words.
constexpr uint32_t k2000 = 0x44FA0000, kOneWord = 0x3F800000;

// Fixture with one object and the tracker that follows it. The tracker holds two links to
// messages, one for the action and one for the turn, and the tests plant records in them to see
// which are kept, halted, cancelled or dropped.
class Tracker : public combat_test::CombatBench {
protected:
    void SetUp() override {
        CombatBench::SetUp();
        owner = sender();
        t = tracker_of(owner);
    }
    // A record of `kind` sent by `from`, live unless told.
    uint32_t message_of(uint32_t kind, uint32_t from, uint32_t flags = message::kLive) {
        const uint32_t m = heap(actors::pool::kRecordBytes);
        wr32(m + message::kFlags, flags | kind);
        wr32(m + message::kSender, from);
        return m;
    }
    // Four consecutive words from a seed, so that each component can be recognised wherever it
    // lands among a poster's arguments.
    uint32_t vector(uint32_t seed) {
        const uint32_t v = heap(16);
        for (uint32_t k = 0; k < 4; k++) wr32(v + 4 * k, seed + k);
        return v;
    }
    uint32_t owner = 0, t = 0;
};

// One row per posting routine: what the caller passes, which link is refilled, which poster gets
// which words, and whether the message already in the link is cancelled first. Both pop counts are
// in bytes, four for each argument, so nine words go with 36.
struct PostCase {
    const char* name;
    uint32_t routine, pops;
    std::vector<uint32_t> args;
    uint32_t link, kind, poster, poster_pops;
    std::vector<uint32_t> words;
    bool cancels;
};

TEST_F(Tracker, PostingRoutinesHandTheirWordsToThePoster) {
    const uint32_t v = vector(0x61000000), u = vector(0x62000000), o = owner;
    const uint32_t A = tracker::kActionLink, T = tracker::kTurnLink;
    // The routines add the owner and fixed words to what the caller gave. Kinds 14, 34 and 35 take
    // a vector by address and pass its four words by value, while kind 17 hands the address on.
    // The still form of kind 14 fills the second vector with 0, 0, 0 and 1.0.
    const std::vector<PostCase> cases = {
        {"kind 2", 0x000C29E0, 20, {1, 2, 3, 4, 5}, A, 2, 0x000C2240, 36, {1, 2, 3, 4, o, 5, 1, k2000, 0}, true},
        {"kind 14 still", 0x000C2A40, 8, {v, 7}, A, 14, 0x000BF9E0, 52,
         {0x61000000, 0x61000001, 0x61000002, 0x61000003, 0, 0, 0, kOneWord, o, 7, 1, k2000, 0}, true},
        {"kind 14 stored over", 0x000C2760, 16, {v, u, 7, 8}, A, 14, 0x000BF9E0, 52,
         {0x61000000, 0x61000001, 0x61000002, 0x61000003, 0x62000000, 0x62000001, 0x62000002, 0x62000003, o, 7, 1,
          k2000, 8},
         false},
        {"kind 16 object", 0x000C2AC0, 16, {1, 2, 4, 5}, A, 16, 0x000BFB70, 24, {1, o, 2, 4, 4, 5}, true},
        {"kind 16 point", 0x000C2B10, 24, {1, 2, 3, 4, 5, 6}, A, 16, 0x000BFBF0, 32, {1, 2, 3, o, 4, 5, 4, 6}, true},
        {"kind 18", 0x000C2C80, 12, {1, 2, 3}, A, 18, 0x000C0E10, 20, {1, o, 2, 4, 3}, true},
        {"kind 34", 0x000C2BB0, 12, {v, 2, 3}, A, 34, 0x000C0740, 32,
         {o, 0x61000000, 0x61000001, 0x61000002, 0x61000003, 2, 4, 3}, true},
        {"kind 35", 0x000C2C10, 16, {v, 2, 3, 4}, A, 35, 0x000C0B10, 36,
         {o, 0x61000000, 0x61000001, 0x61000002, 0x61000003, 2, 3, 4, 4}, true},
        {"kind 17 turn", 0x000C2B60, 16, {v, 2, 3, 4}, T, 17, 0x000C0340, 24, {v, o, 2, 3, 4, 4}, true},
        {"kind 22 turn", 0x000C27D0, 16, {1, 2, 3, 4}, T, 22, 0x000C1620, 28, {1, 3, 2, o, 0, 0, 4}, true},
    };
    for (const PostCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The old message is of kind 5, which none of the rows posts. That shows the cancel does
        // not depend on the kind, and it keeps the kind-22 row from reusing the linked record
        // instead of posting.
        const uint32_t old = message_of(5, owner), made = heap(actors::pool::kRecordBytes);
        wr32(t + c.link, old);
        FakeFn poster(c.poster, c.poster_pops);
        poster.returns_eax(made);
        const GuestCallResult r = GuestCall(c.routine).ecx(t).args(c.args).pops(c.pops).result(Result::Eax).run();
        // The record the poster answers must reach both the caller, in eax, and the link.
        EXPECT_EQ(r.eax, made);
        EXPECT_EQ(rd32(t + c.link), made);
        ASSERT_EQ(poster.count(), 1u);
        EXPECT_EQ(poster.calls[0].ecx, handler(c.kind));
        EXPECT_EQ(poster.calls[0].args, c.words);
        // Only the stored-over form leaves the old message running; the others add the cancelled
        // bit and keep the remaining flags.
        EXPECT_EQ(rd32(old + message::kFlags), (c.cancels ? message::kCancelled : 0u) | message::kLive | 5u);
        // A link to another sender's record: dropped, that record left alone.
        const uint32_t foreign = message_of(5, sender());
        wr32(t + c.link, foreign);
        GuestCall(c.routine).ecx(t).args(c.args).pops(c.pops).result(Result::Eax).run();
        EXPECT_EQ(rd32(foreign + message::kFlags), message::kLive | 5u);
        EXPECT_EQ(rd32(t + c.link), made);
    }
}

TEST_F(Tracker, ObjectMoveWithCurveThreeCancelsAndPostsNothing) {
    const uint32_t old = message_of(16, owner);
    wr32(t + tracker::kActionLink, old);
    FakeFn poster(0x000BFB70, 24);
    // The third argument is 3 here, where the table's object move passes 4. The old action is
    // still cancelled and its link emptied, but no message replaces it, and the routine answers 3
    // instead of a record.
    EXPECT_EQ(GuestCall(0x000C2AC0).ecx(t).args({1, 2, 3, 4}).pops(16).result(Result::Eax).run().eax, 3u);
    EXPECT_EQ(poster.count(), 0u);
    EXPECT_EQ(rd32(t + tracker::kActionLink), 0u);
    EXPECT_EQ(rd32(old + message::kFlags), message::kCancelled | message::kLive | 16u);
}

TEST_F(Tracker, StoredOverTwiceKeepsTheFirstRunning) {
    const uint32_t v = vector(1), u = vector(2);
    // The real poster runs in this test, and recycle(0) gives the record the pool will hand out
    // next, as the assertion below confirms.
    const uint32_t first = recycle(0);
    ASSERT_EQ(GuestCall(0x000C2760).ecx(t).args({v, u, 0, 0}).pops(16).result(Result::Eax).run().eax, first);
    const uint32_t second = GuestCall(0x000C2760).ecx(t).args({v, u, 0, 0}).pops(16).result(Result::Eax).run().eax;
    EXPECT_NE(second, first);
    // The link can hold only the newest message. The first one stays live in the pool with its
    // sub-kind of 1, but the tracker no longer points to it, so a later halt or cancel through the
    // link will not reach it.
    EXPECT_EQ(rd32(t + tracker::kActionLink), second);
    EXPECT_EQ(rd32(first + message::kFlags), message::kLive | 1u << 9 | 14u) << "live, not cancelled";
}

TEST_F(Tracker, TurnPostReusesALinkedKind22) {
    FakeFn poster(0x000C1620, 28);
    // A kind-22 message with a halt request: the same record, the request withdrawn.
    const uint32_t turn = message_of(22, owner, message::kLive | message::kHalt | 0x1000);
    // Old values that the reuse has to overwrite: the first argument becomes the target and the
    // last the notify word. The extra 0x1000 flag must survive, which shows that only the halt bit
    // is taken out.
    wr32(turn + turn::kTarget, 0x1111);
    wr32(turn + message::kNotify, 0x2222);
    wr32(t + tracker::kTurnLink, turn);
    EXPECT_EQ(GuestCall(0x000C27D0).ecx(t).args({0x77, 2, 3, 0x88}).pops(16).result(Result::Eax).run().eax, turn);
    EXPECT_EQ(rd32(turn + message::kFlags), message::kLive | 0x1000u | 22u);
    EXPECT_EQ(rd32(turn + turn::kTarget), 0x77u);
    EXPECT_EQ(rd32(turn + message::kNotify), 0x88u);
    EXPECT_EQ(poster.count(), 0u);
    // A live kind-17 turn is cancelled and a kind-22 one posted.
    const uint32_t other = message_of(17, owner), made = heap(0xA0);
    // Reuse depends on the kind of the linked message. Kind 17 sits in the same link but cannot be
    // turned into a kind 22, so it is cancelled and the poster is called.
    wr32(t + tracker::kTurnLink, other);
    poster.returns_eax(made);
    EXPECT_EQ(GuestCall(0x000C27D0).ecx(t).args({1, 2, 3, 4}).pops(16).result(Result::Eax).run().eax, made);
    EXPECT_EQ(rd32(other + message::kFlags), message::kCancelled | message::kLive | 17u);
    EXPECT_EQ(poster.count(), 1u);
}

TEST_F(Tracker, UpdateFollowsTheOwnerAndDropsForeignLinks) {
    // The update has to save the old position as the previous one before copying the owner's over
    // it; in the other order both would hold the new position.
    for (uint32_t k = 0; k < 4; k++) wr32(t + tracker::kPosition + 4 * k, 0x30 + k);
    // The link check compares the message's sender with the owner. A sender of 0 passes, while
    // another object's message loses its link but is itself left untouched.
    const uint32_t kept = message_of(14, 0), foreign = message_of(22, sender());
    wr32(t + tracker::kActionLink, kept);
    wr32(t + tracker::kTurnLink, foreign);
    GuestCall(0x000C2640).ecx(t).pops(0).run();
    for (uint32_t k = 0; k < 4; k++) {
        EXPECT_EQ(rd32(t + tracker::kPrevious + 4 * k), 0x30 + k);
        EXPECT_EQ(rd32(t + tracker::kPosition + 4 * k), rd32(owner + game_object::kPosition + 4 * k));
        EXPECT_EQ(rd32(t + tracker::kOrientation + 4 * k), rd32(owner + game_object::kAngles + 4 * k));
    }
    EXPECT_EQ(rd32(t + tracker::kActionLink), kept) << "a record back in the pool keeps its link";
    EXPECT_EQ(rd32(t + tracker::kTurnLink), 0u);
    EXPECT_EQ(rd32(foreign + message::kFlags), message::kLive | 22u);

    // Attach: links cleared, the owner set, one update.
    const uint32_t prop = sender(), pt = heap(0x3C);
    // Neither 5 nor 6 is a message. The attach ends with an update, which looks at the sender of
    // whatever is linked, so the links must be cleared before it runs.
    wr32(pt + tracker::kActionLink, 5);
    wr32(pt + tracker::kTurnLink, 6);
    GuestCall(0x000C2CD0).ecx(pt).args({prop}).pops(4).run();
    EXPECT_EQ(rd32(pt + tracker::kOwner), prop);
    EXPECT_EQ(rd32(pt + tracker::kActionLink), 0u);
    EXPECT_EQ(rd32(pt + tracker::kTurnLink), 0u);
    EXPECT_EQ(rd32(pt + tracker::kPosition), rd32(prop + game_object::kPosition));
}

// A halt request is set only on a message that is live and not yet cancelled; otherwise the flags
// stay as they are. The link survives in all those cases and is emptied only when the message
// belongs to another sender.
TEST_F(Tracker, HaltRequests) {
    const struct {
        const char* name;
        uint32_t flags;
        bool foreign;
        uint32_t want_flags;
        bool linked;
    } cases[] = {
        {"live", message::kLive, false, message::kLive | message::kHalt, true},
        {"cancelled", message::kLive | message::kCancelled, false, message::kLive | message::kCancelled, true},
        {"not live", 0, false, 0, true},
        {"cancelled, not live", message::kCancelled, false, message::kCancelled, true},
        {"another sender's", message::kLive, true, message::kLive, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t from = c.foreign ? sender() : owner;
        const uint32_t a = message_of(14, from, c.flags), b = message_of(22, from, c.flags);
        wr32(t + tracker::kActionLink, a);
        wr32(t + tracker::kTurnLink, b);
        // This routine asks both linked messages to halt; the one called further down treats only
        // the action link.
        GuestCall(0x000C2700).ecx(t).pops(0).run();
        EXPECT_EQ(rd32(a + message::kFlags), c.want_flags | 14u);
        EXPECT_EQ(rd32(b + message::kFlags), c.want_flags | 22u);
        EXPECT_EQ(rd32(t + tracker::kActionLink), c.linked ? a : 0u);
        EXPECT_EQ(rd32(t + tracker::kTurnLink), c.linked ? b : 0u);

        // New records are needed because the first call has already changed the flags and perhaps
        // the links.
        const uint32_t a2 = message_of(14, from, c.flags), b2 = message_of(22, from, c.flags);
        wr32(t + tracker::kActionLink, a2);
        wr32(t + tracker::kTurnLink, b2);
        // The answer is the action link as it stands after the sender check, so another sender's
        // message gives 0.
        EXPECT_EQ(GuestCall(0x000C26D0).ecx(t).pops(0).result(Result::Eax).run().eax, c.linked ? a2 : 0u);
        EXPECT_EQ(rd32(a2 + message::kFlags), c.want_flags | 14u);
        EXPECT_EQ(rd32(b2 + message::kFlags), c.flags | 22u) << "the turn link not looked at";
        EXPECT_EQ(rd32(t + tracker::kTurnLink), b2);
    }
}

// Covers three routines on the turn link: engage, engage with a heading, and release. Each answers
// the linked message, and here a message sent by the player is accepted although the tracker has
// another owner.
TEST_F(Tracker, EngageAndReleaseTheTurn) {
    const uint32_t player = sender();
    wr32(kPlayerObject, player);
    for (const bool of_player : {true, false}) {
        SCOPED_TRACE(of_player);
        const uint32_t m = message_of(22, of_player ? player : owner);
        wr32(t + tracker::kTurnLink, m);
        // The fields are refilled with junk before each call, so a value left by the previous
        // routine cannot pass for a write by the next one.
        auto plant = [&] {
            wr8(m + turn::kEngaged, 7);
            wr8(m + turn::kSteeringMode, 7);
            wr32(m + turn::kHeading, 0x1234);
            wr32(m + turn::kLockTarget, 0x55);
            wr32(m + turn::kFaceObject, 0x66);
        };
        plant();
        EXPECT_EQ(GuestCall(0x000C2880).ecx(t).pops(0).result(Result::Eax).run().eax, m);
        EXPECT_EQ(rd8(m + turn::kEngaged), 1u);
        EXPECT_EQ(rd8(m + turn::kSteeringMode), 0u);
        EXPECT_EQ(rd32(m + turn::kLockTarget), 0u);
        EXPECT_EQ(rd32(m + turn::kFaceObject), 0u);
        // Engaging without an argument keeps the heading already in the message; only the variant
        // below replaces it.
        EXPECT_EQ(rd32(m + turn::kHeading), 0x1234u);
        plant();
        EXPECT_EQ(GuestCall(0x000C28B0).ecx(t).args({0x4321}).pops(4).result(Result::Eax).run().eax, m);
        EXPECT_EQ(rd8(m + turn::kEngaged), 1u);
        EXPECT_EQ(rd32(m + turn::kHeading), 0x4321u);
        EXPECT_EQ(rd32(m + turn::kLockTarget), 0u);
        plant();
        EXPECT_EQ(GuestCall(0x000BF8F0).ecx(t).pops(0).result(Result::Eax).run().eax, m);
        EXPECT_EQ(rd8(m + turn::kEngaged), 0u);
        EXPECT_EQ(rd8(m + turn::kSteeringMode), 0u);
        EXPECT_EQ(rd32(m + turn::kFaceObject), 0u);
        // Releasing always clears the engaged byte, the steering mode and the face object, but the
        // lock target only when the message was sent by the player.
        EXPECT_EQ(rd32(m + turn::kLockTarget), of_player ? 0u : 0x55u);
    }
    // Another kind in the turn link: nothing changes, the link answered.
    const uint32_t other = message_of(17, owner);
    // A kind-17 message may sit in this link, so the routines have to check the kind before
    // writing. The 7 must survive all three calls.
    wr8(other + turn::kEngaged, 7);
    wr32(t + tracker::kTurnLink, other);
    for (const uint32_t r : {0x000C2880u, 0x000BF8F0u})
        EXPECT_EQ(GuestCall(r).ecx(t).pops(0).result(Result::Eax).run().eax, other);
    EXPECT_EQ(GuestCall(0x000C28B0).ecx(t).args({1}).pops(4).result(Result::Eax).run().eax, other);
    EXPECT_EQ(rd8(other + turn::kEngaged), 7u);
    wr32(t + tracker::kTurnLink, 0);
    EXPECT_EQ(GuestCall(0x000C2880).ecx(t).pops(0).result(Result::Eax).run().eax, 0u);
}

// Both routines forward only if the tracker's owner is the player object and the turn link holds a
// kind-22 message. Each remaining case breaks one of these conditions and expects neither target
// to be called.
TEST_F(Tracker, PlayerForwardsToItsTurnMessage) {
    FakeFn step(0x000C14D0, 0), mode(0x000C12B0, 4);
    const struct {
        const char* name;
        bool player_owner;
        uint32_t kind;
        bool linked, forwarded;
    } cases[] = {
        {"player's kind 22", true, 22, true, true},
        {"another owner", false, 22, true, false},
        {"kind 17", true, 17, true, false},
        {"no link", true, 22, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        step.calls.clear();
        mode.calls.clear();
        wr32(kPlayerObject, c.player_owner ? owner : sender());
        const uint32_t m = message_of(c.kind, sender());  // the sender word is not compared
        wr32(t + tracker::kTurnLink, c.linked ? m : 0);
        // A chosen return address is put on the stack. If the target sees the same one, it was
        // reached by a jump with the stack untouched; a normal call would have pushed an address
        // of its own.
        GuestCall(0x000C28E0).ecx(t).ra(0x00054321).pops(0).run();
        GuestCall(0x000C2910).ecx(t).args({9}).ra(0x00054322).pops(4).run();
        ASSERT_EQ(step.count(), c.forwarded ? 1u : 0u);
        ASSERT_EQ(mode.count(), c.forwarded ? 1u : 0u);
        // Without a forward the call lists are empty, so the checks on their first entries must be
        // skipped.
        if (!c.forwarded) continue;
        EXPECT_EQ(step.calls[0].ecx, m);
        EXPECT_EQ(step.calls[0].ra, 0x00054321u) << "a tail jump";
        EXPECT_EQ(mode.calls[0].ecx, m);
        EXPECT_EQ(mode.calls[0].ra, 0x00054322u);
        // The argument is not pushed again: it reaches the target in the stack slot where the
        // original caller left it.
        EXPECT_EQ(mode.calls[0].arg(0), 9u);
    }
}

}  // namespace
