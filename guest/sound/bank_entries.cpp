// Starting and stopping a bank's entries: the entry's sound chosen, the start
// rule settling voices and groups, a playing sound made (or one given
// reused), the mix target set from the output-parameter table, the sound
// played; the stop of one sound or of an entry's; and the bank's wave
// source of a wave reference.
#include "guest/sound/bank_bounds.h"
#include "guest/sound/runtime_calls.h"
#include "guest/sound/runtime_layout.h"

using namespace audio_runtime;
namespace ps = playing;
namespace pe = play_entries;
namespace sr = sound_record;

namespace {

// Start flags.
const uint32_t kReuse = 0x4, kChooseOnce = 0x10, kWait = 0x80, kAttachPlayer = 0x100;
const uint32_t kStopAndUpdate = 3, kStopReleases = 1;
const uint32_t kOne = 0x3F800000, kZero = 0;  // the floats 1.0 and 0.0

// The output parameters of a record, each to its setter of the target's buffer.
void configure_target(uint32_t bank, uint32_t data, uint32_t record, uint32_t target) {
    const uint32_t p = data + rd32(data + bank_data::kOutputParams) +
                       bank_data::kOutputParamBytes * rd16(record + sr::kOutputParam);
    if (!bank_holds(bank, p, bank_data::kOutputParamBytes)) {
        VAVODO_LOG_ONCE("[AUDIO] output parameters %u outside their bank\n", rd16(record + sr::kOutputParam));
        return;
    }
    const uint32_t b = rd32(target + track_voice::kBuffer);
    vavodo_call_args(sub_0012ADFE, 0x00136547, {b, rd16(p + 8), rd16(p + 10), 1});
    vavodo_call_args(sub_0012AE57, 0x00136548, {b, static_cast<uint32_t>(static_cast<int16_t>(rd16(p + 12))), 1});
    vavodo_call_args(sub_00135EDF, 0x00136549, {b, kOne, kZero, kZero, 1});
    vavodo_call_args(sub_0012AE77, 0x0013654A, {b, rd32(p + 20), 1});
    vavodo_call_args(sub_0012AE9B, 0x0013654B, {b, rd32(p + 16), 1});
    vavodo_call_args(sub_0012AEBF, 0x0013654C, {b, rd16(p + 14), 1});
    vavodo_call_args(sub_0012AEDF, 0x0013654D, {b, rd32(p + 24), 1});
    vavodo_call_args(sub_0012AF03, 0x0013654E, {b, rd32(p + 32), 1});
    vavodo_call_args(sub_0012AF27, 0x0013654F, {b, rd32(p + 28), 1});
    vavodo_call_args(sub_0012AD92, 0x00136550, {rd32(rd32(kInstance) + runtime::kDevice)});
}

}  // namespace

// Start an entry: stack (bank, entry index, mix target or 0, start flags,
// address of a sound variable or 0); eax an HRESULT.
void sub_00136540() {
    const uint32_t bank = vavodo_arg(0), index = vavodo_arg(1), target_in = vavodo_arg(2), flags_in = vavodo_arg(3),
                   out = vavodo_arg(4);
    const uint32_t mark = g_esp, locals = vavodo_locals(16, 4);
    const uint32_t result_sound = locals, rule_sound = locals + 4, target = locals + 8, flags = locals + 12;
    wr32(result_sound, 0);
    wr32(rule_sound, 0);
    wr32(target, target_in);
    wr32(flags, flags_in);
    under_stream_lock(0x00136541, 0x00136542, [&]() -> uint32_t {
        const uint32_t data = rd32(bank + def_bank::kData);
        const uint32_t entries = rd16(data + bank_data::kEntryCount);
        auto no_sound = [&] {
            if (out != 0) wr32(out, 0);
            return kFail;
        };
        if (index >= entries) {
            VAVODO_LOG_ONCE("[AUDIO] play entry %u of %u\n", index, entries);
            return no_sound();
        }
        const uint32_t entry = bank_play_entry(bank, index);
        if (entry == 0) {
            VAVODO_LOG_ONCE("[AUDIO] play entry %u outside its bank\n", index);
            return no_sound();
        }
        uint32_t f = rd32(flags);
        if (rd32(entry + pe::kVariations) != pe::kNoVariations && (f & kReuse) == 0 &&
            ((f & kChooseOnce) == 0 || rd16(entry + pe::kSoundIndex) == pe::kChoose)) {
            g_ecx = bank;
            vavodo_call_args(sub_00135FD4, 0x00136543, {rd32(entry + pe::kVariations)});
            if (g_eax == 0) {
                // A table whose ranges leave the draw uncovered names no sound.
                VAVODO_LOG_ONCE("[AUDIO] play entry %u: no variation covers the draw\n", index);
                return no_sound();
            }
            wr16(entry + pe::kSoundIndex, rd16(g_eax));
        }
        const uint32_t sound_index = rd16(entry + pe::kSoundIndex);
        if (sound_index == pe::kChoose) return no_sound();
        const uint32_t record = data + bank_data::kPlayTable + bank_data::kPlayEntryBytes * entries +
                                sr::kBytes * sound_index;
        if (!bank_holds(bank, record, sr::kBytes)) {
            VAVODO_LOG_ONCE("[AUDIO] play entry %u: sound %u outside its bank\n", index, sound_index);
            return no_sound();
        }
        if ((f & kAttachPlayer) == 0) {
            g_ecx = bank;
            vavodo_call_args(sub_00136023, 0x00136544, {index});
            if (g_eax != 0) {
                vavodo_call_args(sub_00136B94, 0x00136545, {g_eax, target_in, f});
                return g_eax;
            }
        }
        bool fresh = true;
        if ((f & kReuse) != 0) {
            const uint32_t sound = rd32(out);
            wr32(rule_sound, sound);
            f &= ~kReuse;
            wr32(flags, f);
            wr32(sound + ps::kFlags, rd32(sound + ps::kFlags) | f);
            g_ecx = sound;
            vavodo_call_args(sub_00138753, 0x00136546, {rd32(target)});
            fresh = false;
            wr32(result_sound, sound);
        }
        uint32_t result = 0;
        auto clean_up = [&](uint32_t failed) {
            const uint32_t sound = rd32(result_sound);
            if (sound != 0) {
                g_ecx = sound;
                vavodo_call_args(sub_00139E53, 0x00136551, {kStopAndUpdate});
            } else if (out != 0) {
                wr32(out, 0);
            }
            return failed;
        };
        g_ecx = rd32(kInstance);
        vavodo_call_args(sub_00135B9A, 0x00136552, {entry, record, target, flags, rule_sound});
        result = g_eax;
        if (static_cast<int32_t>(result) < 0) return clean_up(result);
        if (fresh) {
            g_ecx = bank;
            vavodo_call_args(sub_00136046, 0x00136553, {index, rd32(target), result_sound});
            result = g_eax;
            if (static_cast<int32_t>(result) < 0) return clean_up(result);
        } else if ((rd32(flags) & kWait) == 0) {
            g_ecx = rd32(result_sound);
            vavodo_call(sub_00139B93, 0x00136554);
            result = g_eax;
            if (static_cast<int32_t>(result) < 0) return clean_up(result);
        }
        const uint32_t sound = rd32(result_sound), mix = rd32(target);
        if (mix != 0 && (rd8(mix + track_voice::kFlags) & track_voice::kMixTarget) != 0) {
            if ((rd8(record + sr::kFlags) & sr::kOutputParamsToTarget) != 0) configure_target(bank, data, record, mix);
            g_ecx = sound;
            vavodo_call(sub_0013907B, 0x00136555);
        }
        if ((rd32(flags) & kWait) != 0) list_append(rd32(kInstance) + runtime::kParked, sound + ps::kWaitingLink);
        if (fresh) {
            if ((rd32(flags) & kAttachPlayer) != 0) {
                g_ecx = bank;
                vavodo_call_args(sub_00136023, 0x00136556, {index});
                const uint32_t player_object = g_eax;
                if (player_object != 0) {
                    wr32(sound + ps::kPlayer, player_object);
                    wr32(player_object + 12, sound);
                }
            }
            g_ecx = sound;
            vavodo_call_args(sub_00139DE7, 0x00136557, {rd32(flags)});
            result = g_eax;
            if (static_cast<int32_t>(result) < 0) return clean_up(result);
        }
        if (out != 0) wr32(out, sound);
        return result;
    });
    const uint32_t result = g_eax;
    vavodo_locals_release(mark);
    g_eax = result;
    vavodo_ret(20);
}

// Stop entries: stack (bank, entry index or 0xFFFFFFFF for all, stop flags,
// sound or 0); eax the last stop's result, 0 when none ran. Each stop
// releases its sound when finished.
void sub_00136137() {
    const uint32_t bank = vavodo_arg(0), index = vavodo_arg(1), flags = vavodo_arg(2) | kStopReleases,
                   sound = vavodo_arg(3);
    under_stream_lock(0x00136138, 0x00136139, [&] {
        uint32_t result = 0;
        auto stop = [&](uint32_t s) {
            g_ecx = s;
            vavodo_call_args(sub_00139E53, 0x0013613A, {flags});
            result = g_eax;
        };
        if (sound != 0) {
            stop(sound);
        } else {
            each_on(bank + def_bank::kSounds, ps::kBankLink, [&](uint32_t s) {
                if (index == 0xFFFFFFFFu || rd16(s + ps::kEntryIndex) == index) stop(s);
            });
        }
        return result;
    });
    vavodo_ret(16);
}

// The wave source of wave reference i: ecx the bank, stack (i); eax it or 0.
// A miss asks the runtime by the reference's name and caches the answer, 0
// too.
void sub_001360E5() {
    const uint32_t self = g_ecx, i = vavodo_arg(0);
    const uint32_t data = rd32(self + def_bank::kData), cache = rd32(self + def_bank::kSourceCache);
    const uint32_t count = rd16(data + bank_data::kSourceNames);
    if (cache == 0 || i >= count) {
        VAVODO_LOG_ONCE("[AUDIO] wave reference %u of %u\n", i, cache == 0 ? 0 : count);
        g_eax = 0;
        vavodo_ret(4);
        return;
    }
    uint32_t source = rd32(cache + 4 * i);
    if (source == 0) {
        const uint32_t name = data + rd32(data + bank_data::kSourceNameTable) + bank_data::kSourceNameBytes * i;
        if (!bank_holds(self, name, bank_data::kSourceNameBytes)) {
            // The name table's offset comes from the bank: a name outside
            // it names no source.
            VAVODO_LOG_ONCE("[AUDIO] bank %08X: name of wave reference %u outside its bank\n", self, i);
            g_eax = 0;
            vavodo_ret(4);
            return;
        }
        const uint32_t mark = g_esp, found = vavodo_locals(4, 4);
        wr32(found, 0);
        g_ecx = rd32(kInstance);
        vavodo_call_args(sub_00135343, 0x001360E6, {name, found});
        source = rd32(found);
        vavodo_locals_release(mark);
        wr32(cache + 4 * i, source);
    }
    g_eax = source;
    vavodo_ret(4);
}
