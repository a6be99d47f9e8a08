// The package assets and element set-up of the slot screens' enters.
#include "guest/screens/screen_assets.h"

#include "guest/app/string_text.h"
#include "runtime/vavodo.h"

namespace screens {
namespace {

// Loading walks the package's entries and sorts them by code: a picture entry's lookup result goes
// into the shared resource words, an element file entry into the element array. Set-up then reads
// two of those words back as element pictures, so it has to run after loading.
const uint32_t kPackageKind = 3;
const uint32_t kRoomView = 0x49F4C0;
const uint32_t kSceneObject = 0x4B8328, kResourceLookup = 0x2C;
const uint32_t kPictureCode = 350, kElementFileCode = 700;
const uint32_t kElementArray = 0x4A02F8;
const uint32_t kElementBytes = 220, kPicture = 0xB8, kText = 0x34;

uint32_t query(vavodo_fn f, uint32_t i, uint32_t ra) {
    vavodo_call_cdecl(f, ra, {i, kPackageKind});
    return g_eax;
}

}  // namespace

void load_screen_assets(const ScreenAssets& a, uint32_t ra) {
    // A word that no picture entry fills stays 0 instead of keeping the previous load's handle.
    for (uint32_t k = 0; k < kResourceWordCount; k++) wr32(kResourceWords + 4 * k, 0);
    const uint32_t guard = a.guard_is_byte ? rd8(a.guard) : rd32(a.guard);
    // Bit 0 is set before the calls and the other bits are kept; the write matches the guard's
    // width, so a byte guard leaves its neighbours alone.
    if ((guard & 1) == 0) {
        if (a.guard_is_byte)
            wr8(a.guard, static_cast<uint8_t>(guard | 1));
        else
            wr32(a.guard, guard | 1);
        g_ecx = a.view_object;
        vavodo_call(sub_000CB060, ra);
        vavodo_call_cdecl(sub_000FFECB, ra + 1, {a.view_exit});
    }
    g_ecx = kRoomView;
    vavodo_call_args(sub_000CAE90, ra + 2, {0, 0, 0});
    for (uint32_t i = 0;; i++) {
        vavodo_call_cdecl(sub_000D3A10, ra + 3, {kPackageKind});
        // The count is asked for again on each pass and compared signed, so zero or a negative
        // count ends the loop at once.
        if (static_cast<int32_t>(i) >= static_cast<int32_t>(g_eax)) break;
        const uint32_t name = query(sub_000D3BB0, i, ra + 4);
        const uint32_t value = query(sub_000D3B00, i, ra + 5);
        const uint32_t code = query(sub_000D3B50, i, ra + 6);
        if (code == kPictureCode) {
            vavodo_vcall_args(rd32(kSceneObject), kResourceLookup, ra + 7, {name, 0, 0});
            // The entry's value is a word index: value 3 lands at byte offset 12, the word element
            // 2 takes its picture from. Values of 18 and up are dropped.
            if (value < kResourceWordCount)
                wr32(kResourceWords + 4 * value, g_eax);
            else
                VAVODO_LOG_ONCE("[SCREEN] picture value %u beyond the 18 resource words\n", value);
        } else if (code == kElementFileCode) {
            g_ecx = a.view_object;
            vavodo_call_args(sub_000CAE90, ra + 8, {0, 0, 0});
            g_ecx = kElementArray;
            vavodo_call_args(sub_000CB0B0, ra + 9, {a.element_file_named ? name : 0, a.view_object});
        }
    }
}

void set_up_screen_elements(const ScreenAssets& a, uint32_t ra) {
    const auto element = [&a](uint32_t e) { return a.elements + kElementBytes * e; };
    wr32(element(0) + kPicture, rd32(kResourceWords));
    wr32(element(1) + kText, app::string_text(a.title_text, ra));
    wr32(element(2) + kPicture, rd32(kResourceWords + 12));
    wr32(element(3) + kText, app::string_text(a.header_text, ra + 1));
    wr32(element(14) + kText, app::string_text(2, ra + 2));
    g_ecx = kElementArray;
    vavodo_call(sub_000CB7E0, ra + 3);
    for (uint32_t k = 34; k <= 38; k++) {
        g_ecx = kElementArray;
        vavodo_call_args(sub_000CB4C0, ra + 4, {k});
    }
}

}  // namespace screens
