// The path redirect off for one thread only: while the game thread reads the
// game's own sound banks (the chain declining on that thread), a second
// thread opening a redirected file still gets the redirected path, and the
// chain's hook word is the chain's throughout.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>

#include "heroes_test.h"
#include "kernel/path_mapping.h"
#include "mods/heroes/sound_banks.h"
#include "platform/host_files.h"
#include "runtime/hook_word.h"
#include "sound_builder.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

constexpr int kRounds = 200;

std::atomic<const char*> g_elsewhere{nullptr};  // both threads read it
// The member of the chain: the banks' table and the level pack redirected.
const char* redirect_member(const char* path) {
    const std::string p = path;
    return p.find("SND.tbl") != std::string::npos || p.find("OTHER.bfa") != std::string::npos
               ? g_elsewhere.load(std::memory_order_relaxed)
               : nullptr;
}

class RedirectThreads : public HeroesTest {};

TEST_F(RedirectThreads, ASecondThreadKeepsTheRedirectWhileTheFirstReadsABank) {
    const std::string elsewhere = (program / "redirected.bin").string();
    g_elsewhere.store(elsewhere.c_str(), std::memory_order_relaxed);
    const Pcm tone = sine(64, 1000, 10);
    write_bytes(game / "sound" / "SND.tbl", hero_sound_table({100}));
    write_bytes(game / "sound" / "WB_SND.xwb", hero_wave_bank({{v1_adpcm(8000), adpcm_of(tone)}}));
    const RedirectChain chain(&redirect_member);
    const std::u16string expected = plat_utf8_to_utf16(elsewhere.c_str());

    std::atomic<int> banks{0}, redirected{0}, lost{0};
    std::thread reader([&] {
        for (int i = 0; i < kRounds; i++) {
            sound_banks_reset_for_tests();
            uint64_t len = 0;
            uint32_t rate = 0;
            // The game's own table, never the redirected one.
            if (int16_t* s = bank_wave("SND", nullptr, 100, nullptr, &len, &rate)) {
                banks.fetch_add(1, std::memory_order_relaxed);
                std::free(s);
            }
        }
    });
    std::thread opener([&] {
        for (int i = 0; i < kRounds; i++) {
            std::u16string host;
            const bool ok = xbox_translate_path_status("\\Device\\CdRom0\\worlds\\OTHER.bfa", &host) == 0;
            (ok && host == expected ? redirected : lost).fetch_add(1, std::memory_order_relaxed);
        }
    });
    reader.join();
    opener.join();
    EXPECT_EQ(banks.load(), kRounds);
    EXPECT_EQ(redirected.load(), kRounds);
    EXPECT_EQ(lost.load(), 0);
    EXPECT_EQ(vavodo_hook_get(xbox_path_redirect), &redirect_all);
}

}  // namespace VAVODO_TEST_FILE
}  // namespace vavodo_test
