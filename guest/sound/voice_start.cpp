// Channels for new sounds and the voice start: a free channel from the pool,
// or the channel of the farthest positional sound; then the channel's buffer
// given the sound-table entry's format, data, mix bins, pitch and start.
#include "guest/sound/engine_layout.h"
#include "guest/sound/levels.h"
#include "guest/sound/voice_channels.h"
#include "runtime/guest_math.h"
#include "runtime/vavodo.h"

using namespace sound;

namespace {

constexpr uint32_t kPositionalList = 0x6B7A7C;  // CountedList {count, head, tail}
constexpr uint32_t kSoundTable = 0x78, kSoundEntryBytes = 20;
constexpr uint32_t kRateFactor = 0x17D3D0;  // float c1
constexpr uint32_t kLogBase = 0x174680;     // double c2
constexpr uint32_t kPitchScale = 0x17D3C8;  // double c3
}  // namespace

namespace sound {

uint32_t take_free_channel() {
    const uint32_t taken = rd32(kPool + pool::kTaken);
    if (taken >= rd32(kPool + pool::kCapacity)) return kNoChannel;
    const uint32_t record = rd32(stack_entry(taken));
    wr32(kPool + pool::kTaken, taken + 1);
    if (record == 0 || static_cast<int32_t>(rd32(record + channel::kId)) < 0) return kNoChannel;
    return rd32(record + channel::kId);
}

uint32_t find_channel(uint32_t id) {
    for (uint32_t n = 0; n < pool::kChannelCount; n += 2) {
        for (uint32_t k = n; k < n + 2; k++) {
            const uint32_t record = rd32(stack_entry(k));
            if (record != 0 && rd32(record + channel::kId) == id) return record;
        }
    }
    return 0;
}

}  // namespace sound

// Channel for a positional sound (position): eax the channel or -1. Without
// a free one, the first sound of the farthest-first list that lies farther
// away gives up its channel (its own record's, which stays taken).
void sub_000ECAE0() {
    const uint32_t position = vavodo_arg(0);
    uint32_t channel_id = take_free_channel();
    if (channel_id != kNoChannel) {
        g_eax = channel_id;
        return vavodo_ret();
    }
    vavodo_call_cdecl(sub_00061FB0, 0x000ECAE1, {position, kListenerReference});
    const float d = vavodo_f32(vavodo_fpop());
    uint32_t victim = 0;
    uint32_t node = rd32(kPositionalList + 4);
    for (uint32_t k = 0; node != 0 && k < pool::kChannelCount; k++, node = rd32(node + 4)) {
        if (rdf(node + channel_sound::kWord44) > d) {
            victim = node;
            break;
        }
    }
    g_eax = kNoChannel;
    if (victim != 0) {
        g_ecx = kPositionalList;
        vavodo_call_args(sub_000D0AB0, 0x000ECAE2, {victim});
        channel_id = (victim - kChannelSounds) / kChannelSoundBytes;
        const uint32_t record = find_channel(channel_id);
        if (record != 0) {
            wr32(record + channel::kSound, 0xFFFFFFFFu);
            vavodo_call_cdecl(sub_000EB080, 0x000ECAE3, {rd32(record + channel::kBuffer)});
        }
        wr32(victim + channel_sound::kHandle, 0);
        g_eax = channel_id;
    }
    vavodo_ret();
}

// Voice start (id, channel, FL, FR, pitch, a6, loop, time, BL, BR) on the
// engine. An id the sound table does not know releases the channel.
void sub_000EC620() {
    const uint32_t self = g_ecx, id = vavodo_arg(0), channel_id = vavodo_arg(1);
    int32_t fl = static_cast<int32_t>(vavodo_arg(2)), fr = static_cast<int32_t>(vavodo_arg(3));
    const double pitch = vavodo_argf(4);
    const uint32_t loop = vavodo_arg(6), time = vavodo_arg(7);
    int32_t bl = static_cast<int32_t>(vavodo_arg(8)), br = static_cast<int32_t>(vavodo_arg(9));
    const uint32_t record = find_channel(channel_id);
    if (record == 0) {
        VAVODO_LOG_ONCE("[SOUND] voice start on channel %u that no record has\n", channel_id);
        return vavodo_ret(40);
    }
    wr32(record + channel::kSound, 0xFFFFFFFFu);
    g_ecx = self;
    vavodo_call_args(sub_000EAA30, 0x000EC621, {id, record + channel::kSound});
    if ((g_eax & 0xFF) == 0) {
        wr32(kChannelSounds + kChannelSoundBytes * channel_id + channel_sound::kHandle, 0);
        g_ecx = kPool;
        vavodo_call_args(sub_000EB630, 0x000EC622, {record});
        return vavodo_ret(40);
    }
    const uint32_t entry = self + kSoundTable + kSoundEntryBytes * rd32(record + channel::kSound);
    const uint32_t buffer = rd32(record + channel::kBuffer);
    vavodo_call_cdecl(sub_000EB080, 0x000EC623, {buffer});
    const uint32_t mark = g_esp;
    const uint32_t format = vavodo_locals(20, 4);
    g_eax = entry;
    g_ecx = format;
    vavodo_call(sub_000E9B20, 0x000EC624);
    vavodo_call_args(sub_0012ADAA, 0x000EC625, {buffer, format});
    vavodo_call_args(sub_0012AF4B, 0x000EC626, {buffer, rd32(entry + 4), rd32(entry + 8)});
    fl = clamp_level(fl);
    fr = clamp_level(fr);
    bl = clamp_level(bl);
    br = clamp_level(br);
    const int32_t reverb = reverb_send(fl, fr, 0x000EC627);
    const uint32_t list = push_mix_bins({{0, fl}, {1, fr}, {4, bl}, {5, br}, {10, reverb}});
    vavodo_call_args(sub_00129F79, 0x000EC628, {buffer, list});
    if (static_cast<int32_t>(g_eax) >= 0) vavodo_call_args(sub_00129F95, 0x000EC629, {buffer, list});
    if (static_cast<int32_t>(g_eax) >= 0) {
        const double rate = static_cast<double>((rd32(entry) >> 4) & 0x7FFFFFFu);
        const double octaves = natural_log(rate * static_cast<double>(rdf(kRateFactor))) / natural_log(rdd(kLogBase));
        const int32_t p = truncated((pitch + octaves) * rdd(kPitchScale), 0x000EC62A);
        vavodo_call_args(sub_00129EED, 0x000EC62B, {buffer, static_cast<uint32_t>(p)});
        const uint32_t high = static_cast<int32_t>(time) < 0 ? 0xFFFFFFFFu : 0;
        vavodo_call_args(sub_00129FD5, 0x000EC62C, {buffer, time, high, loop != 0 ? 3u : 2u});
    }
    vavodo_locals_release(mark);
    vavodo_ret(40);
}
