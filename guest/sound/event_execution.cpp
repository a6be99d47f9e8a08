// Event execution: the runtime's handler of a due scheduled event (runtime
// slot 3) by the kind's handler in the image's jump table, the ramp values
// and steps, the fade step and the playing sound's notifications.
#include "guest/sound/runtime_calls.h"
#include "guest/sound/runtime_layout.h"

using namespace audio_runtime;
namespace ps = playing;
namespace tp = track_player;

namespace {

const uint32_t kHandlerTable = 0x0013867D, kLastKind = 14;
// The handlers the table's words lead to.
enum : uint32_t {
    kPlay = 0x00138439,
    kPlayVariation = 0x001383F3,
    kStop = 0x00138462,
    kPitchRamp = 0x0013847A,
    kVolumeRamp = 0x00138498,
    kFilterRamp = 0x001384B6,
    kFade = 0x001383E2,
    kEnvelope = 0x00138504,
    kOscillator = 0x00138595,
    kMarker = 0x00138600,
    kLoopEnd = 0x00138607,
    kFinishOnly = 0x0013864F,
};
// A track event: kind, time offset (bits 8..31), flags, step count, payload.
namespace te {
const uint32_t kKind = 0, kFlags = 5, kSteps = 6, kPayload = 8;
const uint32_t kFadeLength = 8, kFadeDirection = 14, kFadeSteps = 15;
const uint32_t kValue = 64, kValueHigh = 66, kRampLength = 68;
const uint32_t kRandomLow = 12, kRandomHigh = 14, kVolumeLow = 16, kVolumeHigh = 18;
const uint8_t kCopy = 0x01, kRandom = 0x04, kRelative = 0x10, kStepped = 0x20;
}
const uint32_t kLevelRampKind = 5, kStopAtOnceKind = 2;
const uint16_t kLoopEndSeen = 0x02, kInLoop = 0x10, kStopped = 0x80;
const uint32_t kLoopSavedIndex = 24, kNextIndex = 25, kLoopSavedOffset = 22, kNextOffset = 20, kLoopsLeft = 76,
               kTimeBase = 32;
const uint32_t kNotificationBytes = 40, kTemplateBytes = 24;
const uint32_t kStartedKind = 0, kMarkerKind = 2, kReadyKind = 3;
// Every kind passes the post's kind test: the template's registration is
// what admits a sound's notification.
const uint32_t kAnyKind = 0xFFFFFFFFu;

uint32_t track_event_of(uint32_t event) { return rd32(event + scheduled::kEvent); }

void set_offset_field(uint32_t e, uint32_t value) { wr32(e, (rd32(e) & 0xFF) | (value << 8)); }

uint32_t random_in(uint32_t lo, uint32_t hi, uint32_t return_address) {
    vavodo_call_args(sub_00137DDA, return_address, {lo, hi});
    return g_eax & 0xFFFF;
}

// A record of dwords on the guest stack to the voice's buffer or stream.
void record_to_voice(uint32_t voice, std::initializer_list<uint32_t> words, vavodo_fn buffer_entry, uint32_t buffer_ra,
                     vavodo_fn stream_entry, uint32_t stream_ra) {
    const uint32_t mark = g_esp, record = vavodo_locals(4 * static_cast<uint32_t>(words.size()), 4);
    uint32_t at = record;
    for (uint32_t w : words) wr32(at, w), at += 4;
    if (voice != 0) to_voice(voice, buffer_entry, buffer_ra, stream_entry, stream_ra, record);
    vavodo_locals_release(mark);
}

void notify(uint32_t sound, uint32_t e, uint32_t kind, uint32_t return_address) {
    g_ecx = sound;
    vavodo_call_args(sub_00138F14, return_address, {e, kind});
}

}  // namespace

// Execute an event (slot 3): stack (runtime, scheduled event); eax 0. A ramp
// or fade with steps left is scheduled again; any other event is finished.
void sub_00138398() {
    const uint32_t self = vavodo_arg(0), event = vavodo_arg(1);
    const uint32_t e = track_event_of(event), t = rd32(event + scheduled::kTrack);
    const uint32_t sound = rd32(t + tp::kSound), voice = rd32(t + tp::kVoice);
    const uint32_t kind = rd8(e + te::kKind);
    uint32_t r = 1;
    auto apply = [&](vavodo_fn routine, uint32_t return_address) {
        g_ecx = sound;
        vavodo_call_args(routine, return_address, {t});
    };
    auto value_into = [&](uint32_t field, uint32_t return_address) {
        vavodo_call_args(sub_00138337, return_address, {event, t + field});
        return g_eax;
    };
    auto play = [&] {
        if ((rd16(t + tp::kFlags) & tp::kPaused) == 0 && voice != 0) {
            g_ecx = voice;
            vavodo_call(sub_00136F3A, 0x0013843A);
        }
        wr16(t + tp::kFlags, rd16(t + tp::kFlags) | tp::kPlayed);
        if (voice != 0 && rd32(voice + track_voice::kBuffer) != 0) notify(sound, e, kStartedKind, 0x0013843B);
    };
    if (kind <= kLastKind) {
        const uint32_t target = rd32(kHandlerTable + 4 * kind);
        switch (target) {
        case kPlayVariation:
            wr16(t + tp::kPitch, static_cast<uint16_t>(rd16(t + tp::kPitch) +
                                                       random_in(rd16(e + te::kRandomLow), rd16(e + te::kRandomHigh),
                                                                 0x001383F4)));
            wr16(t + tp::kVolume, static_cast<uint16_t>(rd16(t + tp::kVolume) +
                                                        random_in(rd16(e + te::kVolumeLow), rd16(e + te::kVolumeHigh),
                                                                  0x001383F5)));
            apply(sub_0013886D, 0x001383F6);
            apply(sub_001387CE, 0x001383F7);
            play();
            break;
        case kPlay: play(); break;
        case kStop:
            wr16(t + tp::kFlags, rd16(t + tp::kFlags) | kStopped);
            if (voice != 0) {
                g_ecx = voice;
                vavodo_call_args(sub_00136E93, 0x00138463, {kind == kStopAtOnceKind ? 0u : 1u});
            }
            break;
        case kPitchRamp:
            r = value_into(tp::kPitch, 0x0013847B);
            apply(sub_0013886D, 0x0013847C);
            break;
        case kVolumeRamp:
            r = value_into(tp::kVolume, 0x00138499);
            apply(sub_001387CE, 0x0013849A);
            break;
        case kFilterRamp: {
            r = value_into(tp::kFilter, 0x001384B7);
            const uint32_t x = random_in(rd16(e + te::kVolumeLow), rd16(e + te::kVolumeHigh), 0x001384B8);
            vavodo_kernel_call(kSlotFpSave, 0x001384B9, {self + runtime::kFpSaveArea});
            g_ecx = sound;
            vavodo_call_args(sub_001388B9, 0x001384BA, {t, x, 0});
            vavodo_kernel_call(kSlotFpRestore, 0x001384BB, {self + runtime::kFpSaveArea});
            break;
        }
        case kFade:
            g_ecx = self;
            vavodo_call_args(sub_00137F94, 0x001383E3, {event});
            r = g_eax;
            break;
        case kEnvelope:
            if (kind == 11) {
                record_to_voice(voice,
                                {0, rd8(e + 21), rd16(e + 8), rd16(e + 10), rd16(e + 12), rd16(e + 14), rd16(e + 16),
                                 rd8(e + 20), rd8(e + 22), rd8(e + 23)},
                                sub_00129F25, 0x00138505, sub_0012A110, 0x00138506);
            } else {
                record_to_voice(voice,
                                {1, rd8(e + 19) & 15u, rd16(e + 8), rd16(e + 10), rd16(e + 12), rd16(e + 14),
                                 rd16(e + 16), rd8(e + 18), 0, 0},
                                sub_00129F25, 0x00138505, sub_0012A110, 0x00138506);
            }
            break;
        case kOscillator:
            if (kind == 8) {
                record_to_voice(voice, {1, rd16(e + 8), rd8(e + 10), rd8(e + 11), 0, 0}, sub_00129F09, 0x00138596,
                                sub_0012A10B, 0x00138597);
            } else {
                record_to_voice(voice, {0, rd16(e + 8), rd16(e + 10), 0, rd8(e + 12), rd8(e + 13)}, sub_00129F09,
                                0x00138596, sub_0012A10B, 0x00138597);
            }
            break;
        case kMarker: notify(sound, e, kMarkerKind, 0x00138601); break;
        case kLoopEnd:
            if (rd16(t + kLoopsLeft) != 0) {
                wr8(t + kNextIndex, rd8(t + kLoopSavedIndex));
                wr16(t + kLoopsLeft, static_cast<uint16_t>(rd16(t + kLoopsLeft) - 1));
                wr16(t + kNextOffset, rd16(t + kLoopSavedOffset));
                g_ecx = self;
                vavodo_call_args(sub_00137B19, 0x00138608, {t + kTimeBase});
                wr16(t + tp::kFlags, rd16(t + tp::kFlags) & ~kLoopEndSeen);
            } else {
                wr16(t + tp::kFlags, rd16(t + tp::kFlags) & ~kInLoop);
            }
            break;
        case kFinishOnly: break;
        default: vavodo_ijump(target); return;
        }
    }
    if (r != 0) {
        g_ecx = self;
        vavodo_call_args(sub_00137C2C, 0x00138399, {event});
    } else {
        g_ecx = self;
        vavodo_call_args(sub_00137BBF, 0x0013839A, {t, event, 1});
        vavodo_vcall_args(self, 0, 0x0013839B, {self, event});
    }
    g_eax = 0;
    vavodo_ret(8);
}

// A ramp's value: stack (event, address of an i16 parameter); eax 1 when a
// stepped ramp has passed its last step. Stepped, random or fixed; added to
// the parameter or stored.
void sub_00138337() {
    const uint32_t event = vavodo_arg(0), p = vavodo_arg(1), e = track_event_of(event);
    const uint8_t flags = rd8(e + te::kFlags);
    uint32_t v = 0, done = 0;
    if ((flags & te::kStepped) != 0) {
        const uint32_t mark = g_esp, out = vavodo_locals(4, 4);
        vavodo_call_args(sub_00138039, 0x00138338, {event, out});
        done = g_eax;
        v = rd32(out);
        vavodo_locals_release(mark);
    } else if ((flags & te::kRandom) != 0) {
        v = random_in(rd16(e + te::kValue), rd16(e + te::kValueHigh), 0x00138339);
    } else {
        v = rd16(e + te::kValue);
    }
    wr16(p, static_cast<uint16_t>((flags & te::kRelative) != 0 ? rd16(p) + v : v));
    g_eax = done;
    vavodo_ret(8);
}

// A ramp step: stack (event, address of an i32 result); eax 1 once the step
// counter has passed the step count. The event's offset becomes the step delay.
void sub_00138039() {
    const uint32_t event = vavodo_arg(0), out = vavodo_arg(1), e = track_event_of(event);
    const uint32_t n = rd16(e + te::kSteps);
    set_offset_field(e, vavodo_div32u(rd32(e + te::kRampLength) >> 8, n, 0x0013803A));
    uint32_t v = 0;
    if (rd8(e + te::kKind) == kLevelRampKind) {
        g_ecx = rd32(kInstance);
        vavodo_call_args(sub_00137CFD, 0x0013803B, {event, n, 1});
        v = g_eax;
    } else {
        const int32_t from = static_cast<int16_t>(rd16(e + te::kValue)), to = static_cast<int16_t>(rd16(e + te::kValueHigh));
        const uint32_t q = vavodo_div32u(static_cast<uint32_t>(to - from), n, 0x0013803C);
        v = static_cast<uint32_t>(from) + q * rd16(event + scheduled::kStep);
    }
    wr32(out, v);
    const uint32_t step = rd16(event + scheduled::kStep) + 1;
    wr16(event + scheduled::kStep, static_cast<uint16_t>(step));
    g_eax = n < (step & 0xFFFF) ? 1 : 0;
    vavodo_ret(8);
}

// A fade step: ecx the runtime, stack (event); eax 0 to repeat, 1 to finish.
// A copied fade whose direction is not the sound's is dropped; the last step
// of a copied fade asks for playing (in) or stopping (out).
void sub_00137F94() {
    const uint32_t self = g_ecx, event = vavodo_arg(0), e = track_event_of(event);
    const uint32_t t = rd32(event + scheduled::kTrack), sound = rd32(t + tp::kSound);
    const uint32_t d = rd8(e + te::kFadeDirection) & 1, m = rd8(e + te::kFadeSteps);
    const bool copy = (rd8(e + te::kFlags) & te::kCopy) != 0;
    uint32_t result = 1;
    if (!(copy && ((rd32(sound + ps::kFlags) >> 5) & 1) != d)) {
        g_ecx = self;
        vavodo_call_args(sub_00137CFD, 0x00137F95, {event, m, d});
        wr16(t + tp::kVolume, static_cast<uint16_t>(g_eax));
        g_ecx = sound;
        vavodo_call_args(sub_001387CE, 0x00137F96, {t});
        const uint32_t step = rd16(event + scheduled::kStep);
        if (step < m) {
            wr16(event + scheduled::kStep, static_cast<uint16_t>(step + 1));
            set_offset_field(e, rd32(e + te::kFadeLength) / m);
            result = 0;
        } else if (copy) {
            g_ecx = sound;
            vavodo_call_args(sub_00138E8B, 0x00137F97, {d == 1 ? 2u : 7u, 0});
        }
    }
    g_eax = result;
    vavodo_ret(4);
}

// A playing sound's notification: ecx the sound, stack (track event or 0,
// kind). Posted when the sound's entry has a registered template; kinds 0
// and 3 once per sound, the marker's data with kind 2.
void sub_00138F14() {
    const uint32_t self = g_ecx, e = vavodo_arg(0), kind = vavodo_arg(1);
    IrqlGuard guard(0x00138F15);
    const uint32_t mark = g_esp, record = vavodo_locals(kNotificationBytes, 4);
    for (uint32_t i = 0; i < kNotificationBytes; i += 4) wr32(record + i, 0);
    g_ecx = rd32(self + ps::kBank);
    vavodo_call_args(sub_001361A8, 0x00138F16, {rd16(self + ps::kEntryIndex), kind});
    const uint32_t templ = g_eax;
    if (templ != 0) {
        for (uint32_t i = 0; i < kTemplateBytes; i += 4) wr32(record + i, rd32(templ + i));
        wr32(record + 8, rd16(self + ps::kEntryIndex));
        wr32(record + 12, self);
    }
    bool post = true;
    if (kind == kStartedKind || kind == kReadyKind) {
        const uint32_t counter = self + (kind == kStartedKind ? ps::kStartedCount : ps::kReadyCount);
        post = rd8(counter) == 0;
        wr8(counter, static_cast<uint8_t>(rd8(counter) + 1));
    } else if (kind == kMarkerKind) {
        wr32(record + 24, rd32(e + te::kPayload));
    }
    if (post && templ != 0) {
        g_ecx = rd32(kInstance);
        vavodo_call_args(sub_001354F1, 0x00138F17, {record, kAnyKind});
    }
    vavodo_locals_release(mark);
    guard.lower(0x00138F18);
    vavodo_ret(8);
}

// OR bits into a word: ecx its address, dx the bits.
void sub_001386B9() {
    wr16(g_ecx, rd16(g_ecx) | static_cast<uint16_t>(g_edx));
    vavodo_ret();
}
