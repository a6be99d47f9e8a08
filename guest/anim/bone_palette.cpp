// The bone palette pass: once per update every part's sampled rotation and
// translation framed by its rest matrices and appended to its parent's
// entry; in its full mode also the bounds, pose records, contacts, bone
// marks, the look-at point and the attachments' matrices. Beside it the
// pass run only when the palette is stale and the one-entry identity.
#include <cstdint>

#include "guest/anim/model_layout.h"
#include "guest/anim/resource_block.h"
#include "runtime/vavodo.h"

using namespace anim;

namespace {

constexpr uint32_t kOne = 0x3F800000, kTwo = 0x40000000;  // immediates of the guest code

// Image words: the addresses of the rotation and translation matrices'
// constant vectors, and the unsigned correction.
constexpr uint32_t kTranslationRows = 0x18D36C;  // three rows
constexpr uint32_t kRotationScale = 0x18D370;
constexpr uint32_t kDiagonal0 = 0x18D374;        // lane 0
constexpr uint32_t kDiagonal12 = 0x18D378;       // lanes 0 and 1
constexpr uint32_t kRotationRow3 = 0x18D37C;
constexpr uint32_t kTranslationW = 0x18D380;     // lane 0
constexpr uint32_t kUnsignedBias = 0x170628;
constexpr uint32_t kObjectDatabase = 0x8D2484;   // its +0x2090 draws debug lines
constexpr uint32_t kDebugLines = 0x2090;

constexpr uint32_t kMarkBegin = 0x000E6080, kMarkPhase = 0x000E60B0, kMarkEnd = 0x000E6AC0;
constexpr uint32_t kPassSection = 13;

double unsigned_value(uint32_t v) {
    double d = static_cast<int32_t>(v);
    if (v & 0x80000000u) d += rdf(kUnsignedBias);
    return d;
}

struct M44 {
    float c[16];
};

M44 read_matrix(uint32_t p) {
    M44 m;
    for (uint32_t i = 0; i < 16; i++) m.c[i] = rdf(p + 4 * i);
    return m;
}

void write_matrix(uint32_t p, const M44& m) {
    for (uint32_t i = 0; i < 16; i++) wrf(p + 4 * i, m.c[i]);
}

// a x b as the pass forms it: each row the sum over k of lane k of a's row
// times row k of b, in single precision.
M44 times(const M44& a, const M44& b) {
    M44 r;
    for (uint32_t i = 0; i < 4; i++)
        for (uint32_t j = 0; j < 4; j++) {
            float s = a.c[4 * i] * b.c[j];
            for (uint32_t k = 1; k < 4; k++) s = s + a.c[4 * i + k] * b.c[4 * k + j];
            r.c[4 * i + j] = s;
        }
    return r;
}

// The vector at the address an image word holds.
float lane(uint32_t word, uint32_t k) { return rdf(rd32(word) + 4 * k); }

// The rotation matrix of a quaternion of any nonzero length.
M44 rotation_of(float x, float y, float z, float w) {
    const float d = x * x + y * y + z * z + w * w;
    const float u0 = lane(kRotationScale, 0) * x / d, u1 = lane(kRotationScale, 1) * y / d,
                u2 = lane(kRotationScale, 2) * z / d;
    const float c0 = lane(kDiagonal0, 0), c1 = lane(kDiagonal12, 0), c2 = lane(kDiagonal12, 1);
    M44 q = {{c0 - (y * u1 + z * u2), x * u1 - w * u2, w * u1 + x * u2, 0,  //
              x * u1 + w * u2, c1 - (z * u2 + x * u0), y * u2 - w * u0, 0,  //
              x * u2 - w * u1, y * u2 + w * u0, c2 - (y * u1 + x * u0), 0,  //
              lane(kRotationRow3, 0), lane(kRotationRow3, 1), lane(kRotationRow3, 2), lane(kRotationRow3, 3)}};
    return q;
}

M44 translation_of(float tx, float ty, float tz) {
    M44 t;
    const uint32_t rows = rd32(kTranslationRows);
    for (uint32_t i = 0; i < 12; i++) t.c[i] = rdf(rows + 4 * i);
    t.c[12] = tx;
    t.c[13] = ty;
    t.c[14] = tz;
    t.c[15] = lane(kTranslationW, 0);
    return t;
}

void put_identity(uint32_t m) {
    for (uint32_t i = 0; i < 16; i++) wr32(m + 4 * i, i % 5 == 0 ? kOne : 0);
}

void put_point(uint32_t p, uint32_t x, uint32_t y, uint32_t z) {
    wr32(p, x);
    wr32(p + 4, y);
    wr32(p + 8, z);
}

// One sampler of a part through its table word: six cdecl arguments, the
// pass removing them; the routine's result words (its room when it did not
// resolve).
uint32_t sample(uint32_t target, uint32_t room, uint32_t self, uint32_t part, float fraction, uint32_t ra) {
    const uint32_t before = g_esp;
    for (uint32_t a : {vavodo_bits(fraction), self + model::kLayerB, self + model::kLayerA, part, self, room})
        vavodo_push32(a);
    vavodo_icall(target, ra);
    g_esp = before;
    return g_eax != 0 ? g_eax : room;
}

// out <- restFrame of part k x P[k + 1] x W, through the library's product.
void part_frame(uint32_t out, uint32_t part_records, uint32_t palette_address, uint32_t k, uint32_t world,
                uint32_t ra) {
    vavodo_call_args(sub_000FF246, ra,
                     {out, part_records + part_record::kBytes * k + part_record::kRestFrame,
                      palette::of_part(palette_address, k)});
    vavodo_call_args(sub_000FF246, ra + 1, {out, out, world});
}

void transform_point(uint32_t matrix, uint32_t out, uint32_t point, uint32_t ra) {
    g_ecx = matrix;
    vavodo_call_args(sub_0002F710, ra, {out, point});
}

// The look-at part's world point, and its axes as debug lines; a part
// number outside the palette leaves the point as it was.
void look_at_point(uint32_t self, uint32_t set, uint32_t part_records, uint32_t palette_address, int32_t n,
                   uint32_t world, uint32_t ra) {
    const uint32_t mark = g_esp;
    const uint32_t m = vavodo_locals(0xC0, 16), count = m + 0x40, origin = m + 0x50, out = m + 0x60, px = m + 0x70,
                   py = m + 0x80, pz = m + 0x90, colour = m + 0xA0, point = m + 0xB0;
    g_ecx = set;
    vavodo_call_args(sub_00025450, ra, {chunk::kLookAt, count});
    const uint32_t data = g_eax;
    if (data != 0 && rd32(count) > 0) {
        const uint32_t k = rd32(data);
        if (n <= 0 || k >= static_cast<uint32_t>(n)) {
            VAVODO_LOG_ONCE("[ANIM] look-at part %u outside the %d parts: point kept\n", k, n);
        } else {
            part_frame(m, part_records, palette_address, k, world, ra + 1);
            put_point(point, 0, 0, 0);
            transform_point(m, out, point, ra + 3);
            for (uint32_t i = 0; i < 4; i++) wr32(self + model::kLookAtPoint + 4 * i, rd32(out + 4 * i));
            if (rd8(globals::kLookAtAxes) != 0) {
                transform_point(m, origin, point, ra + 4);
                put_point(point, kTwo, 0, 0);
                transform_point(m, px, point, ra + 5);
                put_point(point, 0, kTwo, 0);
                transform_point(m, py, point, ra + 6);
                put_point(point, 0, 0, kTwo);
                transform_point(m, pz, point, ra + 7);
                const uint32_t lines = rd32(kObjectDatabase) + kDebugLines;
                const uint32_t ends[3] = {px, py, pz};
                for (uint32_t axis = 0; axis < 3; axis++) {
                    for (uint32_t c = 0; c < 3; c++) wr32(colour + 4 * c, c == axis ? kOne : 0);
                    wr32(colour + 12, kOne);
                    g_ecx = lines;
                    vavodo_call_args(sub_0004EC10, ra + 8 + axis, {origin, ends[axis], colour});
                }
            }
        }
    }
    vavodo_locals_release(mark);
}

}  // namespace

// ecx model; (world matrix, palette-only switch): the model's BonePalette,
// computed once per update; eax the palette; pops 8.
void sub_0002CA60() {
    const uint32_t self = g_ecx, world = vavodo_arg(0), palette_only = vavodo_arg(1) & 0xFF;
    vavodo_icall(kMarkBegin, 0x0002CA61);
    vavodo_icall_args(kMarkPhase, 0x0002CA62, {kPassSection});
    if (palette_only == 0) wr32(self + model::kPaletteWorld, world);
    const uint32_t palette_address = rd32(self + model::kPalette);
    wr32(globals::kPaletteBuilt, palette_address);
    if (rd8(self + model::kPoseValid) == 0) {
        put_identity(palette_address);
        const uint32_t set = rd32(self + model::kSet);
        g_ecx = set;
        vavodo_call(sub_000253B0, 0x0002CA6A);
        const int32_t n = static_cast<int32_t>(g_eax);
        g_ecx = set;
        vavodo_call(sub_000253D0, 0x0002CA6B);
        const uint32_t part_records = g_eax;
        g_ecx = set;
        vavodo_call(sub_000253E0, 0x0002CA6C);
        const uint32_t parents = g_eax;
        const float fraction = vavodo_f32(unsigned_value(rd32(self + model::kBlendElapsed)) /
                                          unsigned_value(rd32(self + model::kBlendLength)));
        const uint32_t mark = g_esp;
        const uint32_t room = vavodo_locals(0x20, 16), room_t = room + 0x10;
        for (int32_t p = 0; p < n; p++) {
            const uint32_t part = static_cast<uint32_t>(p);
            const uint32_t entry = sampler_table::entry(rd32(self + model::kSamplers), part);
            const uint32_t q = sample(rd32(entry + sampler_table::kRotation), room, self, part, fraction, 0x0002CA63);
            const float x = rdf(q), y = rdf(q + 4), z = rdf(q + 8), w = rdf(q + 12);
            const uint32_t t = sample(rd32(entry + sampler_table::kTranslation), room_t, self, part, fraction, 0x0002CA64);
            const float tx = rdf(t), ty = rdf(t + 4), tz = rdf(t + 8);
            const uint32_t rec = part_records + part_record::kBytes * part;
            M44 m = read_matrix(rec + part_record::kRestInverse);
            m = times(m, rotation_of(x, y, z, w));
            m = times(m, translation_of(tx, ty, tz));
            m = times(m, read_matrix(rec + part_record::kRestFrame));
            m = times(m, read_matrix(palette::entry(palette_address, rd8(parents + part))));
            write_matrix(palette::of_part(palette_address, part), m);
        }
        vavodo_locals_release(mark);
        if (palette_only == 0) {
            const uint32_t mode = rd32(self + model::kMode);
            if (mode != model::kModeNone) {
                g_ecx = self;
                vavodo_call_args(sub_00028BB0, 0x0002CA65, {palette_address, world});
                g_ecx = self;
                vavodo_call_args(sub_00028C30, 0x0002CA66, {palette_address, world});
                g_ecx = self;
                vavodo_call_args(sub_0002A8C0, 0x0002CA67, {palette_address, world});
                for (const uint32_t l : {model::kLayerA, model::kLayerB}) {
                    const uint32_t now = rd32(self + model::kMode);
                    if (l == model::kLayerA ? now != model::kModeA : now < model::kModeBlend) continue;
                    g_ecx = self;
                    vavodo_call_args(sub_0002AD40, 0x0002CA68,
                                     {palette_address, rd32(self + l + layer::kAnimation),
                                      rd32(self + l + layer::kPrevious), rd32(self + l + layer::kCurrent), world});
                }
            }
            if (rd8(globals::kLookAtSwitch) != 0)
                look_at_point(self, set, part_records, palette_address, n, world, 0x0002CA69);
            const uint32_t node_address = rd32(self + model::kNode);
            const int32_t pairs = static_cast<int32_t>(rd32(node_address + node::kAttachmentCount));
            const uint32_t frame_mark = g_esp;
            const uint32_t frame = vavodo_locals(matrix44::kBytes, 16);
            for (int32_t i = 0; i < pairs; i++) {
                g_ecx = node_address;
                vavodo_call_args(sub_000261B0, 0x0002CA75, {static_cast<uint32_t>(i)});
                const int32_t k = static_cast<int16_t>(rd16(g_eax + attachment::kId));
                if (k < 0 || k >= n) continue;
                part_frame(frame, part_records, palette_address, static_cast<uint32_t>(k), world, 0x0002CA76);
                g_ecx = node_address;
                vavodo_call_args(sub_00025FE0, 0x0002CA78, {static_cast<uint32_t>(i), frame});
            }
            vavodo_locals_release(frame_mark);
        }
        wr8(self + model::kPoseValid, 1);
    }
    vavodo_icall(kMarkEnd, 0x0002CA79);
    g_eax = rd32(globals::kPaletteBuilt);
    vavodo_ret(8);
}

// ecx model; (world matrix): the full pass unless this update's palette
// stands (then eax carries nothing); pops 4.
void sub_0002D820() {
    const uint32_t self = g_ecx, world = vavodo_arg(0);
    if (rd8(self + model::kPoseValid) == 0) {
        g_ecx = self;
        vavodo_call_args(sub_0002CA60, 0x0002D821, {world, 0});
    }
    vavodo_ret(4);
}

// ecx model; (two words not read): the identity in the first matrix of the
// model's part buffer; eax the buffer; pops 8.
void sub_0002CA20() {
    const uint32_t buffer = rd32(g_ecx + model::kPartBuffer);
    put_identity(buffer);
    g_eax = buffer;
    vavodo_ret(8);
}
