// The typed posters as one table: each one's type rule, the words it writes
// at their offsets (every other word of the slot keeps what it held), its
// pops, and whether it enqueues or hands the record to the recipient at
// once; and each one writing nothing when the allocation answers 0.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <vector>

#include "game_bodies.h"
#include "support/guest_snapshot.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace actors;

constexpr uint32_t kStale = 0xEEEEEEEE;  // what the slot held
constexpr uint32_t kSender = 0x80000011;

// One row is one call and all it should leave behind. An offset missing from words is itself a
// claim: that word must keep its stale value.
struct PosterCase {
    const char* name;
    uint32_t routine, pops;
    std::vector<uint32_t> args;        // 0xAAAA0000 stands for the recipient
    uint32_t kind_code;                // the recipient's +0x114
    uint32_t type;
    bool at_once;
    std::map<uint32_t, uint32_t> words;  // offset -> value; the recipient as 0xAAAA0000
};

// The table is built without access to the fixture, where the recipient is made, so this marker
// stands in until resolve swaps it.
constexpr uint32_t R = 0xAAAA0000;

// Gives each argument a value that carries its position, such as 0x01000003 for w(3), so two
// swapped words cannot go unnoticed.
uint32_t w(uint32_t k) {
    return 0x01000000 + k;
}

std::vector<PosterCase> cases() {
    std::vector<PosterCase> c;
    // The sign of the value picks the type: 0 to 0x7FFFFFFF gives type 0, and anything with the
    // top bit set gives type 30.
    c.push_back({"value 0", 0x000C7100, 8, {R, 0}, 0, 0, false, {{0x8, R}, {0xC, 0}}});
    c.push_back({"value max", 0x000C7100, 8, {R, 0x7FFFFFFF}, 0, 0, false, {{0x8, R}, {0xC, 0x7FFFFFFF}}});
    c.push_back({"value -1", 0x000C7100, 8, {R, 0xFFFFFFFF}, 0, 30, false, {{0x8, R}, {0xC, 0xFFFFFFFF}}});
    c.push_back({"value min", 0x000C7100, 8, {R, 0x80000000}, 0, 30, false, {{0x8, R}, {0xC, 0x80000000}}});
    c.push_back({"type 40", 0x000C7130, 8, {R, kSender}, 0, 40, false, {{0x8, R}, {0x4, kSender}, {0x38, 0}}});
    // The recipient is written as the sender too.
    c.push_back({"type 19", 0x000C7160, 16, {R, w(2), w(3), w(4)}, 0, 19, false,
                 {{0x8, R}, {0x4, R}, {0x14, w(2)}, {0x18, w(3)}, {0x1C, w(4)}}});
    for (uint32_t phase : {0u, 1u, 2u, 0xFFFFFFFFu}) {
        std::map<uint32_t, uint32_t> words = {{0x8, R},     {0x4, kSender}, {0x18, w(3)}, {0x1C, phase},
                                              {0x24, w(7)}, {0x28, w(5)},   {0x2C, w(6)}, {0x30, w(8)}};
        // Word 0x20 is written for phases 0 and 1 only. For 2 and 0xFFFFFFFF it has to stay stale.
        if (phase <= 1) words[0x20] = w(4);
        // The last argument carries the type in its low byte: 0x1F09 gives type 9.
        c.push_back({"state message", 0x000C7190, 40,
                     {R, kSender, w(3), w(4), w(5), w(6), w(7), w(8), phase, 0x1F09}, 0, 9, false, words});
    }
    // From here to type 54 the sender comes before the recipient in the arguments, unlike in the
    // rows above.
    c.push_back({"type 48", 0x000C71F0, 12, {kSender, R, w(3)}, 0, 48, false, {{0x4, kSender}, {0x8, R}, {0xC, w(3)}}});
    c.push_back({"type 49", 0x000C7220, 12, {kSender, R, w(3)}, 0, 49, false, {{0x4, kSender}, {0x8, R}, {0xC, w(3)}}});
    c.push_back({"type 52 of 2.75", 0x000C7250, 20, {kSender, R, w(3), w(4), vavodo_bits(2.75f)}, 0, 52, false,
                 {{0x4, kSender}, {0x8, R}, {0x14, w(3)}, {0x18, w(4)}, {0x1C, 2}}});
    // The float is cut towards zero, so -2.75 becomes -2, stored as 0xFFFFFFFE, and not -3.
    c.push_back({"type 52 of -2.75", 0x000C7250, 20, {kSender, R, w(3), w(4), vavodo_bits(-2.75f)}, 0, 52, false,
                 {{0x4, kSender}, {0x8, R}, {0x14, w(3)}, {0x18, w(4)}, {0x1C, 0xFFFFFFFE}}});
    c.push_back({"type 54", 0x000C72A0, 16, {kSender, R, w(3), w(4)}, 0, 54, false,
                 {{0x4, kSender}, {0x8, R}, {0x14, w(3)}, {0x18, w(4)}}});
    for (uint32_t kind_code : {5u, 6u, 7u}) {
        // A sender of 0 turns type 11 into type 43. Separately, the recipient's kind code 6 makes
        // the delivery immediate, and its neighbours 5 and 7 show that only 6 does so.
        for (uint32_t sender : {kSender, 0u}) {
            std::map<uint32_t, uint32_t> words = {{0x8, R}, {0x4, sender}, {0x14, w(12)}};
            // Arguments 2 to 10 fill the words from 0x18 to 0x38.
            for (uint32_t k = 2; k <= 10; k++) words[0x18 + 4 * (k - 2)] = w(k);
            c.push_back({"type 11/43", 0x000C7480, 48,
                         {R, w(2), w(3), w(4), w(5), w(6), w(7), w(8), w(9), w(10), sender, w(12)}, kind_code,
                         sender ? 11u : 43u, kind_code == 6, words});
        }
    }
    {
        std::map<uint32_t, uint32_t> words = {{0x8, R}, {0x4, kSender}, {0x14, 0}, {0x38, 0}};
        for (uint32_t k = 2; k <= 9; k++) words[0x18 + 4 * (k - 2)] = w(k);
        c.push_back({"type 12", 0x000C7520, 40, {R, w(2), w(3), w(4), w(5), w(6), w(7), w(8), w(9), kSender}, 0, 12,
                     false, words});
        // Type 41 shares this layout but does not write 0x14, so the entry is removed rather than
        // set to 0. Its sender is a written 0.
        words.erase(0x14);
        words[0x4] = 0;
        c.push_back({"type 41", 0x000C7590, 36, {R, w(2), w(3), w(4), w(5), w(6), w(7), w(8), w(9)}, 0, 41, true,
                     words});
    }
    {
        // Word 0x44 gets only the low byte of the last argument. 0x123456F5 over the stale word
        // gives 0xEEEEEEF5.
        std::map<uint32_t, uint32_t> words = {{0x8, R},       {0x4, kSender},   {0x1C, w(3)},
                                              {0x14, w(12)}, {0x18, w(13)},    {0x40, w(14)},
                                              {0x44, (kStale & 0xFFFFFF00u) | 0xF5}};
        for (uint32_t k = 4; k <= 11; k++) words[0x20 + 4 * (k - 4)] = w(k);
        c.push_back({"type 3", 0x000C7610, 60,
                     {R, kSender, w(3), w(4), w(5), w(6), w(7), w(8), w(9), w(10), w(11), w(12), w(13), w(14),
                      0x123456F5},
                     0, 3, false, words});
    }
    {
        // 0x34 takes no argument. It holds the clock planted in SetUp, 1234.9, cut to 1234.
        std::map<uint32_t, uint32_t> words = {{0x8, R},       {0x30, w(2)},  {0x38, w(3)}, {0x2C, w(10)},
                                              {0x3C, w(11)}, {0x40, w(12)}, {0x34, 1234}};
        for (uint32_t k = 4; k <= 9; k++) words[0x14 + 4 * (k - 4)] = w(k);
        c.push_back({"type 45", 0x000C7690, 48,
                     {R, w(2), w(3), w(4), w(5), w(6), w(7), w(8), w(9), w(10), w(11), w(12)}, 0, 45, false, words});
    }
    return c;
}

class MessagePosters : public ActorBodiesBench {
protected:
    void SetUp() override {
        ActorBodiesBench::SetUp();
        recipient_ = actor();
        // The first allocation after a queue reset gives this slot, so the tests can prepare it
        // beforehand and know where to look.
        slot0_ = kQueue + queue::kSlots;
        // Word 0 is left out because the type is in its low byte, which the tests check
        // separately.
        for (uint32_t o = 4; o < queue::kSlotBytes; o += 4) wr32(slot0_ + o, kStale);
        ImagePlanter().f32(0x004B8B94, 1234.9f);
    }
    uint32_t resolve(uint32_t v) const { return v == R ? recipient_ : v; }
    GuestCallResult post(const PosterCase& c) {
        std::vector<uint32_t> args;
        for (uint32_t a : c.args) args.push_back(resolve(a));
        GuestCall call(c.routine);
        call.ecx(kQueue).pops(c.pops).result(Result::Eax);
        return run_with(call, args);
    }
    // GuestCall takes a braced list.
    static GuestCallResult run_with(GuestCall& call, const std::vector<uint32_t>& a) {
        std::vector<uint32_t> v(a);
        // Padding to 15 keeps every index below in bounds. The real count is taken from a, not v.
        v.resize(15, 0);
        const size_t n = a.size();
        // A row with a number of arguments not listed here would be run without any, so a new
        // length needs its own line.
        if (n == 2) call.args({v[0], v[1]});
        if (n == 3) call.args({v[0], v[1], v[2]});
        if (n == 4) call.args({v[0], v[1], v[2], v[3]});
        if (n == 5) call.args({v[0], v[1], v[2], v[3], v[4]});
        if (n == 9) call.args({v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]});
        if (n == 10) call.args({v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9]});
        if (n == 12) call.args({v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11]});
        if (n == 15)
            call.args({v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11], v[12], v[13], v[14]});
        return call.run();
    }
    // Every word of the record: the listed ones as listed, the others stale.
    void expect_words(const PosterCase& c, const std::array<uint32_t, 32>& words, bool queued) {
        for (uint32_t o = 4; o < queue::kSlotBytes; o += 4) {
            uint32_t expected = kStale;
            if (auto it = c.words.find(o); it != c.words.end()) expected = resolve(it->second);
            // A queued message is alone in its list, so its next link is 0. One delivered at once
            // was never linked and keeps the stale word.
            if (queued && o == message::kNext) expected = 0;
            EXPECT_EQ(words[o / 4], expected) << "+0x" << std::hex << o;
        }
    }
    uint32_t recipient_ = 0, slot0_ = 0;
};

TEST_F(MessagePosters, EachPosterWritesItsWordsAndEnqueuesOrDelivers) {
    for (const PosterCase& c : cases()) {
        SCOPED_TRACE(testing::Message() << c.name << " kind code " << c.kind_code << " args " << c.args.size());
        // Empties the queue so that each row gets slot 0 again. The slot must then be made stale
        // anew, since the previous row wrote to it.
        GuestCall(0x000C6EB0).ecx(kQueue).pops(0).result(Result::None).run();
        for (uint32_t o = 4; o < queue::kSlotBytes; o += 4) wr32(slot0_ + o, kStale);
        wr32(recipient_ + game_object::kKindCode, c.kind_code);
        handed_.clear();
        const GuestCallResult r = post(c);
        if (c.at_once) {
            ASSERT_EQ(handed_.size(), 1u);
            EXPECT_EQ(handed_[0].type, c.type);
            EXPECT_EQ(handed_[0].message, slot0_);
            EXPECT_EQ(handed_[0].recipient, recipient_);
            EXPECT_EQ(handed_[0].words[0] & 0xFF, c.type);
            // The words are compared as they stood when the recipient got the message, because the
            // slot is free again by the time post returns.
            expect_words(c, handed_[0].words, false);
            // On immediate delivery the poster passes on the handler's answer instead of the
            // slot's address.
            EXPECT_EQ(r.eax, handler_answer_);
            EXPECT_EQ(busy_slots(), 0);
            for (uint32_t t = 0; t < queue::kTypes; t++) EXPECT_TRUE(queued(t).empty()) << t;
            EXPECT_EQ(rd32(kQueue + queue::kPendingHead), 0u);
        } else {
            EXPECT_TRUE(handed_.empty());
            EXPECT_EQ(r.eax, slot0_);
            EXPECT_EQ(queued(c.type), std::vector<uint32_t>{slot0_});
            EXPECT_EQ(rd8(slot0_ + message::kType), c.type);
            std::array<uint32_t, 32> words{};
            for (uint32_t i = 0; i < 32; i++) words[i] = rd32(slot0_ + 4 * i);
            expect_words(c, words, true);
        }
    }
}

TEST_F(MessagePosters, NoSlotWritesNothing) {
    // Takes the place of the slot allocation, so each poster sees a full queue.
    FakeFn no_slot(0x000C6F10, 0);
    no_slot.returns_eax(0);
    for (const PosterCase& c : cases()) {
        SCOPED_TRACE(c.name);
        wr32(recipient_ + game_object::kKindCode, c.kind_code);
        // Taken after the kind code is set, so that the test's own write does not show up as a
        // change.
        GuestSnapshot before;
        handed_.clear();
        EXPECT_EQ(post(c).eax, 0u);
        EXPECT_TRUE(handed_.empty());
        EXPECT_EQ(before.changes({{0x0119F000, 0x011A0000}}, false), "");
    }
    // Every poster asks for a slot exactly once and does not retry after a 0.
    EXPECT_EQ(no_slot.count(), cases().size());
}

TEST_F(MessagePosters, MatrixMessageIsDeliveredAtOnce) {
    const uint32_t matrix = heap(64);
    // Sixteen different values, so a transposed or shifted copy would show. They should land in
    // order from 0x20 to 0x5C, and the word at 0x60 shows that the copy stops there.
    for (uint32_t i = 0; i < 16; i++) wr32(matrix + 4 * i, 0x3F000000 + i);
    const GuestCallResult r =
        GuestCall(0x000C7730).ecx(kQueue).args({recipient_, matrix}).pops(8).result(Result::Eax).run();
    ASSERT_EQ(handed_.size(), 1u);
    EXPECT_EQ(handed_[0].type, 46u);
    EXPECT_EQ(handed_[0].word(0x8), recipient_);
    EXPECT_EQ(handed_[0].word(0x4), kStale);  // sender and parameter are not written
    EXPECT_EQ(handed_[0].word(0xC), kStale);
    EXPECT_EQ(handed_[0].word(0x1C), kStale);
    for (uint32_t i = 0; i < 16; i++) EXPECT_EQ(handed_[0].word(0x20 + 4 * i), 0x3F000000 + i) << i;
    EXPECT_EQ(handed_[0].word(0x60), kStale);
    EXPECT_EQ(r.eax, handler_answer_);
    EXPECT_EQ(busy_slots(), 0);
    for (uint32_t t = 0; t < queue::kTypes; t++) EXPECT_TRUE(queued(t).empty());
}

TEST_F(MessagePosters, ClockIsChoppedAndTheRoundingModeKept) {
    const struct {
        float clock;
        uint32_t stored;
    } clocks[] = {{1234.9f, 1234}, {-2.75f, 0xFFFFFFFE}, {3.0e9f, 0x80000000}};
    for (const auto& k : clocks) {
        SCOPED_TRACE(k.clock);
        // Without the reset the next post would take another slot, and slot0_ would still show the
        // previous clock.
        GuestCall(0x000C6EB0).ecx(kQueue).pops(0).result(Result::None).run();
        ImagePlanter().f32(0x004B8B94, k.clock);
        g_fp_control_word = 0x037F;  // round to nearest
        GuestCall(0x000C7690)
            .ecx(kQueue)
            .args({recipient_, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11})
            .pops(48)
            .result(Result::Eax)
            .run();
        EXPECT_EQ(rd32(slot0_ + 0x34), k.stored);
        // Cutting towards zero needs a different rounding mode, so the routine has to put the
        // caller's control word back before it returns.
        EXPECT_EQ(g_fp_control_word, 0x037Fu);
    }
}

}  // namespace
