// The cutscene command handlers: the target lookup over the cast handlers,
// the camera path (lengths, the steering test, the arena buffer), the effect
// slots, the sound, the visibility flag, the tint, the effect entries, the
// object switch and the lights; the seven entries against the whole handlers.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cutscene_builder.h"
#include "runtime/vavodo.h"
#include "support/entry_probe.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/image_planter.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace cutscene;

// Two guest words that are non-zero only while a path buffer is being taken. During the allocation
// call the first holds the address of the arena's first free byte and the second the address of
// the arena's free counter. Both must read 0 again after the handler returns, whether or not the
// allocation succeeded.
const uint32_t kSubArenaNext = 0x006B1D00, kSubArenaCounter = 0x006B1D04;
// The IEEE 754 bit patterns of 1.0f and -1.0f. Fake calls record their arguments as raw 32-bit
// words, so floats are compared by their bits.
const uint32_t kOneBits = 0x3F800000u, kMinusOneBits = 0xBF800000u;

// Callees of the handlers outside the cutscene code.
const uint32_t kLookup = 0x0008E190, kDetach = 0x000860C0, kRelease = 0x0008E1B0, kStart = 0x0008E470,
               kAttach = 0x00081570, kSound = 0x000C3B90, kIsAnimation = 0x00025380, kSetAnimation = 0x000263E0,
               kElement = 0x000261B0, kToAngles = 0x000F8890, kAddLight = 0x00023410, kRemoveLight = 0x000235E0,
               kPrint = 0x000E3CA0, kAlloc = 0x000E6B50;

// Fixture for calling a handler by its guest address. A test plants player 1's state and a command
// in guest memory, runs the handler through handle(), then reads back the memory and the calls
// recorded by the fakes. The fakes belong to the fixture and keep their recorded calls for a whole
// test, so tests that loop over cases either clear them or count cumulatively.
class CutsceneCommands : public CutsceneTest {
protected:
    void SetUp() override {
        CutsceneTest::SetUp();
        o_ = player(1);
        set_player(1, kPlaying);
        cmd_ = heap(256);
        wr32(o_ + kCurrentEvent, cmd_);
        // The float is the scale of the tint bytes, which the tint test repeats as 255.5 in its
        // own arithmetic. The string is what the full effect table prints, and that test compares
        // its address.
        ImagePlanter().f32(0x00170458, 255.5f).cstr(0x0017045C, "effects full");
        // `pops` is the number of argument bytes the callee removes itself, `args` the number of
        // stack words to record. A callee that cleans up has pops = 4 * args, as the attach does
        // with 8 and 2; with 0 the handler has to remove the arguments.
        auto fake = [](uint32_t address, uint32_t pops, uint32_t args) {
            auto f = std::make_unique<FakeFn>(address, pops);
            f->args(args);
            return f;
        };
        lookup_ = fake(kLookup, 0, 1);
        // The answer is worked out at each call, so a test can change nodes_ between cases. An id
        // missing from the map gives 0, which the handlers take as "effect no longer there".
        lookup_->body([this](const FakeCall& c) {
            auto it = nodes_.find(c.arg(0));
            lookup_->returns_eax(it == nodes_.end() ? 0 : it->second);
        });
        detach_ = fake(kDetach, 4, 1);
        release_ = fake(kRelease, 0, 2);
        start_ = fake(kStart, 0, 4);
        // Every started effect gets the id 0x61, so a test that wants the new effect to be found
        // adds nodes_[0x61].
        start_->returns_eax(0x61);
        attach_ = fake(kAttach, 8, 2);
        // An arbitrary value that shows whether the handler passes the attach's result on in eax.
        attach_->returns_eax(0x4242);
        sound_ = fake(kSound, 0, 10);
        is_animation_ = fake(kIsAnimation, 0, 0);
        set_animation_ = fake(kSetAnimation, 4, 1);
        element_ = fake(kElement, 4, 1);
        to_angles_ = fake(kToAngles, 4, 1);
        add_light_ = fake(kAddLight, 0, 1);
        remove_light_ = fake(kRemoveLight, 0, 1);
        print_ = fake(kPrint, 0, 1);
        alloc_ = fake(kAlloc, 0, 1);
        initial_ = fake(0x000F8380, 0, 0);  // the rotation track's clear
        // Leaves four recognisable words at ecx instead of real cleared values. If they turned up
        // in a finished entry, the command's own words were not written after the clear.
        initial_->body([](const FakeCall& c) {
            for (uint32_t i = 0; i < 4; i++) wr32(c.ecx + 4 * i, 0x700 + i);
        });
    }

    // An actor with a model node of `attached` objects (element j at
    // node +116 + 8j, its first word the object).
    uint32_t actor(uint32_t attached = 0) {
        // The node's address goes to actor +0x3D0 and the attachment count to node +0x174. The
        // elements start at +116, so `attached` may be at most 32: element 32 would land on 116 +
        // 256 = 0x174, the count itself.
        const uint32_t a = heap(0x600);
        const uint32_t node = heap(0x200);
        wr32(a + 0x3D0, node);
        wr32(node + 0x174, attached);
        for (uint32_t j = 0; j < attached; j++) wr32(node + 116 + 8 * j, heap(0x200));
        return a;
    }
    // Fills entry i and raises the cast count to cover it, but does not lower a count that is
    // already higher. A test that needs a smaller count writes it after its cast() calls. Other
    // fields of the entry, such as effect slots and tint, keep what they had.
    uint32_t cast(uint32_t i, uint32_t id, uint32_t flags, uint32_t a) {
        const uint32_t e = o_ + kCastTable + i * kCastSize;
        wr32(e + kCastFlags, flags);
        wr32(e + kCastId, id);
        wr32(e + kCastObject, a);
        if (rd32(o_ + kCastCount) <= i) wr32(o_ + kCastCount, i + 1);
        return e;
    }
    // Writes the header and the payload words from +4. `size` is stored as given and not checked
    // against the payload, because the camera path handler picks its layout by that length. For a
    // complete command it is 4 plus 4 per word: 12 for two words, 20 for four. Bytes after the
    // payload keep their old contents.
    void command(uint16_t size, std::initializer_list<uint32_t> payload) {
        wr16(cmd_ + kEventSize, size);
        wr16(cmd_ + kEventType, 0x2A);
        uint32_t at = cmd_ + 4;
        for (uint32_t w : payload) {
            wr32(at, w);
            at += 4;
        }
    }
    // Calls the handler directly with the player block in ecx and the command as its one stack
    // argument, which the handler removes itself (4 bytes). No dispatch on the command's type
    // takes place, so command() can use the same type for all of them.
    GuestCallResult handle(uint32_t address, Result result = Result::None) {
        return GuestCall(address).ecx(o_).args({cmd_}).pops(4).result(result).run();
    }

    // Guest addresses, not host pointers: the player block the handlers work on, and the command
    // buffer that its current event points to.
    uint32_t o_ = 0, cmd_ = 0;
    std::map<uint32_t, uint32_t> nodes_;  // effect id -> node
    std::unique_ptr<FakeFn> lookup_, detach_, release_, start_, attach_, sound_, is_animation_, set_animation_,
        element_, to_angles_, add_light_, remove_light_, print_, alloc_, initial_;
};

// ------------------------------------------------------------ target lookup

// Which cast entry a cast handler acted on, or -1.
struct CastHandler {
    // One row of the table-driven lookup test below.
    const char* name;
    uint32_t address;
    // Adds the fields after the id that the handler needs to leave a visible trace. It runs after
    // command() has written the header and the id.
    std::function<void(uint32_t cmd)> command;
    // Finds the acted-on entry from the trace left in the entries, the actors or the recorded
    // calls.
    std::function<int(uint32_t o, const std::vector<uint32_t>& actors)> touched;
};

// Runs five handlers over the same cast of three entries with the ids 7, 7 and 9. The search takes
// the first entry with the wanted id within the count and only then looks at its present bit (bit
// 0). So with flags 2 on entry 0 nothing happens at all, although entry 1 has the same id and is
// present: the search does not go on to it.
TEST_F(CutsceneCommands, CastHandlersActOnTheFirstPresentMatch) {
    const CastHandler handlers[] = {
        {"animation", 0x00019070, [](uint32_t c) { wr32(c + 8, 0x40); },
         [](uint32_t o, const std::vector<uint32_t>&) {
             // The handler stores the asset's address plus the command's offset, here 0x40, so a
             // non-zero block marks the entry it chose.
             for (int i = 0; i < 3; i++)
                 if (rd32(o + kCastTable + i * kCastSize + kCastBlock)) return i;
             return -1;
         }},
        {"effect slot", 0x000190E0, [](uint32_t c) { wr32(c + 16, 1); },
         [](uint32_t o, const std::vector<uint32_t>&) {
             // Start flag 1 with selector 0 puts the new effect's id into the entry's first slot,
             // which was zero before.
             for (int i = 0; i < 3; i++)
                 if (rd32(o + kCastTable + i * kCastSize + kCastEffects)) return i;
             return -1;
         }},
        {"sound", 0x00019230, [](uint32_t) {},
         [this](uint32_t, const std::vector<uint32_t>& actors) {
             // Argument 3 is the first word of the position, which differs for each actor. A sound
             // at a position belonging to none of them gives -2 rather than -1, so it cannot pass
             // for the expected "no entry".
             if (sound_->calls.empty()) return -1;
             for (int i = 0; i < 3; i++)
                 if (sound_->calls.back().arg(3) == rd32(actors[i] + 0xF0)) return i;
             return -2;
         }},
        {"visibility", 0x000192B0, [](uint32_t c) { wr32(c + 8, 1); },
         [](uint32_t, const std::vector<uint32_t>& actors) {
             // The hidden bit is set on the actor, not in the cast entry. The actors are made anew
             // for each case, so a bit set in an earlier one is not counted.
             for (int i = 0; i < 3; i++)
                 if (rd32(actors[i] + 0x110) & 0x40000) return i;
             return -1;
         }},
        {"tint", 0x00019380, [](uint32_t c) {
             // A first component of 1.0 gives the byte 255, so the stored tint is non-zero and the
             // entry can be recognised.
             wr32(c + 8, 1);
             wrf(c + 12, 1.0f);
         },
         [](uint32_t o, const std::vector<uint32_t>&) {
             for (int i = 0; i < 3; i++)
                 if (rd32(o + kCastTable + i * kCastSize + kCastTint)) return i;
             return -1;
         }},
    };
    struct Case {
        const char* name;
        // `first_flags` goes to entry 0 alone; entries 1 and 2 are present in every case.
        uint32_t wanted, count, first_flags;
        int expected;
    } cases[] = {
        {"no matching id", 5, 3, 1, -1},
        {"first match without the present bit", 7, 3, 2, -1},
        {"first of two present matches", 7, 3, 1, 0},
        {"third entry", 9, 3, 1, 2},
        {"third entry beyond the count", 9, 2, 1, -1},
    };
    for (const CastHandler& h : handlers) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(h.name) + ": " + c.name);
            // Removes the traces of the case before, which `touched` would otherwise report again.
            vavodo_fill(o_ + kCastTable, 0, 3 * kCastSize);
            sound_->calls.clear();
            std::vector<uint32_t> actors;
            for (uint32_t i = 0; i < 3; i++) {
                actors.push_back(actor());
                // 10, 11 and 12 as the first position word, so that the sound's recorded argument
                // tells the actors apart.
                wrf(actors[i] + 0xF0, 10.0f + static_cast<float>(i));
            }
            cast(0, 7, c.first_flags, actors[0]);
            cast(1, 7, 1, actors[1]);
            cast(2, 9, 1, actors[2]);
            // Has to follow the cast() calls, which raised the count to 3. With a count of 2 the
            // entry with id 9 is still in memory but must not be found.
            wr32(o_ + kCastCount, c.count);
            vavodo_fill(cmd_, 0, 64);
            command(36, {c.wanted});
            h.command(cmd_);
            // The effect slot handler is the one of these five that returns a value in eax.
            handle(h.address, h.address == 0x000190E0 ? Result::Eax : Result::None);
            EXPECT_EQ(h.touched(o_, actors), c.expected);
        }
    }
}

// -------------------------------------------------------------- camera path

TEST_F(CutsceneCommands, CameraPathLengthsAndSteering) {
    // The path runs if either the variant flag or the asset's byte is set. Two key layouts exist:
    // with the flag and a length of exactly N * 32 + 20 there is an extra word at +16 and the keys
    // start at +20; otherwise they start at +16 and the stored extra word becomes 0. For N = 2
    // that exact length is 84, and 85 already falls back to the +16 layout.
    struct Case {
        const char* name;
        uint32_t flags;
        uint8_t drives;
        uint16_t size;
        bool runs, extra;
    } cases[] = {
        {"N x 32 + 20 with the variant flag", kFlagCameraVariant, 0, 2 * 32 + 20, true, true},
        {"other length with the asset byte", 0, 1, 2 * 32 + 16, true, false},
        {"one byte longer", kFlagCameraVariant, 1, 2 * 32 + 21, true, false},
        {"neither", 0, 0, 2 * 32 + 20, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t a = asset(1, c.drives, 0);
        set_player(1, kPlaying, c.flags, a);
        vavodo_fill(o_ + kPositionTrack, 0, spline_track::kTrackSize);
        // Marker values that a command which does not run must leave in place.
        wr32(o_ + kTargetWord, 0xFFFFFFFFu);
        wr32(o_ + kPathExtra, 0xEEEE);
        vavodo_fill(cmd_, 0, 128);
        // Kind 3, id 0x33, N = 2, extra word 0x77; both key starts carry durations.
        command(c.size, {0x33, 3, 2, 0x77});
        // Plants durations for both possible layouts at once, at +24 and +56 for keys from +20,
        // and at +20 and +52 for keys from +16. The four places do not overlap, so the total shows
        // which layout was read: 1.5 + 2.5 = 4.0 or 0.25 + 0.25 = 0.5.
        for (uint32_t k = 0; k < 2; k++) {
            wrf(cmd_ + 20 + 32 * k + 4, 1.5f + static_cast<float>(k));  // keys from +20
            wrf(cmd_ + 16 + 32 * k + 4, 0.25f);                          // keys from +16 (+20 is key 0's ease)
        }
        const GuestCallResult r = handle(0x00018F80, Result::Eax);
        const uint32_t track = o_ + kPositionTrack;
        if (!c.runs) {
            // When neither condition holds, the handler returns with the asset's address in eax
            // and has written neither the target, the extra word nor the track.
            EXPECT_EQ(r.eax, a);
            EXPECT_EQ(rd32(o_ + kTargetWord), 0xFFFFFFFFu);
            EXPECT_EQ(rd32(o_ + kPathExtra), 0xEEEEu);
            EXPECT_EQ(rd32(track + spline_track::kTo), 0u);
            continue;
        }
        EXPECT_EQ(rd32(o_ + kTargetWord), 0x33u);
        EXPECT_EQ(rd32(o_ + kPathExtra), c.extra ? 0x77u : 0u);
        EXPECT_EQ(rd16(track + spline_track::kKind), 3u);
        // Of the two keys the first is already the current target, so one remains.
        EXPECT_EQ(rd16(track + spline_track::kRemaining), 1u);
        // The track points into the command itself; the keys are not copied. The command's memory
        // therefore has to stay unchanged for as long as the track uses it.
        EXPECT_EQ(rd32(track + spline_track::kTo), cmd_ + (c.extra ? 20 : 16));
        EXPECT_EQ(rdf(track + spline_track::kTotal), c.extra ? 1.5f + 2.5f : 0.25f + 0.25f);
        // A path of kind 3 needs no arena buffer.
        EXPECT_TRUE(alloc_->calls.empty());
    }
    // The filler before the handler runs it.
    set_player(1, kPlaying, kFlagCameraVariant, asset(1, 0, 0));
    // The command is still the last case's, with kind 3 and length 84, so with the flag set it
    // runs; the new id proves that this call did the work. The entry lies two bytes before the
    // handler's start.
    wr32(cmd_ + 4, 0x44);
    handle(0x00018F7E, Result::Eax);
    EXPECT_EQ(rd32(o_ + kTargetWord), 0x44u);
}

// Three paths in a row: an allocation that fails, one that succeeds, and one that finds the buffer
// already there. The player's arena charge must grow by exactly what the arena's use grew by.
TEST_F(CutsceneCommands, CameraPathOfKindFiveTakesItsBufferOnce) {
    const uint32_t arena = heap(0x1000);
    wr32(kArenaBase, arena);
    // The free counter says 0x100 bytes are taken while the used word still says 0x80. The handler
    // brings the used word up to date and adds the difference to the player's charge, so this gap
    // of 0x80 is charged even when the allocation fails.
    wr32(kArenaFree, kArenaSize - 0x100);
    wr32(kArenaUsed, 0x80);
    wr32(o_ + kArenaCharge, 0x1000);
    set_player(1, kPlaying, kFlagCameraVariant, asset(1, 0, 0));
    // What the fake allocator returns; 0 makes it fail.
    uint32_t answer = 0;
    alloc_->body([&](const FakeCall& c) {
        // The arena is selected while the buffer is taken.
        EXPECT_EQ(rd32(kSubArenaCounter), kArenaFree);
        // The next free address is derived from the free counter: base + size - free, here arena +
        // 0x100. It is the same at both calls, because the failed one took nothing.
        EXPECT_EQ(rd32(kSubArenaNext), arena + kArenaSize - rd32(kArenaFree));
        // A successful allocation lowers the free counter by the requested size, and the handler
        // measures its charge from that. A failed one leaves the counter alone.
        if (answer) wr32(kArenaFree, rd32(kArenaFree) - c.arg(0));
        alloc_->returns_eax(answer);
    });
    auto path = [&] {
        // The length is N * 32 + 16, so the keys are read from +16 even though the variant flag is
        // set.
        command(2 * 32 + 16, {0x33, 5, 2});
        for (uint32_t k = 0; k < 2; k++) {
            wrf(cmd_ + 16 + 32 * k + 4, 1.0f);
            wrf(cmd_ + 16 + 32 * k + 8, 4.0f * static_cast<float>(k));
        }
        handle(0x00018F80, Result::Eax);
    };
    const uint32_t track = o_ + kPositionTrack;

    // A spent arena: no buffer, the kind falls back, the round still counts.
    path();
    ASSERT_EQ(alloc_->calls.size(), 1u);
    EXPECT_EQ(alloc_->calls[0].arg(0), 272u);
    EXPECT_EQ(rd32(o_ + kPathBuffer), 0u);
    // Without a buffer the track runs as kind 3 instead of the command's 5.
    EXPECT_EQ(rd16(track + spline_track::kKind), 3u);
    EXPECT_EQ(rd32(kSubArenaNext), 0u);
    EXPECT_EQ(rd32(kSubArenaCounter), 0u);
    // 0x100 is the size less the free counter. The charge grows by 0x100 - 0x80 = 0x80, all of it
    // from the earlier gap.
    EXPECT_EQ(rd32(kArenaUsed), 0x100u);
    EXPECT_EQ(rd32(o_ + kArenaCharge), 0x1000u + 0x100 - 0x80);

    // The next path of kind 5 tries again and gets it.
    answer = arena + 0x100;
    path();
    ASSERT_EQ(alloc_->calls.size(), 2u);
    EXPECT_EQ(rd32(o_ + kPathBuffer), arena + 0x100);
    EXPECT_EQ(rd16(track + spline_track::kKind), 5u);
    EXPECT_EQ(rd32(arena + 0x100 + spline_track::kArcKeys), cmd_ + 16);  // built over the keys
    // The 272 bytes are now taken as well: 0x100 + 272 = 0x210 used. The charge grows by the same
    // 272, and the earlier 0x80 is not charged again.
    EXPECT_EQ(rd32(kArenaUsed), 0x100u + 272);
    EXPECT_EQ(rd32(o_ + kArenaCharge), 0x1000u + 0x100 - 0x80 + 272);
    EXPECT_EQ(rd32(kSubArenaNext), 0u);

    // A second one keeps it.
    path();
    // A player that already has a buffer makes no further allocation, so neither the call count
    // nor the charge moves.
    EXPECT_EQ(alloc_->calls.size(), 2u);
    EXPECT_EQ(rd32(o_ + kPathBuffer), arena + 0x100);
    EXPECT_EQ(rd32(o_ + kArenaCharge), 0x1000u + 0x100 - 0x80 + 272);
}

// -------------------------------------------------------------- effect slot

TEST_F(CutsceneCommands, EffectSlotSelectorsAndRestarts) {
    // Selectors 0 to 3 choose the slots at 204, 208, 212 and 216 of the entry and the attachment
    // points 0, 1, 8 and 12. Selector 4 is out of range and must change nothing. `held` is the
    // effect id already in the slot; the two found flags decide whether the lookup knows the old
    // and the new effect.
    struct Case {
        const char* name;
        uint32_t selector, start, held;
        bool held_found, new_found;
        uint32_t slot, point;  // slot offset in the entry; 0 = nothing happens
    } cases[] = {
        {"selector 0", 0, 1, 0, false, true, 204, 0},
        {"selector 1", 1, 1, 0, false, true, 208, 1},
        {"selector 2 holding an effect", 2, 1, 0x31, true, true, 212, 8},
        {"selector 3", 3, 1, 0, false, true, 216, 12},
        {"selector 4", 4, 1, 0x31, true, true, 0, 0},
        {"start flag 0 only clears", 2, 0, 0x31, true, true, 212, 8},
        {"held effect no longer found", 1, 1, 0x31, false, true, 208, 1},
        {"new effect not found", 3, 1, 0, false, false, 216, 12},
    };
    const uint32_t a = actor();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fakes outlive a case, and the checks below index calls from 0, so each case starts
        // with empty records.
        for (FakeFn* f : {lookup_.get(), detach_.get(), release_.get(), start_.get(), attach_.get()}) f->calls.clear();
        nodes_.clear();
        const uint32_t held_node = heap(32), new_node = heap(32);
        wr32(held_node + 12, 0x0A0A);
        wr32(new_node + 12, 0x0B0B);
        if (c.held_found) nodes_[0x31] = held_node;
        if (c.new_found) nodes_[0x61] = new_node;
        const uint32_t e = cast(0, 7, 1, a);
        // The unselected slots get the values 0x90 to 0x93, so a write to the wrong slot shows.
        for (uint32_t s = 0; s < 4; s++) wr32(e + kCastEffects + 4 * s, s == c.selector ? c.held : 0x90 + s);
        // For the out-of-range selector the loop has placed no held effect, so one goes into slot
        // 2. The handler must leave it alone too.
        if (c.selector > 3) wr32(e + kCastEffects + 8, c.held);
        // Taken after the planting and before the call, so a difference can only come from the
        // handler.
        const std::vector<uint8_t> before = players_bytes();
        command(20, {7, 0x15, c.selector, c.start});
        const GuestCallResult r = handle(0x000190E0, Result::Eax);
        if (c.slot == 0) {
            EXPECT_EQ(r.eax, 0u);
            EXPECT_EQ(players_bytes(), before);
            EXPECT_TRUE(lookup_->calls.empty());
            EXPECT_TRUE(start_->calls.empty());
            continue;
        }
        // The other slots are untouched.
        for (uint32_t s = 0; s < 4; s++)
            if (kCastEffects + 4 * s != c.slot) {
                EXPECT_EQ(rd32(e + kCastEffects + 4 * s), 0x90 + s) << s;
            }
        // The full order is: look up the old effect, detach it, release it, start the new one,
        // look that up, attach it. Each attach or detach depends on its lookup, but the release
        // happens even if the old effect is no longer found.
        std::vector<uint32_t> expected_order;
        if (c.held) {
            expected_order.push_back(kLookup);
            if (c.held_found) expected_order.push_back(kDetach);
            expected_order.push_back(kRelease);
            EXPECT_EQ(lookup_->calls[0].arg(0), 0x31u);
            // The second argument is 0 here, whereas switching off an effect entry releases with
            // 1.
            EXPECT_EQ(release_->calls[0].args, (std::vector<uint32_t>{0x31, 0}));
            if (c.held_found) {
                EXPECT_EQ(detach_->calls[0].ecx, a);
                // The detach gets the word at +12 of the looked-up node, not the effect's id. The
                // attach does the same with the new node.
                EXPECT_EQ(detach_->calls[0].arg(0), 0x0A0Au);
            }
        }
        if (c.start) {
            expected_order.push_back(kStart);
            expected_order.push_back(kLookup);
            if (c.new_found) expected_order.push_back(kAttach);
            // The new id is stored even when the lookup does not find it, so the slot can still be
            // released by a later command.
            EXPECT_EQ(rd32(e + c.slot), 0x61u);
            EXPECT_EQ(lookup_->calls.back().arg(0), 0x61u);
            // eax is the attach's result, or 0 left by the failed lookup.
            EXPECT_EQ(r.eax, c.new_found ? 0x4242u : 0u);
            if (c.new_found) {
                EXPECT_EQ(attach_->calls[0].ecx, a);
                EXPECT_EQ(attach_->calls[0].args, (std::vector<uint32_t>{0x0B0B, c.point}));
            }
        } else {
            // With a start flag of 0 the old effect is released as usual and the slot ends up
            // empty.
            EXPECT_EQ(rd32(e + c.slot), 0u);
            EXPECT_EQ(r.eax, 0u);
        }
        EXPECT_EQ(call_order({lookup_.get(), detach_.get(), release_.get(), start_.get(), attach_.get()}),
                  expected_order);
    }
}

// A present entry without a character: the held effect is still looked up,
// released and cleared, but there is no character to detach it from.
TEST_F(CutsceneCommands, EffectSlotWithoutACharacterSkipsTheDetach) {
    const uint32_t node = heap(32);
    wr32(node + 12, 0x0A0A);
    nodes_[0x31] = node;
    // The node is planted so that the lookup succeeds; the zero object is then the one reason why
    // no detach follows.
    const uint32_t e = cast(0, 7, 1, 0);
    wr32(e + kCastEffects + 4, 0x31);
    command(20, {7, 0x15, 1, 0});
    handle(0x000190E0, Result::Eax);
    EXPECT_EQ(call_order({lookup_.get(), detach_.get(), release_.get()}), (std::vector<uint32_t>{kLookup, kRelease}));
    EXPECT_EQ(release_->calls[0].args, (std::vector<uint32_t>{0x31, 0}));
    EXPECT_EQ(rd32(e + kCastEffects + 4), 0u);
}

TEST_F(CutsceneCommands, EffectSlotStartsAtTheOriginFacingForward) {
    const uint32_t a = actor();
    cast(0, 7, 1, a);
    std::vector<uint32_t> position, orientation;
    // The position and orientation arrive as pointers, so their words are copied during the call
    // rather than read after the handler has returned.
    start_->body([&](const FakeCall& c) {
        for (uint32_t i = 0; i < 4; i++) {
            position.push_back(rd32(c.arg(1) + 4 * i));
            orientation.push_back(rd32(c.arg(2) + 4 * i));
        }
    });
    command(20, {7, 0x15, 0, 1});
    handle(0x000190E0, Result::Eax);
    ASSERT_EQ(start_->calls.size(), 1u);
    EXPECT_EQ(start_->calls[0].arg(0), 0x15u);
    EXPECT_EQ(start_->calls[0].arg(3), kMinusOneBits);
    // Both are (0, 0, 0, 1.0): the place on the actor comes from the attachment point, not from
    // the start.
    EXPECT_EQ(position, (std::vector<uint32_t>{0, 0, 0, kOneBits}));
    EXPECT_EQ(orientation, (std::vector<uint32_t>{0, 0, 0, kOneBits}));
}

// ----------------------------------------------------- sound and visibility

TEST_F(CutsceneCommands, SoundPassesTheActorsPositionByValue) {
    const uint32_t a = actor();
    for (uint32_t i = 0; i < 4; i++) wr32(a + 0xF0 + 4 * i, 0x41000000 + i);
    // An entry with another id and no object comes first, so the search has to step past it.
    cast(0, 3, 1, 0);
    cast(1, 7, 1, a);
    command(12, {7, 0x1234});
    handle(0x00019230);
    ASSERT_EQ(sound_->calls.size(), 1u);
    // Ten words on the stack: the sound's id, 1.0, 0, the four position words themselves, -1.0 and
    // two zeros. The position is passed as words and not as a pointer.
    EXPECT_EQ(sound_->calls[0].args, (std::vector<uint32_t>{0x1234, kOneBits, 0, 0x41000000, 0x41000001, 0x41000002,
                                                            0x41000003, kMinusOneBits, 0, 0}));
}

// The hide flag goes to the actor and to each attached object. The loop compares its index with
// the node's count anew on every pass: after the count drops from 3 to 2 during the call for
// element 1, index 2 fails the test and the third object is left alone.
TEST_F(CutsceneCommands, VisibilityReadsTheAttachmentCountEachPass) {
    const uint32_t a = actor(3);
    const uint32_t node = rd32(a + 0x3D0);
    element_->body([&](const FakeCall& c) {
        element_->returns_eax(node + 116 + 8 * c.arg(0));
        if (c.arg(0) == 1) wr32(node + 0x174, 2);  // the second object leaves the model while it is told
    });
    // Collected before the handler runs, since the checks need the third object even after it has
    // left the count.
    std::vector<uint32_t> objects;
    for (uint32_t j = 0; j < 3; j++) objects.push_back(rd32(node + 116 + 8 * j));
    wr32(a + 0x110, 0x81);
    // Each object gets different flags, so the checks also show that setting and clearing bit
    // 0x40000 keeps the other bits.
    for (uint32_t j = 0; j < 3; j++) wr32(objects[j] + 0x110, 0x10000000u + j);
    cast(0, 7, 1, a);
    command(12, {7, 1});
    handle(0x000192B0);
    ASSERT_EQ(element_->calls.size(), 2u);
    EXPECT_EQ(element_->calls[0].ecx, node);
    EXPECT_EQ(rd32(a + 0x110), 0x40081u);
    EXPECT_EQ(rd32(objects[0] + 0x110), 0x10040000u);
    EXPECT_EQ(rd32(objects[1] + 0x110), 0x10040001u);
    EXPECT_EQ(rd32(objects[2] + 0x110), 0x10000002u);  // not reached

    // Shown again: the bit cleared everywhere the loop goes.
    wr32(node + 0x174, 3);
    element_->body([&](const FakeCall& c) { element_->returns_eax(node + 116 + 8 * c.arg(0)); });
    command(12, {7, 0});
    handle(0x000192B0);
    // The two calls of the hiding pass are still recorded, and this pass adds three: 2 + 3 = 5.
    EXPECT_EQ(element_->calls.size(), 5u);
    EXPECT_EQ(rd32(a + 0x110), 0x81u);
    for (uint32_t j = 0; j < 3; j++) EXPECT_EQ(rd32(objects[j] + 0x110), 0x10000000u + j) << j;
}

// --------------------------------------------------------- animation, tint

TEST_F(CutsceneCommands, AnimationIsHandedToTheModelWhenItIsOne) {
    // The block's address is the asset's plus the command's offset, and it is stored in the entry
    // whether or not it is an animation. The model node gets it only if the check says yes.
    const uint32_t a = actor();
    const uint32_t e = cast(0, 7, 1, a);
    const uint32_t res = asset(1, 0, 0);
    set_player(1, kPlaying, 0, res);
    for (uint32_t valid : {0u, 1u}) {
        SCOPED_TRACE(valid);
        // Only the low byte of eax carries the answer. The set upper bits would make a test of the
        // whole register take the "no" for a yes.
        is_animation_->returns_eax(valid ? 0xFFFFFF01u : 0xFFFFFF00u);
        command(12, {7, 0x300});
        handle(0x00019070);
        EXPECT_EQ(rd32(e + kCastBlock), res + 0x300);
        EXPECT_EQ(is_animation_->calls.back().ecx, res + 0x300);
        // No call after the first round and one after the second, so the total equals `valid` in
        // both.
        ASSERT_EQ(set_animation_->calls.size(), valid);
    }
    EXPECT_EQ(set_animation_->calls[0].ecx, rd32(a + 0x3D0));
    EXPECT_EQ(set_animation_->calls[0].arg(0), res + 0x300);
}

// The on flag is tested as a whole word: 0x100 counts as on although its low byte is 0. Switching
// off clears the tint word but leaves the amount as it was, which the planted 9.0 shows.
TEST_F(CutsceneCommands, TintBytesFromThePlantedScale) {
    const uint32_t e = cast(0, 7, 1, actor());
    struct Case {
        const char* name;
        uint32_t on;
        float c[4];
    } cases[] = {
        {"on", 1, {0.5f, 1.0f, 0.25f, 2.0f}},
        {"negative and tiny", 0x100, {-0.5f, 0.001f, 0.999f, 0.75f}},
        {"off", 0, {0.5f, 1.0f, 0.25f, 2.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        wr32(e + kCastTint, 0xDEADBEEF);
        wrf(e + kCastTintAmount, 9.0f);
        // The command is 32 bytes long: the id at +4, the flag at +8, four components from +12 and
        // the amount at +28.
        command(32, {7, c.on});
        for (uint32_t i = 0; i < 4; i++) wrf(cmd_ + 12 + 4 * i, c.c[i]);
        wrf(cmd_ + 28, 0.625f);
        handle(0x00019380);
        if (!c.on) {
            EXPECT_EQ(rd32(e + kCastTint), 0u);
            EXPECT_EQ(rdf(e + kCastTintAmount), 9.0f);
            continue;
        }
        // For the first case 0.5 gives 127.75, so 0x7F; 1.0 gives 0xFF; 0.25 gives 63.875, so
        // 0x3F; and 2.0 gives 511 = 0x1FF, whose low byte is 0xFF. With the first component in the
        // lowest byte the word is 0xFF3FFF7F. Values are not clamped: -0.5 becomes -127, stored as
        // 0x81.
        uint32_t expected = 0;
        for (uint32_t i = 0; i < 4; i++) {
            // The x87 product, truncated toward zero, its low byte.
            const double product = static_cast<double>(c.c[i]) * 255.5;
            // The product of a float and 255.5 fits a double exactly, so truncating it here gives
            // the same whole number as the x87 does.
            const int64_t whole = static_cast<int64_t>(product);
            expected |= (static_cast<uint32_t>(whole) & 0xFF) << (8 * i);
        }
        EXPECT_EQ(rd32(e + kCastTint), expected);
        EXPECT_EQ(rdf(e + kCastTintAmount), 0.625f);
    }
}

// ------------------------------------------------------------ effect entries

TEST_F(CutsceneCommands, AddEffectEntryUntilTheTableIsFull) {
    // Three entries exist already, so the new one goes to index 3 and eax returns the new count.
    wr32(o_ + kEffectCount, 3);
    const uint32_t e = o_ + kEffectTable + 3 * kEffectSize;
    // Filled with junk so that the zero id and the cleared tracks must have been written by the
    // handler.
    vavodo_fill(e, 0xCC, kEffectSize);
    // The type comes before the key in the command. The position words are the bits of 1.5, 2.5
    // and -3.5.
    command(40, {0x15, 0x66, 0x3FC00000, 0x40200000, 0xC0600000, 0x801, 0x802, 0x803, 0x804});
    GuestCallResult r = handle(0x00019440, Result::Eax);
    EXPECT_EQ(r.eax, 4u);
    EXPECT_EQ(rd32(o_ + kEffectCount), 4u);
    EXPECT_EQ(rd32(e + kEffectKey), 0x66u);
    EXPECT_EQ(rd32(e + kEffectType), 0x15u);
    EXPECT_EQ(rd32(e + kEffectId), 0u);
    // Both tracks cleared, their values the command's.
    EXPECT_EQ(rd32(e + kEffectPositionTrack + spline_track::kTo), 0u);
    EXPECT_EQ(rd32(e + kEffectRotationTrack + spline_track::kTo), 0u);
    EXPECT_EQ(rd32(e + kEffectPosition), 0x3FC00000u);
    EXPECT_EQ(rd32(e + kEffectPosition + 4), 0x40200000u);
    EXPECT_EQ(rd32(e + kEffectPosition + 8), 0xC0600000u);
    for (uint32_t i = 0; i < 4; i++) EXPECT_EQ(rd32(e + kEffectRotation + 4 * i), 0x801 + i);
    EXPECT_TRUE(print_->calls.empty());

    // At 15 entries the table is full: the same command now prints the planted message and leaves
    // the players' memory unchanged.
    wr32(o_ + kEffectCount, 15);
    const std::vector<uint8_t> before = players_bytes();
    handle(0x00019440, Result::Eax);
    EXPECT_EQ(rd32(o_ + kEffectCount), 15u);
    ASSERT_EQ(print_->calls.size(), 1u);
    EXPECT_EQ(print_->calls[0].arg(0), 0x0017045Cu);
    EXPECT_EQ(players_bytes(), before);
}

TEST_F(CutsceneCommands, EffectEntryOnTwiceStartsOnceOffTwiceStopsOnce) {
    // Entry 1 is the one to act on: entry 0 has another key, and entry 2 repeats the key to show
    // that the search stops at the first match.
    const uint32_t first = o_ + kEffectTable, e = first + kEffectSize, later = first + 2 * kEffectSize;
    wr32(first + kEffectKey, 0x65);
    wr32(e + kEffectKey, 0x66);
    wr32(later + kEffectKey, 0x66);
    wr32(o_ + kEffectCount, 3);
    wr32(e + kEffectType, 0x17);
    for (uint32_t i = 0; i < 4; i++) {
        wr32(e + kEffectPosition + 4 * i, 0x500 + i);
        wr32(e + kEffectRotation + 4 * i, 0x600 + i);
    }
    std::vector<uint32_t> rotation, position, orientation;
    // The rotation is converted to an orientation before the start. Both pointers are read during
    // the call, because the words they point to are the handler's working copies.
    to_angles_->body([&](const FakeCall& c) {
        for (uint32_t i = 0; i < 4; i++) rotation.push_back(rd32(c.ecx + 4 * i));
        EXPECT_NE(c.ecx, e + kEffectRotation);  // a copy
        for (uint32_t i = 0; i < 4; i++) wr32(c.arg(0) + 4 * i, 0x900 + i);
    });
    start_->body([&](const FakeCall& c) {
        for (uint32_t i = 0; i < 4; i++) {
            position.push_back(rd32(c.arg(1) + 4 * i));
            orientation.push_back(rd32(c.arg(2) + 4 * i));
        }
    });
    command(12, {0x66, 1});
    handle(0x000194D0);
    // The stored id of the running effect is the on state: since it is not 0, the second command
    // starts nothing.
    handle(0x000194D0);
    ASSERT_EQ(start_->calls.size(), 1u);
    EXPECT_EQ(start_->calls[0].arg(0), 0x17u);
    EXPECT_EQ(start_->calls[0].arg(3), kMinusOneBits);
    EXPECT_EQ(rotation, (std::vector<uint32_t>{0x600, 0x601, 0x602, 0x603}));
    EXPECT_EQ(position, (std::vector<uint32_t>{0x500, 0x501, 0x502, 0x503}));
    EXPECT_EQ(orientation, (std::vector<uint32_t>{0x900, 0x901, 0x902, 0x903}));
    // The start receives the very buffer the conversion wrote to.
    EXPECT_EQ(to_angles_->calls[0].arg(0), start_->calls[0].arg(2));
    EXPECT_EQ(rd32(e + kEffectId), 0x61u);
    EXPECT_EQ(rd32(later + kEffectId), 0u);

    command(12, {0x66, 0});
    handle(0x000194D0);
    handle(0x000194D0);
    // The first off releases the effect and zeroes its id, so the second has nothing left to
    // release.
    ASSERT_EQ(release_->calls.size(), 1u);
    EXPECT_EQ(release_->calls[0].args, (std::vector<uint32_t>{0x61, 1}));
    EXPECT_EQ(rd32(e + kEffectId), 0u);

    // An id no entry has.
    command(12, {0x67, 1});
    handle(0x000194D0);
    EXPECT_EQ(start_->calls.size(), 1u);
}

// ------------------------------------------------------------- object switch

TEST_F(CutsceneCommands, ObjectSwitchContinuesInTheObjectsMethod) {
    // The handler finds the object by its number and passes control to the method in its vtable at
    // 0xC4. The argument is the word at object +0x124 shifted right by 5, with the low byte
    // replaced by 0 or 1. For 0x00012360 the shift gives 0x91B, so the argument is 0x900 + 1 =
    // 0x901.
    FakeFn method(0x00160200, 4);
    method.returns_eax(0x5151);
    const uint32_t vtable = heap(0x100);
    FakeVtable(vtable).slot(0xC4, method);
    const uint32_t obj = heap(0x200);
    wr32(obj, vtable);
    const uint32_t other = heap(0x200);
    wr32(other, vtable);
    // The other object has bit 0x20 and the same vtable, so picking it by mistake would reach the
    // method with the wrong ecx.
    wr32(other + 0x124, 0x20);
    const uint32_t p = o_ + kPropTable;
    wr32(p + kPropNumber, 4);
    wr32(p + kPropObject, other);
    wr32(p + kPropSize + kPropNumber, 5);
    wr32(p + kPropSize + kPropObject, obj);
    // A second entry with number 5. When the first one's object lacks bit 0x20, the handler
    // returns instead of trying this one.
    wr32(p + 2 * kPropSize + kPropNumber, 5);
    wr32(p + 2 * kPropSize + kPropObject, other);
    wr32(o_ + kPropCount, 3);
    struct Case {
        uint32_t on, word, expected;
    } cases[] = {
        {1, 0xFFFFFFFF, 0x07FFFF01},
        {0, 0xFFFFFFFF, 0x07FFFF00},
        {0x100, 0x00012360, 0x00000901},
        {1, 0xFFFFFFDF, 0},  // no switch method: plain return
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        method.calls.clear();
        wr32(obj + 0x124, c.word);
        command(12, {5, c.on});
        // The return address is set so that it can be recognised: the method must see it as its
        // own. The handler jumps to the method rather than calling it, so the method returns
        // straight to the handler's caller and removes the argument.
        const GuestCallResult r = GuestCall(0x000195A0).ecx(o_).args({cmd_}).ra(0x00012345).pops(4).result(Result::Eax).run();
        if (c.expected == 0) {
            EXPECT_TRUE(method.calls.empty());
            continue;
        }
        ASSERT_EQ(method.calls.size(), 1u);
        EXPECT_EQ(method.calls[0].ecx, obj);
        EXPECT_EQ(method.calls[0].arg(0), c.expected);
        EXPECT_EQ(method.calls[0].ra, 0x00012345u);
        EXPECT_EQ(r.eax, 0x5151u);
    }
}

// -------------------------------------------------------------------- lights

TEST_F(CutsceneCommands, LightOnRegistersTheDescriptionOffReleasesIt) {
    // An index of 0xFFFFFFFF means the light is off. The entry acted on is the second: the first
    // has another key, and the third repeats the key and must stay off.
    const uint32_t first = o_ + kRenderTable, l = first + kRenderSize;
    wr32(first + kRenderKey, 0x40);
    wr32(first + kRenderIndex, 0xFFFFFFFFu);
    wr32(l + kRenderKey, 0x41);
    wr32(l + kRenderIndex, 0xFFFFFFFFu);
    wr32(l + kRenderSize + kRenderKey, 0x41);  // a later entry of the same id
    wr32(l + kRenderSize + kRenderIndex, 0xFFFFFFFFu);
    wr32(o_ + kRenderCount, 3);
    for (uint32_t i = 0; i < 4; i++) wr32(l + kRenderPosition + 4 * i, 0x100 + i);
    for (uint32_t i = 0; i < 3; i++) wr32(l + kRenderColour + 4 * i, 0x200 + i);
    wr32(l + kRenderRange, 0x300);
    std::vector<uint32_t> description;
    // The description's 15 words are copied during the call, since it lies on the handler's stack.
    // The returned 6 is the index the entry should keep.
    add_light_->returns_eax(6).body([&](const FakeCall& c) {
        for (uint32_t i = 0; i < 60; i += 4) description.push_back(rd32(c.arg(0) + i));
    });
    // What the stack held before: the description must not pass it on.
    vavodo_fill(0x0119FB00, 0xEE, 0x4E0);

    command(12, {0x41, 1});
    handle(0x00019600);
    handle(0x00019600);  // already on
    ASSERT_EQ(add_light_->calls.size(), 1u);
    // The position is at +4, the colour at +36 and the range at +48; all other words are zero.
    EXPECT_EQ(description, (std::vector<uint32_t>{0, 0x100, 0x101, 0x102, 0x103, 0, 0, 0, 0, 0x200, 0x201, 0x202,
                                                  0x300, 0, 0}));
    EXPECT_EQ(rd32(l + kRenderIndex), 6u);
    EXPECT_EQ(rd32(l + kRenderSize + kRenderIndex), 0xFFFFFFFFu);

    command(12, {0x41, 0});
    handle(0x00019600);
    handle(0x00019600);  // already off
    ASSERT_EQ(remove_light_->calls.size(), 1u);
    // Switching off passes the index saved when the light was registered, then sets it back to
    // 0xFFFFFFFF so that a second off does nothing.
    EXPECT_EQ(remove_light_->calls[0].arg(0), 6u);
    EXPECT_EQ(rd32(l + kRenderIndex), 0xFFFFFFFFu);

    // Off for a light never switched on; an id no entry has.
    command(12, {0x40, 0});
    handle(0x00019600);
    command(12, {0x42, 1});
    handle(0x00019600);
    EXPECT_EQ(remove_light_->calls.size(), 1u);
    EXPECT_EQ(add_light_->calls.size(), 1u);
}

// ------------------------------------------------------------------- entries

class CutsceneCommandEntries : public CutsceneCommands {
protected:
    // Runs `handler` from its start over `plant`, taking the state at
    // `entry`; checks it with `check`, then runs the entry over the same
    // memory and compares the outcomes. `stack_bytes` covers the stack from
    // the entry's esp up to the argument.
    // `before_entry` adds what the handler wrote before the entry, for the
    // entry's run.
    void equivalence(uint32_t entry, uint32_t stack_bytes, vavodo_fn handler, vavodo_fn at_entry,
                     const std::function<void()>& plant, const std::function<void(const EntryProbe&)>& check,
                     const std::function<void()>& before_entry = [] {}) {
        // Distinct register values, so that the ones the handler saves can be recognised on the
        // stack and checked when they are restored.
        g_ebx = 0x0B0B0B0B, g_esi = 0x05151515, g_edi = 0x0D1D1D1D, g_ebp = 0x0EBEBEBE;
        plant();
        const auto from_start = [&] {
            g_ecx = o_;
            enter_from_start(handler, {cmd_});
        };
        // Besides the registers, the player block up to the end of the fourth light entry is
        // compared between the two runs.
        expect_entry_matches(entry, stack_bytes, from_start, at_entry, {{o_, kRenderTable + 4 * kRenderSize}},
                             [&](const EntryProbe& probe, const EntryOutcome& f1) {
                                 EXPECT_EQ(f1.gprs.esp, kEntryStackTop);
                                 // The last two stack words are the return address and the
                                 // command, so `stack_bytes` includes 8 bytes for them on top of
                                 // locals and saved registers. For 12 bytes they are words 1 and
                                 // 2.
                                 EXPECT_EQ(probe.stack(stack_bytes / 4 - 2), kEntryCaller);
                                 EXPECT_EQ(probe.stack(stack_bytes / 4 - 1), cmd_);
                                 check(probe);

                                 // Without the wipe, the entry's run could pass on results left by
                                 // the first run. The fill also removes the current event and the
                                 // state, so those are set again before the plant, and
                                 // `before_entry` comes last because plant() would overwrite what
                                 // it adds.
                                 vavodo_fill(o_, 0, kRenderTable + 4 * kRenderSize);
                                 wr32(o_ + kCurrentEvent, cmd_);
                                 wr32(o_ + kState, kPlaying);
                                 plant();
                                 before_entry();
                             });
    }
};

TEST_F(CutsceneCommandEntries, EffectSlotAtTheNewEffectsStart) {
    const uint32_t a = actor();
    const uint32_t node = heap(32);
    wr32(node + 12, 0x0B0B);
    // Both the held and the new effect are found, so the first run goes through the detach and the
    // release before it reaches the entry.
    nodes_[0x61] = node;
    nodes_[0x31] = node;
    const uint32_t e = o_ + kCastTable + kCastSize;
    equivalence(
        0x000191CF, 0x24 + 12 + 12 + 8, sub_000190E0, sub_000191CF,
        [&] {
            cast(0, 3, 1, 0);
            cast(1, 7, 1, a);
            wr32(e + kCastEffects + 8, 0x31);
            command(20, {7, 0x15, 2, 1});
        },
        [&](const EntryProbe& p) {
            EXPECT_EQ(p.snapshot().gprs.edi, e);
            EXPECT_EQ(p.stack(0), 0x15u);  // type
            EXPECT_EQ(p.stack(1), 8u);     // point
            EXPECT_EQ(p.stack(2), e + kCastEffects + 8);
            EXPECT_EQ(p.stack(3), 0x0D1D1D1Du);  // saved edi, esi, ebp
            EXPECT_EQ(p.stack(4), 0x05151515u);
            EXPECT_EQ(p.stack(5), 0x0EBEBEBEu);
            // The probe holds the state at the entry, but memory and g_eax are read after the
            // handler has finished, so this is already the new effect's id.
            EXPECT_EQ(rd32(e + kCastEffects + 8), 0x61u);
            EXPECT_EQ(g_eax, 0x4242u);
        });
    EXPECT_EQ(rd32(e + kCastEffects + 8), 0x61u);
    EXPECT_EQ(g_ebp, 0x0EBEBEBEu);
}

TEST_F(CutsceneCommandEntries, SoundInItsSearch) {
    const uint32_t a = actor();
    equivalence(
        0x00019247, 12, sub_00019230, sub_00019247,
        [&] {
            cast(0, 3, 1, 0);
            cast(1, 7, 1, a);
            command(12, {7, 0x1234});
        },
        [&](const EntryProbe& p) {
            // The search's starting state: eax at the first cast entry, ecx the count, edx the
            // index and esi the address of the wanted id.
            EXPECT_EQ(p.snapshot().gprs.eax, o_ + kCastTable);
            EXPECT_EQ(p.snapshot().gprs.ecx, 2u);
            EXPECT_EQ(p.snapshot().gprs.edx, 0u);
            EXPECT_EQ(p.snapshot().gprs.esi, cmd_ + 4);
            EXPECT_EQ(p.stack(0), 0x05151515u);
            EXPECT_EQ(sound_->calls.size(), 1u);
        });
    // One sound from each run, with the same ten words.
    EXPECT_EQ(sound_->calls.size(), 2u);
    EXPECT_EQ(sound_->calls[1].args, sound_->calls[0].args);
}

TEST_F(CutsceneCommandEntries, TintAtItsEnd) {
    const uint32_t e = o_ + kCastTable, a = actor();
    equivalence(
        0x00019418, 20, sub_00019380, sub_00019418,
        [&] {
            cast(0, 7, 1, a);
            command(32, {7, 1, 0x3F000000, 0x3F800000, 0x3E800000, 0x40000000, 0x3F200000});
        },
        [&](const EntryProbe& p) {
            EXPECT_EQ(p.stack(0), 0x0D1D1D1Du);
            EXPECT_EQ(p.stack(1), 0x05151515u);
            EXPECT_EQ(p.stack(2), rd32(e + kCastTint));  // the colour's word
            EXPECT_EQ(rd32(e + kCastTint), 0xFF3FFF7Fu);
        },
        [&] {
            // The entry lies after both stores, so its own run does not make them; they are
            // planted here for the memory comparison to hold.
            wr32(e + kCastTint, 0xFF3FFF7Fu);
            wr32(e + kCastTintAmount, 0x3F200000);
        });
    EXPECT_EQ(g_ecx, 0xFF3FFF7Fu);
}

TEST_F(CutsceneCommandEntries, EffectEntryAtItsEnd) {
    const uint32_t e = o_ + kEffectTable;
    equivalence(
        0x00019597, 56, sub_000194D0, sub_00019597,
        [&] {
            wr32(e + kEffectKey, 0x66);
            wr32(o_ + kEffectCount, 1);
            for (uint32_t i = 0; i < 4; i++) wr32(e + kEffectPosition + 4 * i, 0x500 + i);
            command(12, {0x66, 1});
        },
        [&](const EntryProbe& p) {
            // Word 8 of 14; the four words of the copy end just below the return address.
            EXPECT_EQ(p.stack(0x20 / 4), 0x500u);  // the position's copy in the locals
            EXPECT_EQ(rd32(e + kEffectId), 0x61u);
        },
        [&] { wr32(e + kEffectId, 0x61); });
    // The start lies before the entry, so the one call comes from the first run. That is also why
    // the id has to be planted for the second.
    EXPECT_EQ(start_->calls.size(), 1u);
}

// Shared set-up for entries at three points of the light handler. Each run records the description
// it registers, so the run from the start and the run from the entry can be compared word by word.
class CutsceneLightEntries : public CutsceneCommandEntries {
protected:
    // One light to switch on, behind an entry with another key that the search has to pass. It is
    // called again for the entry's run, after the player block has been wiped.
    void plant_light() {
        const uint32_t l = o_ + kRenderTable + kRenderSize;
        wr32(o_ + kRenderTable + kRenderKey, 0x40);
        wr32(l + kRenderKey, 0x41);
        wr32(l + kRenderIndex, 0xFFFFFFFFu);
        wr32(o_ + kRenderCount, 2);
        for (uint32_t i = 0; i < 4; i++) wr32(l + kRenderPosition + 4 * i, 0x100 + i);
        for (uint32_t i = 0; i < 3; i++) wr32(l + kRenderColour + 4 * i, 0x200 + i);
        wr32(l + kRenderRange, 0x300);
        command(12, {0x41, 1});
    }
    void SetUp() override {
        CutsceneCommandEntries::SetUp();
        add_light_->returns_eax(6).body([this](const FakeCall& c) {
            std::vector<uint32_t> d;
            for (uint32_t i = 0; i < 60; i += 4) d.push_back(rd32(c.arg(0) + i));
            descriptions_.push_back(d);
        });
    }
    uint32_t light() const { return o_ + kRenderTable + kRenderSize; }
    // One description per registration: element 0 from the whole handler, element 1 from the
    // entry's run.
    std::vector<std::vector<uint32_t>> descriptions_;
};

TEST_F(CutsceneLightEntries, InTheSearch) {
    // 76 bytes: saved edi and esi, the 60-byte description, the return address and the argument.
    // Description offset n is therefore at stack word 2 + n / 4.
    equivalence(0x00019620, 8 + 60 + 8, sub_00019600, sub_00019620, [&] { plant_light(); },
                [&](const EntryProbe& p) {
                    // The first pass of the search: index 0 of 2, esi at the first entry and the
                    // wanted id already loaded into edi.
                    EXPECT_EQ(p.snapshot().gprs.eax, 0u);
                    EXPECT_EQ(p.snapshot().gprs.ecx, 2u);
                    EXPECT_EQ(p.snapshot().gprs.edx, cmd_ + 4);
                    EXPECT_EQ(p.snapshot().gprs.esi, o_ + kRenderTable);
                    EXPECT_EQ(p.snapshot().gprs.edi, 0x41u);
                    EXPECT_EQ(p.stack(0), 0x0D1D1D1Du);
                    EXPECT_EQ(p.stack(1), 0x05151515u);
                });
    ASSERT_EQ(descriptions_.size(), 2u);
    EXPECT_EQ(descriptions_[1], descriptions_[0]);
    EXPECT_EQ(rd32(light() + kRenderIndex), 6u);
}

TEST_F(CutsceneLightEntries, WhileTheDescriptionIsFilled) {
    equivalence(0x0001965A, 8 + 60 + 8, sub_00019600, sub_0001965A, [&] { plant_light(); },
                [&](const EntryProbe& p) {
                    EXPECT_EQ(p.snapshot().gprs.esi, light());
                    // At this point the last position word and the first two colour words are in
                    // registers, so the entry's run depends on them being carried over as well as
                    // on the stack.
                    EXPECT_EQ(p.snapshot().gprs.eax, 0x103u);
                    EXPECT_EQ(p.snapshot().gprs.ecx, 0x200u);
                    EXPECT_EQ(p.snapshot().gprs.edx, 0x201u);
                    EXPECT_EQ(p.stack(2), 0u);  // description +0
                    EXPECT_EQ(p.stack(3), 0x100u);
                    EXPECT_EQ(p.stack(5), 0x102u);
                });
    ASSERT_EQ(descriptions_.size(), 2u);
    EXPECT_EQ(descriptions_[1], descriptions_[0]);
}

TEST_F(CutsceneLightEntries, BeforeTheRegistration) {
    equivalence(0x00019687, 8 + 60 + 8, sub_00019600, sub_00019687, [&] { plant_light(); },
                [&](const EntryProbe& p) {
                    EXPECT_EQ(p.snapshot().gprs.esi, light());
                    // The range is still in ecx, while the colour's last word is already in the
                    // description.
                    EXPECT_EQ(p.snapshot().gprs.ecx, 0x300u);
                    EXPECT_EQ(p.stack(2 + 11), 0x202u);  // description +44
                    EXPECT_EQ(p.stack(2 + 5), 0u);       // the zeros at +20
                });
    ASSERT_EQ(descriptions_.size(), 2u);
    EXPECT_EQ(descriptions_[1], descriptions_[0]);
    // Comparing the two runs would not notice a mistake common to both, so the words are also
    // checked against fixed values.
    EXPECT_EQ(descriptions_[0],
              (std::vector<uint32_t>{0, 0x100, 0x101, 0x102, 0x103, 0, 0, 0, 0, 0x200, 0x201, 0x202, 0x300, 0, 0}));
}

}  // namespace
