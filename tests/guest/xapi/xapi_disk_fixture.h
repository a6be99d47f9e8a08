// The system library over the real kernel's file services: the library's
// fixture with a game folder (drive D) and a save folder under a fresh
// temporary folder, guest texts on the test heap, and the open handles closed
// at the end (an open host file keeps the folder on Windows).
#pragma once
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "kernel/file_services.h"
#include "kernel/handles.h"
#include "kernel/host_objects.h"
#include "kernel/kernel_log.h"
#include "kernel/path_mapping.h"
#include "runtime/env.h"
#include "support/test_files.h"
#include "xapi_fixture.h"

namespace vavodo_test {

class XapiDiskTest : public XapiTest {
protected:
    void SetUp() override {
        XapiTest::SetUp();
        mk_setenv("VAVODO_ASYNC_IO", nullptr);
        mk_env_reset_for_tests();
        saved_log_level_ = g_log_level;
        g_log_level = -1;  // the kernel log would go to standard error
        file_services_reset_for_tests();
        xbox_path_reset_for_tests();
        game = dir_.path() / "game";
        save = dir_.path() / "save";
        std::filesystem::create_directories(game);
        xbox_path_init(u8(game).c_str(), u8(save).c_str());
    }
    void TearDown() override {
        for (uint32_t slot = 1; slot < 4096; slot++) {
            host_handle h = handle_take(GUEST_HANDLE_BASE | slot);
            if (h) host_handle_close(h);
        }
        file_services_reset_for_tests();
        xbox_path_reset_for_tests();
        g_log_level = saved_log_level_;
        XapiTest::TearDown();
    }

    static std::string u8(const std::filesystem::path& p) {
        const std::u8string s = p.u8string();
        return std::string(s.begin(), s.end());
    }
    static void put(const std::filesystem::path& p, const std::string& bytes) {
        std::ofstream(p, std::ios::binary) << bytes;
    }
    static std::string contents(const std::filesystem::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // `n` bytes from `offset` (the partition images are large).
    static std::string slice(const std::filesystem::path& p, uint64_t offset, size_t n) {
        std::ifstream in(p, std::ios::binary);
        in.seekg(static_cast<std::streamoff>(offset));
        std::string s(n, '\0');
        in.read(s.data(), static_cast<std::streamsize>(n));
        s.resize(static_cast<size_t>(in.gcount()));
        return s;
    }
    // A zero-terminated guest text on the test heap.
    uint32_t text(const std::string& s) {
        const uint32_t a = heap(static_cast<uint32_t>(s.size()) + 1);
        vavodo_copy_in(a, s.c_str(), static_cast<uint32_t>(s.size()) + 1);
        return a;
    }

    // A zero-terminated guest text read back.
    static std::string guest_text(uint32_t a) {
        std::string s;
        for (uint8_t c; (c = rd8(a)) != 0; a++) s += static_cast<char>(c);
        return s;
    }

    std::filesystem::path game, save;

private:
    TempDir dir_{"vavodo_xapi"};
    int saved_log_level_ = 0;
};

}  // namespace vavodo_test
