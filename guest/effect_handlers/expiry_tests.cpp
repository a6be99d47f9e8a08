// The particle slot's expiry tests: 1 in eax removes the particle, 0 keeps
// it. Ordered single-precision comparisons: a NaN never expires a particle.
// The emitter argument is never read and nothing is written.
#include "guest/effect_handlers/handler_contract.h"

namespace {

using effect_handlers::HandlerRecord;
using effect_handlers::Particle;

// The record's threshold, after the routine's three arguments.
constexpr uint32_t kThreshold = HandlerRecord::kParams;

}  // namespace

// Type 3000 (emitter, record, particle): age above the record's maximum age,
// or else above the particle's lifespan; ecx = the particle.
void sub_00034C70() {
    const uint32_t record = vavodo_arg(1), particle = vavodo_arg(2);
    const float age = rdf(particle + Particle::kAge);
    g_eax = (age > rdf(record + kThreshold) || age > rdf(particle + Particle::kLifespan)) ? 1 : 0;
    g_ecx = particle;
    vavodo_ret();
}

// Type 3001 (emitter, record, particle): alpha below the record's threshold;
// ecx = the record.
void sub_00034CA0() {
    const uint32_t record = vavodo_arg(1), particle = vavodo_arg(2);
    g_eax = rdf(particle + Particle::kAlpha) < rdf(record + kThreshold) ? 1 : 0;
    g_ecx = record;
    vavodo_ret();
}

// Type 3002 (emitter, record, particle): size below the record's threshold;
// ecx = the record.
void sub_00034CC0() {
    const uint32_t record = vavodo_arg(1), particle = vavodo_arg(2);
    g_eax = rdf(particle + Particle::kSize) < rdf(record + kThreshold) ? 1 : 0;
    g_ecx = record;
    vavodo_ret();
}
