// The saved-game target's input form and its seeds: a saved game as the
// game's own save writes it (a slot made valid, with progress for each hero).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "../guest/core/save_fake_disk.h"
#include "guest/app/saved_games.h"

namespace vavodo_fuzz {

inline constexpr uint8_t kSaveCountMask = 0x0F, kSaveRawFile = 0x10;

inline std::vector<std::string> save_seeds() {
    using app::SaveSlot;
    std::string slot(SaveSlot::kBytes, '\0');
    slot[SaveSlot::kValid] = 1;
    slot[SaveSlot::kDifficulty] = 2;
    for (uint32_t h = 1; h <= SaveSlot::kHeroes; h++) {
        for (uint32_t j = 0; j < h + 2; j++) slot[SaveSlot::completed(h, j)] = 1;
        slot[SaveSlot::record(h, 0)] = static_cast<char>(10 * h);
        slot[SaveSlot::upgrade(h, h)] = 1;
    }
    const std::string wrapped = std::string(1, 3) + slot;
    const std::string raw = std::string(1, static_cast<char>(kSaveRawFile | 2)) + vavodo_test::save_file_around(slot);
    return {wrapped, raw};
}

}  // namespace vavodo_fuzz
