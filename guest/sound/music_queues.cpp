// The music side of the engine: notification requests for a sound, the
// music stop, the position of an id in the id list, and the two queues of
// requests made before the engine is enabled.
#include "guest/sound/engine_layout.h"
#include "runtime/vavodo.h"

using namespace sound;

namespace {

constexpr uint32_t kStopFailedText = 0x17D2B0;
constexpr uint32_t kRecordNameBytes = 256;
constexpr uint32_t kReservedNames = 0x1D7D78;  // six {name, sound index}
constexpr uint32_t kReservedNameCount = 6;

// Two guest strings equal up to and including the terminator.
bool same_text(uint32_t a, uint32_t b) {
    for (;; a++, b++) {
        const uint8_t c = rd8(a);
        if (c != rd8(b)) return false;
        if (c == 0) return true;
    }
}

// A 24-byte notification request {u16 kind, u16 flags, object, index, 0, 0, 0}
// on the guest stack, registered with the audio streams; eax their result.
void request_notification(uint32_t self, uint16_t kind, uint16_t flags, uint32_t object, uint32_t index,
                          uint32_t ra) {
    const uint32_t mark = g_esp;
    const uint32_t request = vavodo_locals(24, 4);
    wr16(request, kind);
    wr16(request + 2, flags);
    wr32(request + 4, object);
    wr32(request + 8, index);
    for (uint32_t at = 12; at < 24; at += 4) wr32(request + at, 0);
    vavodo_call_cdecl(sub_00134AF8, ra, {rd32(self + engine::kStreamContext), request});
    vavodo_locals_release(mark);
}

void stop_music(uint32_t self, uint32_t ra) {
    vavodo_call_cdecl(sub_00134B72, ra, {rd32(self + engine::kStreamContext), 0});
    if (static_cast<int32_t>(g_eax) < 0) {
        vavodo_call_cdecl(sub_000E3CA0, ra + 1, {kStopFailedText});
        return;
    }
    wr8(self + engine::kMusicHold, 0);
    wr32(self + engine::kHeldMusic, 0);
    if (rd32(self + engine::kSoundBankBlock) == 0) {
        g_eax = 0;
        return;
    }
    vavodo_call_cdecl(sub_00134C45, ra + 2, {rd32(self + engine::kSoundBank), 0xFFFFFFFFu, 2, 0});
}

}  // namespace

// Notification requests (index): kind 1 and kind 0, flags 2, on the sound bank.
void sub_000EB2F0() {
    const uint32_t self = g_ecx;
    request_notification(self, 1, 2, rd32(self + engine::kSoundBank), vavodo_arg(0), 0x000EB2F1);
    vavodo_ret(4);
}

void sub_000EB340() {
    const uint32_t self = g_ecx;
    request_notification(self, 0, 2, rd32(self + engine::kSoundBank), vavodo_arg(0), 0x000EB341);
    vavodo_ret(4);
}

// Stops the music: pending notifications dropped, the hold cleared, every
// sound of the sound bank stopped once the start-up has run.
void sub_000EB3F0() {
    stop_music(g_ecx, 0x000EB3F1);
    vavodo_ret();
}

void sub_000EBE50() {
    stop_music(kEngine, 0x000EBE51);
    vavodo_ret();
}

// Sound index of a name (name, pointer): the six reserved names first, then
// the sound bank; al = 1 and the index stored when found, else -1 and al = 0.
void sub_000EA990() {
    const uint32_t self = g_ecx, name = vavodo_arg(0), out = vavodo_arg(1);
    wr32(out, 0xFFFFFFFFu);
    for (uint32_t k = 0; k < kReservedNameCount; k++) {
        const uint32_t entry = kReservedNames + 8 * k;
        if (!same_text(name, rd32(entry))) continue;
        wr32(out, rd32(entry + 4));
        vavodo_set_al(1);
        vavodo_ret(8);
        return;
    }
    vavodo_call_cdecl(sub_00134BD8, 0x000EA991, {rd32(self + engine::kSoundBank), name, out});
    const bool found = static_cast<int32_t>(g_eax) >= 0;
    if (!found) wr32(out, 0xFFFFFFFFu);
    vavodo_set_al(found ? 1 : 0);
    vavodo_ret(8);
}

// Position of an id (id, pointer): al = 1 and the sound-table index stored
// when the id list has it inside the sound table; else -1 stored, al = 0.
void sub_000EAA30() {
    const uint32_t self = g_ecx, id = vavodo_arg(0), out = vavodo_arg(1);
    wr32(out, 0xFFFFFFFFu);
    uint8_t found = 0;
    if (static_cast<int32_t>(id) >= 0) {
        const uint32_t count = rd32(self + engine::kIdListCount), first = rd32(self + engine::kIdListFirst);
        for (uint32_t k = 0; k < count; k++) {
            if (rd32(first + 8 * k) != id) continue;
            const uint32_t position = rd32(first + 8 * k + 4);
            if (position < rd32(self + engine::kSoundCount)) {
                wr32(out, position);
                found = 1;
            }
            break;
        }
    }
    vavodo_set_al(found);
    vavodo_ret(8);
}

// Deferred ramp request (target, rate, how, which). A full queue refuses it.
void sub_000EB390() {
    const uint32_t self = g_ecx, count = rd32(self + engine::kRampQueueCount);
    if (count >= engine::kRampQueueRoom) {
        VAVODO_LOG_ONCE("[SOUND] ramp request queue full\n");
        vavodo_ret(16);
        return;
    }
    const uint32_t record = self + engine::kRampQueue + engine::kRampRecordBytes * count;
    for (uint32_t k = 0; k < 4; k++) wr32(record + 4 * k, vavodo_arg(k));
    wr32(self + engine::kRampQueueCount, count + 1);
    vavodo_ret(16);
}

// Queued music request (a1, a2, name, a4, a5, a6): al = 1. A full queue
// refuses it (al = 0); the name is cut to the record's 255 characters.
void sub_000EB450() {
    const uint32_t self = g_ecx, count = rd32(self + engine::kMusicQueueCount);
    if (count >= engine::kMusicQueueRoom) {
        VAVODO_LOG_ONCE("[SOUND] music request queue full\n");
        vavodo_set_al(0);
        vavodo_ret(24);
        return;
    }
    const uint32_t record = self + engine::kMusicQueue + engine::kMusicRecordBytes * count;
    wr8(record + 0x000, static_cast<uint8_t>(vavodo_arg(0)));
    wr32(record + 0x004, vavodo_arg(1));
    const uint32_t name = vavodo_arg(2);
    uint32_t k = 0;
    for (; k + 1 < kRecordNameBytes; k++) {
        const uint8_t c = rd8(name + k);
        if (c == 0) break;
        wr8(record + 0x008 + k, c);
    }
    wr8(record + 0x008 + k, 0);
    wr32(record + 0x108, vavodo_arg(3));
    wr8(record + 0x10C, static_cast<uint8_t>(vavodo_arg(4)));
    wr8(record + 0x10D, static_cast<uint8_t>(vavodo_arg(5)));
    wr32(self + engine::kMusicQueueCount, count + 1);
    vavodo_set_al(1);
    vavodo_ret(24);
}
