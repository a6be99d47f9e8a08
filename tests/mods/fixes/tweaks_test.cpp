// The tweak lookup over MK_TWEAKS: the definitions, their values in guest
// memory, the lookup ignoring case and the start-up tweaks held back online
// after a level's results.
#include <string>
#include <vector>

#include "hero_hook_test.h"
#include "mods/fixes/tweaks.h"
#include "support/guest_call.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

constexpr uint32_t kStorage = 0x004B91F0, kScreenId = 0x004AD050;

class Tweaks : public HeroHookTest {
protected:
    void SetUp() override {
        HeroHookTest::SetUp();
        vavodo_fill(kStorage, 0xCC, 0x200);  // what the lookup does not write stays 0xCC
        names_ = guest_ram(0x1000);
    }
    // The lookup of `name` as the game makes it: the name's address its one
    // stack argument, removed by the caller.
    uint32_t lookup(const std::string& name) {
        vavodo_copy_in(names_, name.c_str(), static_cast<uint32_t>(name.size() + 1));
        return GuestCall(0x000E3AF0).args({names_}).pops(0).result(Result::Eax).run().eax;
    }
    static std::string text_at(uint32_t at) {
        std::string s;
        for (uint8_t c; (c = rd8(at)) != 0; at++) s += static_cast<char>(c);
        return s;
    }
    uint32_t names_ = 0;
};

// Each row: MK_TWEAKS (null: unset), the name asked, and where the value
// stands (0: not defined) with the integer or the text found there.
struct Case {
    const char* tweaks;
    const char* asked;
    uint32_t at;
    bool number;
    uint32_t value;
    const char* text;
};
const Case kCases[] = {
    {nullptr, "LEVEL", 0, false, 0, ""},
    {"", "LEVEL", 0, false, 0, ""},
    {"LEVEL=12", "LEVEL", kStorage, true, 12, ""},
    {"LEVEL=12a", "LEVEL", kStorage, false, 0, "12a"},
    {"LEVEL=0", "LEVEL", kStorage, true, 0, ""},
    {"Level=3", "lEVEL", kStorage, true, 3, ""},
    {"X=1;x=2", "X", kStorage, true, 1, ""},
    {"LEVEL=12", "LEVE", 0, false, 0, ""},
    {"LEVEL=12", "LEVEL1", 0, false, 0, ""},
    // The storage moves on by 4 for a number and by (length + 4) & ~3 for text.
    {"A=;B=5", "A", kStorage, false, 0, ""},
    {"A=;B=5", "B", kStorage + 4, true, 5, ""},
    {"A=abc;B=5", "B", kStorage + 4, true, 5, ""},
    {"A=abcd;B=5", "B", kStorage + 8, true, 5, ""},
    {"A=abcdefg;B=5", "B", kStorage + 8, true, 5, ""},
    {"A=abcdefgh;B=5", "B", kStorage + 12, true, 5, ""},
    {"A=-3;B=5", "A", kStorage, false, 0, "-3"},
    {"A=-3;B=5", "B", kStorage + 4, true, 5, ""},
    // Segments without "=" take no definition and no storage.
    {"NOEQ;;A=7", "A", kStorage, true, 7, ""},
    {"NOEQ;;A=7", "NOEQ", 0, false, 0, ""},
    {"A=1;", "A", kStorage, true, 1, ""},
    {"=4", "", kStorage, true, 4, ""},
    {"A=x=y", "A", kStorage, false, 0, "x=y"},
    // Digits-only values beyond 32 bits are held at the largest integer.
    {"LEVEL=2147483647", "LEVEL", kStorage, true, 2147483647u, ""},
    {"LEVEL=2147483648", "LEVEL", kStorage, true, 2147483647u, ""},
    {"LEVEL=99999999999", "LEVEL", kStorage, true, 2147483647u, ""},
    {"LEVEL=000000000000000000000000000007", "LEVEL", kStorage, true, 7, ""},
};

TEST_F(Tweaks, DefinitionsAndTheirValues) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.tweaks ? c.tweaks : "(unset)") + " / " + c.asked);
        tweaks_reset();
        vavodo_fill(kStorage, 0xCC, 0x200);
        set_switch("MK_TWEAKS", c.tweaks);
        EXPECT_EQ(lookup(c.asked), c.at);
        if (!c.at) continue;
        if (c.number) {
            EXPECT_EQ(rd32(c.at), c.value);
        } else {
            EXPECT_EQ(text_at(c.at), c.text);
            EXPECT_EQ(rd8(c.at + static_cast<uint32_t>(std::string(c.text).size()) + 1), 0xCC);  // no padding written
        }
    }
}

TEST_F(Tweaks, NamesAndValuesAreCutTo47Characters) {
    const std::string name(50, 'N'), value(50, 'v');
    set_switch("MK_TWEAKS", (name + "=" + value + ";B=" + std::string(60, '9')).c_str());
    EXPECT_EQ(lookup(name.substr(0, 47)), kStorage);
    EXPECT_EQ(text_at(kStorage), value.substr(0, 47));
    EXPECT_EQ(lookup(name), 0u);
    EXPECT_EQ(lookup(name.substr(0, 46)), 0u);
    // 47 characters of text take 48 bytes; the cut 60 digits saturate.
    EXPECT_EQ(lookup("B"), kStorage + 48);
    EXPECT_EQ(rd32(kStorage + 48), 2147483647u);
}

TEST_F(Tweaks, SixteenDefinitionsAtMost) {
    std::string all;
    for (int i = 0; i < 17; i++) all += "T" + std::to_string(i) + "=" + std::to_string(100 + i) + ";";
    set_switch("MK_TWEAKS", all.c_str());
    EXPECT_EQ(lookup("T0"), kStorage);
    EXPECT_EQ(lookup("T15"), kStorage + 60);
    EXPECT_EQ(rd32(kStorage + 60), 115u);
    EXPECT_EQ(lookup("T16"), 0u);
    EXPECT_EQ(rd32(kStorage + 64), 0xCCCCCCCCu);
}

TEST_F(Tweaks, ReadOnceAndANullNameAnswersNothing) {
    set_switch("MK_TWEAKS", "LEVEL=12");
    EXPECT_EQ(lookup("LEVEL"), kStorage);
    wr32(kStorage, 77);  // the game changed the value: it is not written again
    set_switch("MK_TWEAKS", "OTHER=1");
    EXPECT_EQ(lookup("LEVEL"), kStorage);
    EXPECT_EQ(lookup("OTHER"), 0u);
    EXPECT_EQ(rd32(kStorage), 77u);
    EXPECT_EQ(GuestCall(0x000E3AF0).args({0}).pops(0).result(Result::Eax).run().eax, 0u);
}

TEST_F(Tweaks, StartUpTweaksHeldBackOnlineAfterAPostLevelScreen) {
    set_switch("MK_TWEAKS", "LEVEL=5;SkipMainMenu=1;VOLUME=3");
    net_set_for_tests({.role = 1});
    for (const uint32_t screen : {6u, 8u, 11u}) {
        wr32(kScreenId, screen);
        EXPECT_EQ(lookup("LEVEL"), kStorage) << screen;
    }
    for (const uint32_t post : {7u, 9u, 10u}) {
        SCOPED_TRACE(post);
        tweaks_reset();
        wr32(kScreenId, post);
        EXPECT_EQ(lookup("level"), 0u);
        wr32(kScreenId, 6);  // the flag stays once set
        EXPECT_EQ(lookup("LEVEL"), 0u);
        EXPECT_EQ(lookup("SKIPMAINMENU"), 0u);
        EXPECT_EQ(lookup("VOLUME"), kStorage + 8);
        // Offline the values come back.
        net_set_for_tests({.role = 0});
        EXPECT_EQ(lookup("LEVEL"), kStorage);
        EXPECT_EQ(lookup("SkipMainMenu"), kStorage + 4);
        net_set_for_tests({.role = 1});
    }
    // A lookup without definitions still notes the post-level screen.
    tweaks_reset();
    set_switch("MK_TWEAKS", nullptr);
    wr32(kScreenId, 9);
    EXPECT_EQ(lookup("LEVEL"), 0u);
    set_switch("MK_TWEAKS", "LEVEL=5");
    wr32(kScreenId, 6);
    EXPECT_EQ(lookup("LEVEL"), 0u);  // still the first reading: no definitions
}

}  // namespace
