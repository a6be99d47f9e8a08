// The system library over the real kernel's file services: the library's
// fixture with a game folder (drive D) and a save folder under a fresh
// temporary folder, so that drive paths such as "U:\" reach real files and
// directories; guest texts on the test heap, the host paths behind console
// paths, and the open handles closed at the end (an open host file keeps the
// folder on Windows).
#pragma once
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <memory>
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

inline std::string u8_path(const std::filesystem::path& p) {
    const std::u8string s = p.u8string();
    return std::string(s.begin(), s.end());
}

// The kernel's file services over a fresh temporary folder while it lives:
// the game folder (drive D) and the save folder, the kernel log quiet, and
// the open handles closed at the end. Made after the kernel is bound.
class GameFolders {
public:
    GameFolders() {
        mk_setenv("VAVODO_ASYNC_IO", nullptr);
        mk_env_reset_for_tests();
        saved_log_level_ = g_log_level;
        g_log_level = -1;  // the kernel log would go to standard error
        file_services_reset_for_tests();
        xbox_path_reset_for_tests();
        game = dir_.path() / "game";
        save = dir_.path() / "save";
        std::filesystem::create_directories(game);
        xbox_path_init(u8_path(game).c_str(), u8_path(save).c_str());
    }
    ~GameFolders() {
        for (uint32_t slot = 1; slot < 4096; slot++) {
            host_handle h = handle_take(GUEST_HANDLE_BASE | slot);
            if (h) host_handle_close(h);
        }
        file_services_reset_for_tests();
        xbox_path_reset_for_tests();
        g_log_level = saved_log_level_;
    }
    GameFolders(const GameFolders&) = delete;
    GameFolders& operator=(const GameFolders&) = delete;

    std::filesystem::path game, save;

private:
    TempDir dir_{"vavodo_xapi"};
    int saved_log_level_ = 0;
};

class XapiDiskTest : public XapiTest {
protected:
    void SetUp() override {
        XapiTest::SetUp();
        folders_ = std::make_unique<GameFolders>();
        game = folders_->game;
        save = folders_->save;
    }
    void TearDown() override {
        folders_.reset();
        XapiTest::TearDown();
    }

    static std::string u8(const std::filesystem::path& p) { return u8_path(p); }
    // The host folder behind "U:\".
    std::filesystem::path user_data() const { return save / "UserData"; }

    // `n` bytes from `offset` (the partition images are large).
    static std::string slice(const std::filesystem::path& p, uint64_t offset, size_t n) {
        std::ifstream in(p, std::ios::binary);
        in.seekg(static_cast<std::streamoff>(offset));
        std::string s(n, '\0');
        in.read(s.data(), static_cast<std::streamsize>(n));
        s.resize(static_cast<size_t>(in.gcount()));
        return s;
    }

    // `bytes` written over a file's own from `offset` (the rest is kept).
    static void overwrite(const std::filesystem::path& p, uint64_t offset, const std::string& bytes) {
        std::fstream f(p, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(static_cast<std::streamoff>(offset));
        f << bytes;
    }
    // A text's bytes as UTF-16 little-endian, as the console's text files
    // hold it (a leading u"\xFEFF" is the byte-order mark).
    static std::string utf16le(const std::u16string& s) {
        std::string out;
        for (char16_t c : s) out += static_cast<char>(c & 0xFF), out += static_cast<char>(c >> 8);
        return out;
    }

    // Zero-terminated guest texts on the test heap, and read back.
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
        for (uint8_t c; (c = rd8(a)) != 0; a++) s += static_cast<char>(c);
        return s;
    }
    static std::u16string guest_wide(uint32_t a) {
        std::u16string s;
        for (char16_t c; (c = rd16(a)) != 0; a += 2) s += c;
        return s;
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

    // The saved-game services: the library's texts, the process heap's image
    // defaults and the heap itself, and "U:\" linked to the title's folder
    // of the UDATA area as the title drives link it.
    void use_saved_game_services() {
        ImagePlanter()
            .cstr(0x00184DAC, "\\SaveMeta.xbx")
            .wstr(0x00184E14, u"Name")
            .cstr(0x00184E34, "*")
            .wstr(0x00184E64, u"\r\n")
            .wstr(0x00184E6C, u"Kind=2\r\n")
            .wstr(0x00184E8C, u"%c%s%c%s%s%s")
            .wstr(0x00184EAC, u"%c%s%c%s%sSig\r\n%s")
            .cstr(0x00184ED4, "\\??\\")
            .u32(0x001D80D8, 0x00110000)
            .u32(0x001D80DC, 0x00002000)
            .u32(0x001D80E0, 0x00010010)
            .u32(0x001D80E4, 0x00001010)
            .u32(0x008D91D4, 0);
        const char* link = "\\??\\U:";
        const char* target = "\\Device\\Harddisk0\\Partition1\\UDATA\\4D530001";
        const xbox_ansi_string l = {static_cast<uint16_t>(strlen(link)), 0, const_cast<char*>(link)};
        const xbox_ansi_string t = {static_cast<uint16_t>(strlen(target)), 0, const_cast<char*>(target)};
        ASSERT_EQ(xbox_IoCreateSymbolicLink(&l, &t), 0u);
        title = save / "UDATA" / "4D530001";
        std::filesystem::create_directories(title);
        heap_handle = GuestCall(0x000FC8AE).args({2, 0, 0, 0, 0, 0}).pops(24).result(Result::Eax).run().eax;
        ASSERT_NE(heap_handle, 0u);
        wr32(0x008D91D0, heap_handle);
    }

    std::filesystem::path game, save;
    // Set by use_saved_game_services().
    std::filesystem::path title;
    uint32_t heap_handle = 0;

private:
    std::unique_ptr<GameFolders> folders_;
};

}  // namespace vavodo_test
