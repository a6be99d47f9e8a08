// The music side of the engine: notification requests for a sound, the
// music stop, the position of an id in the id list, and the two queues of
// requests made before the engine is enabled.
#include "guest/sound/engine_layout.h"
#include "guest/sound/sound_bank.h"
#include "guest/sound/sound_text.h"
#include "runtime/vavodo.h"

using namespace sound;

namespace {

constexpr uint32_t kStopFailedText = 0x17D2B0;
constexpr uint32_t kRecordNameBytes = 256;
// The sound-set load.
constexpr uint32_t kWavePathFormat = 0x17D244, kBankPathFormat = 0x17D22C, kSetKeyFormat = 0x17D078;
constexpr uint32_t kFlushFailedText = 0x17D1D8, kOpenFailedText = 0x17D188, kRegisterFailedText = 0x17D128,
                   kSoundBankFailedText = 0x17D0D8, kReadyFailedText = 0x17D080;
constexpr uint32_t kSetTable = 0x1D6378, kSetTableCount = 15;  // {key, count, stream-name table}
constexpr uint32_t kStreamNameCount = 0x1D7E38, kStreamNames = 0x6B2D10;
constexpr uint32_t kReadyWaitSteps = 10000;  // work steps granted to the wave bank's ready report
// The music request.
constexpr uint32_t kMainSuffix = 0x17D3C4, kSecondSuffix = 0x17D3B8, kPlainSecondSuffix = 0x17D300;
constexpr uint32_t kSecondFailedText = 0x17D384, kMainMissingText = 0x17D344, kMainFailedText = 0x17D30C;
constexpr uint32_t kNameBufferBytes = 128;
constexpr uint32_t kReservedNames = 0x1D7D78;  // six {name, sound index}
constexpr uint32_t kReservedNameCount = 6;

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
    vavodo_call_args(sub_00134AF8, ra, {rd32(self + engine::kStreamContext), request});
    vavodo_locals_release(mark);
}

void print_text(uint32_t text, uint32_t path, uint32_t ra) {
    vavodo_call_cdecl(sub_000E3CA0, ra, {text, path});
}

// A fatal step of the load: its text with the wave-bank path, then the game
// leaves for the menu with the path given.
uint8_t load_failed(uint32_t text, uint32_t printed, uint32_t left, uint32_t ra) {
    print_text(text, printed, ra);
    vavodo_call_cdecl(sub_000E78D0, ra + 1, {left});
    return 0;
}

uint8_t load_set(uint32_t self, uint32_t name, uint32_t ra) {
    // Without its work memory (a failed start-up) the engine loads no set.
    for (uint32_t at : {engine::kIdListBlock, engine::kSoundBankBlock, engine::kWorkBlock})
        if (rd32(self + at) == 0) return 0;
    const uint32_t context = rd32(self + engine::kStreamContext);
    const uint32_t a = vavodo_locals(256, 4), b = vavodo_locals(256, 4);
    vavodo_call_cdecl(sub_000FF763, ra, {a, kWavePathFormat, name});
    vavodo_call_cdecl(sub_000FF763, ra + 1, {b, kBankPathFormat, name});
    if (vavodo_guest_streq(a, self + engine::kWaveBankPath)) return 0;
    vavodo_call_args(sub_00134B72, ra + 2, {context, 0});
    if (static_cast<int32_t>(g_eax) < 0) {
        print_text(kFlushFailedText, a, ra + 3);
        return 0;
    }
    wr8(self + engine::kMusicHold, 0);
    wr32(self + engine::kHeldMusic, 0);
    if (const uint32_t bank = rd32(self + engine::kSoundBank); bank != 0) {
        vavodo_call_args(sub_00134C45, ra + 4, {bank, 0xFFFFFFFFu, 2, 0});
        vavodo_call_args(sub_00134BAD, ra + 5, {bank});
        wr32(self + engine::kSoundBank, 0);
    }
    if (const uint32_t wave = rd32(self + engine::kWaveBank); wave != 0) {
        vavodo_call_args(sub_00134A1F, ra + 6, {context, wave});
        vavodo_call_args(sub_000F9C1D, ra + 7, {rd32(self + engine::kStreaming)});
        wr32(self + engine::kWaveBank, 0);
    }
    vavodo_call_args(sub_000F9A92, ra + 8, {a, 0x80000000u, 1, 0, 3, 0x60000000u, 0});
    const uint32_t file = g_eax;
    if (file == 0xFFFFFFFFu) return load_failed(kOpenFailedText, a, a, ra + 9);
    const uint32_t streaming = self + engine::kStreaming;
    wr32(streaming + 0, file);
    wr32(streaming + 4, 0);
    wr32(streaming + 8, 100);
    wr32(streaming + 12, 50);
    vavodo_call_args(sub_001349E0, ra + 11, {context, streaming, self + engine::kWaveBank});
    if (static_cast<int32_t>(g_eax) < 0) return load_failed(kRegisterFailedText, a, a, ra + 12);
    const uint32_t size = vavodo_locals(4, 4);
    wr32(size, 0);
    vavodo_call_cdecl(sub_000EAA90, ra + 14, {b, self + engine::kSoundBankBlock, size});
    // A sound-bank file that was not read is a failed bank: the block still
    // holds the previous set's bank, which must not be made the new one.
    if ((g_eax & 0xFF) == 0) return load_failed(kSoundBankFailedText, a, b, ra + 16);
    vavodo_call_args(sub_0013499D, ra + 15,
                      {context, rd32(self + engine::kSoundBankBlock), rd32(size), self + engine::kSoundBank});
    if (static_cast<int32_t>(g_eax) < 0) return load_failed(kSoundBankFailedText, a, b, ra + 16);
    vavodo_call_cdecl(sub_00135CAB, ra + 18, {});
    request_notification(self, 3, 1, rd32(self + engine::kWaveBank), 0xFFFFFFFFu, ra + 19);
    if (static_cast<int32_t>(g_eax) < 0) return load_failed(kReadyFailedText, a, b, ra + 20);
    // The ready report, waited for a bounded number of work steps.
    const uint32_t record = vavodo_locals(64, 4);
    vavodo_call_cdecl(sub_00135CAB, ra + 22, {});
    uint32_t steps = 0;
    for (;;) {
        vavodo_call_args(sub_00134B33, ra + 23, {context, 0, record});
        if (g_eax == 0) break;
        if (steps == kReadyWaitSteps) {
            char path[256];
            vavodo_guest_cstr(path, sizeof path, a);
            VAVODO_LOG_ONCE("[SOUND] wave bank %s never reported ready\n", path);
            break;
        }
        vavodo_call_cdecl(sub_00135CAB, ra + 24, {});
        steps++;
    }
    for (uint32_t k = 0; k < kBankRoom; k++) {
        g_ecx = kBanks + kBankBytes * k;
        vavodo_call(sub_000E9C20, ra + 25);
    }
    for (uint32_t at : {kRampTarget, kRampRate, kRampTarget + 4, kRampRate + 4}) wrf(at, 1.0f);
    const uint32_t c = vavodo_locals(256, 4);
    vavodo_call_cdecl(sub_000FF763, ra + 26, {c, kSetKeyFormat, name});
    wr32(kStreamNames, 0);
    wr32(kStreamNameCount, 0);
    for (uint32_t k = 0; k < kSetTableCount; k++) {
        const uint32_t entry = kSetTable + 12 * k;
        if (!vavodo_guest_streq(rd32(entry), c)) continue;
        wr32(kStreamNameCount, rd32(entry + 4));
        wr32(kStreamNames, rd32(entry + 8));
    }
    const uint32_t length = vavodo_guest_strlen(a, 255);
    for (uint32_t k = 0; k < length; k++) wr8(self + engine::kWaveBankPath + k, rd8(a + k));
    wr8(self + engine::kWaveBankPath + length, 0);
    return 1;
}

void build_name(uint32_t out, uint32_t base, uint32_t suffix) {
    join_name(out, kNameBufferBytes, base, suffix);
}

// The sound index of base + suffix, stored through out; -1 when not found.
uint32_t find_sound(uint32_t self, uint32_t buffer, uint32_t base, uint32_t suffix, uint32_t out, uint32_t ra) {
    build_name(buffer, base, suffix);
    g_ecx = self;
    vavodo_call_args(sub_000EA990, ra, {buffer, out});
    return rd32(out);
}

void notify_both(uint32_t self, uint32_t index, uint32_t ra) {
    g_ecx = self;
    vavodo_call_args(sub_000EB340, ra, {index});
    g_ecx = self;
    vavodo_call_args(sub_000EB2F0, ra + 1, {index});
}

// The music request's ten arguments: al = 1 when the main part started.
uint8_t request_music(uint32_t self, uint32_t ra) {
    const uint32_t a1 = vavodo_arg(0), a5 = vavodo_arg(4), a6 = vavodo_arg(5);
    const uint8_t track_a = static_cast<uint8_t>(a1);
    const uint32_t bank = vavodo_arg(1), base = vavodo_arg(2), parameter = vavodo_arg(3);
    const bool second_option = static_cast<uint8_t>(a5) != 0;
    const bool second_part = static_cast<uint8_t>(a6) != 0;
    const uint32_t main_out = vavodo_arg(6), second_out = vavodo_arg(7);
    const uint32_t main_instance = vavodo_arg(8), second_instance = vavodo_arg(9);
    const bool held_kind = bank != 0 && rd32(bank + kTrackA.kind) == 2;
    if (held_kind && rd8(self + engine::kMusicHold) != 0) return 0;
    const uint32_t main_suffix = second_option ? kMainSuffix : 0;
    const uint32_t second_suffix = second_option ? kSecondSuffix : kPlainSecondSuffix;
    const uint32_t buffer = vavodo_locals(kNameBufferBytes, 4), index = vavodo_locals(4, 4);
    if (rd8(self + engine::kDirect) == 0) {
        g_ecx = self;
        vavodo_call_args(sub_000EB450, ra, {a1, bank, base, parameter, a5, a6});
        if (main_out != 0) find_sound(self, buffer, base, main_suffix, main_out, ra + 1);
        if (second_out != 0) find_sound(self, buffer, base, second_suffix, second_out, ra + 2);
        return 0;
    }
    const uint32_t sounds = rd32(self + engine::kSoundBank);
    if (second_part) {
        const uint32_t second = find_sound(self, buffer, base, second_suffix, index, ra + 3);
        if (second != 0xFFFFFFFFu) {
            vavodo_call_args(sub_00134C0B, ra + 4, {sounds, second, 0, 1, second_instance});
            if (static_cast<int32_t>(g_eax) < 0) {
                vavodo_call_cdecl(sub_000E3CA0, ra + 5, {kSecondFailedText, buffer});
                return 0;
            }
            if (second_out != 0) wr32(second_out, second);
            notify_both(self, second, ra + 6);
        }
    }
    const uint32_t main = find_sound(self, buffer, base, main_suffix, index, ra + 8);
    if (main == 0xFFFFFFFFu) {
        if (rd8(self + engine::kVerbose) != 0) vavodo_call_cdecl(sub_000E3CA0, ra + 9, {kMainMissingText, buffer});
        return 0;
    }
    vavodo_call_args(sub_00134C0B, ra + 10, {sounds, main, parameter, 1, main_instance});
    if (static_cast<int32_t>(g_eax) < 0) {
        vavodo_call_cdecl(sub_000E3CA0, ra + 11, {kMainFailedText, buffer});
        return 0;
    }
    if (main_out != 0) wr32(main_out, main);
    if (bank != 0) {
        const TrackFields& track = track_a != 0 ? kTrackA : kTrackB;
        if (rd8(bank + track.pending) != 0) {
            wr8(bank + track.pending, 0);
            wr32(bank + track.position, 0);
        }
    }
    notify_both(self, main, ra + 12);
    if (held_kind) {
        wr8(self + engine::kMusicHold, 1);
        wr32(self + engine::kHeldMusic, main);
        wr32(self + engine::kHeldMusicB, bank);
    }
    return 1;
}

void stop_music(uint32_t self, uint32_t ra) {
    vavodo_call_args(sub_00134B72, ra, {rd32(self + engine::kStreamContext), 0});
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
    vavodo_call_args(sub_00134C45, ra + 2, {rd32(self + engine::kSoundBank), 0xFFFFFFFFu, 2, 0});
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

// Loads the sound set of a name (name): al = 1 when a new set was loaded.
void sub_000EAC20() {
    const uint32_t self = g_ecx, name = vavodo_arg(0), mark = g_esp;
    const uint8_t loaded = load_set(self, name, 0x000EAC21);
    vavodo_locals_release(mark);
    vavodo_set_al(loaded);
    vavodo_ret(4);
}

void sub_000EBEC0() {
    const uint32_t name = vavodo_arg(0), mark = g_esp;
    const uint8_t loaded = load_set(kEngine, name, 0x000EBEC1);
    vavodo_locals_release(mark);
    vavodo_set_al(loaded);
    vavodo_ret();
}

// The music request (ten arguments, see request_music).
void sub_000EBF10_gen() {
    const uint32_t self = g_ecx, mark = g_esp;
    const uint8_t started = request_music(self, 0x000EBF11);
    vavodo_locals_release(mark);
    vavodo_set_al(started);
    vavodo_ret(40);
}

// Sound index of a name (name, pointer): the six reserved names first, then
// the sound bank; al = 1 and the index stored when found, else -1 and al = 0.
void sub_000EA990() {
    const uint32_t self = g_ecx, name = vavodo_arg(0), out = vavodo_arg(1);
    wr32(out, 0xFFFFFFFFu);
    for (uint32_t k = 0; k < kReservedNameCount; k++) {
        const uint32_t entry = kReservedNames + 8 * k;
        if (!vavodo_guest_streq(name, rd32(entry))) continue;
        wr32(out, rd32(entry + 4));
        vavodo_set_al(1);
        vavodo_ret(8);
        return;
    }
    vavodo_call_args(sub_00134BD8, 0x000EA991, {rd32(self + engine::kSoundBank), name, out});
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
