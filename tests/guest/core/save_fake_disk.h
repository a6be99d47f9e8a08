// One save file on a fake disk behind the system library's file and
// signature routines (create, read, write, seek, size, close; the signature's
// start, update and finish over a stand-in signature), for the tests of the
// game's save files and the saved-game fuzz target.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "guest/xapi/xapi_calls.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"

namespace vavodo_test {

inline constexpr uint32_t kFakeDiskHandle = 0x10;

// A stand-in signature: 20 bytes from the data's length and byte sum.
inline std::string fake_signature(const std::string& data) {
    uint32_t sum = 0;
    for (char c : data) sum += static_cast<uint8_t>(c);
    std::string s(20, '\0');
    for (int i = 0; i < 20; i++) s[i] = static_cast<char>((sum >> (i % 4 * 8)) + 31 * i + data.size());
    return s;
}

// A well-formed save file around `data`: the 24-byte header with the file's
// size and the stand-in signature, then the data.
inline std::string save_file_around(const std::string& data) {
    std::string header(24, '\0');
    const uint32_t total = static_cast<uint32_t>(data.size()) + 24;
    for (int i = 0; i < 4; i++) header[i] = static_cast<char>(total >> (8 * i));
    header.replace(4, 20, fake_signature(data));
    return header + data;
}

// One file on a fake disk behind the library's routines, and the signature
// routines over fake_signature.
struct FakeDisk {
    FakeFn create{0x000F9A92, 28}, read{0x000F95E9, 20}, write{0x000F96D6, 20}, seek{0x000F9830, 16},
        size{0x000F9A57, 8}, close{0x000F9C1D, 4}, start{0x000FABA7, 4}, update{0x000FAB30, 12},
        finish{0x000FAB4A, 8};
    std::string file, signed_data;
    uint32_t position = 0;
    bool exists = true, fail_read = false, fail_start = false;
    uint32_t read_limit = 0xFFFFFFFF, fail_write_at = 0xFFFFFFFF;
    std::vector<std::string> paths, order;

    FakeDisk() {
        create.body([this](const FakeCall& c) {
            char path[261];
            vavodo_guest_cstr(path, sizeof path, c.arg(0));
            paths.push_back(path);
            order.push_back("create");
            if (!exists && c.arg(4) == 3) {
                wr32(xapi_thread_block() + 4, 2);
                g_eax = 0xFFFFFFFF;
                return;
            }
            if (c.arg(4) == 2) file.clear();
            position = 0;
            g_eax = kFakeDiskHandle;
        });
        read.body([this](const FakeCall& c) {
            if (fail_read) {
                wr32(xapi_thread_block() + 4, 23);
                g_eax = 0;
                return;
            }
            uint32_t n = c.arg(2);
            if (n > read_limit) n = read_limit;
            if (position >= file.size()) n = 0;
            else if (n > file.size() - position) n = static_cast<uint32_t>(file.size()) - position;
            vavodo_copy_in(c.arg(1), file.data() + position, n);
            position += n;
            wr32(c.arg(3), n);
            g_eax = 1;
        });
        write.body([this](const FakeCall& c) {
            order.push_back("write " + std::to_string(c.arg(2)));
            if (order.size() - 1 == fail_write_at) {
                wr32(xapi_thread_block() + 4, 39);
                g_eax = 0;
                return;
            }
            std::string bytes(c.arg(2), '\0');
            vavodo_copy_out(bytes.data(), c.arg(1), c.arg(2));
            if (file.size() < position + bytes.size()) file.resize(position + bytes.size());
            file.replace(position, bytes.size(), bytes);
            position += c.arg(2);
            wr32(c.arg(3), c.arg(2));
            g_eax = 1;
        });
        seek.body([this](const FakeCall& c) {
            order.push_back("seek " + std::to_string(c.arg(1)));
            position = c.arg(1);
            g_eax = position;
        });
        size.body([this](const FakeCall&) {
            order.push_back("size");
            g_eax = static_cast<uint32_t>(file.size());
        });
        close.body([this](const FakeCall&) {
            order.push_back("close");
            g_eax = 1;
        });
        start.body([this](const FakeCall&) {
            order.push_back("sign");
            signed_data.clear();
            g_eax = fail_start ? 0xFFFFFFFF : 0x77;
        });
        update.body([this](const FakeCall& c) {
            std::string bytes(c.arg(2), '\0');
            if (c.arg(2)) vavodo_copy_out(bytes.data(), c.arg(1), c.arg(2));
            signed_data += bytes;
            g_eax = 0;
        });
        finish.body([this](const FakeCall& c) {
            const std::string s = fake_signature(signed_data);
            vavodo_copy_in(c.arg(1), s.data(), 20);
            g_eax = 0;
        });
    }
    // A well-formed save file around `data`.
    void hold(const std::string& data) { file = save_file_around(data); }
};

}  // namespace vavodo_test
