// What the save-game tests share: the system library over the real kernel's
// file services with a temporary save folder behind "U:\" (XapiDiskTest), a
// GameFile or other record on the test heap, and guest wide texts.
#pragma once
#include <filesystem>
#include <string>

#include "../xapi/xapi_disk_fixture.h"

namespace vavodo_test {

// The save-game manager and its places in the image.
inline constexpr uint32_t kLoaderAt = 0x6B9AC0, kSaveBufferAt = 0x6B7AA8;

class SaveDiskTest : public XapiDiskTest {
protected:
    void SetUp() override {
        XapiDiskTest::SetUp();
        std::filesystem::create_directories(user_data());
    }
};

}  // namespace vavodo_test
