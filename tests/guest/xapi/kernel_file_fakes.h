// The library's file routines (CreateFileA, ReadFile, WriteFile,
// SetFilePointer, CloseHandle) as recording fakes that do their work through
// the real kernel's import slots, so that routines built on them can be
// tested end to end over real files. Synchronous handles only; the last
// error is set from the kernel's status as the library does.
#pragma once
#include <cstdint>
#include <initializer_list>

#include "support/fake_fn.h"
#include "runtime/guest_memory.h"
#include "runtime/vavodo.h"

namespace vavodo_test {

class KernelFileFakes {
public:
    FakeFn create{0x000F9A92, 28}, read{0x000F95E9, 20}, write{0x000F96D6, 20}, seek{0x000F9830, 16},
        close{0x000F9C1D, 4};
    uint32_t write_limit = 0xFFFFFFFF;  // bytes one write takes at most
    uint32_t write_status = 0;          // a failing status for every write

    KernelFileFakes() {
        create.body([](const FakeCall& c) { g_eax = create_file(c); });
        read.body([](const FakeCall& c) { g_eax = transfer(c, 0x00170030, 0xFFFFFFFF); });
        write.body([this](const FakeCall& c) {
            g_eax = write_status ? fail(write_status) : transfer(c, 0x00170034, write_limit);
        });
        seek.body([](const FakeCall& c) { g_eax = move(c); });
        close.body([](const FakeCall& c) { g_eax = kernel(0x0016FFDC, {c.arg(0)}) == 0 ? 1 : 0; });
    }

private:
    // A kernel service through its slot, with its arguments in scratch space
    // below the fake's stack.
    static uint32_t kernel(uint32_t slot, std::initializer_list<uint32_t> args) {
        const uint32_t esp = g_esp;
        for (const uint32_t* p = args.end(); p != args.begin();) vavodo_push32(*--p);
        vavodo_icall(rd32(slot), 0x00012345);
        g_esp = esp;
        return g_eax;
    }
    static uint32_t scratch() { return (g_esp - 0x800) & ~15u; }
    static uint32_t fail(uint32_t status) {
        const uint32_t code = kernel(0x0016FFD4, {status});
        const uint32_t block = rd32(rd32(g_fs_base + 4) + 4 * rd32(0x008D69B8));
        wr32(block + 4, code);
        return 0;
    }

    static uint32_t create_file(const FakeCall& c) {
        static const uint32_t kDispositions[6] = {0, 2, 5, 1, 3, 4};
        const uint32_t disposition = c.arg(4), flags = c.arg(5);
        if (disposition < 1 || disposition > 5) {
            fail(0xC000000D);
            return 0xFFFFFFFF;
        }
        const uint32_t s = scratch();
        const uint32_t string = s, attributes = s + 8, io = s + 20, handle = s + 28;
        kernel(0x0016FFF0, {string, c.arg(0)});
        wr32(attributes, 0xFFFFFFFD);
        wr32(attributes + 4, string);
        wr32(attributes + 8, 0x40);
        const uint32_t options = (flags & 0x02000000 ? 0x4000 : 0x40) | 0x20;
        const uint32_t status = kernel(0x00170050, {handle, c.arg(1) | 0x100080, attributes, io, 0, flags & 0x7FA7,
                                                    c.arg(2), kDispositions[disposition], options});
        if (static_cast<int32_t>(status) < 0) {
            fail(status);
            return 0xFFFFFFFF;
        }
        return rd32(handle);
    }

    static uint32_t transfer(const FakeCall& c, uint32_t slot, uint32_t limit) {
        const uint32_t io = scratch();
        const uint32_t length = c.arg(2) < limit ? c.arg(2) : limit;
        const uint32_t status = kernel(slot, {c.arg(0), 0, 0, 0, io, c.arg(1), length, 0});
        if (status == 0xC0000011) {
            wr32(c.arg(3), 0);
            return 1;
        }
        if (static_cast<int32_t>(status) < 0) return fail(status);
        wr32(c.arg(3), rd32(io + 4));
        return 1;
    }

    static uint32_t move(const FakeCall& c) {
        const uint32_t io = scratch(), record = io + 16;
        int64_t base = 0;
        if (c.arg(3) == 1) {
            kernel(0x0017003C, {c.arg(0), io, record, 8, 14});
            base = static_cast<int64_t>(rd64(record));
        } else if (c.arg(3) == 2) {
            kernel(0x0017003C, {c.arg(0), io, record, 56, 34});
            base = static_cast<int64_t>(rd64(record + 40));
        }
        const int64_t position = base + static_cast<int32_t>(c.arg(1));
        wr64(record, static_cast<uint64_t>(position));
        const uint32_t status = kernel(0x00170038, {c.arg(0), io, record, 8, 14});
        if (static_cast<int32_t>(status) < 0) {
            fail(status);
            return 0xFFFFFFFF;
        }
        return static_cast<uint32_t>(position);
    }
};

}  // namespace vavodo_test
