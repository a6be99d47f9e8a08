// The sway of the secondary quads: two sets of 16 rotation matrices whose
// angles glide from one random target to the next, re-aimed now and then
// with a new amplitude and bias, and four fixed tilt matrices; the level
// set-up also allocates the secondary list's arrays and quad buffer.
#include "guest/scene/world_buckets.h"
#include "runtime/vavodo.h"

using scene::SecondaryDrawList;
using scene::SwayMatrixSet;

namespace {

constexpr uint32_t kWorld = 0x003C35A0;          // u32: the World object
constexpr uint32_t kWorldSecondaryLevel = 0x98;  // i32: positive = the level has secondary quads
constexpr uint32_t kWorldBucketCount = 0x18;     // u32: bucket numbers of the secondary list
constexpr uint32_t kFrameTime = 0x004B8BA0;      // f32
constexpr uint32_t kReaimInterval = 0x0018AC9C;  // f32
constexpr uint32_t kRandomCentre = 0x0018AC38;   // f32
constexpr uint32_t kBiasRange = 0x0018AC34;      // f32
constexpr uint32_t kStrength = 0x00171174;       // f32
// Amplitude and bias-scale factors of the two sets.
constexpr uint32_t kFactors[2][2] = {{0x0017119C, 0x001711A0}, {0x00171194, 0x00171198}};
constexpr uint32_t kFirstPeriodBits = 0x3E800000;  // 0.25
constexpr uint32_t kOneBits = 0x3F800000;

double random_value(uint32_t ra) {
    vavodo_call(sub_000F8980, ra);
    return vavodo_fpop();
}

double field(uint32_t set, uint32_t offset) { return rdf(set + offset); }
void store(uint32_t set, uint32_t offset, double v) { wrf(set + offset, vavodo_f32(v)); }

// bias scale x (range x (centre + r)).
double drawn_bias(uint32_t set, double r) {
    return field(set, SwayMatrixSet::kBiasScale) *
           (static_cast<double>(rdf(kBiasRange)) * (static_cast<double>(rdf(kRandomCentre)) + r));
}

void set_identity(uint32_t m) {
    for (uint32_t e = 0; e < 16; e++) wr32(m + 4 * e, e % 5 == 0 ? kOneBits : 0);
}

void zero(uint32_t at, uint32_t bytes) {
    for (uint32_t o = 0; o < bytes; o += 4) wr32(at + o, 0);
}

uint32_t allocate_zeroed(uint32_t bytes, uint32_t ra) {
    vavodo_call_cdecl(sub_000E6B50, ra, {bytes});
    const uint32_t block = g_eax;
    zero(block, bytes);
    return block;
}

void fill_set(uint32_t set, const uint32_t* factors, uint32_t ra) {
    g_ecx = set;
    vavodo_call(sub_00048710, ra);
    const double strength = rdf(kStrength);
    wr32(set + SwayMatrixSet::kNextPeriod, kFirstPeriodBits);
    store(set, SwayMatrixSet::kNextAmplitude, strength * static_cast<double>(rdf(factors[0])));
    store(set, SwayMatrixSet::kBiasScale, strength * static_cast<double>(rdf(factors[1])));
    const double r = random_value(ra + 1);
    wr32(set + SwayMatrixSet::kPeriod, rd32(set + SwayMatrixSet::kNextPeriod));
    wr32(set + SwayMatrixSet::kAmplitude, rd32(set + SwayMatrixSet::kNextAmplitude));
    store(set, SwayMatrixSet::kBias, drawn_bias(set, r));
}

uint32_t angle(uint32_t set, uint32_t array, uint32_t i) { return set + array + 4 * i; }

}  // namespace

// ecx set: the set at rest, every matrix the identity.
void sub_00048710() {
    const uint32_t set = g_ecx;
    zero(set, SwayMatrixSet::kDeltas);
    zero(set + SwayMatrixSet::kDeltas, SwayMatrixSet::kMatrices - SwayMatrixSet::kDeltas);
    for (uint32_t k = 0; k < SwayMatrixSet::kMatrixCount; k++) set_identity(SwayMatrixSet::matrix(set, k));
    g_eax = set + SwayMatrixSet::kMatrices;
    g_edx = 0;
    vavodo_ret();
}

// ecx set: one frame of sway; eax 0.
void sub_000487A0() {
    const uint32_t set = g_ecx;
    const double dt = rdf(kFrameTime);
    store(set, SwayMatrixSet::kReaimTimer, field(set, SwayMatrixSet::kReaimTimer) + dt);
    if (field(set, SwayMatrixSet::kReaimTimer) > static_cast<double>(rdf(kReaimInterval))) {
        const double r = random_value(0x000487A1);
        wr32(set + SwayMatrixSet::kReaimTimer, 0);
        wr32(set + SwayMatrixSet::kPeriod, rd32(set + SwayMatrixSet::kNextPeriod));
        wr32(set + SwayMatrixSet::kAmplitude, rd32(set + SwayMatrixSet::kNextAmplitude));
        store(set, SwayMatrixSet::kBias, drawn_bias(set, r));
    }
    store(set, SwayMatrixSet::kBlendTime, field(set, SwayMatrixSet::kBlendTime) + dt);
    if (field(set, SwayMatrixSet::kBlendTime) >= field(set, SwayMatrixSet::kPeriod)) {
        for (uint32_t i = 0; i < SwayMatrixSet::kAngleCount; i++) {
            wr32(angle(set, SwayMatrixSet::kStarts, i), rd32(angle(set, SwayMatrixSet::kAngles, i)));
            const double r = random_value(0x000487A2);
            double target = field(set, SwayMatrixSet::kAmplitude) * (r + r - static_cast<double>(rdf(kRandomCentre)));
            if (i % 2 == 0) target = field(set, SwayMatrixSet::kBias) + target;
            store(set, SwayMatrixSet::kDeltas + 4 * i, target - rdf(angle(set, SwayMatrixSet::kAngles, i)));
        }
        wr32(set + SwayMatrixSet::kBlendTime, 0);
    }
    const double progress = field(set, SwayMatrixSet::kBlendTime) / field(set, SwayMatrixSet::kPeriod);
    for (uint32_t i = 0; i < SwayMatrixSet::kAngleCount; i++)
        wrf(angle(set, SwayMatrixSet::kAngles, i),
            vavodo_f32(rdf(angle(set, SwayMatrixSet::kStarts, i)) + progress * rdf(angle(set, SwayMatrixSet::kDeltas, i))));
    for (uint32_t k = 0; k < SwayMatrixSet::kMatrixCount; k++) {
        set_identity(SwayMatrixSet::matrix(set, k));
        g_ecx = SwayMatrixSet::matrix(set, k);
        vavodo_call_args(sub_00025800, 0x000487A3,
                         {rd32(angle(set, SwayMatrixSet::kAngles, 2 * k)),
                          rd32(angle(set, SwayMatrixSet::kAngles, 2 * k + 1)), 0});
    }
    g_eax = 0;
    vavodo_ret();
}

// Both sets stepped.
void sub_00048C40() {
    g_ecx = SwayMatrixSet::kFirst;
    vavodo_call(sub_000487A0, 0x00048C41);
    g_ecx = SwayMatrixSet::kSecond;
    vavodo_jump(sub_000487A0);
}

// Once per level load.
void sub_00048A50() {
    const uint32_t world = rd32(kWorld);
    if (static_cast<int32_t>(rd32(world + kWorldSecondaryLevel)) <= 0) {
        wr32(SecondaryDrawList::kHeads, 0);
        wr32(SecondaryDrawList::kUsedArray, 0);
    } else {
        const uint32_t n = rd32(world + kWorldBucketCount);
        // One word in front of the heads: bucket -1 of the level data links through it.
        wr32(SecondaryDrawList::kHeads, allocate_zeroed(4 * n + 4, 0x00048A51) + 4);
        wr32(SecondaryDrawList::kUsedArray, allocate_zeroed(4 * n, 0x00048A52));
        wr32(SecondaryDrawList::kQuads, allocate_zeroed(SecondaryDrawList::kQuadBufferBytes, 0x00048A53));
    }
    for (uint32_t w = 0; w < SecondaryDrawList::kAngleWords; w++)
        wr32(SecondaryDrawList::kAngleCopy + 4 * w, rd32(SecondaryDrawList::kAngles + 4 * w));
    fill_set(SwayMatrixSet::kFirst, kFactors[0], 0x00048A54);
    fill_set(SwayMatrixSet::kSecond, kFactors[1], 0x00048A56);
    for (uint32_t k = 0; k < SecondaryDrawList::kTiltCount; k++) {
        set_identity(SecondaryDrawList::tilt(k));
        g_ecx = SecondaryDrawList::tilt(k);
        vavodo_call_args(sub_0002B680, 0x00048A58, {rd32(SecondaryDrawList::kAngles + 4 * k)});
    }
    wr8(SecondaryDrawList::kEnable, 1);
    vavodo_call_cdecl(sub_000E4E00, 0x00048A59, {SecondaryDrawList::kEnableName, SecondaryDrawList::kEnable});
    vavodo_ret();
}
