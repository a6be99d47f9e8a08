// The engine's reset (every channel silenced, the slot table cleared), the
// switch of the loaded sound set by name (the game leaves when a set's files
// do not load), and the interface's entries to the frame update and switch.
#include "guest/sound/engine_layout.h"
#include "runtime/guest_strings.h"
#include "runtime/vavodo.h"

using namespace sound;

namespace {

const uint32_t kSubObject = 0x006B6DF0;
const uint32_t kWaveFormat = 0x0017D694, kDefinitionFormat = 0x0017D684, kFailureFormat = 0x0017D630;
const uint32_t kPathBytes = 256;
const uint32_t kNoSound = 0xFFFFFFFFu;
// The id list lives in a 4096-byte block after an 8-byte header.
const uint32_t kIdListRoom = (4096 - 8) / 8, kIdEntry = 8;

uint32_t channel_of(uint32_t n) { return rd32(stack_entry(n)); }

// Each channel's buffer given `data` (0 detaches it); channels without a
// buffer (a failed start-up leaves some) are skipped.
void attach_channels(uint32_t data, uint32_t bytes, uint32_t return_address) {
    for (uint32_t n = 0; n < pool::kChannelCount; n++) {
        const uint32_t buffer = rd32(channel_of(n) + channel::kBuffer);
        if (buffer == 0) continue;
        vavodo_call_args(sub_0012B4EA, return_address, {buffer, data, bytes});
    }
}

}  // namespace

// Reset: every slot record freed, every channel's sound cleared and stopped;
// then the engine's sub-object's reset.
void sub_000EEC00() {
    for (uint32_t n = 0; n < pool::kChannelCount; n++) wr32(kChannelSounds + kChannelSoundBytes * n + channel_sound::kHandle, 0);
    for (uint32_t n = 0; n < pool::kChannelCount; n++) {
        const uint32_t record = channel_of(n);
        wr32(record + channel::kSound, kNoSound);
        g_ecx = kEngine;
        vavodo_call_cdecl(sub_000EB080, 0x000EEC01, {rd32(record + channel::kBuffer)});
    }
    g_ecx = kSubObject;
    vavodo_jump(sub_000ED8F0);
}

// Switch the sound set: ecx the engine, stack (set name); al 1 when a new set
// loaded, 0 for the current name or a failed load (the game then leaves).
void sub_000EF280() {
    const uint32_t self = g_ecx, name = vavodo_arg(0);
    const uint32_t mark = g_esp, wave_path = vavodo_locals(kPathBytes, 4), definition_path = vavodo_locals(kPathBytes, 4),
                   size = vavodo_locals(4, 4);
    // Names come from the game's data: the paths are formatted bounded, and
    // a path cut at the buffer's end still ends in a terminator.
    vavodo_call_cdecl(sub_0010128D, 0x000EF281, {wave_path, kPathBytes, kWaveFormat, name});
    vavodo_call_cdecl(sub_0010128D, 0x000EF282, {definition_path, kPathBytes, kDefinitionFormat, name});
    wr8(wave_path + kPathBytes - 1, 0);
    wr8(definition_path + kPathBytes - 1, 0);
    uint8_t loaded = 0;
    uint32_t failed = 0;
    if (!vavodo_guest_streq(wave_path, self + engine::kSampleSetName)) {
        if (rd32(self + engine::kWorkBlock) != 0) {
            g_ecx = self;
            vavodo_call(sub_000EE2D0, 0x000EF283);
            attach_channels(0, 0, 0x000EF284);
        }
        wr32(self + engine::kIdListCount, 0);
        g_ecx = self;
        vavodo_call_args(sub_000EAB40, 0x000EF285, {wave_path, self + engine::kWorkBlock, size});
        if ((g_eax & 0xFF) == 0) {
            failed = wave_path;
        } else {
            attach_channels(rd32(self + engine::kWorkBlock), rd32(size), 0x000EF286);
            g_ecx = self;
            vavodo_call_cdecl(sub_000EAA90, 0x000EF287, {definition_path, self + engine::kIdListBlock, size});
            if ((g_eax & 0xFF) == 0) {
                failed = definition_path;
            } else {
                const uint32_t d = rd32(self + engine::kIdListBlock);
                // The ids are taken only from the file's own bytes: past its
                // end the block still holds the previous set's list.
                const uint32_t bytes = rd32(size);
                const uint32_t in_file = bytes < kIdEntry ? 0 : (bytes - kIdEntry) / kIdEntry;
                const uint32_t room = in_file < kIdListRoom ? in_file : kIdListRoom;
                uint32_t count = bytes < kIdEntry ? 0 : rd32(d + 4);
                if (count > room || bytes < kIdEntry) {
                    char set_name[64];
                    vavodo_guest_cstr(set_name, sizeof set_name, name);
                    VAVODO_LOG_ONCE("[SOUND] sound set %s: %u ids, its file of %u bytes holds %u\n", set_name,
                                    count, bytes, room);
                    if (count > room) count = room;
                }
                wr32(self + engine::kIdListCount, count);
                wr32(self + engine::kIdListFirst, d + kIdEntry);
                for (uint32_t i = 0; i < kPathBytes; i++) {
                    const uint8_t c = rd8(wave_path + i);
                    wr8(self + engine::kSampleSetName + i, c);
                    if (c == 0) break;
                }
                loaded = 1;
            }
        }
        if (failed != 0) {
            vavodo_call_cdecl(sub_000E3CA0, 0x000EF288, {kFailureFormat, failed});
            vavodo_call_cdecl(sub_000E78D0, 0x000EF289, {failed});
        }
    }
    vavodo_locals_release(mark);
    vavodo_set_al(loaded);
    vavodo_ret(4);
}

// The frame entry: the frame update on the engine.
void sub_000EF440() {
    g_ecx = kEngine;
    vavodo_jump(sub_000EEC60);
}

// (set name): the switch on the engine; its eax.
void sub_000EF450() {
    g_ecx = kEngine;
    vavodo_call_args(sub_000EF280, 0x000EF451, {vavodo_arg(0)});
    vavodo_ret(4);
}

// (set name): the switch, then the bank loading of the name; the loading's
// eax with its low byte the AND of the two.
void sub_000EF460() {
    const uint32_t name = vavodo_arg(0);
    g_ecx = kEngine;
    vavodo_call_args(sub_000EF280, 0x000EF461, {name});
    const uint8_t switched = static_cast<uint8_t>(g_eax);
    g_ecx = kEngine;
    vavodo_call_args(sub_000EAC20, 0x000EF462, {name});
    vavodo_set_al(static_cast<uint8_t>(g_eax) & switched);
    vavodo_ret(4);
}
