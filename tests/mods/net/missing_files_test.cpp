// Game files this machine lacks: which paths are shown (not movies, only
// under game_files), the log line from game_files on and the banner's text
// after it (the start-up's install: frame_pacing_modes_test).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/file_services.h"
#include "mods/net/missing_files.h"
#include "peer_fixture.h"
#include "support/log_lines.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Runs a table of paths through net_missing_file and compares the log text and the banner that
// each one leaves behind. The fixture puts one Peer's record in use before the test, and the cases
// share it. Each case clears the recorded banners and opens its own log capture first, so what it
// sees comes from its own path.
class MissingFiles : public PeerTest {
protected:
    Peer peer_;
    void SetUp() override {
        PeerTest::SetUp();
        peer_.use();
    }
};

TEST_F(MissingFiles, OneTableOfPaths) {
    // Longer than the 199 characters the banner keeps, so the cut shows: 300 go in and the first
    // 199 are expected after the bar.
    const std::string long_tail(300, 'z');
    const struct {
        const char* what;
        std::string path;
        const char* line;    // null: nothing logged
        std::string banner;  // "title|text"; empty: none
    } cases[] = {
        {"a movie under the FMV folder", "/games/mg/game_files/FMV/intro.xmv", nullptr, ""},
        {"a .bik movie", "C:\\mg\\game_files\\media\\attract.bik", nullptr, ""},
        {"a level file", "/home/p/mg/game_files/data/level1.dat",
         "[FILES] this machine is missing a game file: game_files/data/level1.dat\n",
         "MISSING GAME FILE in game_files:|data/level1.dat"},
        {"Windows separators", "D:\\mg\\game_files\\data\\level1.dat",
         "[FILES] this machine is missing a game file: game_files\\data\\level1.dat\n",
         "MISSING GAME FILE in game_files:|data\\level1.dat"},
        {"no game_files in the path", "/home/p/mg/saves/slot1.sav", nullptr, ""},
        {"FMV before game_files does not count", "/FMV/game_files/data/a.dat",
         "[FILES] this machine is missing a game file: game_files/data/a.dat\n",
         "MISSING GAME FILE in game_files:|data/a.dat"},
        {"the banner's text is cut at 199 characters", "/x/game_files/" + long_tail,
         nullptr, "MISSING GAME FILE in game_files:|" + long_tail.substr(0, 199)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        peer_game_log() = PeerGameLog{};
        LogLines log;
        net_missing_file(c.path.c_str());
        // A row with a null line and a banner, the long path, leaves the log unchecked. Null with
        // no banner demands an empty log.
        if (c.line) {
            EXPECT_EQ(log.text(), c.line);
        } else if (c.banner.empty()) {
            EXPECT_EQ(log.text(), "");
        }
        if (c.banner.empty()) {
            EXPECT_TRUE(peer_game_log().banners.empty());
        } else {
            // The assert ends the test here if there is no banner, because the next line reads
            // element 0.
            ASSERT_EQ(peer_game_log().banners.size(), 1u);
            EXPECT_EQ(peer_game_log().banners[0], c.banner);
        }
    }
    EXPECT_EQ(peer_.n->s_ban_until, 0u) << "not timed";
    // A null path has no expectation of its own: the call only has to return.
    net_missing_file(nullptr);
}

}  // namespace VAVODO_TEST_FILE
