// Fuzz target of the front end's readers of the game's data. The first byte
// picks the reader the rest of the input feeds:
//  - the level map and the character select (the pointer on screen 1): the
//    game's place, path and box tables and the frame's items as planted,
//    then the pointer's steps over them through the map and select rules.
//    Every place answer lies in -1 to 27, every route's first step leads
//    along a path of the table to another place, the map cursor's place is
//    only ever written with a place of 0 to 27, and nothing is read outside
//    mapped memory (the name texts may lie at the end of guest RAM or
//    outside it).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "front_end_seeds.h"
#include "guest_fuzz.h"
#include "mods/fixes/hero_state.h"
#include "mods/menus/front_end.h"
#include "mods/menus/pointer.h"
#include "mods/menus/pointer_map.h"
#include "runtime/env.h"
#include "runtime/guest_memory.h"
#include "support/fake_fn.h"

namespace {

void check(bool ok) {
    if (!ok) abort();
}

constexpr uint32_t kPlaceTable = 0x001A4344, kPathTable = 0x001A4114, kBoxElements = 0x00429B20;
constexpr uint32_t kScreenId = 0x004AD050, kMapPlace = 0x004AD068;
constexpr uint32_t kItems = 0x00310000, kNames = 0x00320000;

// The input's bytes from `at` (zero past its end).
struct Bytes {
    const uint8_t* data;
    size_t size;
    uint32_t u8(size_t at) const { return at < size ? data[at] : 0; }
    uint32_t u16(size_t at) const { return u8(at) | u8(at + 1) << 8; }
    uint32_t u32(size_t at) const { return u16(at) | u16(at + 2) << 16; }
};

void map_and_select(const Bytes& in) {
    using namespace vavodo_fuzz;
    using app::MenuElement;
    vavodo_test::FakeFn show(0x00076440, 0), sound(0x000C3640, 0);
    sound.args(6);
    front_end_reset_for_tests();
    size_t at = 0;
    for (uint32_t k = 0; k < kFrontEndPlaces; k += 4) wr32(kPlaceTable + k, in.u32(at + k));
    at += kFrontEndPlaces;
    for (uint32_t k = 0; k < kFrontEndPaths; k += 4) wr32(kPathTable + k, in.u32(at + k));
    at += kFrontEndPaths;
    for (uint32_t b = 0; b < kFrontEndBoxes; b++)
        for (uint32_t k = 0; k < 16; k += 4) wr32(kBoxElements + MenuElement::kBytes * b + MenuElement::kX + k, in.u32(at + 16 * b + k));
    at += 16 * kFrontEndBoxes;
    wr32(kMapPlace, in.u32(at));
    s_cursor = static_cast<int>(in.u8(at + 4) % 24) - 1;
    mk_setenv("MK_MAP_SMALLEST", in.u8(at + 5) & 1 ? "1" : nullptr);
    mk_setenv("MK_NOMAPLOG", "1");
    mk_env_reset_for_tests();
    wr32(kScreenId, 1);
    // The frame's items; their texts at the end of guest RAM, outside it,
    // or planted.
    const uint32_t texts[] = {0, kNames, 0x03FFFFFE, 0x04000000, 0x87FFFFFE, 0xFFFFFFFF, 0xFFFE};
    const uint32_t count = in.u8(at + 6) % 49;
    at += 7;
    const int b = front_end::s_cur ^ 1;
    front_end::s_nel[b] = 0;
    for (uint32_t i = 0; i < count; i++, at += kFrontEndItemBytes) {
        const uint32_t e = kItems + MenuElement::kBytes * i, flags = in.u8(at);
        wr32(e + MenuElement::kColour, 0xFFFFFFFF);
        wr32(e + MenuElement::kX, static_cast<uint32_t>(static_cast<int16_t>(in.u16(at + 2))));
        wr32(e + MenuElement::kY, static_cast<uint32_t>(static_cast<int16_t>(in.u16(at + 4))));
        wr32(e + MenuElement::kW, static_cast<uint32_t>(static_cast<int16_t>(in.u16(at + 6))));
        wr32(e + MenuElement::kH, static_cast<uint32_t>(static_cast<int16_t>(in.u16(at + 8))));
        wr8(e + MenuElement::kOn, flags & 4 ? 1 : 0);
        wr32(e + MenuElement::kShadow, flags & 2 ? 1 : 0);
        wr32(e + MenuElement::kFont, in.u8(at + 14) % 4);
        wr32(e + MenuElement::kText, texts[in.u8(at + 1) % 7]);
        wr32(kNames + 4 * i, in.u32(at + 10));
        wr32(e + MenuElement::kTextBuf, in.u32(at + 10));
        front_end::s_el[b][i] = e;
        front_end::s_ret[b][i] = flags & 1 ? 0x76F37 : 0x76F17;
        front_end::s_nel[b]++;
    }
    pointer_list_items();
    for (int step = 0; step < 64 && at < in.size; step++, at += kFrontEndStepBytes) {
        s_gx = s_px_frame = static_cast<float>(static_cast<int16_t>(in.u16(at)));
        s_gy = static_cast<float>(static_cast<int16_t>(in.u16(at + 2)));
        const uint32_t flags = in.u8(at + 4);
        const int place = map_node_at(s_gx, s_gy);
        check(place >= -1 && place < 28);
        const int from = static_cast<int>(in.u16(at) % 30) - 1, to = static_cast<int>(in.u16(at + 2) % 30) - 1;
        const int d = map_route(from, to);
        check(d >= -1 && d < 4);
        if (d >= 0) {
            const uint32_t next = rd32(kPathTable + 20 * static_cast<uint32_t>(from) + 4 * static_cast<uint32_t>(d));
            check(next < 28 && static_cast<int>(next) != from);
        }
        const int inside = map_box_has(from, s_gx, s_gy);
        check(inside == 0 || inside == 1);
        pointer_input p{};
        p.valid = true;
        p.clicked = flags & 1;
        p.moved = flags & 2;
        p.hidden = flags & 4;
        const uint32_t before = rd32(kMapPlace);
        front_end::s_phase = 0;
        map_rule(p);
        const uint32_t after = rd32(kMapPlace);
        check(after == before || after < 28);
        front_end::s_phase = 0;
        charsel_rule(p);
    }
    mk_setenv("MK_MAP_SMALLEST", nullptr);
    mk_env_reset_for_tests();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    vavodo_fuzz::FuzzGuest guest;
    const Bytes rest{data + 1, size - 1};
    switch (data[0] % vavodo_fuzz::kFrontEndInputs) {
    default:
        map_and_select(rest);
        break;
    }
    return 0;
}
