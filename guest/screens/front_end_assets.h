// The front-end assets the first of the level select and the main menu to
// be entered loads once a run: the asset slots from the package's kind-3
// list, the room views and the room, with the two screens' differences.
#pragma once
#include <cstdint>

#include "runtime/vavodo.h"

namespace screens {

struct FrontEndAssetLoad {
    uint32_t text_view;        // the view of the element-file entries (code 700)
    uint32_t once_view;        // a view set up once a run after the slots are cleared; 0 none
    uint32_t once_guard;       // its once-a-run word, bit 0
    uint32_t once_exit;        // its exit routine for the runtime's exit list
    bool sets_room_owner;      // the room view is handed to the element owner word after the room
    uint32_t class_bytes;      // codes 1100..1350: class byte at class_bytes + code
    uint32_t class_cases;      // the four class handlers' address table
    uint32_t code_begin;       // the loading routine's first address (the cases lie before the table)
};

// Steps of the load, return addresses from ra on (ra .. ra + 20); sets the
// loaded flag at the end.
void load_front_end_assets(const FrontEndAssetLoad& load, uint32_t ra);

// f(name, value, code) for every entry of the area package's text table of
// `kind`, the count asked again after each entry (ra .. ra + 3).
template <typename F>
void each_package_entry(uint32_t kind, uint32_t ra, F f) {
    for (uint32_t i = 0;; i++) {
        vavodo_call_cdecl(sub_000D3A10, ra, {kind});
        if (static_cast<int32_t>(i) >= static_cast<int32_t>(g_eax)) break;
        vavodo_call_cdecl(sub_000D3BB0, ra + 1, {i, kind});
        const uint32_t name = g_eax;
        vavodo_call_cdecl(sub_000D3B00, ra + 2, {i, kind});
        const uint32_t value = g_eax;
        vavodo_call_cdecl(sub_000D3B50, ra + 3, {i, kind});
        f(name, value, g_eax);
    }
}

}  // namespace screens
