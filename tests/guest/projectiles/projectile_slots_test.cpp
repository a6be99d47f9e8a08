// The per-type tables, the level reset, slot making, activation with
// eviction, registration, removal and the per-frame list walk.
#include <cmath>
#include <limits>

#include "guest/projectiles/projectile_bench.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace projectile;

// The fixture adds no members. The tests share guest globals such as the two lists, the clock and
// the balance, so tests that loop over whole scenarios call the reset routine at 0x000D4100 before
// each one.
class ProjectileLifecycle : public ProjectileTest {};

TEST_F(ProjectileLifecycle, TablesHoldTypesUpTo26) {
    const struct {
        uint32_t setter, getter, table;
    } tables[] = {{0x000D4000, 0x000D4080, kTableA},
                  {0x000D4020, 0x000D40A0, kTableB},
                  {0x000D4040, 0x000D40C0, kTableC},
                  {0x000D4060, 0x000D40E0, kTableD}};
    for (const auto& t : tables) {
        // 26 is the last index accepted and 27 the first refused. 0xFFFFFFFF would pass a signed
        // comparison as -1, so the check has to be unsigned.
        for (uint32_t type : {0u, 26u, 27u, 0xFFFFFFFFu}) {
            const bool kept = type <= 26;
            // The value mixes in both the type and the table address, so a store into the wrong
            // table or entry does not read back as expected.
            const uint32_t value = 0xA5000000u + type + t.table;
            // The setter at 0x000D4000 is the one whose eax is checked, and it must hold the type,
            // even a refused one.
            Result set_result = t.setter == 0x000D4000 ? Result::Eax : Result::None;
            const GuestCallResult r = GuestCall(t.setter).args({type, value}).pops(0).result(set_result).run();
            if (t.setter == 0x000D4000) {
                EXPECT_EQ(r.eax, type);
            }
            if (kept) {
                EXPECT_EQ(rd32(t.table + 4 * type), value) << std::hex << t.setter << " " << type;
                EXPECT_EQ(r.ecx, value);
            }
            const uint32_t got = GuestCall(t.getter).args({type}).pops(0).result(Result::Eax).run().eax;
            // A refused type reads as 0 from the getter, which therefore makes its own range check
            // and does not rely on the setter's.
            EXPECT_EQ(got, kept ? value : 0u) << std::hex << t.getter << " " << type;
        }
        // Type 27 would be the next table's (or the clock's) first word: untouched.
        EXPECT_NE(rd32(t.table + 4 * 27), 0xA5000000u + 27 + t.table);
    }
    EXPECT_EQ(rd32(kClock), 0u) << "table A's 28th word is the clock";
}

TEST_F(ProjectileLifecycle, ResetEmptiesListsAndClocksButKeepsSlots) {
    const uint32_t p = make_projectile(3);
    // The reset zeroes the three words of each list header and does not visit the nodes. This slot
    // therefore keeps its object and its linked mark of 1 although no list leads to it any more.
    const uint32_t s = make_slot(kActiveList, p, 2.5f);
    make_slot(kFreeList, make_projectile(4));
    wr32(kBalance, 7);
    wrf(kClock, 12.5f);
    wr8(kScriptFlag, 1);
    wr8(kScriptByte, 1);
    // A guard byte: the script byte must be cleared with a one-byte store that leaves its
    // neighbour alone.
    wr8(kScriptByte + 1, 0x5A);
    EXPECT_EQ(GuestCall(0x000D4100).pops(0).result(Result::Eax).run().eax, 0u);
    for (uint32_t a : {kBalance, kClock, kFreeList, kFreeList + 4, kFreeList + 8, kActiveList, kActiveList + 4,
                       kActiveList + 8})
        EXPECT_EQ(rd32(a), 0u) << std::hex << a;
    EXPECT_EQ(rd8(kScriptFlag), 0u);
    EXPECT_EQ(rd8(kScriptByte), 0u);
    EXPECT_EQ(rd8(kScriptByte + 1), 0x5Au);
    EXPECT_EQ(rd32(s + slot::kObject), p);
    EXPECT_EQ(rd32(s + slot::kLinked), 1u) << "the slot itself is not touched";
}

TEST_F(ProjectileLifecycle, MakeSlotAppendsToTheFreeList) {
    FakeFn pool(0x000E6B50, 0);
    pool.args(1);
    uint32_t block = 0;
    // The fake allocator answers with whatever the variable holds at the time of the call: 0 at
    // first, which plays the part of exhausted memory, and a real block once one is assigned
    // below.
    pool.body([&](const FakeCall&) { g_eax = block; });
    const uint32_t first = make_slot(kFreeList, make_projectile(1));
    // No projectile: no allocation.
    GuestCall(0x000D4140).args({0}).pops(0).result(Result::None).run();
    EXPECT_EQ(pool.calls.size(), 0u);
    // No memory: nothing added.
    GuestCall(0x000D4140).args({make_projectile(2)}).pops(0).result(Result::None).run();
    ASSERT_EQ(pool.calls.size(), 1u);
    EXPECT_EQ(pool.calls[0].arg(0), 20u);
    // The count is still 1 from the slot made directly, so the failed allocation added nothing.
    EXPECT_EQ(rd32(kFreeList), 1u);
    // A block with stale list words: cleared, then appended at the tail.
    block = heap(20);
    // The recycled words are deliberately dirty. If the routine did not overwrite them, the new
    // node would carry false links into the list.
    wr32(block, 0x11);
    wr32(block + 4, 0x22);
    wr32(block + 8, 0x33);
    const uint32_t p = make_projectile(3);
    GuestCall(0x000D4140).args({p}).pops(0).result(Result::None).run();
    EXPECT_EQ(ListFakes::nodes(kFreeList), (std::vector<uint32_t>{first, block}));
    EXPECT_EQ(rd32(block + slot::kObject), p);
    // The word at offset 8 links back to the previous node, here the former tail.
    EXPECT_EQ(rd32(block + 8), first);
    // One append in total also shows that the two earlier calls, without a projectile and without
    // memory, never got as far as the list.
    ASSERT_EQ(lists_->append.calls.size(), 1u);
    EXPECT_EQ(lists_->append.calls[0].ecx, kFreeList);
}

TEST_F(ProjectileLifecycle, ActivationTakesTheFreeHeadAndRunsSlotZero) {
    FakeFn reset(0x0016E000, 0);
    const uint32_t vt = heap(0x80);
    FakeVtable(vt).slot(0x00, reset);
    // Empty free list: 0, nothing changes.
    EXPECT_EQ(GuestCall(0x000D4330).pops(0).result(Result::Eax).run().eax, 0u);
    // A failed activation must not move the balance, which the two successful ones below raise to
    // 2.
    EXPECT_EQ(rd32(kBalance), 0u);
    const uint32_t p = make_projectile(5, vt);
    // The second slot holds no projectile, so there is no vtable to call through when its turn
    // comes.
    const uint32_t a = make_slot(kFreeList, p), b = make_slot(kFreeList, 0);
    EXPECT_EQ(GuestCall(0x000D4330).pops(0).result(Result::Eax).run().eax, a);
    ASSERT_EQ(reset.calls.size(), 1u);
    EXPECT_EQ(reset.calls[0].ecx, p);
    // A slot without a projectile is activated without the call.
    EXPECT_EQ(GuestCall(0x000D4330).pops(0).result(Result::Eax).run().eax, b);
    EXPECT_EQ(reset.calls.size(), 1u);
    // Slots leave the free list at its head and join the active list at its tail, so the active
    // order is the order of activation.
    EXPECT_EQ(ListFakes::nodes(kActiveList), (std::vector<uint32_t>{a, b}));
    EXPECT_EQ(rd32(kFreeList), 0u);
    EXPECT_EQ(rd32(kBalance), 2u);
}

// With 32 active, the slot with the smallest time below the planted start
// value is removed first (ties: nearer the head; NaN never wins).
TEST_F(ProjectileLifecycle, FullActiveListEvictsTheOldest) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char* name;
        int32_t low1, low2;  // indexes given the low times (-1: none)
        float low, start;
        // There is also -2, for a slot taken without any eviction: it fails both the test for -1
        // and the test for 0 or more below.
        int32_t evicted;     // -1: nothing taken, 0 answered
        uint32_t count;
    } cases[] = {
        {"oldest wins", 7, -1, 1.0f, 1000.5f, 7, 32},
        {"equal times: nearer the head", 20, 9, 1.0f, 1000.5f, 9, 32},
        {"NaN never wins", 3, -1, nan, 5.5f, -1, 32},
        {"none below the start value", -1, -1, 0.0f, 5.5f, -1, 32},
        {"33 active: still evicts", 31, -1, 1.0f, 1000.5f, 31, 33},
        {"31 active: no eviction", -1, -1, 0.0f, 1000.5f, -2, 31},
    };
    for (const auto& c : cases) {
        // The cases share the guest lists, so each starts by emptying them. Otherwise the active
        // slots of one case would count towards the limit in the next.
        GuestCall(0x000D4100).pops(0).result(Result::Eax).run();
        // These stand at addresses that a removal calls, because an eviction goes through the same
        // steps. The effect stop also serves as the count of evictions.
        FakeFn effect_stop(0x0008E1B0, 0), unlink(0x000198D0, 8), release(0x000430A0, 0);
        ImagePlanter().f32(kEvictStart, c.start);
        std::vector<uint32_t> active;
        for (uint32_t i = 0; i < c.count; i++) {
            // With a high start value the filler times are 10 + index, so a low time of 1 stands
            // out. With a start of 5.5 they are 6, above it, so no filler qualifies and the NaN
            // case would evict only if NaN passed the comparison. In the case with 31 active every
            // time is below the start value, so the count alone prevents an eviction.
            const float t = (static_cast<int32_t>(i) == c.low1 || static_cast<int32_t>(i) == c.low2)
                                ? c.low
                                : (c.start > 100.0f ? 10.0f + static_cast<float>(i) : 6.0f);
            active.push_back(make_slot(kActiveList, make_projectile(2), t));
        }
        FakeFn reset(0x0016E000, 0);
        const uint32_t vt = heap(0x80);
        FakeVtable(vt).slot(0x00, reset);
        // The spare gets its own vtable because activating it calls slot zero. The projectiles
        // already active are not activated again and do not need one.
        const uint32_t spare = make_slot(kFreeList, make_projectile(2, vt));
        const uint32_t got = GuestCall(0x000D4330).pops(0).result(Result::Eax).run().eax;
        // When the list is full and nothing qualifies, the answer is 0 and both lists stay as they
        // were: the spare is not taken, even though it is available.
        if (c.evicted == -1) {
            EXPECT_EQ(got, 0u) << c.name;
            EXPECT_EQ(ListFakes::nodes(kActiveList), active) << c.name;
            EXPECT_EQ(ListFakes::nodes(kFreeList), std::vector<uint32_t>{spare}) << c.name;
            continue;
        }
        EXPECT_EQ(got, spare) << c.name;
        std::vector<uint32_t> expect = active;
        // The evicted slot leaves from the middle and the spare joins at the tail. A list of 32 is
        // therefore 32 long again, and the list of 33 stays at 33, since one call evicts at most
        // one slot.
        if (c.evicted >= 0) expect.erase(expect.begin() + c.evicted);
        expect.push_back(spare);
        EXPECT_EQ(ListFakes::nodes(kActiveList), expect) << c.name;
        if (c.evicted >= 0) {
            // The evicted slot is appended behind the spare on the free list, so the spare is
            // still the head and is the one handed out, not the slot just freed.
            EXPECT_EQ(ListFakes::nodes(kFreeList), std::vector<uint32_t>{active[static_cast<size_t>(c.evicted)]}) << c.name;
            EXPECT_EQ(effect_stop.calls.size(), 1u) << c.name;
        } else {
            EXPECT_EQ(effect_stop.calls.size(), 0u) << c.name;
        }
    }
}

// Fakes for the routines that registration calls. They are declared with 0 popped bytes, so args()
// has to state how many stack arguments to record before a test can read them.
struct RegisterFakes {
    FakeFn record{0x0006D690, 0}, effect{0x0008E470, 0}, world{0x00042ED0, 0}, area{0x00044620, 0};
    RegisterFakes() {
        record.args(1);
        effect.args(4);
        world.args(1);
        area.args(1);
    }
};

TEST_F(ProjectileLifecycle, RegistrationLinksBucket17AndTheWorld) {
    const struct {
        const char* name;
        bool has_record;
        int32_t trail;
        bool bucket_empty;
    } cases[] = {
        {"no type record", false, 3, false},
        {"no trail", true, -1, true},
        {"trail 0 on an occupied bucket", true, 0, false},
        {"trail 9 on an empty bucket", true, 9, true},
    };
    // The home slot grows with every case, 0x121 for the first, so an id table entry left by an
    // earlier case cannot satisfy the check.
    uint32_t home = 0x120;
    for (const auto& c : cases) {
        RegisterFakes f;
        // The -1 values cannot be mistaken for the expected 0, 0, 0, 1 if the effect call never
        // fills them in.
        float quaternion[4] = {-1, -1, -1, -1};
        // The third argument is a pointer, so the four floats are copied while the call is
        // running. The caller may reuse that memory once it returns.
        f.effect.body([&](const FakeCall& e) {
            for (uint32_t k = 0; k < 4; k++) quaternion[k] = rdf(e.arg(2) + 4 * k);
        });
        const uint32_t rec = heap(64);
        wr32(rec + type_record::kTrail, static_cast<uint32_t>(c.trail));
        f.record.returns_eax(c.has_record ? rec : 0);
        f.effect.returns_eax(0x4711);
        f.area.returns_eax(6);
        // An occupied bucket needs a real object as its old head, since the new projectile must
        // link to it.
        const uint32_t old_head = c.bucket_empty ? 0 : make_projectile(1);
        wr32(db_ + 4 * 17, old_head);
        wr16(db_ + 0x80, 41);
        const uint32_t p = make_projectile(12);
        wr32(p + 0x14, ++home);  // the id table's home slot
        // Setting every bit shows exactly which ones registration clears: 0xFFFFFFFF must become
        // 0xFFFFFFDF.
        wr32(p + game_object::kFlags, 0xFFFFFFFF);
        wr32(p + game_object::kAreaWord, 0x99);
        // A stale link, so that the expected 0 on an empty bucket has to be written and cannot
        // simply be left over.
        wr32(p + game_object::kRegistryLink, 0xDEAD);
        const uint32_t eax = GuestCall(0x000D4180).args({p}).pops(0).result(Result::Eax).run().eax;
        // The kind code is checked before the branch on the type record, because it must be set
        // even when registration then fails.
        EXPECT_EQ(rd32(p + game_object::kKindCode), 17u) << c.name;
        ASSERT_EQ(f.record.calls.size(), 1u);
        EXPECT_EQ(f.record.calls[0].arg(0), 12u);
        // Without a type record the routine answers 0 before any linking: the bucket head and
        // flags are unchanged, and no effect, world or area call is made.
        if (!c.has_record) {
            EXPECT_EQ(eax, 0u);
            EXPECT_EQ(f.effect.calls.size() + f.world.calls.size() + f.area.calls.size(), 0u) << c.name;
            EXPECT_EQ(rd32(db_ + 4 * 17), old_head);
            EXPECT_EQ(rd32(p + game_object::kFlags), 0xFFFFFFFFu);
            continue;
        }
        // A negative trail means none, and the trail field is then 0. Trail 0 is a valid number
        // and must start an effect.
        if (c.trail < 0) {
            EXPECT_EQ(f.effect.calls.size(), 0u) << c.name;
            EXPECT_EQ(rd32(p + kTrail), 0u);
        } else {
            ASSERT_EQ(f.effect.calls.size(), 1u) << c.name;
            const FakeCall& e = f.effect.calls[0];
            EXPECT_EQ(e.arg(0), static_cast<uint32_t>(c.trail));
            EXPECT_EQ(e.arg(1), p + 0xF0);
            EXPECT_EQ(quaternion[0], 0.0f);
            EXPECT_EQ(quaternion[1], 0.0f);
            EXPECT_EQ(quaternion[2], 0.0f);
            EXPECT_EQ(quaternion[3], 1.0f);
            EXPECT_EQ(e.arg(3), vavodo_bits(5.0f));
            EXPECT_EQ(rd32(p + kTrail), 0x4711u);
        }
        EXPECT_EQ(rd32(p + game_object::kFlags), 0xFFFFFFDFu) << "only bit 0x20 cleared";
        // The link holds the old head's address plus 0x10, not the start of that object, and an
        // empty bucket gives a plain 0 with no offset added.
        EXPECT_EQ(rd32(p + game_object::kRegistryLink), old_head != 0 ? old_head + 0x10 : 0u) << c.name;
        EXPECT_EQ(rd16(db_ + 0x80), 42u);
        EXPECT_EQ(rd32(db_ + 4 * 17), p);
        EXPECT_EQ(rd32(db_ + 0x84 + 4 * home), p) << "the id table takes it";
        ASSERT_EQ(f.world.calls.size(), 1u);
        EXPECT_EQ(f.world.calls[0].arg(0), p);
        ASSERT_EQ(f.area.calls.size(), 1u);
        EXPECT_EQ(f.area.calls[0].arg(0), 0u);
        // The area call's answer goes into a 16-bit field, while the separate area word, planted
        // as 0x99, is cleared.
        EXPECT_EQ(rd16(p + game_object::kArea), 6u);
        EXPECT_EQ(rd32(p + game_object::kAreaWord), 0u);
        // The area lookup must come last, after the world call.
        EXPECT_EQ(call_order({&f.record, &f.effect, &f.world, &f.area}).back(), 0x00044620u);
    }
}

// Fakes for the routines that a removal calls. The message post and let_go pop their own
// arguments, so their counts need no args() call.
struct RemoveFakes {
    FakeFn stop{0x0008E1B0, 0}, post{0x000C7160, 16}, unlink{0x000198D0, 8}, release{0x000430A0, 0},
        let_go{0x000860C0, 4};
    RemoveFakes() {
        stop.args(2);
        release.args(1);
    }
};

TEST_F(ProjectileLifecycle, RemovalByTypeListAndOwner) {
    const struct {
        const char* name;
        int32_t type;
        bool active;
        uint32_t owner_flags;
        bool owner_valid;
        bool has_owner;
    } cases[] = {
        {"type 10 posts message 19", 10, true, 0, true, true},
        {"type 9 posts nothing", 9, true, 0, true, true},
        {"type 11 posts nothing", 11, true, 0, true, true},
        {"not on the active list", 4, false, 0, true, true},
        {"owner holds it, owner field valid", 4, true, 0x100, true, true},
        {"owner holds it, owner field not valid", 4, true, 0x100, false, true},
        {"owner flags without 0x100", 4, true, 0xFEFF, true, true},
        {"no owner", 10, true, 0, false, false},
    };
    for (const auto& c : cases) {
        // Starting from empty lists keeps the slots of the previous case out of the exact list
        // comparisons below.
        GuestCall(0x000D4100).pops(0).result(Result::Eax).run();
        RemoveFakes f;
        const uint32_t owner = c.has_owner ? heap(0x200) : 0;
        if (owner) wr32(owner + game_object::kClassFlags, c.owner_flags);
        const uint32_t p = make_projectile(c.type);
        wr32(p + kTrail, 0x77);
        wr32(p + game_object::kHolder, owner);
        // Bit 0x10000 of the projectile's flags says whether its holder field is valid. The 0x5
        // beside it must survive every case.
        wr32(p + game_object::kFlags, c.owner_valid ? 0x10005 : 0x5);
        wrf(p + game_object::kPosition, 1.5f);
        wrf(p + game_object::kPosition + 4, -2.5f);
        wrf(p + game_object::kPosition + 8, 3.25f);
        // A second active slot must stay where it is. It also keeps the active count above zero,
        // so the case of a slot that is not listed gets past the shortcut for an empty list.
        const uint32_t other = make_slot(kActiveList, make_projectile(1));
        const uint32_t s = c.active ? make_slot(kActiveList, p) : heap(20);
        if (!c.active) wr32(s + slot::kObject, p);
        wr32(kBalance, 5);
        // Counting the list calls before the removal lets the unlisted case show that neither
        // unlink nor append ran.
        const size_t moves = lists_->unlink.calls.size() + lists_->append.calls.size();
        GuestCall(0x000D4260).args({s}).pops(0).result(Result::None).run();
        ASSERT_EQ(f.stop.calls.size(), 1u) << c.name;
        EXPECT_EQ(f.stop.calls[0].arg(0), 0x77u);
        EXPECT_EQ(f.stop.calls[0].arg(1), 1u);
        // The message carries the owner and the projectile's position. In the last case the owner
        // is 0 and the message is still posted.
        if (c.type == 10) {
            ASSERT_EQ(f.post.calls.size(), 1u) << c.name;
            const FakeCall& m = f.post.calls[0];
            EXPECT_EQ(m.ecx, kMessageQueue);
            EXPECT_EQ(m.arg(0), owner);
            EXPECT_EQ(m.arg(1), vavodo_bits(1.5f));
            EXPECT_EQ(m.arg(2), vavodo_bits(-2.5f));
            EXPECT_EQ(m.arg(3), vavodo_bits(3.25f));
        } else {
            EXPECT_EQ(f.post.calls.size(), 0u) << c.name;
        }
        // Unlinking from the registry and the release happen whether or not the slot was found on
        // the active list. Only the list move and the balance depend on that.
        ASSERT_EQ(f.unlink.calls.size(), 1u);
        EXPECT_EQ(f.unlink.calls[0].ecx, db_);
        EXPECT_EQ(f.unlink.calls[0].arg(0), p);
        EXPECT_EQ(f.unlink.calls[0].arg(1), 17u);
        ASSERT_EQ(f.release.calls.size(), 1u);
        EXPECT_EQ(f.release.calls[0].arg(0), p);
        if (c.active) {
            EXPECT_EQ(ListFakes::nodes(kActiveList), std::vector<uint32_t>{other}) << c.name;
            EXPECT_EQ(ListFakes::nodes(kFreeList), std::vector<uint32_t>{s}) << c.name;
            EXPECT_EQ(rd32(kBalance), 4u) << c.name;
        } else {
            EXPECT_EQ(ListFakes::nodes(kActiveList), std::vector<uint32_t>{other}) << c.name;
            EXPECT_EQ(rd32(kFreeList), 0u) << c.name;
            EXPECT_EQ(rd32(kBalance), 5u) << c.name;
            EXPECT_EQ(lists_->unlink.calls.size() + lists_->append.calls.size(), moves) << c.name;
        }
        // The owner's class flags decide whether it is told to let go: 0xFEFF has every low bit
        // except 0x100 and must not lead to the call.
        const bool holds = (c.owner_flags & 0x100) != 0;
        ASSERT_EQ(f.let_go.calls.size(), holds ? 1u : 0u) << c.name;
        if (holds) {
            EXPECT_EQ(f.let_go.calls[0].ecx, owner);
            EXPECT_EQ(f.let_go.calls[0].arg(0), p);
            // After let_go the holder is zeroed, and bit 0x10000 dropped, only if the field was
            // valid. Otherwise the old pointer stays in place.
            EXPECT_EQ(rd32(p + game_object::kHolder), c.owner_valid ? 0u : owner) << c.name;
            EXPECT_EQ(rd32(p + game_object::kFlags), 0x5u) << c.name;
        } else {
            // Without the 0x100 flag the holder field is left alone, even when it is marked valid.
            EXPECT_EQ(rd32(p + game_object::kHolder), owner) << c.name;
        }
    }
}

TEST_F(ProjectileLifecycle, RemovingAnEmptyActiveListFindsNothing) {
    RemoveFakes f;
    const uint32_t p = make_projectile(4);
    const uint32_t s = make_slot(kFreeList, p);
    GuestCall(0x000D4260).args({s}).pops(0).result(Result::None).run();
    EXPECT_EQ(lists_->find.calls.size(), 0u) << "an active count of 0 skips the search";
    // The slot is already on the free list, so this also shows that it is not appended a second
    // time.
    EXPECT_EQ(ListFakes::nodes(kFreeList), std::vector<uint32_t>{s});
}

TEST_F(ProjectileLifecycle, RemoveAllEmptiesTheActiveList) {
    RemoveFakes f;
    const uint32_t a = make_slot(kActiveList, make_projectile(1)), b = make_slot(kActiveList, make_projectile(2)),
                   c = make_slot(kActiveList, make_projectile(3));
    wr32(kBalance, 3);
    EXPECT_EQ(GuestCall(0x000D43B0).pops(0).result(Result::Eax).run().eax, 0u);
    EXPECT_EQ(ListFakes::nodes(kActiveList), std::vector<uint32_t>{});
    // The free list repeats the old active order, so the slots were moved starting from the head.
    EXPECT_EQ(ListFakes::nodes(kFreeList), (std::vector<uint32_t>{a, b, c}));
    EXPECT_EQ(rd32(kBalance), 0u);
    // Nothing active: nothing removed.
    GuestCall(0x000D43B0).pops(0).result(Result::Eax).run();
    // The count is the three from the first call: a second call on an empty list removes nothing.
    EXPECT_EQ(f.stop.calls.size(), 3u);
}

TEST_F(ProjectileLifecycle, WalkAdvancesTheClockAndRetiresTheDead) {
    RemoveFakes f;
    FakeFn world_update(0x00042F40, 0), area_byte(0x000434B0, 0), update(0x0016E000, 4);
    world_update.args(3);
    area_byte.args(1);
    // The upper bits are junk on purpose. The update must receive just the low byte, so 0x23 comes
    // back as 0xABCD0033 and is passed on as 0x33.
    area_byte.body([](const FakeCall& c) { g_eax = 0xABCD0000u | (c.arg(0) + 0x10); });
    const uint32_t vt = heap(0x80);
    FakeVtable(vt).slot(0x38, update);
    wrf(kClock, 2.5f);
    const uint32_t live1 = make_projectile(1, vt), dead = make_projectile(2, vt), live2 = make_projectile(3, vt);
    // The dead projectile sits between two live ones. Its slot moves to the free list during the
    // walk, so the next active slot must be known before the move, or the third would be missed.
    wr8(dead + kDead, 1);
    // The 16-bit word at 0x11A is 0x0123 here, and just its low byte, 0x23, may reach the area
    // call.
    wr32(live1 + 0x118, 0x01230000);  // +0x11A low byte 0x23
    wr32(live2 + 0x118, 0x00410000);
    const uint32_t s1 = make_slot(kActiveList, live1), s2 = make_slot(kActiveList, dead),
                   s3 = make_slot(kActiveList, live2);
    wr32(kBalance, 3);
    // Pushing the single argument places it 4 bytes below this stack pointer, which is how the
    // check further down knows its address.
    const uint32_t esp = g_esp;
    EXPECT_EQ(GuestCall(0x000D43E0).args({vavodo_bits(0.125f)}).pops(0).result(Result::Eax).run().eax, 0u);
    EXPECT_EQ(rdf(kClock), 2.625f);
    EXPECT_EQ(ListFakes::nodes(kActiveList), (std::vector<uint32_t>{s1, s3}));
    EXPECT_EQ(ListFakes::nodes(kFreeList), std::vector<uint32_t>{s2});
    EXPECT_EQ(rd32(kBalance), 2u);
    // The dead projectile gets neither the world update nor the virtual update in the frame that
    // retires it.
    ASSERT_EQ(world_update.calls.size(), 2u);
    EXPECT_EQ(world_update.calls[0].arg(0), live1);
    EXPECT_EQ(world_update.calls[1].arg(0), live2);
    for (const FakeCall& w : world_update.calls) {
        EXPECT_EQ(w.arg(2), 0u);
        EXPECT_EQ(w.arg(1), esp - 4) << "the address of the frame-time argument";
    }
    ASSERT_EQ(area_byte.calls.size(), 2u);
    EXPECT_EQ(area_byte.calls[0].arg(0), 0x23u);
    EXPECT_EQ(area_byte.calls[1].arg(0), 0x41u);
    ASSERT_EQ(update.calls.size(), 2u);
    EXPECT_EQ(update.calls[0].ecx, live1);
    EXPECT_EQ(update.calls[0].arg(0), 0x33u);
    EXPECT_EQ(update.calls[1].ecx, live2);
    EXPECT_EQ(update.calls[1].arg(0), 0x51u);
}

TEST_F(ProjectileLifecycle, FieldMethods) {
    const uint32_t p = make_projectile(10);
    for (int32_t type : {9, 10, 11, -1}) {
        wr32(p + kType, static_cast<uint32_t>(type));
        const GuestCallResult r = GuestCall(0x000D5050).ecx(p).pops(0).result(Result::Eax).run();
        EXPECT_EQ(r.eax, type == 10 ? 1u : 0u) << type;
        // The type query also leaves the type itself in edx, and the test holds it to that.
        EXPECT_EQ(r.edx, static_cast<uint32_t>(type));
    }
    const uint32_t block = heap(24);
    for (uint32_t k = 0; k < 6; k++) wr32(block + 4 * k, 0x1000 + k);
    // The words just before and after the 24-byte block are guards against a copy that is too long
    // or starts at the wrong place.
    wr32(p + kBlock - 4, 0x55);
    wr32(p + kBlock + 24, 0x66);
    GuestCall(0x000D60E0).ecx(p).args({block}).pops(4).result(Result::None).run();
    for (uint32_t k = 0; k < 6; k++) EXPECT_EQ(rd32(p + kBlock + 4 * k), 0x1000 + k);
    EXPECT_EQ(rd32(p + kBlock - 4), 0x55u);
    EXPECT_EQ(rd32(p + kBlock + 24), 0x66u);
    wr8(p + kHeavy + 1, 0x77);
    // The argument counts as a byte, not as a truth value: 0x12345601 stores 1, while 0x100,
    // although nonzero, stores 0.
    for (uint32_t word : {0x12345601u, 0x100u}) {
        const uint32_t eax = GuestCall(0x000D6120).ecx(p).args({word}).pops(4).result(Result::Al).run().eax;
        EXPECT_EQ(eax & 0xFF, word & 0xFF);
        EXPECT_EQ(rd8(p + kHeavy), word & 0xFF);
    }
    EXPECT_EQ(rd8(p + kHeavy + 1), 0x77u);
}

}  // namespace
