// The extra hero's figure drawn from his level pack (see the header). Every
// read of the pack goes through the bounded reader, with 64-bit sums, so a
// damaged resource can only make the figure (or its weapon) fail; every walk
// over the skeleton's parents is bounded by the bone count, so a parent
// cycle cannot hang the menu build.
#include "mods/heroes/figure_render.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "mods/fixes/hero_state.h"
#include "mods/heroes/anim_images.h"
#include "mods/heroes/anim_pose.h"
#include "mods/heroes/block_codecs.h"
#include "mods/heroes/heroes_switch.h"
#include "mods/heroes/model_images.h"
#include "mods/heroes/pack_files.h"
#include "mods/heroes/res_override.h"
#include "mods/heroes/skin_weapons.h"
#include "runtime/env.h"

namespace {

// The compressed blocks start after this many header bytes; fig_tex reads width, height and format
// from inside the header.
constexpr uint32_t kTexHeader = 128;
constexpr uint8_t kFormatDxt1 = 17;
constexpr uint32_t kTexMinSide = 4, kTexMaxSide = 1024;
// Bone numbers arrive as bytes in the model's palette map, so 256 covers what a byte can name and
// also sizes the mark table of mark_subtree.
constexpr uint32_t kMaxFigureBones = 256;
constexpr uint32_t kStanceBones = 128;
constexpr uint32_t kPalette = 256;
// Each palette slot takes three registers, so 768 is 3 x 256: a register below it divides down to
// a slot from 0 to 255 and stays inside slot_bone.
constexpr float kRegisterEnd = 768.0f;
constexpr uint32_t kUntextured = 0x909090;
constexpr size_t kHostPath = 700;
// 0.35 radian about z, the view of the figure and the broad side's target.
constexpr float kViewCos = 0.939372718f, kViewSin = 0.342897803f;
// In radians, about 66 degrees: the angle by which an arm held out sideways is swung down.
constexpr float kArmTurn = 1.15f;
// A bone closer than this to the middle plane x = 0 counts as trunk, not arm; lower_arms uses it
// both to find an arm and to stop the climb at the shoulder.
constexpr float kArmMinX = 0.2f;

// Pixel buffers here come from malloc and calloc, so they have to go back through free and not
// through delete.
struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <class T>
using HeapPtr = std::unique_ptr<T, FreeDeleter>;

bool env_set(const char* name) { return mk_getenv(name) != nullptr; }
// The slot switch, which the figure scan empties after its renders: an
// empty value is unset.
bool slot_forced() {
    const char* v = mk_getenv("MK_FIGSLOT");
    return v && *v;
}

float dot3(const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
void cross3(const float a[3], const float b[3], float out[3]) {
    const float x = a[1] * b[2] - a[2] * b[1], y = a[2] * b[0] - a[0] * b[2], z = a[0] * b[1] - a[1] * b[0];
    out[0] = x;
    out[1] = y;
    out[2] = z;
}
// A vector of length 0 is left as it is, so callers can pass a direction that may have vanished.
void normalise3(float v[3]) {
    const float len = std::sqrt(dot3(v, v));
    if (len > 0) {
        v[0] /= len;
        v[1] /= len;
        v[2] /= len;
    }
}

// A pack read whole, freed with the render.
struct Pack {
    HeapPtr<uint8_t> data;
    uint64_t size = 0;
    // Fails on a null path, on a path without a host file and on a file that cannot be read. Views
    // made by find point into this buffer, so the Pack has to outlive them.
    bool load(const char* console_path) {
        char host[kHostPath];
        if (!console_path || !mk_host_path(console_path, host, sizeof host)) return false;
        data.reset(read_all(host, &size));
        return data != nullptr;
    }
};

// The resource (type, key) of a pack as a view, empty when missing.
ImageView find(const uint8_t* pack, uint64_t size, int32_t type, uint32_t key) {
    // The first view is empty, with a null data pointer, when the entry is missing or its end does
    // not lie beyond its start; callers test data for that.
    uint32_t offset = 0, end = 0;
    int32_t found = 0;
    if (!pack || !res_find(pack, size, key, type, &offset, &end, &found) || end <= offset) return {};
    return ImageView{pack, size}.sub(offset, end - offset);
}

// The skeleton as the figure needs it: bind translations and parents.
struct Skeleton {
    uint32_t n = 0;
    uint64_t records = 0;  // image offset of bone record 0
    std::vector<float> t;  // 3 per bone
    std::vector<int> parent;
};
// Fails before anything is allocated when the bone count is too large or a table does not fit, so
// later code can index t and parent with bone numbers below n.
bool read_skeleton(const ImageView& s, Skeleton& k) {
    uint32_t n = 0, records = 0, parents = 0;
    if (!s.u32(anim_img::kBoneCount, n) || n > kMaxFigureBones) return false;
    if (!s.u32(anim_img::kBoneRecords, records) || !s.u32(anim_img::kParents, parents)) return false;
    // Both table offsets in the resource count from kHier. The sums are made in 64 bits so that a
    // huge 32-bit offset cannot wrap round to a small one and pass the range check.
    const uint64_t rec = uint64_t{anim_img::kHier} + records, par = uint64_t{anim_img::kHier} + parents;
    if (!s.fits(rec, uint64_t{anim_img::kBoneRecordSize} * n) || !s.fits(par, n)) return false;
    k.n = n;
    k.records = rec;
    k.t.assign(3 * size_t{n}, 0.0f);
    k.parent.assign(n, -1);
    for (uint32_t b = 0; b < n; b++) {
        for (int c = 0; c < 3; c++)
            s.f32(rec + uint64_t{anim_img::kBoneRecordSize} * b + anim_img::kBindTranslation + 4 * c, k.t[3 * b + c]);
        uint8_t p = 0;
        s.u8(par + b, p);
        // The stored parent is one-based: 5 means bone 4 and 0 means no parent. A number beyond
        // the skeleton is treated as no parent too, so a walk upwards ends there instead of
        // indexing outside the table.
        k.parent[b] = p >= 1 && p - 1u < n ? p - 1 : -1;
    }
    return true;
}

// Part 0 of the model: its vertices, strip and palette slot map.
struct Body {
    // Vertex and index counts; read_body accepts them after checking that the arrays fit the
    // resource, which also bounds the memory figure_render allocates from them.
    uint32_t v = 0, i = 0;
    uint64_t vertices = 0, indices = 0;
    // Bone per palette slot, -1 for a slot the model does not map.
    int slot_bone[kPalette];
};
bool read_body(const ImageView& m, Body& b) {
    uint32_t voff = 0, ioff = 0, slots = 0;
    if (!m.u32(48, b.v) || !m.u32(56, voff) || !m.u32(72, b.i) || !m.u32(76, ioff) || !m.u32(80, slots))
        return false;
    // The two offsets have different origins: the vertex offset counts from byte 52, the index
    // offset from byte 76, the position of its own field.
    b.vertices = uint64_t{52} + voff;
    b.indices = uint64_t{76} + ioff;
    if (!m.fits(b.vertices, uint64_t{model_img::kVertexBytes} * b.v) || !m.fits(b.indices, uint64_t{2} * b.i))
        return false;
    for (int& s : b.slot_bone) s = -1;
    // The map is a list of byte pairs, bone then slot, from byte 84 on. At most 256 pairs are
    // taken, a later pair for the same slot replaces the earlier one, and a list cut short keeps
    // the pairs read so far.
    const uint32_t pairs = slots < kPalette ? slots : kPalette;
    for (uint32_t k = 0; k < pairs; k++) {
        uint8_t bone = 0, slot = 0;
        if (!m.u8(84 + 2 * uint64_t{k}, bone) || !m.u8(85 + 2 * uint64_t{k}, slot)) break;
        b.slot_bone[slot] = bone;
    }
    return true;
}

// The bone of a vertex's bone register, -1 when the register does not count.
int register_bone(const Body& b, float r, float w) {
    // The conditions are written as negated comparisons so that a NaN register or weight fails
    // them as well; converting such a register to int would be undefined.
    if (!(r >= 0 && r < kRegisterEnd) || !(w > 0)) return -1;
    // Register 7 gives slot 2, and registers 6 to 8 all belong to that slot. The answer can still
    // be a bone number beyond the skeleton, so users of it need a check or a table of 256 entries.
    return b.slot_bone[static_cast<int>(r) / 3];
}

// The working arrays of one render: body vertices, weapon vertices, then
// the weapon's origin.
struct Verts {
    // Flat arrays with 3, 3 and 2 floats per vertex. The accessors below give pointers into them,
    // which stay good as long as the vectors are not resized.
    std::vector<float> pos, nrm, uv;
    std::vector<float> reg;  // 4 per body vertex: register, weight, register, weight
    float (*p())[3] { return reinterpret_cast<float(*)[3]>(pos.data()); }
    float (*n())[3] { return reinterpret_cast<float(*)[3]>(nrm.data()); }
    float (*t())[2] { return reinterpret_cast<float(*)[2]>(uv.data()); }
};

// The mesh view points into `own` when the weapon has its own pack, otherwise into the model's
// pack, so both have to live until the weapon is drawn. The bone and shape are meaningful once
// `present` is set.
struct Weapon {
    bool present = false;
    Pack own;  // its pack when it is not the model's
    ImageView mesh;
    fig_mesh shape;
    HeapPtr<uint32_t> texture;
    uint32_t tw = 0, th = 0;
    uint32_t bone = 0;
};

// Every bone with `top` among its ancestors (itself included), each walk at
// most n steps.
void mark_subtree(const Skeleton& k, int top, uint8_t* marks) {
    // The whole table is cleared, not just n entries: a palette slot may name a bone at or beyond
    // n, and lower_arms then reads a plain 0 for it.
    std::memset(marks, 0, kMaxFigureBones);
    for (uint32_t b = 0; b < k.n; b++) {
        int at = static_cast<int>(b);
        // A chain without a cycle has at most n bones, so the step limit cuts off a cyclic walk
        // without cutting short a valid one.
        for (uint32_t steps = 0; at >= 0 && steps <= k.n; steps++) {
            if (at == top) {
                marks[b] = 1;
                break;
            }
            at = k.parent[at];
        }
    }
}

// The bind pose with each arm turned down about its shoulder.
void lower_arms(const Skeleton& k, const Body& body, const Weapon& w, uint32_t nw, Verts& vx) {
    // Bones that are nobody's parent are the ends of chains, the candidates for the tip of an arm.
    std::vector<uint8_t> is_parent(k.n, 0);
    for (uint32_t b = 0; b < k.n; b++)
        if (k.parent[b] >= 0) is_parent[k.parent[b]] = 1;
    uint8_t marks[kMaxFigureBones];
    float (*pos)[3] = vx.p();
    float (*nrm)[3] = vx.n();
    // The extra vertex is the weapon's origin. It has to move with the hand, because turn_weapon
    // takes it as its pivot afterwards.
    const uint32_t total = body.v + nw + 1;
    for (const int side : {-1, 1}) {
        int leaf = -1;
        float best = 0;
        for (uint32_t b = 0; b < k.n; b++) {
            // Multiplying by the side makes outward positive on both sides; starting from 0 keeps
            // bones of the other side and of the middle plane out.
            const float v = static_cast<float>(side) * k.t[3 * b];
            if (!is_parent[b] && v > best) {
                best = v;
                leaf = static_cast<int>(b);
            }
        }
        if (leaf < 0 || std::fabs(k.t[3 * leaf]) < kArmMinX) continue;
        int shoulder = leaf;
        // Climbs while the parent is still off the middle. With parents at x = 0.6, 0.4, 0.22 and
        // 0.05 the climb stops at 0.22, which becomes the shoulder. The step limit ends a cyclic
        // parent chain.
        for (uint32_t steps = 0; steps < k.n; steps++) {
            const int p = k.parent[shoulder];
            if (p < 0 || std::fabs(k.t[3 * p]) < kArmMinX) break;
            shoulder = p;
        }
        mark_subtree(k, shoulder, marks);
        // The sign follows the side so that both arms go down: for an arm point 0.5 outside the
        // shoulder at the same height, either angle leaves it about 0.20 outside and 0.46 below.
        const float angle = kArmTurn * static_cast<float>(side);
        const float c = std::cos(angle), s = std::sin(angle);
        const float sx = k.t[3 * shoulder], sz = k.t[3 * shoulder + 2];
        // The weapon is rigid: it follows the arm in full when its bone is below this shoulder and
        // not at all otherwise.
        const float weapon_weight = w.present && marks[w.bone] ? 1.0f : 0.0f;
        for (uint32_t v = 0; v < total; v++) {
            float weight = weapon_weight;
            if (v < body.v) {
                weight = 0;
                const float* r = &vx.reg[4 * size_t{v}];
                for (int j = 0; j < 2; j++) {
                    const int bone = register_bone(body, r[2 * j], r[2 * j + 1]);
                    // The weights of both registers add up, so a vertex bound half to the arm and
                    // half to the chest gets 0.5 and moves half the way, which keeps the skin
                    // closed at the shoulder.
                    if (bone >= 0 && marks[bone]) weight += r[2 * j + 1];
                }
            }
            if (!(weight > 0)) continue;
            const float dx = pos[v][0] - sx, dz = pos[v][2] - sz;
            // The offsets are taken before either coordinate changes. What is added is the
            // weighted difference between turned and unturned place: weight 1 gives the full turn,
            // a small weight a small shift.
            pos[v][0] += weight * (c * dx + s * dz - dx);
            pos[v][2] += weight * (c * dz - s * dx - dz);
            const float nx = nrm[v][0], nz = nrm[v][2];
            nrm[v][0] += weight * (c * nx + s * nz - nx);
            nrm[v][2] += weight * (c * nz - s * nx - nz);
        }
    }
}

// The weapon turned from its place in the hand into the display position.
void turn_weapon(uint32_t first, uint32_t nw, bool upright, Verts& vx) {
    float (*pos)[3] = vx.p();
    float (*nrm)[3] = vx.n();
    const float* o = pos[first + nw];
    float d[3] = {0, 0, 0};
    // Starting below 0 accepts the first vertex even if it lies on the origin. The farthest vertex
    // from the grip gives the long direction.
    float far = -1;
    for (uint32_t v = first; v < first + nw; v++) {
        const float q[3] = {pos[v][0] - o[0], pos[v][1] - o[1], pos[v][2] - o[2]};
        const float l = dot3(q, q);
        if (l > far) {
            far = l;
            std::memcpy(d, q, sizeof d);
        }
    }
    normalise3(d);
    const float s = o[0] > 0 ? 1.0f : -1.0f;
    // An upright weapon points up, leaning slightly outwards to the side of its hand. Others point
    // down, further outwards and towards the viewer, since fig_strip treats a smaller y as nearer.
    float t[3] = {s * 0.05f, 0.0f, 1.0f};
    if (!upright) {
        t[0] = s * 0.45f;
        t[1] = -0.35f;
        t[2] = -1.0f;
    }
    normalise3(t);
    const float pivot[3] = {o[0], o[1], o[2]};
    float axis[3];
    // The cross product is the axis of the shortest turn from d to t. Its length and the dot
    // product give the angle through atan2, which stays accurate for small angles where acos would
    // not.
    cross3(d, t, axis);
    const float len = std::sqrt(dot3(axis, axis));
    // With d and t in one line the axis has no direction to divide by, so the turn is left out.
    if (len > 1e-6f) {
        const float k[3] = {axis[0] / len, axis[1] / len, axis[2] / len};
        fig_turn(pos, nrm, first, first + nw, pivot, k, std::atan2(len, dot3(d, t)));
    }
    if (upright) return;
    float perp[3] = {0, 0, 0};
    float widest = -1;
    // Looks for the vertex farthest from the long axis: subtracting the part along t leaves the
    // offset across the weapon, the direction of its breadth.
    for (uint32_t v = first; v < first + nw; v++) {
        const float q[3] = {pos[v][0] - pivot[0], pos[v][1] - pivot[1], pos[v][2] - pivot[2]};
        const float along = dot3(q, t);
        const float r[3] = {q[0] - along * t[0], q[1] - along * t[1], q[2] - along * t[2]};
        const float l = dot3(r, r);
        if (l > widest) {
            widest = l;
            std::memcpy(perp, r, sizeof perp);
        }
    }
    // The direction that the later view turn brings onto the screen's x axis: turned by the view's
    // cosine and sine it becomes (1, 0, 0). Its part along t is removed so that it can be reached
    // by rolling about t.
    const float u0[3] = {kViewCos, -kViewSin, 0.0f};
    const float along = dot3(u0, t);
    float u[3] = {u0[0] - along * t[0], u0[1] - along * t[1], u0[2] - along * t[2]};
    // A weapon without breadth, or a target along the weapon's own axis, leaves no roll angle to
    // measure.
    if (std::sqrt(dot3(perp, perp)) <= 1e-6f || std::sqrt(dot3(u, u)) <= 1e-6f) return;
    normalise3(perp);
    normalise3(u);
    // The breadth has no front or back, so it may be reversed; that keeps the roll to at most a
    // quarter turn.
    if (dot3(perp, u) < 0)
        for (float& c : perp) c = -c;
    float pu[3];
    cross3(perp, u, pu);
    // Both directions are at right angles to t, so the cross product lies along t and its dot with
    // t gives the sine with its sign. Rolling about t leaves the pointing direction untouched.
    fig_turn(pos, nrm, first, first + nw, pivot, t, std::atan2(dot3(pu, t), dot3(perp, u)));
}

// The stance tables rt_binds and rt_pose fill (their last contents stay).
int32_t s_fig_bpar[kStanceBones];
// Quaternions here keep the real part first; pose_stance relies on that when it negates components
// 1 to 3 for the conjugate.
float s_fig_BW[kStanceBones][4];
float s_fig_BLq[kStanceBones][4];
float s_fig_PP[kStanceBones][3];

// The animation slot of the stance mode, -1 when it has none to pose.
int stance_slot(const char* key, const ImageView& s, uint32_t* anim_at) {
    // A known skin starts with slot 34 and the three keys below with slot 0. An empty slot falls
    // back to 0, but a slot forced by the switch is applied after that and gets no fallback.
    int slot = skin_by_name(key) < 0 ? -1 : 34;
    for (const char* first : {"grosk", "vaxarath", "grak"})
        if (key && std::strcmp(key, first) == 0) slot = 0;
    uint16_t count = 0;
    uint32_t table = 0;
    s.u16(anim_img::kAnimCount, count);
    s.u32(anim_img::kAnimTable, table);
    // Offset of a clip in the skeleton resource; 0 stands for a negative or too high slot, an
    // unreadable table entry and an empty slot alike.
    auto entry = [&](int k) -> uint32_t {
        uint32_t e = 0;
        if (k < 0 || k >= count || !s.u32(uint64_t{table} + 4 * uint64_t(k), e)) return 0;
        return e;
    };
    if (entry(slot) == 0) slot = 0;
    if (slot_forced()) slot = std::atoi(mk_getenv("MK_FIGSLOT"));
    *anim_at = entry(slot);
    // The offset has to lie inside the resource, because pose_stance subtracts it from the size to
    // get the length left for the clip.
    return *anim_at && *anim_at < s.size ? slot : -1;
}

// The vertices posed by the stance animation: 1, or 0 when it cannot be
// posed (the default pose follows).
int pose_stance(const char* key, const ImageView& s, const Skeleton& k, const Body& body, const Weapon& w,
                uint32_t nw, Verts& vx) {
    uint32_t anim = 0;
    const int slot = stance_slot(key, s, &anim);
    if (slot < 0) return 0;
    const uint32_t bones = rt_binds(s.data, s.size, s_fig_bpar, s_fig_BW, s_fig_BLq);
    if (bones == 0) return 0;
    const char* t_text = mk_getenv("MK_FIGT");
    const float t = t_text ? static_cast<float>(std::strtod(t_text, nullptr)) : 0.0f;
    // Both functions have to agree on the number of bones, otherwise bind and pose tables would
    // not describe the same skeleton. The failing exits all come before a vertex is changed, so
    // the default pose starts from the bind pose.
    if (rt_pose(s.data, s.size, s.data + anim, s.size - anim, t, s_fig_PP) != bones) return 0;
    float R[kStanceBones][4];
    for (uint32_t b = 0; b < bones; b++) {
        const float conj[4] = {s_fig_BW[b][0], -s_fig_BW[b][1], -s_fig_BW[b][2], -s_fig_BW[b][3]};
        // The posed rotation times the conjugate of the bind rotation turns from bind to pose; a
        // bone posed as bound gets the identity.
        qmulq(R[b], s_pose_Q[b], conj);
        const float l = R[b][0] * R[b][0] + R[b][1] * R[b][1] + R[b][2] * R[b][2] + R[b][3] * R[b][3];
        // Normalising removes scale the product may carry; a zero quaternion is left alone to
        // avoid dividing by 0.
        if (l > 0) {
            const float len = std::sqrt(l);
            for (float& c : R[b]) c /= len;
        }
    }
    float (*pos)[3] = vx.p();
    float (*nrm)[3] = vx.n();
    const uint32_t total = body.v + nw + 1;
    for (uint32_t v = 0; v < total; v++) {
        int bone[2] = {-1, -1};
        float weight[2] = {0, 0};
        if (v < body.v) {
            const float* r = &vx.reg[4 * size_t{v}];
            for (int j = 0; j < 2; j++) {
                bone[j] = register_bone(body, r[2 * j], r[2 * j + 1]);
                weight[j] = r[2 * j + 1];
            }
        } else if (w.present) {
            // Weapon vertices and the weapon's origin hang on the hand bone alone with full
            // weight.
            bone[0] = static_cast<int>(w.bone);
            weight[0] = 1;
        }
        float p[3] = {0, 0, 0}, n[3] = {0, 0, 0}, sum = 0;
        for (int j = 0; j < 2; j++) {
            // A bone has to exist both in the stance tables and in the figure's skeleton, since
            // the loop reads its posed place from one and its bind place from the other.
            if (bone[j] < 0 || static_cast<uint32_t>(bone[j]) >= bones || static_cast<uint32_t>(bone[j]) >= k.n ||
                !(weight[j] > 0))
                continue;
            const int b = bone[j];
            // The vertex is taken relative to the bone's bind place, turned, then set at the
            // bone's posed place. Results collect in p and n because the second bone still needs
            // the original vertex.
            const float rel[3] = {pos[v][0] - k.t[3 * b], pos[v][1] - k.t[3 * b + 1], pos[v][2] - k.t[3 * b + 2]};
            float rp[3], rn[3];
            qrotv(R[b], rel, rp);
            qrotv(R[b], nrm[v], rn);
            for (int c = 0; c < 3; c++) {
                p[c] += weight[j] * (s_fig_PP[b][c] + rp[c]);
                n[c] += weight[j] * rn[c];
            }
            sum += weight[j];
        }
        // A vertex without a usable bone keeps its bind place.
        if (!(sum > 0)) continue;
        for (int c = 0; c < 3; c++) {
            // Dividing by the weights that counted makes up for skipped bones: with 0.6 used out
            // of 1, the sum would otherwise pull the vertex towards the origin.
            pos[v][c] = p[c] / sum;
            nrm[v][c] = n[c] / sum;
        }
    }
    mk_dbg("[HEROES] %s: his figure in his stance (slot %d)\n", key, slot);
    return 1;
}

// The weapon of hand 1 found, checked and its texture loaded; `present`
// stays false when there is none to draw. Answers the bone the log names.
int load_weapon(int skin, const SkinRow& row, const Pack& pack, const ImageView& skel, const Skeleton& k,
                Weapon& w) {
    const char* path = nullptr;
    uint32_t key = 0, tex = 0;
    // -1 means no weapon is wanted; later exits answer the bone even when nothing can be drawn, so
    // the log can still name it.
    if (!skin_weapon(skin, 1, &path, &key, &tex) || env_set("MK_NOFIGW")) return -1;
    const uint32_t bone = skel_point_bone(skel.data, skel.size, 0);
    if (key == kPlainWeapon) return static_cast<int>(bone);
    const uint8_t* data = pack.data.get();
    uint64_t size = pack.size;
    // A weapon from the model's own pack uses the copy already in memory; another pack is loaded
    // into w.own, which keeps it for the render.
    if (!path || !row.path || std::strcmp(path, row.path) != 0) {
        if (!w.own.load(path)) return static_cast<int>(bone);
        data = w.own.data.get();
        size = w.own.size;
    }
    // The bone indexes the skeleton's tables and bone records later, so it has to be checked
    // before `present` is set.
    if (bone >= k.n) return static_cast<int>(bone);
    w.mesh = find(data, size, model_img::kTypeMesh, key);
    if (!fig_mesh_check(w.mesh.data, w.mesh.size, &w.shape)) return static_cast<int>(bone);
    w.bone = bone;
    w.present = true;
    const ImageView t = find(data, size, model_img::kTypeTexture, tex);
    // A missing or unsupported texture does not stop the weapon: fig_strip draws it in plain grey.
    if (t.data) w.texture.reset(fig_tex(t.data, t.size, &w.tw, &w.th));
    if (w.texture && row.tint_w2 && !env_set("MK_NOTINT")) {
        uint32_t* px = w.texture.get();
        for (uint64_t i = 0; i < uint64_t{w.tw} * w.th; i++) px[i] = fig_tint(px[i]);
    }
    return static_cast<int>(bone);
}

}  // namespace

uint32_t fig_tint(uint32_t texel) {
    const uint32_t r = texel >> 16 & 0xFF, g = texel >> 8 & 0xFF, b = texel & 0xFF;
    // The sums cannot spill into the next channel: 255 gives red 176, green 243 and blue 255. A
    // grey of 128 in each becomes 91, 132 and 142, a shift towards blue. The alpha byte is
    // dropped.
    const uint32_t b2 = (b < 241 ? b : 241) + 14, g2 = 7 * g / 8 + 20, r2 = 2 * r / 3 + 6;
    return r2 << 16 | g2 << 8 | b2;
}

// The mesh gives no vertex count to this check, so it is derived from the strip. `out` is written
// on success alone.
bool fig_mesh_check(const uint8_t* resource, uint64_t size, fig_mesh* out) {
    const ImageView m{resource, size};
    uint32_t magic = 0, vblock = 0, iblock = 0;
    if (!m.u32(0, magic) || magic != model_img::kPrxbMagic) return false;
    if (!m.u32(model_img::kPrxbVertexBlock, vblock) || !m.u32(model_img::kPrxbIndexSize, iblock)) return false;
    // The index strip follows directly after the vertex block; it needs at least 6 bytes, three
    // 16-bit indices, to hold a triangle.
    const uint64_t strip = uint64_t{model_img::kPrxbVertices} + vblock;
    if (iblock < 6 || !m.fits(strip, iblock)) return false;
    uint32_t largest = 0;
    for (uint32_t k = 0; k < iblock / 2; k++) {
        uint16_t index = 0;
        m.u16(strip + 2 * uint64_t{k}, index);
        if (index > largest) largest = index;
    }
    // The highest index plus one is the count: a strip 0, 1, 2, 3 needs 4 vertices. The vertex
    // block has to hold that many, so drawing the strip cannot reach past it.
    const uint32_t nw = largest + 1;
    if (vblock < uint64_t{model_img::kPrxbVertexBytes} * nw) return false;
    out->vertices = nw;
    out->strip_at = strip;
    out->strip_count = iblock / 2;
    return true;
}

// The pixels come from malloc and belong to the caller. Width and height are written before the
// format and size checks, so they can be set even when the answer is null.
uint32_t* fig_tex(const uint8_t* resource, uint64_t size, uint32_t* width, uint32_t* height) {
    const ImageView t{resource, size};
    if (!resource || size < kTexHeader + 8) return nullptr;
    uint32_t w = 0, h = 0;
    uint8_t format = 0;
    t.u32(4, w);
    t.u32(8, h);
    t.u8(12, format);
    *width = w;
    *height = h;
    if (format != kFormatDxt1 || w < kTexMinSide || w > kTexMaxSide || h < kTexMinSide || h > kTexMaxSide)
        return nullptr;
    // Whole blocks cover a side that is not a multiple of 4.
    const uint64_t blocks = uint64_t{(w + 3) / 4} * ((h + 3) / 4);
    if (!t.fits(kTexHeader, 8 * blocks)) return nullptr;
    uint32_t* pixels = static_cast<uint32_t*>(std::malloc(sizeof(uint32_t) * w * h));
    if (!pixels) return nullptr;
    dxt1_decode(resource + kTexHeader, w, h, pixels);
    return pixels;
}

void fig_turn(float (*pos)[3], float (*nrm)[3], uint32_t first, uint32_t end, const float pivot[3],
              const float axis[3], float angle) {
    // Turns by Rodrigues' formula, which needs a unit axis. Positions turn about the pivot,
    // normals about the origin as they are directions; `end` itself is not turned.
    const float c = std::cos(angle), s = std::sin(angle);
    auto turn = [&](float v[3]) {
        float kv[3];
        cross3(axis, v, kv);
        const float along = dot3(axis, v) * (1 - c);
        for (int j = 0; j < 3; j++) v[j] = v[j] * c + kv[j] * s + axis[j] * along;
    };
    for (uint32_t i = first; i < end; i++) {
        float p[3] = {pos[i][0] - pivot[0], pos[i][1] - pivot[1], pos[i][2] - pivot[2]};
        turn(p);
        for (int j = 0; j < 3; j++) pos[i][j] = p[j] + pivot[j];
        turn(nrm[i]);
    }
}

void fig_strip(const strip_target& tg, const uint16_t* indices, uint32_t count, uint32_t base, uint32_t limit,
               const float (*pos)[3], const float (*nrm)[3], const float (*uv)[2], const uint32_t* texture,
               uint32_t tex_width, uint32_t tex_height) {
    // Indices are local to one mesh: they are tested against `limit` first and then shifted by
    // `base` into the shared vertex arrays.
    if (!indices || count < 3 || tg.width <= 0 || tg.height <= 0) return;
    if (!texture || tex_width == 0 || tex_height == 0) texture = nullptr;
    const float mid = (tg.xmin + tg.xmax) / 2;
    for (uint32_t i = 2; i < count; i++) {
        const uint32_t k[3] = {indices[i - 2], indices[i - 1], indices[i]};
        // Repeated indices are how a strip jumps from one piece to the next; such triangles have
        // no area.
        if (k[0] >= limit || k[1] >= limit || k[2] >= limit || k[0] == k[1] || k[1] == k[2] || k[0] == k[2])
            continue;
        float sx[3], sy[3], dz[3], light[3];
        bool finite = true;
        for (int j = 0; j < 3; j++) {
            const uint32_t v = base + k[j];
            sx[j] = (pos[v][0] - mid) * tg.scale + static_cast<float>(tg.width) / 2;
            // Rows count downwards while z points up, so the height is subtracted; the lowest
            // vertex lands 4 pixels above the bottom edge.
            sy[j] = static_cast<float>(tg.height - 4) - (pos[v][2] - tg.zbase) * tg.scale;
            // A greater depth value is nearer, and nearer means smaller y.
            dz[j] = -pos[v][1];
            const float lit = dot3(nrm[v], tg.light);
            // Faces turned from the light keep 0.4; a unit normal facing a unit light gets 1.15,
            // so bright texels have to be capped below.
            light[j] = (lit > 0 ? lit : 0.0f) * 0.75f + 0.4f;
            finite = finite && std::isfinite(sx[j]) && std::isfinite(sy[j]);
        }
        // Twice the signed area. The sign cancels in the weights, so both windings are filled and
        // the alternating order of strip triangles needs no swap.
        const float area = (sx[1] - sx[0]) * (sy[2] - sy[0]) - (sx[2] - sx[0]) * (sy[1] - sy[0]);
        // A vertex off every scale (or not a number) draws nothing.
        if (!finite || !std::isfinite(area) || std::fabs(area) < 1e-9f) continue;
        const float lo_x = std::fmin(sx[0], std::fmin(sx[1], sx[2])), hi_x = std::fmax(sx[0], std::fmax(sx[1], sx[2]));
        const float lo_y = std::fmin(sy[0], std::fmin(sy[1], sy[2])), hi_y = std::fmax(sy[0], std::fmax(sy[1], sy[2]));
        // Clamping to the image while still in floats keeps the int conversions in range for a
        // triangle far outside it.
        const float top = std::fmax(0.0f, std::floor(lo_y)), bottom = std::fmin(tg.height - 1.0f, std::ceil(hi_y));
        const float left = std::fmax(0.0f, std::floor(lo_x)), right = std::fmin(tg.width - 1.0f, std::ceil(hi_x));
        if (top > bottom || left > right) continue;
        for (int row = static_cast<int>(top); row <= static_cast<int>(bottom); row++) {
            for (int col = static_cast<int>(left); col <= static_cast<int>(right); col++) {
                const float px = static_cast<float>(col) + 0.5f, py = static_cast<float>(row) + 0.5f;
                // The three weights sum to 1 and a negative one puts the pixel centre outside. A
                // centre exactly on a shared edge passes for both triangles, and the depth test
                // decides.
                const float w0 = ((sx[1] - px) * (sy[2] - py) - (sx[2] - px) * (sy[1] - py)) / area;
                const float w1 = ((sx[2] - px) * (sy[0] - py) - (sx[0] - px) * (sy[2] - py)) / area;
                const float w2 = ((sx[0] - px) * (sy[1] - py) - (sx[1] - px) * (sy[0] - py)) / area;
                if (w0 < 0 || w1 < 0 || w2 < 0) continue;
                const size_t at = static_cast<size_t>(row) * static_cast<size_t>(tg.width) + static_cast<size_t>(col);
                const float depth = w0 * dz[0] + w1 * dz[1] + w2 * dz[2];
                // At equal depth the earlier pixel stays, and a NaN depth fails the test.
                if (!(depth > tg.depth[at])) continue;
                tg.depth[at] = depth;
                const float L = w0 * light[0] + w1 * light[1] + w2 * light[2];
                uint32_t texel = kUntextured;
                if (texture) {
                    const uint32_t v0 = base + k[0], v1 = base + k[1], v2 = base + k[2];
                    const float u = w0 * uv[v0][0] + w1 * uv[v1][0] + w2 * uv[v2][0];
                    const float v = w0 * uv[v0][1] + w1 * uv[v1][1] + w2 * uv[v2][1];
                    auto wrap = [](float c, uint32_t n) -> uint32_t {
                        if (!std::isfinite(c)) return 0;
                        // Coordinates repeat: -0.25 on 64 texels becomes 0.75 and texel 48. Just
                        // below a whole number the fraction can round to 1, giving n, which the
                        // remainder brings back to 0.
                        const float f = (c - std::floor(c)) * static_cast<float>(n);
                        const uint32_t i = f >= 0 && f < 4294967040.0f ? static_cast<uint32_t>(f) : 0;
                        return i % n;
                    };
                    texel = texture[size_t{wrap(v, tex_height)} * tex_width + wrap(u, tex_width)];
                }
                uint32_t out = 0xFF000000u;
                for (int shift : {16, 8, 0}) {
                    // Light 1.15 turns 200 into 230, while 240 would become 276 and is held at 255
                    // so that it cannot run into the next channel.
                    const float c = static_cast<float>(texel >> shift & 0xFF) * L;
                    out |= (c >= 255.0f ? 255u : static_cast<uint32_t>(c)) << shift;
                }
                tg.colour[at] = out;
            }
        }
    }
}

// The pixels answered belong to the caller, who has to free them with free. Null means a missing
// row, pack or resource, a damaged skeleton or body, an unusable texture or no memory; a failing
// weapon just leaves the figure without it.
uint32_t* figure_render(int skin) {
    if (skin < 0 || skin >= kSkinRows || !s_skins[skin].key) return nullptr;
    const SkinRow& row = s_skins[skin];
    Pack pack;
    if (!pack.load(row.path)) return nullptr;
    ImageView model = find(pack.data.get(), pack.size, model_img::kTypeModel, row.model_key);
    const ImageView skel = find(pack.data.get(), pack.size, model_img::kTypeSkeleton, row.anim_key);
    ImageView tex = find(pack.data.get(), pack.size, model_img::kTypeTexture, row.texture_key);
    if (!model.data || !skel.data || !tex.data) return nullptr;
    // These own the override buffers that the views are pointed at, so they have to stay in scope
    // until drawing is done.
    HeapPtr<uint8_t> own_model, own_tex;
    uint32_t length = 0;
    own_model.reset(res_override(pack.data.get(), pack.size, row.model_key, &length));
    if (own_model) model = {own_model.get(), length};
    own_tex.reset(res_override(pack.data.get(), pack.size, row.texture_key, &length));
    if (own_tex) tex = {own_tex.get(), length};

    Skeleton k;
    Body body;
    if (!read_skeleton(skel, k) || !read_body(model, body)) return nullptr;
    Weapon w;
    const int log_bone = load_weapon(skin, row, pack, skel, k, w);
    const uint32_t nw = w.present ? w.shape.vertices : 0;

    uint32_t tw = 0, th = 0;
    HeapPtr<uint32_t> texture(fig_tex(tex.data, tex.size, &tw, &th));
    // Zeroed pixels are fully transparent, and fig_strip writes opaque ones, so the background
    // around the figure stays clear.
    HeapPtr<uint32_t> colour(static_cast<uint32_t*>(std::calloc(kFigureWidth * kFigureHeight, sizeof(uint32_t))));
    if (!texture || !colour) return nullptr;
    // Body vertices come first, the weapon's follow, and the last place is the weapon's origin,
    // which is moved but not drawn.
    const size_t total = size_t{body.v} + nw + 1;
    Verts vx;
    vx.pos.assign(3 * total, 0.0f);
    vx.nrm.assign(3 * total, 0.0f);
    vx.uv.assign(2 * total, 0.0f);
    vx.reg.assign(4 * size_t{body.v}, 0.0f);
    for (uint32_t v = 0; v < body.v; v++) {
        const uint64_t at = body.vertices + uint64_t{model_img::kVertexBytes} * v;
        for (int c = 0; c < 3; c++) {
            model.f32(at + model_img::kVtxPosition + 4 * c, vx.pos[3 * v + c]);
            model.f32(at + model_img::kVtxNormal + 4 * c, vx.nrm[3 * v + c]);
        }
        model.f32(at + model_img::kVtxU, vx.uv[2 * v]);
        model.f32(at + model_img::kVtxV, vx.uv[2 * v + 1]);
        // Four floats in a row fill register, weight, register, weight in the order
        // register_bone's callers read them.
        for (int j = 0; j < 4; j++) model.f32(at + model_img::kVtxIndex1 + 4 * j, vx.reg[4 * v + j]);
    }
    if (w.present) {
        const uint64_t rec = k.records + uint64_t{anim_img::kBoneRecordSize} * w.bone;
        float M[3][3], T[3];
        // The bind rotation is stored in rows 16 bytes apart, of which three floats are used.
        // Vertices multiply it from the left as row vectors.
        for (int r = 0; r < 3; r++)
            for (int c = 0; c < 3; c++) skel.f32(rec + anim_img::kBindRows + 16 * r + 4 * c, M[r][c]);
        for (int c = 0; c < 3; c++) T[c] = k.t[3 * w.bone + c];
        for (uint32_t v = 0; v < nw; v++) {
            const uint64_t at = model_img::kPrxbVertices + uint64_t{model_img::kPrxbVertexBytes} * v;
            float p[3], n[3];
            for (int c = 0; c < 3; c++) {
                w.mesh.f32(at + model_img::kPrxbPosition + 4 * c, p[c]);
                w.mesh.f32(at + model_img::kPrxbNormal + 4 * c, n[c]);
            }
            const size_t o = body.v + v;
            for (int c = 0; c < 3; c++) {
                // Brings the weapon from its own space to the hand's bind place, so that posing
                // can treat it like the body's vertices; normals are not shifted.
                vx.pos[3 * o + c] = p[0] * M[0][c] + p[1] * M[1][c] + p[2] * M[2][c] + T[c];
                vx.nrm[3 * o + c] = n[0] * M[0][c] + n[1] * M[1][c] + n[2] * M[2][c];
            }
            w.mesh.f32(at + model_img::kPrxbU, vx.uv[2 * o]);
            w.mesh.f32(at + model_img::kPrxbV, vx.uv[2 * o + 1]);
        }
        for (int c = 0; c < 3; c++) vx.pos[3 * (total - 1) + c] = T[c];
    }

    // The stance already places arms and weapon, so lowering and turning are for the default pose,
    // which also steps in when the stance fails.
    const bool stance = (env_set("MK_FIGSTANCE") || slot_forced()) &&
                        pose_stance(row.key, skel, k, body, w, nw, vx);
    if (!stance) {
        lower_arms(k, body, w, nw, vx);
        if (w.present && !env_set("MK_FIGWRAW")) turn_weapon(body.v, nw, row.bolt != 0, vx);
    }

    float (*pos)[3] = vx.p();
    float (*nrm)[3] = vx.n();
    float xmin = 0, xmax = 0, zmin = 0, zmax = 0;
    // Stops before the last vertex: the weapon's origin is not drawn and must not stretch the
    // bounds.
    for (size_t v = 0; v + 1 < total; v++) {
        // Normals turn with the positions because the light's direction is fixed to the view.
        for (float (*a)[3] : {pos, nrm}) {
            const float x = a[v][0], y = a[v][1];
            a[v][0] = kViewCos * x - kViewSin * y;
            a[v][1] = kViewSin * x + kViewCos * y;
        }
        if (v == 0 || pos[v][0] < xmin) xmin = pos[v][0];
        if (v == 0 || pos[v][0] > xmax) xmax = pos[v][0];
        if (v == 0 || pos[v][2] < zmin) zmin = pos[v][2];
        if (v == 0 || pos[v][2] > zmax) zmax = pos[v][2];
    }
    // The smaller scale makes the figure fit both ways: 2 units tall and 1 wide gives 124 and 118,
    // so 118 is used and the height takes 236 pixels.
    const float tall = 248.0f / (zmax - zmin), wide = 118.0f / (xmax - xmin);
    // Starts far behind the figure, so the first pixel drawn at a place passes the depth test.
    // Body and weapon share this buffer and hide each other correctly.
    std::vector<float> depth(size_t{kFigureWidth} * kFigureHeight, -1e9f);
    const strip_target target{xmin,  xmax,         zmin,          tall < wide ? tall : wide,
                              {0.453413457f, -0.654930532f, 0.604551315f},
                              kFigureWidth,  kFigureHeight, colour.get(), depth.data()};
    std::vector<uint16_t> strip(body.i);
    for (uint32_t i = 0; i < body.i; i++) model.u16(body.indices + 2 * uint64_t{i}, strip[i]);
    fig_strip(target, strip.data(), body.i, 0, body.v, pos, nrm, vx.t(), texture.get(), tw, th);
    if (w.present) {
        strip.assign(w.shape.strip_count, 0);
        for (uint32_t i = 0; i < w.shape.strip_count; i++) w.mesh.u16(w.shape.strip_at + 2 * uint64_t{i}, strip[i]);
        // The weapon's indices start at 0 again, so its vertices are reached through body.v as
        // base with nw as limit.
        fig_strip(target, strip.data(), w.shape.strip_count, body.v, nw, pos, nrm, vx.t(), w.texture.get(), w.tw,
                  w.th);
    }
    mk_dbg("[HEROES] %s: his figure for the upgrades, %u vertices of weapon on bone %d\n", row.key,
           static_cast<unsigned>(nw), log_bone);
    return colour.release();
}
