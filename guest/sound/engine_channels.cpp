// Operations on every channel of the engine at once (pause and resume of all
// sound), a channel's mix-bin volumes, the make-silent routine of the play
// paths, and the engine's frame timer.
#include "guest/sound/engine_layout.h"
#include "guest/sound/levels.h"
#include "runtime/vavodo.h"

using namespace sound;

namespace {

constexpr uint32_t kPlaying = 1, kPausedBit = 2;
constexpr uint32_t kSilencePasses = 10000;
constexpr uint32_t kAllGroups = 255;
constexpr uint32_t kNoChannel = 48;

// Status of a buffer into the guest word `status`; false when the call failed.
bool read_status(uint32_t buffer, uint32_t status, uint32_t ra) {
    vavodo_call_args(sub_0012A079, ra, {buffer, status});
    return static_cast<int32_t>(g_eax) >= 0;
}

// Pause flag 1 or 0 to every channel that holds a buffer (after a failed
// start-up some hold none; the library would act on guest 0).
void pause_channels(uint32_t pause, uint32_t ra) {
    for (uint32_t n = 0; n < pool::kChannelCount; n++) {
        const uint32_t buffer = rd32(rd32(stack_entry(n)) + channel::kBuffer);
        if (buffer == 0) continue;
        vavodo_call_args(sub_0012A035, ra, {buffer, 0, 0, pause});
    }
}

void stream_pause(uint32_t self, uint32_t pause, uint32_t ra) {
    vavodo_call_args(sub_00134AB9, ra, {rd32(self + engine::kStreamContext), kAllGroups, pause});
    vavodo_set_al(static_cast<int32_t>(g_eax) >= 0 ? 1 : 0);
}

}  // namespace

// Make silent (buffer): resumed while it reports paused, then stopped while
// it reports playing, each loop at most 10000 passes; al = 1.
void sub_000EB080() {
    const uint32_t buffer = vavodo_arg(0);
    if (buffer != 0) {
        const uint32_t mark = g_esp;
        const uint32_t status = vavodo_locals(4, 4);
        wr32(status, 0);
        read_status(buffer, status, 0x000EB081);
        for (uint32_t pass = 0; pass < kSilencePasses && (rd32(status) & kPausedBit); pass++) {
            vavodo_call_args(sub_0012A035, 0x000EB082, {buffer, 0, 0, 0});
            if (static_cast<int32_t>(g_eax) < 0) break;
            if (!read_status(buffer, status, 0x000EB083)) break;
        }
        read_status(buffer, status, 0x000EB084);
        for (uint32_t pass = 0; pass < kSilencePasses && (rd32(status) & kPlaying); pass++) {
            vavodo_call_args(sub_0012A011, 0x000EB085, {buffer, 0, 0, 0});
            if (static_cast<int32_t>(g_eax) < 0) break;
            if (!read_status(buffer, status, 0x000EB086)) break;
        }
        vavodo_locals_release(mark);
    }
    vavodo_set_al(1);
    vavodo_ret();
}

// Pause all sound: the default reverb, every buffer, every stream; al = 1
// when the streams' pause succeeded.
void sub_000EC2F0() {
    const uint32_t self = g_ecx;
    wr8(self + engine::kPaused, 1);
    vavodo_call_args(sub_00134A99, 0x000EC2F1, {rd32(self + engine::kStreamContext), kDefaultReverb, 0});
    pause_channels(1, 0x000EC2F2);
    stream_pause(self, 1, 0x000EC2F3);
    vavodo_ret();
}

// Resume all sound: the environment applied again, every buffer, every
// stream; al = 1 when the streams' resume succeeded.
void sub_000EC350() {
    const uint32_t self = g_ecx;
    wr8(self + engine::kPaused, 0);
    const uint32_t environment = rd32(self + engine::kEnvironment);
    if (static_cast<int32_t>(environment) >= 0) {
        g_ecx = self;
        vavodo_call_args(sub_000EAFE0, 0x000EC351, {environment, rd32(self + engine::kReverbLevel)});
    }
    pause_channels(0, 0x000EC352);
    stream_pause(self, 0, 0x000EC353);
    vavodo_ret();
}

// Mix bins of a channel (id, vol0, vol1, vol4, vol5): the four levels
// clamped plus the reverb send on bin 10; eax = the library's result, or 48
// when no channel has the id (or it holds no buffer).
void sub_000EC3C0() {
    const uint32_t id = vavodo_arg(0);
    uint32_t buffer = 0;
    bool found = false;
    for (uint32_t n = 0; n < pool::kChannelCount && !found; n++) {
        const uint32_t record = rd32(stack_entry(n));
        if (rd32(record + channel::kId) == id) {
            found = true;
            buffer = rd32(record + channel::kBuffer);
        }
    }
    if (buffer == 0) {
        g_eax = kNoChannel;
        vavodo_ret(20);
        return;
    }
    const int32_t vol0 = clamp_level(static_cast<int32_t>(vavodo_arg(1)));
    const int32_t vol1 = clamp_level(static_cast<int32_t>(vavodo_arg(2)));
    const int32_t vol4 = clamp_level(static_cast<int32_t>(vavodo_arg(3)));
    const int32_t vol5 = clamp_level(static_cast<int32_t>(vavodo_arg(4)));
    const int32_t reverb = reverb_send(vol0, vol1, 0x000EC3C1);
    const uint32_t mark = g_esp;
    const uint32_t list = push_mix_bins({{0, vol0}, {1, vol1}, {4, vol4}, {5, vol5}, {10, reverb}});
    vavodo_call_args(sub_00129F79, 0x000EC3C2, {buffer, list});
    if (static_cast<int32_t>(g_eax) >= 0) vavodo_call_args(sub_00129F95, 0x000EC3C3, {buffer, list});
    vavodo_locals_release(mark);
    vavodo_ret(20);
}

// Timer reset: the four times and both counters zero, then the counter read
// into the previous value; eax = that call's result.
void sub_000EB5C0() {
    namespace e = engine;
    const uint32_t self = g_ecx;
    for (uint32_t field : {e::kSeconds, e::kScaledSeconds, e::kWholeSeconds, e::kWholeScaled}) wr32(self + field, 0);
    wr64(self + e::kCounter, 0);
    wr64(self + e::kLastCounter, 0);
    vavodo_call_args(sub_000F8F3F, 0x000EB5C1, {self + e::kLastCounter});
    vavodo_ret();
}

// Timer step: the seconds since the previous step (0 while paused), scaled
// by the constant at 0x172554, and both as truncated integers.
void sub_000EB500() {
    namespace e = engine;
    const uint32_t self = g_ecx;
    vavodo_call_args(sub_000F8F3F, 0x000EB501, {self + e::kCounter});
    const int64_t now = static_cast<int64_t>(rd64(self + e::kCounter));
    const int64_t delta = static_cast<int64_t>(static_cast<uint64_t>(now) - rd64(self + e::kLastCounter));
    wr64(self + e::kLastCounter, static_cast<uint64_t>(now));
    const double seconds =
        static_cast<double>(delta) / static_cast<double>(static_cast<int64_t>(rd64(self + e::kFrequency)));
    float whole = vavodo_f32(seconds);
    float scaled = vavodo_f32(static_cast<double>(rdf(kTimeScale)) * seconds);
    if (rd8(self + e::kPaused)) whole = scaled = 0.0f;
    wrf(self + e::kSeconds, whole);
    wrf(self + e::kScaledSeconds, scaled);
    vavodo_fpush(static_cast<double>(rdf(self + e::kSeconds)));
    vavodo_call(sub_000FF7BC, 0x000EB502);
    wr32(self + e::kWholeSeconds, g_eax);
    vavodo_fpush(static_cast<double>(rdf(self + e::kScaledSeconds)));
    vavodo_call(sub_000FF7BC, 0x000EB503);
    wr32(self + e::kWholeScaled, g_eax);
    vavodo_ret();
}
