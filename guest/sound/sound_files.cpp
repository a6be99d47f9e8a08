// The engine's two file readers: a whole file into one of the engine's
// blocks, and a wave bank's header and sound table into the engine with its
// wave data into the work block. Sizes come from the files, so each read is
// held to the object it fills.
#include "guest/sound/engine_layout.h"
#include "runtime/vavodo.h"

using namespace sound;

namespace {

constexpr uint32_t kSectorPath = 0x17D074;
constexpr uint32_t kSoundBankBlockBytes = 11264, kIdListBlockBytes = 4096;
constexpr uint32_t kWorkBlockBytes = 0x271000;
constexpr uint32_t kSoundTableRoom = 512, kSoundEntryBytes = 20, kWaveHeaderBytes = 80;
constexpr uint32_t kWaveMagic = 0x444E4257, kWaveVersion = 1;
constexpr uint32_t kInvalidHandle = 0xFFFFFFFFu;

// The block a whole-file read may fill, by the engine slot that points to it;
// 0 for a buffer that is not one of the engine's blocks (not cut).
uint32_t block_bytes(uint32_t buffer_slot) {
    if (buffer_slot == kEngine + engine::kSoundBankBlock) return kSoundBankBlockBytes;
    if (buffer_slot == kEngine + engine::kIdListBlock) return kIdListBlockBytes;
    return 0;
}

void log_file(const char* what, uint32_t name) {
    char path[256];
    vavodo_guest_cstr(path, sizeof path, name);
    VAVODO_LOG_ONCE("[SOUND] %s %s\n", what, path);
}

uint32_t open_for_reading(uint32_t name, uint32_t flags, uint32_t ra) {
    vavodo_call_args(sub_000F9A92, ra, {name, 0x80000000u, 1, 0, 3, flags, 0});
    return g_eax;
}

uint32_t seek(uint32_t file, uint32_t distance, uint32_t method, uint32_t ra) {
    vavodo_call_args(sub_000F9830, ra, {file, distance, 0, method});
    return g_eax;
}

uint8_t read_whole_file(uint32_t name, uint32_t buffer_slot, uint32_t size_out, uint32_t ra) {
    const uint32_t file = open_for_reading(name, 0x60000000u, ra);
    if (file == kInvalidHandle) return 0;
    vavodo_call_args(sub_000F9A57, ra + 1, {file, 0});
    uint32_t size = g_eax;
    vavodo_call_args(sub_000FA5C3, ra + 2, {kSectorPath});
    const uint32_t unit = g_eax != 0 ? g_eax : 1;
    uint32_t length = static_cast<uint32_t>((static_cast<uint64_t>(size) + unit - 1) / unit * unit);
    if (const uint32_t room = block_bytes(buffer_slot); room != 0 && length > room) {
        log_file("file larger than its block, read cut:", name);
        length = room - room % unit;
        if (size > length) size = length;
    }
    wr32(size_out, size);
    const uint32_t mark = g_esp;
    const uint32_t overlapped = vavodo_locals(20, 4), moved = vavodo_locals(4, 4);
    for (uint32_t at = 0; at < 20; at += 4) wr32(overlapped + at, 0);
    wr32(moved, 0);
    vavodo_call_args(sub_000F95E9, ra + 3, {file, rd32(buffer_slot), length, moved, overlapped});
    vavodo_call_args(sub_000FA03E, ra + 4, {file, overlapped, moved, 1});
    // The read is overlapped, so only the wait tells whether it went through;
    // the block would otherwise still hold the previous file's bytes.
    const bool transferred = g_eax != 0;
    const uint32_t got = rd32(moved);
    vavodo_locals_release(mark);
    vavodo_call_args(sub_000F9C1D, ra + 5, {file});
    if (!transferred) {
        log_file("file not read:", name);
        wr32(size_out, 0);
        return 0;
    }
    if (got < size) {
        log_file("file read short, its size cut to the bytes read:", name);
        wr32(size_out, got);
    }
    return 1;
}

// Reads count bytes at to; false when the read failed or the file ended
// first (the rest of the object would keep the previous bank's bytes).
bool read_at(uint32_t file, uint32_t to, uint32_t count, uint32_t name, uint32_t ra) {
    const uint32_t mark = g_esp;
    const uint32_t moved = vavodo_locals(4, 4);
    wr32(moved, 0);
    vavodo_call_args(sub_000F95E9, ra, {file, to, count, moved, 0});
    const bool read = g_eax != 0, whole = rd32(moved) == count;
    vavodo_locals_release(mark);
    if (read && !whole) log_file("wave bank ends inside its header, table or data:", name);
    return read && whole;
}

uint8_t read_wave_bank(uint32_t self, uint32_t name, uint32_t buffer_slot, uint32_t size_out, uint32_t ra) {
    const uint32_t file = open_for_reading(name, 0x80, ra);
    if (file == kInvalidHandle) return 0;
    const uint32_t header = self + engine::kWaveHeader;
    bool good = read_at(file, header, kWaveHeaderBytes, name, ra + 1) && rd32(header) == kWaveMagic &&
                rd32(header + 4) == kWaveVersion;
    if (good && rd32(header + 12) > kSoundTableRoom) {
        log_file("wave bank with more sounds than the table holds:", name);
        good = false;
    }
    if (good) good = read_at(file, self + engine::kSoundTable, rd32(header + 12) * kSoundEntryBytes, name, ra + 2);
    if (good) {
        const uint32_t position = seek(file, 0, 1, ra + 3);
        const uint32_t size = seek(file, 0, 2, ra + 4) - position;
        wr32(size_out, size);
        seek(file, position, 0, ra + 5);
        if (size > kWorkBlockBytes) {
            log_file("wave bank data larger than the work block:", name);
            good = false;
        } else {
            good = read_at(file, rd32(buffer_slot), size, name, ra + 6);
        }
    }
    vavodo_call_args(sub_000F9C1D, ra + 7, {file});
    return good ? 1 : 0;
}

}  // namespace

// Reads a whole file (name, buffer pointer, size pointer), rounded up to the
// sector, into the block the buffer pointer names: al = 1 once it was read
// (the size those of its bytes that arrived), 0 with size 0 when the read
// failed.
void sub_000EAA90() {
    vavodo_set_al(read_whole_file(vavodo_arg(0), vavodo_arg(1), vavodo_arg(2), 0x000EAA91));
    vavodo_ret();
}

// Reads a wave bank (name, buffer pointer, size pointer): al = 1 on success.
void sub_000EAB40() {
    const uint32_t self = g_ecx;
    vavodo_set_al(read_wave_bank(self, vavodo_arg(0), vavodo_arg(1), vavodo_arg(2), 0x000EAB41));
    vavodo_ret(12);
}
