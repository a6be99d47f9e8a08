// Loading the front-end room: a request collects one object's resources
// as they arrive, takes its kind from the first typed one, and once the
// kind's resources are all there makes the object: a character in the next
// free place, a weapon object attached to the last character, or a
// stand-alone weapon object in the table of 16. Methods in ecx,
// callee-popped.
#include <cstdint>

#include "guest/app/front_end_room.h"
#include "runtime/vavodo.h"

using app::FrontEndRoom;
using app::LoadRequest;
using app::LoadStatus;
using app::ObjectTable;
using app::RoomItem;
using app::RoomWeapon;

namespace {

constexpr uint32_t kNone = 0xFFFFFFFF;

struct TypeRule {
    uint32_t type, field;
    int32_t kind;    // the kind it starts, -1 none
    bool minus_four;  // stored minus 4 (0 stays 0)
};
constexpr TypeRule kTypes[] = {
    {1050, LoadRequest::kResource1, 0, false}, {1100, LoadRequest::kResource2, 0, false},
    {1150, LoadRequest::kResource3, 0, true},  {1151, LoadRequest::kResource4, -1, true},
    {1200, LoadRequest::kResource1, 1, false}, {1250, LoadRequest::kResource3, 1, true},
    {1300, LoadRequest::kResource1, 2, false}, {1350, LoadRequest::kResource3, 2, true},
};

const TypeRule* rule_for(uint32_t type) {
    for (const TypeRule& r : kTypes)
        if (r.type == type) return &r;
    return nullptr;
}

// An unknown kind taken from the type; true when the type names one.
void take_kind(uint32_t request, uint32_t type) {
    if (static_cast<int32_t>(rd32(request + LoadRequest::kKind)) != -1) return;
    const TypeRule* r = rule_for(type);
    if (r != nullptr && r->kind >= 0) wr32(request + LoadRequest::kKind, static_cast<uint32_t>(r->kind));
}

// Fills a weapon object's resource words, marks it loaded and runs its
// load slot.
void load_weapon(uint32_t object, uint32_t first, uint32_t second, uint32_t ra) {
    wr32(object + RoomWeapon::kSecondResource, second);
    wr32(object + RoomWeapon::kFirstResource, first);
    wr32(object + RoomWeapon::kState, RoomWeapon::kLoadedState);
    vavodo_vcall(object, 0x00, ra);
}

// A weapon object constructed in a block from the game pool, or 0.
uint32_t new_weapon(uint32_t ra) {
    vavodo_call_cdecl(sub_000E6B50, ra, {RoomWeapon::kBytes});
    const uint32_t block = g_eax;
    if (block == 0) return 0;
    g_ecx = block;
    vavodo_call(sub_0008FD80, ra + 1);
    return block;
}

}  // namespace

// (r1, r2, r3, r4): a character model in the first free place; eax its key
// (the place's index), or -1 with no free place or when the model was not
// made. Pops 16.
void sub_000CA490_gen() {
    const uint32_t room = g_ecx, r1 = vavodo_arg(0), r2 = vavodo_arg(1), r3 = vavodo_arg(2), r4 = vavodo_arg(3);
    const uint32_t items = rd32(room + FrontEndRoom::kItems);
    const int32_t count = static_cast<int32_t>(rd32(room + FrontEndRoom::kCount));
    uint32_t result = kNone;
    for (int32_t n = 0; items != 0 && n < count; n++) {
        const uint32_t item = RoomItem::at(items, static_cast<uint32_t>(n));
        if (rd32(item + RoomItem::kKey) != kNone) continue;
        g_ecx = item;
        vavodo_call_args(sub_00025980, 0x000CA491, {r1, r2, r3 != 0 ? r3 + 4 : 0, r4 != 0 ? r4 + 4 : 0, 0});
        if ((g_eax & 0xFF) != 0) {
            wr8(item + RoomItem::kShown, 1);
            wr32(item + RoomItem::kKey, static_cast<uint32_t>(n));
            wr32(item + RoomItem::kPlaceVector, 0xBF800000);      // -1.0
            wr32(item + RoomItem::kPlaceVector + 4, 0);
            wr32(item + RoomItem::kPlaceVector + 8, 0x3F000000);  // 0.5
            wr32(item + RoomItem::kPlaceVector + 12, 0x3F800000);
            result = static_cast<uint32_t>(n);
        }
        break;
    }
    g_eax = result;
    vavodo_ret(16);
}

// (key, r1, r2): a weapon object for the place's first free attachment
// word (the second one reused once both are taken), registered at
// attachment point 0, or 1 once an entry of the place names point 0's id;
// eax = key, or -1 without the place. Pops 12.
void sub_000CA540() {
    const uint32_t key = vavodo_arg(0), r1 = vavodo_arg(1), r2 = vavodo_arg(2);
    vavodo_call_args(sub_000CA290, 0x000CA541, {key});
    const uint32_t item = g_eax;
    if (item == 0) {
        g_eax = kNone;
        vavodo_ret(12);
        return;
    }
    uint32_t object = rd32(item + RoomItem::kFirstAttachment);
    uint32_t word = 0;
    if (object == 0) {
        word = item + RoomItem::kFirstAttachment;
    } else if (rd32(item + RoomItem::kSecondAttachment) == 0) {
        word = item + RoomItem::kSecondAttachment;
    } else {
        object = rd32(item + RoomItem::kSecondAttachment);
    }
    if (word != 0) {
        object = new_weapon(0x000CA542);
        if (object == 0) {
            // Nothing to attach: the place keeps what it has.
            VAVODO_LOG_ONCE("[ROOM] no memory for a weapon object at place %d\n", static_cast<int32_t>(key));
            g_eax = kNone;
            vavodo_ret(12);
            return;
        }
        wr32(word, object);
    }
    wr8(item + RoomItem::kArmed, 1);
    load_weapon(object, r1, r2, 0x000CA544);

    uint32_t point = 0;
    for (int32_t i = 0; point == 0 && i < static_cast<int32_t>(rd32(item + RoomItem::kAttachmentCount)); i++) {
        g_ecx = item;
        vavodo_call_args(sub_000261B0, 0x000CA545, {static_cast<uint32_t>(i)});
        const uint32_t entry = g_eax;
        g_ecx = item;
        vavodo_call_args(sub_00026290, 0x000CA546, {0});
        if (g_eax == static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(rd16(entry + 4))))) point = 1;
    }
    g_ecx = item;
    vavodo_call_args(sub_00027800, 0x000CA547, {object, point});
    g_eax = key;
    vavodo_ret(12);
}

// (type, other request): when the other request's kind is unknown, this
// request's kind from the type; eax the type, else the other request.
// Pops 8.
void sub_000CACA0() {
    const uint32_t request = g_ecx, type = vavodo_arg(0), other = vavodo_arg(1);
    if (static_cast<int32_t>(rd32(other + LoadRequest::kKind)) == -1) {
        const TypeRule* r = rule_for(type);
        if (r != nullptr && r->kind >= 0) wr32(request + LoadRequest::kKind, static_cast<uint32_t>(r->kind));
        g_eax = type;
    } else {
        g_eax = other;
    }
    vavodo_ret(8);
}

// (request): the complete request's object made, then the request cleared
// (its last character kept); eax the key or slot, or -1. Pops 4.
void sub_000CAD00() {
    const uint32_t self = g_ecx, request = vavodo_arg(0);
    const uint32_t r1 = rd32(request + LoadRequest::kResource1), r2 = rd32(request + LoadRequest::kResource2);
    const uint32_t r3 = rd32(request + LoadRequest::kResource3), r4 = rd32(request + LoadRequest::kResource4);
    uint32_t result = kNone;
    switch (static_cast<int32_t>(rd32(request + LoadRequest::kKind))) {
    case 2:
        g_ecx = ObjectTable::kAddress;
        vavodo_call_args(sub_000CB930, 0x000CAD01, {r1, r3});
        result = g_eax;
        break;
    case 1:
        if (rd32(self + LoadRequest::kLastCharacter) != kNone) {
            g_ecx = FrontEndRoom::kAddress;
            vavodo_call_args(sub_000CA540, 0x000CAD02, {rd32(self + LoadRequest::kLastCharacter), r1, r3});
            result = g_eax;
        }
        break;
    case 0:
        g_ecx = FrontEndRoom::kAddress;
        vavodo_call_args(sub_000CA490, 0x000CAD03, {r2, r1, r3, r4});
        result = g_eax;
        wr32(self + LoadRequest::kLastCharacter, result);
        break;
    default:
        break;
    }
    for (uint32_t o = LoadRequest::kKind; o <= LoadRequest::kResource4; o += 4) wr32(request + o, 0);
    wr32(request + LoadRequest::kKind, kNone);
    g_eax = result;
    vavodo_ret(4);
}

// (type, -, resource, status): one resource stored by its type; eax 0
// while the request is incomplete, -1 while its kind is unknown or when
// the object was not made, else the key or slot made (status filled).
// Pops 16.
void sub_000CAD90() {
    const uint32_t request = g_ecx, type = vavodo_arg(0), resource = vavodo_arg(2), status = vavodo_arg(3);
    wr8(status + LoadStatus::kDone, 0);
    wr32(status + LoadStatus::kKind, kNone);
    wr32(status + LoadStatus::kResult, kNone);
    take_kind(request, type);
    if (const TypeRule* r = rule_for(type)) {
        wr32(request + r->field, r->minus_four && resource != 0 ? resource - 4 : resource);
    }
    const int32_t kind = static_cast<int32_t>(rd32(request + LoadRequest::kKind));
    const auto has = [request](uint32_t field) { return rd32(request + field) != 0; };
    if (kind == -1) {
        g_eax = kNone;
        vavodo_ret(16);
        return;
    }
    const bool complete = kind == 0 ? has(LoadRequest::kResource2) && has(LoadRequest::kResource1) &&
                                          has(LoadRequest::kResource3) && has(LoadRequest::kResource4)
                          : kind == 1 || kind == 2 ? has(LoadRequest::kResource1) && has(LoadRequest::kResource3)
                                                   : true;
    if (!complete) {
        g_eax = 0;
        vavodo_ret(16);
        return;
    }
    g_ecx = request;
    vavodo_call_args(sub_000CAD00, 0x000CAD91, {request});
    const uint32_t result = g_eax;
    if (result != kNone) {
        wr8(status + LoadStatus::kDone, 1);
        wr32(status + LoadStatus::kKind, rd32(request + LoadRequest::kKind));
        wr32(status + LoadStatus::kResult, result);
    }
    g_eax = result;
    vavodo_ret(16);
}

// (r1, r2): a weapon object in the first free of the 16 slots; eax the
// slot, or -1 when all are used or the pool is spent. Pops 8.
void sub_000CB930() {
    const uint32_t table = g_ecx, r1 = vavodo_arg(0), r2 = vavodo_arg(1);
    uint32_t result = kNone;
    for (uint32_t k = 0; k < ObjectTable::kCount; k++) {
        const uint32_t slot = table + ObjectTable::kSlots + 4 * k;
        if (rd32(slot) != 0) continue;
        const uint32_t object = new_weapon(0x000CB931);
        if (object != 0) {
            wr32(slot, object);
            load_weapon(object, r1, r2, 0x000CB933);
            result = k;
        }
        break;
    }
    g_eax = result;
    vavodo_ret(8);
}
