// What a rating ring's pixel should be, worked in double precision from the
// ring's geometry: its coverage between the inner and outer edge, its angle
// clockwise from the top, the filled arc, the dimmed rims. A pixel whose
// figures lie too near a bound for single precision to decide the same way
// has no expectation.
#pragma once
#include <cmath>
#include <cstdint>
#include <optional>

namespace vavodo_test {

struct RingLook {
    double fill = 0;        // 0..1 of the turn, clockwise from the top
    uint32_t colour = 0;    // the band's colour constant
    double pulse = 0;       // the Perfect state's brightening, 0..0.5
};

struct RingPoint {
    double r, coverage, turn;  // turn: the angle over a full turn, 0..1
};

inline RingPoint ring_point(int x, int y) {
    const double dx = x - 63.5, dy = y - 63.5;
    const double r = std::sqrt(dx * dx + dy * dy);
    double a = std::atan2(dx, -dy);
    if (a < 0) a += 2 * M_PI;
    return {r, std::fmin(1.0, std::fmin(63.0 - r, r - 45.36)), a / (2 * M_PI)};
}

inline bool near(double v, double bound, double margin) { return std::fabs(v - bound) < margin; }
inline bool near_integer(double v, double margin) { return near(v, std::round(v), margin); }

// The brightened channel, or none when the brightening lands too near a
// whole number.
inline std::optional<uint32_t> lit_channel(uint32_t c, double pulse) {
    const double v = c + (255.0 - c) * pulse;
    if (pulse > 0 && near_integer(v, 0.01)) return std::nullopt;
    return static_cast<uint32_t>(v);
}

// The word of pixel (x, y), or none near a bound.
inline std::optional<uint32_t> ring_word(const RingLook& look, int x, int y) {
    const RingPoint p = ring_point(x, y);
    for (double bound : {45.36, 47.06, 61.3, 63.0})
        if (near(p.r, bound, 1e-3)) return std::nullopt;
    if (p.coverage <= 0) return 0u;
    if (near(look.fill, p.turn, 1e-4)) return std::nullopt;
    const bool filled = look.fill >= p.turn;
    const double factor = filled ? 240 : 144;
    if (p.coverage < 1 && near_integer(p.coverage * factor, 0.01)) return std::nullopt;
    uint32_t ch[3] = {24, 24, 24};
    if (filled)
        for (int i = 0; i < 3; i++) {
            const std::optional<uint32_t> c = lit_channel(look.colour >> (8 * i) & 0xFF, look.pulse);
            if (!c) return std::nullopt;
            ch[i] = *c;
        }
    const bool rim = p.r < 47.06 || p.r > 61.3;
    if (rim)
        for (uint32_t& c : ch) c = c * 3 / 5;
    // The colour's low byte lands in bits 16 to 23.
    return static_cast<uint32_t>(p.coverage * factor) << 24 | ch[0] << 16 | ch[1] << 8 | ch[2];
}

// The Perfect state's brightening at co-op clock c.
inline double ring_pulse(uint32_t c) { return std::sin(c * 0.008) * 0.25 + 0.25; }

}  // namespace vavodo_test
