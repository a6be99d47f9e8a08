// The storm: two turning phases give a strength and a swinging wind, which
// the drop spawners bend the fall direction by; a strong storm in streak
// weather flashes the screen. Also the accessors other code reads it through.
#include "guest/scene/weather.h"
#include "runtime/guest_math.h"
#include "runtime/vavodo.h"

namespace {

using scene::StormState;
using scene::WeatherImage;

void set_wind(uint32_t x, uint32_t y, uint32_t z, uint32_t w) {
    wr32(StormState::kWind + 0, x);
    wr32(StormState::kWind + 4, y);
    wr32(StormState::kWind + 8, z);
    wr32(StormState::kWind + 12, w);
}

// Wind = strength x (the base direction turned by tilt about z, normalised).
void rebuild_wind(float strength, float tilt) {
    const uint32_t mark = g_esp;
    const uint32_t matrix = vavodo_locals(64, 16);
    const uint32_t d = vavodo_locals(16, 16);
    scene::set_identity(matrix);
    g_ecx = matrix;
    vavodo_call_args(sub_0002B680, 0x0004D9F1, {vavodo_bits(tilt)});
    g_ecx = matrix;
    vavodo_call_args(sub_000257B0, 0x0004D9F2, {d, StormState::kBaseDirection});
    vavodo_call_args(sub_000FF0C2, 0x0004D9F3, {d, d});
    for (uint32_t i = 0; i < 16; i += 4) wrf(StormState::kWind + i, strength * rdf(d + i));
    vavodo_locals_release(mark);
}

}  // namespace

// (dt): eax = 0 (mode 0), mode - 1 (a mode other than 0 and 1), 1 when no
// flash is drawn, else what the flash left; pops 0.
void sub_0004D9F0() {
    const double dt = vavodo_argf(0);
    const uint32_t mode = rd32(StormState::kMode);
    if (mode == 0) {
        wr32(StormState::kStrength, 0);
        set_wind(0, 0, 0, scene::kOneBits);
        g_eax = 0;
        vavodo_ret();
        return;
    }
    if (mode != 1) {
        g_eax = mode - 1;
        vavodo_ret();
        return;
    }
    const double rate = rdf(WeatherImage::kStrengthRate);
    float swing = vavodo_f32(rdf(StormState::kSwingPhase) + rdf(WeatherImage::kSwingRate) * dt);
    float phase = vavodo_f32(rdf(StormState::kStrengthPhase) + rate * (dt * rdf(StormState::kSpeedFactor)));
    const double s1 = rc_sin(swing);
    const double s2 = rc_sin(phase);
    float strength = vavodo_f32(s2);
    if (s2 < rdf(WeatherImage::kZero)) strength = strength * rdf(WeatherImage::kStrengthRate);
    wrf(StormState::kStrength, strength);
    const float threshold = rdf(WeatherImage::kFlashThreshold);
    wrf(StormState::kSpeedFactor, strength > threshold ? 2.0f : 1.0f);
    const float tilt = vavodo_f32(s1 * rate * (rdf(WeatherImage::kOne) - static_cast<double>(strength)));
    rebuild_wind(strength, tilt);
    const float limit = rdf(StormState::kPhaseLimit);
    if (swing > limit) swing = 0.0f;
    if (phase > limit) phase = 0.0f;
    wrf(StormState::kSwingPhase, swing);
    wrf(StormState::kStrengthPhase, phase);

    const double gain = rdf(WeatherImage::kFlashGain);
    if (strength > threshold && rd32(StormState::kFlashRunning) == 0) {
        vavodo_call(sub_00043C00, 0x0004D9F4);
        if (g_eax != 0) {
            scene::store_no_flash(0);
            wr32(StormState::kFlashRunning, 1);
            wrf(StormState::kFlashLevel, vavodo_f32(strength * gain));
        }
    }
    const double f = rdf(StormState::kFlashLevel);
    if (f > rdf(WeatherImage::kZero)) {
        if (strength > threshold) {
            wrf(StormState::kFlashLevel, vavodo_f32(strength * gain));
        } else {
            const double faded = f - rdf(WeatherImage::kFlashFade) * dt;
            wrf(StormState::kFlashLevel, faded < rdf(WeatherImage::kZero) ? 0.0f : vavodo_f32(faded));
        }
        vavodo_call_cdecl(sub_00021B00, 0x0004D9F5,
                          {rd32(StormState::kFlashLevel), rd32(StormState::kFlashTint), scene::kOneBits});
        vavodo_ret();
        return;
    }
    scene::store_no_flash(1);
    wr32(StormState::kFlashRunning, 0);
    g_eax = 1;
    vavodo_ret();
}

// (x, y, z, w): the base wind direction; eax = w, ecx = y, edx = z; pops 0.
void sub_0004DD10() {
    for (uint32_t i = 0; i < 4; i++) wr32(StormState::kBaseDirection + 4 * i, vavodo_arg(i));
    g_eax = vavodo_arg(3);
    g_ecx = vavodo_arg(1);
    g_edx = vavodo_arg(2);
    vavodo_ret();
}

// (): x87 = strength x (one - base . up); eax = the local up vector's
// address, edx its first word; pops 0.
void sub_0004DD40() {
    const uint32_t mark = g_esp;
    const uint32_t up = vavodo_locals(16, 4);
    wr32(up + 0, 0);
    wr32(up + 4, 0);
    wr32(up + 8, scene::kOneBits);
    wr32(up + 12, scene::kOneBits);
    const uint32_t base = StormState::kBaseDirection;
    const double dot = static_cast<double>(rdf(base)) * rdf(up) + static_cast<double>(rdf(base + 4)) * rdf(up + 4) +
                       static_cast<double>(rdf(base + 8)) * rdf(up + 8);
    vavodo_locals_release(mark);
    vavodo_fpush(rdf(StormState::kStrength) * (rdf(WeatherImage::kOne) - dot));
    g_eax = up;
    g_edx = rd32(up);
    vavodo_ret();
}

// (out): out = the wind vector word for word; eax = out; pops 0.
void sub_0004DDC0() {
    g_eax = vavodo_arg(0);
    scene::copy_vector(g_eax, StormState::kWind);
    vavodo_ret();
}
