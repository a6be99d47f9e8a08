// The model node: the pose an owner's model is placed by (angles, heading,
// position, world matrix), its table of up to 32 attached objects, the
// broadcasts of the model's settings to them and the small accessors of the
// model the owner's code uses. Every routine is thiscall on the node.
#include "guest/anim/model_layout.h"
#include "guest/anim/resource_block.h"
#include "runtime/vavodo.h"

namespace {

namespace nd = anim::node;
namespace md = anim::model;
namespace at = anim::attachment;

constexpr uint32_t kOne = 0x3F800000;  // 1.0f, an immediate of the guest code

// Image constants.
constexpr uint32_t kUnit = 0x18AC38;           // upper end of the blend ratio
constexpr uint32_t kZero = 0x18AC58;           // lower end; the length of no root motion
constexpr uint32_t kUnsignedBias = 0x170628;   // added to a negative word converted as signed
constexpr uint32_t kPublishSwitch = 0x18D2BC;  // byte: publish at the next reset
constexpr uint32_t kPublishName = 0x17076C;
constexpr uint32_t kPublishValue = 0x20113C;

uint32_t model_of(uint32_t node) { return rd32(node + nd::kModel); }

void put_unit_vector(uint32_t p) {
    wr32(p, 0);
    wr32(p + 4, 0);
    wr32(p + 8, 0);
    wr32(p + 12, kOne);
}

// The index of an object's entry, or the count when it has none.
uint32_t find_entry(uint32_t node, uint32_t object) {
    const uint32_t count = rd32(node + nd::kAttachmentCount);
    for (uint32_t i = 0; i < count; i++)
        if (rd32(nd::attachment(node, i) + at::kObject) == object) return i;
    return count;
}

// Whether the table can take the object: not present and below 32 entries.
bool can_add(uint32_t node, uint32_t object) {
    const uint32_t count = rd32(node + nd::kAttachmentCount);
    return find_entry(node, object) == count && count != nd::kAttachmentSlots;
}

void append_entry(uint32_t node, uint32_t object, uint32_t id, uint16_t flag) {
    const uint32_t count = rd32(node + nd::kAttachmentCount);
    const uint32_t e = nd::attachment(node, count);
    wr32(e + at::kObject, object);
    wr16(e + at::kId, static_cast<uint16_t>(id));
    wr16(e + at::kFlag, flag);
    wr32(node + nd::kAttachmentCount, count + 1);
}

// Entry i <- the last entry, one entry fewer.
void remove_entry(uint32_t node, uint32_t i) {
    const uint32_t count = rd32(node + nd::kAttachmentCount) - 1;
    wr32(node + nd::kAttachmentCount, count);
    guest_copy_words(nd::attachment(node, i), nd::attachment(node, count), 2);
}

// Virtual slot `slot` (one argument) of every attached object in table
// order, the count read again after each call.
void broadcast(uint32_t node, uint32_t slot, uint32_t argument, uint32_t ra) {
    for (uint32_t i = 0; i < rd32(node + nd::kAttachmentCount); i++)
        vavodo_vcall_args(rd32(nd::attachment(node, i) + at::kObject), slot, ra, {argument});
}

// Part list n of the model's own set: its address, 0 when absent.
uint32_t part_list(uint32_t node, uint32_t n) { return anim::chunk_of(rd32(model_of(node) + md::kSet), n); }

// M <- R(angles) x Rz(heading), the node's rotation, over the matrix at m.
void node_rotation(uint32_t node, uint32_t m, uint32_t ra) {
    g_ecx = m;
    vavodo_call(sub_0001FED0, ra);
    g_ecx = m;
    vavodo_call_args(sub_00025800, ra + 1, {rd32(node + nd::kAngleX), rd32(node + nd::kAngleY), rd32(node + nd::kAngleZ)});
    g_ecx = m;
    vavodo_call_args(sub_00025800, ra + 2, {0, 0, rd32(node + nd::kHeading)});
}

// A 32-bit word as the guest converts it unsigned: signed, then the image's
// bias added when negative.
double unsigned_value(uint32_t word) {
    const double v = static_cast<int32_t>(word);
    return static_cast<int32_t>(word) < 0 ? v + rdf(kUnsignedBias) : v;
}

}  // namespace

// Reset: table, owner and pose cleared, world matrix the identity; the
// first reset after the switch is set publishes a value. eax = this.
void sub_00026A30() {
    const uint32_t node = g_ecx;
    for (uint32_t i = 0; i < nd::kAttachmentSlots; i++) {
        const uint32_t e = nd::attachment(node, i);
        wr32(e + at::kObject, 0);
        wr16(e + at::kId, 0);
        wr16(e + at::kFlag, 0);
    }
    wr32(node + nd::kAttachmentCount, 0);
    wr8(node + nd::kPlacing, 0);
    wr32(node + nd::kOwner, 0);
    for (uint32_t e = 0; e < 16; e++) wr32(node + nd::kWorld + 4 * e, e % 5 == 0 ? kOne : 0);
    wr32(node + nd::kHeading, 0);
    put_unit_vector(node + nd::kAngles);
    put_unit_vector(node + nd::kPosition);
    if (rd8(kPublishSwitch) != 0) {
        vavodo_call_cdecl(sub_000E4E00, 0x00026A31, {kPublishName, kPublishValue});
        wr8(kPublishSwitch, 0);
    }
    g_eax = node;
    vavodo_ret();
}

// Create the model (a1..a5 for its construction): al = 1, or eax = 0 with
// +0x4 = 0 when the pool is spent; the initialisation's answer is ignored.
void sub_00025980_gen() {
    const uint32_t node = g_ecx;
    const uint32_t a1 = vavodo_arg(0), a2 = vavodo_arg(1), a3 = vavodo_arg(2), a4 = vavodo_arg(3), a5 = vavodo_arg(4);
    vavodo_call_cdecl(sub_000E6B50, 0x00025981, {md::kBytes});
    const uint32_t block = g_eax;
    if (block == 0) {
        wr32(node + nd::kModel, 0);
        g_eax = 0;
        vavodo_ret(20);
        return;
    }
    g_ecx = block;
    vavodo_call_args(sub_0002B9A0, 0x00025982, {node, a1, a2, a3, a4, a5});
    wr32(node + nd::kModel, block);
    g_ecx = block;
    vavodo_call(sub_00028030, 0x00025983);
    g_eax = 1;
    vavodo_ret(20);
}

// (x, y, z): position <- (x, y, z, 1.0); a model's pending root motion cleared.
void sub_00025DC0() {
    const uint32_t node = g_ecx;
    wr32(node + nd::kPosition, vavodo_arg(0));
    wr32(node + nd::kPosition + 4, vavodo_arg(1));
    wr32(node + nd::kPosition + 8, vavodo_arg(2));
    wr32(node + nd::kPosition + 12, kOne);
    if (model_of(node)) put_unit_vector(model_of(node) + md::kRootMotion);
    vavodo_ret(12);
}

// (matrix): a model's pending root motion cleared; world matrix <- matrix.
void sub_00025E10_gen() {
    const uint32_t node = g_ecx, m = vavodo_arg(0);
    if (model_of(node)) put_unit_vector(model_of(node) + md::kRootMotion);
    guest_copy_words(node + nd::kWorld, m, 16);
    vavodo_ret(4);
}
void sub_00025E02() { vavodo_jump(sub_00025E10); }  // filler bytes fall into it

// (heading).
void sub_00025E50() {
    wr32(g_ecx + nd::kHeading, vavodo_arg(0));
    vavodo_ret(4);
}

// (angles): the three angles and the fourth word.
void sub_00025E60() {
    guest_copy_words(g_ecx + nd::kAngles, vavodo_arg(0), 4);
    vavodo_ret(4);
}

// Transform step (ox, oy, oz): the placement blend, then the model's
// pending root motion turned with the node and added to the position;
// the position's x, y, z written out.
void sub_00025A80() {
    const uint32_t node = g_ecx, ox = vavodo_arg(0), oy = vavodo_arg(1), oz = vavodo_arg(2);
    const uint32_t model = model_of(node);
    if (rd8(node + nd::kPlacing) != 0) {
        double t = unsigned_value(rd32(model + md::kBlendElapsed)) / unsigned_value(rd32(model + md::kBlendLength));
        const double upper = rdf(kUnit), lower = rdf(kZero);
        if (t > upper)
            t = upper;
        else if (t < lower)
            t = lower;
        for (uint32_t k = 0; k < 4; k++) {
            const double start = rdf(node + nd::kPlaceStart + 4 * k), target = rdf(node + nd::kPlaceTarget + 4 * k);
            wrf(node + nd::kPosition + 4 * k, vavodo_f32(start * (upper - t) + target * t));
        }
    }
    const uint32_t mark = g_esp;
    const uint32_t m = vavodo_locals(96, 16), d = m + 64, moved = m + 80;
    guest_copy_words(d, model + md::kRootMotion, 4);
    const double dx = rdf(d), dy = rdf(d + 4), dz = rdf(d + 8);
    if (std::sqrt(dx * dx + dy * dy + dz * dz) != rdf(kZero)) {
        put_unit_vector(model + md::kRootMotion);
        node_rotation(node, m, 0x00025A81);
        g_ecx = m;
        vavodo_call_args(sub_0001FF40, 0x00025A84, {rd32(node + nd::kPosition), rd32(node + nd::kPosition + 4),
                                                    rd32(node + nd::kPosition + 8)});
        vavodo_call_args(sub_000FF13D, 0x00025A85, {moved, d, m});
        guest_copy_words(node + nd::kPosition, moved, 3);
        wr32(node + nd::kPosition + 12, kOne);
    }
    vavodo_locals_release(mark);
    wr32(ox, rd32(node + nd::kPosition));
    wr32(oy, rd32(node + nd::kPosition + 4));
    wr32(oz, rd32(node + nd::kPosition + 8));
    vavodo_ret(12);
}

// World matrix update (flags, mode): the owner's matrix while it stands for
// the node's, else R(angles) x Rz(heading) x T(position after the transform
// step); then handed to the model's slot +0x20 (mode) or +0x1C; eax = its result.
void sub_00026C20_gen() {
    const uint32_t node = g_ecx, flags = vavodo_arg(0), mode = vavodo_arg(1) & 0xFF;
    const uint32_t world = node + nd::kWorld, owner = rd32(node + nd::kOwner);
    if (owner != 0 && rd32(owner + game_object::kHolder) != 0) {
        guest_copy_words(world, owner + game_object::kMatrix, 16);
    } else {
        node_rotation(node, world, 0x00026C21);
        const uint32_t mark = g_esp;
        const uint32_t p = vavodo_locals(12, 4);
        g_ecx = node;
        vavodo_call_args(sub_00025A80, 0x00026C24, {p, p + 4, p + 8});
        g_ecx = world;
        vavodo_call_args(sub_0001FF40, 0x00026C25, {rd32(p), rd32(p + 4), rd32(p + 8)});
        vavodo_locals_release(mark);
    }
    const uint32_t model = model_of(node);
    if (mode != 0)
        vavodo_vcall_args(model, md::kSlotDrawThird, 0x00026C26, {world});
    else
        vavodo_vcall_args(model, md::kSlotDraw, 0x00026C27, {flags, world, 0});
    vavodo_ret(8);
}

// (object, id): add an unflagged entry; al = 1, 0 when present or full.
void sub_00026140() {
    const uint32_t node = g_ecx, object = vavodo_arg(0), id = vavodo_arg(1);
    const bool add = can_add(node, object);
    if (add) append_entry(node, object, id, 0);
    g_eax = add ? 1 : 0;
    vavodo_ret(8);
}

// (object, n): add a flagged entry whose id is the first part of part list
// n (0xFFFF when absent); al = 1, 0 when present or full.
void sub_00027800() {
    const uint32_t node = g_ecx, object = vavodo_arg(0), n = vavodo_arg(1);
    if (!can_add(node, object)) {
        g_eax = 0;
        vavodo_ret(8);
        return;
    }
    const uint32_t count = rd32(node + nd::kAttachmentCount);
    const uint32_t e = nd::attachment(node, count);
    wr32(e + at::kObject, object);
    const uint32_t mark = g_esp;
    const uint32_t list_count = vavodo_locals(4, 4);
    g_ecx = model_of(node);
    vavodo_call_args(sub_000282E0, 0x00027801, {n, list_count});
    vavodo_locals_release(mark);
    wr16(e + at::kId, static_cast<uint16_t>(g_eax));
    wr16(e + at::kFlag, 1);
    wr32(node + nd::kAttachmentCount, count + 1);
    g_eax = 1;
    vavodo_ret(8);
}

// (object, n): add an unflagged entry on part list n's first part; al = 0
// when the list is absent.
void sub_000277A0() {
    const uint32_t node = g_ecx, object = vavodo_arg(0), list = part_list(node, vavodo_arg(1));
    const bool add = list != 0 && can_add(node, object);
    if (add) append_entry(node, object, rd32(list + anim::chunk::kData), 0);
    g_eax = add ? 1 : 0;
    vavodo_ret(8);
}

// (n): al = 1 when part list n exists.
void sub_000277E0() {
    g_eax = part_list(g_ecx, vavodo_arg(0)) != 0 ? 1 : 0;
    vavodo_ret(4);
}

// (n): eax = part list n's first part, -1 when absent.
void sub_00026290() {
    const uint32_t list = part_list(g_ecx, vavodo_arg(0));
    g_eax = list != 0 ? rd32(list + anim::chunk::kData) : 0xFFFFFFFF;
    vavodo_ret(4);
}

// (i): eax = entry i's address, unchecked.
void sub_000261B0() {
    g_eax = nd::attachment(g_ecx, vavodo_arg(0));
    vavodo_ret(4);
}

// (object): remove its entry, the last one moved into its place; eax = its
// former index, the count when absent.
void sub_000261C0() {
    const uint32_t node = g_ecx;
    const uint32_t i = find_entry(node, vavodo_arg(0));
    if (i != rd32(node + nd::kAttachmentCount)) remove_entry(node, i);
    g_eax = i;
    vavodo_ret(4);
}

// Remove every flagged entry; a slot filled from the end is examined again.
void sub_00026210() {
    const uint32_t node = g_ecx;
    for (uint32_t i = 0; i < rd32(node + nd::kAttachmentCount);) {
        if (rd16(nd::attachment(node, i) + at::kFlag) != 0)
            remove_entry(node, i);
        else
            i++;
    }
    vavodo_ret();
}

// (opacity): into the model, then to every attached object's slot +0x14.
void sub_000264E0_gen() {
    const uint32_t node = g_ecx, opacity = vavodo_arg(0);
    wr32(model_of(node) + md::kOpacity, opacity);
    broadcast(node, at::kSlotOpacity, opacity, 0x000264E1);
    vavodo_ret(4);
}

// (value): the model's half-size byte, then every attached object's slot +0x1C.
void sub_00026530() {
    const uint32_t node = g_ecx, value = vavodo_arg(0);
    wr8(model_of(node) + md::kHalfSize, static_cast<uint8_t>(value));
    broadcast(node, at::kSlotHalfSize, value, 0x00026531);
    vavodo_ret(4);
}

// (colour): smoothed into a model, then every attached object's slot +0x44
// gets the model's colour.
void sub_00026580_gen() {
    const uint32_t node = g_ecx, colour = vavodo_arg(0);
    const uint32_t model = model_of(node);
    if (model != 0) {
        g_ecx = model;
        vavodo_call_args(sub_00028E20, 0x00026581, {colour});
    }
    broadcast(node, at::kSlotColour, model + md::kColour, 0x00026582);
    vavodo_ret(4);
}

// (set): the model's override animation set.
void sub_000263E0() {
    wr32(model_of(g_ecx) + md::kOverrideSet, vavodo_arg(0));
    vavodo_ret(4);
}

// Time left in the model's current animation: continues in the model's query.
void sub_00026270() {
    g_ecx = model_of(g_ecx);
    vavodo_jump(sub_0002AEB0);
}

// eax = the length of the model's current animation, -1 when none.
void sub_00026280() {
    const uint32_t model = model_of(g_ecx);
    g_eax = static_cast<uint32_t>(
        anim::animation_length(model, rd32(anim::current_layer(model) + anim::layer::kAnimation)));
    vavodo_ret();
}

// (i): al = 1 when the model's set has animation i.
void sub_000259D5() {
    g_eax = anim::has_animation(rd32(model_of(g_ecx) + md::kSet), vavodo_arg(0)) ? 1 : 0;
    vavodo_ret(4);
}

// eax = the model's animation set.
void sub_00026640() {
    g_eax = rd32(model_of(g_ecx) + md::kSet);
    vavodo_ret();
}

// (i): eax = pose record i, unchecked.
void sub_00026650() {
    g_eax = rd32(model_of(g_ecx) + md::kPoseRecords) + md::kPoseRecordBytes * vavodo_arg(0);
    vavodo_ret(4);
}

// (i): eax = the second matrix of pose record i.
void sub_00026660() {
    g_eax = rd32(model_of(g_ecx) + md::kPoseRecords) + md::kPoseRecordBytes * vavodo_arg(0) + anim::matrix44::kBytes;
    vavodo_ret(4);
}

// Pushes the model's root motion scale.
void sub_00026680() {
    vavodo_fpush(rdf(model_of(g_ecx) + md::kRootScale));
    vavodo_ret();
}

// (value): the model's root motion scale.
void sub_00026690() {
    wr32(model_of(g_ecx) + md::kRootScale, vavodo_arg(0));
    vavodo_ret(4);
}

// Pushes the image's unit; this is not read.
void sub_00026570() {
    vavodo_fpush(rdf(kUnit));
    vavodo_ret();
}
