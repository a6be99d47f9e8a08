// What the file-service tests share: guest memory and a guest thread, a game
// folder and a save folder under a fresh temporary folder, guest strings and
// object attributes, and bridge calls with their arguments on the guest stack.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include "kernel/bridge.h"
#include "kernel/bridges.h"
#include "kernel/file_services.h"
#include "kernel/handles.h"
#include "kernel/kernel_binding.h"
#include "kernel/kernel_log.h"
#include "kernel/path_mapping.h"
#include "runtime/env.h"
#include "support/guest_fixture.h"
#include "support/test_files.h"

namespace vavodo_test {

namespace fs = std::filesystem;

inline std::string utf8(const fs::path& p) {
    std::u8string s = p.u8string();
    return std::string(s.begin(), s.end());
}

inline void write_file(const fs::path& p, const std::string& text) {
    std::ofstream out(p, std::ios::binary);
    out << text;
}

inline std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Console dispositions and access masks the tests use.
enum : uint32_t {
    kSupersede = 0,
    kOpen = 1,
    kCreate = 2,
    kOpenIf = 3,
    kOverwrite = 4,
    kOverwriteIf = 5,
    kGenericRead = 0x80000000u,
    kGenericWrite = 0x40000000u,
    kDeleteAccess = 0x10000u,
    kDirectoryFile = 0x1u,
    kSynchronousIo = 0x20u,
};

class FileFixture : public ::testing::Test {
protected:
    GuestMemory memory;
    GuestThread thread;
    TempDir dir{"vavodo_kfiles"};
    fs::path game, save, outside;
    int saved_log_level = g_log_level;

    // Guest scratch memory for strings and records, bumped per test.
    static const uint32_t kScratch = 0x00300000;
    uint32_t next_ = kScratch;

    void SetUp() override {
        mk_setenv("VAVODO_KERNEL_LOG_BUDGET", "0");
        mk_setenv("VAVODO_ASYNC_IO", nullptr);
        mk_setenv("MK_SKIPMOVIES", nullptr);
        mk_env_reset_for_tests();
        xbox_kernel_reset_for_tests();
        handle_table_reset_for_tests();
        file_services_reset_for_tests();
        xbox_path_reset_for_tests();
        g_log_level = -1;  // the kernel log would go to standard error
        game = dir.path() / "game";
        save = dir.path() / "save";
        outside = dir.path() / "outside";
        fs::create_directories(game);
        fs::create_directories(outside);
        xbox_path_init(utf8(game).c_str(), utf8(save).c_str());
    }

    void TearDown() override {
        close_all();
        handle_table_reset_for_tests();
        file_services_reset_for_tests();
        xbox_path_reset_for_tests();
        g_log_level = saved_log_level;
        mk_setenv("VAVODO_KERNEL_LOG_BUDGET", nullptr);  // later suites log again
        mk_env_reset_for_tests();
        xbox_kernel_reset_for_tests();
    }

    // Closes every table handle still open (a host file left open keeps the
    // temporary folder on Windows).
    void close_all() {
        for (uint32_t slot = 1; slot < 4096; slot++) {
            host_handle h = handle_take(GUEST_HANDLE_BASE | slot);
            if (h) host_handle_close(h);
        }
    }

    uint32_t alloc(uint32_t bytes) {
        uint32_t a = next_;
        next_ += (bytes + 15) & ~15u;
        vavodo_fill(a, 0, bytes);
        return a;
    }

    uint32_t put_text(const std::string& text) {
        uint32_t a = alloc(static_cast<uint32_t>(text.size()) + 1);
        vavodo_copy_in(a, text.c_str(), static_cast<uint32_t>(text.size()) + 1);
        return a;
    }

    // A counted 8-bit string: length, maximum length (length + 1), buffer.
    uint32_t put_counted(const std::string& text) {
        uint32_t buffer = put_text(text);
        uint32_t s = alloc(8);
        wr16(s, static_cast<uint16_t>(text.size()));
        wr16(s + 2, static_cast<uint16_t>(text.size() + 1));
        wr32(s + 4, buffer);
        return s;
    }

    uint32_t put_oa(const std::string& name, uint32_t root = 0) {
        uint32_t oa = alloc(12);
        wr32(oa, root);
        wr32(oa + 4, put_counted(name));
        wr32(oa + 8, 0x40);
        return oa;
    }

    // Calls a stack-argument bridge; the arguments stay for the caller, as the
    // dispatcher removes them.
    uint32_t call(void (*bridge)(), std::initializer_list<uint32_t> args) {
        uint32_t esp = g_esp;
        std::vector<uint32_t> v(args);
        for (size_t k = v.size(); k-- > 0;) vavodo_push32(v[k]);
        g_eax = 0x77777777;
        bridge();
        EXPECT_EQ(g_esp, esp - 4u * static_cast<uint32_t>(v.size())) << "a bridge moved the stack";
        g_esp = esp;
        return g_eax;
    }

    struct Opened {
        uint32_t status;
        uint32_t handle;
        uint32_t io_status, information;
    };

    Opened create(const std::string& name, uint32_t access, uint32_t disposition, uint32_t options = kSynchronousIo,
                  uint32_t root = 0, uint32_t share = 0) {
        uint32_t handle = alloc(4), io = alloc(8);
        wr32(handle, 0xCCCCCCCC);
        wr32(io, 0xCCCCCCCC);
        wr32(io + 4, 0xCCCCCCCC);
        uint32_t status = call(bridge_NtCreateFile, {handle, access, put_oa(name, root), io, 0, 0x80, share,
                                                     disposition, options});
        return {status, status == 0 ? rd32(handle) : 0, rd32(io), rd32(io + 4)};
    }

    Opened open(const std::string& name, uint32_t access = kGenericRead, uint32_t options = kSynchronousIo,
                uint32_t root = 0) {
        uint32_t handle = alloc(4), io = alloc(8);
        uint32_t status = call(bridge_NtOpenFile, {handle, access, put_oa(name, root), io, 7, options});
        return {status, status == 0 ? rd32(handle) : 0, rd32(io), rd32(io + 4)};
    }

    uint32_t close(uint32_t handle) { return call(bridge_NtClose, {handle}); }

    struct Transfer {
        uint32_t status;
        uint32_t io_status, information;
    };

    // A read into guest `buffer`; offset < 0 with `use_offset` passes a
    // negative offset, and without `use_offset` no offset at all.
    Transfer read(uint32_t handle, uint32_t buffer, uint32_t length, int64_t offset, bool use_offset = true,
                  uint32_t event = 0, uint32_t routine = 0, uint32_t context = 0) {
        uint32_t io = alloc(8), off = 0;
        if (use_offset) {
            off = alloc(8);
            wr64(off, static_cast<uint64_t>(offset));
        }
        uint32_t status = call(bridge_NtReadFile, {handle, event, routine, context, io, buffer, length, off});
        return {status, rd32(io), rd32(io + 4)};
    }

    Transfer write(uint32_t handle, const std::string& data, int64_t offset, bool use_offset = true) {
        uint32_t io = alloc(8), off = 0, buffer = put_text(data);
        if (use_offset) {
            off = alloc(8);
            wr64(off, static_cast<uint64_t>(offset));
        }
        uint32_t status = call(bridge_NtWriteFile,
                               {handle, 0, 0, 0, io, buffer, static_cast<uint32_t>(data.size()), off});
        return {status, rd32(io), rd32(io + 4)};
    }

    std::string guest_bytes(uint32_t address, uint32_t n) {
        std::string s(n, '\0');
        vavodo_copy_out(s.data(), address, n);
        return s;
    }
};

}  // namespace vavodo_test
