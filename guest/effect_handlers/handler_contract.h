// What every effect handler routine shares: the emitter, parameter, handler
// record and particle fields the handlers use, the image constants of the
// family, and the spawner skeleton that every spawner runs with its own
// start point and velocity. Guest offsets and addresses throughout.
//
// A handler is cdecl (emitter, record, dt as f32 bits or the particle),
// returns plainly (the caller removes the 12 bytes), keeps ebx, esi, edi and
// ebp and leaves the x87 depth as it found it.
#pragma once
#include <cstdint>

#include "runtime/vavodo.h"

namespace effect_handlers {

// EffectEmitter (192 bytes).
struct Emitter {
    static constexpr uint32_t kMatrix = 0x00;         // 16 x f32, rows of four
    static constexpr uint32_t kPosition = 0x40;       // 4 x f32: the spawn base
    static constexpr uint32_t kPrevPosition = 0x50;   // 4 x f32
    static constexpr uint32_t kBoundsMin = 0x60;      // 3 x f32
    static constexpr uint32_t kBoundsMax = 0x70;      // 3 x f32
    static constexpr uint32_t kSlotTypes = 0x80;      // 4 x u16
    static constexpr uint32_t kSpawnRecord = 0x88;
    static constexpr uint32_t kHandlerState = 0x8C;   // 4 words owned by the handlers
    static constexpr uint32_t kUpdate1Record = 0x9C;
    static constexpr uint32_t kUpdate2Record = 0xA0;
    static constexpr uint32_t kParticleRecord = 0xA4;
    static constexpr uint32_t kParams = 0xA8;         // the EmitterParams
    static constexpr uint32_t kFirstParticle = 0xAC;  // list head, linked through EffectParticle::kLink
    static constexpr uint32_t kSpawnAccumulator = 0xB0;  // f32 seconds not yet spawned
    static constexpr uint32_t kParticleCount = 0xBC;  // u16
    static constexpr uint32_t kSpawningOff = 0xBE;    // u8: nonzero = no spawning
    static constexpr uint32_t kBytes = 192;
};

// EmitterParams, as the spawners read them.
struct EmitterParams {
    static constexpr uint32_t kRate = 0x18;   // u16 particles per second
    static constexpr uint32_t kCap = 0x1A;    // u16 most live particles
    static constexpr uint32_t kFlags = 0x1C;  // u32
    static constexpr uint32_t kFrameWord = 0x30;
    static constexpr uint32_t kLocalSpace = 0x80000;    // as if at the origin with an identity matrix
    static constexpr uint32_t kRawVelocity = 0x100000;  // velocities not turned by the matrix
};

// EffectHandlerRecord: the bank record behind a handler slot.
struct HandlerRecord {
    static constexpr uint32_t kTypeId = 0x00;   // u16
    static constexpr uint32_t kVariant = 0x02;  // u16
    static constexpr uint32_t kRoutine = 0x04;  // written by the bank loader
    static constexpr uint32_t kParams = 0x08;   // the routine's own parameters
};

// EffectParticle (128 bytes), the fields the handlers touch.
struct Particle {
    static constexpr uint32_t kPosition = 0x00;  // 4 x f32
    static constexpr uint32_t kVelocity = 0x10;  // 4 x f32
    static constexpr uint32_t kAlpha = 0x2C;     // f32, the fourth colour component
    static constexpr uint32_t kLink = 0x30;
    static constexpr uint32_t kSize = 0x34;      // f32
    static constexpr uint32_t kBaseSize = 0x38;  // f32, what the size fades start from
    static constexpr uint32_t kAge = 0x3C;       // f32 seconds
    static constexpr uint32_t kLifespan = 0x40;  // f32 seconds
    static constexpr uint32_t kBaseAlpha = 0x44;  // f32, what the alpha fades start from
    static constexpr uint32_t kChain0 = 0x48;    // the chain words of chained spawners
    static constexpr uint32_t kChain1 = 0x4C;
    static constexpr uint32_t kChain2 = 0x50;
    static constexpr uint32_t kChainCount = 0x54;
    // The chain as the movers walk it: a segment's previous and next, a
    // head's first segment (its chain_next) and last (chain_last).
    static constexpr uint32_t kChainPrevious = kChain0;
    static constexpr uint32_t kChainNext = kChain1;
    static constexpr uint32_t kChainLast = kChain2;
    static constexpr uint32_t kRebuildTimer = 0x78;  // f32 seconds since a beam's last rebuild
    static constexpr uint32_t kBytes = 128;
};

// Image constants of the handler family.
constexpr uint32_t kOne = 0x0018AC38;          // K1: interval numerator, added to a drawn velocity's w
constexpr uint32_t kRandomScale = 0x00184BAC;  // the random routine's scale
constexpr uint32_t kAngleUnit = 0x002A967C;    // angle parameters to the rotation routines' unit
constexpr uint32_t kLiteralOne = 0x3F800000;   // 1.0 as the code writes it

// How a spawner turns rate x (accumulator + dt) into its count.
enum class CountForm {
    kTruncated,    // in double, through the runtime's float-to-integer routine
    kRoundedChop,  // rounded to f32 first, then converted inline under a chop control word
};

struct SpawnCall;

// The parts of the skeleton a spawner chooses.
struct SpawnerShape {
    uint32_t start;  // the spawner's own address: its placeholder return addresses follow it
    CountForm count = CountForm::kTruncated;
    void (*allocate)() = sub_0003B330;  // ecx = emitter, (age 0.0), pops 4; eax = particle or 0
    bool empty_pool_ends = false;       // else the iteration is skipped
    bool uses_matrix = true;            // copies M, turns start points and velocities by it
    // Step 5, the routine's own part: reads its parameters into `ranges`.
    void (*prepare)(SpawnCall& call) = nullptr;
    // Step 10.3: draws the local start point; its guest address (w not read).
    uint32_t (*start_point)(SpawnCall& call, uint32_t particle) = nullptr;
    // Step 10.4: draws the velocity (four components); its guest address.
    uint32_t (*velocity)(SpawnCall& call, uint32_t particle) = nullptr;
    // Optional: at each iteration before the allocation (also when the pool is empty).
    void (*before_allocate)(SpawnCall& call) = nullptr;
    // Optional: an offset added to the turned start point with the base,
    // before the position is stored (four components).
    void (*position_offset)(SpawnCall& call, double offset[4]) = nullptr;
    // Optional: after a particle's velocity.
    void (*after_particle)(SpawnCall& call, uint32_t particle) = nullptr;
    // Optional: after the loop (also for a count of 0, not after a return at step 1).
    void (*finish)(SpawnCall& call) = nullptr;
};

// One call of a spawner as its steps see it.
struct SpawnCall {
    uint32_t start;           // the spawner's address
    uint32_t emitter, record, params, flags;
    float dt;
    int32_t count;
    float interval;
    uint32_t matrix;          // M on the guest stack (16-byte aligned)
    uint32_t point, vector;   // two scratch vectors on the guest stack for the steps' draws
    float base[4], step[4];   // B and S
    float ranges[12];         // the routine's precalculated ranges
    float phase, phase_step;  // a phase the spawner carries through its loop
    uint32_t local;           // a further guest local of the spawner's own (16-byte aligned)
    // The placeholder return address of the routine's call site k.
    uint32_t ra(uint32_t k) const { return start + 1 + k; }
};

// Call sites of the skeleton; a spawner's own calls take kFirstOwnSite on.
enum SkeletonSite : uint32_t {
    kSiteConvert = 0,
    kSiteDifference,
    kSiteScale,
    kSiteIdentity,
    kSiteAllocate,
    kSiteTurnPoint,
    kSiteTurnVelocity,
    kFirstOwnSite,
};

// Runs the skeleton for the handler call at g_esp and returns from it.
void run_spawner(const SpawnerShape& shape);

// A phase carried in the emitter's first handler word at `rate` (a record
// offset) per second: the step of one particle, (rate x dt) / count as f32
// (0 for a count of 0); after the call the stored phase + rate x dt, less
// one period (the float at 0x1705C0) above it, one period more below K0.
float phase_step(const SpawnCall& call, uint32_t rate);
void advance_phase(const SpawnCall& call, uint32_t rate);

// The ranges of the velocity (+0x08), box (+0x20), orientation (+0x38) and
// spin (+0x50) boxes, at 0, 3, 6 and 9.
void path_box_ranges(SpawnCall& call);
// The drawn orientation (record +0x38..+0x4C, z, y, x), turned into the
// emitter's frame through a rotation matrix (the identity rotated by
// sub_00025800, or written by sub_00030540) and back to angles, and the
// drawn spin (+0x50..+0x64), w = 1 + K1, into the particle's fields; the
// ranges at 6 and 9, the return addresses from kFirstOwnSite + 6.
void orient_and_spin(SpawnCall& call, uint32_t particle, bool rotate_identity, uint32_t orientation, uint32_t spin);

// The box spawner's shape (start point and velocity drawn in the record's
// boxes, velocity +0x08..+0x1C, start point +0x20..+0x34) for `start`.
SpawnerShape box_spawner_shape(uint32_t start);

// The game's random fraction: the generator's pushed value, popped.
double random_fraction(uint32_t return_address);

// Ranged draws of the spawners: ranges[first + c] = the record's maximum -
// minimum of component c (as f32); x, y, z of `out` drawn z first, minimum
// + range x draw, the draws' return addresses from `site` on.
void box_ranges(SpawnCall& call, uint32_t minimum, uint32_t maximum, int first);
void draw_box(SpawnCall& call, uint32_t out, uint32_t minimum, int first, uint32_t site);
// The velocity drawn in the record's box into the particle's velocity words,
// w = 1 + K1; their address.
uint32_t box_velocity(SpawnCall& call, uint32_t particle, uint32_t minimum, int first, uint32_t site);

}  // namespace effect_handlers
