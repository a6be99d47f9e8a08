// Fixes in the game's linked graphics and sound libraries: the gamma ramp the
// game sets reaches the window's present, a voice stuck in its stopping state
// is stopped by force after about a second and reported stopped after about
// two, and unusual texture sets are logged when debugging.
#include "mods/fixes/library_fixes.h"

#include <cstdint>

#include "runtime/clock.h"
#include "runtime/env.h"
#include "runtime/host_calls.h"
#include "runtime/vavodo.h"
#include "window/frame_copy.h"

namespace {

constexpr uint32_t kGammaBytes = 768;
constexpr uint32_t kVoiceUpdate = 0x0012DB00, kVoiceStop = 0x0012DA17;
constexpr uint16_t kStopping = 0x8001;        // both bits set while a voice stops
constexpr uint64_t kForceAfterMs = 1001, kReportAfterMs = 2001;
constexpr int kQueryLines = 40;
constexpr int kTextureCallers = 64;

// The stuck-voice watch: one voice at a time.
struct VoiceWatch {
    uint32_t voice;  // 0: none
    uint64_t t0;
    int stage;       // 0 watching, 1 stop forced, 2 reported stopped
    uint32_t n;      // queries of stopping voices
    int lines;       // query lines written under MK_DEBUG
};
VoiceWatch g_watch;

struct TextureCaller {
    uint32_t caller, count;
};
TextureCaller g_texture_callers[kTextureCallers];

bool stopping(uint32_t voice) { return (rd16(voice + 0x12) & kStopping) == kStopping; }

// The game's voice routine on `voice`, as the host calls it (return address
// 0); the caller's registers come back.
void voice_call(uint32_t target, uint32_t voice) { mk_gcall_at(target, 0, voice, 0, nullptr); }

}  // namespace

void library_fixes_reset() {
    g_watch = {};
    for (TextureCaller& c : g_texture_callers) c = {};
}

// Gamma ramp set: the 768 bytes (red, green, blue) go to the window first.
void sub_0011C522() {
    const uint32_t ramp = vavodo_arg(0);
    vavodo_copy_out(g_xbox_gamma, ramp, kGammaBytes);
    g_xbox_gamma_set = 1;
    if (mk_dbg_on())
        mk_dbg("[GAMMA] ramp R %u %u %u %u  G %u ..  B %u\n", rd8(ramp), rd8(ramp + 64), rd8(ramp + 128),
               rd8(ramp + 255), rd8(ramp + 256 + 128), rd8(ramp + 512 + 128));
    sub_0011C522_gen();
}

// Voice status query (ecx the voice, [esp+4] the status word's address).
void sub_0012F10A() {
    const uint32_t voice = g_ecx, status = vavodo_arg(0), caller = rd32(g_esp + 16);
    if (mk_dbg_on() && g_watch.lines < kQueryLines) {
        g_watch.lines++;
        mk_dbg("  [DSOUND] GetStatus voice 0x%08X flags 0x%04X caller 0x%08X\n", voice, rd16(voice + 0x12), caller);
    }
    if (!stopping(voice)) {
        if (voice == g_watch.voice) g_watch.voice = 0;
        sub_0012F10A_gen();
        return;
    }
    const uint64_t now = mk_tick_ms();
    if (voice != g_watch.voice) {
        g_watch.voice = voice;
        g_watch.t0 = now;
        g_watch.stage = 0;
    }
    if (g_watch.n < 4 || g_watch.n % 65536 == 0) {
        const uint64_t t = mk_system_time_100ns();
        mk_dbg("  [DSOUND] GetStatus on stopping voice 0x%08X (%d) flags %04X stop %08X%08X now %08X%08X caller %08X\n",
               voice, static_cast<int>(g_watch.n), rd16(voice + 0x12), rd32(voice + 0x84), rd32(voice + 0x80),
               static_cast<uint32_t>(t >> 32), static_cast<uint32_t>(t), caller);
    }
    g_watch.n++;
    voice_call(kVoiceUpdate, voice);
    const uint64_t elapsed = now - g_watch.t0;
    if (!stopping(voice) || elapsed < kForceAfterMs) {
        sub_0012F10A_gen();
        return;
    }
    if (g_watch.stage == 0) {
        g_watch.stage = 1;
        mk_dbg("  [DSOUND] voice 0x%08X (hw %04X, n %u) stuck stopping for %llu ms; forcing the stop\n", voice,
               rd16(voice + 0x0C), rd8(voice + 0x64), static_cast<unsigned long long>(elapsed));
        voice_call(kVoiceStop, voice);
        sub_0012F10A_gen();
        return;
    }
    if (g_watch.stage == 1) {
        if (elapsed < kReportAfterMs) {
            sub_0012F10A_gen();
            return;
        }
        g_watch.stage = 2;
        mk_dbg("  [DSOUND] voice 0x%08X flags %04X still stopping after the forced stop; reporting it stopped\n", voice,
               rd16(voice + 0x12));
    }
    if (status) wr32(status, 0);
    vavodo_take_over(0, 4);
}

// Texture set ([esp+4] the stage, [esp+8] the texture): a texture whose
// header's fourth word is 0 is logged per caller under MK_DEBUG.
void sub_00117AD0() {
    const uint32_t stage = vavodo_arg(0), texture = vavodo_arg(1);
    if (texture && rd32(texture + 12) == 0 && mk_dbg_on()) {
        const uint32_t caller = vavodo_caller_ra();
        for (TextureCaller& c : g_texture_callers) {
            if (c.count && c.caller != caller) continue;
            c.caller = caller;
            const uint32_t before = c.count++;
            if (before < 3 || c.count % 1024 == 0)
                mk_dbg("  [SETTEX] stage %u tex 0x%08X hdr %08X %08X %08X %08X %08X caller 0x%08X (%u)\n", stage, texture,
                       rd32(texture), rd32(texture + 4), rd32(texture + 8), rd32(texture + 12), rd32(texture + 16),
                       caller, c.count);
            break;
        }
    }
    sub_00117AD0_gen();
}
