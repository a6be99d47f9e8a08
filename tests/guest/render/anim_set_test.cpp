// Animation set accessors over planted blocks: every accessor's eax, ecx and
// edx, the out-parameters they write (and how wide), and nothing else written.
#include <gtest/gtest.h>

#include <cstdint>

#include "runtime/vavodo.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/guest_snapshot.h"
#include "support/image_planter.h"
#include "support/page_zero.h"
#include "support/unreached_entries.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// A value a case names: an offset into the planted area (from the set B) or
// a plain number.
struct Word {
    uint32_t v;
    bool in_area;
};
constexpr Word at(uint32_t offset) { return {offset, true}; }
constexpr Word lit(uint32_t v) { return {v, false}; }

// The planted area, from B: the set, its chunks and clips, then a set whose
// skeleton has no list and no aim blocks, a set whose skeleton wraps to
// address 0, blocks for the validity test and the out-parameter.
constexpr uint32_t kH = 0x60;      // hierarchy chunk
constexpr uint32_t kS = 0x100;     // skeleton chunk
constexpr uint32_t kA = 0x140;     // attach-point table
constexpr uint32_t kE0 = 0x200;    // clip 0
constexpr uint32_t kX0 = 0x240;    // clip 0's event table
constexpr uint32_t kEv0 = 0x250, kEv1 = 0x268;  // its events
constexpr uint32_t kT0 = 0x300, kT2 = 0x320;    // its tracks of bones 0 and 2
constexpr uint32_t kE2 = 0x380;    // clip 2: no clip arrays, list or counted block
constexpr uint32_t kE3 = 0x400;    // clip 3, past the count: a counted block of count 0
constexpr uint32_t kBare = 0x480;  // a set whose skeleton has nothing
constexpr uint32_t kBareS = 0x4B0;
constexpr uint32_t kWrap = 0x500;  // a set whose skeleton's address wraps to 0
constexpr uint32_t kTags = 0x580;  // 8-byte blocks for the validity test
constexpr uint32_t kOut = 0x5F0;
constexpr uint32_t kAreaBytes = 0x600;

constexpr uint32_t kUntouched = 0xCCCCCCCC;  // the out word before each call
constexpr uint32_t kEsi = 0x5E5E5E5E, kSlotBefore = 0x77777777;

constexpr uint32_t tag(char a, char b, char c, char d) {
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 | uint32_t(uint8_t(d)) << 24;
}

class AnimSet : public GuestCodeTest {
protected:
    // Returns B.
    uint32_t plant() {
        const uint32_t b = heap(kAreaBytes);
        const ImagePlanter p;
        // Header: version 2, three clips; the word before the clip table and
        // the unread header words are not 0, so a signed or u32 count fails.
        p.words(b, {tag('a', 'n', 'i', 'z'), 0x00030002, kH, 0xDEAD000C, 0x40, 0xDEAD0014});
        p.words(b + 0x3C, {0xDEAD003C, kE0, 0, kE2, kE3});  // entry 3 lies past the count
        p.u32(b + 0x50, 0u - b);                             // clip 4 wraps to address 0
        p.words(b + kH, {tag('h', 'i', 'e', 'r'), 0, 5, 0x80, 0x90, kS - kH});
        p.words(b + kS, {tag('s', 'k', 'e', 'l'), 0, 3, kA - kS, 0x100, 0xEEEE0007, 0x50, 0x18});
        p.words(b + kS + 56, {0x20, 0x30});
        p.words(b + kA, {0x10, 0, 0x1C});  // attach points 0 and 2, from the table
        p.words(b + kA + 0x10, {2, 4, 9, 1, 3});
        p.words(b + kE0, {tag('a', 'n', 'i', 'm'), 0, 1500, 0, 0, 0x100, 2, kX0 - kE0,
                          0x80, 0x0004AAAA, 0xB8, 0xA0, 2, 0xC0, 0xD0});
        p.words(b + kX0, {kEv0 - kX0, kEv1 - kX0});  // events from the table
        p.u32(b + kEv0 + 16, 0x44);
        p.u32(b + kEv1 + 16, 0x08);
        p.words(b + kE0 + 0x80, {kT0 - kE0, 0, kT2 - kE0});  // tracks from the clip
        p.words(b + kE0 + 0xA0, {6, 0x10});                  // the counted block
        p.u32(b + kT0, 0x0000'0203);  // 3 rotation keys, 2 position keys
        p.u32(b + kT2, 0x0000'01FF);
        p.words(b + kE2, {tag('a', 'n', 'i', 'm'), 0, 0, 0, 0, 0x100, 0, 0, 0, 0x0000AAAA, 0x77, 0, 0, 0x11, 0x22});
        p.u32(b + kE3 + 44, 0x20);
        p.words(b + kE3 + 0x20, {0, 0x99});
        p.u32(b + kBare + 8, 0x10);
        p.u32(b + kBare + 0x10 + 20, kBareS - kBare - 0x10);
        p.u32(b + kBareS + 20, 0xEEEE0000);  // list count 0 under a word that is not
        p.u32(b + kWrap + 8, 0x10);
        p.u32(b + kWrap + 0x10 + 20, 0u - (b + kWrap + 0x10));
        p.words(b + kTags, {tag('a', 'n', 'i', 'z'), 0xFFFF0002,   // version 2, the rest anything
                            tag('a', 'n', 'i', 'z'), 1,            //
                            tag('a', 'n', 'i', 'z'), 3,            //
                            tag('a', 'n', 'i', 'z'), 0x0102,       // low byte 2, high byte not 0
                            tag('a', 'n', 'i', 'Z'), 2,            //
                            tag('a', 'n', 'y', 'z'), 2,            //
                            tag('a', 'x', 'i', 'z'), 2,            //
                            tag('b', 'n', 'i', 'z'), 2});
        return b;
    }
};

TEST_F(AnimSet, AccessorsReadThePlantedBlock) {
    const Word kSet = at(0), kPoisoned = lit(kPoison);
    struct Case {
        const char* name;
        uint32_t entry, pops;
        Result result;
        Word self;
        uint32_t nargs;
        Word args[2];
        Word eax, ecx, edx;
        uint32_t eax_mask = 0xFFFFFFFF;
        uint32_t out = kUntouched;
        bool saves_esi = false;
    } cases[] = {
        // Validity test: al only, eax's upper bits as they came.
        {"aniz 2", 0x00025380, 0, Result::Al, kSet, 0, {}, lit((kPoison & ~0xFFu) | 1), kSet, kPoisoned},
        {"aniz 2, rest anything", 0x00025380, 0, Result::Al, at(kTags), 0, {}, lit((kPoison & ~0xFFu) | 1), at(kTags), kPoisoned},
        {"version 1", 0x00025380, 0, Result::Al, at(kTags + 8), 0, {}, lit(kPoison & ~0xFFu), at(kTags + 8), kPoisoned},
        {"version 3", 0x00025380, 0, Result::Al, at(kTags + 16), 0, {}, lit(kPoison & ~0xFFu), at(kTags + 16), kPoisoned},
        {"version 0x102", 0x00025380, 0, Result::Al, at(kTags + 24), 0, {}, lit(kPoison & ~0xFFu), at(kTags + 24), kPoisoned},
        {"fourth byte Z", 0x00025380, 0, Result::Al, at(kTags + 32), 0, {}, lit(kPoison & ~0xFFu), at(kTags + 32), kPoisoned},
        {"third byte y", 0x00025380, 0, Result::Al, at(kTags + 40), 0, {}, lit(kPoison & ~0xFFu), at(kTags + 40), kPoisoned},
        {"second byte x", 0x00025380, 0, Result::Al, at(kTags + 48), 0, {}, lit(kPoison & ~0xFFu), at(kTags + 48), kPoisoned},
        {"first byte b", 0x00025380, 0, Result::Al, at(kTags + 56), 0, {}, lit(kPoison & ~0xFFu), at(kTags + 56), kPoisoned},
        // The hierarchy chunk.
        {"bone count", 0x000253B0, 0, Result::Eax, kSet, 0, {}, lit(5), kSet, kPoisoned},
        {"bone records", 0x000253D0, 0, Result::Regs, kSet, 0, {}, at(kH + 0x80), kSet, at(kH)},
        {"bone byte table", 0x000253E0, 0, Result::Regs, kSet, 0, {}, at(kH + 0x90), kSet, at(kH)},
        {"skeleton chunk", 0x00025440, 0, Result::Regs, kSet, 0, {}, at(kS), kSet, at(kH)},
        // The clip test: the only count compare (unsigned, u16).
        {"clip test, last below the count", 0x000253F0, 4, Result::Regs, kSet, 1, {lit(2)}, lit(1), kSet, lit(0x40), 0xFF},
        {"clip test, entry 0", 0x000253F0, 4, Result::Regs, kSet, 1, {lit(1)}, lit(0), kSet, lit(0x40), 0xFF},
        {"clip test, n = count", 0x000253F0, 4, Result::Regs, kSet, 1, {lit(3)}, lit(0), kSet, lit(3), 0xFF},
        {"clip test, n = -1", 0x000253F0, 4, Result::Regs, kSet, 1, {lit(0xFFFFFFFF)}, lit(0), kSet, lit(3), 0xFF},
        // Clips, no count compared.
        {"clip 0", 0x00025420, 4, Result::Regs, kSet, 1, {lit(0)}, at(kE0), kSet, lit(0)},
        {"clip 3 = count", 0x00025420, 4, Result::Regs, kSet, 1, {lit(3)}, at(kE3), kSet, lit(3)},
        {"clip absent", 0x00025420, 4, Result::Regs, kSet, 1, {lit(1)}, lit(0), kSet, lit(1)},
        {"clip wraps to 0", 0x00025420, 4, Result::Regs, kSet, 1, {lit(4)}, lit(0), kSet, lit(4)},
        {"duration", 0x000256D0, 4, Result::Regs, kSet, 1, {lit(0)}, lit(1500), kSet, lit(0)},
        {"duration 0", 0x000256D0, 4, Result::Regs, kSet, 1, {lit(2)}, lit(0), kSet, lit(2)},
        {"duration, absent", 0x000256D0, 4, Result::Regs, kSet, 1, {lit(1)}, lit(0xFFFFFFFF), kSet, lit(1)},
        {"duration, wraps to 0", 0x000256D0, 4, Result::Regs, kSet, 1, {lit(4)}, lit(0xFFFFFFFF), kSet, lit(4)},
        {"array count", 0x000255E0, 4, Result::Regs, kSet, 1, {lit(0)}, lit(2), kSet, lit(0)},
        {"array count, absent", 0x000255E0, 4, Result::Regs, kSet, 1, {lit(1)}, lit(0), kSet, lit(1)},
        {"first array", 0x00025610, 4, Result::Regs, kSet, 1, {lit(0)}, at(kE0 + 0xC0), at(kE0), lit(0)},
        {"first array, count 0", 0x00025610, 4, Result::Regs, kSet, 1, {lit(2)}, lit(0), at(kE2), lit(2)},
        {"first array, absent", 0x00025610, 4, Result::Regs, kSet, 1, {lit(1)}, lit(0), kSet, lit(1)},
        {"second array", 0x00025640, 4, Result::Regs, kSet, 1, {lit(0)}, at(kE0 + 0xD0), at(kE0), lit(0)},
        {"second array, count 0", 0x00025640, 4, Result::Regs, kSet, 1, {lit(2)}, lit(0), at(kE2), lit(2)},
        {"second array, absent", 0x00025640, 4, Result::Regs, kSet, 1, {lit(1)}, lit(0), kSet, lit(1)},
        // The counted block.
        {"counted count", 0x00025570, 4, Result::Regs, kSet, 1, {lit(0)}, lit(6), lit(0xA0), lit(0)},
        {"counted count, no block", 0x00025570, 4, Result::Regs, kSet, 1, {lit(2)}, lit(0), lit(0), lit(2)},
        {"counted count 0", 0x00025570, 4, Result::Regs, kSet, 1, {lit(3)}, lit(0), lit(0x20), lit(3)},
        {"counted count, absent", 0x00025570, 4, Result::Regs, kSet, 1, {lit(1)}, lit(0), kSet, lit(1)},
        {"counted items", 0x000255A0, 4, Result::Regs, kSet, 1, {lit(0)}, at(kE0 + 0xB0), at(kE0 + 0xA0), lit(0)},
        {"counted items, no block", 0x000255A0, 4, Result::Regs, kSet, 1, {lit(2)}, lit(0), lit(0), lit(2)},
        {"counted items, count 0", 0x000255A0, 4, Result::Regs, kSet, 1, {lit(3)}, lit(0), at(kE3 + 0x20), lit(3)},
        {"counted items, absent", 0x000255A0, 4, Result::Regs, kSet, 1, {lit(1)}, lit(0), kSet, lit(1)},
        // The clip's list: its u16 count stored as 32 bits.
        {"clip list", 0x00025500, 8, Result::Regs, kSet, 2, {lit(0), at(kOut)}, at(kE0 + 0xB8), at(kE0), at(kOut), 0xFFFFFFFF, 4},
        {"clip list, count 0", 0x00025500, 8, Result::Regs, kSet, 2, {lit(2), at(kOut)}, lit(0), at(kE2), at(kOut), 0xFFFFFFFF, 0},
        {"clip list, absent", 0x00025500, 8, Result::Regs, kSet, 2, {lit(1), at(kOut)}, lit(0), kSet, lit(1)},
        {"clip list, wraps to 0", 0x00025500, 8, Result::Regs, kSet, 2, {lit(4), at(kOut)}, lit(0), kSet, lit(4)},
        // Events: offsets from the event table, the payload from the event.
        {"event 0", 0x00025490, 8, Result::Regs, kSet, 2, {lit(0), lit(0)}, at(kEv0), at(kX0), lit(0)},
        {"event 1", 0x00025490, 8, Result::Regs, kSet, 2, {lit(0), lit(1)}, at(kEv1), at(kX0), lit(0)},
        {"event, absent", 0x00025490, 8, Result::Regs, kSet, 2, {lit(1), lit(0)}, lit(0), kSet, lit(1)},
        {"payload 0", 0x000254C0, 8, Result::Regs, kSet, 2, {lit(0), lit(0)}, at(kEv0 + 0x44), at(kEv0), lit(0)},
        {"payload 1", 0x000254C0, 8, Result::Regs, kSet, 2, {lit(0), lit(1)}, at(kEv1 + 0x08), at(kEv1), lit(0)},
        {"payload, absent", 0x000254C0, 8, Result::Regs, kSet, 2, {lit(1), lit(0)}, lit(0), lit(0), lit(1)},
        // Bone tracks, from the clip.
        {"track 0", 0x00025700, 8, Result::Regs, kSet, 2, {lit(0), lit(0)}, at(kT0), lit(kT0 - kE0), lit(0)},
        {"track offset 0", 0x00025700, 8, Result::Regs, kSet, 2, {lit(0), lit(1)}, lit(0), lit(0), lit(1)},
        {"track 2", 0x00025700, 8, Result::Regs, kSet, 2, {lit(0), lit(2)}, at(kT2), lit(kT2 - kE0), lit(2)},
        {"track, absent", 0x00025700, 8, Result::Regs, kSet, 2, {lit(1), lit(2)}, lit(0), kSet, lit(1)},
        {"position keys, c1 = 3", 0x000253C0, 4, Result::Regs, kPoisoned, 1, {at(kT0)}, at(kT0 + 28), lit(3), kPoisoned},
        {"position keys, c1 = 255", 0x000253C0, 4, Result::Regs, kPoisoned, 1, {at(kT2)}, at(kT2 + 4 + 8 * 255), lit(255), kPoisoned},
        // Attach points: offsets from the table; esi through the slot below the return address.
        {"attach point 0", 0x00025450, 8, Result::Regs, kSet, 2, {lit(0), at(kOut)}, at(kA + 0x14), lit(0x10), lit(2), 0xFFFFFFFF, 2, true},
        {"attach point 2", 0x00025450, 8, Result::Regs, kSet, 2, {lit(2), at(kOut)}, at(kA + 0x20), lit(0x1C), lit(1), 0xFFFFFFFF, 1, true},
        {"attach point offset 0", 0x00025450, 8, Result::Regs, kSet, 2, {lit(1), at(kOut)}, lit(0), lit(0), at(kOut), 0xFFFFFFFF, 0},
        // The skeleton's list: its count stored as 16 bits.
        {"skeleton list", 0x00025540, 4, Result::Regs, kSet, 1, {at(kOut)}, at(kS + 0x50), at(kS), at(kOut), 0xFFFFFFFF, 0xCCCC0007},
        {"skeleton list, count 0", 0x00025540, 4, Result::Regs, at(kBare), 1, {at(kOut)}, lit(0), at(kBareS), at(kOut), 0xFFFFFFFF, 0xCCCC0000},
        // The aim blocks and the block after them.
        {"first aim", 0x00025670, 0, Result::Regs, kSet, 0, {}, at(kS + 0x18), at(kS), kPoisoned},
        {"second aim", 0x00025690, 0, Result::Regs, kSet, 0, {}, at(kS + 0x20), at(kS), kPoisoned},
        {"after aim", 0x000256B0, 0, Result::Regs, kSet, 0, {}, at(kS + 0x30), at(kS), kPoisoned},
        {"first aim, offset 0", 0x00025670, 0, Result::Regs, at(kBare), 0, {}, lit(0), at(kBareS), kPoisoned},
        {"second aim, offset 0", 0x00025690, 0, Result::Regs, at(kBare), 0, {}, lit(0), at(kBareS), kPoisoned},
        {"after aim, offset 0", 0x000256B0, 0, Result::Regs, at(kBare), 0, {}, lit(0), at(kBareS), kPoisoned},
        {"first aim, S = 0", 0x00025670, 0, Result::Regs, at(kWrap), 0, {}, lit(0), lit(0), kPoisoned},
        {"second aim, S = 0", 0x00025690, 0, Result::Regs, at(kWrap), 0, {}, lit(0), lit(0), kPoisoned},
        {"after aim, S = 0", 0x000256B0, 0, Result::Regs, at(kWrap), 0, {}, lit(0), lit(0), kPoisoned},
    };
    const uint32_t b = plant();
    auto value = [b](Word w) { return w.in_area ? b + w.v : w.v; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        wr32(b + kOut, kUntouched);
        const uint32_t slot = g_esp - 4 * (c.nargs + 1) - 4;  // below the return address GuestCall pushes
        wr32(slot, kSlotBefore);
        g_esi = kEsi;
        g_fp_stack[(g_fp_top - 1) & 7] = kPoisonX87;
        const GuestSnapshot before;
        GuestCall call(c.entry);
        if (c.nargs == 1) call.args({value(c.args[0])});
        if (c.nargs == 2) call.args({value(c.args[0]), value(c.args[1])});
        const GuestCallResult r = call.ecx(value(c.self)).pops(c.pops).result(c.result).run();
        EXPECT_EQ(r.eax & c.eax_mask, value(c.eax) & c.eax_mask);
        EXPECT_EQ(r.ecx, value(c.ecx));
        EXPECT_EQ(r.edx, value(c.edx));
        EXPECT_EQ(rd32(b + kOut), c.out);
        EXPECT_EQ(rd32(slot), c.saves_esi ? kEsi : kSlotBefore);
        EXPECT_EQ(before.changes({{g_esp - 64, g_esp}, {b + kOut, b + kOut + 4}}, false), "");
    }
}

TEST_F(AnimSet, NullSetTraps) {
    EXPECT_PAGE_ZERO_TRAP(GuestCall(0x000253B0).ecx(0).pops(0).result(Result::Eax).run());
    EXPECT_PAGE_ZERO_TRAP(GuestCall(0x00025380).ecx(0).pops(0).result(Result::Al).run());
}

class AnimSetDeathTest : public GuestCodeTest {};

TEST_F(AnimSetDeathTest, InnerEntriesAreUnreached) {
    expect_unreached({0x000253C7, 0x00025522, 0x00025582, 0x000255BF});
}

}  // namespace
