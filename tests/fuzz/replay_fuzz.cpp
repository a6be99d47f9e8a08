// Fuzz target of the capture file loader: whatever the bytes, loading a
// capture never writes outside guest memory, never trusts a count, and never
// crashes. Built with -DVAVODO_FUZZ=ON by a compiler with libFuzzer.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "gpu/capture.h"
#include "gpu/nv2a_state.h"
#include "gpu/replay.h"
#include "gpu/sw3d.h"
#include "gpu/written_ranges.h"
#include "runtime/contiguous_memory.h"
#include "runtime/env.h"
#include "support/pushbuffer_builder.h"

namespace {

bool append(void* ctx, const void* p, size_t n) {
    auto* v = static_cast<std::vector<uint8_t>*>(ctx);
    v->insert(v->end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n);
    return true;
}

// The state part of a file this build writes is over 2 MB, too large for the
// fuzzer to reach past by mutation alone. Inputs that do not start with the
// magic are therefore read as edits of a valid file instead: a patch count,
// that many patches {u32 offset into the state part, u8 length, bytes}, and
// the rest follows the state (regions and method records).
const std::vector<uint8_t>& state_template() {
    static std::vector<uint8_t> t = [] {
        std::vector<uint8_t> v = {'T', 'C', 'P', '1'};
        nv2a_state_reset_for_tests();
        cap_stream s{nullptr, append, &v, 0};
        cap_state(&s, 1);
        return v;
    }();
    return t;
}

std::vector<uint8_t> edited_file(const uint8_t* data, size_t size) {
    std::vector<uint8_t> f = state_template();
    size_t at = 0;
    unsigned patches = size ? data[at++] % 17 : 0;
    for (unsigned i = 0; i < patches && at + 5 <= size; i++) {
        uint32_t offset;
        memcpy(&offset, data + at, 4);
        size_t length = data[at + 4];
        at += 5;
        if (length > size - at) length = size - at;
        offset %= static_cast<uint32_t>(f.size());
        for (size_t k = 0; k < length && offset + k < f.size(); k++) f[offset + k] = data[at + k];
        at += length;
    }
    f.insert(f.end(), data + at, data + size);
    return f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // One guest for the whole run: RAM, the contiguous window and the register aperture.
    static vavodo_test::Nv2aMemory* memory = new vavodo_test::Nv2aMemory(false);
    (void)memory;
    const bool raw = size >= 4 && memcmp(data, "TCP1", 4) == 0;
    std::vector<uint8_t> file = raw ? std::vector<uint8_t>(data, data + size) : edited_file(data, size);
    nv2a_state_reset_for_tests();
    gpu_written_reset_for_tests();
    xbox_ContiguousSetAllocatedBytes(0);
    cap_memory m{file.data(), file.size(), 0};
    cap_stream s = cap_stream_memory(&m);
    std::vector<replay_record> records;
    if (nv2a_replay_load(&s, &records) == 0) {
        // What a load leaves behind is within the executor's bounds.
        if (s_gpu.index_count > NV2A_BUF_MAX || s_gpu.inline_count > NV2A_BUF_MAX ||
            s_3d.program_start >= NV2A_PROGRAM_SLOTS || s_3d.constant_load > NV2A_CONSTANT_SLOTS)
            __builtin_trap();
        for (const replay_record& r : records)
            if (r.subchannel > 7 || r.method > 0x1FFC) __builtin_trap();
    }
    return 0;
}
