// The skeleton every spawner runs: the count of this call from the spawn
// rate and the accumulated time, the cap, the base and path step along the
// emitter's move since the last frame, then one particle per count, each
// placed by the spawner's start point and velocity.
#include "guest/effect_handlers/handler_contract.h"

namespace effect_handlers {

namespace {

// rate x sum as the count of the call, in the spawner's form.
int32_t spawn_count(const SpawnerShape& shape, const SpawnCall& call, double product) {
    if (shape.count == CountForm::kTruncated) {
        vavodo_fpush(product);
        vavodo_call(sub_000FF7BC, call.ra(kSiteConvert));
        return static_cast<int32_t>(g_eax);
    }
    // Setting both rounding bits makes the conversion cut toward zero, so 2.5 gives 2. The product
    // is rounded to f32 first, so one just under 3, such as 2.99999999, already becomes 3.0 and
    // counts as 3; the other form pushes the unrounded double.
    const uint32_t control = g_fp_control_word;
    g_fp_control_word = control | 0x0C00;  // chop, for this conversion only
    const int32_t count = vavodo_fist32(vavodo_f32(product));
    g_fp_control_word = control;
    return count;
}

}  // namespace

// The result comes back on the x87 stack and has to be popped on each draw.
double random_fraction(uint32_t return_address) {
    vavodo_call(sub_000F8980, return_address);
    return vavodo_fpop();
}

// Stores maximum minus minimum for x, y, z in three slots from `first`; draw_box must be given the
// same `first` and minimum.
void box_ranges(SpawnCall& call, uint32_t minimum, uint32_t maximum, int first) {
    for (int c = 0; c < 3; c++)
        call.ranges[first + c] = vavodo_f32(static_cast<double>(rdf(call.record + maximum + 4 * c)) -
                                            rdf(call.record + minimum + 4 * c));
}

// Draws z, then y, then x, one call site each, so the order decides which random number an axis
// gets. With minimum 2, range 3 and a draw of 0.5 the result is 3.5. `site` is a copy: the
// caller's own counter does not move.
void draw_box(SpawnCall& call, uint32_t out, uint32_t minimum, int first, uint32_t site) {
    for (int c = 2; c >= 0; c--) {
        const double offset = random_fraction(call.ra(site++)) * call.ranges[first + c];
        wrf(out + 4 * c, vavodo_f32(rdf(call.record + minimum + 4 * c) + offset));
    }
}

// Returns the particle's own velocity address, which lets run_spawner skip its copy when the
// velocity is not turned.
uint32_t box_velocity(SpawnCall& call, uint32_t particle, uint32_t minimum, int first, uint32_t site) {
    const uint32_t v = particle + Particle::kVelocity;
    draw_box(call, v, minimum, first, site);
    wrf(v + 12, vavodo_f32(1.0 + rdf(kOne)));
    return v;
}

// Shares the call's turn among its particles: rate 2, dt 0.5 and count 4 give 0.25 each. The count
// must be final by now, and zero is kept out of the division.
float phase_step(const SpawnCall& call, uint32_t rate) {
    const double turned = static_cast<double>(rdf(call.record + rate)) * call.dt;
    return call.count != 0 ? vavodo_f32(turned / call.count) : 0.0f;
}

// Moves the stored phase by the full rate x dt, whatever the number of particles spawned;
// call.phase is only a working copy. At most one period is taken off and one added per call.
void advance_phase(const SpawnCall& call, uint32_t rate) {
    constexpr uint32_t kPeriod = 0x001705C0, kFloor = 0x0018AC58;
    const uint32_t at = call.emitter + Emitter::kHandlerState;
    double q = static_cast<double>(rdf(at)) + static_cast<double>(rdf(call.record + rate)) * call.dt;
    if (q > rdf(kPeriod)) q -= rdf(kPeriod);
    wrf(at, vavodo_f32(q));
    if (rdf(at) < rdf(kFloor)) wrf(at, vavodo_f32(static_cast<double>(rdf(at)) + rdf(kPeriod)));
}

// Hooks run as prepare, then per particle before_allocate, start_point, position_offset, velocity
// and after_particle, then finish. start_point, velocity and allocate are called without a null
// test. The two early returns skip every hook, so a stored phase stands still.
void run_spawner(const SpawnerShape& shape) {
    SpawnCall call{};
    call.start = shape.start;
    call.emitter = vavodo_arg(0);
    call.record = vavodo_arg(1);
    const float dt = vavodo_argf(2);
    call.dt = dt;
    const uint32_t e = call.emitter;
    if (rd8(e + Emitter::kSpawningOff) != 0) {  // before the parameters are read
        vavodo_ret();
        return;
    }
    call.params = rd32(e + Emitter::kParams);
    const uint32_t rate = rd16(call.params + EmitterParams::kRate);
    if (rate == 0) {
        vavodo_ret();
        return;
    }

    // The count uses the sum before its store rounds it.
    const double sum = static_cast<double>(rdf(e + Emitter::kSpawnAccumulator)) + dt;
    wrf(e + Emitter::kSpawnAccumulator, vavodo_f32(sum));
    const uint32_t mark = g_esp;
    call.count = spawn_count(shape, call, static_cast<double>(rate) * sum);
    call.interval = vavodo_f32(rdf(kOne) / static_cast<double>(rate));

    const int32_t live = rd16(e + Emitter::kParticleCount);
    const int32_t cap = rd16(call.params + EmitterParams::kCap);
    // Added as unsigned so that a huge count wraps instead of overflowing a signed int.
    if (static_cast<int32_t>(static_cast<uint32_t>(call.count) + static_cast<uint32_t>(live)) > cap) {
        call.count = cap - live;
        // Drops the time owed to particles over the cap. With 95 live, a cap of 100 and a count of
        // 8, the count becomes 5 and the accumulator holds five intervals, which the loop then
        // spends.
        wrf(e + Emitter::kSpawnAccumulator, vavodo_f32(static_cast<double>(call.interval) * call.count));
    }

    call.matrix = vavodo_locals(64, 16);
    call.point = vavodo_locals(16, 16);
    call.vector = vavodo_locals(16, 16);
    const uint32_t difference = vavodo_locals(16, 16), path_step = vavodo_locals(16, 16);
    const uint32_t turned = vavodo_locals(16, 16);
    call.local = vavodo_locals(64, 16);
    if (shape.uses_matrix) guest_copy_words(call.matrix, e + Emitter::kMatrix, 16);
    // Must follow the cap, since phase_step divides by the final count.
    if (shape.prepare) shape.prepare(call);

    for (int i = 0; i < 4; i++) call.base[i] = rdf(e + Emitter::kPosition + 4 * i);
    if (call.count != 0) {
        g_ecx = e + Emitter::kPosition;
        vavodo_call_args(sub_0001BC10, call.ra(kSiteDifference), {difference, e + Emitter::kPrevPosition});
        g_ecx = difference;
        vavodo_call_args(sub_0001D7B0, call.ra(kSiteScale),
                         {path_step, vavodo_bits(static_cast<float>(call.count))});
        for (int i = 0; i < 4; i++) call.step[i] = rdf(path_step + 4 * i);
    } else {
        call.step[0] = call.step[1] = call.step[2] = 0.0f;
        call.step[3] = 1.0f;
    }

    call.flags = rd32(call.params + EmitterParams::kFlags);
    // Local-space particles ignore the emitter's move, so base and step lose their x, y, z; the
    // movers open their world transform by the same flag.
    if (call.flags & EmitterParams::kLocalSpace) {
        for (int i = 0; i < 3; i++) call.base[i] = call.step[i] = 0.0f;
        call.base[3] = call.step[3] = 1.0f;
        if (shape.uses_matrix) {
            g_ecx = call.matrix;
            vavodo_call(sub_0001FED0, call.ra(kSiteIdentity));
        }
    }
    const bool raw_velocity = (call.flags & EmitterParams::kRawVelocity) != 0;

    for (int32_t n = 0; n < call.count; n++) {
        if (shape.before_allocate) shape.before_allocate(call);
        // The interval is paid before the allocation, so a failed one still uses up its time.
        wrf(e + Emitter::kSpawnAccumulator, vavodo_f32(rdf(e + Emitter::kSpawnAccumulator) - call.interval));
        g_ecx = e;
        vavodo_call_args(shape.allocate, call.ra(kSiteAllocate), {0});
        const uint32_t p = g_eax;
        if (p == 0) {
            if (shape.empty_pool_ends) break;
            // Going on still pays an interval and runs before_allocate for each remaining count,
            // but the base stays where it is.
            continue;
        }

        // Without a matrix nothing below writes the position, so the hook itself has to store it
        // in the particle.
        const uint32_t local = shape.start_point(call, p);
        if (shape.uses_matrix) {
            g_ecx = call.matrix;
            vavodo_call_args(sub_0002F710, call.ra(kSiteTurnPoint), {turned, local});
            double offset[4] = {};
            if (shape.position_offset) shape.position_offset(call, offset);
            for (int i = 0; i < 4; i++) {
                double at = static_cast<double>(rdf(turned + 4 * i)) + call.base[i];
                if (shape.position_offset) at += offset[i];
                wrf(p + Particle::kPosition + 4 * i, vavodo_f32(at));
            }
        }
        // Walks back from the emitter's current position: from 18 with a step of 2, particles get
        // bases 18, 16, 14.
        for (int i = 0; i < 4; i++) call.base[i] = vavodo_f32(static_cast<double>(call.base[i]) - call.step[i]);

        const uint32_t v = shape.velocity(call, p);
        if (shape.uses_matrix && !raw_velocity) {
            g_ecx = call.matrix;
            vavodo_call_args(sub_0002F710, call.ra(kSiteTurnVelocity), {p + Particle::kVelocity, v});
        } else if (v != p + Particle::kVelocity) {
            guest_copy_words(p + Particle::kVelocity, v, 4);
        }
        // Comes last because orient_and_spin overwrites the scratch in call.local and call.vector.
        if (shape.after_particle) shape.after_particle(call, p);
    }
    // Runs even when the count is zero, so the phase keeps turning through calls that spawn
    // nothing.
    if (shape.finish) shape.finish(call);
    vavodo_locals_release(mark);
    vavodo_ret();
}

}  // namespace effect_handlers
