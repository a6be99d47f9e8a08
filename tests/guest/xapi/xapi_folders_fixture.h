// The system library's fixture over real folders: the kernel's game and save
// folders under a fresh temporary folder, so that drive paths such as "U:\"
// reach real files and directories; guest texts and the host paths behind
// console paths.
#pragma once
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>

#include "kernel/handles.h"
#include "kernel/kernel_log.h"
#include "kernel/path_mapping.h"
#include "runtime/env.h"
#include "support/test_files.h"
#include "xapi_fixture.h"

namespace vavodo_test {

class XapiFolders : public XapiTest {
protected:
    void SetUp() override {
        XapiTest::SetUp();
        saved_log_level_ = g_log_level;
        g_log_level = -1;  // the kernel log would go to standard error
        game_ = dir_.path() / "game";
        save_ = dir_.path() / "save";
        std::filesystem::create_directories(game_);
        xbox_path_reset_for_tests();
        xbox_path_init(utf8(game_).c_str(), utf8(save_).c_str());
    }
    void TearDown() override {
        // A host file left open keeps the temporary folder on Windows.
        for (uint32_t slot = 1; slot < 4096; slot++) {
            host_handle h = handle_take(GUEST_HANDLE_BASE | slot);
            if (h) host_handle_close(h);
        }
        xbox_path_reset_for_tests();
        g_log_level = saved_log_level_;
        XapiTest::TearDown();
    }

    static std::string utf8(const std::filesystem::path& p) {
        std::u8string s = p.u8string();
        return std::string(s.begin(), s.end());
    }
    // The host folder behind "U:\".
    std::filesystem::path user_data() const { return save_ / "UserData"; }

    uint32_t text(const std::string& s) {
        const uint32_t a = heap(static_cast<uint32_t>(s.size()) + 1);
        vavodo_copy_in(a, s.c_str(), static_cast<uint32_t>(s.size()) + 1);
        return a;
    }
    uint32_t wide(const std::u16string& s) {
        const uint32_t a = heap(2 * static_cast<uint32_t>(s.size()) + 2);
        vavodo_copy_in(a, s.c_str(), 2 * static_cast<uint32_t>(s.size()) + 2);
        return a;
    }
    static std::string guest_text(uint32_t a) {
        std::string s;
        for (char c; (c = static_cast<char>(rd8(a))) != 0; a++) s += c;
        return s;
    }
    static std::u16string guest_wide(uint32_t a) {
        std::u16string s;
        for (char16_t c; (c = rd16(a)) != 0; a += 2) s += c;
        return s;
    }
    // A kernel service through its import slot, as guest code calls it.
    static uint32_t kernel_call(uint32_t slot, std::initializer_list<uint32_t> args) {
        const uint32_t esp = g_esp;
        for (const uint32_t* p = args.end(); p != args.begin();) vavodo_push32(*--p);
        vavodo_icall(rd32(slot), 0x00012345);
        g_esp = esp;
        return g_eax;
    }
    static uint32_t close_handle(uint32_t handle) { return kernel_call(0x0016FFDC, {handle}); }

    // A folder's last write time through the kernel (the C++ library cannot
    // set a folder's times on every host), set first when `set` is not 0;
    // 0 when the folder does not open.
    uint64_t folder_time(const std::string& console_path, uint64_t set = 0) {
        const uint32_t handle = heap(4), io = heap(8), string = heap(8), attributes = heap(12), record = heap(40);
        kernel_call(0x0016FFF0, {string, text(console_path)});
        wr32(attributes, 0xFFFFFFFD);
        wr32(attributes + 4, string);
        wr32(attributes + 8, 0x40);
        if (kernel_call(0x00170054, {handle, 0x00100101, attributes, io, 7, 0x4021}) != 0) return 0;
        if (set) {
            vavodo_fill(record, 0, 40);
            wr64(record + 16, set);
            kernel_call(0x00170038, {rd32(handle), io, record, 40, 4});
        }
        kernel_call(0x0017003C, {rd32(handle), io, record, 40, 4});
        close_handle(rd32(handle));
        return rd64(record + 16);
    }
    static void write_bytes(const std::filesystem::path& p, const std::string& bytes) {
        std::ofstream out(p, std::ios::binary);
        out << bytes;
    }
    static std::string read_bytes(const std::filesystem::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    TempDir dir_{"vavodo_xapi"};
    std::filesystem::path game_, save_;
    int saved_log_level_ = 0;
};

}  // namespace vavodo_test
