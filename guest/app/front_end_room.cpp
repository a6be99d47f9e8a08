// The front-end room: set-up of its places, the key lookup and the queries
// and actions the screens and the modifications drive places with, the
// per-frame update of each shown place (culled against the view, its
// animation stepped, its weapon objects moved) and the idle animations.
// Methods on the room in ecx, callee-popped.
#include <cstdint>

#include "guest/app/front_end_room.h"
#include "guest/scene/view_math.h"
#include "guest/text/float_to_int.h"
#include "runtime/vavodo.h"

using app::FrontEndRoom;
using app::FrontEndView;
using app::RoomItem;
using app::RoomModel;

namespace {

constexpr uint32_t kOne = 0x3F800000;       // 1.0f, an immediate of the guest code
constexpr uint32_t kHalf = 0x3F000000;      // 0.5f
constexpr uint32_t kDefaultValue = 0x0018AC38;  // f32: the place value of a missing item
constexpr uint32_t kStepScale = 0x00172554;     // f32: dt to animation ticks
constexpr uint32_t kValueA = 0x001B165C, kValueB = 0x001B1660, kValueC = 0x00174F48;

// The item the room's key names (through the lookup), or 0.
uint32_t find(uint32_t room, uint32_t key, uint32_t ra) {
    g_ecx = room;
    vavodo_call_args(sub_000CA290, ra, {key});
    return g_eax;
}

void put_vec4(uint32_t at, uint32_t x, uint32_t y, uint32_t z, uint32_t w) {
    wr32(at, x);
    wr32(at + 4, y);
    wr32(at + 8, z);
    wr32(at + 12, w);
}

// The place's animated model, or 0 (no place or no model).
uint32_t model_of(uint32_t room, uint32_t key, uint32_t ra) {
    const uint32_t item = find(room, key, ra);
    return item == 0 ? 0 : rd32(item + RoomItem::kModel);
}

}  // namespace

// (key): the first item carrying key, for keys in 0 .. count - 1; eax the
// item or 0. Pops 4.
void sub_000CA290() {
    const uint32_t room = g_ecx;
    const int32_t key = static_cast<int32_t>(vavodo_arg(0));
    const int32_t count = static_cast<int32_t>(rd32(room + FrontEndRoom::kCount));
    const uint32_t items = rd32(room + FrontEndRoom::kItems);
    uint32_t found = 0;
    if (key >= 0 && key < count && items != 0) {
        for (int32_t n = 0; n < count; n++) {
            const uint32_t item = RoomItem::at(items, static_cast<uint32_t>(n));
            if (static_cast<int32_t>(rd32(item + RoomItem::kKey)) == key) {
                found = item;
                break;
            }
        }
    }
    g_eax = found;
    vavodo_ret(4);
}

// (dt, key, flags): a shown place inside the view's volume gets its
// animation stepped, its world matrix updated and its weapon objects moved.
// Pops 12.
void sub_000CA2E0() {
    const uint32_t room = g_ecx, dt_bits = vavodo_arg(0), key = vavodo_arg(1), flags = vavodo_arg(2);
    const double dt = vavodo_argf(0);
    const uint32_t item = find(room, key, 0x000CA2E1);
    if (item == 0 || rd8(item + RoomItem::kShown) == 0) {
        vavodo_ret(12);
        return;
    }
    const uint32_t mark = g_esp;
    const uint32_t lo = vavodo_locals(36, 4), hi = lo + 16, outcode = lo + 32;
    g_ecx = item;
    vavodo_call_args(sub_000262B0, 0x000CA2E2, {lo, hi, 0});
    g_ecx = rd32(room + FrontEndRoom::kView) + FrontEndView::kCullVolume;
    vavodo_call_args(sub_000F79C0, 0x000CA2E3, {lo, hi, outcode});
    vavodo_locals_release(mark);
    if (g_eax == 0) {
        vavodo_ret(12);
        return;
    }
    vavodo_call_cdecl(sub_0001FD70, 0x000CA2E4, {vavodo_bits(vavodo_f32(dt * rdf(kStepScale)))});
    const uint32_t ticks = g_eax;
    g_ecx = item;
    vavodo_call_args(sub_00026AE0, 0x000CA2E5, {ticks});
    g_ecx = item;
    vavodo_call_args(sub_00026C20, 0x000CA2E6, {rd32(item + RoomItem::kUpdateFlags) | flags, 0});
    if (static_cast<int32_t>(rd32(item + RoomItem::kAttachmentCount)) > 0) {
        const uint32_t n = static_cast<uint32_t>(text::guest_to_int(dt, 0x000CA2E7));
        for (uint32_t i = 0; static_cast<int32_t>(i) < static_cast<int32_t>(rd32(item + RoomItem::kAttachmentCount));
             i++) {
            if (i >= RoomItem::kAttachments) {
                // Only the weapon attach adds entries, one per attachment word;
                // a larger count would take the key for an object.
                VAVODO_LOG_ONCE("[ROOM] place %08X: %d attachments, only its 2 weapon objects moved\n", item,
                                static_cast<int32_t>(rd32(item + RoomItem::kAttachmentCount)));
                break;
            }
            const uint32_t object = rd32(item + RoomItem::kFirstAttachment + 4 * i);
            vavodo_vcall_args(object, 0x04, 0x000CA2E8, {dt_bits});
            vavodo_vcall_args(object, 0x0C, 0x000CA2E9, {n, 1, 1});
        }
    }
    vavodo_ret(12);
}

// (dt, flags): every place with a key updated, in order. Pops 8.
void sub_000CA3D0() {
    const uint32_t room = g_ecx, dt = vavodo_arg(0), flags = vavodo_arg(1);
    const uint32_t items = rd32(room + FrontEndRoom::kItems);
    // A room whose place allocation failed has no places to walk.
    for (int32_t n = 0; items != 0 && n < static_cast<int32_t>(rd32(room + FrontEndRoom::kCount)); n++) {
        const uint32_t key = rd32(RoomItem::at(items, static_cast<uint32_t>(n)) + RoomItem::kKey);
        if (key == 0xFFFFFFFFu) continue;
        g_ecx = room;
        vavodo_call_args(sub_000CA2E0, 0x000CA3D1, {dt, key, flags});
    }
    vavodo_ret(8);
}

// (key, byte): the place's shown byte; eax the item or 0. Pops 8.
void sub_000CA430() {
    const uint32_t item = find(g_ecx, vavodo_arg(0), 0x000CA431);
    if (item != 0) wr8(item + RoomItem::kShown, static_cast<uint8_t>(vavodo_arg(1)));
    g_eax = item;
    vavodo_ret(8);
}

// (key): the place value on the x87 stack, the image's default without a
// place. Pops 4.
void sub_000CA460() {
    const uint32_t item = find(g_ecx, vavodo_arg(0), 0x000CA461);
    vavodo_fpush(rdf(item != 0 ? item + RoomItem::kPlaceValue : kDefaultValue));
    vavodo_ret(4);
}

// (out, key): the place vector, (0, 0, 0, 1) without a place; eax = out.
// Pops 8.
void sub_000CA670() {
    const uint32_t out = vavodo_arg(0);
    const uint32_t item = find(g_ecx, vavodo_arg(1), 0x000CA671);
    if (item != 0) {
        guest_copy_words(out, item + RoomItem::kPlaceVector, 4);
    } else {
        put_vec4(out, 0, 0, 0, kOne);
    }
    g_eax = out;
    vavodo_ret(8);
}

// (view, count): the scene, the room's fields, count places from the game
// pool reset as free places, and the room's two lights; eax = 1. Pops 8.
void sub_000CA6D0_gen() {
    const uint32_t room = g_ecx, view = vavodo_arg(0), count = vavodo_arg(1);
    vavodo_call(sub_000522C0, 0x000CA6D1);
    vavodo_call_cdecl(sub_000506A0, 0x000CA6D2, {1});
    wr32(room + FrontEndRoom::kView, view);
    wr32(room + FrontEndRoom::kCount, count);
    wr8(room + FrontEndRoom::kReady, 1);
    vavodo_call_cdecl(sub_000E6B50, 0x000CA6D3, {count * RoomItem::kBytes});
    const uint32_t block = g_eax;
    const uint32_t mark = g_esp;
    const uint32_t identity = vavodo_locals(64 + 16 + 2 * 0x38, 16);
    const uint32_t origin = identity + 64, light = origin + 16;
    if (block == 0) {
        wr32(room + FrontEndRoom::kItems, 0);
    } else {
        g_ecx = block;
        vavodo_call(sub_00026A30, 0x000CA6D4);
        wr32(room + FrontEndRoom::kItems, block);
        for (int32_t n = 0; n < static_cast<int32_t>(count); n++) {
            const uint32_t item = RoomItem::at(block, static_cast<uint32_t>(n));
            wr8(item + RoomItem::kArmed, 0);
            wr8(item + RoomItem::kShown, 1);
            wr32(item + RoomItem::kKey, 0xFFFFFFFF);
            wr32(item + RoomItem::kFirstAttachment, 0);
            wr32(item + RoomItem::kSecondAttachment, 0);
            wr32(item + RoomItem::kUpdateFlags, 2);
            put_vec4(item + RoomItem::kPlaceVector, 0, 0, 0, kOne);
            wr32(item + RoomItem::kPlaceValue, kOne);
            scene::set_identity(identity);
            g_ecx = item;
            vavodo_call_args(sub_00025E10, 0x000CA6D5, {identity});
            g_ecx = item;
            vavodo_call_args(sub_00025E50, 0x000CA6D6, {0});
            g_ecx = item;
            vavodo_call_args(sub_00025DC0, 0x000CA6D7, {0, 0, 0});
            put_vec4(origin, 0, 0, 0, kOne);
            g_ecx = item;
            vavodo_call_args(sub_00025E60, 0x000CA6D8, {origin});
            wr8(item + RoomItem::kNodeFlag, 0);
            wr32(item + RoomItem::kAttachmentCount, 0);
        }
    }
    // The light records' other words are left 0.
    for (uint32_t o = 0; o < 0x38; o += 4) wr32(light + o, 0);
    wr32(light, 2);
    for (uint32_t w = 9; w < 12; w++) wr32(light + 4 * w, kHalf);
    vavodo_call_cdecl(sub_00022B90, 0x000CA6D9, {light});
    const uint32_t second = light + 0x38;
    for (uint32_t o = 0; o < 0x38; o += 4) wr32(second + o, 0);
    wr32(second, 1);
    put_vec4(second + 4, 0xC2C80000 /* -100 */, 0, 0x42480000 /* 50 */, kOne);
    for (uint32_t w = 9; w < 12; w++) wr32(second + 4 * w, kOne);
    vavodo_call_cdecl(sub_00023220, 0x000CA6DA, {second});
    vavodo_locals_release(mark);
    g_eax = 1;
    vavodo_ret(8);
}

// (dt, flags): the view prepared, every place updated, the scene drawn
// through the view. Pops 8.
void sub_000CA930() {
    const uint32_t room = g_ecx, dt = vavodo_arg(0), flags = vavodo_arg(1);
    const uint32_t view = rd32(room + FrontEndRoom::kView);
    g_ecx = view;
    vavodo_call(sub_0004F310, 0x000CA931);
    g_ecx = room;
    vavodo_call_args(sub_000CA3D0, 0x000CA932, {dt, flags});
    vavodo_call_cdecl(sub_000522E0, 0x000CA933, {rd32(room + FrontEndRoom::kView)});
    vavodo_ret(8);
}

// (key, animation, a, b): the animation started on the place's model; al
// the model call's answer, 0 without a place. Pops 16.
void sub_000CA960() {
    const uint32_t animation = vavodo_arg(1), a = vavodo_arg(2), b = vavodo_arg(3);
    const uint32_t item = find(g_ecx, vavodo_arg(0), 0x000CA961);
    if (item == 0) {
        g_eax = 0;
    } else {
        g_ecx = item;
        vavodo_call_args(sub_000259F0, 0x000CA962, {animation, 3, b, 0, kOne, a, 0});
    }
    vavodo_ret(16);
}

// (key): al 1 when the place's animation has played out, or when there is
// no place or no model. Pops 4.
void sub_000CA9A0() {
    const uint32_t model = model_of(g_ecx, vavodo_arg(0), 0x000CA9A1);
    g_eax = model == 0 || rd32(model + RoomModel::kFinished) == 1 ? 1 : 0;
    vavodo_ret(4);
}

// (key): eax the place's current animation, -1 without a place or model.
// Pops 4.
void sub_000CA9E0() {
    const uint32_t model = model_of(g_ecx, vavodo_arg(0), 0x000CA9E1);
    g_eax = model == 0 ? 0xFFFFFFFFu : rd32(model + RoomModel::kAnimation);
    vavodo_ret(4);
}

// (key, three floats): the place moved; eax 1, or 0 without a place.
// Pops 8.
void sub_000CAA10() {
    const uint32_t p = vavodo_arg(1);
    const uint32_t item = find(g_ecx, vavodo_arg(0), 0x000CAA11);
    if (item == 0) {
        g_eax = 0;
    } else {
        g_ecx = item;
        vavodo_call_args(sub_00025DC0, 0x000CAA12, {rd32(p), rd32(p + 4), rd32(p + 8)});
        g_eax = 1;
    }
    vavodo_ret(8);
}

// (out, key): the place's transform step into out with w = 1, (0, 0, 0, 1)
// without a place; eax = out. Pops 8.
void sub_000CAA50() {
    const uint32_t out = vavodo_arg(0);
    const uint32_t item = find(g_ecx, vavodo_arg(1), 0x000CAA51);
    if (item == 0) {
        put_vec4(out, 0, 0, 0, kOne);
    } else {
        g_ecx = item;
        vavodo_call_args(sub_00025A80, 0x000CAA52, {out, out + 4, out + 8});
        wr32(out + 12, kOne);
    }
    g_eax = out;
    vavodo_ret(8);
}

// (key, f): the model's opacity f and the place value
// A + (B - A) (f - C) (B / (B - C)). Pops 8.
void sub_000CAAD0() {
    const uint32_t f_bits = vavodo_arg(1);
    const double f = vavodo_argf(1);
    const uint32_t item = find(g_ecx, vavodo_arg(0), 0x000CAAD1);
    if (item != 0) {
        g_ecx = item;
        vavodo_call_args(sub_000264E0, 0x000CAAD2, {f_bits});
        const double a = rdf(kValueA), b = rdf(kValueB), c = rdf(kValueC);
        wrf(item + RoomItem::kPlaceValue, vavodo_f32(a + (b - a) * (f - c) * (b / (b - c))));
    }
    vavodo_ret(8);
}

// The idle animations of the places keyed 0 to 3 (160 for key 2, 34 for
// the others), read from the room's own address; eax = count.
void sub_000CAB50() {
    const uint32_t items = rd32(FrontEndRoom::kAddress + FrontEndRoom::kItems);
    const int32_t count = static_cast<int32_t>(rd32(FrontEndRoom::kAddress + FrontEndRoom::kCount));
    for (int32_t k = 0; items != 0 && k < 4 && count > k; k++) {
        // The search stops at the room's count: a key no place carries plays
        // nothing (it would read past the places).
        for (int32_t n = 0; n < count; n++) {
            const uint32_t item = RoomItem::at(items, static_cast<uint32_t>(n));
            if (static_cast<int32_t>(rd32(item + RoomItem::kKey)) != k) continue;
            g_ecx = item;
            vavodo_call_args(sub_000259F0, 0x000CAB51, {k == 2 ? 160u : 34u, 3, 0, 0, kOne, 1, 0});
            break;
        }
    }
    g_eax = static_cast<uint32_t>(count);
    vavodo_ret();
}
