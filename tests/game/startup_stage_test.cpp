// The planted game's first stage: the real entry point, process
// initialisation, the three initialiser tables and the game thread up to the
// entry of the game's main function, where the stores of every built static
// initialiser are compared with their formulas on the planted constants.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "game/game_run.h"
#include "game/initialiser_checks.h"
#include "game/planted_game.h"
#include "runtime/checked_calls.h"
#include "runtime/guest_memory.h"
#include "runtime/supported_release.h"
#include "support/import_slots.h"
#include "support/initialiser_code.h"


namespace VAVODO_TEST_FILE {
using namespace vavodo_game_test;

constexpr uint32_t kMain = 0x000DFE40;
constexpr uint32_t kMainCall = 0x000FB70A;  // the game thread start's call of main
constexpr uint32_t kHeapHandle = 0x008D91D0;
// What the entry point makes of the image's TLS directory (a 19-byte
// template and 0x21 bytes of zero fill): each thread's TLS data size,
// (0x21 + 19 + 15) rounded down to 16 with bit 2 set, and the index, the
// size divided by -4.
constexpr uint32_t kTlsSize = 0x008D91E0, kTlsIndex = 0x008D69B8;
constexpr uint32_t kTlsSizeValue = 0x44, kTlsIndexValue = 0xFFFFFFEF;

// At main's entry: main called as the game thread start calls it, the
// process heap made, every planted initialiser's own body run from the
// third table's walk, and each store as its formula gives it.
void inspect_at_main(const PlantedGame& game, const vavodo_test::FakeCall& call, Findings& found) {
    if (call.ra != kMainCall) found.fail("main entered from " + hex(call.ra) + ", not " + hex(kMainCall));
    for (size_t i = 0; i < 3; i++)
        if (call.arg(i) != 0) found.fail("main's argument " + std::to_string(i) + " is " + hex(call.arg(i)));
    if (rd32(kHeapHandle) == 0) found.fail("no process heap at main's entry");
    if (rd32(kTlsSize) != kTlsSizeValue) found.fail("the TLS data size is " + hex(rd32(kTlsSize)));
    if (rd32(kTlsIndex) != kTlsIndexValue) found.fail("the TLS index is " + hex(rd32(kTlsIndex)));

    const vavodo_call_pair* pairs = nullptr;
    const size_t count = vavodo_call_pairs(&pairs);

    // The start-up's steps, each run by its own body, in this order: the
    // game thread's creation from the entry point, then on that thread the
    // kernel fix-up, process initialisation and the two table walks.
    struct Step {
        uint32_t return_address, callee;
        const char* what;
    };
    const Step steps[] = {
        {0x000FB776, 0x000F9F56, "the game thread's creation"},
        {0x000FB6AE, 0x000FEE2C, "the kernel fix-up"},
        {0x000FB6B3, 0x000FE45D, "process initialisation"},
        {0x000FB6FA, 0x000FEE03, "the first table's walk"},
        {0x000FB6FF, 0x000FEDAB, "the second and third tables' walk"},
    };
    size_t last = 0;
    for (const Step& step : steps) {
        size_t at = 0;
        while (at < count && !(pairs[at].return_address == step.return_address && pairs[at].callee == step.callee))
            at++;
        if (at == count || !pairs[at].body_ran)
            found.fail(std::string(step.what) + " did not run");
        else if (at < last)
            found.fail(std::string(step.what) + " ran out of order");
        else
            last = at;
    }

    std::set<uint32_t> ran;
    for (size_t i = 0; i < count; i++)
        if (pairs[i].return_address == PlantedGame::kThirdTableCall && pairs[i].body_ran) ran.insert(pairs[i].callee);
    for (uint32_t initialiser : game.initialisers())
        if (!ran.count(initialiser)) found.fail("the static initialiser sub_" + hex(initialiser).substr(2) + " did not run");

    for (const ExpectedWord& e : initialiser_expectations(game)) {
        const uint32_t want = (game.word(e.at) & ~e.mask) | (e.bits & e.mask);
        const uint32_t got = rd32(e.at);
        if (got != want)
            found.fail("sub_" + hex(e.initialiser).substr(2) + ": " + hex(e.at) + " holds " + hex(got) + ", not " +
                       hex(want));
    }
}

TEST(PlantedGameStartup, RunsFromTheEntryPointThroughEveryInitialiserToMain) {
    const PlantedGame game;
    ASSERT_FALSE(game.initialisers().empty()) << "the list of static initialisers was not read";
    GameRun run(game);
    const RunOutcome out = run.run_to(
        {kMain, 3, [&](const vavodo_test::FakeCall& call, Findings& found) { inspect_at_main(game, call, found); }});
    EXPECT_TRUE(out.clean()) << out.report();

    // The image's table is filled out to the slots the game calls through.
    const size_t laid_out = std::max<size_t>(vavodo_test::ImportSlotTable::guest_libraries().ordinals().size(),
                                             supported_release::kImportSlotsUsed);
    const std::string slots = std::to_string(laid_out);
    const std::string bound = "Kernel thunk bridge: " + slots + "/" + slots + " resolved (" + slots + " bridged, 0 stub)";
    for (const std::string& line : {bound, std::string("\nStarting game...\n")})
        EXPECT_NE(out.log.find(line), std::string::npos) << line << "\n" << out.report();

    // The title's data drives, made by process initialisation.
    for (const char* drive : {"TDATA", "UDATA"})
        EXPECT_TRUE(std::filesystem::is_directory(run.folder() / "saves" / drive / "4D530064")) << drive;

    // What the image leaves open and the run reached: told, not failed.
    for (const std::string& gap : out.found.gaps) printf("[GAP] %s\n", gap.c_str());
}

// The groups the translation lacks, assembled from the family's forms into
// the image and listed in the third table in address order: the start-up
// derives them from those bytes, runs them in the table's order beside the
// translated ones, and every destination holds what its formula gives.
TEST(PlantedGameStartup, DerivesThePlantedGroupsFromTheImagesBytes) {
    constexpr uint32_t kGroupOffsets[8] = {0x00, 0x10, 0x30, 0x50, 0x60, 0x80, 0xA0, 0xC0};
    PlantedGame game;
    vavodo_test::InitialiserCode code;
    std::set<uint32_t> walk(game.initialisers().begin(), game.initialisers().end());
    const size_t translated = walk.size();
    for (const PlantedGroup& g : planted_derived_groups()) {
        code.group(g.first, g.pair, g.dests);
        for (uint32_t off : kGroupOffsets) walk.insert(g.first + off);
        // Odd operands for the pairs the image planted no value in.
        for (uint32_t at : {g.pair, g.pair + 4})
            if (game.word(at) == 0) {
                const float odd = 1.3f + static_cast<float>(at % 61) / 32.0f;
                uint32_t w;
                memcpy(&w, &odd, 4);
                game.plant(at, w);
            }
    }
    const std::vector<uint8_t>& bytes = code.bytes();
    for (uint32_t off = 0; off < bytes.size(); off += 4) {
        uint32_t w;
        memcpy(&w, bytes.data() + off, 4);
        if (w != 0xCCCCCCCCu) game.plant(vavodo_test::InitialiserCode::kStart + off, w);
    }
    uint32_t slot = 0x0018B6F0;
    for (uint32_t initialiser : walk) {
        game.plant(slot, initialiser);
        slot += 4;
    }
    const size_t derived = walk.size() - translated;
    ASSERT_EQ(derived, 18u);  // 8 + 7 + 3 of the groups' 24

    GameRun run(game);
    const RunOutcome out = run.run_to(
        {kMain, 3, [&](const vavodo_test::FakeCall& call, Findings& found) { inspect_at_main(game, call, found); }});
    EXPECT_TRUE(out.clean()) << out.report();
    const std::string line = "[BOOT] " + std::to_string(walk.size()) + " static initialisers: " +
                             std::to_string(translated) + " translated, " + std::to_string(derived) +
                             " derived from the image, none without a translation\n";
    EXPECT_NE(out.log.find(line), std::string::npos) << line << "\n" << out.report();
    EXPECT_EQ(out.log.find("the image's bytes give other stores"), std::string::npos) << out.report();
}

// Each initialiser's checks depend on its planted constants: an image whose
// constants were left at zero would pass formulas such as 0 + 0.
TEST(PlantedGameStartup, PlantsEveryOperandOddAndEveryInitialiserInTheThirdTable) {
    const PlantedGame game;
    std::set<uint32_t> values;
    std::vector<uint32_t> operands = static_initialiser_operands();
    operands.insert(operands.end(), game_start_operands().begin(), game_start_operands().end());
    for (uint32_t at : operands) {
        const float v = game.value(at);
        EXPECT_TRUE(v != 0.0f && v != 1.0f && v != 0.5f) << hex(at) << " planted " << v;
        values.insert(game.word(at));
    }
    EXPECT_GT(values.size(), operands.size() * 9 / 10) << "operands too alike";

    EXPECT_EQ(game.initialisers(), known_static_initialisers());
    for (size_t i = 1; i < game.initialisers().size(); i++)
        EXPECT_LT(game.initialisers()[i - 1], game.initialisers()[i]) << "slot order is not address order";
    for (size_t i = 0; i < game.initialisers().size(); i++)
        EXPECT_EQ(game.word(0x0018B6F0 + 4 * static_cast<uint32_t>(i)), game.initialisers()[i]);
}

// A stop point past the first entry: the earlier entries run the routine
// itself. The constructing initialisers hand their exit-time thunks to the
// guest C runtime's atexit in the initialisers' order, twelve in all before
// main.
TEST(PlantedGameStartup, StopsAtTheNthEntryOfARoutineAfterRunningTheEarlierOnes) {
    constexpr uint32_t kAtExit = 0x000FFECB;
    const PlantedGame game;
    GameRun run(game);
    for (const auto& [nth, thunk] : {std::pair{1u, 0x00114990u}, std::pair{7u, 0x00114A50u}, std::pair{12u, 0x00114AB0u}}) {
        const RunOutcome out = run.run_to({kAtExit, 1,
                                           [thunk = thunk](const vavodo_test::FakeCall& call, Findings& found) {
                                               if (call.arg(0) != thunk)
                                                   found.fail("registered " + hex(call.arg(0)) + ", not " + hex(thunk));
                                           },
                                           nth});
        EXPECT_TRUE(out.clean()) << "entry " << nth << "\n" << out.report();
    }
}

// Main's first steps, up to the timing start-up: the controller library
// started, the x87 precision set to 24 bits and the game's sine table built
// from the image's angle and step (angles accumulated in double precision,
// each sine and cosine rounded to single).
TEST(PlantedGameStartup, MainSetsThePrecisionAndBuildsTheSineTableBeforeTheTimingStartUp) {
    constexpr uint32_t kTimingStartUp = 0x000E3240, kTable = 0x008D2978, kPairs = 512;
    constexpr uint32_t kFoundControl = 0x008D2970, kSetControl = 0x008D3978, kBuilt = 0x008D397A;
    const PlantedGame game;
    GameRun run(game);
    const RunOutcome out = run.run_to({kTimingStartUp, 0, [&](const vavodo_test::FakeCall& call, Findings& found) {
        if (call.ra != 0x000F1112) found.fail("the timing start-up entered from " + hex(call.ra));
        const uint16_t control = rd16(kFoundControl);
        if (rd16(kSetControl) != (control & ~0x300u)) found.fail("the control word set is " + hex(rd16(kSetControl)));
        if (rd8(kBuilt) != 1) found.fail("the sine table is not marked built");
        const double step = static_cast<double>(game.value(0x00184BA0)) * game.value(0x00184BA8);
        double angle = game.value(0x0018AC58);
        for (uint32_t k = 0; k < kPairs; k++, angle += step) {
            const float s = static_cast<float>(std::sin(angle)), c = static_cast<float>(std::cos(angle));
            if (rdf(kTable + 8 * k) != s || rdf(kTable + 8 * k + 4) != c) {
                found.fail("sine table pair " + std::to_string(k) + " holds " + std::to_string(rdf(kTable + 8 * k)) +
                           ", " + std::to_string(rdf(kTable + 8 * k + 4)) + ", not " + std::to_string(s) + ", " +
                           std::to_string(c));
                break;
            }
        }
    }});
    EXPECT_TRUE(out.clean()) << out.report();
}

}  // namespace
