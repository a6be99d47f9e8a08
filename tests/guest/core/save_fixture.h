// What the save-game tests share: the system library over the real kernel's
// file services with a temporary save folder (XapiDiskTest), "U:\" linked to
// the title's user-data folder as the title drives link it, the library's
// saved-game texts, the process heap, and the signing key planted.
#pragma once
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "../xapi/xapi_disk_fixture.h"

namespace vavodo_test {

// The save-game manager and its places in the image.
inline constexpr uint32_t kLoaderAt = 0x6B9AC0, kSaveBufferAt = 0x6B7AA8;

class SaveDiskTest : public XapiDiskTest {
protected:
    static constexpr uint32_t kTitleId = 0x4D530001;

    void SetUp() override {
        XapiDiskTest::SetUp();
        std::filesystem::create_directories(user_data());
    }

    // The saved-game services: their texts, the process heap, "U:\" as the
    // title's user-data folder, and a signing key of 16 planted bytes.
    void use_saved_games() {
        use_saved_game_services();
        if (HasFatalFailure()) return;
        const uint32_t certificate = rd32(0x00010118);
        ASSERT_NE(certificate, 0u);
        wr32(certificate + 8, kTitleId);
        for (uint32_t i = 0; i < 16; i++) wr32(certificate + 0x5C + 4 * i, 0);
        for (uint32_t slot : {0x001700B0u, 0x001700ACu})
            for (uint32_t i = 0; i < 16; i++) wr8(rd32(slot) + i, static_cast<uint8_t>(0x31 + 7 * i));
    }

    // The saved games' directories under the title's folder (each holds
    // the library's metadata and the game's files).
    std::vector<std::filesystem::path> saved_game_folders() const {
        std::vector<std::filesystem::path> folders;
        for (const auto& e : std::filesystem::directory_iterator(title))
            if (e.is_directory()) folders.push_back(e.path());
        return folders;
    }
};

}  // namespace vavodo_test
