// The restart operation: the model scale (typeId -1, no record), the links
// and flags, held or not by each of the low three bits, the dropped masks,
// the inputs and messages in order, the kind-24 word by role and switch,
// the combat message, attachments by class bit, the progress count of a
// role-3 character; and its second entry, which nothing reaches.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

#include "guest/actors/actor_layout.h"
#include "guest/characters/character.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"
#include "support/unreached_entries.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Runs the guest routine at 0x00080E50 on a hand-built character whose callees are replaced by
// recording fakes, then checks the memory it changed and the calls it made. SetUp plants the
// constants, masks and handler pointers, installs the fakes, and links the character to its body
// and brain. A test changes some of that state, calls restart() and reads the results. Call
// records add up over the restarts within one test, so later checks use growing counts, the last
// call, or a cleared list.
class CharacterRestart : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        ImagePlanter().f32(0x0018AC34, 0.25f).f32(0x0018AC38, 1.5f);
        // The four mask words all differ, so a test can tell which global was applied to which
        // field: the first pair goes to the character's 0x3E0 and 0x3E4, the second to the brain's
        // 0x30 and 0x34.
        wr32(0x0019C810, 0x0000F00F);
        wr32(0x0019C814, 0x80000001);
        wr32(0x0019CA10, 0x00FF0000);
        wr32(0x0019CA14, 0x00000002);
        // This must come before the handlers are written: the first word zeroed here, 0x0049E884,
        // is also the first handler's address and would be wiped afterwards.
        for (uint32_t k = 0; k < 4; k++) wr32(0x0049E884 + 4 * k, 0);
        handlers_ = {{0x0049E884, heap(0x40)}, {0x0049E8A8, heap(0x40)}, {0x0049E8D4, heap(0x40)},
                     {0x0049E8D8, heap(0x40)}};
        for (auto& [at, h] : handlers_) wr32(at, h);
        // Each row is address, bytes the callee pops, and arguments to record when it pops none.
        // 0x0006CAB0 leaves its one argument for the caller to remove, so the count has to be
        // given for arg(0) to be readable.
        for (auto [address, pops, args] : std::vector<std::tuple<uint32_t, uint32_t, uint32_t>>{
                 {0x0006CAB0, 0, 1}, {0x000F8980, 0, 0}, {0x00026690, 4, 0}, {0x00053C20, 0, 0}, {0x00053C40, 0, 0},
                 {0x00053090, 4, 0}, {0x00055C70, 4, 0}, {0x000B8F50, 8, 0}, {0x000B8E40, 12, 0}, {0x00053AE0, 4, 0},
                 {0x000C27D0, 16, 0}, {0x000B5F70, 4, 0}, {0x000B5FC0, 4, 0}, {0x0008C690, 0, 0}, {0x000261B0, 4, 0},
                 {0x0008E700, 0, 0}, {0x00098EE0, 0, 0}, {0x00160400, 4, 0}, {0x00160410, 0, 0}}) {
            fakes_[address] = std::make_unique<FakeFn>(address, pops);
            if (args) fakes_[address]->args(args);
        }
        // The lambda reads record_ at call time, so it can be installed before the record is
        // allocated, and a test can later set record_ to 0 to stand for a failed lookup.
        fake(0x0006CAB0).body([this](const FakeCall&) { g_eax = record_; });
        fake(0x000F8980).body([](const FakeCall&) { vavodo_fpush(0.75); });
        fake(0x000B8F50).returns_eax(0x2323);
        // Answers with the entry's address in the body's own table, so the routine sees the
        // attachments a test has written there.
        fake(0x000261B0).body([](const FakeCall& call) { g_eax = character::attachment_entry(call.ecx, call.arg(0)); });
        fake(0x00098EE0).body([this](const FakeCall&) { g_eax = progress_; });
        FakeVtable(character::vtable::kCharacter).slot(0x14, fake(0x00160400));
        c_ = heap(character::kBytes);
        wr32(c_, character::vtable::kCharacter);
        wr32(c_ + game_object::kKindCode, character::role::kTwo);
        wr32(c_ + character::kTypeId, 17);
        body_ = heap(0x180);
        wr32(c_ + character::kBody, body_);
        brain_ = heap(0x200);
        wr32(c_ + character::kBrain, brain_);
        progress_ = heap(840);
        record_ = heap(376);
        wrf(record_ + 0x144, 2.0f);
    }
    // at() throws for an address that SetUp did not register, where operator[] would insert a null
    // pointer and dereference it.
    FakeFn& fake(uint32_t address) { return *fakes_.at(address); }
    void restart() { GuestCall(0x00080E50).ecx(c_).pops(0).run(); }
    std::map<uint32_t, std::unique_ptr<FakeFn>> fakes_;
    std::map<uint32_t, uint32_t> handlers_;
    uint32_t c_ = 0, body_ = 0, brain_ = 0, progress_ = 0, record_ = 0;
};

TEST_F(CharacterRestart, TheModelScale) {
    restart();
    ASSERT_EQ(fake(0x00026690).count(), 1u);
    EXPECT_EQ(fake(0x00026690).calls[0].ecx, body_);
    // 1.5 + (2 x 0.75 - 0.25 x 2) = 2.5
    EXPECT_EQ(fake(0x00026690).calls[0].arg(0), vavodo_bits(2.5f));
    EXPECT_EQ(fake(0x0006CAB0).calls[0].arg(0), 17u);
    wr32(c_ + character::kTypeId, 0xFFFFFFFF);
    restart();
    EXPECT_EQ(fake(0x00026690).count(), 1u) << "typeId -1 keeps its scale";
    EXPECT_EQ(fake(0x00053090).count(), 2u) << "the rest runs";
    // A valid typeId again, so that the null record alone accounts for the skipped scale call.
    wr32(c_ + character::kTypeId, 18);
    record_ = 0;
    restart();
    EXPECT_EQ(fake(0x00026690).count(), 1u) << "no record";
    EXPECT_EQ(fake(0x00053090).count(), 3u);
}

TEST_F(CharacterRestart, LinksFlagsAndMasks) {
    wr32(c_ + character::kLinkedCharacter, 5);
    wr32(c_ + character::kHitSource, 6);
    wr8(c_ + character::kKilledByPlayer, 1);
    wr32(c_ + character::kKillCredited, 0x3F800000);
    // Every bit is set except the low three, which choose between the held and not held calls.
    // Starting the words below from all ones shows exactly which bits a restart drops.
    wr32(c_ + character::kCharFlags, 0xFFFFFFF8);
    wr32(c_ + game_object::kFlags, 0xFFFFFFFF);
    wr32(c_ + 0x3E0, 0xFFFFFFFF);
    wr32(c_ + 0x3E4, 0xFFFFFFFF);
    wr32(brain_ + 0x30, 0xFFFFFFFF);
    wr32(brain_ + 0x34, 0xFFFFFFFF);
    wr8(c_ + character::kBlastHandled, 1);
    wr32(c_ + 0x3B0, 9);
    wr32(brain_ + 0xFC, 9);
    restart();
    // The values are ORed together, so the result is zero only if all four fields were cleared.
    EXPECT_EQ(rd32(c_ + character::kLinkedCharacter) | rd32(c_ + character::kHitSource) |
                  rd32(c_ + character::kKillCredited) | rd8(c_ + character::kKilledByPlayer),
              0u);
    // Bit 0x8000 lies inside the dropped mask and is set again, so it ends set whatever it was
    // before: 0xFFFFFFF8 becomes 0xFFF84318, then 0xFFF8C318.
    EXPECT_EQ(rd32(c_ + character::kCharFlags), (0xFFFFFFF8u & ~0x0007BCE0u) | 0x8000u);
    // The object's flags are a separate word, and here 0x8000 is the one bit cleared.
    EXPECT_EQ(rd32(c_ + game_object::kFlags), 0xFFFF7FFFu);
    EXPECT_EQ(rd32(c_ + 0x3E0), ~0x0000F00Fu);
    EXPECT_EQ(rd32(c_ + 0x3E4), ~0x80000001u);
    EXPECT_EQ(rd32(brain_ + 0x30), ~0x00FF0000u);
    EXPECT_EQ(rd32(brain_ + 0x34), ~0x00000002u);
    EXPECT_EQ(rdf(brain_ + 0x100), -1.0f);
    EXPECT_EQ(rd8(c_ + character::kBlastHandled), 0u);
    EXPECT_EQ(rd32(c_ + 0x3B0), 0u);
    EXPECT_EQ(rd32(brain_ + 0xFC), 0u);
    EXPECT_EQ(fake(0x00053C40).count(), 1u) << "low three bits clear: not held";
    EXPECT_EQ(fake(0x00053C20).count(), 0u);
    // Each of the low three bits alone holds the brain.
    for (uint32_t bit : {0x1u, 0x2u, 0x4u}) {
        // Written afresh each round because the previous restart left its own bit and 0x8000 in
        // the word.
        wr32(c_ + character::kCharFlags, bit);
        restart();
        EXPECT_EQ(fake(0x00053C20).calls.back().ecx, brain_);
        EXPECT_LT(fake(0x00053C20).calls.back().seq, fake(0x00053090).calls.back().seq) << "before input 28";
        EXPECT_EQ(rd32(c_ + character::kCharFlags), bit | 0x8000u);
    }
    EXPECT_EQ(fake(0x00053C20).count(), 3u);
    // Bit 0x8 is just above the tested three, so the held count must stay at three.
    wr32(c_ + character::kCharFlags, 0x8);
    restart();
    EXPECT_EQ(fake(0x00053C20).count(), 3u);
}

TEST_F(CharacterRestart, InputsAndMessages) {
    // This value reaches 0x000C27D0 as its second argument, 3.5, and the third is expected to be
    // twice that, 7.0.
    wrf(c_ + 0x308, 3.5f);
    restart();
    EXPECT_EQ(fake(0x00053090).calls[0].args, std::vector<uint32_t>{28});
    EXPECT_EQ(fake(0x00053090).calls[0].ecx, c_ + character::kInput);
    EXPECT_EQ(fake(0x00055C70).calls[0].ecx, brain_ + 0x20);
    EXPECT_EQ(fake(0x00055C70).calls[0].args, std::vector<uint32_t>{11});
    EXPECT_EQ(fake(0x00160400).calls[0].args, std::vector<uint32_t>{vavodo_bits(1.0f)});
    EXPECT_EQ(fake(0x000B8F50).calls[0].ecx, handlers_[0x0049E8D4]);
    EXPECT_EQ(fake(0x000B8F50).calls[0].args, (std::vector<uint32_t>{c_, 0}));
    // 0x2323 is what the fake 0x000B8F50 returns, so this proves the result is stored in the
    // character.
    EXPECT_EQ(rd32(c_ + character::kKind23Message), 0x2323u);
    EXPECT_EQ(fake(0x000B8E40).calls[0].ecx, handlers_[0x0049E8D8]);
    EXPECT_EQ(fake(0x00053AE0).calls[0].ecx, brain_);
    EXPECT_EQ(fake(0x00053AE0).calls[0].args, std::vector<uint32_t>{0});
    EXPECT_EQ(fake(0x000C27D0).calls[0].ecx, c_ + actors::actor::kCombatTracker);
    EXPECT_EQ(fake(0x000C27D0).calls[0].args,
              (std::vector<uint32_t>{brain_ + 0x10, vavodo_bits(3.5f), vavodo_bits(7.0f), 0}));
    EXPECT_EQ(fake(0x000B5F70).calls[0].ecx, handlers_[0x0049E8A8]);
    EXPECT_EQ(fake(0x000B5F70).calls[0].args, std::vector<uint32_t>{brain_});
    EXPECT_EQ(fake(0x000B5FC0).calls[0].ecx, handlers_[0x0049E884]);
    EXPECT_EQ(fake(0x0008C690).calls[0].ecx, c_);
    // The sequence numbers are comparable between fakes. Checking that each neighbouring pair
    // rises fixes the whole order, so moving any one of these ten calls fails the test.
    std::vector<uint64_t> order;
    for (uint32_t a : {0x00053090u, 0x00055C70u, 0x00160400u, 0x000B8F50u, 0x000B8E40u, 0x00053AE0u, 0x000C27D0u,
                       0x000B5F70u, 0x000B5FC0u, 0x0008C690u})
        order.push_back(fake(a).calls[0].seq);
    for (size_t i = 1; i < order.size(); i++) EXPECT_LT(order[i - 1], order[i]) << i;
}

TEST_F(CharacterRestart, TheKind24WordByRoleAndSwitch) {
    struct Case {
        uint32_t role;
        uint8_t on;
        uint32_t word;
    };
    // Role 1 adds 0x81000000 to the word. The switch removes bit 0x8 for role 1 (8E to 86) but bit
    // 0x2 for roles 2 and 3 (8E to 8C). The value 0x80 shows that any nonzero byte counts as on,
    // not just bit 0.
    for (const Case& k : {Case{1, 0, 0x8180008E}, Case{1, 1, 0x81800086}, Case{3, 0, 0x0080008E},
                          Case{3, 1, 0x0080008C}, Case{0, 0, 0x0080008E}, Case{2, 0x80, 0x0080008C}}) {
        // Emptied so that calls[0] below belongs to this round's restart.
        fake(0x000B8E40).calls.clear();
        wr32(c_ + game_object::kKindCode, k.role);
        wr8(0x001B0C58, k.on);
        restart();
        EXPECT_EQ(fake(0x000B8E40).calls[0].args, (std::vector<uint32_t>{c_, k.word, 0})) << k.role;
    }
}

TEST_F(CharacterRestart, AttachmentsAndTheProgressCount) {
    FakeFn stop(0x00160410, 0);
    const uint32_t table = heap(0x100);
    FakeVtable(table).slot(0x94, stop);
    std::vector<uint32_t> objects;
    // Bit 0x10 selects the operation in slot 0x94 and bit 0x08 selects 0x0008E700. The first
    // object has both bits and gets both calls; the last two have neither and get none.
    for (uint32_t flags : {0x18u, 0x10u, 0x08u, 0x04u, 0x20u}) {
        const uint32_t o = heap(0x200);
        wr32(o, table);
        wr32(o + game_object::kClassFlags, flags);
        objects.push_back(o);
    }
    for (uint32_t i = 0; i < objects.size(); i++) wr32(character::attachment_entry(body_, i), objects[i]);
    // The live count is set to match the entries written, so all five objects are within it.
    wr32(body_ + character::body::kLiveAttachments, static_cast<uint32_t>(objects.size()));
    restart();
    ASSERT_EQ(stop.count(), 2u);
    EXPECT_EQ(stop.calls[0].ecx, objects[0]);
    EXPECT_EQ(stop.calls[1].ecx, objects[1]);
    ASSERT_EQ(fake(0x0008E700).count(), 2u);
    EXPECT_EQ(fake(0x0008E700).calls[0].ecx, objects[0]);
    EXPECT_EQ(fake(0x0008E700).calls[1].ecx, objects[2]);
    EXPECT_LT(stop.calls[0].seq, fake(0x0008E700).calls[0].seq) << "the +0x94 operation first";
    EXPECT_EQ(rd32(progress_ + 0x9C), 0u) << "role 2";
    for (uint32_t role : {1u, 23u}) {
        wr32(c_ + game_object::kKindCode, role);
        restart();
    }
    EXPECT_EQ(rd32(progress_ + 0x9C), 0u);
    // Only role 3 raises the word at 0x9C, by one per restart, so two restarts leave 2 after roles
    // 2, 1 and 23 left it at 0.
    wr32(c_ + game_object::kKindCode, 3);
    restart();
    restart();
    EXPECT_EQ(rd32(progress_ + 0x9C), 2u);
}

TEST_F(CharacterRestart, TheSecondEntryIsUnreached) { expect_unreached({0x00081018}); }

}  // namespace
