// The save-game manager end to end over the real system library and kernel:
// construct, reset and list drive U, save a record, list, choose, read back;
// then a damaged and a cut save file, and a second save under the same name.
#include <gtest/gtest.h>

#include <string>

#include "save_fixture.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

constexpr uint32_t L = kLoaderAt, kCurrent = L + 0x218450;

std::u16string wide_at(uint32_t a) {
    std::u16string s;
    for (char16_t c; (c = rd16(a)) != 0; a += 2) s += c;
    return s;
}

class SaveEndToEnd : public SaveDiskTest {
protected:
    void SetUp() override {
        SaveDiskTest::SetUp();
        use_saved_games();
        ImagePlanter()
            .cstr(0x00300000, "?:\\")
            .u32(0x1D7FE4, 0x00300000)
            .u32(0x1D7FE0, 0xFFFFFFFF)
            .cstr(0x17D6D8, "SaveGame.dat")
            .cstr(0x184120, "SaveImage.xbx")
            .wstr(0x17D6E8, u" 2")
            .u32(0x17D6B8, 0x11)
            .f32(0x170628, 4294967296.0f)
            .u32(0x17DEB4 + 4, 0x00300010)
            .cstr(0x00300010, "50000+")
            .u32(0x17DB34 + 4, 0x00300020)
            .wstr(0x00300020, u"No saved games");
        ImagePlanter().f32(0x18AC38, 1.25f);  // the stopwatches' unit of time, odd
        record = heap(808);
        back = heap(808);
        got = heap(4);
        for (uint32_t i = 0; i < 808; i++) wr8(record + i, static_cast<uint8_t>(i * 31 + 7));
    }
    uint32_t reset_and_list(uint32_t mode) {
        return GuestCall(0x000EFD70).ecx(L).args({mode}).pops(4).result(Result::Eax).run().eax;
    }
    uint32_t save_as(const std::u16string& name) {
        GuestCall(0x000EF740).ecx(L).args({wide(name), 808, 0}).pops(12).result(Result::Eax).run();
        wr32(L + 0x21882C, record);
        return GuestCall(0x000F0180).ecx(L).pops(0).result(Result::Al).run().eax & 0xFF;
    }
    uint32_t read_back() {
        wr32(L + 0x21882C, back);
        wr32(L + 0x218830, 808);
        return GuestCall(0x000EFFF0).ecx(L).args({got}).pops(4).result(Result::Eax).run().eax;
    }
    std::filesystem::path save_file() const {
        const auto folders = saved_game_folders();
        return folders.size() == 1 ? folders[0] / "SaveGame.dat" : std::filesystem::path();
    }

    uint32_t record = 0, back = 0, got = 0;
};

TEST_F(SaveEndToEnd, SaveListChooseAndReadBackThenDamageAndSaveAgain) {
    EXPECT_EQ(GuestCall(0x000F0350).ecx(L).pops(0).result(Result::Eax).run().eax, L);
    // The message stopwatch counts the unit per second of the 733.33 MHz clock.
    EXPECT_EQ(rdf(L + 0x2186A8), static_cast<float>(1.25 / 733333333.0));
    EXPECT_EQ(rd32(L), 1u) << "language 1 from the kernel";
    // Drive U is empty: in list mode 1 the language's message, no list.
    reset_and_list(1);
    EXPECT_EQ(wide_at(L + 0x2186CC), u"No saved games");
    EXPECT_EQ(reset_and_list(0), 0u);
    EXPECT_EQ(rd8(L + 168 + 8), 'U');
    EXPECT_NE(rd8(L + 168 + 16), 0) << "the drive's block text";

    EXPECT_EQ(save_as(u"Chapter"), 1u);
    EXPECT_EQ(rd32(L + 0x218934), 0u);
    ASSERT_EQ(saved_game_folders().size(), 1u);
    const std::string file = read_all(save_file());
    ASSERT_EQ(file.size(), 832u);
    EXPECT_EQ(uint8_t(file[0]) | uint8_t(file[1]) << 8, 832);
    for (uint32_t i = 0; i < 808; i++) ASSERT_EQ(uint8_t(file[24 + i]), rd8(record + i)) << i;

    EXPECT_EQ(reset_and_list(1), 1u);
    EXPECT_EQ(wide_at(L + 1104), u"Chapter");
    EXPECT_EQ(rd16(L + 1104 + 536), 0u);
    GuestCall(0x000EFC10).ecx(L).args({0}).pops(4).result(Result::None).run();
    EXPECT_EQ(wide_at(kCurrent), u"Chapter");
    EXPECT_EQ(read_back(), 1u);
    EXPECT_EQ(rd32(got), 808u);
    for (uint32_t i = 0; i < 808; i++) ASSERT_EQ(rd8(back + i), rd8(record + i)) << i;

    // One byte flipped: refused with last_error 0.
    std::string damaged = file;
    damaged[500] ^= 0x40;
    write_all(save_file(), damaged);
    EXPECT_EQ(read_back(), 0u);
    EXPECT_EQ(rd32(L + 0x218934), 0u);
    // Cut short: refused.
    write_all(save_file(), file.substr(0, 400));
    EXPECT_EQ(read_back(), 0u);
    EXPECT_EQ(rd32(L + 0x218934), 0u);

    // Saving again under the same name: a second saved game with the
    // appended name, the first deleted.
    EXPECT_EQ(save_as(u"Chapter"), 1u);
    EXPECT_EQ(wide_at(kCurrent), u"Chapter 2");
    ASSERT_EQ(saved_game_folders().size(), 1u);
    EXPECT_EQ(reset_and_list(0), 1u);
    EXPECT_EQ(wide_at(L + 1104), u"Chapter 2");
    GuestCall(0x000EFC10).ecx(L).args({0}).pops(4).result(Result::None).run();
    EXPECT_EQ(read_back(), 1u);
    // The first saved game of the drive into current.
    EXPECT_EQ(GuestCall(0x000EFB50).ecx(L).pops(0).result(Result::Eax).run().eax, 1u);
    EXPECT_EQ(wide_at(kCurrent), u"Chapter 2");
    // Its last-write time found again by a search on its directory.
    const uint64_t listed = rd64(kCurrent + 528);
    EXPECT_NE(listed, 0u);
    wr64(kCurrent + 528, 0);
    const uint32_t out = heap(8);
    GuestCall(0x000F0810).ecx(kCurrent).args({out}).pops(4).result(Result::None).run();
    std::string directory;
    for (uint32_t a = kCurrent + 256; rd8(a); a++) directory += static_cast<char>(rd8(a));
    ASSERT_FALSE(directory.empty());
    EXPECT_EQ(rd64(out), folder_time(directory.substr(0, directory.size() - 1)));
    EXPECT_EQ(rd64(out), listed);
    const GuestCallResult t = GuestCall(0x000F08C0).ecx(kCurrent).pops(0).result(Result::EaxEdx).run();
    EXPECT_EQ((uint64_t(t.edx) << 32) | t.eax, listed);
    GuestCall(0x000EFC40).ecx(L).pops(0).result(Result::None).run();
}

}  // namespace
}  // namespace vavodo_test
