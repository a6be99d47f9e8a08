// The planted game run twice alike, both runs at once: the same pad script,
// the lockstep clock and fixed 20 ms frames (the fast clock, on which no
// frame waits for the host's time, however loaded the machine, nor on the
// other run beside it). Every play frame's frame hash and,
// at the last frame, every character's and moving object's position, health
// and state must be the same in both runs: nothing of the host's time may
// reach the game's state.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "game/game_run.h"
#include "game/planted_game.h"
#include "game/scripted_pad.h"
#include "mods/coop/coop_state.h"
#include "runtime/env.h"
#include "runtime/guest_memory.h"

namespace VAVODO_TEST_FILE {
using namespace vavodo_game_test;

constexpr uint32_t kHeroUpdate = 0x000843F0;
// Under Wine half as many: the two runs of 3,000 frames took 23 s on 15
// loaded processors (1,500 took 16 s), and the Windows tier runs on two. They
// still cover the walk, the stick let go (the script's last push ends some
// 10.2 s, 510 frames, into the level) and 20 s of standing.
#ifdef _WIN32
constexpr uint32_t kPlayFrames = 1500;
#else
constexpr uint32_t kPlayFrames = 3000;
#endif
constexpr uint32_t kMovingObjects = 0x003C3474, kListNext = 0x0, kListObject = 0x4, kMostListed = 4096;
constexpr uint32_t kAnimMachines = 0x004105D0;
constexpr uint32_t kPosition = 0xF0, kHealth = 0x2FC, kState = 0x408, kClassTable = 0x0;
constexpr char kStateFile[] = "last_frame_objects.txt";

// On the play screen, after the new game's way there: the stick pushed
// forward for two seconds (each line holds it for 400 ms), let go, and
// pushed left for one more.
constexpr char kWalkScript[] =
    "lv_c00b+3000 LSU lv_c00b+3400 LSU lv_c00b+3800 LSU lv_c00b+4200 LSU lv_c00b+4600 LSU\n"
    "lv_c00b+9000 LSL lv_c00b+9400 LSL lv_c00b+9800 LSL\n";

// Beside the scripted pad's switches, taken away again after the two runs:
// the lockstep clock and the frame hash logged for every play frame.
class LockstepSwitches {
public:
    LockstepSwitches() {
        for (const char* name : kNames) mk_setenv(name, "1");
    }
    ~LockstepSwitches() {
        for (const char* name : kNames) mk_setenv(name, nullptr);
    }

private:
    static constexpr const char* kNames[] = {"MK_LOCKSTEP", "MK_SIMHASH", "MK_SIMHASH_ALL"};
};

std::string words_of(uint32_t object) {
    char line[160];
    snprintf(line, sizeof line, "%08X table %08X at %08X %08X %08X health %08X state %08X", object,
             rd32(object + kClassTable), rd32(object + kPosition), rd32(object + kPosition + 4),
             rd32(object + kPosition + 8), rd32(object + kHealth), rd32(object + kState));
    return line;
}

// At the last frame: every listed character, every object of the moving
// list and every animation machine, one line each, into the run's folder.
void write_objects(const std::filesystem::path& file, Findings& found) {
    std::ofstream out(file);
    for (int i = 0; i < coop_nchars && i < kCoopChars; i++) out << "character " << words_of(coop_chars[i]) << "\n";
    uint32_t n = 0;
    for (uint32_t e = rd32(kMovingObjects); e != 0 && n < kMostListed; e = rd32(e + kListNext), n++)
        out << "moving " << words_of(rd32(e + kListObject)) << "\n";
    if (n == kMostListed) found.fail("the moving-object list does not end");
    for (uint32_t k = 0; k < rd32(kAnimMachines) && k < kMostListed; k++)
        out << "machine " << words_of(rd32(kAnimMachines + 4 + 4 * k)) << "\n";
}

struct RunRecord {
    RunOutcome out;
    std::map<uint32_t, std::string> hashes;  // play frame -> its logged hash line
    std::string objects;
};

// What a run left: its hash lines and the last frame's objects.
RunRecord record_of(RunOutcome out) {
    RunRecord r;
    std::istringstream lines(out.log);
    for (std::string line; std::getline(lines, line);) {
        unsigned frame = 0, chars = 0, hash = 0, ms = 0;
        const size_t at = line.find("[SIMHASH] frame ");
        if (at != std::string::npos &&
            sscanf(line.c_str() + at, "[SIMHASH] frame %u game ms %u chars %u hash %x", &frame, &ms, &chars, &hash) == 4)
            r.hashes[frame] = line.substr(at);
    }
    std::ifstream in(out.folder / kStateFile);
    std::ostringstream all;
    all << in.rdbuf();
    r.objects = all.str();
    r.out = std::move(out);
    return r;
}

TEST(PlantedGameDeterminism, TwoLockstepRunsPlayAlike) {
    PlantedGame game;
    game.plant_named_units();
    // The hero walks on the script's stick for part of the run.
    game.plant_walking_hero();
    GameRun run(game);
    ScriptedPad pad(run.folder(), std::string(kNewGameScript) + kWalkScript);
    LockstepSwitches lockstep;
    // The two runs side by side, each in its own folder (folder() in its
    // child), where its last frame's objects are written.
    StopPoint stop{kHeroUpdate, 0, [file = run.folder() / kStateFile](const vavodo_test::FakeCall&, Findings& found) {
                       write_objects(file, found);
                   }};
    stop.nth = kPlayFrames;
    std::vector<RunOutcome> runs = run.run_side_by_side(stop, 2);
    const RunRecord first = record_of(std::move(runs[0]));
    const RunRecord second = record_of(std::move(runs[1]));
    ASSERT_TRUE(first.out.clean()) << first.out.report();
    ASSERT_TRUE(second.out.clean()) << second.out.report();

    // The hero's update runs once a play frame: the hash is logged for at
    // least as many, the hero among the characters hashed.
    ASSERT_GE(first.hashes.size(), kPlayFrames - 1);
    EXPECT_EQ(first.hashes.size(), second.hashes.size());
    EXPECT_EQ(first.hashes.begin()->second.find("chars 0 "), std::string::npos) << first.hashes.begin()->second;
    uint32_t differing = 0;
    for (const auto& [frame, line] : first.hashes) {
        const auto other = second.hashes.find(frame);
        if (other == second.hashes.end() || other->second != line) {
            if (differing++ == 0)
                ADD_FAILURE() << "play frame " << frame << " first differs:\n  " << line << "\n  "
                              << (other == second.hashes.end() ? std::string("(not logged)") : other->second);
        }
    }
    EXPECT_EQ(differing, 0u) << "play frames with differing hashes";
    EXPECT_NE(first.objects.find("character "), std::string::npos) << first.objects;
    EXPECT_EQ(first.objects, second.objects);
    for (const std::string& gap : first.out.found.gaps) printf("[GAP] %s\n", gap.c_str());
}

}  // namespace
