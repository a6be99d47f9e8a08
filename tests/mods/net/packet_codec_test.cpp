// The netplay datagrams as built: each kind's bytes against the wire layout,
// and the two frame windows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "packet_fixture.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Fills in a netplay record by hand, calls the datagram builders on it directly and compares the
// bytes with expected values, so no socket takes part. The first two tests pin the fixed layouts,
// and the later ones pin which steps the frame builders choose to send. Those later tests plant
// input records in the per-step ring, move the current step, and then read the first step and the
// count back out of the packet. Each test starts from a fresh record, but changes to it carry over
// from one part of a test to the next.
class PacketCodec : public PacketTest {
protected:
    static std::vector<uint8_t> bytes(const net_packet& p) { return {p.bytes, p.bytes + p.length}; }
    // The record of `player` for `step`, its bytes telling both apart.
    void own(uint32_t step, int player) {
        // The ring holds 256 steps, so a step shares its slot with the step 256 before it.
        net_input_record& r = n_->s_in[step & 255][player];
        r = net_input_record{};
        r.buttons = static_cast<uint8_t>(step);
        r.step_or_high = static_cast<uint8_t>(player + 1);
        r.present = 1;
        // The mark is the step plus one, so step 0 is stored as 1 and a zero mark can stand for no
        // record.
        n_->s_have_step[step & 255][player] = step + 1;
    }
    // Only the low two bytes are read, enough for the small steps used here.
    static uint32_t first_of(const net_packet& p) { return p.bytes[12] | p.bytes[13] << 8; }
    static uint32_t count_of(const net_packet& p) { return p.bytes[16] | p.bytes[17] << 8; }
};

TEST_F(PacketCodec, HeaderOnlyKindsAndTheHelloFamily) {
    n_->s_me = 2;
    n_->s_entry = 0x01020304;
    n_->s_want_slot = 3;
    n_->s_my_hero = 7;
    n_->s_save_ok = 1;
    // The meeting number goes out low byte first, so 0x01020304 ends the header as 04 03 02 01.
    // Byte 5 is a placeholder that with_kind overwrites.
    const std::vector<uint8_t> head = {0x31, 0x4E, 0x4B, 0x4D, 1, 0, 2, 0, 0x04, 0x03, 0x02, 0x01};
    auto with_kind = [&](uint8_t kind, std::vector<uint8_t> tail) {
        std::vector<uint8_t> v = head;
        v[5] = kind;
        v.insert(v.end(), tail.begin(), tail.end());
        return v;
    };
    EXPECT_EQ(bytes(net_build_ready(*n_)), with_kind(3, {}));
    EXPECT_EQ(bytes(net_build_bye(*n_)), with_kind(7, {}));
    // The tail is wanted slot, hero, the builder's argument and the save flag; the argument is 0
    // here and 1 for the lobby, which shows where it lands.
    EXPECT_EQ(bytes(net_build_hello(*n_, 0)), with_kind(1, {3, 7, 0, 1}));
    EXPECT_EQ(bytes(net_build_lobby(*n_, 1)), with_kind(9, {3, 7, 1, 1}));
}

TEST_F(PacketCodec, WelcomeStartSaveChatAndUpgrades) {
    n_->s_np = 3;
    n_->s_delay = 6;
    n_->s_seed = 0xA1B2C3D4;
    n_->s_entry = 9;
    for (int i = 0; i < 64; i++) n_->s_settings.b[i] = static_cast<uint8_t>(0x80 + i);
    net_packet w = net_build_welcome(*n_, 2);
    // 20 bytes of header and fields, then the 64 settings bytes.
    ASSERT_EQ(w.length, 84);
    const std::vector<uint8_t> want = {0x31, 0x4E, 0x4B, 0x4D, 1, 2, 0, 0, 9, 0, 0, 0, 2, 3, 6, 0, 0xD4, 0xC3, 0xB2, 0xA1};
    EXPECT_EQ(std::vector<uint8_t>(w.bytes, w.bytes + 20), want);
    EXPECT_EQ(w.bytes[20], 0x80);
    EXPECT_EQ(w.bytes[83], 0x80 + 63);

    for (int i = 0; i < 24; i++) n_->s_clk[i] = 0x11223344u + static_cast<uint32_t>(i);
    net_packet s = net_build_start(*n_);
    ASSERT_EQ(s.length, 108);
    EXPECT_EQ(s.bytes[5], 4);
    EXPECT_EQ(std::vector<uint8_t>(s.bytes + 12, s.bytes + 16), (std::vector<uint8_t>{0x44, 0x33, 0x22, 0x11}));
    // Word 23 starts at 12 + 4 * 23 = 104.
    EXPECT_EQ(s.bytes[104], 0x44 + 23);

    for (int i = 0; i < kNetSaveBytes; i++) n_->s_save[i] = static_cast<uint8_t>(i * 7);
    net_packet first = net_build_save(*n_, 0), last = net_build_save(*n_, 4096);
    EXPECT_EQ(first.length, 22 + 1024);
    EXPECT_EQ(last.length, 22 + 424);
    // The offset 4096 is 00 10 00 00, and the 424 bytes left in the last piece are A8 01.
    EXPECT_EQ(std::vector<uint8_t>(last.bytes + 12, last.bytes + 22),
              (std::vector<uint8_t>{0x00, 0x10, 0, 0, 0xA8, 0x01, 0, 0, 0, 0}));
    EXPECT_EQ(last.bytes[22], static_cast<uint8_t>(4096 * 7));
    // Pieces start at multiples of 1024: 100 is not one, and 5120 is one but lies past the end of
    // the save. Both give an empty packet.
    EXPECT_EQ(net_build_save(*n_, 100).length, 0);
    EXPECT_EQ(net_build_save(*n_, 5120).length, 0);

    net_packet c = net_build_chat(*n_, 1, 0x00000105, "hi");
    EXPECT_EQ(bytes(c), (std::vector<uint8_t>{0x31, 0x4E, 0x4B, 0x4D, 1, 11, 0, 0, 9, 0, 0, 0, 1, 2, 5, 1, 0, 0, 'h', 'i'}));
    const std::string seventy(70, 'x');
    net_packet cut = net_build_chat(*n_, 1, 1, seventy.c_str());
    // The length byte must shrink along with the text, or it would claim more than the packet
    // carries.
    EXPECT_EQ(cut.length, 18 + 60);
    EXPECT_EQ(cut.bytes[13], 60);

    std::vector<uint8_t> progress(840, 0x5A), upgrades(80, 0xC3);
    net_packet u = net_build_upgrades(*n_, 0x1235, 4, progress.data(), upgrades.data());
    // 13 + 840 + 80 bytes: progress fills 13 to 852, upgrades 853 to 932.
    ASSERT_EQ(u.length, 933);
    // The header's meeting field holds the number passed in, 0x1235, and not the record's own 9.
    EXPECT_EQ(std::vector<uint8_t>(u.bytes + 5, u.bytes + 14), (std::vector<uint8_t>{12, 0, 0, 0x35, 0x12, 0, 0, 4, 0x5A}));
    EXPECT_EQ(u.bytes[852], 0x5A);
    EXPECT_EQ(u.bytes[853], 0xC3);
    EXPECT_EQ(u.bytes[932], 0xC3);
}

TEST_F(PacketCodec, TheJoinersWindowOfItsOwnRecords) {
    n_->s_me = 1;
    n_->s_delay = 3;
    for (uint32_t t = 0; t <= 25; t++) own(t, 1);
    own(40, 0);  // another player's record is never sent
    struct Row {
        uint32_t step;
        uint32_t missing;  // own record removed (0: none)
        uint32_t first, count;
    };
    // The window ends at step + delay and reaches back at most 12 steps: step 17 gives 9 to 20. It
    // stops at the first gap, so without record 12 only 9 to 11 go out. Step 30 would give 22 to
    // 33, but records end at 25, leaving 4.
    const Row rows[] = {{2, 0, 0, 6}, {17, 0, 9, 12}, {17, 12, 9, 3}, {0, 0, 0, 4}, {30, 0, 22, 4}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.step);
        n_->s_step = r.step;
        const uint32_t kept = n_->s_have_step[r.missing & 255][1];
        if (r.missing) n_->s_have_step[r.missing & 255][1] = 0;
        net_packet p = net_build_frames_one(*n_);
        // Put back before the checks, so the next row starts from the full run of records.
        if (r.missing) n_->s_have_step[r.missing & 255][1] = kept;
        EXPECT_EQ(first_of(p), r.first);
        EXPECT_EQ(count_of(p), r.count);
        EXPECT_EQ(p.length, 28 + 20 * static_cast<int>(r.count));
        for (uint32_t i = 0; i < r.count; i++) EXPECT_EQ(p.bytes[28 + 20 * i], static_cast<uint8_t>(r.first + i));
    }
}

TEST_F(PacketCodec, TheHostsWindowOfCompleteSteps) {
    n_->s_np = 2;
    n_->s_delay = 3;
    n_->s_step = 10;
    EXPECT_EQ(net_build_frames_all(*n_).length, 0) << "no step complete: nothing sent";
    for (uint32_t t = 0; t <= 13; t++) own(t, 0);
    for (uint32_t t = 0; t <= 12; t++) own(t, 1);
    net_packet p = net_build_frames_all(*n_);
    // hi lowered to 12 (13 lacks player 2), first = 12 - 11 = 1.
    EXPECT_EQ(first_of(p), 1u);
    EXPECT_EQ(count_of(p), 12u);
    EXPECT_EQ(p.bytes[20], 2);
    // 32 + 12 steps * 2 players * 20 bytes.
    EXPECT_EQ(p.length, 512);
    EXPECT_EQ(p.bytes[32], 1);         // step 1, player 1
    EXPECT_EQ(p.bytes[32 + 21], 2);    // step 1, player 2's second byte
    EXPECT_EQ(p.bytes[32 + 40], 2);    // step 2, player 1

    // First raised to the first complete step.
    n_->s_have_step[1][1] = 0;
    // A gap at the start moves the window forward, leaving 2 to 12.
    p = net_build_frames_all(*n_);
    EXPECT_EQ(first_of(p), 2u);
    EXPECT_EQ(count_of(p), 11u);

    n_->s_np = 4;
    for (uint32_t t = 0; t <= 13; t++)
        for (int q = 0; q < 4; q++) own(t, q);
    // Four players still fit 12 steps: 32 + 12 * 4 * 20.
    EXPECT_EQ(net_build_frames_all(*n_).length, 992);
}

// A joiner behind the shared window gets the complete steps from his own:
// at most 12, up to the first incomplete one and the host's step + delay.
TEST_F(PacketCodec, TheHostsStepsFromAJoinersOwn) {
    n_->s_np = 2;
    n_->s_delay = 3;
    n_->s_step = 100;
    for (uint32_t t = 60; t <= 103; t++) own(t, 0);
    for (uint32_t t = 60; t <= 102; t++) own(t, 1);
    n_->s_have_step[85 & 255][1] = 0;
    struct Row {
        uint32_t from, first, count;
    };
    // From 75 the gap at 85 leaves 75 to 84. From 95 the run ends at 102, since 103 lacks player
    // 2. Starting on an incomplete step, as at 85, 103 or 40, gives nothing.
    const Row rows[] = {{60, 60, 12}, {75, 75, 10}, {85, 0, 0}, {95, 95, 8}, {102, 102, 1}, {103, 0, 0}, {40, 0, 0}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.from);
        const net_packet p = net_build_frames_all_from(*n_, r.from);
        if (!r.count) {
            EXPECT_EQ(p.length, 0);
            continue;
        }
        EXPECT_EQ(first_of(p), r.first);
        EXPECT_EQ(net_frames_first(p), r.first);
        EXPECT_EQ(count_of(p), r.count);
        EXPECT_EQ(p.length, 32 + 40 * static_cast<int>(r.count));
        EXPECT_EQ(p.bytes[32 + 40 * (r.count - 1)], static_cast<uint8_t>(r.first + r.count - 1)) << "its last step";
    }
    // The host's own step + delay ends it even where more lie complete.
    own(103, 1);
    own(104, 0);
    own(104, 1);
    // Step 104 is complete and the limit of 12 is not reached, so only step + delay = 103 can end
    // the run here.
    EXPECT_EQ(count_of(net_build_frames_all_from(*n_, 96)), 8u) << "96 to 103";
}

}  // namespace
