// The shop's enter: experience made into points, the hero's package and
// the picture table loaded (and the room's objects on a front-end visit),
// the elements set up, the first tab and the lists, the fade-in and the
// music.
#include "guest/text/font_table.h"
#include "guest/text/screen_fade.h"
#include "guest/text/upgrade_shop.h"
#include "guest/text/upgrade_shop_calls.h"
#include "runtime/vavodo.h"

using namespace text;
using namespace text::shop;

namespace {

using U = UpgradeShopScreen;
using F = ScreenFade;

// Ids of the previous screen as passed to sub_0006F670_gen. Coming from 7 skips the loading and
// the setup, so pictures, tab and lists stay as they were.
constexpr int32_t kPlayScreen = 6, kShopAgain = 7;
constexpr uint32_t kPlayKind = 2, kFrontEndKind = 3;

// The package word of hero h (1 to 4) through a table whose targets pick
// the four words from `words`; 0 when there is none to load.
struct PackageTable {
    // Guest jump table indexed by h - 1. Its entry is compared with targets, and a match at k
    // takes the word at words + 4 * k, so the position of the match decides and not the hero
    // number itself.
    uint32_t table;
    uint32_t targets[4];
    uint32_t words;
};
constexpr PackageTable kPlayPackages{0x0006FBA8, {0x0006F70E, 0x0006F716, 0x0006F721, 0x0006F72B}, 0x001A1904};
constexpr PackageTable kFrontEndPackages{0x0006FBB8, {0x0006F832, 0x0006F83A, 0x0006F845, 0x0006F84F}, 0x001A1914};

// Entry types of the text table.
constexpr uint32_t kPicture = 350, kPictureLanguage1 = 351, kPictureLanguage2 = 352;
constexpr uint32_t kPictureObject = 700, kRoomObjectA = 1050, kRoomObjectB = 1100;
constexpr uint32_t kFirstRoomType = 1150, kLastRoomType = 1350;
// The base is biased by the lowest type: 1150 lands 12 bytes past kRoomTypeTable, directly behind
// its three words. A type below kFirstRoomType would read the table itself as bytes, hence the
// range test in handle_entry.
constexpr uint32_t kRoomTypePick = 0x0006F756;  // + type: index into the table below
constexpr uint32_t kRoomTypeTable = 0x0006FBC8;
constexpr uint32_t kRoomTypePicture = 0x0006F9AE, kRoomTypeObject = 0x0006F9CC, kRoomTypeNothing = 0x0006F9EC;

// Render-interface slots (each removes its arguments).
constexpr uint32_t kMakeObjectA = 0x14, kMakeObjectB = 0x18, kMakeObjectC = 0x1C, kMakePicture = 0x2C;

constexpr uint32_t kMusicLeftSound = 2750, kMusicRightSound = 2751;

void load_package(const PackageTable& t, int32_t h, uint32_t kind, uint32_t ra) {
    // The unsigned subtraction makes one test cover both ends: hero 0 wraps to 0xFFFFFFFF and is
    // refused like hero 5. Nothing is loaded then.
    if (static_cast<uint32_t>(h - 1) > 3) return;
    const uint32_t target = rd32(t.table + 4 * static_cast<uint32_t>(h - 1));
    uint32_t word = 0;
    bool known = false;
    for (uint32_t k = 0; k < 4; k++)
        if (target == t.targets[k]) word = rd32(t.words + 4 * k), known = true;
    // An entry that matches none of the four targets has no known word, so the guest code it
    // points to is called instead of the loader.
    if (!known) {
        vavodo_icall(target, ra);
        return;
    }
    vavodo_call_cdecl(sub_000D3C00, ra + 1, {word, kind});
}

uint32_t render_interface() { return rd32(kRenderInterface); }

// Picture i made from the entry's image; an index past the table is
// skipped (the words after it belong to other screens).
void store_picture(uint32_t data, uint32_t i, uint32_t ra) {
    // The index comes from the package, not from this code. Being unsigned, a negative one is also
    // caught here, before an object is made for it.
    if (i >= ShopPictures::kCount) {
        VAVODO_LOG_ONCE("[SHOP] picture index %u out of range\n", i);
        return;
    }
    vavodo_vcall_args(render_interface(), kMakePicture, ra, {data, 0, 0});
    wr32(ShopPictures::at(i), g_eax);
}

void file_room_object(uint32_t type, uint32_t i, uint32_t object, uint32_t ra) {
    // The index is written into the object before the object is filed. The 12 scratch bytes are
    // only lent to the call; nothing here reads them afterwards.
    wr32(object + 4, i);
    const uint32_t mark = g_esp;
    const uint32_t scratch = vavodo_locals(12, 4);
    g_ecx = ShopWorld::kRoomRecord;
    vavodo_call_args(sub_000CAD90, ra, {type, i, object, scratch});
    vavodo_locals_release(mark);
}

// Uses ra and ra + 1, which is why handle_entry, passing ra + 7, continues with ra + 9 for its
// next call.
void make_room_object(uint32_t slot, uint32_t type, uint32_t data, uint32_t i, uint32_t ra) {
    vavodo_vcall_args(render_interface(), slot, ra, {data});
    file_room_object(type, i, g_eax, ra + 1);
}

// Entry n of a text-table kind, by its type; a play visit takes pictures only.
void handle_entry(uint32_t n, uint32_t kind, bool front_end, uint32_t ra) {
    vavodo_call_cdecl(sub_000D3BB0, ra, {n, kind});
    // Each of the three queries answers in g_eax, so every answer is copied out before the next
    // call overwrites it.
    const uint32_t data = g_eax;
    vavodo_call_cdecl(sub_000D3B00, ra + 1, {n, kind});
    const uint32_t i = g_eax;
    vavodo_call_cdecl(sub_000D3B50, ra + 2, {n, kind});
    const uint32_t type = g_eax;
    if (type == kPictureLanguage1 || type == kPictureLanguage2) {
        vavodo_call(sub_000F0FA0, ra + 3);
        // The language call must return the type's distance from 350: type 351 is kept for answer
        // 1, type 352 for answer 2. Otherwise the entry is dropped, so both variants can share one
        // picture index.
        if (g_eax == type - kPicture) store_picture(data, i, ra + 4);
        return;
    }
    if (type == kPicture) {
        store_picture(data, i, ra + 4);
        return;
    }
    if (!front_end) return;
    if (type == kPictureObject) {
        g_ecx = ShopWorld::kPictureView;
        vavodo_call_args(sub_000CAE90, ra + 5, {0, 0, 0});
        g_ecx = ShopWorld::kElementArray;
        vavodo_call_args(sub_000CB0B0, ra + 6, {data, ShopWorld::kPictureView});
    } else if (type == kRoomObjectA) {
        make_room_object(kMakeObjectA, type, data, i, ra + 7);
    } else if (type == kRoomObjectB) {
        make_room_object(kMakeObjectB, type, data, i, ra + 7);
    } else if (type >= kFirstRoomType && type <= kLastRoomType) {
        // Two lookups: the byte for the type selects a word of kRoomTypeTable, and that word is
        // the target. A byte of 2 reads the word at offset 8.
        const uint32_t target = rd32(kRoomTypeTable + 4 * rd8(kRoomTypePick + type));
        switch (target) {
        case kRoomTypePicture:
            vavodo_vcall_args(render_interface(), kMakePicture, ra + 9, {data, i, 0});
            // The filed object starts 4 bytes into the made picture, so file_room_object writes
            // the index at offset 8 of the picture. store_picture keeps the unshifted pointer.
            file_room_object(type, i, g_eax + 4, ra + 10);
            break;
        case kRoomTypeObject: make_room_object(kMakeObjectC, type, data, i, ra + 7); break;
        case kRoomTypeNothing: break;
        default: vavodo_icall(target, ra + 11); break;
        }
    }
}

// The picture table cleared, then every entry of the kind.
void load_entries(uint32_t kind, bool front_end, uint32_t ra) {
    // Without this, an index that the new package does not fill would keep the pointer left by an
    // earlier visit.
    for (uint32_t k = 0; k < ShopPictures::kCount; k++) wr32(ShopPictures::at(k), 0);
    for (uint32_t n = 0;; n++) {
        vavodo_call_cdecl(sub_000D3A10, ra, {kind});
        // The count is asked for again before each entry and compared signed, so a zero or
        // negative count ends the loop before the first entry.
        if (static_cast<int32_t>(n) >= static_cast<int32_t>(g_eax)) break;
        handle_entry(n, kind, front_end, ra + 1);
    }
}

uint32_t start_music(uint32_t id, float pan, uint32_t ra) {
    vavodo_call(sub_000C3130, ra);
    // The level comes back on the x87 stack and has to be popped exactly once. It is rounded to
    // single precision because the arguments below are 32-bit words carrying float bits.
    const float level = vavodo_f32(vavodo_fpop());
    vavodo_call_cdecl(sub_000C36B0, ra + 1,
                      {id, vavodo_bits(level), 0, vavodo_bits(pan), vavodo_bits(1.0f), 1, 0});
    return g_eax;
}

void set_text(uint32_t n, uint32_t id, uint32_t ra) {
    // The element holds a pointer to the game text, not a copy of it.
    wr32(element(n) + MenuElement::kTextPointer, game_text(id, ra));
}

}  // namespace

// ecx shop: the 29 elements' pictures, texts and shown bytes for the visit.
void sub_0006DF90() {
    const uint32_t self = g_ecx;
    // Must already be set by the caller. sub_0006F670_gen stores only 0 or 1, so the casts to a
    // shown byte below lose nothing.
    const uint32_t f = rd32(self + U::kFromPlay);
    wr32(element(0) + MenuElement::kPicture, picture(0));
    if (f != 0) {
        wr32(element(19) + MenuElement::kPicture, picture(54));
        wr32(element(20) + MenuElement::kPicture, picture(55));
    }
    wr8(element(19) + MenuElement::kShown, static_cast<uint8_t>(f));
    wr8(element(20) + MenuElement::kShown, static_cast<uint8_t>(f));
    wr32(element(15) + MenuElement::kPicture, picture(52));
    wr32(element(16) + MenuElement::kPicture, picture(53));
    const int32_t h = hero_id(0x0006DF91);
    const int32_t level = hero_level(h, 0x0006DF92);
    // One picture per level, following on from 6: level 3 takes picture 9. Hero 4 gets the picture
    // as well, but the shown byte below hides elements 2 and 16 for that hero.
    wr32(element(2) + MenuElement::kPicture, picture(static_cast<uint32_t>(6 + level)));
    const uint8_t shown = h == 4 ? 0 : 1;
    wr8(element(2) + MenuElement::kShown, shown);
    wr8(element(16) + MenuElement::kShown, shown);
    wr32(element(3) + MenuElement::kPicture, picture(44));
    set_text(4, 2, 0x0006DF93);
    wr32(element(12) + MenuElement::kPicture, picture(39));
    if (f == 0) {
        set_text(14, 7, 0x0006DF94);
        wr32(element(11) + MenuElement::kPicture, picture(37));
        set_text(13, 6, 0x0006DF95);
    } else {
        set_text(14, 12, 0x0006DF96);
        // A play visit has no picture on element 11 and text 0 on element 13. The frame refresh
        // leaves both alone while kFromPlay is set, so these values last for the whole visit.
        wr32(element(11) + MenuElement::kPicture, 0);
        set_text(13, 0, 0x0006DF97);
    }
    wr32(element(13) + MenuElement::kColour, ShopColours::kCaption);
    wr32(element(14) + MenuElement::kColour, ShopColours::kCaption);
    if (f == 0) {
        wr8(element(10) + MenuElement::kShown, 0);
    } else {
        wr32(element(10) + MenuElement::kPicture, picture(56));
        wr8(element(10) + MenuElement::kShown, 1);
    }
    vavodo_ret();
}

// ecx shop; (previous screen id): the shop made current; pops 4.
void sub_0006F670_gen() {
    const uint32_t self = g_ecx;
    const int32_t previous = static_cast<int32_t>(vavodo_arg(0));
    // Only screen 6 counts as play. A return from screen 7 therefore clears kFromPlay and goes
    // through the front-end room steps further down, although it skips the loading.
    const bool from_play = previous == kPlayScreen;
    int32_t h = hero_id(0x0006F671);
    vavodo_call_cdecl(sub_000D2630, 0x0006F672, {static_cast<uint32_t>(h)});
    g_ecx = self + U::kOverlayMenu;
    vavodo_call_args(sub_000C9240, 0x0006F673, {from_play ? 2u : 1u});
    // Stored before the setup calls because sub_0006DF90 and sub_0006F240 both branch on it.
    wr32(self + U::kFromPlay, from_play ? 1 : 0);
    wr8(self + U::kOverlayShown, 0);

    if (previous != kShopAgain) {
        if (from_play) {
            vavodo_call_cdecl(sub_000E94F0, 0x0006F674, {1});
            vavodo_call(sub_000E9030, 0x0006F675);
            // Copied at once, since the next call replaces g_eax.
            const uint32_t pool = g_eax;
            vavodo_call(sub_000E9040, 0x0006F676);
            const uint32_t mark = g_esp;
            const uint32_t record = vavodo_locals(4, 4);
            wr32(record, g_eax);
            vavodo_call_cdecl(sub_000E6CC0, 0x0006F677, {pool, record});
            load_package(kPlayPackages, h, kPlayKind, 0x0006F678);
            load_entries(kPlayKind, false, 0x0006F67A);
            // The pair of zeros ends the use of the pool and record given before the load. The
            // record lives on the guest stack, so its space is released only after this call.
            vavodo_call_cdecl(sub_000E6CC0, 0x0006F68A, {0, 0});
            vavodo_locals_release(mark);
        } else {
            g_ecx = ShopWorld::kRoomView;
            vavodo_call_args(sub_000CAE90, 0x0006F68B, {0, 0, 0});
            g_ecx = ShopWorld::kPreviewView;
            vavodo_call_args(sub_000CAE90, 0x0006F68C, {0, 0, 0});
            g_ecx = ShopWorld::kRoom;
            vavodo_call_args(sub_000CA6D0, 0x0006F68D, {ShopWorld::kPreviewView, 8});
            load_package(kFrontEndPackages, h, kFrontEndKind, 0x0006F68E);
            load_entries(kFrontEndKind, true, 0x0006F690);
        }
        g_ecx = self;
        // Has to follow the loading: it copies picture pointers out of the table that load_entries
        // has just cleared and refilled.
        vavodo_call(sub_0006DF90, 0x0006F6A0);
        if (!from_play) {
            g_ecx = ShopWorld::kElementArray;
            vavodo_call(sub_000CB7E0, 0x0006F6A1);
        }
        wr8(self + U::kListFocus, 0);
        wr32(self + U::kButtonFocus, 0);
        g_ecx = self;
        // Chooses the tab, so it comes before sub_0006EF90, which fills the lists from the records
        // of that tab. In between, both lists get their zero resets.
        vavodo_call(sub_0006F240, 0x0006F6A2);
        const uint32_t lists[] = {self + U::kListA, self + U::kListB};
        for (uint32_t list : lists) {
            g_ecx = list;
            vavodo_call_args(sub_000D0570, 0x0006F6A3, {0});
            g_ecx = list;
            vavodo_call_args(sub_000D06F0, 0x0006F6A4, {0});
        }
        g_ecx = self;
        vavodo_call(sub_0006EF90, 0x0006F6A5);
    }

    if (!from_play) {
        g_ecx = ShopWorld::kRoom;
        vavodo_call(sub_000CAB50, 0x0006F6A6);
        h = hero_id(0x0006F6A7);
        for (uint32_t i = 0; i < 4; i++) {
            g_ecx = ShopWorld::kRoom;
            // Room slots count from 0 and heroes from 1: for hero 3 slot 2 receives 1 and the
            // other three receive 0.
            vavodo_call_args(sub_000CA430, 0x0006F6A8, {i, h == static_cast<int32_t>(i) + 1 ? 1u : 0u});
        }
        wr32(self + U::kPreviewStep, 0);
    }
    vavodo_call_cdecl(sub_000C3420, 0x0006F6A9, {from_play ? 0u : 1u});
    wr32(self + U::kDialogMode, 0);
    // Starting at the real value leaves the refresh nothing to count down until a purchase lowers
    // the points.
    wr32(self + U::kShownPoints, static_cast<uint32_t>(upgrade_points(h, 0x0006F6AA)));
    wr32(self + U::kPurchaseSound, 0);
    const uint32_t fade = self + U::kFade;
    wr32(fade + F::kSpeed, rd32(ShopConstants::kFadeSpeed));
    wr32(fade + F::kState, F::kFadingIn);
    wr32(fade + F::kAmount, 0);
    g_ecx = fade;
    vavodo_call_args(sub_0003EBE0, 0x0006F6AB, {0, 0, 0});
    vavodo_call(sub_000E32A0, 0x0006F6AC);
    // Both old sounds are stopped while their handles are still stored; a play visit overwrites
    // them just below with the new pair, panned fully left and right.
    stop_music(ShopWorld::kMusicLeft, 0x0006F6AD);
    stop_music(ShopWorld::kMusicRight, 0x0006F6AE);
    if (from_play) {
        vavodo_call_cdecl(sub_000C33A0, 0x0006F6AF, {0});
        wr32(ShopWorld::kMusicLeft, start_music(kMusicLeftSound, -1.0f, 0x0006F6B0));
        wr32(ShopWorld::kMusicRight, start_music(kMusicRightSound, 1.0f, 0x0006F6B2));
    }
    vavodo_call(sub_000E7940, 0x0006F6B4);
    vavodo_ret(4);
}
