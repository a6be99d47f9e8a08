// Voice sources, the hero-size buttons and the hit and sound diagnostics.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "heroes_test.h"
#include "input/pad_state.h"
#include "mods/fixes/game_words.h"
#include "mods/heroes/hero_voices.h"
#include "runtime/hook_word.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

using HeroVoices = HeroesTest;

// Checks three separate things: how a hero key and slot become a bank, cue and gain, how a held
// pad combination becomes one size request, and what the hit and sound diagnostics log. The size
// tests send packets through the runtime's filter hook and then read the request word, which stays
// set until it is exchanged for 0. The diagnostics tests plant records in guest memory, so the
// offsets written there are the layout the logging code has to follow.
std::string hex(uint32_t v) {
    char text[12];
    std::snprintf(text, sizeof text, "%08X", v);
    return text;
}

struct Source {
    const char* key;
    int slot;
    int answer;
    const char* bank;
    uint32_t cue;
    float gain;
};

TEST_F(HeroVoices, SourcesComeFromTheHeroesFirstThenTheSkinsTable) {
    const Source cases[] = {
        {"ITHVANE", 3, 1, "17TOP1", 0x11C, 1.0f},
        {"caldrin", 8, 1, "04HOLLI1", 12, 1.0f},
        {"Halvard", 0, 1, "00HALV1", 1, 1.0f},
        {"borrik", 6, 1, "17TOP1", 0x111, 1.0f},
        {"tavrin", 2, 1, "04HOLLI1", 4, 0.9f},        // no bank in the row: the rebuilt bank's source
        {"mervald", 8, 1, "17TOP1", 0x10D, 0.86f},
        {"vaxarath", 7, 1, "13VARN1", 0x64E, 0.75f},
        {"grak", 2, 1, "17TOP1", 0x33A, 1.08f},
        {"troll2", 6, 1, "04HOLLI1", 0x581, 0.92f},
        {"nightwarden", 7, 1, "01CROW1", 0x6D2, 1.0f},
        {"brannoc", 3, 1, "16HARRO2", 0x835, 1.05f},
        {"sylvar", 0, 0, "", 0, 1.0f},                // no lines of his own
        {"custom", 0, 0, "", 0, 1.0f},
        {"nobody", 0, 0, "", 0, 1.0f},
        {"pellin", 9, 0, "", 0, 1.0f},                // the last slot is 8
        {"pellin", -1, 0, "", 0, 1.0f},
    };
    for (const Source& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + std::to_string(c.slot));
        char bank[16] = "";
        uint32_t cue = 0;
        // Starts at a gain that no row expects, so the rows answering 0 prove that the call itself
        // writes 1.0.
        float gain = 7.0f;
        EXPECT_EQ(mk_heroes_voice_src(c.key, c.slot, bank, sizeof bank, &cue, &gain), c.answer);
        EXPECT_STREQ(bank, c.bank);
        EXPECT_EQ(cue, c.cue);
        EXPECT_FLOAT_EQ(gain, c.gain);
    }
    float gain = 0;
    // A null key is a plain miss: the bank and cue outputs may be null too, and the gain is still
    // set to 1.
    EXPECT_EQ(mk_heroes_voice_src(nullptr, 0, nullptr, 0, nullptr, &gain), 0);
    EXPECT_FLOAT_EQ(gain, 1.0f);
    // Four bytes hold three characters and the terminator, so the bank name is cut to "17T" and
    // the call still answers 1.
    char small[4];
    EXPECT_EQ(mk_heroes_voice_src("ithvane", 0, small, sizeof small, nullptr, nullptr), 1);
    EXPECT_STREQ(small, "17T");
}

TEST_F(HeroVoices, SlotsOfCueTypes) {
    // Several types may share a slot, as 1, 265 and 278 all give 0. Being next to a known type
    // counts for nothing: 264 and 286 give -1, and so does 13, although 12 is slot 8.
    const std::pair<uint32_t, int> cases[] = {{1, 0}, {265, 0}, {278, 0}, {4, 2}, {271, 3}, {284, 3},
                                              {285, 7}, {273, 6}, {283, 6}, {12, 8}, {13, -1}, {0, -1},
                                              {2, -1}, {286, -1}, {264, -1}};
    for (const auto& [type, slot] : cases) EXPECT_EQ(mk_heroes_voice_slot(type), slot) << type;
}

TEST_F(HeroVoices, TheTableKeepsRowsSharedWhereTheVoicesAreAndTheSelectVoices) {
    // The comparison is bytewise over the whole row, pointers included, so the same bank text at
    // another address would fail as well.
    EXPECT_EQ(std::memcmp(&s_voice[4], &s_voice[2], sizeof s_voice[2]), 0);   // seradel as pellin
    EXPECT_EQ(std::memcmp(&s_voice[10], &s_voice[2], sizeof s_voice[2]), 0);  // the elf as pellin
    EXPECT_EQ(std::memcmp(&s_voice[14], &s_voice[9], sizeof s_voice[9]), 0);  // the trolls
    EXPECT_EQ(std::memcmp(&s_voice[8], &s_voice[6], sizeof s_voice[6]), 0);   // grakcap as grak
    for (const VoiceEntry& e : s_voice[15].slot) EXPECT_EQ(e.cue, 0u);
    EXPECT_EQ(s_voice[0].slot[0].bank, nullptr);
    EXPECT_FLOAT_EQ(s_voice[0].slot[8].longest, 2.0f);
    EXPECT_STREQ(s_voice[7].select.bank, "21OBSI2");
    EXPECT_EQ(s_voice[7].select.cue, 2621u);
    EXPECT_FLOAT_EQ(s_voice[5].select_silence, 0.3f);
    EXPECT_FLOAT_EQ(s_voice[13].select_silence, 0.0f);
}

// Size buttons through the runtime's pad filter hook.
class SizeButtons : public HeroesTest {
protected:
    void SetUp() override {
        HeroesTest::SetUp();
        vavodo_hook_set(xbox_pad_filter, &mk_hero_size_filter);
        s_size_enabled.store(1);
        s_size_port.store(1);
    }
    void TearDown() override {
        // The hook is emptied before the base class tears down, so no later packet reaches the
        // size filter.
        vavodo_hook_set(xbox_pad_filter, decltype(xbox_pad_filter){});
        HeroesTest::TearDown();
    }
    // One packet through the filter: the buttons the game then sees.
    static uint16_t deliver(uint32_t port, uint16_t buttons) {
        // The packet number and the analog value are markers: the filter may change the buttons
        // and nothing else.
        xbox_pad_state pad{};
        pad.packet = 5;
        pad.buttons = buttons;
        pad.analog[0] = 9;
        vavodo_hook_get(xbox_pad_filter)(port, &pad);
        EXPECT_EQ(pad.packet, 5u);
        EXPECT_EQ(pad.analog[0], 9);
        return pad.buttons;
    }
};

TEST_F(SizeButtons, HoldingTheCombinationAsksOnceAndTakesTheButtonsOut) {
    // 0xC1 is both stick clicks (0xC0) with d-pad up (0x01). Those bits are taken out of every
    // packet of the hold, while START passes through.
    for (int n = 0; n < 20; n++) EXPECT_EQ(deliver(1, 0xC1 | XPAD_START), XPAD_START);
    // The exchange empties the request, so a second one raised by the same hold would show up
    // below.
    EXPECT_EQ(s_size_request.exchange(0), 1);
    for (int n = 0; n < 5; n++) deliver(1, 0xC1);
    EXPECT_EQ(s_size_request.load(), 0);  // still the same hold
    EXPECT_EQ(deliver(1, 0), 0);
    // A single packet is enough to ask. With d-pad down (0x02) in place of up, the request is -1
    // instead of 1.
    EXPECT_EQ(deliver(1, 0xC2), 0);
    EXPECT_EQ(s_size_request.exchange(0), -1);
    // The packet without buttons ends the hold; without it the next 0xC2 would count as the same
    // one.
    deliver(1, 0);
    deliver(1, 0xC2);
    EXPECT_EQ(s_size_request.load(), -1);  // released and pressed again: another
}

TEST_F(SizeButtons, OtherCombinationsPortsAndTheUnarmedPassUnchanged) {
    struct Case {
        const char* what;
        uint32_t port;
        uint16_t buttons;
        int armed;
    };
    const Case cases[] = {
        {"up and down at once", 1, 0xC3, 1},
        {"one stick click only", 1, 0x41, 1},
        {"d-pad up alone", 1, 0x01, 1},
        {"another port", 0, 0xC1, 1},
        {"port 4", 4, 0xC1, 1},
        {"not armed", 1, 0xC1, 0},
    };
    for (const Case& c : cases) {
        s_size_enabled.store(c.armed);
        s_size_request.store(0);
        EXPECT_EQ(deliver(c.port, c.buttons), c.buttons) << c.what;
        EXPECT_EQ(s_size_request.load(), 0) << c.what;
    }
    // The unarmed hold was remembered: armed now, the same hold still asks nothing new.
    s_size_enabled.store(1);
    // The port is read from s_size_port and not fixed at 1: a hold on port 2 now asks.
    s_size_port.store(2);
    deliver(2, 0xC1);
    EXPECT_EQ(s_size_request.exchange(0), 1);
}

TEST_F(HeroVoices, HitAndSoundLinesFollowOnlyValidGuestPointers) {
    const uint32_t player = guest_ram(0x1000), hit = guest_ram(0x100), chain = guest_ram(0x100);
    const uint32_t manager = guest_ram(0x4000), entries = guest_ram(0x1000);
    wr32(fixes::kPlayer, player);
    wr32(hit + 24, 7);
    wr32(hit + 28, player);
    // A chain of three links, the last pointing nowhere mapped.
    wr32(chain, chain + 16);
    wr32(chain + 4, 0xAB);
    wr32(chain + 16, chain + 32);
    wr32(chain + 20, 0xCD);
    // Each link is a next address followed by a value. This one can still be read, so EF is
    // printed, and the walk ends at the address it points to.
    wr32(chain + 32, 0x0000F000);
    wr32(chain + 36, 0xEF);
    wr32(manager + 10364, 3);
    wr32(manager + 10368, entries);
    // Id 77 is planted at position 2: 16 is 2 x 8 bytes into the entries, and the 40 below is 2 x
    // 20 bytes past manager + 120. The log then reads pos 2 fmt 00001234.
    wr32(entries + 16, 77);
    wr32(manager + 120 + 40, 0x1234);
    s_cursor = 2;
    {
        LogLines log;
        mk_hitmsg(0x80001000, hit);
        mk_sndid(manager, 77);
        // The same calls do log further down, so a quiet call must not settle the answer for later
        // ones.
        EXPECT_EQ(log.text(), "");  // the switches unset
    }
    set_switch("MK_HITMSG", "1");
    set_switch("MK_SNDLOG", "1");
    set_switch("MK_SNDMEM", "1");
    LogLines log;
    mk_hitmsg(0x80001000, hit);
    mk_hitmsg(0x80001000, 0x0000F000);  // unmapped record: nothing
    mk_hitbt(hit, chain);
    mk_sndid(manager, 77);
    mk_sndid(0x0000F000, 5);  // unmapped manager: the first line only
    EXPECT_TRUE(log.has("[HITMSG0] victim 80001000 type 7 att " + hex(player)));
    EXPECT_EQ(count_of(log.text(), "[HITMSG0]"), 1u);
    EXPECT_EQ(count_of(log.text(), "[HITMSG] type 7"), 1u);
    EXPECT_TRUE(log.has("[HITBT] type 7 att " + hex(player) + ": AB CD EF \n"));
    EXPECT_TRUE(log.has("id 77 cursor 2\n"));
    EXPECT_TRUE(log.has("[SND]   pos 2 fmt 00001234"));
    EXPECT_TRUE(log.has("mgr 0000F000 id 5 cursor 2\n"));
    EXPECT_EQ(count_of(log.text(), "[SND]   pos"), 1u);
}

TEST_F(HeroVoices, HitBacktracesStopAfterSixtyOneLines) {
    set_switch("MK_HITMSG", "1");
    const uint32_t hit = guest_ram(0x100);
    LogLines log;
    // A chain of 0 still writes its line, so 70 calls would give 70 lines without the limit. The
    // count has to start afresh for this test, because the one above writes such a line too.
    for (int n = 0; n < 70; n++) mk_hitbt(hit, 0);
    EXPECT_EQ(count_of(log.text(), "[HITBT]"), 61u);
}

}  // namespace VAVODO_TEST_FILE
}  // namespace vavodo_test
