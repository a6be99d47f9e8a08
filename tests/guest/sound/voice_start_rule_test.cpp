// The start rule among playing sounds: own mix targets for other groups, and
// yield, stop or refusal within the started sound's exclusive group.
#include <gtest/gtest.h>

#include <vector>

#include "runtime_test.h"
#include "support/fake_fn.h"

using namespace vavodo_test;
using audio_runtime::list_append;

namespace VAVODO_TEST_FILE {

// Runs the start rule once per table row against a list of two playing sounds and checks what it
// did to the playing sound and to the caller's cells. The groups decide the path: different groups
// may give the new sound its own mix target, and an equal group leads to yield, stop or refusal.
// Taking, referencing, stopping and yielding are fakes, so just the choice and the links written
// by the rule are real. Rows reuse the same memory, so each one rewrites the fields the previous
// row may have changed.
const uint32_t kRuntime = 0x00350000, kSounds = kRuntime + 0x5C;
// kVar holds the start target on entry and the possibly replaced one on return; kFlags and kRule
// are also written by the rule.
const uint32_t kEntry = 0x00351000, kRecord = 0x00351100, kVar = 0x00351200, kFlags = 0x00351204,
               kRule = 0x00351208;
const uint32_t kX = 0x00352000, kXRecord = 0x00352100, kBank = 0x00353000, kData = 0x00354000;
// Goes ahead of kX in the list and is the value kRule holds on entry; only its link is set up.
const uint32_t kLeft = 0x00355000;
// kShared is the common target, kOwn the one the faked pool hands out, and kOther a target whose
// +24 points to kShared.
const uint32_t kShared = 0x00356000, kOwn = 0x00357000, kOther = 0x00358000;

struct Row {
    const char* what;
    uint8_t group, x_group;
    uint16_t output, x_output;
    uint32_t var;
    // Bit 1 is what counts in shared_flags and entry_flags: 2 sets it alone and 0xFD sets all the
    // others, so a check of the wrong bit fails a row.
    uint8_t shared_flags, started_flags, entry_flags;
    uint32_t x_flags, x_target, take_result;
    // Expected.
    uint32_t result, var_after, flags_after;
    bool took, stopped, yielded;
};

class StartRule : public RuntimeTest {};

TEST_F(StartRule, AmongThePlayingSounds) {
    // In the first row groups 1 and 2 differ, outputs 4 and 5 differ and both sounds use kShared,
    // so kVar becomes kOwn. Changing one condition at a time leaves kShared in place. Group 0xFF
    // counts as no group, even when both sounds have it. Within group 3 the output no longer
    // matters, but the target must be the same one or chained to it.
    const Row rows[] = {
        {"another group, shared target, other output", 1, 2, 4, 5, kShared, 2, 0, 0, 0, kShared, 0, 0, kOwn, 0, true,
         false, false},
        {"no group on both", 0xFF, 0xFF, 4, 5, kShared, 2, 0, 0, 0, kShared, 0, 0, kOwn, 0, true, false, false},
        {"the same output", 1, 2, 4, 4, kShared, 2, 0, 0, 0, kShared, 0, 0, kShared, 0, false, false, false},
        {"target not a mix target", 1, 2, 4, 5, kShared, 0xFD, 0, 0, 0, kShared, 0, 0, kShared, 0, false, false,
         false},
        {"no start target", 1, 2, 4, 5, 0, 2, 0, 0, 0, kShared, 0, 0, 0, 0, false, false, false},
        {"another target", 1, 2, 4, 5, kShared, 2, 0, 0, 0, kOther, 0, 0, kShared, 0, false, false, false},
        {"the pool refuses", 1, 2, 4, 5, kShared, 2, 0, 0, 0, kShared, 0x80004005, 0x80004005, kShared, 0, true,
         false, false},
        {"same group, stopped", 3, 3, 4, 5, kShared, 2, 0, 0xFD, 0, kShared, 0, 0, kShared, 0, false, true, false},
        {"same group, start deferred and refused", 3, 3, 4, 5, kShared, 2, 3, 0xFD, 0, kShared, 0, 0, kShared, 0xA0,
         false, false, false},
        {"same group, chained target stopped", 3, 3, 4, 4, kShared, 2, 0, 0, 0, kOther, 0, 0, kShared, 0, false, true,
         false},
        {"same group, unrelated target", 3, 3, 4, 4, kShared, 2, 0, 0, 0, kOwn, 0, 0, kShared, 0, false, false, false},
        {"same group, the entry keeps others: yields", 3, 3, 4, 4, kShared, 2, 0, 2, 0, kShared, 0, 0, kShared, 0,
         false, false, true},
        {"same group, already yielding: stopped", 3, 3, 4, 4, kShared, 2, 0, 2, 0x40, kShared, 0, 0, kShared, 0,
         false, true, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // The list head at kShared + 8 collects the targets chained to it, and an earlier row may
        // have left kOwn there.
        empty_lists({kSounds, kShared + 8});
        list_append(kSounds, kLeft + 24);
        list_append(kSounds, kX + 24);
        wr8(kRecord + 9, r.group);
        wr16(kRecord + 12, r.output);
        wr8(kXRecord + 9, r.x_group);
        wr16(kXRecord + 12, r.x_output);
        wr32(kX + 4, kXRecord);
        wr32(kX, kBank);
        wr32(kBank + 4, kData);
        wr32(kBank + 8, 0x1000);  // the data's size as the loader read it
        wr16(kX + 32, 3);
        // The entry is found through sound, bank and data: index 3 gives 48 + 16 * 3 = 96 bytes
        // into the data.
        wr8(kData + 48 + 16 * 3, r.entry_flags);
        // Has bit 1 set, so reading index 2 by mistake would turn the stopped rows into yields.
        wr8(kData + 48 + 16 * 2, 0xFF);  // a neighbour entry not read
        wr32(kX + 40, r.x_flags);
        wr32(kX + 52, r.x_target);
        wr8(kShared + 40, r.shared_flags);
        wr32(kOther + 24, kShared);
        // Cleared each time because a successful take links kOwn to kShared.
        wr32(kOwn + 24, 0);
        wr8(kEntry, r.started_flags);
        wr32(kVar, r.var);
        wr32(kFlags, 0);
        wr32(kRule, kLeft);
        FakeFn take(0x00134EAE, 12), reference(0x00136C89, 4), stop(0x00139E53, 4), yield(0x00139410, 0);
        take.body([&](const FakeCall& c) {
            if (r.take_result == 0) wr32(c.arg(2), kOwn);
            g_eax = r.take_result;
        });
        EXPECT_EQ(GuestCall(0x00135B9A)
                      .ecx(kRuntime)
                      .args({kEntry, kRecord, kVar, kFlags, kRule})
                      .pops(20)
                      .result(Result::Eax)
                      .run()
                      .eax,
                  r.result);
        // When the pool refuses, its code is returned and the start target stays as it was.
        EXPECT_EQ(rd32(kVar), r.var_after);
        EXPECT_EQ(rd32(kFlags), r.flags_after);
        EXPECT_EQ(rd32(kRule), kX);
        ASSERT_EQ(take.calls.size(), r.took ? 1u : 0u);
        if (r.took) {
            EXPECT_EQ(take.calls[0].ecx, kRuntime);
            // Asks for a mix target, 2, that isn't pooled, 0x20000000.
            EXPECT_EQ(take.calls[0].arg(0), 0x20000002u);
            EXPECT_EQ(take.calls[0].arg(1), 1u);
        }
        // A new target is tied in three ways: its +24 names kShared, it joins the list there, and
        // kShared gets one reference.
        const bool chained = r.took && r.take_result == 0;
        EXPECT_EQ(rd32(kOwn + 24), chained ? kShared : 0u);
        EXPECT_EQ(rd32(kShared + 8), chained ? kOwn : kShared + 8);
        ASSERT_EQ(reference.calls.size(), chained ? 1u : 0u);
        if (chained) {
            EXPECT_EQ(reference.calls[0].arg(0), kShared);
        }
        ASSERT_EQ(stop.calls.size(), r.stopped ? 1u : 0u);
        if (r.stopped) {
            EXPECT_EQ(stop.calls[0].ecx, kX);
            EXPECT_EQ(stop.calls[0].arg(0), 0u);
        }
        ASSERT_EQ(yield.calls.size(), r.yielded ? 1u : 0u);
        if (r.yielded) {
            EXPECT_EQ(yield.calls[0].ecx, kX);
        }
        // Yielding also sets 0x40 in the sound, and that bit makes the next start in the group
        // stop it instead of yielding again.
        EXPECT_EQ(rd32(kX + 40), r.x_flags | (r.yielded ? 0x40u : 0u));
    }
}

// The rule cell is written even with an empty list, so the caller doesn't keep the old sound.
TEST_F(StartRule, NoSoundsLeavesTheRuleSoundZero) {
    empty_lists({kSounds});
    wr32(kRule, kLeft);
    EXPECT_EQ(GuestCall(0x00135B9A).ecx(kRuntime).args({kEntry, kRecord, kVar, kFlags, kRule}).pops(20)
                  .result(Result::Eax).run().eax,
              0u);
    EXPECT_EQ(rd32(kRule), 0u);
}

}  // namespace
