// The voice pool: budgets per kind of voice, idle voices kept for reuse, the
// eviction of a playing sound when the budgets are spent, and the acquisition
// that also takes the voices wave sources keep.
#include "guest/sound/runtime_calls.h"
#include "guest/sound/runtime_layout.h"

using namespace audio_runtime;
namespace tv = track_voice;

namespace {

const uint32_t kRecordPriority = 14;
const uint32_t kEvictMode = 2;

bool voice_playing(uint32_t voice, uint32_t return_address) {
    g_ecx = voice;
    vavodo_call(sub_00136DB5, return_address);
    return g_eax != 0;
}

uint32_t take(uint32_t runtime_object, uint32_t flags, uint32_t parameter, uint32_t out, uint32_t return_address) {
    g_ecx = runtime_object;
    vavodo_call_args(sub_00134EAE, return_address, {flags, parameter, out});
    return g_eax;
}

uint32_t reset_for_reuse(uint32_t voice, uint32_t return_address) {
    g_ecx = voice;
    vavodo_call(sub_0013705F, return_address);
    return g_eax;
}

// An idle voice of the candidate list for a take: the first not playing, else
// the oldest when the kind's budget is now spent; 0 for none.
uint32_t idle_voice(uint32_t list, bool budget_spent) {
    uint32_t taken = 0;
    each_on(list, tv::kIdleLink, [&](uint32_t voice) {
        if (taken == 0 && !voice_playing(voice, 0x00134EAF)) taken = voice;
    });
    if (taken == 0 && budget_spent && !list_empty(list)) taken = rd32(list + link::kNext);
    return taken;
}

}  // namespace

// Take a voice: ecx the runtime, stack (flags, init parameter, out voice); eax
// an HRESULT. A counted voice spends its kind's budget (or the other kind's)
// and reuses an idle voice taken with the same flags.
void sub_00134EAE() {
    const uint32_t self = g_ecx, flags = vavodo_arg(0), parameter = vavodo_arg(1), out = vavodo_arg(2);
    uint32_t voice = 0, result = 0;
    bool create = true;
    if (flags & tv::kMixTarget) {
        if (rd32(self + runtime::kMixBudget) == 0) {
            result = kFail;
        } else {
            wr32(self + runtime::kMixBudget, rd32(self + runtime::kMixBudget) - 1);
        }
    } else if (flags & tv::kCounted) {
        const bool stream = (flags & tv::kStreamVoice) != 0;
        const uint32_t primary = self + (stream ? runtime::kStreamBudget : runtime::kBufferBudget);
        const uint32_t secondary = self + (stream ? runtime::kBufferBudget : runtime::kStreamBudget);
        const uint32_t primary_list = self + (stream ? runtime::kIdleStreamVoices : runtime::kIdleBufferVoices);
        const uint32_t secondary_list = self + (stream ? runtime::kIdleBufferVoices : runtime::kIdleStreamVoices);
        uint32_t candidates = list_empty(primary_list) ? 0 : primary_list;
        if (static_cast<int32_t>(rd32(primary)) > 0) {
            wr32(primary, rd32(primary) - 1);
        } else if (static_cast<int32_t>(rd32(secondary)) > 0) {
            wr32(secondary, rd32(secondary) - 1);
            candidates = secondary_list;
        } else {
            result = kFail;
        }
        if (result == 0 && candidates != 0) {
            if (const uint32_t taken = idle_voice(candidates, rd32(primary) == 0)) {
                list_unlink(taken);
                if (rd32(taken + tv::kFlags) == flags) {
                    voice = taken;
                    create = false;
                } else {
                    vavodo_call_args(sub_001370E2, 0x00134EB0, {taken});
                }
            }
        }
    }
    if (result == 0 && create) {
        const uint32_t memory = alloc_by_class(alloc_class::kTrackVoice, tv::kBytes, 0x00134EB1);
        if (memory != 0) {
            g_ecx = memory;
            vavodo_call(sub_00136C64, 0x00134EB2);
            voice = g_eax;
        }
        if (voice == 0) {
            result = kOutOfMemory;
        } else {
            wr32(voice + tv::kFlags, flags);
            g_ecx = voice;
            vavodo_call_args(sub_00136CB8, 0x00134EB3, {parameter});
            result = g_eax;
        }
    }
    if (static_cast<int32_t>(result) >= 0) {
        wr32(out, voice);
        if ((flags & tv::kNotPooled) == 0) vavodo_call_args(sub_00136C89, 0x00134EB4, {voice});
    }
    g_eax = result;
    vavodo_ret(12);
}

// Give a voice back: ecx the runtime, stack (voice); eax the voice. Its
// budget rises; a pooled buffer or stream voice goes on its idle list.
void sub_00134FFE() {
    const uint32_t self = g_ecx, voice = vavodo_arg(0);
    under_stream_lock(0x00134FFF, 0x00135000, [&] {
        const uint32_t flags = rd32(voice + tv::kFlags);
        uint32_t budget = 0, idle = 0;
        if (flags & tv::kMixTarget) {
            budget = runtime::kMixBudget;
        } else if (rd32(voice + tv::kBuffer) != 0) {
            budget = runtime::kBufferBudget;
            idle = runtime::kIdleBufferVoices;
        } else if (rd32(voice + tv::kStream) != 0) {
            budget = runtime::kStreamBudget;
            idle = runtime::kIdleStreamVoices;
        }
        if (idle != 0 && (flags & tv::kNotPooled) == 0) list_append(self + idle, voice + tv::kIdleLink);
        if (budget != 0) wr32(self + budget, rd32(self + budget) + 1);
        return voice;
    });
    vavodo_ret(4);
}

// Evict: ecx the runtime, stack (priority threshold); eax 0 when a sound was
// stopped: the last of the highest priority at or above the threshold.
void sub_0013507E() {
    const uint32_t self = g_ecx;
    uint32_t best = vavodo_arg(0), victim = 0;
    each_on(self + runtime::kPlayingSounds, playing::kLink, [&](uint32_t sound) {
        const uint32_t p = rd16(rd32(sound + playing::kRecord) + kRecordPriority);
        if (p >= best) victim = sound;
        if (p > best) best = p;
    });
    if (victim != 0) {
        g_ecx = victim;
        vavodo_call_args(sub_00139E53, 0x0013507F, {kEvictMode});
    }
    g_eax = victim != 0 ? 0 : kFail;
    vavodo_ret(4);
}

// Acquire: ecx the runtime, stack (priority, flags, init parameter, out
// voice); eax an HRESULT. The pool first, then a voice a buffer-played wave
// source keeps (one not playing first), then an eviction and a new try.
void sub_001350C4() {
    const uint32_t self = g_ecx, priority = vavodo_arg(0), flags = vavodo_arg(1), parameter = vavodo_arg(2),
                   out = vavodo_arg(3);
    under_stream_lock(0x001350C5, 0x001350CE, [&] {
        const uint32_t mark = g_esp, slot = vavodo_locals(4, 4);
        wr32(slot, 0);
        uint32_t result = take(rd32(kInstance), flags, parameter, slot, 0x001350C6);
        uint32_t voice = rd32(slot), source = 0;
        vavodo_locals_release(mark);
        if (static_cast<int32_t>(result) < 0) {
            uint32_t idle = 0, busy = 0, busy_source = 0;
            const uint32_t head = self + runtime::kWaveSources;
            for (uint32_t l = rd32(head + link::kNext); l != head && idle == 0; l = rd32(l + link::kNext)) {
                const uint32_t s = l - runtime::kWaveSourceLink, format = rd32(s + wave_source::kFormat);
                if ((flags & tv::kStreamVoice) != 0 || format == 0 || (rd32(format) & wave_source::kStreamed) != 0)
                    continue;
                const uint32_t cached = rd32(s + wave_source::kCachedVoice);
                if (cached == 0) continue;
                result = 0;
                if (!voice_playing(cached, 0x001350C7)) {
                    idle = cached;
                    source = s;
                } else if (busy == 0) {
                    busy = cached;
                    busy_source = s;
                }
            }
            if (static_cast<int32_t>(result) < 0) {
                g_ecx = self;
                vavodo_call_args(sub_0013507E, 0x001350C8, {priority});
                if (static_cast<int32_t>(g_eax) < 0) return g_eax;
                g_ecx = self;
                vavodo_call_args(sub_001350C4, 0x001350C9, {priority, flags, parameter, out});
                return g_eax;
            }
            if (idle == 0) source = busy_source;
            voice = idle != 0 ? idle : busy;
            wr32(source + wave_source::kCachedVoice, 0);
        }
        result = reset_for_reuse(voice, 0x001350CA);
        if (static_cast<int32_t>(result) >= 0) {
            wr32(out, voice);
        } else if (source != 0) {
            wr32(source + wave_source::kCachedVoice, voice);
        } else {
            vavodo_call_args(sub_001370E2, 0x001350CB, {voice});
        }
        return result;
    });
    vavodo_ret(16);
}

// The game's direct entry: stack (runtime, flags, out voice); a voice of the
// pool never put on an idle list, reset for use.
void sub_0013563E() {
    const uint32_t runtime_object = vavodo_arg(0), flags = vavodo_arg(1), out = vavodo_arg(2);
    const uint32_t mark = g_esp, slot = vavodo_locals(4, 4);
    wr32(slot, 0);
    uint32_t result = take(runtime_object, flags | tv::kNotPooled, 1, slot, 0x0013563F);
    const uint32_t voice = rd32(slot);
    vavodo_locals_release(mark);
    if (static_cast<int32_t>(result) >= 0) {
        result = reset_for_reuse(voice, 0x00135640);
        if (static_cast<int32_t>(result) >= 0) wr32(out, voice);
    }
    g_eax = result;
    vavodo_ret(12);
}

namespace {

const uint32_t kSharedTargetFlags = tv::kNotPooled | tv::kMixTarget;
const uint32_t kSoundBank = 0, kSoundEntry = 32, kSoundFlags = 40, kSoundMixTarget = 52;
const uint32_t kRecordGroup = 9, kRecordOutput = 12;
const uint8_t kNoGroup = 0xFF;
const uint8_t kEntryKeepsOthers = 2, kMixTargetFlag = 2;
const uint32_t kStartDeferred = 0x20, kStartRefused = 0x80, kSoundYielding = 0x40;
const uint8_t kStartedEntryDefers = 2, kStartedEntryWaits = 1;

}  // namespace

// Start rule: ecx the runtime, stack (play entry started, its sound record,
// mix target variable, start flags, rule sound: in the sound left alone, out
// the last examined); eax an HRESULT. A sound of another exclusive group
// sharing the start's mix target with another output gets a target of its
// own chained to it; a sound of the same group yields, is stopped, or refuses
// the start.
void sub_00135B9A() {
    const uint32_t self = g_ecx, started = vavodo_arg(0), record = vavodo_arg(1), target_var = vavodo_arg(2),
                   start_flags = vavodo_arg(3), rule_sound = vavodo_arg(4);
    const uint32_t left_alone = rd32(rule_sound);
    uint32_t result = 0, last = 0;
    each_on(self + runtime::kPlayingSounds, playing::kLink, [&](uint32_t x) {
        if (x == left_alone) return;
        last = x;
        const uint32_t x_record = rd32(x + playing::kRecord), x_target = rd32(x + kSoundMixTarget);
        const uint8_t group = rd8(record + kRecordGroup);
        if (group == kNoGroup || group != rd8(x_record + kRecordGroup)) {
            const uint32_t shared = rd32(target_var);
            if (shared != 0 && shared == x_target && (rd8(shared + tv::kFlags) & kMixTargetFlag) != 0 &&
                rd16(x_record + kRecordOutput) != rd16(record + kRecordOutput)) {
                const uint32_t mark = g_esp, slot = vavodo_locals(4, 4);
                wr32(slot, 0);
                result = take(self, kSharedTargetFlags, 1, slot, 0x00135B9B);
                const uint32_t own = rd32(slot);
                vavodo_locals_release(mark);
                if (static_cast<int32_t>(result) >= 0) {
                    wr32(own + tv::kChainedTo, shared);
                    vavodo_call_args(sub_00136C89, 0x00135B9C, {shared});
                    list_append(shared + tv::kTargets, own + tv::kIdleLink);
                    wr32(target_var, own);
                }
            }
            return;
        }
        if (rd8(started) & kStartedEntryDefers) wr32(start_flags, rd32(start_flags) | kStartDeferred);
        const uint32_t data = rd32(rd32(x + kSoundBank) + def_bank::kData);
        const uint8_t entry_flags = rd8(data + bank_data::kPlayTable + bank_data::kPlayEntryBytes * rd16(x + kSoundEntry));
        const uint32_t x_flags = rd32(x + kSoundFlags);
        if ((entry_flags & kEntryKeepsOthers) == 0 || (x_flags & kSoundYielding) != 0) {
            const uint32_t shared = rd32(target_var);
            if (shared == x_target || (x_target != 0 && rd32(x_target + tv::kChainedTo) == shared)) {
                if (rd8(started) & kStartedEntryWaits) {
                    wr32(start_flags, rd32(start_flags) | kStartRefused);
                } else {
                    g_ecx = x;
                    vavodo_call_args(sub_00139E53, 0x00135B9D, {0});
                }
            }
        } else {
            wr32(x + kSoundFlags, x_flags | kSoundYielding);
            g_ecx = x;
            vavodo_call(sub_00139410, 0x00135B9E);
        }
    });
    wr32(rule_sound, last);
    g_eax = result;
    vavodo_ret(20);
}
