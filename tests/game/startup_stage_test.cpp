// The planted game's first stage: the real entry point, process
// initialisation, the three initialiser tables and the game thread up to the
// entry of the game's main function, where the stores of every built static
// initialiser are compared with their formulas on the planted constants.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>

#include "game/game_run.h"
#include "game/initialiser_checks.h"
#include "game/planted_game.h"
#include "runtime/checked_calls.h"
#include "runtime/guest_memory.h"
#include "support/import_slots.h"

using namespace vavodo_game_test;

namespace {

constexpr uint32_t kMain = 0x000DFE40;
constexpr uint32_t kMainCall = 0x000FB70A;  // the game thread start's call of main
constexpr uint32_t kHeapHandle = 0x008D91D0;

std::string hex(uint32_t v) {
    char text[16];
    snprintf(text, sizeof text, "0x%08X", v);
    return text;
}

// At main's entry: main called as the game thread start calls it, the
// process heap made, every planted initialiser's own body run from the
// third table's walk, and each store as its formula gives it.
void inspect_at_main(const PlantedGame& game, const vavodo_test::FakeCall& call, Findings& found) {
    if (call.ra != kMainCall) found.fail("main entered from " + hex(call.ra) + ", not " + hex(kMainCall));
    for (size_t i = 0; i < 3; i++)
        if (call.arg(i) != 0) found.fail("main's argument " + std::to_string(i) + " is " + hex(call.arg(i)));
    if (rd32(kHeapHandle) == 0) found.fail("no process heap at main's entry");

    const vavodo_call_pair* pairs = nullptr;
    const size_t count = vavodo_call_pairs(&pairs);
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

    const std::string slots = std::to_string(vavodo_test::ImportSlotTable::guest_libraries().ordinals().size());
    const std::string bound = "Kernel thunk bridge: " + slots + "/" + slots + " resolved (" + slots + " bridged, 0 stub)";
    for (const std::string& line : {bound, std::string("\nStarting game...\n")})
        EXPECT_NE(out.log.find(line), std::string::npos) << line << "\n" << out.report();

    // What the image leaves open and the run reached: told, not failed.
    for (const std::string& gap : out.found.gaps) printf("[GAP] %s\n", gap.c_str());
}

// Each initialiser's checks depend on its planted constants: an image whose
// constants were left at zero would pass formulas such as 0 + 0.
TEST(PlantedGameStartup, PlantsEveryOperandOddAndEveryInitialiserInTheThirdTable) {
    const PlantedGame game;
    std::set<uint32_t> values;
    for (uint32_t at : static_initialiser_operands()) {
        const float v = game.value(at);
        EXPECT_TRUE(v != 0.0f && v != 1.0f && v != 0.5f) << hex(at) << " planted " << v;
        values.insert(game.word(at));
    }
    EXPECT_GT(values.size(), static_initialiser_operands().size() * 9 / 10) << "operands too alike";

    const std::vector<uint8_t> image = game.image();
    EXPECT_EQ(game.initialisers(), known_static_initialisers());
    for (size_t i = 1; i < game.initialisers().size(); i++)
        EXPECT_LT(game.initialisers()[i - 1], game.initialisers()[i]) << "slot order is not address order";
    for (size_t i = 0; i < game.initialisers().size(); i++)
        EXPECT_EQ(game.word(0x0018B6F0 + 4 * static_cast<uint32_t>(i)), game.initialisers()[i]);
}

}  // namespace
