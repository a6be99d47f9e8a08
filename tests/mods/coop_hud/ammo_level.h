// The game folder of the HUD's ammo icon tests: the level pack the extra
// heroes read the icons from (worlds\04HOLLI1, one variant per hero byte)
// with both ammo counters, whose pixel words name the variant and the key.
// The kernel's path translation maps the folder while this lives.
#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "kernel/path_mapping.h"
#include "mods/heroes/pack_fixture.h"
#include "support/test_files.h"

namespace vavodo_test {

class AmmoLevel {
public:
    AmmoLevel() : folder_(std::make_unique<TempDir>("ammo_level")) {
        const std::filesystem::path game = folder_->path() / "game";
        xbox_path_reset_for_tests();
        xbox_path_init(game.string().c_str(), (folder_->path() / "save").string().c_str());
        static const char* const kExt[] = {".bfa", ".bfl", ".bfg", ".bfi"};
        for (uint32_t v = 1; v <= 4; v++) {
            PackBuilder()
                .add(350, 6, counter(v, 6), 0x1000)
                .add(350, 13, counter(v, 13), 0x10000)
                .write(game / "worlds" / (std::string("04HOLLI1") + kExt[v - 1]));
        }
    }
    ~AmmoLevel() { xbox_path_reset_for_tests(); }
    AmmoLevel(const AmmoLevel&) = delete;
    AmmoLevel& operator=(const AmmoLevel&) = delete;

    // Pixel word i of the counter `key` of hero byte `v`'s variant.
    static uint32_t pixel(uint32_t v, uint32_t key, uint32_t i) { return v << 24 | key << 16 | i; }

private:
    static Bytes counter(uint32_t v, uint32_t key) {
        Bytes b(128 + 64 * 128 * 4, 0);
        put32(b, 4, 64);
        put32(b, 8, 128);
        for (uint32_t i = 0; i < 64 * 128; i++) put32(b, 128 + 4 * i, pixel(v, key, i));
        return b;
    }
    std::unique_ptr<TempDir> folder_;
};

}  // namespace vavodo_test
