// Whether two characters can start a paired move now, and where each must
// stand and face: both records of data table C, both models in a listed
// animation within its window, the distance and the two direction windows,
// the placements along the line through both, ground under both within the
// height limit, and both placements reachable. Nothing is written unless
// every test passes.
#include <cmath>
#include <cstdint>

#include "guest/anim/draw_library.h"
#include "guest/anim/model_layout.h"
#include "guest/anim/paired_move.h"
#include "runtime/vavodo.h"

using namespace anim;
namespace pm = anim::paired_move;
namespace po = anim::pair_object;
namespace cq = anim::collision_query;

namespace {

constexpr uint32_t kAngleScale = 0x20115C;
constexpr uint32_t kWrapBelow = 0x18AC58;   // r0; also the W that gives t = 0
constexpr uint32_t kTurn = 0x201154;
constexpr uint32_t kWindowWidth = 0x170788;  // double
constexpr uint32_t kUnit = 0x18AC38;
constexpr uint32_t kProbeHalf = 0x18AC54;
constexpr uint32_t kOpenEnd = 0x170334;
constexpr uint32_t kLayerAWord = model::kLayerA + layer::kAnimation, kLayerATick = model::kLayerA + layer::kCurrent;
constexpr uint32_t kLayerBWord = model::kLayerB + layer::kAnimation, kLayerBTick = model::kLayerB + layer::kCurrent;

bool in_time(double t, float lo, float hi) { return t >= lo && (t < hi || hi == rdf(kOpenEnd)); }

// The angle window: closed at lo, open at hi, both brought above r0 and hi
// above lo; a value below lo is tried once more a wrap higher. A NaN never
// wraps and passes the acceptance.
bool in_window(double a, float lo, float hi) {
    const double r0 = rdf(kWrapBelow), turn = rdf(kTurn), m = rdd(kWindowWidth);
    if (lo < r0) lo = vavodo_f32(lo + turn);
    if (hi < r0) hi = vavodo_f32(hi + turn);
    if (lo + m >= hi) hi = vavodo_f32(hi + turn);
    if (a < r0) a += turn;
    if (!(a < lo)) return !(a >= hi);
    const double a2 = a + turn;
    return !(a2 >= hi) && !(vavodo_f32(a2) < lo);
}

double angle_of(float a, float b, uint32_t ra) {
    vavodo_call_cdecl(sub_000189F0, ra, {vavodo_bits(a), vavodo_bits(b)});
    return vavodo_fpop();
}

// Q = from + s * normalised(from - to), four components.
void placement(uint32_t q, uint32_t from, uint32_t to, float s, uint32_t v, uint32_t ra) {
    g_ecx = from;
    vavodo_call_args(sub_0001BC10, ra, {v, to});
    vavodo_call_args(sub_000FF0C2, ra + 1, {v, v});
    vavodo_call_cdecl(sub_0001CBD0, ra + 2, {v, vavodo_bits(s), v});
    g_ecx = from;
    vavodo_call_args(sub_0001CB90, ra + 3, {q, v});
}

// The vertical ground probe under q into the query record r.
void probe(uint32_t r, uint32_t q, uint32_t ra) {
    const float k2 = rdf(kProbeHalf);
    put_vec4(r + cq::kStart, rdf(q), rdf(q + 4), rdf(q + 8) + k2, 1.0f);
    put_vec4(r + cq::kEnd, rdf(q), rdf(q + 4), rdf(q + 8) - k2, 1.0f);
    g_ecx = r + cq::kEnd;
    vavodo_call_args(sub_0001BC10, ra, {r + cq::kDelta, r + cq::kStart});
    wr32(r + cq::kRadius, 0);
    wr32(r + cq::kRadiusSquared, 0);
    wr32(r + cq::kMover, 0);
    wr8(r + cq::kMask, 0);
    wr32(r + cq::kGroup, 0xFFFFFFFF);
    vavodo_call_cdecl(sub_00044760, ra + 1, {r});
}

// G = start + fraction * delta, left in the delta.
void ground(uint32_t r, uint32_t ra) {
    g_ecx = r + cq::kDelta;
    vavodo_call_args(sub_0001D740, ra, {rd32(r + cq::kFraction)});
    g_ecx = r + cq::kDelta;
    vavodo_call_args(sub_0001D710, ra + 1, {r + cq::kStart});
}

bool aligned(uint32_t node_address, uint32_t partner, float& phi, float& psi, uint32_t q1, uint32_t q2,
             uint32_t& e1, uint32_t& e2, uint32_t frame) {
    if (rd8(node_address + node::kPlacing) != 0) return false;
    const uint32_t owner = rd32(node_address + node::kOwner);
    const uint32_t op = owner + game_object::kPosition, pp = partner + game_object::kPosition;
    double s = 0;
    for (uint32_t k = 0; k < 3; k++) {
        const float d = rdf(op + 4 * k) - rdf(pp + 4 * k);
        s += double(d) * d;
    }
    const double dist = std::sqrt(s);
    const uint32_t ot = rd32(owner + po::kType), pt = rd32(partner + po::kType);
    vavodo_call_cdecl(sub_0006D150, 0x00026D21, {ot, pt, ot, 0});
    e1 = g_eax;
    vavodo_call_cdecl(sub_0006D150, 0x00026D22, {pt, ot, ot, 0});
    e2 = g_eax;
    if (e1 == 0 || e2 == 0) return false;
    const float k = rdf(kAngleScale);
    const float f1 = k * rdf(e1 + pm::kFacing), l1 = k * rdf(e1 + pm::kWindowLow), h1 = k * rdf(e1 + pm::kWindowHigh);
    const float f2 = k * rdf(e2 + pm::kFacing), l2 = k * rdf(e2 + pm::kWindowLow), h2 = k * rdf(e2 + pm::kWindowHigh);
    g_ecx = rd32(node_address + node::kModel);
    vavodo_call_args(sub_00028D50, 0x00026D23, {e1});
    if ((g_eax & 0xFF) == 0) return false;
    g_ecx = rd32(rd32(partner + po::kPartnerNode) + node::kModel);
    vavodo_call_args(sub_00028D50, 0x00026D24, {e2});
    if ((g_eax & 0xFF) == 0) return false;
    const double sep = rdf(e1 + pm::kSeparation);
    const double n1 = rdf(e1 + pm::kShareNear), n2 = rdf(e2 + pm::kShareNear);
    const double far1 = rdf(e1 + pm::kShareFar), far2 = rdf(e2 + pm::kShareFar);
    if (dist + far1 + far2 <= sep) return false;
    if (dist + n1 + n2 > sep) return false;
    const float ox = rdf(op), oy = rdf(op + 4), px = rdf(pp), py = rdf(pp + 4);
    phi = vavodo_f32(angle_of(ox - px, py - oy, 0x00026D25) + f1);
    const float oh = rdf(owner + game_object::kHeading), ph = rdf(partner + game_object::kHeading);
    if (!in_window(phi, vavodo_f32(double(oh) + l1), vavodo_f32(double(oh) + h1))) return false;
    psi = vavodo_f32(angle_of(px - ox, oy - py, 0x00026D26) + f2);
    if (!in_window(psi, vavodo_f32(double(ph) + l2), vavodo_f32(double(ph) + h2))) return false;

    const double w = (far1 - n1) + (far2 - n2);
    const float t = w == rdf(kWrapBelow) ? 0.0f : vavodo_f32((sep - n1 - n2 - dist) / w);
    const double u = double(rdf(kUnit)) - t;
    const float s1 = vavodo_f32(n1 * u + far1 * t), s2 = vavodo_f32(n2 * u + far2 * t);
    placement(q1, op, pp, s1, frame, 0x00026D27);
    placement(q2, pp, op, s2, frame, 0x00026D2B);
    const uint32_t r1 = frame + 0x10, r2 = r1 + cq::kBytes;
    probe(r1, q1, 0x00026D2F);
    probe(r2, q2, 0x00026D2F);
    if ((rd32(r1 + cq::kFlags) & cq::kHit) == 0) return false;
    if ((rd32(r2 + cq::kFlags) & cq::kHit) == 0) return false;
    ground(r1, 0x00026D31);
    ground(r2, 0x00026D31);
    const float dz = rdf(r1 + cq::kDelta + 8) - rdf(r2 + cq::kDelta + 8);
    vavodo_call_cdecl(sub_0003C3E0, 0x00026D33, {vavodo_bits(dz)});
    if (vavodo_fpop() > rdf(e1 + pm::kHeightLimit)) return false;
    vavodo_call_cdecl(sub_000266A0, 0x00026D34, {owner, partner, q1, q2});
    return (g_eax & 0xFF) != 0;
}

}  // namespace

// ecx the acting character's node; (partner): al = 1 with both nodes'
// placements written, 0 with nothing written; pops 4.
void sub_00026D20() {
    const uint32_t self = g_ecx, partner = vavodo_arg(0);
    const uint32_t mark = g_esp;
    const uint32_t frame = vavodo_locals(0x10 + 2 * cq::kBytes + 0x20, 16);
    const uint32_t q1 = frame + 0x10 + 2 * cq::kBytes, q2 = q1 + 0x10;
    float phi = 0, psi = 0;
    uint32_t e1 = 0, e2 = 0;
    const bool ok = aligned(self, partner, phi, psi, q1, q2, e1, e2, frame);
    if (ok) {
        guest_copy_words(self + node::kPlaceTarget, q1, 4);
        wrf(self + node::kPlaceFacing, phi);
        wr32(self + node::kPlaceAnimation, rd32(e1 + pm::kMoveWord));
        g_ecx = rd32(partner + po::kPartnerNode);
        vavodo_call_args(sub_00025940, 0x00026D35,
                         {rd32(q2), rd32(q2 + 4), rd32(q2 + 8), rd32(q2 + 12), vavodo_bits(psi), rd32(e2 + pm::kMoveWord)});
    }
    vavodo_locals_release(mark);
    vavodo_set_al(ok ? 1 : 0);
    vavodo_ret(4);
}

// ecx model; (record): al = 1 when the model plays one of the record's
// animations within its time window; pops 4.
void sub_00028D50() {
    const uint32_t self = g_ecx, rec = vavodo_arg(0);
    const int32_t n = static_cast<int32_t>(rd32(rec + pm::kAnimationCount));
    if (n > static_cast<int32_t>(pm::kAnimationSlots))
        VAVODO_LOG_ONCE("[PAIR] animation list of %d words: %u read\n", n, pm::kAnimationSlots);
    const float lo = rdf(rec + pm::kEarliest), hi = rdf(rec + pm::kLatest);
    uint8_t found = 0;
    for (int32_t i = 0; i < n && i < static_cast<int32_t>(pm::kAnimationSlots) && !found; i++) {
        const uint32_t w = rd32(rec + pm::kAnimations + 4 * static_cast<uint32_t>(i));
        if (w == pm::kAnyAnimation) found = 1;
        else if (w == rd32(self + kLayerAWord) && in_time(static_cast<int32_t>(rd32(self + kLayerATick)), lo, hi))
            found = 1;
        else if (rd32(self + model::kMode) >= model::kModeBlend && w == rd32(self + kLayerBWord) &&
                 in_time(static_cast<int32_t>(rd32(self + kLayerBTick)), lo, hi))
            found = 1;
    }
    vavodo_set_al(found);
    vavodo_ret(4);
}

// ecx node; (x, y, z, w, facing, move word): the node's placement; eax and
// edx are left holding w and the facing; pops 0x18.
void sub_00025940() {
    const uint32_t self = g_ecx;
    for (uint32_t k = 0; k < 4; k++) wr32(self + node::kPlaceTarget + 4 * k, vavodo_arg(k));
    wr32(self + node::kPlaceFacing, vavodo_arg(4));
    wr32(self + node::kPlaceAnimation, vavodo_arg(5));
    g_eax = vavodo_arg(3);
    g_edx = vavodo_arg(4);
    vavodo_ret(0x18);
}
