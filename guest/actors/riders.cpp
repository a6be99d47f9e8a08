// Objects riding an actor (kind 30): at the start each rider's matrix is
// taken relative to the carrier's, every frame after it is rebuilt from
// that relative matrix and the carrier's current one. And the in-place 4x4
// inverse the start uses.
#include "guest/actors/actor_layout.h"
#include "guest/actors/kind_messages.h"
#include "guest/actors/message_pool.h"
#include "runtime/vavodo.h"

using namespace actors;

namespace {

constexpr uint32_t kMatrix = 0x60, kRelative = 0x3D0;
constexpr uint32_t kSetPositionSlot = 0x28, kRidingSlot = 0x30, kMovedSlot = 0x6C;
constexpr uint32_t kCount = 0x14, kRiders = 0x18;
// The record's room for rider words after +0x18.
constexpr int32_t kMostRiders = static_cast<int32_t>((pool::kRecordBytes - kRiders) / 4);

// Tells the rider where its carrier stands.
void follow(uint32_t rider, uint32_t carrier, uint32_t return_address) {
    g_ecx = rider;
    vavodo_call_args(sub_00091D30, return_address, {carrier + game_object::kPosition});
}

}  // namespace

// ecx the matrix, inverted in place by Gauss-Jordan elimination with full
// pivoting; ecx 0 on return. A matrix without an inverse (a pivot of 0)
// becomes the identity: the division would fill it with infinities.
void sub_000B8370() {
    const uint32_t at = g_ecx;
    float a[4][4];
    for (uint32_t j = 0; j < 4; j++)
        for (uint32_t k = 0; k < 4; k++) a[j][k] = rdf(at + 16 * j + 4 * k);
    const float zero = rdf(kZeroConstant);
    int used[4] = {0, 0, 0, 0};
    uint32_t rows[4] = {0, 0, 0, 0}, cols[4] = {0, 0, 0, 0};
    bool singular = false;
    for (uint32_t step = 0; step < 4 && !singular; step++) {
        float big = zero;
        bool found = false;
        uint32_t prow = 0, pcol = 0;
        for (uint32_t j = 0; j < 4; j++) {
            if (used[j] == 1) continue;
            for (uint32_t k = 0; k < 4; k++) {
                if (used[k] != 0) continue;
                const float v = a[j][k] < zero ? -a[j][k] : a[j][k];
                if (v >= big) {
                    big = v;
                    prow = j;
                    pcol = k;
                    found = true;
                }
            }
        }
        if (found && prow != pcol)
            for (uint32_t k = 0; k < 4; k++) {
                const float s = a[prow][k];
                a[prow][k] = a[pcol][k];
                a[pcol][k] = s;
            }
        if (!found || a[pcol][pcol] == 0.0f) {
            singular = true;
            break;
        }
        used[pcol]++;
        rows[step] = prow;
        cols[step] = pcol;
        const double p = vavodo_f32(1.0 / a[pcol][pcol]);
        a[pcol][pcol] = 1.0f;
        for (uint32_t k = 0; k < 4; k++) a[pcol][k] = vavodo_f32(a[pcol][k] * p);
        for (uint32_t l = 0; l < 4; l++) {
            if (l == pcol) continue;
            const double f = a[l][pcol];
            a[l][pcol] = 0.0f;
            for (uint32_t k = 0; k < 4; k++) a[l][k] = vavodo_f32(a[l][k] - f * a[pcol][k]);
        }
    }
    if (singular) {
        VAVODO_LOG_ONCE("[ACTOR] singular carrier matrix\n");
        for (uint32_t j = 0; j < 4; j++)
            for (uint32_t k = 0; k < 4; k++) a[j][k] = j == k ? 1.0f : 0.0f;
    } else {
        for (uint32_t s = 4; s-- > 0;)
            if (rows[s] != cols[s])
                for (uint32_t j = 0; j < 4; j++) {
                    const float t = a[j][rows[s]];
                    a[j][rows[s]] = a[j][cols[s]];
                    a[j][cols[s]] = t;
                }
    }
    for (uint32_t j = 0; j < 4; j++)
        for (uint32_t k = 0; k < 4; k++) wrf(at + 16 * j + 4 * k, a[j][k]);
    g_ecx = 0;
    vavodo_ret();
}

// Kind-30 starter (carrier, rider count, rider array): eax the record.
void sub_000B8670() {
    const uint32_t h = g_ecx, carrier = vavodo_arg(0), riders = vavodo_arg(2);
    int32_t n = static_cast<int32_t>(vavodo_arg(1));
    const uint32_t m = start_record(h, 30, 0x000B8671);
    if (m) {
        if (n > kMostRiders) {
            VAVODO_LOG_ONCE("[ACTOR] kind 30 with %d riders: the first %d kept\n", n, kMostRiders);
            n = kMostRiders;
        }
        wr32(m + record::kFlags, (rd32(m + record::kFlags) & kind_message::kBrainBoundKeep) | 0x9E);
        wr32(m + record::kTimer, 0);
        wr32(m + record::kNotify, 0);
        wr32(m + kCount, static_cast<uint32_t>(n));
        wr32(m + record::kSender, carrier);
        const uint32_t mark = g_esp;
        const uint32_t inverse = vavodo_locals(128, 16), relative = inverse + 64;
        guest_copy_words(inverse, carrier + kMatrix, 16);
        g_ecx = inverse;
        vavodo_call(sub_000B8370, 0x000B8672);
        for (int32_t i = 0; i < n; i++) {
            const uint32_t r = rd32(riders + 4 * static_cast<uint32_t>(i));
            wr32(m + kRiders + 4 * static_cast<uint32_t>(i), r);
            vavodo_vcall_args(r, kSetPositionSlot, 0x000B8673,
                              {rd32(r + game_object::kPosition), rd32(r + game_object::kPosition + 4),
                               rd32(r + game_object::kPosition + 8)});
            vavodo_call_args(sub_000FF246, 0x000B8674, {relative, r + kMatrix, inverse});
            guest_copy_words(r + kRelative, relative, 16);
            vavodo_vcall_args(r, kRidingSlot, 0x000B8675, {1});
            follow(r, carrier, 0x000B8676);
        }
        vavodo_locals_release(mark);
    }
    g_eax = m;
    vavodo_ret(12);
}

// Kind-30 update (message): each rider's world matrix from its relative
// matrix and the carrier's.
void sub_000B87A0() {
    const uint32_t h = g_ecx, m = vavodo_arg(0);
    if (update_opening(h, m, 0x000B87A1)) return vavodo_ret(4);
    const uint32_t carrier = rd32(m + record::kSender);
    const uint32_t mark = g_esp;
    const uint32_t current = vavodo_locals(128, 16), world = current + 64;
    guest_copy_words(current, carrier + kMatrix, 16);
    for (int32_t i = 0; i < static_cast<int32_t>(rd32(m + kCount)) && i < kMostRiders; i++) {
        const uint32_t r = rd32(m + kRiders + 4 * static_cast<uint32_t>(i));
        vavodo_call_args(sub_000FF246, 0x000B87A3, {world, r + kRelative, current});
        g_ecx = r;
        vavodo_call_args(sub_00097980, 0x000B87A4, {world});
        vavodo_vcall(r, kMovedSlot, 0x000B87A5);
        follow(r, carrier, 0x000B87A6);
    }
    vavodo_locals_release(mark);
    vavodo_ret(4);
}
