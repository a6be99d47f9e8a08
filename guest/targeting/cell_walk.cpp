// The cell walk: the cells a segment passes through in a map's grid, the
// segment clipped to the grid, corner cells inserted where a step changes
// both column and row. Only cells inside the grid are written: an end
// outside it, or a walk clipped onto the grid's far boundary, would name a
// cell past the map or below 0.
#include <cmath>

#include "guest/crt/crt_fmod.h"
#include "guest/targeting/path_map.h"

using namespace path_map;

namespace {

constexpr uint32_t kZero = 0x0018AC58, kOne = 0x0018AC38;

// fistp under a chop rounding field: out of range answers 0x80000000.
int32_t chop(double v) {
    if (!(v > -2147483649.0 && v < 2147483648.0)) return INT32_MIN;
    return static_cast<int32_t>(std::trunc(v));
}

struct Clip {
    double zero, x_end, y_end;
    bool inside(const double p[2]) const {
        return zero <= p[0] && p[0] <= x_end && zero <= p[1] && p[1] <= y_end;
    }
    void towards(double p[2], double dx, double dy) const {
        if (p[0] < zero) {
            p[1] = vavodo_f32(p[1] - dy * (p[0] / dx)), p[0] = 0;
        } else if (p[0] > x_end) {
            p[1] = vavodo_f32(p[1] - dy * ((p[0] - x_end) / dx)), p[0] = x_end;
        }
        if (p[1] < zero) {
            p[0] = vavodo_f32(p[0] - dx * (p[1] / dy)), p[1] = 0;
        } else if (p[1] > y_end) {
            p[0] = vavodo_f32(p[0] - dx * ((p[1] - y_end) / dy)), p[1] = y_end;
        }
    }
};

// |cell(to) - cell(from)| by the game's converter and absolute value.
int32_t steps(double from, double to, double c, uint32_t return_address) {
    vavodo_call_cdecl(sub_0001FD70, return_address, {vavodo_bits(vavodo_f32(to / c))});
    const int32_t b = static_cast<int32_t>(g_eax);
    vavodo_call_cdecl(sub_0001FD70, return_address + 1, {vavodo_bits(vavodo_f32(from / c))});
    const int32_t a = static_cast<int32_t>(g_eax);
    vavodo_call_cdecl(sub_0003C3E0, return_address + 2, {vavodo_bits(static_cast<float>(b - a))});
    return chop(vavodo_fpop());
}

}  // namespace

// Cell walk (map; A, B, cell buffer): eax the cells written.
void sub_0005AE10() {
    const uint32_t map = g_ecx, pa = vavodo_arg(0), pb = vavodo_arg(1), buffer = vavodo_arg(2);
    const int32_t c = static_cast<int32_t>(rd32(map + Map::kCellSize));
    const int32_t w = static_cast<int32_t>(rd32(map + Map::kWidth)), h = static_cast<int32_t>(rd32(map + Map::kHeight));
    auto leave = [&](uint32_t count) {
        g_eax = count;
        g_ecx = map;
        vavodo_ret(12);
    };
    if (c == 0) {
        VAVODO_LOG_ONCE("[PATH] cell walk in a map without a grid: no cells\n");
        return leave(0);
    }
    const double cf = static_cast<double>(c), zero = rdf(kZero), one = rdf(kOne);
    auto cell = [&](double v) { return chop(v / cf); };
    const double dx = vavodo_f32(static_cast<double>(rdf(pb)) - rdf(pa));
    const double dy = vavodo_f32(static_cast<double>(rdf(pb + 4)) - rdf(pa + 4));
    double a[2] = {rdf(pa), rdf(pa + 4)}, b[2] = {rdf(pb), rdf(pb + 4)};
    const int32_t e = static_cast<int32_t>(static_cast<uint32_t>(cell(b[0])) + static_cast<uint32_t>(w) * static_cast<uint32_t>(cell(b[1])));
    const Clip clip{zero, static_cast<double>(w * c), static_cast<double>(h * c)};
    const bool a_in = clip.inside(a), b_in = clip.inside(b);
    if (!a_in && !b_in) return leave(0);
    if (!a_in) clip.towards(a, dx, dy);
    if (!b_in) clip.towards(b, dx, dy);
    uint32_t count = 0;
    auto put = [&](uint32_t i, uint32_t v) { wr16(buffer + 2 * i, static_cast<uint16_t>(v)); };
    auto at = [&](uint32_t i) { return static_cast<uint32_t>(rd16(buffer + 2 * i)); };
    // A start clipped onto the grid's far boundary stands in the last column
    // or row (and the first step's cell, then the same, is not repeated).
    auto inside_cell = [](int32_t v, int32_t n) { return v < 0 ? 0 : v >= n ? (n > 0 ? n - 1 : 0) : v; };
    const bool moved_in = inside_cell(cell(a[0]), w) != cell(a[0]) || inside_cell(cell(a[1]), h) != cell(a[1]);
    put(0, static_cast<uint32_t>(inside_cell(cell(a[0]), w)) +
               static_cast<uint32_t>(w) * static_cast<uint32_t>(inside_cell(cell(a[1]), h)));
    count = 1;
    if (dx == zero && dy == zero) return leave(1);
    const bool y_leads = !(std::fabs(dx) > std::fabs(dy));
    // The leading axis L steps by a whole cell; the other, O, by the slope.
    const int li = y_leads ? 1 : 0, oi = 1 - li;
    const double dl = y_leads ? dy : dx, d_o = y_leads ? dx : dy;
    const double r = crt::fmod_call(a[li], cf, y_leads ? 0x0005AE11 : 0x0005AE15);
    double step_l, l;
    if (dl > zero) {
        step_l = cf, l = a[li] - r;
    } else {
        step_l = -cf, l = a[li] + (cf - r);
    }
    const double slope = one / dl;
    const double step_o = d_o * (step_l * slope);
    double o = a[oi] + d_o * (slope * (l - a[li]));
    double last_o = a[oi];
    const int32_t n = steps(a[li], b[li], cf, y_leads ? 0x0005AE12 : 0x0005AE16);
    const int64_t back = dl < zero ? (y_leads ? w : 1) : 0;
    const int32_t unit = cell(step_l);
    const int64_t cells = cell_count(map);
    auto index = [&](int32_t col, int32_t row) {
        return static_cast<int64_t>(col) + static_cast<int64_t>(w) * row;
    };
    // A cell the clipped walk reaches on the grid's far boundary lies past it.
    auto on_grid = [&](int64_t k) {
        if (k >= 0 && k < cells) return true;
        VAVODO_LOG_ONCE("[PATH] cell walk: cell %d outside the %d x %d grid dropped\n", static_cast<int32_t>(k), w, h);
        return false;
    };
    for (int32_t i = 0; i < n && count < 64; i++) {
        o += step_o;
        l += step_l;
        if (cell(o) != cell(last_o)) {
            const int64_t k = (y_leads ? index(cell(o), cell(l) - unit) : index(cell(l) - unit, cell(o))) - back;
            if (on_grid(k) && (static_cast<uint32_t>(k) & 0xFFFF) != at(count - 1)) {
                put(count, static_cast<uint32_t>(k));
                last_o = o;
                count++;
            }
        }
        const int64_t entered = (y_leads ? index(cell(o), cell(l)) : index(cell(l), cell(o))) - back;
        const bool repeats_start = moved_in && count == 1 && (static_cast<uint32_t>(entered) & 0xFFFF) == at(0);
        if (on_grid(entered) && !repeats_start) {
            put(count, static_cast<uint32_t>(entered));
            count++;
        }
    }
    if ((static_cast<uint32_t>(e) & 0xFFFF) != at(count - 1) && on_grid(e)) {
        put(count, static_cast<uint32_t>(e));
        count++;
    }
    leave(count);
}
