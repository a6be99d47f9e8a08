// The level codes: the file name (name then code, level 14's tweak), the
// sound-set name (code, level 14's tweak or the shared package's base
// name), the direct start's choice, and both names cut to their buffers.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "guest/app/game_progress.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;
using app::LevelState;

namespace VAVODO_TEST_FILE {

// Runs the guest routines that build the two level names, and the one that settles the level
// number at a direct start, over planted guest memory. The fixture plants fifteen level codes, a
// name prefix and a base name, and puts a fake in place of the tweak lookup. That fake answers
// from level_tweak_ and sound_tweak_, so a test sets these and LevelState::kNumber before it calls
// the guest. file_name and sound_set then check the returned buffer address and read the text
// back.
std::string text_at(uint32_t a) {
    std::string s;
    // Ends at the terminator or after 200 characters, so an unterminated buffer can't run on
    // through guest memory.
    for (uint8_t c; (c = rd8(a + static_cast<uint32_t>(s.size()))) != 0 && s.size() < 200;) s += static_cast<char>(c);
    return s;
}

class LevelCodes : public GuestCodeTest {
protected:
    std::unique_ptr<FakeFn> tweaks_;
    uint32_t level_tweak_ = 0, sound_tweak_ = 0;
    void SetUp() override {
        GuestCodeTest::SetUp();
        ImagePlanter().cstr(0x174120, "odd_level_tweak").cstr(0x17BA38, "odd_sound_tweak");
        for (uint32_t l = 0; l < 15; l++) {
            const uint32_t code = heap(16);
            ImagePlanter().cstr(code, ("c" + std::to_string(l)).c_str());
            // Entries are 8 bytes apart with the code's address in the first word; the marker in
            // the second shows up if the wrong word is read.
            ImagePlanter().words(0x17B7A4 + 8 * l, {code, 0xDEAD});
        }
        const uint32_t name = heap(16);
        ImagePlanter().cstr(name, "lvl_").u32(LevelState::kName, name).cstr(0x4ACC00, "basepkg");
        tweaks_ = std::make_unique<FakeFn>(0x000E3AF0, 0);
        tweaks_->args(1).body([this](const FakeCall& c) {
            // The key is recognised by its address, not its text; 0 stands for a tweak that isn't
            // set.
            g_eax = c.arg(0) == 0x174120 ? level_tweak_ : c.arg(0) == 0x17BA38 ? sound_tweak_ : 0;
        });
    }
    uint32_t value(const std::string& s) {
        const uint32_t a = heap(static_cast<uint32_t>(s.size()) + 1);
        ImagePlanter().cstr(a, s.c_str());
        return a;
    }
    static std::string file_name() {
        EXPECT_EQ(GuestCall(0x000D1A70).pops(0).result(Result::Eax).run().eax, 0x4AB1B0u);
        return text_at(0x4AB1B0);
    }
    static std::string sound_set() {
        EXPECT_EQ(GuestCall(0x000D1B30).pops(0).result(Result::Eax).run().eax, 0x4AB170u);
        return text_at(0x4AB170);
    }
};

TEST_F(LevelCodes, Names) {
    struct Case {
        const char* name;
        uint32_t level;
        const char *level_tweak, *sound_tweak;
        const char *file, *sound;
    } cases[] = {
        {"level 3", 3, "c9", "zz", "lvl_c3", "c3"},
        {"level 0", 0, nullptr, nullptr, "lvl_c0", "c0"},
        {"level 14 without tweaks", 14, nullptr, nullptr, "lvl_c14", "basepkg"},
        {"level 14 with both tweaks", 14, "c5", "snd", "lvl_c5", "snd"},
        {"level 13: tweaks ignored", 13, "c5", "snd", "lvl_c13", "c13"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        wr32(LevelState::kNumber, c.level);
        level_tweak_ = c.level_tweak ? value(c.level_tweak) : 0;
        sound_tweak_ = c.sound_tweak ? value(c.sound_tweak) : 0;
        // Old text must not help the next case: "lvl_c3" ends at byte 6, so a zero at byte 63
        // proves the whole buffer was cleared.
        for (uint32_t i = 0; i < 64; i++) wr8(0x4AB1B0 + i, 0x77);
        EXPECT_EQ(file_name(), c.file);
        EXPECT_EQ(rd8(0x4AB1B0 + 63), 0u) << "the buffer cleared";
        EXPECT_EQ(sound_set(), c.sound);
    }
}

TEST_F(LevelCodes, NamesCutToTheirBuffers) {
    wr32(LevelState::kNumber, 14);
    level_tweak_ = value(std::string(40, 'k'));
    sound_tweak_ = value(std::string(64, 's'));
    // 30 characters of name leave room for 33 of the 40 in the code, as 63 and the terminator fill
    // the 64 bytes.
    const uint32_t name = value(std::string(30, 'n'));
    wr32(LevelState::kName, name);
    wr8(0x4AB1B0 + 64, 0x99);
    testing::internal::CaptureStderr();
    EXPECT_EQ(file_name(), std::string(30, 'n') + std::string(33, 'k'));
    EXPECT_EQ(sound_set(), std::string(63, 's'));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(rd8(0x4AB1B0 + 64), 0x99u);
    // The sound set's buffer ends at 0x4AB170 + 64 = 0x4AB1B0, where the file name starts, so a
    // terminator written one byte too far would empty the file name.
    EXPECT_EQ(text_at(0x4AB1B0), std::string(30, 'n') + std::string(33, 'k')) << "the sound set stopped before it";
    EXPECT_NE(err.find("[LEVEL] level 14's file name is cut to 63 bytes"), std::string::npos) << err;
    EXPECT_NE(err.find("[LEVEL] level 14's sound-set name is cut to 63 bytes"), std::string::npos) << err;
    // 63 bytes fit.
    sound_tweak_ = value(std::string(63, 't'));
    EXPECT_EQ(sound_set(), std::string(63, 't'));
}

// A tweak counts only at level 14 and only if it equals a planted code: "c5" gives 5, while "c99"
// matches none and leaves 14.
TEST_F(LevelCodes, DirectStartChoice) {
    struct Case {
        uint32_t level;
        const char* tweak;
        uint32_t after;
    } cases[] = {{14, "c5", 5}, {14, "c0", 0}, {14, "c14", 14}, {14, "c99", 14}, {14, nullptr, 14}, {7, "c5", 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.level) + (c.tweak ? c.tweak : "-"));
        wr32(LevelState::kNumber, c.level);
        level_tweak_ = c.tweak ? value(c.tweak) : 0;
        // The fake's call list grows over the cases, so each case counts from its own start.
        const size_t before = tweaks_->calls.size();
        GuestCall(0x000D1A10).pops(0).result(Result::None).run();
        EXPECT_EQ(rd32(LevelState::kNumber), c.after);
        EXPECT_EQ(tweaks_->calls.size() - before, c.level == 14 ? 1u : 0u);
    }
}

}  // namespace
