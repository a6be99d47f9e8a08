// Player assignment over a found list, the published lists and the menus'
// questions about the controllers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input/controllers.h"
#include "input/pad_state.h"
#include "input_test_support.h"


namespace VAVODO_TEST_FILE {
using namespace input_test;

// Values of a player's choice. From 1 upwards a choice is an entry of the found list counted from
// 1, so 2 means found[1].
constexpr int32_t AUTO = -1, KB = 0;

// An input of pads_assign and the four pads it should give, PAD_NONE where a player gets none. The
// choice needs four values, because it is passed without a length.
struct assign_case {
    const char* name;
    uint32_t two_players, players;
    std::vector<int32_t> choice;
    std::vector<uint32_t> found;
    std::vector<uint32_t> want;
};

TEST(Assign, Table) {
    const uint32_t N = PAD_NONE;
    // With two_players at 0 the found order decides and choices are ignored. Otherwise picked
    // entries go first and automatic players share what is left in order: {AUTO, 1} over {0, 8}
    // gives player 2 pad 0 and player 1 pad 8. An entry beyond the list gives no pad rather than
    // another one. Two players may share an entry, but with three the second to pick it gets none.
    const assign_case cases[] = {
        {"one player takes the found order", 0, 2, {AUTO, AUTO, AUTO, AUTO}, {2, 8}, {2, 8, N, N}},
        {"one player ignores choices", 0, 2, {2, KB, AUTO, AUTO}, {0, 8, 9}, {0, 8, 9, N}},
        {"nothing found", 0, 2, {AUTO, AUTO, AUTO, AUTO}, {}, {N, N, N, N}},
        {"two players both automatic", 1, 2, {AUTO, AUTO, AUTO, AUTO}, {0, 8}, {0, 8, N, N}},
        {"two players, entry 2 and automatic", 1, 2, {2, AUTO, AUTO, AUTO}, {0, 8}, {8, 0, N, N}},
        {"two players on the same entry", 1, 2, {1, 1, AUTO, AUTO}, {0, 8}, {0, 0, N, N}},
        {"two players, keyboard and automatic", 1, 2, {KB, AUTO, AUTO, AUTO}, {3, 8}, {N, 3, N, N}},
        {"two players, entry beyond the list", 1, 2, {3, AUTO, AUTO, AUTO}, {0, 8}, {N, 0, N, N}},
        {"two players, automatic then automatic after a pick", 1, 2, {AUTO, 1, AUTO, AUTO}, {0, 8}, {8, 0, N, N}},
        {"four players", 1, 4, {AUTO, KB, 1, AUTO}, {0, 1}, {1, N, 0, N}},
        {"three players leave player 4 out", 1, 3, {AUTO, AUTO, AUTO, AUTO}, {0, 1, 2, 3}, {0, 1, 2, N}},
        {"three players, entry 3 of two", 1, 3, {3, AUTO, AUTO, AUTO}, {0, 1}, {N, 0, 1, N}},
        {"three players, one entry twice", 1, 3, {1, 1, AUTO, AUTO}, {0, 1}, {0, N, 1, N}},
        {"five players count as four", 1, 5, {AUTO, AUTO, AUTO, AUTO}, {0, 1, 2, 3, 8}, {0, 1, 2, 3}},
    };
    for (const assign_case& c : cases) {
        // Left unset on purpose of the check: all four values are compared, so pads_assign has to
        // write the unused ones too.
        uint32_t out[4];
        pads_assign(c.found.data(), static_cast<uint32_t>(c.found.size()), c.two_players, c.players, c.choice.data(),
                    out);
        EXPECT_EQ(std::vector<uint32_t>(out, out + 4), c.want) << c.name;
    }
}

class Controllers : public InputTest {
protected:
    // The settings and published lists are global and outlive a test, so they are put back to one
    // player with automatic choices both here and in TearDown.
    void SetUp() override {
        InputTest::SetUp();
        controllers_reset_for_tests();
        xbox_input_two_players = 0;
        xbox_input_players = 2;
        for (int32_t& c : xbox_input_dev_choice) c = AUTO;
    }
    void TearDown() override {
        controllers_reset_for_tests();
        xbox_input_two_players = 0;
        xbox_input_players = 2;
        for (int32_t& c : xbox_input_dev_choice) c = AUTO;
        InputTest::TearDown();
    }
    // Publishes a made-up found list directly, so no real controller is needed.
    void scan(std::vector<uint32_t> found) {
        pads_scan_publish(found.data(), static_cast<uint32_t>(found.size()));
    }
    std::string device_name(uint32_t entry) {
        char b[64];
        xbox_InputDeviceName(entry, b, sizeof b);
        return b;
    }
    std::string pad_name(uint32_t index) {
        // The start text tells a written empty name from a buffer that was left alone.
        char b[64] = "unchanged";
        xbox_InputPadName(index, b, sizeof b);
        return b;
    }
};

// Players count from 0 here, so 4 is already out of range and answers like a player without a pad.
TEST_F(Controllers, NothingBeforeTheFirstScan) {
    for (uint32_t p = 0; p < 4; p++) EXPECT_EQ(xbox_InputPlayerPad(p), PAD_NONE);
    EXPECT_EQ(xbox_InputPlayerPad(4), PAD_NONE);
    EXPECT_EQ(xbox_InputDeviceCount(), 0u);
    EXPECT_EQ(device_name(0), "(not connected)");
}

// Pads 0 to 3 are XInput slots, shown counted from 1, and pad 8 is the first slot set by
// sp_slot_set_for_tests. A slot with an empty name shows as "Controller".
TEST_F(Controllers, NamesOfXInputAndSdlPads) {
    sp_slot_set_for_tests(0, "DualShock 4", 4, true);
    sp_slot_set_for_tests(1, "", 0, true);
    scan({1, 8, 9});
    EXPECT_EQ(xbox_InputDeviceCount(), 3u);
    EXPECT_EQ(device_name(0), "Xbox Controller 2");
    EXPECT_EQ(pad_name(0), "XInput 2");
    EXPECT_EQ(device_name(1), "DualShock 4");
    EXPECT_EQ(pad_name(1), "DualShock 4");
    EXPECT_EQ(device_name(2), "Controller");
    EXPECT_EQ(device_name(3), "(not connected)");
    EXPECT_EQ(pad_name(3), "");
    char b[4] = "abc";
    xbox_InputPadName(0, b, 0);
    EXPECT_STREQ(b, "abc");
    xbox_InputPadName(0, nullptr, 10);
    char small[4];
    xbox_InputDeviceName(0, small, sizeof small);
    // Three characters and the terminator fill the four bytes.
    EXPECT_STREQ(small, "Xbo");
}

// The device answer counts from 1 with 0 for none, the pad index from 0 with -1 for none. Player 1
// on pad 8, the second found, is therefore device 2 but index 1.
TEST_F(Controllers, PlayerQueries) {
    scan({2, 8});
    EXPECT_EQ(xbox_InputPlayerPad(0), 2u);
    EXPECT_EQ(xbox_InputPlayerPad(1), 8u);
    EXPECT_EQ(xbox_InputPlayerDevice(0), 1u);
    EXPECT_EQ(xbox_InputPlayerDevice(1), 2u);
    EXPECT_EQ(xbox_InputPlayerDevice(2), 0u);
    EXPECT_EQ(xbox_InputPlayerDevice(4), 0u);
    EXPECT_EQ(xbox_InputPlayerPadIndex(1), 1);
    EXPECT_EQ(xbox_InputPlayerPadIndex(2), -1);
    EXPECT_EQ(xbox_InputPadsConnected(), 2u);
}

// With one player the found order decides, so plugging in slot 0 moves pad 8 from player 0 to
// player 1, and unplugging it moves pad 8 back.
TEST_F(Controllers, HotPlugAndUnplug) {
    scan({});
    EXPECT_EQ(xbox_InputPlayerPad(0), PAD_NONE);
    scan({8});
    EXPECT_EQ(xbox_InputPlayerPad(0), 8u);
    scan({0, 8});
    EXPECT_EQ(xbox_InputPlayerPad(0), 0u);
    EXPECT_EQ(xbox_InputPlayerPad(1), 8u);
    scan({8});
    EXPECT_EQ(xbox_InputPlayerPad(0), 8u);
    EXPECT_EQ(xbox_InputPlayerPad(1), PAD_NONE);
    EXPECT_EQ(log_.count("  [INPUT] no controller\n"), 1u);
    EXPECT_EQ(log_.count("  [INPUT] 2 controller(s); player 1 = XInput slot 0\n"), 1u);
}

// Of the 13 found pads the device list keeps 8 and the pad list 12. Index 11 is thus the last
// valid one, pad 15, whose slot has no name.
TEST_F(Controllers, FoundListBeyondTheDeviceList) {
    std::vector<uint32_t> found = {0, 1, 2, 3, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    scan(found);
    EXPECT_EQ(xbox_InputDeviceCount(), 8u);
    EXPECT_EQ(xbox_InputPadsConnected(), 12u);
    EXPECT_EQ(pad_name(11), "Controller");
}

TEST_F(Controllers, ChangesAreLoggedOnce) {
    xbox_input_two_players = 1;
    xbox_input_players = 4;
    xbox_input_dev_choice[1] = KB;
    xbox_input_dev_choice[2] = 1;
    scan({0, 1});
    // Repeats the same list, which must add no log line. Player 3 picked entry 1 and so has pad 0,
    // player 1 gets pad 1, and nothing is left for player 4, logged as 255.
    scan({0, 1});
    EXPECT_EQ(log_.count("  [INPUT] 4 players: player 3 pad 0, player 4 pad 255 (255: none; choices 1 / -1)\n"), 1u);
    EXPECT_EQ(log_.count("  [INPUT] two players: player 1 pad 1, player 2 no controller 0, keyboard and mouse player"),
              1u);
}

TEST_F(Controllers, PlayStationQueries) {
    sp_slot_set_for_tests(0, "DualSense", 5, true);
    sp_slot_set_for_tests(1, "Pro Controller", 0, true);
    sp_slot_set_for_tests(2, "DualShock 3", 3, false);
    // Player 0 has an XInput pad, player 1 slot 1 with model 0, and player 2 slot 0 with model 5.
    scan({1, 9, 8});
    EXPECT_EQ(xbox_InputPlayerPadIsPlayStation(0), 0u);
    EXPECT_EQ(xbox_InputPlayerPadIsPlayStation(1), 0u);
    EXPECT_EQ(xbox_InputPlayerPadIsPlayStation(2), 1u);
    EXPECT_EQ(xbox_InputPlayerPadPlayStationModel(2), 5u);
    EXPECT_EQ(xbox_InputPlayerPadPlayStationModel(7), 0u);
    EXPECT_EQ(xbox_InputAnyPlayStationModel(), 5u);  // slot 2 has no state yet
    sp_slot_set_for_tests(2, "DualShock 3", 3, true);
    // Slot 2 would be pad 10, which is not in the published list, so this question looks at the
    // slots themselves. It now answers 3 although slot 0 still holds model 5.
    EXPECT_EQ(xbox_InputAnyPlayStationModel(), 3u);
    sp_slot_set_for_tests(0, nullptr, 0, false);
    sp_slot_set_for_tests(2, nullptr, 0, false);
    EXPECT_EQ(xbox_InputAnyPlayStationModel(), 0u);
}

}  // namespace
