// A guest file open through the kernel's NtCreateFile, made the way the game
// makes one: the path, its counted string and object attributes, the handle
// and status block planted in 0x440 bytes of guest memory at `scratch`; read
// access (open), or write access (open if). Answers the status; an opened
// file is closed again.
#pragma once
#include <cstdint>
#include <iterator>
#include <string>

#include "kernel/bridges.h"
#include "runtime/dispatch.h"
#include "runtime/guest_context.h"
#include "runtime/guest_memory.h"

namespace vavodo_test {

inline uint32_t guest_file_open(uint32_t scratch, const std::string& name, bool write = false) {
    vavodo_copy_in(scratch, name.c_str(), static_cast<uint32_t>(name.size()) + 1);
    const uint32_t counted = scratch + 0x400, oa = scratch + 0x410, handle = scratch + 0x420, io = scratch + 0x430;
    wr16(counted, static_cast<uint16_t>(name.size()));
    wr16(counted + 2, static_cast<uint16_t>(name.size() + 1));
    wr32(counted + 4, scratch);
    wr32(oa, 0);
    wr32(oa + 4, counted);
    wr32(oa + 8, 0x40);
    const uint32_t access = write ? 0x40000000u : 0x80000000u, disposition = write ? 3 : 1;
    const uint32_t args[] = {handle, access, oa, io, 0, 0x80, 0, disposition, 0x20};
    const uint32_t esp = g_esp;
    for (size_t k = std::size(args); k-- > 0;) vavodo_push32(args[k]);
    bridge_NtCreateFile();
    g_esp = esp;
    const uint32_t status = g_eax;
    if (status == 0) {
        vavodo_push32(rd32(handle));
        bridge_NtClose();
        g_esp = esp;
    }
    return status;
}

}  // namespace vavodo_test
