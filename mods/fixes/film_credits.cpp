// Two front-end fixes: every film the game plays unskippable (mode 1) may be
// skipped with the pad, each film logged with its duration; and the credits
// roll scrolls by time rather than by frame, with the credits music ticked
// once per frame.
#include <cstdint>
#include <string>

#include "mods/fixes/coop_probe.h"
#include "mods/versus/vs_credits.h"
#include "runtime/clock.h"
#include "runtime/env.h"
#include "runtime/host_calls.h"
#include "runtime/vavodo.h"

namespace {

constexpr uint32_t kUnskippable = 1;
constexpr uint32_t kNameFrom = 0x00010000, kNameTo = 0x87FFFFFF;
constexpr size_t kNameChars = 259;
constexpr uint32_t kCreditsSite = 0x000710E1;  // the credits screen's call of the scroll step
constexpr uint32_t kRollStep = 0x14;           // f32 of the roll: pixels a step
constexpr uint32_t kFrameSeconds = 0x004B8BA0;
constexpr float kFramesPerSecond = 30.0f, kLeastFactor = 0.02f, kMostFactor = 4.0f;

// The film's name for the log: at most 259 characters, read only inside
// guest memory, "?" for an address outside it.
std::string film_name(uint32_t name) {
    if (name < kNameFrom || name > kNameTo) return "?";
    std::string text;
    for (uint32_t at = name; at <= kNameTo && text.size() < kNameChars; at++) {
        const char c = static_cast<char>(rd8(at));
        if (!c) break;
        text += c;
    }
    return text;
}

}  // namespace

// Film playback ([esp+4] the name, [esp+8] the skip mode).
void sub_000E8B70() {
    mk_coopprobe_query(0x000E8B70, vavodo_caller_ra(), g_ecx);
    const std::string name = film_name(vavodo_arg(0));
    const uint32_t mode = vavodo_arg(1);
    if (mode == kUnskippable && !mk_getenv("MK_NOFILMSKIP")) {
        mk_dbg("[FILM] %s, mode %u%s\n", name.c_str(), mode, ": may be skipped (was not)");
        vavodo_set_arg(1, 0);
    } else {
        mk_dbg("[FILM] %s, mode %u%s\n", name.c_str(), mode, "");
    }
    const uint64_t start = mk_tick_ms();
    sub_000E8B70_gen();
    mk_dbg("[FILM] over after %u ms%c", static_cast<unsigned>(mk_tick_ms() - start), '\n');
}

// Credits scroll step (ecx the roll): from the credits screen, the step is
// scaled by the frame time against 30 frames a second for this one call.
void sub_0003F9A0() {
    const uint32_t roll = g_ecx;
    const bool from_credits = vavodo_caller_ra() == kCreditsSite && roll >= 0x10000;
    if (from_credits) mk_credits_music_tick();
    if (!from_credits || mk_getenv("MK_CREDITS_PERFRAME")) {
        sub_0003F9A0_gen();
        return;
    }
    const float step = rdf(roll + kRollStep);
    float factor = rdf(kFrameSeconds) * kFramesPerSecond;
    if (!(factor >= kLeastFactor)) factor = kLeastFactor;  // no time, or not a number
    if (factor > kMostFactor) factor = kMostFactor;
    wrf(roll + kRollStep, step * factor);
    sub_0003F9A0_gen();
    wrf(roll + kRollStep, step);
}
