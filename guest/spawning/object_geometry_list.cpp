// The object geometry list's two drivers: registering a shape object (a
// record from the free list, its world record and area state, its geometry)
// and rebuilding the geometry of an object already listed.
#include "guest/spawning/object_geometry.h"

#include "guest/app/counted_list.h"
#include "guest/spawning/game_object.h"
#include "runtime/vavodo.h"

using namespace object_geometry;

namespace {
bool has_shape(uint32_t object) {
    return (rd32(object + game_object::kClassFlags) & game_object::class_flag::kShape) != 0;
}
}  // namespace

// (object), caller pops: a record for the object while the list has room;
// with a shape, its world record, area state and geometry.
void sub_00096100() {
    const uint32_t object = vavodo_arg(0);
    if (static_cast<int32_t>(rd32(kList + app::CountedList::kCount)) > static_cast<int32_t>(kRecords) - 1) {
        vavodo_ret();
        return;
    }
    g_ecx = kFree;
    vavodo_call(sub_000D0990, 0x00096101);
    const uint32_t record = g_eax;
    // Only a storage that ran out of memory leaves the free list short.
    if (record != 0) {
        g_ecx = kList;
        vavodo_call_args(sub_000D09D0, 0x00096102, {record});
    }
    wr32(kRegistrations, rd32(kRegistrations) + 1);
    if (record == 0 || !has_shape(object)) {
        vavodo_ret();
        return;
    }
    vavodo_call_cdecl(sub_00042ED0, 0x00096103, {object});
    vavodo_call_cdecl(sub_000434B0, 0x00096104, {rd8(object + game_object::kArea)});
    vavodo_vcall_args(object, 0x38, 0x00096105, {g_eax});
    g_ecx = record;
    vavodo_call_args(sub_00094070, 0x00096106, {object});
    vavodo_ret();
}

// (object), caller pops: the first listed record of the object gets a new
// world record and its geometry again.
void sub_00096180() {
    const uint32_t object = vavodo_arg(0);
    uint32_t record = rd32(kListHead);
    while (record != 0 && rd32(record + kObject) != object) record = rd32(record + kNext);
    if (record == 0 || !has_shape(object)) {
        vavodo_ret();
        return;
    }
    vavodo_call_cdecl(sub_000430A0, 0x00096181, {object});
    vavodo_call_cdecl(sub_00042ED0, 0x00096182, {object});
    g_ecx = record;
    vavodo_call_args(sub_00094070, 0x00096183, {object});
    vavodo_ret();
}
