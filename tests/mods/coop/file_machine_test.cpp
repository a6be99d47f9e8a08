// An extra player's machine from his hero's machine script (read from the
// Borrik variant of the current level): the hero table found and given
// player 1's values, the state and pool put back, unusable tables refused.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "guest/script/script_image_builder.h"
#include "kernel/path_mapping.h"
#include "mods/coop/coop_file_machine.h"
#include "mods/coop/coop_state.h"
#include "mods/coop/coop_test.h"
#include "mods/heroes/hero_script.h"
#include "mods/heroes/heroes_reset.h"
#include "mods/heroes/level_packs.h"
#include "mods/heroes/pack_fixture.h"
#include "runtime/contiguous_memory.h"
#include "runtime/guest_context.h"
#include "support/fake_fn.h"
#include "support/guest_snapshot.h"
#include "support/log_lines.h"
#include "support/test_files.h"

namespace VAVODO_TEST_FILE {

using namespace vavodo_test;

// The build swaps kState and the three pool words for its own values while it runs, then restores
// them. SetUp plants recognisable values in them so that a missed restore shows.
constexpr uint32_t kState = 0x0043B438, kSelf = 0x0043B4A4;
constexpr uint32_t kArenaOn = 0x006B1CEC, kArenaNext = 0x006B1D00, kArenaBlock = 0x006B1D04;
// Type tags as the script tables store them: a node has one for its key at +0 and one for its
// value at +8.
constexpr int32_t kNil = 1, kNumber = 2, kString = 3, kTable = 4;

// Plants two script states in guest memory, player 1's and the one the extra player's script is to
// yield, and fakes the game functions the build calls. The load fake returns his_state, the lookup
// fake pushes a table on that state's stack, and the event fake notes the current state and pool
// words while the build is still under way. The tests then call coop_machine_from_file and compare
// the new machine, the copied fields and the restored globals with the planted values.
class CoopFileMachine : public CoopTest {
protected:
    void SetUp() override {
        CoopTest::SetUp();
        spare = guest_ram(kMachineBytes);  // the test's first block: nothing of it lies below
        p1 = plant_character(0.0f, 0.0f, 1);
        wr32(p1 + 0x18, text("playerHeroAxe"));
        p1_machine = guest_ram(0x200);
        // Five words of player 1's machine, each holding 0x5000 plus its own offset, so a word
        // copied to the wrong place is noticed.
        for (uint32_t at : {0x14u, 0x18u, 0x110u, 0x124u, 0x16Cu}) wr32(p1_machine + at, 0x5000 + at);
        wr32(p1 + 0x3F8, p1_machine);
        wr32(kPlayer, p1);
        // Player 1's state: his hero table with a number, a string and a table.
        p1_table = table({{"speed", kNumber, 0x40A00000}, {"skin", kString, 0x1234}, {"inner", kTable, 0x99}});
        p1_state = state(table({{"playerHeroAxe", kTable, p1_table}}), 4);
        wr32(p1_state + 0x18, 0xC0DE0018);
        wr32(p1_state + 0x1C, 0xC0DE001C);
        wr32(kState, p1_state);
        wr32(kSelf, 0x0ABC0000);
        wr8(kArenaOn, 0);
        wr32(kArenaNext, 0x11112222);
        wr32(kArenaBlock, 0x33334444);
        // His state: a digit variant, a "create" table and a free node.
        his_values = table({{"speed", kNumber, 0}, {"skin", kNil, 0}});
        his_state = state(table({{"createHero3Bow", kTable, 0x77}, {"enemyHero2Bow", kTable, his_values},
                                 {"fooHeroBow", kTable, 0x66}, {nullptr, kNil, 0}}),
                          4);
        folder_ = std::make_unique<TempDir>("file_machine_test");
        // The path mapping must point into the new folder before the level is named and its script
        // is written there, because the build finds the script through both.
        xbox_path_reset_for_tests();
        xbox_path_init((folder_->path() / "game").string().c_str(), (folder_->path() / "save").string().c_str());
        hero_script_reset_for_tests();
        std::snprintf(s_level_xp, sizeof s_level_xp, "%s", "\\Device\\CdRom0\\worlds\\04HOLLI1.bfi");
        script_level(Bytes(4096, 0x5A));
        load = std::make_unique<FakeFn>(0x0009E190, 0);
        // Reads his_state when the call is made, so a test can put another state in its place
        // after SetUp.
        load->args(1).body([this](const FakeCall&) { g_eax = his_state; });
        ctor = std::make_unique<FakeFn>(0x000525F0, 0);
        lookup = std::make_unique<FakeFn>(0x0009F420, 0);
        // Behaves like a push: a tag and a value of 4 bytes each go to the top of the stack, and
        // the top moves on by 8. The caller has to take the top back afterwards.
        lookup->args(2).body([this](const FakeCall& c) {
            const uint32_t s = c.arg(0), top = rd32(s);
            wr32(top, kTable);
            wr32(top + 4, his_values);
            wr32(s, top + 8);
        });
        pool = std::make_unique<FakeFn>(0x000E6B50, 0);
        pool->args(1).body([this](const FakeCall&) { g_eax = guest_ram(0x100); });
        event = std::make_unique<FakeFn>(0x0009E9D0, 0);
        // The build restores these words before it returns, so this call is the chance to see what
        // was in place during it.
        event->args(3).body([this](const FakeCall&) {
            state_at_event = rd32(kState);
            control_at_event = rd32(kArenaBlock);
            heap_at_event = rd32(kArenaNext);
        });
    }
    void TearDown() override {
        // The level name, the script copy and the path mapping are global and refer to the folder,
        // so they are cleared before the folder goes.
        s_level_xp[0] = 0;
        hero_script_reset_for_tests();
        xbox_path_reset_for_tests();
        folder_.reset();
        CoopTest::TearDown();
    }
    // The level's Borrik variant with `image` and his machine's name after it
    // as its script.
    void script_level(Bytes image) const {
        const char* marker = "createBorrikAnimMachine";
        image.insert(image.end(), marker, marker + std::strlen(marker));
        // Rounds the size up to a multiple of 16. The default 4096 bytes plus the 23 of the name
        // make 4119, padded to 4128.
        image.resize((image.size() + 15) / 16 * 16);
        PackBuilder().add(400, 0, image).write(folder_->path() / "game" / "worlds" / "04HOLLI1.bfg");
    }
    // The copy of the script image the machine was loaded from.
    static uint32_t image_copy() { return hero_script_mem[0]; }
    uint32_t text(const char* s) {
        const uint32_t at = guest_ram(0x40);
        for (uint32_t k = 0; s[k]; k++) wr8(at + k, static_cast<uint8_t>(s[k]));
        return at;
    }
    // A script string object: the length at +8 and the characters from +0x14. The address returned
    // is that of the object, which is what a node's key holds; the characters lie 0x14 further on.
    uint32_t string(const char* s) {
        const uint32_t at = guest_ram(0x60);
        uint32_t k = 0;
        for (; s[k]; k++) wr8(at + 0x14 + k, static_cast<uint8_t>(s[k]));
        wr32(at + 8, k);
        return at;
    }
    // A null key makes the node a free one, with a nil key tag.
    struct entry {
        const char* key;
        int32_t type;
        uint32_t value;
    };
    // Nodes are 20 bytes: key tag, key, value tag and value at +0, +4, +8 and +12. The table
    // itself holds the node array at +0 and the node count at +8. Entries stay in the order given,
    // so node_value can find them by position, and extra_free adds empty nodes at the end.
    uint32_t table(std::initializer_list<entry> entries, uint32_t extra_free = 0) {
        const uint32_t count = static_cast<uint32_t>(entries.size()) + extra_free;
        const uint32_t nodes = guest_ram(20 * count), t = guest_ram(24);
        uint32_t n = nodes;
        for (const entry& e : entries) {
            wr32(n, e.key ? kString : kNil);
            wr32(n + 4, e.key ? string(e.key) : 0);
            wr32(n + 8, static_cast<uint32_t>(e.type));
            wr32(n + 12, e.value);
            n += 20;
        }
        for (uint32_t k = 0; k < extra_free; k++, n += 20) wr32(n, kNil), wr32(n + 8, kNil);
        wr32(t, nodes);
        wr32(t + 8, count);
        return t;
    }
    // The word at +0 is the stack's top, which starts at the stack's first slot. The string
    // buckets are counted at +0x2C and stored at +0x34, and the globals table is at +0x38.
    uint32_t state(uint32_t globals, uint32_t size) {
        const uint32_t s = guest_ram(0x100);
        const uint32_t stack = guest_ram(0x100);
        wr32(s, stack);
        wr32(s + 0x2C, size);
        wr32(s + 0x34, guest_ram(4 * size));
        wr32(s + 0x38, globals);
        return s;
    }
    uint32_t node_value(uint32_t t, uint32_t k) { return rd32(rd32(t) + 20 * k + 12); }
    // The block handed over with event 7 starts at 17552, which leaves it the last 64 bytes of the
    // machine.
    static constexpr uint32_t kMachineBytes = 17616;
    uint32_t spare = 0, p1 = 0, p1_machine = 0, p1_table = 0, p1_state = 0, his_values = 0, his_state = 0;
    uint32_t state_at_event = 0, control_at_event = 0, heap_at_event = 0;
    std::unique_ptr<FakeFn> load, ctor, lookup, pool, event;
    std::unique_ptr<TempDir> folder_;
};

TEST_F(CoopFileMachine, TheDigitVariantGetsPlayerOnesValuesUnlessStrict) {
    for (const bool strict : {false, true}) {
        if (strict) {
            // The strict round needs a fresh fixture: the first round has already filled
            // his_values, and the slot keeps the machine it was given.
            TearDown();
            SetUp();
            set_switch("MK_COOP_FMSTRICT", "1");
        }
        LogLines log;
        const uint32_t m = coop_machine_from_file("borrik");
        ASSERT_NE(m, 0u);
        EXPECT_EQ(m, coop_fm_x[0]);
        EXPECT_EQ(coop_fm_lx[0], his_state);
        EXPECT_EQ(node_value(his_values, 0), strict ? 0u : 0x40A00000u);
        EXPECT_EQ(rd32(rd32(his_values) + 20 + 8), strict ? uint32_t(kNil) : uint32_t(kString));
        EXPECT_EQ(log.has("[COOP2] his variant's hero table 'enemyHero2Bow' for 'playerHeroAxe'\n"), !strict);
        // A negative number in this line is a reason, not a count: -2 here means no hero table was
        // accepted.
        EXPECT_TRUE(log.has(strict ? "'playerHeroAxe' in his script state: -2 fields"
                                   : "'playerHeroAxe' in his script state: 2 fields"))
            << log.text();
        // Strict: nothing bound, nothing looked up.
        EXPECT_EQ(lookup->count(), strict ? 0u : 1u);
    }
}

TEST_F(CoopFileMachine, TheExactSuffixWinsAndTheNameIsBoundInHisGlobals) {
    const uint32_t exact = table({{"speed", kNumber, 0}});
    // Both tables would serve, and the digit variant comes first, so only the preference for an
    // exact HeroAxe suffix can pick the second. The two free nodes leave room to bind the name.
    his_state = state(table({{"enemyHero2Bow", kTable, his_values}, {"enemyHeroAxe", kTable, exact}}, 2), 4);
    lookup->body([&](const FakeCall& c) {
        const uint32_t s = c.arg(0), top = rd32(s);
        wr32(top, kTable);
        wr32(s, top + 8);
    });
    // Taken before the build, to compare with the top after the looked-up value has been popped.
    const uint32_t top = rd32(his_state);
    coop_machine_from_file("borrik");
    EXPECT_EQ(rd32(his_state), top);
    EXPECT_EQ(node_value(exact, 0), 0x40A00000u);
    EXPECT_EQ(node_value(his_values, 0), 0u);
    // The name looked up as text, bound in a free node to his table, with the
    // state's top back where it was.
    ASSERT_EQ(lookup->count(), 1u);
    const uint32_t name = lookup->calls[0].arg(1);
    EXPECT_EQ(lookup->calls[0].arg(0), his_state);
    char got[16] = {};
    // The name is 13 characters long; the zeroed rest of the buffer ends the string for the
    // comparison.
    for (uint32_t k = 0; k < 13; k++) got[k] = static_cast<char>(rd8(name + k));
    EXPECT_STREQ(got, "playerHeroAxe");
    uint32_t bound = 0;
    const uint32_t nodes = rd32(rd32(his_state + 0x38));
    // The lookup was given the characters, but a node's key points to the string object 0x14
    // before them.
    for (uint32_t k = 0; k < 4; k++)
        if (rd32(nodes + 20 * k + 4) == name - 0x14) bound = nodes + 20 * k;
    ASSERT_NE(bound, 0u);
    EXPECT_EQ(rd32(bound + 8), uint32_t(kTable));
    EXPECT_EQ(rd32(bound + 12), exact);
    // The string: the game's hash and linked at the head of its bucket.
    uint32_t h = 0;
    // Each character adds itself and the hash shifted left by its low three bits. After 'p' (112)
    // the hash is 112; 'l' is 108 with low bits 4, so it becomes 112 + 108 + (112 << 4) = 2012.
    for (const char c : std::string("playerHeroAxe")) h = h + static_cast<uint8_t>(c) + (h << (c & 7));
    EXPECT_EQ(rd32(name - 0x14), h);
    // With four buckets the index is the hash masked by 3.
    EXPECT_EQ(rd32(rd32(his_state + 0x34) + 4 * (h & 3)), name - 0x14);
}

TEST_F(CoopFileMachine, ABuildPutsTheStateSelfAndPoolBack) {
    const uint32_t m = coop_machine_from_file("borrik");
    ASSERT_NE(m, 0u);
    EXPECT_EQ(rd32(kState), p1_state);
    EXPECT_EQ(rd32(kSelf), 0x0ABC0000u);
    EXPECT_EQ(rd8(kArenaOn), 0u);
    EXPECT_EQ(rd32(kArenaNext), 0x11112222u);
    EXPECT_EQ(rd32(kArenaBlock), 0x33334444u);
    // Meanwhile the pool served from the slot's heap, started afresh.
    EXPECT_EQ(rd32(control_at_event + 4), heap_at_event);
    EXPECT_GT(rd32(control_at_event), 0u);
    // Built on the slot's block, seeded from player 1's machine and state.
    ASSERT_EQ(ctor->count(), 1u);
    EXPECT_EQ(ctor->calls[0].ecx, m);
    EXPECT_EQ(load->calls[0].arg(0), image_copy());
    EXPECT_NE(image_copy(), 0u);
    EXPECT_EQ(load->calls[0].ra, 0x000D19A2u);
    // Two words of the state itself are carried over from player 1's state, apart from the hero
    // table's fields.
    EXPECT_EQ(rd32(his_state + 0x18), 0xC0DE0018u);
    EXPECT_EQ(rd32(his_state + 0x1C), 0xC0DE001Cu);
    for (uint32_t at : {0x14u, 0x18u, 0x110u, 0x124u, 0x16Cu}) EXPECT_EQ(rd32(m + at), 0x5000 + at) << at;
    // Event 7 with the block at machine + 17552, his state current.
    ASSERT_EQ(event->count(), 1u);
    EXPECT_EQ(event->calls[0].arg(0), m);
    EXPECT_EQ(event->calls[0].arg(1), 7u);
    EXPECT_EQ(event->calls[0].arg(2), m + 17552);
    EXPECT_EQ(state_at_event, his_state);
}

TEST_F(CoopFileMachine, NothingIsBuiltWithoutSwitchMachineOrImage) {
    const struct {
        const char* what;
        bool off, no_machine, no_image;
    } cases[] = {{"the switch", true, false, false}, {"player 1 without a machine", false, true, false},
                 {"no image", false, false, true}};
    for (const auto& c : cases) {
        // Each case starts from a fresh fixture, so neither a machine kept for the slot nor an
        // earlier load call can hide the result. The last SetUp is matched by the TearDown the
        // framework runs.
        TearDown();
        SetUp();
        if (c.off) set_switch("MK_COOP_NOFILEMACHINE", "1");
        if (c.no_machine) wr32(p1 + 0x3F8, 0);
        if (c.no_image) s_level_xp[0] = 0;
        EXPECT_EQ(coop_machine_from_file("borrik"), 0u) << c.what;
        // The refusal comes before the load, so no state has been created that would need cleaning
        // up.
        EXPECT_EQ(load->count(), 0u) << c.what;
    }
}

TEST_F(CoopFileMachine, UnusableTablesAreRefusedAndNothingOutsideIsWritten) {
    const struct {
        const char* what;
        uint32_t size, nodes;
        // Only the name binding is refused; the machine is still built. A count of 1 << 28 buckets
        // would need 1 GiB of pointers, far past the planted array. Three buckets pass although 3
        // is no power of two, since a hash masked by size - 1 cannot exceed the last index.
        bool refused;
    } cases[] = {
        {"no buckets", 0, 4, true},
        {"no nodes", 4, 0, true},
        {"buckets past mapped memory", 1u << 28, 4, true},
        {"three buckets", 3, 4, false},
    };
    for (const auto& c : cases) {
        TearDown();
        SetUp();
        wr32(his_state + 0x2C, c.size);
        wr32(rd32(his_state + 0x38) + 8, c.nodes);
        // The fourth global, planted with a nil key, is the only node that can take the name.
        const uint32_t free_node = rd32(rd32(his_state + 0x38)) + 3 * 20;
        // Taken after the counts are altered, so the test's own writes do not show up as changes.
        GuestSnapshot before;
        LogLines log;
        ASSERT_NE(coop_machine_from_file("borrik"), 0u) << c.what;
        EXPECT_EQ(log.has("[COOP2] his script state's tables are not usable (size " + std::to_string(c.size) +
                          ", nodes " + std::to_string(c.nodes) + ")\n"),
                  c.refused)
            << c.what;
        EXPECT_EQ(log.has("in his script state: -3 fields"), c.refused) << c.what;
        const uint32_t buckets = rd32(his_state + 0x34);
        if (c.refused) {
            // Only the slot's blocks, the script's copy, the state's words it
            // is given and the copied values changed.
            const uint32_t m = coop_fm_x[0];
            // The state, self and pool words are not in this list because the build puts their old
            // values back, which leaves no difference to find. The last range covers the two
            // 20-byte nodes of his_values.
            EXPECT_EQ(before.changes({{m, m + 17616},
                                      {image_copy(), image_copy() + hero_script_cap[0]},
                                      {control_at_event, control_at_event + 16},
                                      {heap_at_event, heap_at_event + 0x100000},
                                      {g_esp - 0x1000, g_esp},
                                      {his_state + 0x18, his_state + 0x20},
                                      {rd32(his_values) , rd32(his_values) + 40}}),
                      "")
                << c.what;
        } else {
            // Size 3 masks to buckets 0..2; the name went into the free node.
            EXPECT_EQ(rd32(free_node), uint32_t(kString)) << c.what;
            uint32_t linked = 0;
            for (uint32_t k = 0; k < 3; k++) linked += rd32(buckets + 4 * k) != 0;
            EXPECT_EQ(linked, 1u);
            // The array was planted with four buckets, so the fourth serves as a guard just past
            // the three the state now claims.
            EXPECT_EQ(rd32(buckets + 12), 0u);
        }
    }
}

TEST_F(CoopFileMachine, TheKeysSwitchListsHeroTablesAndBothTables) {
    set_switch("MK_COOP_FMKEYS", "1");
    LogLines log;
    coop_machine_from_file("borrik");
    EXPECT_TRUE(log.has("[FMKEYS] his hero-like tables: createHero3Bow enemyHero2Bow fooHeroBow\n")) << log.text();
    // A table value is printed as its type tag in angle brackets, so inner appears as <4>.
    EXPECT_TRUE(log.has("[FMKEYS] player 1's 'playerHeroAxe': speed=5 skin='' inner=<4>\n")) << log.text();
    // His table is listed after the copy: speed was planted as 0 and already reads 5.
    EXPECT_TRUE(log.has("[FMKEYS] his 'enemyHero2Bow': speed=5 skin=''\n")) << log.text();
}

TEST_F(CoopFileMachine, BuiltFromAPlantedImageThroughTheRealLoadAndLookup) {
    // Dropping these fakes lets the real functions run on the planted image. The pool and the
    // event stay faked.
    load.reset();
    lookup.reset();
    ctor.reset();
    ScriptImageBuilder b(64, 8, 8);
    const Ref values = b.table(4);
    // Speed is the only field this table has in common with player 1's, so one field is copied
    // instead of two.
    b.set_node(values, 0, Value::string(b.string("speed")), Value::number(0.0f));
    b.set_node(b.globals(), 0, Value::string(b.string("enemyHeroAxe")), Value::table(values));
    b.set_node(b.globals(), 1, Value::string(b.string("other")), Value::number(1.0f));
    // Built in guest memory, then taken into the level's script: the machine
    // loads from the copy, delta bytes on.
    const uint32_t header = guest_ram(0x4000);
    b.relocatable(header);
    Bytes image(b.relocatable_bytes());
    vavodo_copy_out(image.data(), header, static_cast<uint32_t>(image.size()));
    // Replaces the script SetUp wrote. This has to happen before the build, which makes its copy
    // from the file.
    script_level(image);
    LogLines log;
    const uint32_t m = coop_machine_from_file("borrik");
    ASSERT_NE(m, 0u);
    // Addresses the builder reports refer to the image at header. Adding this distance gives the
    // same place in the copy, where the load has moved the pointers.
    const uint32_t delta = image_copy() - header;
    EXPECT_EQ(coop_fm_lx[0], b.base() + delta);
    EXPECT_TRUE(log.has("[COOP2] 'playerHeroAxe' in his script state: 1 fields from player 1's table\n")) << log.text();
    EXPECT_EQ(rd32(b.at(b.node(values, 0)) + delta + 12), 0x40A00000u);
    EXPECT_EQ(rd32(b.base() + delta), b.at(b.stack()) + delta);  // the looked-up value popped
    ASSERT_EQ(event->count(), 1u);
    EXPECT_EQ(event->calls[0].arg(2), m + 17552);
    EXPECT_EQ(rd32(kState), p1_state);
}

TEST_F(CoopFileMachine, AMachineBlockAtTheWindowsFirstByteIsAskedForAgain) {
    // The window's cursor back at its base with everything above its first
    // 20 KB kept, so the first block asked for is the window's first byte
    // (the runtime keeps that page back; nothing of this test lies there).
    // The script's copy is made first, so that the machine block is the
    // first one asked for.
    uint32_t size = 0;
    ASSERT_NE(mk_heroes_hero_script("borrik", &size), 0u);
    const uint32_t used = xbox_ContiguousAllocatedBytes();
    ASSERT_GT(used, 0x5000u);
    // The first machine block will lie over these 20 KB, so their bytes are saved here and written
    // back after the build.
    std::vector<uint8_t> low(0x5000);
    for (uint32_t k = 0; k < 0x5000; k++) low[k] = rd8(0x80000000u + k);
    xbox_ContiguousSetAllocatedBytes(0);
    // Leaves 0x5000 bytes, 20480, free at the base. The 17616-byte machine fits there once, and
    // the 2864 bytes left over cannot hold a second, so the next block has to come from past the
    // reserved range.
    ASSERT_EQ(xbox_ContiguousReserveRange(0x80005000, used - 0x5000), 1);
    const uint32_t m = coop_machine_from_file("borrik");
    // Restored before the first assertion, since a failing ASSERT leaves the test at once.
    for (uint32_t k = 0; k < 0x5000; k++) wr8(0x80000000u + k, low[k]);
    ASSERT_NE(m, 0u);
    EXPECT_EQ(m, 0x80000000u + used) << "the second block, past everything kept";
    // The constructor ran once, on the second block; nothing was built at the window's first byte.
    ASSERT_EQ(ctor->count(), 1u);
    EXPECT_EQ(ctor->calls[0].ecx, m);
    ASSERT_EQ(event->count(), 1u);
    EXPECT_EQ(event->calls[0].arg(2), m + 17552);
    EXPECT_EQ(coop_machine_from_file("borrik"), m) << "kept for the slot";
}

}  // namespace VAVODO_TEST_FILE
