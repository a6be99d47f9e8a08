// The player-context wrappers: every member through the dispatch table on
// player 1's character, on players 2 and 3 taken over by hand and on an
// enemy (the hooks see the owner's slot, context and player word; all of it
// undone afterwards; the probe counts the member), then the members with
// steps of their own.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "coop_test.h"
#include "mods/coop/coop_context.h"
#include "mods/coop/coop_hooks.h"
#include "mods/coop/hook_recorder.h"
#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_wrap.h"
#include "mods/fixes/coop_probe.h"
#include "mods/net/frame_clock.h"
#include "runtime/abi_table.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_snapshot.h"
#include "support/image_planter.h"
#include "runtime/host_calls.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

constexpr uint32_t kNodeBlock = 0x3D0;    // the character's model node
constexpr uint32_t kCategory = 0x2A0;     // collision category
constexpr uint32_t kNoShape = 7;          // a category with no collision shape
constexpr uint32_t kMachine = 0x3F8;

// A table slot of the hero class the body calls, and the bytes it pops.
struct Slot {
    uint32_t offset, pops;
};
struct Member {
    uint32_t address;
    int k;                         // the probe counter
    std::vector<uint32_t> callees;  // reached outside the body: faked
    std::vector<Slot> slots;
    bool without_node = false;  // the body stops early without a model node
    GuestSpan written = {0, 0};  // a game global the body writes
};

const Member kMembers[] = {
    {0x000524E0, 0, {}, {}},
    {0x00052520, 1, {}, {}},
    {0x00052550, 2, {}, {}},
    {0x00052570, 3, {}, {}},
    {0x000525A0, 4, {}, {}, false, {0x004105A8, 0x004105BC}},  // fills the static colour record
    {0x000685E0, 9, {}, {}},
    {0x000695F0, 10, {}, {}},
    {0x0007FB90, 12, {0x000434B0}, {}},
    {0x000801A0, 13, {}, {}},
    {0x00080E50, 14,
     {0x0006CAB0, 0x00026690, 0x00053C20, 0x00053C40, 0x00053090, 0x00055C70, 0x000B8F50, 0x000B8E40, 0x00053AE0,
      0x000C27D0, 0x000B5F70, 0x000B5FC0, 0x0008C690, 0x000261B0, 0x0008E700, 0x00098EE0},
     {{0x14, 4}, {0x94, 0}},
     false,
     {0x001D80A0, 0x001D80A4}},  // draws from the game's random seed
    {0x000813F0, 15, {0x00053C20, 0x00086A30, 0x00053000}, {}},
    {0x00081440, 16, {0x00053C40, 0x00086A90, 0x000BF8F0, 0x00053000}, {}},
    {0x000815F0, 17, {0x000869E0, 0x00042ED0}, {}},
    {0x00081C60, 18, {}, {}},
    {0x000821F0, 19, {0x000699C0, 0x00044760, 0x00043F90, 0x00041DC0}, {}},
    {0x00082670, 20, {}, {}},
    {0x000826A0, 21, {0x000430A0, 0x00085FB0}, {}},
    {0x00082D60, 22, {}, {}},
    {0x00082D70, 23, {0x000863A0}, {}, true},
    {0x000840C0, 24, {}, {}},
    {0x000843F0, 26, {0x000434B0}, {}},
    {0x00086120, 28, {}, {}},
    {0x00086140, 29, {}, {}},
    {0x00086490, 30, {}, {}},
    {0x000865D0, 31, {0x000DE630, 0x00025DC0}, {}},
    {0x00086900, 32, {0x000262B0, 0x0006A1F0}, {}},
    {0x00086980, 33, {0x000264E0}, {}},
    {0x000869A0, 34, {0x00026530}, {}},
    {0x000869C0, 35, {}, {}},
    {0x00086AF0, 36, {}, {{0x2C, 12}}},
    {0x00086B30, 37, {}, {}},
    {0x0008CEF0, 38, {}, {}},
    {0x0008CF20, 39, {}, {}},
    {0x0008CF50, 40, {}, {}},
    {0x0008D070, 41, {}, {}},
    {0x00092300, 42, {}, {}},
    {0x00092310, 43, {}, {}},
    {0x00092320, 44, {}, {}},
    {0x00092330, 45, {}, {}},
    {0x00092360, 46, {}, {}},
    {0x00097860, 47, {}, {}},
    {0x0009D3B0, 48, {}, {}},
    {0x000DD6A0, 49, {}, {{0x84, 0}}},
    {0x000DE700, 50, {}, {}},
    {0x000DE710, 51, {}, {}},
    {0x000DEF00, 52, {}, {}},
    {0x000DF6D0, 53, {}, {}},
    {0x000E9100, 54, {}, {}},
};

Result result_of(const vavodo_abi_row& row) {
    switch (row.result) {
    case VAVODO_RESULT_EAX: return Result::Eax;
    case VAVODO_RESULT_AL: return Result::Al;
    case VAVODO_RESULT_X87: return Result::X87;
    default: return Result::None;
    }
}

// The member's callees outside its body, each answering with `record` (a
// zeroed block), the class slots through fake code addresses.
class BodyCallees {
public:
    BodyCallees(const Member& m, uint32_t record) {
        for (uint32_t a : m.callees) {
            const vavodo_abi_row* row = vavodo_abi_find(a);
            fakes_.push_back(std::make_unique<FakeFn>(a, row && row->pops > 0 ? row->pops : 0));
            fakes_.back()->returns_eax(record);
        }
        for (const Slot& s : m.slots) {
            fakes_.push_back(std::make_unique<FakeFn>(0, s.pops));
            fakes_.back()->returns_eax(record);
            table_.slot(s.offset, *fakes_.back());
        }
    }

private:
    FakeVtable table_{0x001741C0};
    std::vector<std::unique_ptr<FakeFn>> fakes_;
};

std::vector<HookSeen>& seen() { return hooks_recorded(); }

// The memory lines of a snapshot's comparison (registers are the call's).
std::string memory_changes(const GuestSnapshot& before, std::initializer_list<GuestSpan> skip) {
    std::istringstream all(before.changes(skip, false));
    std::string line, out;
    while (std::getline(all, line))
        if (line.rfind("memory", 0) == 0 || line.rfind("(more memory", 0) == 0) out += line + "\n";
    return out;
}

std::string count_report() {
    LogLines log;
    mk_coopprobe_count_dump(1);
    return log.text();
}

class CoopWrappers : public HookRecordingTest {
protected:
    // A character every member's body can run on: a model node, and no
    // collision shape.
    uint32_t character(float x, uint32_t role, bool node = true) {
        const uint32_t c = plant_character(x, 2.5f, role);
        if (node) wr32(c + kNodeBlock, guest_ram(0x1000));
        wr32(c + kCategory, kNoShape);
        return c;
    }
    // Clone mode with three players: player 1's character in the guest's
    // player words, players 2 and 3 taken over by hand, slot 0 live.
    void three_players() {
        set_switch("MK_COOP", "clone");
        set_switch("MK_COOP_PLAYERS", "3");
        p1_ = character(1.5f, 1);
        p2_ = character(11.5f, 1);
        p3_ = character(21.5f, 1);
        enemy_ = character(31.5f, 3);
        // The class table's first entry, for the members that check it.
        ImagePlanter().u32(kHeroClass, 0x00016F00);
        coop_first_char = p1_;
        wr32(kPlayer, p1_);
        wr32(kComponent, rd32(p1_ + 0x494));
        wr32(kPort, 0);
        take_by_hand(0, p2_);
        take_by_hand(1, p3_);
    }
    uint32_t p1_ = 0, p2_ = 0, p3_ = 0, enemy_ = 0;
};

TEST_F(CoopWrappers, EveryMemberRunsInItsOwnersContextAndUndoesIt) {
    three_players();
    set_switch("MK_COOPPROBE", "1");
    struct Kind {
        const char* name;
        uint32_t self;
        int slot, depth;
        uint32_t player;
    } kinds[] = {
        {"player 1", p1_, 0, 0, p1_},
        {"player 2", p2_, 0, 1, p2_},
        {"player 3", p3_, 1, 1, p3_},
        {"an enemy", enemy_, 0, 0, p1_},
    };
    for (const Member& m : kMembers) {
        const vavodo_abi_row* row = vavodo_abi_find(m.address);
        ASSERT_NE(row, nullptr);
        for (const Kind& kind : kinds) {
            SCOPED_TRACE(testing::Message() << std::hex << m.address << " on " << kind.name);
            const uint32_t record = guest_ram(0x1000);
            const uint32_t own_node = rd32(kind.self + kNodeBlock);
            if (m.without_node) wr32(kind.self + kNodeBlock, 0);
            BodyCallees callees(m, record);
            seen().clear();
            const uint32_t brain = rd32(kind.self + 0x494);
            const GuestSnapshot before;
            std::vector<uint32_t> args(static_cast<size_t>(row->pops) / 4, record);
            GuestCall(m.address).ecx(kind.self).args(args).pops(row->pops).result(result_of(*row)).run();

            if (m.address == 0x0009D3B0) {
                EXPECT_TRUE(seen().empty()) << "the empty stub runs without hooks";
            } else {
                ASSERT_EQ(seen().size(), 2u);
                for (int post = 0; post < 2; post++) {
                    const HookSeen& h = seen()[post];
                    EXPECT_EQ(h.post, post);
                    EXPECT_EQ(h.self, kind.self);
                    EXPECT_EQ(h.fn, m.address);
                    EXPECT_EQ(h.slot, kind.slot);
                    EXPECT_EQ(h.depth & 1, kind.depth);
                    EXPECT_EQ(h.player, kind.player);
                }
            }
            EXPECT_EQ(coop_slot_cur, 0);
            EXPECT_EQ(coop_depth, 0);
            EXPECT_EQ(coop_slot_sp, 0);
            EXPECT_EQ(memory_changes(before, {{kind.self, kind.self + 0x1000},
                                              {own_node, own_node + 0x1000},
                                              {brain, brain + 0x1000},
                                              {record, record + 0x1000},
                                              {0x01190000, 0x011A0000},
                                              m.written}),
                      "");
            char line[40];
            std::snprintf(line, sizeof line, "[COOPCNT]   %08X ", m.address);
            const std::string report = count_report();
            const size_t at = report.find(line);
            ASSERT_NE(at, std::string::npos) << report;
            const std::string counted = report.substr(at, report.find('\n', at) - at);
            EXPECT_NE(counted.find(" n=1 "), std::string::npos) << counted;
            wr32(kind.self + kNodeBlock, own_node);
        }
    }
}

// The show-or-hide member from the moves code on the twin's own objects
// while he looks unlike player 1: a hide of a part in attachment slot 0 or 1
// is left out (esp + 8, nothing run); any condition broken, it runs.
TEST_F(CoopWrappers, TwinsHandWeaponsStayDrawnAgainstHisMovesCode) {
    set_switch("MK_COOP", "clone");
    const uint32_t p1 = character(1.5f, 1), twin = character(4.5f, 1);
    coop_first_char = p1;
    take_by_hand(0, twin);
    wr32(kPlayer, twin);  // his own step: his bytes are live
    wr32(p1 + kMachine, 0x11110000);
    struct Case {
        const char* name;
        uint32_t ra, argument;
        int32_t slot;
        uint32_t twin_machine;
        const char* no_show;
        bool kept;
    } cases[] = {
        {"a hide in slot 0", 0x000B1E39, 0xFFFFFF00, 0, 0x22220000, nullptr, true},
        {"a hide in slot 1", 0x000B1E39, 0xFFFFFF00, 1, 0x22220000, nullptr, true},
        {"a hide in slot 2", 0x000B1E39, 0xFFFFFF00, 2, 0x22220000, nullptr, false},
        {"another caller", 0x000B1E3A, 0xFFFFFF00, 0, 0x22220000, nullptr, false},
        {"a show", 0x000B1E39, 0x00000001, 0, 0x22220000, nullptr, false},
        {"the twin like player 1", 0x000B1E39, 0xFFFFFF00, 0, 0x11110000, nullptr, false},
        {"MK_COOP_NOP2SHOW", 0x000B1E39, 0xFFFFFF00, 0, 0x22220000, "1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t part = guest_ram(0x200);
        wr32(part, kWeaponClass);
        wr32(part + 0x110, 0x20000 | 0x41);
        coop_np2w = 1;
        coop_p2w[0] = part;
        coop_p2w_slot[0] = c.slot;
        wr32(twin + kMachine, c.twin_machine);
        if (c.no_show) set_switch("MK_COOP_NOP2SHOW", c.no_show);
        coop_rend_n = 0;
        seen().clear();
        LogLines log;
        GuestCall(0x00052570).ecx(part).args({c.argument}).ra(c.ra).pops(4).result(Result::Eax).run();
        const bool said = log.has("[COOPWEAPON] player 2's moves hide his ");
        if (c.kept) {
            EXPECT_EQ(rd32(part + 0x110), 0x20041u) << "still drawn";
            EXPECT_TRUE(seen().empty()) << "nothing run";
            EXPECT_EQ(coop_rend_n, 0);
            EXPECT_TRUE(said);
        } else {
            EXPECT_EQ(rd32(part + 0x110), (c.argument & 0xFF) ? 0x20041u : 0x41u);
            EXPECT_EQ(seen().size(), 2u);
            EXPECT_EQ(coop_rend_n, 1);
            EXPECT_FALSE(said);
        }
        if (c.no_show) set_switch("MK_COOP_NOP2SHOW", nullptr);
    }
}

// MK_COOP_SHOWLOG: shows and hides of the live extra player's own objects,
// 30 lines per slot.
TEST_F(CoopWrappers, ShowsOfTheExtraPlayersObjectsAreSaid) {
    set_switch("MK_COOP_SHOWLOG", "1");
    const uint32_t part = guest_ram(0x200), other = guest_ram(0x200);
    coop_np2w = 1;
    coop_p2w[0] = part;
    wr32(kPlayer, 0x00ABCDE0);
    LogLines log;
    for (int i = 0; i < 31; i++) GuestCall(0x00052570).ecx(part).args({1}).ra(0x00056780).pops(4).result(Result::Eax).run();
    GuestCall(0x00052570).ecx(other).args({1}).pops(4).result(Result::Eax).run();
    const std::string& text = log.text();
    char head[80];
    std::snprintf(head, sizeof head, "[SHOWLOG] t %u %08X (slot 0) renderable 1, from 00056780 ", coop_now(), part);
    size_t lines = 0;
    for (size_t at = text.find("[SHOWLOG]"); at != std::string::npos; at = text.find("[SHOWLOG]", at + 1)) {
        EXPECT_EQ(text.compare(at, std::strlen(head), head), 0) << text.substr(at, 100);
        EXPECT_NE(text.find(", player 00ABCDE0\n", at), std::string::npos);
        lines++;
    }
    EXPECT_EQ(lines, 30u);
}

// The record of shows and hides: found again in place, appended below 128
// entries, and when full the entry (clock & 127) taken over.
TEST_F(CoopWrappers, DrawBitRecordFindsAppendsAndWhenFullReusesTheClocksEntry) {
    const uint32_t block = guest_ram(130 * 0x200);
    const auto object = [&](int i) { return block + 0x200u * static_cast<uint32_t>(i); };
    const auto show = [](uint32_t o, uint32_t byte) {
        GuestCall(0x00052570).ecx(o).args({0xABCDEF00u | byte}).pops(4).result(Result::Eax).run();
    };
    for (int i = 0; i < 128; i++) show(object(i), 1);
    ASSERT_EQ(coop_rend_n, 128);
    EXPECT_EQ(coop_rend_o[127], object(127));
    now() += 7;
    show(object(5), 0);  // in place
    EXPECT_EQ(coop_rend_n, 128);
    EXPECT_EQ(coop_rend_o[5], object(5));
    EXPECT_EQ(coop_rend_v[5], 0u);
    EXPECT_EQ(coop_rend_t[5], coop_now() | 1);
    EXPECT_EQ(coop_rend_v[6], 0x20000u);
    const int full = static_cast<int>(coop_now() & 127);
    show(object(128), 1);
    EXPECT_EQ(coop_rend_n, 128);
    EXPECT_EQ(coop_rend_o[full], object(128));
    EXPECT_EQ(coop_rend_v[full], 0x20000u);
    EXPECT_EQ(coop_rend_t[full], coop_now() | 1);
}

// The attachment show of a character whose class table no longer looks
// like one is left out (esp + 8); the last good and first bad address of
// each bound, an unmapped object and MK_ATTACHNOCHECK.
TEST_F(CoopWrappers, AttachmentShowOfAGoneCharacterIsLeftOut) {
    struct Case {
        uint32_t table, first;
        bool gone;
    } cases[] = {
        {0x00900000, 0x00012000, true},  {0x008E4B1F, 0x00012000, false}, {0x008E4B20, 0x00012000, true},
        {0x00012000, 0x00012000, false}, {0x00011FFC, 0x00012000, true},  {0x00500000, 0x0016FF9F, false},
        {0x00500000, 0x0016FFA0, true},  {0x00500000, 0x00011FFF, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.table << " " << c.first);
        const uint32_t self = guest_ram(0x600);
        wr32(self, c.table);
        wr32(c.table, c.first);
        FakeFn attach(0x000869E0, 4), place(0x00042ED0, 0);
        LogLines log;
        GuestCall(0x000815F0).ecx(self).args({1}).pops(4).result(Result::None).run();
        EXPECT_EQ(attach.calls.size(), c.gone ? 0u : 1u);
        EXPECT_EQ(log.has("[ATTACH] show/hide (0x815F0) of a character already gone"), c.gone);
        wr32(c.table, 0);
    }
    {
        SCOPED_TRACE("unmapped");
        FakeFn attach(0x000869E0, 4);
        GuestCall(0x000815F0).ecx(0x05000000).args({1}).pops(4).result(Result::None).run();
        EXPECT_EQ(attach.calls.size(), 0u);
    }
    {
        SCOPED_TRACE("MK_ATTACHNOCHECK");
        set_switch("MK_ATTACHNOCHECK", "1");
        const uint32_t self = guest_ram(0x600);
        wr32(self, 0x00900000);
        FakeFn attach(0x000869E0, 4), place(0x00042ED0, 0);
        GuestCall(0x000815F0).ecx(self).args({1}).pops(4).result(Result::None).run();
        EXPECT_EQ(attach.calls.size(), 1u);
    }
}

// MK_GSLOG: a height step above 0.3 logs the arguments and the floats they
// point to, -999 for a word that points at nothing mapped.
TEST_F(CoopWrappers, GroundStepLogFollowsOnlyMappedArguments) {
    set_switch("MK_GSLOG", "1");
    const uint32_t self = character(1.5f, 3);
    wrf(self + 0xF8, 3.0f);
    wrf(self + 0x2B4, 0.625f);
    const uint32_t floats = guest_ram(0x1000);
    wrf(floats, 1.25f);
    wrf(floats + 4, 2.5f);
    FakeFn area(0x000699C0, 0), colour(0x00043F90, 0), mark(0x00041DC0, 20);
    float rise = 0.25f;
    FakeFn sample(0x00044760, 0);
    sample.body([&](const FakeCall&) { wrf(self + 0xF8, 3.0f + rise); });
    mk_lvl_ms = 777;
    {
        LogLines log;
        GuestCall(0x000821F0).ecx(self).args({floats, 0x05000000, 0x00008000, floats + 4}).pops(16).run();
        EXPECT_EQ(log.text().find("[GS]"), std::string::npos) << "0.25 is no step";
    }
    wrf(self + 0xF8, 3.0f);
    rise = 0.5f;
    LogLines log;
    GuestCall(0x000821F0).ecx(self).args({floats, 0x05000000, 0x00008000, floats + 4}).pops(16).run();
    char line[200];
    std::snprintf(line, sizeof line,
                  "[GS] 777 %08X 1.500 2.500 z 3.000 -> 3.500  args %08X 05000000 00008000 %08X "
                  "(1.250 -999.000 -999.000 2.500) v 0.625\n",
                  self, floats, floats + 4);
    EXPECT_TRUE(log.has(line)) << log.text();
}

// The position set of player 1's character notes who asked; another
// character's does not.
TEST_F(CoopWrappers, PositionSetOfPlayerOneNotesItsCaller) {
    three_players();
    const Member& m = kMembers[24];
    ASSERT_EQ(m.address, 0x000865D0u);
    BodyCallees callees(m, guest_ram(0x1000));
    GuestCall(0x000865D0).ecx(p1_).args({0, 0, 0}).ra(0x00023456).pops(12).run();
    EXPECT_EQ(mk_p1_setpos_from, 0x00023456u);
    GuestCall(0x000865D0).ecx(p2_).args({0, 0, 0}).ra(0x00034567).pops(12).run();
    GuestCall(0x000865D0).ecx(enemy_).args({0, 0, 0}).ra(0x00045678).pops(12).run();
    EXPECT_EQ(mk_p1_setpos_from, 0x00023456u);
}

// MK_SETPOSLOG: player 1's position sets counted by caller (eight at most)
// and said at once, then every 3 s.
TEST_F(CoopWrappers, PlayerOnesPositionSetsAreCountedByCaller) {
    three_players();
    set_switch("MK_SETPOSLOG", "1");
    BodyCallees callees(kMembers[24], guest_ram(0x1000));
    const auto set_from = [&](uint32_t ra) {
        GuestCall(0x000865D0).ecx(p1_).args({vavodo_bits(4.0f), vavodo_bits(5.0f), vavodo_bits(6.0f)}).ra(ra).pops(12).run();
    };
    {
        LogLines log;
        set_from(0x00012340);
        EXPECT_EQ(log.text(), "[SETPOS] P1 at 1.5 2.5 0.0 <- 4.0 5.0 6.0 from 012340; callers: 012340 x1\n");
    }
    LogLines log;
    for (uint32_t k = 0; k < 9; k++) {
        now() += 100;
        set_from(0x00012350 + 0x10 * k);
    }
    set_from(0x00012350);
    EXPECT_EQ(log.text().find("[SETPOS]"), std::string::npos) << "within 3 s";
    now() += 3000;
    LogLines later;
    set_from(0x00012350);
    EXPECT_EQ(later.text(),
              "[SETPOS] P1 at 1.5 2.5 0.0 <- 4.0 5.0 6.0 from 012350; callers: 012340 x1 012350 x3 012360 x1 012370 x1 "
              "012380 x1 012390 x1 0123A0 x1 0123B0 x1\n");
}

// MK_DRAWLOG: all draws, player 1's and player 2's counted; player 1's
// first draw said with its caller, the counts every 2 s.
TEST_F(CoopWrappers, DrawsAreCountedPerPlayer) {
    three_players();
    set_switch("MK_DRAWLOG", "1");
    BodyCallees callees(kMembers[7], guest_ram(0x1000));
    const auto draw = [](uint32_t self) {
        GuestCall(0x0007FB90).ecx(self).args({0x00AA0001, 2, 3}).ra(0x00023450).pops(12).result(Result::Al).run();
    };
    {
        LogLines log;
        draw(enemy_);
        draw(p1_);
        draw(p1_);
        draw(p2_);
        EXPECT_EQ(log.text(), "[DRAWLOG] P1 drawn from 023450, AA0001\n");
    }
    now() += 2001;  // the count started at the clock OR 1
    LogLines log;
    draw(enemy_);
    EXPECT_EQ(log.text(), "[DRAWLOG] 7FB90 calls: all 5 P1 2 P2 1\n");
}

// MK_COOP_WPNVIS: the renderable members on a watched weapon object, 200
// lines in all.
TEST_F(CoopWrappers, WatchedWeaponsRenderableCallsAreSaidUpTo200Times) {
    set_switch("MK_COOP_WPNVIS", "1");
    const uint32_t watched = guest_ram(0x200), other = guest_ram(0x200);
    wr32(watched + 0x110, 0x00020041);
    coop_wv_o[0] = watched;
    coop_wv_n = 1;
    {
        LogLines log;
        GuestCall(0x000524E0).ecx(watched).ra(0x00034560).pops(0).result(Result::Eax).run();
        GuestCall(0x000524E0).ecx(other).pops(0).result(Result::Eax).run();
        char line[160];
        std::snprintf(line, sizeof line, "[WPNVIS] t %u 524E0 on %08X arg ", coop_now(), watched);
        EXPECT_EQ(log.text().rfind(line, 0), 0u) << log.text();
        EXPECT_NE(log.text().find(" from 00034560 "), std::string::npos) << log.text();
        EXPECT_NE(log.text().find(" slot 0, +110 00020041\n"), std::string::npos) << log.text();
        EXPECT_EQ(log.text().find("[WPNVIS]", 1), std::string::npos) << "one line: the other object is not watched";
    }
    LogLines log;
    for (int i = 0; i < 200; i++) GuestCall(0x00052520).ecx(watched).args({1}).pops(4).result(Result::Eax).run();
    size_t lines = 0;
    for (size_t at = log.text().find("[WPNVIS]"); at != std::string::npos; at = log.text().find("[WPNVIS]", at + 1))
        lines++;
    EXPECT_EQ(lines, 199u) << "200 in all";
}

// The hero update's empty stub never enters a context.
TEST_F(CoopWrappers, EmptyStubNeverEnters) {
    three_players();
    const uint32_t entered = coop_n_enter;
    GuestCall(0x0009D3B0).ecx(p2_).args({0}).pops(4).run();
    EXPECT_EQ(coop_n_enter, entered);
    EXPECT_EQ(rd32(kPlayer), p1_);
    EXPECT_TRUE(seen().empty());
}

// End to end: the game's set-position reached through the hero class
// table, as the game calls it, for player 2's taken-over twin runs the real
// body in his bytes and hero record and puts player 1's back; for player 1
// it runs in his own bytes and notes the caller.
TEST_F(CoopWrappers, SetPositionThroughTheClassTableRunsInTheOwnersBytes) {
    set_switch("MK_COOP", "clone");
    set_switch("MK_COOP_PLAYERS", "2");
    const uint32_t p1 = plant_character(1.5f, 2.5f, 1), p2 = plant_character(6.5f, 7.5f, 1);
    coop_first_char = p1;
    wr32(kPlayer, p1);
    wr32(kComponent, rd32(p1 + 0x494));
    wr32(kPort, 0);
    take_by_hand(0, p2);
    coop_rec_addr = 0x004AB598 + 840 * 2;
    for (uint32_t i = 0; i < 840; i++) {
        wr8(coop_rec_addr + i, static_cast<uint8_t>(0x11 + i));
        coop_s2[kCoopRecordAt + i] = static_cast<unsigned char>(0x77 + i);
    }
    // The game's own set-position slot of the class: the test makes the
    // game's call through it.
    ImagePlanter::natural().u32(kHeroClass + 0x28, 0x000865D0);
    struct Moved {
        uint32_t player;
        uint8_t record;
        int depth;
    };
    std::vector<Moved> moved;
    FakeFn notice(0, 0);  // the collidable's "moved" notice, slot 0x6C
    notice.body([&](const FakeCall&) { moved.push_back({rd32(kPlayer), rd8(coop_rec_addr), coop_depth}); });
    FakeVtable(kHeroClass).slot(0x6C, notice);

    const uint32_t to[3] = {vavodo_bits(40.25f), vavodo_bits(-3.75f), vavodo_bits(9.5f)};
    {
        const GuestSnapshot before;
        mk_vcall_at(p2, 0x28, 0x000D19A2, 3, to);
        ASSERT_EQ(moved.size(), 1u);
        EXPECT_EQ(moved[0].player, p2);
        EXPECT_EQ(moved[0].record, 0x77u) << "his record area in place";
        EXPECT_EQ(moved[0].depth & 1, 1);
        EXPECT_EQ(rdf(p2 + 0xF0), 40.25f);
        EXPECT_EQ(rdf(p2 + 0xF4), -3.75f);
        EXPECT_EQ(rdf(p2 + 0xF8), 9.5f);
        ASSERT_EQ(coop_mvn, 1);
        EXPECT_EQ(coop_mv[0].fn, 0x000865D0u);
        EXPECT_EQ(coop_mv[0].calls, 1u);
        EXPECT_EQ(rd32(kPlayer), p1);
        EXPECT_EQ(rd8(coop_rec_addr), 0x11u) << "player 1's record back";
        EXPECT_EQ(memory_changes(before, {{p2, p2 + 0x800}, {0x01190000, 0x011A0000}}), "");
        EXPECT_EQ(mk_p1_setpos_from, 0u);
    }
    {
        const GuestSnapshot before;
        mk_vcall_at(p1, 0x28, 0x000D19A2, 3, to);
        ASSERT_EQ(moved.size(), 2u);
        EXPECT_EQ(moved[1].player, p1);
        EXPECT_EQ(moved[1].record, 0x11u);
        EXPECT_EQ(moved[1].depth & 1, 0);
        EXPECT_EQ(rdf(p1 + 0xF0), 40.25f);
        EXPECT_EQ(mk_p1_setpos_from, 0x000D19A2u);
        EXPECT_EQ(memory_changes(before, {{p1, p1 + 0x800}, {0x01190000, 0x011A0000}}), "");
    }
}

}  // namespace
