// The language lookups from the game and the render thread at once: the
// pack loads once, and the miss list and its file take every missing key
// exactly once, one key a line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "lang_pack_test.h"
#include "mods/menus/lang.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

using LangThreads = LangPackTest;

TEST_F(LangThreads, TwoThreadsMissingSharedKeysWriteEachKeyOnce) {
    miss_file();
    minimal_pack();
    pack_lines("text.txt", {"P:Known\tBekannt"});
    constexpr int kKeys = 2000, kShared = kKeys / 2;
    // Thread t looks up the shared keys and its own, in an order of its own.
    const auto keys_of = [](int t) {
        std::vector<std::string> keys;
        for (int i = 0; i < kShared; i++) keys.push_back("shared " + std::to_string(t ? kShared - 1 - i : i));
        for (int i = 0; i < kKeys - kShared; i++) keys.push_back("own " + std::to_string(t) + " " + std::to_string(i));
        return keys;
    };
    const auto run = [&](int t) {
        uint16_t out[64];
        for (const std::string& k : keys_of(t)) {
            if (t == 0) mk_tr(k.c_str());
            else mk_tr16(k.c_str(), out, 64);
            mk_trL("Known");  // a probe that is no miss
        }
    };
    std::thread game(run, 0), render(run, 1);
    game.join();
    render.join();
    std::set<std::string> want;
    for (int t = 0; t < 2; t++)
        for (const std::string& k : keys_of(t)) want.insert("P:" + k);
    const std::vector<std::string> lines = misses();
    EXPECT_EQ(lines.size(), want.size());
    EXPECT_EQ(std::set<std::string>(lines.begin(), lines.end()), want);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "L:Known"), 0);
}

}  // namespace VAVODO_TEST_FILE
}  // namespace vavodo_test
