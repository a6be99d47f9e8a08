// The four steering handlers of the flocks: one rule over a table of tuning
// values. Keep off the box's walls, apart from near neighbours and together
// with them, line up and wander (active handlers only); kind 2 also flees
// the player and keeps inside the box along z. Then velocity, speed limit,
// animation mode, heading and position.
#include "guest/effects/effect_draws.h"
#include "guest/spawning/game_object.h"
#include "guest/weapons/particle_system.h"
#include "runtime/vavodo.h"

using namespace particle_system;

namespace {

// These constants are guest addresses, not values; each use reads the float through rdf. kZ is the
// level that vertical velocity, the timer and the heading's side test are compared with.
constexpr uint32_t kZ = 0x0018AC58, kUnit = kOne;
constexpr uint32_t kStepScale = 0x001702F8;
constexpr uint32_t kSpeedLimit = 0x001705A4;
constexpr uint32_t kPlayer = 0x0043B15C;
// The mode draw after the timer ran out: below each bound, modes 0, 1, 2.
constexpr uint32_t kModeBounds[3] = {0x001706A4, 0x001706C4, 0x001742A0};
constexpr uint32_t kClimbModeBound = 0x0018AC34;

// Apart from start and the two flags, each field is the address of a guest float. Some addresses
// serve several roles: in kind 1, 0x001705A4 is the separation radius and also kSpeedLimit, so
// changing that one word moves both.
struct Rule {
    uint32_t start;                       // the handler's address (return addresses)
    uint32_t wall_margin[3], wall_strength[3];
    uint32_t wall_min_sign, wall_max_sign; // x and y; z too unless `z_held`
    uint32_t separation_radius, separation_a, separation_b;
    bool kind2;                           // flees the player, holds z, its own signs and wander
    uint32_t cohesion_radius, cohesion_gain;
    bool active;                          // lines up and wanders
    uint32_t align_radius, align_floor, align_threshold;
};

constexpr Rule kKind1Active = {0x00089E40, {0x001712F8, 0x001712F8, 0x001712F8}, {0x0017429C, 0x0017429C, 0x0017429C},
                               0x00174694, 0x00174690, 0x001705A4, 0x00174694, 0x0018AC68, false,
                               0x001712F8, 0x001706A4, true, 0x001712F8, 0x001705A4, 0x0018AC50};
// The three zero alignment addresses are never read, because align() is reached only when active
// is set.
constexpr Rule kKind1Resting = {0x0008A7F0, {0x001712F8, 0x001712F8, 0x001712F8}, {0x0017429C, 0x0017429C, 0x0017429C},
                                0x00174694, 0x00174690, 0x001705A4, 0x00174694, 0x0018AC68, false,
                                0x001712F8, 0x00174698, false, 0, 0, 0};
constexpr Rule kKind2Active = {0x0008AF30, {0x00170448, 0x00170448, 0x0018AC9C}, {0x001706A4, 0x001706A4, 0x0018AC34},
                               0x00170A68, 0x0017469C, 0x0018AC9C, 0x00170A68, 0x0018AC34, true,
                               0x0018AC54, 0x001706A4, true, 0x001705A4, 0x00170448, kUnit};
constexpr Rule kKind2Resting = {0x0008BA80, {0x001705A4, 0x001705A4, 0x0018AC9C}, {0x0018AC68, 0x0018AC68, 0x0018AC34},
                                0x00170A68, 0x0017469C, 0x0018AC9C, 0x00170A68, 0x0018AC34, true,
                                0x0018AC54, 0x00174698, false, 0, 0, 0};
// Kind 2's flight from the player.
constexpr uint32_t kFleeRadius = 0x00170A68, kFleeA = 0x00170A68, kFleeB = 0x00171938;
// Wander: kind 1 every axis K1 r - K2; kind 2 z and then x, y their own.
constexpr uint32_t kWander1Span = 0x00170444, kWander1Base = 0x0018AC9C;
constexpr uint32_t kWander2ZSpan = 0x0018AC68, kWander2ZBase = 0x0017429C;
constexpr uint32_t kWander2Span = 0x0018AC34, kWander2Base = 0x00170580;

// Working vectors on the guest stack (the callees take their addresses).
constexpr uint32_t kF = 0, kD = 16, kSum = 32, kN = 48, kLocals = 64;

// One steering step for one particle. The force F builds up in guest locals, since the callees
// take addresses, and integrate() then turns it into velocity, mode, heading and position. An
// object serves a single run(), as distance_ and last_length_ describe that step only.
class Step {
public:
    Step(const Rule& rule, float e, uint32_t p, uint32_t s, uint32_t locals)
        : r_(rule), e_(e), p_(p), s_(s), at_(locals), dt_(vavodo_f32(e * static_cast<double>(rdf(kStepScale)))) {}

    void run() {
        // The vertical velocity is saved before anything changes it; integrate() needs it to
        // notice a turn between climbing and sinking.
        const float v0z = rdf(p_ + particle::kVelocity + 8);
        set(kF, 0.0, 0.0, 0.0, 1.0);
        // walls() assigns components of F while the later rules add to them, so it has to come
        // first. separate() must run before cohere() and align() because it fills the distances
        // they read.
        walls();
        separate();
        if (r_.kind2) flee();
        // Avoidance has priority: when walls, neighbours and player already push F past the limit,
        // it is cut to the limit and cohesion, alignment and wander are skipped for this step.
        if (length(kF, 0) > rdf(kSteeringLimit)) {
            scale(kF, rdf(kSteeringLimit) / last_length_);
        } else {
            const bool scaled = cohere();
            // Only the resting kind 2 handler gets here, also when it had no neighbour in range;
            // its vertical force alone is rescaled.
            if (!scaled && !r_.active && r_.kind2) {
                wrf(at_ + kF + 8, vavodo_f32(rdf(at_ + kF + 8) * static_cast<double>(rdf(0x001706A4))));
            }
            // align() changes F as a side effect of this test. limited_ is read only if align()
            // returned true, so wander is skipped just when alignment ran and hit the limit; with
            // no neighbour in range the particle still wanders.
            if (!scaled && r_.active && !(align() && limited_)) {
                wander();
                if (length(kF, 12) > rdf(kSteeringLimit)) scale(kF, rdf(kSteeringLimit) / last_length_);
            }
        }
        integrate(v0z);
    }

private:
    // Each call site has its own number and so its own return address: site 5 of the handler at
    // 0x00089E40 returns to 0x00089E46. Renumbering a site changes the address pushed for it.
    uint32_t ra(uint32_t k) const { return r_.start + 1 + k; }
    // Values below kLocals are offsets into the working vectors, anything else is a guest address.
    // That lets scale() and length() take either kF or velocity().
    uint32_t vec(uint32_t v) const { return v < kLocals ? at_ + v : v; }
    void set(uint32_t v, double x, double y, double z, double w) {
        const double c[4] = {x, y, z, w};
        for (uint32_t i = 0; i < 4; i++) wrf(vec(v) + 4 * i, vavodo_f32(c[i]));
    }
    void scale(uint32_t v, double factor) {
        for (uint32_t i = 0; i < 16; i += 4) wrf(vec(v) + i, vavodo_f32(rdf(vec(v) + i) * factor));
    }
    // to += from * factor, four components.
    void add_scaled(uint32_t to, uint32_t from, double factor) {
        for (uint32_t i = 0; i < 16; i += 4) wrf(vec(to) + i, vavodo_f32(rdf(vec(to) + i) + rdf(vec(from) + i) * factor));
    }
    // The result comes back on the floating-point stack and is kept in last_length_, so a
    // following scale() can divide by it without a second call. Another length() in between would
    // overwrite it.
    double length(uint32_t v, uint32_t site) {
        g_ecx = vec(v);
        vavodo_call(sub_0001CC10, ra(site));
        last_length_ = vavodo_fpop();
        return last_length_;
    }
    void normalise(uint32_t v, uint32_t site) { vavodo_call_args(sub_000FF0C2, ra(site), {vec(v), vec(v)}); }
    bool limit(uint32_t site) {
        vavodo_call_cdecl(sub_00089E00, ra(site), {vec(kF)});
        return (g_eax & 0xFF) != 0;
    }
    double draw(uint32_t site) { return fx::draw_random(ra(site)); }
    uint32_t position() const { return p_ + particle::kPosition; }
    uint32_t velocity() const { return p_ + particle::kVelocity; }

    // The push grows linearly with depth into the margin: with margin 5, strength 2 and a particle
    // 1 from the wall it is 2 * (5 - 1) = 8, times the sign. Past the wall it exceeds strength
    // times margin. The minimum side is tested first and wins if the margins overlap.
    void walls() {
        for (uint32_t axis = 0; axis < 3; axis++) {
            const double p = rdf(position() + 4 * axis), lo = rdf(s_ + kBoxMin + 4 * axis), hi = rdf(s_ + kBoxMax + 4 * axis);
            const double m = rdf(r_.wall_margin[axis]), k = rdf(r_.wall_strength[axis]);
            const bool z_own = r_.kind2 && axis == 2;
            if (p < lo + m) {
                const double sign = z_own ? 1.0 : rdf(r_.wall_min_sign);
                wrf(at_ + kF + 4 * axis, vavodo_f32(sign * (k * (m - (p - lo)))));
            } else if (p > hi - m) {
                const double sign = z_own ? -1.0 : rdf(r_.wall_max_sign);
                wrf(at_ + kF + 4 * axis, vavodo_f32(sign * (k * (m - (hi - p)))));
            }
        }
    }

    // Walks the system's list by position; `fn(q, k)` for each other particle.
    template <typename Fn> void neighbours(Fn fn) {
        // k counts the particle itself too, so a neighbour has the same k in each walk of the
        // step. distance_ depends on this and on the list keeping its order between walks.
        uint32_t k = 0;
        for (uint32_t q = rd32(s_ + kList + kListHead); q != 0; q = rd32(q + kNext), k++) {
            // The check stands before the callback and keeps k inside distance_; particles beyond
            // the limit have no influence on this one.
            if (k == kWalkLimit) {
                VAVODO_LOG_ONCE("[FLOCK] particle list longer than %u\n", kWalkLimit);
                return;
            }
            if (q != p_) fn(q, k);
        }
    }

    void separate() {
        const double radius = rdf(r_.separation_radius);
        neighbours([&](uint32_t q, uint32_t k) {
            for (uint32_t i = 0; i < 16; i += 4) {
                wrf(at_ + kD + i, vavodo_f32(static_cast<double>(rdf(q + particle::kPosition + i)) - rdf(position() + i)));
            }
            // The distance is stored before normalise() overwrites D, and for neighbours out of
            // separation range too, since the other rules have their own radii.
            const float d = vavodo_f32(length(kD, 1));
            distance_[k] = d;
            if (d < radius) {
                normalise(kD, 2);
                // D points at the neighbour, so the minus sign pushes away. With radius 10,
                // distance 4, a = 2 and b = 0.5 the factor is -(2 * (0.5 * 6)) = -6.
                add_scaled(kF, kD, -(rdf(r_.separation_a) * (rdf(r_.separation_b) * (radius - d))));
            }
        });
    }

    // The same linear law as separate(), applied once against the player's position; it leaves
    // distance_ alone.
    void flee() {
        const uint32_t player = rd32(kPlayer) + game_object::kPosition;
        for (uint32_t i = 0; i < 16; i += 4) {
            wrf(at_ + kD + i, vavodo_f32(static_cast<double>(rdf(player + i)) - rdf(position() + i)));
        }
        const double d = length(kD, 3), radius = rdf(kFleeRadius);
        if (d < radius) {
            normalise(kD, 4);
            add_scaled(kF, kD, -(rdf(kFleeA) * (rdf(kFleeB) * (radius - d))));
        }
    }

    // True when the limit scaled F after the pull toward the neighbours.
    bool cohere() {
        const double radius = rdf(r_.cohesion_radius);
        set(kSum, rdf(kZ), rdf(kZ), rdf(kZ), rdf(kUnit));
        int32_t n = 0;
        neighbours([&](uint32_t q, uint32_t k) {
            if (distance_[k] < radius) {
                add_scaled(kSum, q + particle::kPosition, 1.0);
                n++;
            }
        });
        if (n <= 0) return false;
        // Sum times share is the neighbours' mean place, and subtracting the own position gives
        // the pull. With kZ at 0 and kUnit at 1, neighbours at x 4 and 8 average 6, so a particle
        // at 5 is drawn by +1 times the gain.
        const double share = rdf(kUnit) / static_cast<double>(n);
        for (uint32_t i = 0; i < 16; i += 4) {
            wrf(at_ + kSum + i, vavodo_f32(rdf(at_ + kSum + i) * share - rdf(position() + i)));
        }
        add_scaled(kF, kSum, rdf(r_.cohesion_gain));
        const bool scaled = limit(5);
        // This groups as (active || kind2) ? scaled : true. The resting kind 1 handler thus
        // answers true whenever it had a neighbour in range, which has no effect in run(), as both
        // follow-up branches need active or kind2.
        return r_.active || r_.kind2 ? scaled : true;
    }

    // Lines up with the neighbours; true when it ran the limit (`limited_`
    // then says whether it scaled F).
    bool align() {
        const double radius = rdf(r_.align_radius), floor = rdf(r_.align_floor);
        set(kSum, 0.0, 0.0, 0.0, 1.0);
        int32_t n = 0;
        neighbours([&](uint32_t q, uint32_t k) {
            const double d = distance_[k];
            if (d < radius) {
                // Each velocity is weighted by its distance, at least the floor, so farther
                // neighbours count more: velocity 2 at distance 3 adds 6. The sum is later divided
                // by the count, not by the weights.
                add_scaled(kSum, q + particle::kVelocity, d < floor ? floor : d);
                n++;
            }
        });
        if (n <= 0) return false;
        const double share = rdf(kUnit) / static_cast<double>(n);
        for (uint32_t i = 0; i < 16; i += 4) {
            wrf(at_ + kSum + i, vavodo_f32(rdf(at_ + kSum + i) * share - rdf(velocity() + i)));
        }
        // Only a difference above the threshold steers, and then as a unit vector whatever its
        // size. The limit below runs in either case.
        if (length(kSum, 6) > rdf(r_.align_threshold)) {
            normalise(kSum, 7);
            add_scaled(kF, kSum, 1.0);
        }
        limited_ = limit(8);
        return true;
    }

    void wander() {
        const uint32_t f = at_ + kF;
        if (!r_.kind2) {
            uint32_t site = 9;
            // The draws go to z, y, x in that order; reordering them would hand each axis a
            // different random number. With span 4 and base 2, a draw of 0.25 gives -1.
            for (uint32_t axis : {2u, 1u, 0u}) {
                const double w = rdf(kWander1Span) * draw(site++) - rdf(kWander1Base);
                wrf(f + 4 * axis, vavodo_f32(rdf(f + 4 * axis) + w));
            }
        } else {
            const double z = rdf(kWander2ZSpan) * draw(9) - rdf(kWander2ZBase);
            wrf(f + 8, vavodo_f32(rdf(f + 8) + z));
            uint32_t site = 10;
            for (uint32_t axis : {1u, 0u}) {
                const double w = rdf(kWander2Span) * draw(site++) - rdf(kWander2Base);
                wrf(f + 4 * axis, vavodo_f32(rdf(f + 4 * axis) + w));
            }
        }
        wrf(f + 12, vavodo_f32(rdf(f + 12) + static_cast<double>(rdf(kUnit))));
    }

    // sub_00089AD0 returns at once if the mode is unchanged; otherwise it makes a random draw of
    // its own, so its place among the other draws matters.
    void choose_mode(uint32_t mode) {
        g_ecx = p_;
        vavodo_call_args(sub_00089AD0, ra(16), {mode});
    }
    // The same formula as at the particle's start: with scale 100, unit 1 and a draw of 0.5 the
    // timer becomes 150.
    void restart_timer() {
        const double r = draw(17);
        const uint32_t t = fx::truncate_to_int(rdf(kTimerScale) * (rdf(kUnit) + r), ra(18));
        wr16(p_ + particle::kTimer, static_cast<uint16_t>(t));
    }

    void integrate(float v0z) {
        // One random gain is drawn per step and shared by all four components, so it varies the
        // strength of F but not its direction.
        const double g = rdf(kSpeedBase) + rdf(kSpeedSpan) * draw(13);
        for (uint32_t i = 0; i < 16; i += 4) {
            wrf(velocity() + i, vavodo_f32(rdf(velocity() + i) + rdf(at_ + kF + i) * static_cast<double>(dt_) * g));
        }
        if (length(velocity(), 14) > rdf(kSpeedLimit)) scale(velocity(), rdf(kSpeedLimit) / last_length_);

        const double z = rdf(kZ), vz = rdf(velocity() + 8);
        // Vertical velocity must go from strictly one side of kZ to the other; starting exactly at
        // kZ is no turn. Sinking picks mode 0, climbing draws between 1 and 2, and the timer
        // restarts.
        if ((vz < z && v0z > z) || (vz > z && v0z < z)) {
            uint32_t mode = 0;
            if (vz > z) mode = draw(15) < rdf(kClimbModeBound) ? 1 : 2;
            choose_mode(mode);
            restart_timer();
        } else {
            // The timer runs on the unscaled elapsed time, not dt_, and loses its fraction at each
            // store: 10 less 0.5 is stored as 9. The signed casts let a timer that has run below
            // zero be seen as expired.
            const double left = static_cast<int16_t>(rd16(p_ + particle::kTimer)) - static_cast<double>(e_);
            wr16(p_ + particle::kTimer, static_cast<uint16_t>(fx::truncate_to_int(left, ra(19))));
            if (static_cast<int16_t>(rd16(p_ + particle::kTimer)) < z) {
                restart_timer();
                const double r = draw(20);
                // The first bound above the draw decides, so the bounds work as cumulative limits.
                // A draw at or above all three keeps the current mode, though the timer has
                // restarted.
                for (uint32_t mode = 0; mode < 3; mode++) {
                    if (r < rdf(kModeBounds[mode])) {
                        choose_mode(mode);
                        break;
                    }
                }
            }
        }

        vavodo_call_args(sub_000FF0C2, ra(21), {at_ + kN, velocity()});
        const double nx = rdf(at_ + kN), ny = rdf(at_ + kN + 4);
        // The dot product with the +y axis, which is ny alone and so equal for headings mirrored
        // in x. The test on nx below picks the side: h of 1 in a full turn of 6 becomes 5.
        vavodo_fpush(nx * 0.0 + ny * 1.0);
        vavodo_call(sub_000FF834, ra(22));
        double h = vavodo_fpop();
        if (nx > z) h = rdf(kFullTurn) - h;

        // Position advances with the velocity just updated and limited, not with the one the step
        // began with.
        for (uint32_t i = 0; i < 16; i += 4) {
            wrf(position() + i, vavodo_f32(rdf(position() + i) + rdf(velocity() + i) * static_cast<double>(dt_)));
        }
        wrf(p_ + particle::kHeading, vavodo_f32(h));
        // Kind 2 is clamped to the box along z, its velocity left as it is. Along x and y, and for
        // kind 1 on all axes, only the wall force holds a particle in.
        if (r_.kind2) {
            const uint32_t pz = position() + 8;
            if (rdf(pz) > rdf(s_ + kBoxMax + 8)) wr32(pz, rd32(s_ + kBoxMax + 8));
            if (rdf(pz) < rdf(s_ + kBoxMin + 8)) wr32(pz, rd32(s_ + kBoxMin + 8));
        }
    }

    const Rule& r_;
    const float e_;
    const uint32_t p_, s_, at_;
    const float dt_;
    // Indexed by place in the list walk; the particle's own slot stays 0 and is never read.
    float distance_[kWalkLimit] = {};
    double last_length_ = 0;
    bool limited_ = false;
};

// (elapsed f32, particle, system): one steering step; caller pops.
void steer(const Rule& rule) {
    const float e = vavodo_argf(0);
    const uint32_t p = vavodo_arg(1), s = vavodo_arg(2);
    const uint32_t mark = g_esp, locals = vavodo_locals(kLocals, 16);
    Step(rule, e, p, s, locals).run();
    vavodo_locals_release(mark);
    vavodo_ret();
}

}  // namespace

// Each entry must pass the rule whose start equals its own address, since all return addresses of
// the step derive from it.
void sub_00089E40() { steer(kKind1Active); }
void sub_0008A7F0() { steer(kKind1Resting); }
void sub_0008AF30() { steer(kKind2Active); }
void sub_0008BA80() { steer(kKind2Resting); }
