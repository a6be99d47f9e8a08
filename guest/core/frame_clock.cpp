// The frame clock: once per frame the frame step reads the performance
// counter and measures the frame in seconds and in (scaled) milliseconds;
// the per-frame update derives GameTime (paused, slowed or held at a fixed
// step) and UnscaledTime from that measurement. About sixty routines read
// GameTime.frame_seconds as the length of the frame.
#include "runtime/vavodo.h"

namespace {

// FrameClock at g:0x4B8B80: five flags, three time records, the counters.
const uint32_t kFixedStep = 0x4B8B80, kGamePaused = 0x4B8B84, kUnscaledStopped = 0x4B8B88, kGameScaled = 0x4B8B8C,
               kAllStopped = 0x4B8B90;
const uint32_t kGameTime = 0x4B8B94, kUnscaledTime = 0x4B8BA4, kMeasured = 0x4B8BB4;
const uint32_t kLastCounter = 0x4B8BC8, kNewCounter = 0x4B8BD0, kFrequency = 0x4B8BD8;
// A time record's fields.
const uint32_t kTotalMs = 0, kFrameMs = 4, kTotalSeconds = 8, kFrameSeconds = 12;

// Image constants: the millisecond and seconds factors, the scale the
// scaled mode multiplies by and the fixed step's length in milliseconds.
const uint32_t kMsFactor = 0x172554, kSecondsFactor = 0x1702F8, kGameTimeScale = 0x1C3590, kFixedStepMs = 0x1C3594;

// The sound engine, whose own timing restarts with the reset.
const uint32_t kSoundEngine = 0x6B4550;

void store_record(uint32_t record, float total_ms, float frame_ms, float total_seconds, float frame_seconds) {
    wrf(record + kTotalMs, total_ms);
    wrf(record + kFrameMs, frame_ms);
    wrf(record + kTotalSeconds, total_seconds);
    wrf(record + kFrameSeconds, frame_seconds);
}

void copy_measured(uint32_t record) {
    for (uint32_t field = 0; field < 16; field += 4) wr32(record + field, rd32(kMeasured + field));
}

void set_flag(uint32_t flag, uint32_t value) {
    wr32(flag, value);
}

}  // namespace

// Timing start-up: the six totals and the pause and scale flags cleared,
// the frequency read, the counter read into last_counter; eax = 1.
void sub_000E3240() {
    for (uint32_t record : {kGameTime, kUnscaledTime, kMeasured}) {
        wr32(record + kTotalMs, 0);
        wr32(record + kTotalSeconds, 0);
    }
    wr32(kGamePaused, 0);
    wr32(kGameScaled, 0);
    vavodo_call_args(sub_000F8F50, 0x000E3241, {kFrequency});
    vavodo_call_args(sub_000F8F3F, 0x000E3242, {kLastCounter});
    vavodo_ret();
}

// Timing reset: every time float and both counters zero, measurement
// restarted, then the sound engine's timing reset (its result is ours).
void sub_000E32A0() {
    for (uint32_t address = kGameTime; address < kMeasured + 16; address += 4) wr32(address, 0);
    wr64(kNewCounter, 0);
    wr64(kLastCounter, 0);
    vavodo_call_args(sub_000F8F3F, 0x000E32A1, {kLastCounter});
    g_ecx = kSoundEngine;
    vavodo_jump(sub_000EB5C0);
}

// Per-frame update body: GameTime and UnscaledTime from the measurement and
// the mode flags, in single precision.
void sub_000E3350_gen() {
    if (rd32(kAllStopped)) {
        store_record(kGameTime, 0, 0, 0, 0);
        store_record(kUnscaledTime, 0, 0, 0, 0);
        vavodo_ret();
        return;
    }
    if (rd32(kFixedStep)) {
        const float step_ms = rdf(kFixedStepMs);
        const float step_seconds = step_ms * rdf(kSecondsFactor);
        store_record(kGameTime, 0, step_ms, 0, step_seconds);
        store_record(kUnscaledTime, 0, step_ms, 0, step_seconds);
        vavodo_ret();
        return;
    }
    if (rd32(kGamePaused)) {
        store_record(kGameTime, 0, 0, 0, 0);
    } else if (rd32(kGameScaled)) {
        const float scale = rdf(kGameTimeScale);
        store_record(kGameTime, 0, rdf(kMeasured + kFrameMs) * scale, 0, scale * rdf(kMeasured + kFrameSeconds));
    } else {
        copy_measured(kGameTime);
    }
    if (rd32(kUnscaledStopped)) store_record(kUnscaledTime, 0, 0, 0, 0);
    else copy_measured(kUnscaledTime);
    vavodo_ret();
}

// Frame step: the counter difference since the last step as seconds and
// milliseconds, the running totals, then the per-frame update (reached
// through its replacement, which returns to our caller).
void sub_000E3540() {
    vavodo_call_args(sub_000F8F3F, 0x000E3541, {kNewCounter});
    const uint64_t now = rd64(kNewCounter);
    const uint64_t difference = now - rd64(kLastCounter);
    wr64(kLastCounter, now);
    const double t =
        static_cast<double>(static_cast<int64_t>(difference)) / static_cast<double>(static_cast<int64_t>(rd64(kFrequency)));
    const double ms_factor = rdf(kMsFactor);
    const float frame_seconds = vavodo_f32(t);
    wrf(kMeasured + kFrameSeconds, frame_seconds);
    wrf(kMeasured + kFrameMs, vavodo_f32(ms_factor * t));
    const double sum = static_cast<double>(frame_seconds) + static_cast<double>(rdf(kMeasured + kTotalSeconds));
    wrf(kMeasured + kTotalSeconds, vavodo_f32(sum));
    wrf(kMeasured + kTotalMs, vavodo_f32(ms_factor * sum));
    vavodo_jump(sub_000E3350);
}

// Mode setters.
void sub_000E34F0() {
    set_flag(kGamePaused, 1);
    vavodo_ret();
}

void sub_000E3500() {
    set_flag(kGameScaled, 1);
    vavodo_ret();
}

// (factor as a float; the caller removes it): the scale stored, scaling on;
// eax = the previous game_scaled.
void sub_000E3510() {
    wr32(kGameTimeScale, vavodo_arg(0));
    const uint32_t previous = rd32(kGameScaled);
    if (previous == 0) set_flag(kGameScaled, 1);
    g_eax = previous;
    vavodo_ret();
}

void sub_000E3530() {
    set_flag(kFixedStep, 1);
    vavodo_ret();
}

// Mode clearers: leaving a mode measures one frame at once.
void sub_000E35F0() {
    set_flag(kGamePaused, 0);
    vavodo_jump(sub_000E3540);
}

void sub_000E3600() {
    set_flag(kGameScaled, 0);
    vavodo_jump(sub_000E3540);
}

void sub_000E3610() {
    set_flag(kFixedStep, 0);
    vavodo_jump(sub_000E3540);
}
