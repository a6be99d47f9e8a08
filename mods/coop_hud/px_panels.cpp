// The status panels of players 3 and 4, rebuilt every drawn frame from
// copies of the game's HUD items into one guest list that the game's own
// HUD draw then draws through a lent list. Other players' variables are
// read from their slots without switching slots.
#include "mods/coop_hud/px_panels.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "guest/app/hud.h"
#include "guest/app/menu_element.h"
#include "mods/coop/coop_mode.h"
#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_round.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop_combat/guest_span.h"
#include "mods/coop_hud/coop_hud.h"
#include "mods/coop_hud/hud_model.h"
#include "mods/coop_hud/meters.h"
#include "mods/heroes/guest_pictures.h"
#include "mods/versus/vs_modes.h"
#include "runtime/contiguous_memory.h"
#include "runtime/env.h"
#include "runtime/guest_memory.h"
#include "window/present_request.h"

using E = app::MenuElement;

// Allocated on the first frame that wants panels and then reused; both panels share this one list.
uint32_t coop_px_el;

namespace {

constexpr int kCloneMode = 3;
constexpr uint32_t kPanelBytes = kPxPanelItems * HudModel::kItemBytes;
constexpr uint32_t kDownColour = 0xFF909090u;
constexpr int kExtraSlots = 3;

// Scales and places: sword pieces about x 23, the quiver at x 192, the
// gauge at x 254 (player 4: mirrored about 386), all under player 1's strip.
constexpr double kSwordScale = 0.72, kQuiverScale = 0.6, kGaugeScale = 0.42;
constexpr int32_t kSwordAxis = 23, kQuiverX = 192, kGaugeX = 254, kGaugeMirror = 386, kScreenW = 640;
constexpr int32_t kPanelDrop = 50, kGaugeDrop = 44;
constexpr uint32_t kRingItem = 5, kAnchorItem = 4;
// A start value for the minimum search, far above screen coordinates.
constexpr int32_t kGaugeMinStart = 0x40000000;
// The fill's lower edge in the gauge's own unscaled coordinates; the bar grows upwards from here.
constexpr int32_t kFillFoot = 405;

// The text boxes: popup word and special-move name.
constexpr int32_t kBoxPad = 12, kBoxH = 40, kTallBoxH = 80, kNameMaxW = 300;
constexpr uint32_t kPopupLetters = 24, kNameLetters = 40;
constexpr uint32_t kNameShownMs = 2199, kNameShotAfterMs = 501;
constexpr uint32_t kShotRestMs = 20000, kPopupShotLeftMs = 1899;
constexpr uint32_t kDueLogMs = 500, kWordLogMs = 300, kRingLogMs = 1500, kMeterLogMs = 1000;
constexpr uint32_t kMaxNameBefore = 65;

// The game's texture objects and their images; contiguous memory only.
constexpr uint32_t kContigFirst = 0x80000000u;
constexpr uint32_t kTextureBytes = 64, kImageHeader = 0x80, kImageData = 0x30;
constexpr uint32_t kIconW = 64, kIconH = 128, kIconPixelBytes = kIconW * kIconH * 4;
// Header 0x80 and pixels 0x8000 end at 0x8080, so the texture object at 0x8100 lies clear of them
// and its 64 bytes end inside the block.
constexpr uint32_t kIconBlockBytes = 0x8180, kIconBlockAlign = 0x1000, kIconObject = 0x8100;
// Strips the contiguous window's high bits: 0x80012080 becomes 0x00012080.
constexpr uint32_t kPhysicalMask = 0x3FFFFFFu;

constexpr uint32_t kRecordOffset = 0x400, kRecordBytes = 840;
constexpr uint32_t kAmmoField = 0x304;

// Per slot (index 1 and 2: players 3 and 4): the record copy and the ammo icon.
uint32_t s_record[kExtraSlots];
// source and level are the key the icon was built for. made stays 0 after a failed build, which is
// not tried again until the key changes.
struct AmmoIcon {
    uint32_t block, object, source, level;
    int made;
};
AmmoIcon s_icon[kExtraSlots];
// A work buffer shared by both slots; its content matters only within one ammo_icon call.
uint8_t s_icon_pixels[kIconPixelBytes];

// Log budgets and frame-dump times (global, or by slot).
int s_element_lines, s_slot_lines;
uint32_t s_ring_t;
// 0 means not yet logged. Times are stored as now | 1, so a clock of 0 cannot look like that.
uint32_t s_meter_t[kExtraSlots], s_due_t[kExtraSlots], s_word_t[kExtraSlots], s_shot_t[kExtraSlots],
    s_name_shot_t[kExtraSlots];

bool on(const char* name) { return mk_getenv(name) != nullptr; }
// The fallback applies only when the variable is unset; text without a number reads as 0.
int env_int(const char* name, int fallback) {
    const char* v = mk_getenv(name);
    return v ? std::atoi(v) : fallback;
}

// The variable is taken by reference because its address tells coop_slot_peek which field of the
// slot to read.
template <class T>
T peek(int slot, const T& variable) {
    T v{};
    coop_slot_peek(slot, &variable, &v, sizeof v);
    return v;
}
// The slot that is switched in counts as present even without a stored block.
bool slot_present(int slot) { return coop_slot_mem[slot] != nullptr || slot == coop_slot_cur; }

// Signed, because mirrored items carry negative widths.
int32_t get(uint32_t item, uint32_t field) { return static_cast<int32_t>(rd32(item + field)); }
void put(uint32_t item, uint32_t field, int32_t v) { wr32(item + field, static_cast<uint32_t>(v)); }
// Takes 64 bits so that callers can subtract two 32-bit coordinates without overflow before
// scaling.
int32_t scaled(int64_t v, double by) { return coop_trunc_sat(static_cast<double>(v) * by); }
int32_t host_word(const uint8_t* item, uint32_t field) {
    int32_t v;
    std::memcpy(&v, item + field, 4);
    return v;
}

// A guest range wholly inside contiguous memory.
bool in_contig(uint32_t p, uint32_t bytes) { return p >= kContigFirst && coop_span_ok(p, bytes); }

// The letters of an element's text (its address, or the inline text below
// 0x10000), counted up to `most`.
uint32_t letters(uint32_t item, uint32_t most) {
    const uint32_t at = rd32(item + E::kText);
    const uint32_t from = at < 0x10000u ? item + E::kTextBuf : at;
    // Each letter is two bytes and is checked before it is read. A text running into unreadable
    // memory counts up to there, and one without an end stops at `most`.
    uint32_t n = 0;
    while (n < most && coop_read_ok(from, 2 * n, 2) && rd16(from + 2 * n) != 0) n++;
    return n;
}

// The pattern must take the prefix, the player and the time in that order. Callers test
// MK_COOP_PXPOPSHOT first, since its value is passed straight to %s.
void dump_frame(const char* pattern, int player, uint32_t now) {
    char name[200];
    std::snprintf(name, sizeof name, pattern, mk_getenv("MK_COOP_PXPOPSHOT"), player, now);
    xbox_PresentDumpRequest(name);
    if (std::strstr(pattern, "_name_") == nullptr) mk_dbg("[PXPOP] P%d's popup drawn: frame %s\n", player, name);
}

// Takes an item of the host copy of a strip, not a guest address.
void element_line(int k, const uint8_t* item) {
    mk_dbg("[PXEL] %d on %u x %d y %d w %d h %d text %u col %08X tex %08X\n", k, static_cast<unsigned>(item[E::kOn]),
           host_word(item, E::kX), host_word(item, E::kY), host_word(item, E::kW), host_word(item, E::kH),
           static_cast<uint32_t>(host_word(item, E::kShadow)), static_cast<uint32_t>(host_word(item, E::kColour)),
           static_cast<uint32_t>(host_word(item, E::kPicture)));
}

// One player's panel, built from panel element n on.
class Panel {
public:
    // Slot 1 is player 3 on the left, slot 2 is player 4 mirrored on the right. n is the caller's
    // counter, so the second panel continues where the first ended.
    Panel(int slot, uint32_t& n) : i_(slot), n_(n), strip_(coop_sw_xa[slot - 1]), mirror_(slot == 2) {}
    void build(uint32_t character, uint32_t now);

private:
    // Does not advance the counter; finish does. Each element taken here must be finished before
    // the next is taken, or it is overwritten.
    uint32_t next() { return hud_item(coop_px_el, n_); }
    // The sword and gauge pieces go grey while he is down; the word and
    // the name keep the game's colours.
    void finish(uint32_t item, bool shown, bool greyed = true) {
        if (down_ && greyed) wr32(item + E::kColour, kDownColour);
        wr8(item + E::kOn, shown ? 1 : 0);
        n_++;
    }
    void sword_piece(uint32_t k, uint32_t character);
    void ammo_icon(uint32_t item);
    bool gauge(uint32_t now);
    void ring(uint32_t item);
    void popup(uint32_t now);
    void name(uint32_t now);
    int32_t clamp_box(int32_t x, int32_t inner) const;
    void ring_lines(uint32_t now);

    int i_;
    uint32_t& n_;
    // Host memory, which is why its items go to the guest with vavodo_copy_in while the game's own
    // items are copied guest to guest.
    const uint8_t* strip_;
    bool mirror_, down_ = false;
    // base_ is the strip's reference row while the sword pieces are placed, then the gauge's top
    // row. The anchors are the middle and foot of gauge item 4, and the popup and the name hang
    // from them.
    int32_t base_ = 0, anchor_x_ = 0, anchor_foot_ = 0;
};

const uint8_t* strip_item(const uint8_t* strip, uint32_t k) { return strip + HudModel::kItemBytes * k; }

void Panel::build(uint32_t character, uint32_t now) {
    down_ = coop_hero_down_n(i_ + 1) != 0;
    base_ = host_word(strip_item(strip_, 16), E::kY);
    // Logged for the first panel built, and on each build when the variable is set.
    if (s_element_lines++ == 0 || on("MK_COOP_PXELLOG"))
        for (uint32_t k = 20; k <= 26; k++) element_line(static_cast<int>(k), strip_item(strip_, k));
    for (uint32_t k = 0; k < HudModel::kStripItems; k++)
        if (k != 23 && strip_item(strip_, k)[E::kOn]) sword_piece(k, character);
    // The order matters: gauge sets the anchors that popup and name use. When it returns false
    // both are skipped, but the sword pieces already in the list stay.
    if (!gauge(now)) return;
    popup(now);
    name(now);
}

// Picks the scaling by item number: below 23 about the sword axis, the quiver at a fixed place,
// its flash relative to the quiver, and the rest as the ammo text. Mirroring then works on the
// finished left-side place.
void Panel::sword_piece(uint32_t k, uint32_t character) {
    const uint32_t item = next();
    vavodo_copy_in(item, strip_item(strip_, k), HudModel::kItemBytes);
    const int32_t x = get(item, E::kX), y = get(item, E::kY), w = get(item, E::kW), h = get(item, E::kH);
    const int32_t foot = base_ + kPanelDrop;
    const uint8_t* quiver = strip_item(strip_, HudModel::kQuiver);
    // Offsets from the quiver as it stands in the unscaled strip, so they do not depend on whether
    // the quiver itself is shown or already placed.
    const int64_t dx = int64_t{x} - host_word(quiver, E::kX), dy = int64_t{y} - host_word(quiver, E::kY);
    if (k < 23) {
        // Scaled about x 23, which itself stays put: x = 123 becomes 100 * 0.72 + 23 = 95.
        put(item, E::kX, scaled(int64_t{x} - kSwordAxis, kSwordScale) + kSwordAxis);
        put(item, E::kY, scaled(int64_t{y} - base_, kSwordScale) + foot);
        put(item, E::kW, scaled(w, kSwordScale));
        put(item, E::kH, scaled(h, kSwordScale));
    } else if (k == HudModel::kQuiver) {
        put(item, E::kX, kQuiverX);
        put(item, E::kY, foot);
        put(item, E::kW, scaled(w, kQuiverScale));
        put(item, E::kH, scaled(h, kQuiverScale));
    } else if (k == HudModel::kQuiverFlash) {
        put(item, E::kX, scaled(dx, kQuiverScale) + kQuiverX);
        put(item, E::kY, scaled(dy, kQuiverScale) + foot);
        put(item, E::kW, scaled(w, kQuiverScale));
        put(item, E::kH, scaled(h, kQuiverScale));
    } else {
        // The text keeps its size; only its centre moves with the quiver's scale. With dx = 10 and
        // w = 20 the centre offset 20 becomes 12, so x is 12 - 10 + 192 = 194. Without a usable
        // width, 12 stands in for the half.
        const int32_t half = w > 0 ? w / 2 : 12;
        put(item, E::kX, scaled(dx + half, kQuiverScale) - half + kQuiverX);
        put(item, E::kY, scaled(dy, kQuiverScale) - 2 + foot);
        int16_t ammo = 0;
        // The count is a signed 16-bit value. Unreadable or negative counts show as 0.
        if (coop_read_ok(character, kAmmoField, 2)) ammo = static_cast<int16_t>(rd16(character + kAmmoField));
        coop_el_text(item, std::to_string(ammo < 1 ? 0 : ammo).c_str());
    }
    if (mirror_) {
        const int32_t px = get(item, E::kX), pw = get(item, E::kW);
        // The bar's two pieces and the number must not be drawn flipped, so they keep a positive
        // width and only move. The others get a negative width: x = 192 and w = 30 become x = 448
        // and w = -30, covering 418 to 448.
        if (k == 7 || k == 8 || k == HudModel::kAmmoText) {
            put(item, E::kX, kScreenW - (px + pw));
        } else {
            put(item, E::kX, kScreenW - px);
            put(item, E::kW, -pw);
        }
    }
    // Done once the element holds the game's texture word, which ammo_icon reads and may replace.
    if (k == HudModel::kQuiver) ammo_icon(item);
    finish(item, true);
}

// His own quiver picture: a copy of the game's texture object and image
// header over his pixels, made again for a new texture or level.
void Panel::ammo_icon(uint32_t item) {
    // Each pointer is checked before the next word is read through it. If a check fails the
    // element keeps the game's own quiver picture.
    const uint32_t texture = rd32(item + E::kPicture);
    if (!in_contig(texture, kTextureBytes)) return;
    const uint32_t image = rd32(texture + 0x10);
    // The pixel buffer and the block have a fixed size, so only a 64 x 128 image is accepted.
    if (!in_contig(image, kImageHeader) || rd32(image + 4) != kIconW || rd32(image + 8) != kIconH) return;
    AmmoIcon& icon = s_icon[i_];
    if (!icon.block) {
        icon.block = xbox_ContiguousAlloc(kIconBlockBytes, kIconBlockAlign);
        if (!icon.block) return;
        icon.object = icon.block + kIconObject;
    }
    // The level is compared as well, because a new level may put another picture at the same
    // texture address.
    if (texture != icon.source || coop_level_n != icon.level) {
        icon.source = texture;
        icon.level = coop_level_n;
        // Cleared before the attempt, so a failure leaves the game's picture in use instead of an
        // icon made for the old key.
        icon.made = 0;
        if (mk_coop_px_ammo_pixels(i_, image + kImageHeader, s_icon_pixels)) {
            guest_copy_words(icon.block, image, kImageHeader / 4);
            // The copied header still points at the game's pixels. This turns it to the copy, as a
            // physical address.
            wr32(icon.block + kImageData, (icon.block + kImageHeader) & kPhysicalMask);
            vavodo_copy_in(icon.block + kImageHeader, s_icon_pixels, kIconPixelBytes);
            guest_copy_words(icon.object, texture, kTextureBytes / 4);
            // The copied texture object must lead to the copied header; until this write it leads
            // to the game's image.
            wr32(icon.object + 0x10, icon.block);
            icon.made = 1;
            mk_dbg("[COOPAMMO] player %d's ammo icon: texture %08X\n", i_ + 2, icon.object);
        }
    }
    if (icon.made) wr32(item + E::kPicture, icon.object);
}

// The rating gauge with his fill and his ring; false when the rest of his
// panel is left out.
bool Panel::gauge(uint32_t now) {
    uint32_t& record = s_record[i_];
    if (!record) record = xbox_ContiguousAlloc(kRecordBlockBytes, 16);
    // With the game's gauge hidden there is nothing to copy and no anchor for the texts.
    if (!record || !rd8(HudModel::gauge_item(0) + E::kOn)) return false;
    uint8_t bytes[kRecordBytes];
    // Goes through a host buffer because the slot is read into host memory while coop_rec_gauge
    // works on a guest address.
    coop_slot_peek(i_, coop_s2 + kRecordOffset, bytes, sizeof bytes);
    vavodo_copy_in(record, bytes, sizeof bytes);
    int32_t fill = 0, span = 1;
    coop_rec_gauge(record, &fill, &span);
    // Keeps the division below defined and the fill between empty and full.
    if (span < 1) span = 1;
    fill = fill < 0 ? 0 : fill > span ? span : fill;
    // The added half rounds to the nearest unit: a fill of 50 in a span of 200 with a bar length
    // of 120 gives 30.
    const int32_t bar =
        coop_trunc_sat(static_cast<double>(fill) / span * static_cast<double>(rdf(app::Hud::kExperienceBarLength)) + 0.5);
    int32_t minx = kGaugeMinStart, miny = kGaugeMinStart;
    // The upper left corner of items 0 to 4, hidden ones included, so the scaled gauge does not
    // shift when a piece goes off. The ring is not counted.
    for (uint32_t k = 0; k <= 4; k++) {
        const uint32_t g = HudModel::gauge_item(k);
        if (get(g, E::kX) < minx) minx = get(g, E::kX);
        if (get(g, E::kY) < miny) miny = get(g, E::kY);
    }
    // Only after the sword pieces are placed, since they measure their rows from the old value.
    base_ += kGaugeDrop;
    // Item 2 counts for the corner above but is not copied.
    for (uint32_t k : {0u, 1u, 3u, 4u, 5u}) {
        const uint32_t from = HudModel::gauge_item(k);
        if (!rd8(from + E::kOn)) continue;
        const uint32_t item = next();
        guest_copy_words(item, from, HudModel::kItemBytes / 4);
        // Set in unscaled coordinates so that the scaling below treats the fill like the other
        // pieces: a bar of 100 runs from 305 to 405.
        if (k == 1) {
            put(item, E::kY, kFillFoot - bar);
            put(item, E::kH, bar);
        }
        // Must come before the scaling, because it replaces the ring's place and size with
        // unscaled ones.
        if (k == kRingItem) ring(item);
        // ux leaves out the gauge's left edge, because the mirrored place is measured from 386
        // instead. 386 is 640 - 254, so the two constants must change together.
        const int32_t ux = scaled(int64_t{get(item, E::kX)} - minx, kGaugeScale), x = ux + kGaugeX;
        const int32_t y = scaled(int64_t{get(item, E::kY)} - miny, kGaugeScale) + base_;
        const int32_t w = scaled(get(item, E::kW), kGaugeScale), h = scaled(get(item, E::kH), kGaugeScale);
        put(item, E::kY, y);
        put(item, E::kW, w);
        put(item, E::kH, h);
        put(item, E::kX, x);
        if (mirror_) {
            // The fill and the ring are moved without flipping: ux = 42 and w = 20 give x = 324. A
            // flipped piece with the same numbers gets x = 344 and w = -20 and covers the same
            // columns.
            if (k == 1 || k == kRingItem) {
                put(item, E::kX, kGaugeMirror - (ux + w));
            } else {
                put(item, E::kX, kGaugeMirror - ux);
                put(item, E::kW, -w);
            }
        }
        if (k == kRingItem && on("MK_PXRING_OLD")) {
            const int32_t dx = env_int("MK_PXRING_DX", -2), dy = env_int("MK_PXRING_DY", -3);
            put(item, E::kW, env_int("MK_PXRING_W", 26));
            put(item, E::kH, env_int("MK_PXRING_H", h));
            put(item, E::kY, y + dy);
            if (mirror_) {
                const uint32_t g4 = HudModel::gauge_item(kAnchorItem);
                const int64_t centre = int64_t{get(g4, E::kX)} - minx + get(g4, E::kW) / 2;
                // Keeps the ring's unmirrored offset from the middle of item 4, measured at that
                // item's mirrored place. The 132 is 386 - 254, since x already includes the left
                // edge.
                put(item, E::kX, x + dx - 2 * scaled(centre, kGaugeScale) + 132);
            } else {
                put(item, E::kX, x + dx);
            }
        }
        // x and w are still the unmirrored values here. With x = 264 and w = 20 the middle is 274,
        // or 366 for player 4.
        if (k == kAnchorItem) {
            const int32_t half = (w < 0 ? -w : w) / 2;
            anchor_x_ = mirror_ ? kScreenW - x - half : x + half;
            anchor_foot_ = y + h;
        }
        // An empty fill stays in the list as a hidden element, so it still takes a place in the
        // count.
        finish(item, k != 1 || bar > 0);
    }
    ring_lines(now);
    return true;
}

// The ring takes his meter's angle and, unless the old placement is asked
// for, his meter ring's geometry.
void Panel::ring(uint32_t item) {
    // The sweep is passed on as its raw 32 bits, without conversion.
    const uint32_t angle = on("MK_COOP_NOPXMETER") ? 0u : coop_px_meter_el(i_, 5, E::kSweep);
    wr32(item + E::kSweep, angle);
    if (on("MK_PXRING_OLD")) return;
    const int32_t w = static_cast<int32_t>(coop_px_meter_el(i_, 5, E::kW));
    const int32_t h = static_cast<int32_t>(coop_px_meter_el(i_, 5, E::kH));
    // Without a size from his meter the ring keeps the place copied from the game's gauge, but
    // already has his angle.
    if (w <= 0 || h <= 0) return;
    put(item, E::kX, static_cast<int32_t>(coop_px_meter_el(i_, 5, E::kX)));
    put(item, E::kY, static_cast<int32_t>(coop_px_meter_el(i_, 5, E::kY)));
    put(item, E::kW, w);
    put(item, E::kH, h);
}

void Panel::ring_lines(uint32_t now) {
    const uint32_t game_ring = HudModel::gauge_item(kRingItem);
    auto meter = [this](uint32_t field) { return static_cast<int32_t>(coop_px_meter_el(i_, 5, field)); };
    // One stamp serves both players, so a line for one of them holds back the other's for the
    // period; the meter line below has a stamp per slot.
    if (on("MK_PXRINGLOG") && (s_ring_t == 0 || coop_age(now, s_ring_t) >= kRingLogMs)) {
        s_ring_t = now | 1;
        std::string line;
        char part[96];
        std::snprintf(part, sizeof part, "[PXRING] P%d ring el %d,%d %dx%d (P1's %d,%d %dx%d)", i_ + 2, meter(E::kX),
                      meter(E::kY), meter(E::kW), meter(E::kH), get(game_ring, E::kX), get(game_ring, E::kY),
                      get(game_ring, E::kW), get(game_ring, E::kH));
        line = part;
        for (uint32_t k = 0; k <= 4; k++) {
            const uint32_t g = HudModel::gauge_item(k);
            std::snprintf(part, sizeof part, " | el%u %d,%d %dx%d", k, get(g, E::kX), get(g, E::kY), get(g, E::kW),
                          get(g, E::kH));
            line += part;
        }
        mk_dbg("%s\n", line.c_str());
    }
    if (on("MK_COOP_PXMETERLOG") && (s_meter_t[i_] == 0 || coop_age(now, s_meter_t[i_]) >= kMeterLogMs)) {
        s_meter_t[i_] = now | 1;
        const uint32_t angle = coop_px_meter_el(i_, 5, E::kSweep);
        float a, p1;
        // The word holds float bits, so it is copied and not converted.
        std::memcpy(&a, &angle, 4);
        p1 = rdf(game_ring + E::kSweep);
        mk_dbg("[PXMETER] P%d ring %.3f at %d,%d %dx%d on %u (P1's %.3f at %d,%d %dx%d)\n", i_ + 2,
               static_cast<double>(a), meter(E::kX), meter(E::kY), meter(E::kW), meter(E::kH),
               static_cast<unsigned>(rd8(game_ring + E::kOn)), static_cast<double>(p1), get(game_ring, E::kX),
               get(game_ring, E::kY), get(game_ring, E::kW), get(game_ring, E::kH));
    }
}

// A box of `inner` letters' width and its padding kept on his half.
int32_t Panel::clamp_box(int32_t x, int32_t inner) const {
    // The right-hand limit is tested last. With the name's widest inner width of 300, 304 - 300 =
    // 4 and 624 - 300 = 324 are just the left limits, so such a box fits its half exactly.
    const int32_t w = inner + kBoxPad;
    if (!mirror_) {
        if (x < 5) x = 4;
        if (int64_t{x} + w > 316) x = 304 - inner;
    } else {
        if (x < 325) x = 324;
        if (int64_t{x} + w > 636) x = 624 - inner;
    }
    return x;
}

void Panel::popup(uint32_t now) {
    const uint32_t until = peek(i_, coop_p2pop_until);
    if (!(now < until)) return;
    const uint32_t word = HudModel::gauge_item(14), box = HudModel::gauge_item(10);
    const int player = i_ + 2;
    if (on("MK_COOP_PXPOPLOG") && (s_due_t[i_] == 0 || coop_age(now, s_due_t[i_]) >= kDueLogMs)) {
        s_due_t[i_] = now | 1;
        mk_dbg("[PXPOP] P%d popup due (%u ms left): word shown %u (hid %d saved %u) text %08X\n", player, until - now,
               static_cast<unsigned>(rd8(word + E::kOn)), coop_pop_hid, static_cast<unsigned>(coop_pop_saved[1]),
               rd32(word + E::kText));
    }
    // Once the game's word has been hidden, by the other panel for instance, its own flag reads 0,
    // so the saved flag tells whether it was up.
    const bool up = coop_pop_hid == 1 ? coop_pop_saved[1] != 0 : rd8(word + E::kOn) != 0;
    if (!up || on("MK_COOP_NOPXPOP")) return;
    // A frame is dumped at most once per rest period for each player, and only once the popup has
    // 1899 ms or less to go.
    if (on("MK_COOP_PXPOPSHOT") && (s_shot_t[i_] == 0 || coop_age(now, s_shot_t[i_]) > kShotRestMs) &&
        until - now <= kPopupShotLeftMs) {
        s_shot_t[i_] = now | 1;
        dump_frame("%s_p%d_%u.bmp", player, now);
    }
    const uint32_t item = next();
    guest_copy_words(item, word, HudModel::kItemBytes / 4);
    if (on("MK_COOP_PXPOPSMALL")) put(item, E::kFont, host_word(strip_item(strip_, HudModel::kAmmoText), E::kFont));
    // Comes second, so a font number given here overrides the small font.
    if (on("MK_COOP_PXPOPFONT")) put(item, E::kFont, env_int("MK_COOP_PXPOPFONT", 0));
    const int32_t count = static_cast<int32_t>(letters(item, kPopupLetters));
    const int32_t cw = env_int("MK_COOP_PXPOPCW", 21);
    // Five letters of 21 give an inner width of 105 and a box of 117, centred on the anchor before
    // it is clamped.
    const int32_t inner = cw * count, w = inner + kBoxPad;
    int32_t x = clamp_box(anchor_x_ - w / 2, inner), y = anchor_foot_ + 1, width = w;
    if (const char* xy = mk_getenv("MK_COOP_PXPOPXY")) {
        // Defaults for whatever sscanf does not find: "100,50" still gets a width of 200.
        x = 300, y = 240, width = 200;
        std::sscanf(xy, "%d,%d,%d", &x, &y, &width);
    }
    put(item, E::kX, x);
    put(item, E::kY, y);
    put(item, E::kW, width);
    put(item, E::kH, kBoxH);
    finish(item, true, false);
    if (on("MK_COOP_PXPOPLOG") && (s_word_t[i_] == 0 || coop_age(now, s_word_t[i_]) >= kWordLogMs)) {
        s_word_t[i_] = now | 1;
        std::string dump;
        char pair[24];
        for (uint32_t at = 0; at <= 0xD8 && dump.size() < 560; at += 4) {
            std::snprintf(pair, sizeof pair, " %X:%08X", at, rd32(item + at));
            dump += pair;
        }
        // finish has already advanced the counter, so this element's index is n_ - 1.
        mk_dbg("[PXPOP] P%d word element (%d letters, slot %d of %d):%s\n", player, count, static_cast<int>(n_ - 1),
               static_cast<int>(n_), dump.c_str());
    }
    // The game's own word stays hidden for this draw; the pass's post puts
    // back the flags kept here.
    if (coop_pop_hid != 1) {
        coop_pop_saved[0] = rd8(box + E::kOn);
        coop_pop_saved[1] = rd8(word + E::kOn);
    }
    wr8(box + E::kOn, 0);
    wr8(word + E::kOn, 0);
    coop_pop_hid = 1;
}

void Panel::name(uint32_t now) {
    // since doubles as the start time and a flag: 0 means no name has been announced.
    const uint32_t named = peek(i_, coop_p2name_on), since = peek(i_, coop_p2name_t);
    if (!named || !since || coop_age(now, since) > kNameShownMs || on("MK_COOP_NOPXNAME") || n_ > kMaxNameBefore)
        return;
    const uint32_t text = peek(i_, coop_p2name_txt), own = peek(i_, coop_pxname_b);
    const uint32_t game = HudModel::gauge_item(15);
    const uint32_t item = next();
    guest_copy_words(item, game, HudModel::kItemBytes / 4);
    // A text of his own replaces the announced one when there is one.
    wr32(item + E::kText, own ? own : text);
    const int32_t cw = env_int("MK_COOP_PXNAMECW", 21);
    const int64_t full = int64_t{cw} * static_cast<int32_t>(letters(item, kNameLetters));
    // Fourteen letters of 21 make 294 and stay on one row; fifteen make 315, so the width is held
    // at 300 and the box becomes 80 high.
    const int32_t inner = full < kNameMaxW ? static_cast<int32_t>(full) : kNameMaxW, w = inner + kBoxPad;
    put(item, E::kX, clamp_box(anchor_x_ - w / 2, inner));
    put(item, E::kY, anchor_foot_ + 40);
    put(item, E::kW, w);
    put(item, E::kH, full >= kNameMaxW + 1 ? kTallBoxH : kBoxH);
    // The game's name is hidden only if it points at the same text as his. Another player's name
    // is left on screen.
    if (rd32(game + E::kText) == text) {
        // As with the popup, the flag is kept only the first time, before it is cleared.
        if (coop_nm_hid != 1) {
            coop_nm_saved = rd8(game + E::kOn);
            coop_nm_hid = 1;
        }
        wr8(game + E::kOn, 0);
    }
    finish(item, true, false);
    if (on("MK_COOP_PXPOPSHOT") && (s_name_shot_t[i_] == 0 || coop_age(now, s_name_shot_t[i_]) > kShotRestMs) &&
        coop_age(now, since) >= kNameShotAfterMs) {
        s_name_shot_t[i_] = now | 1;
        dump_frame("%s_name_p%d_%u.bmp", i_ + 2, now);
    }
}

// The allocation comes last, so no memory is taken while panels are not wanted. After a failed one
// the next frame tries again.
bool panels_wanted() {
    if (coop_mode() != kCloneMode || mk_coop_nplayers() < 3) return false;
    if (mk_vs_on() && !mk_vs_tdm()) return false;
    if (on("MK_COOP_NOPXSWORD") || !hud_list_on(0)) return false;
    if (!coop_px_el) coop_px_el = xbox_ContiguousAlloc(kPanelBytes, 16);
    return coop_px_el != 0;
}

}  // namespace

void coop_px_swords() {
    // Cleared first, so that an early return does not leave the last frame's list number for
    // coop_px_swords_post.
    coop_px_slot.list = -1;
    if (!panels_wanted()) return;
    const uint32_t now = coop_now();
    uint32_t n = 0;
    // Slot i belongs to player i + 2: with three players only slot 1 is built, with four both.
    for (int i = 1; i <= 2 && coop_mode() == kCloneMode && i < mk_coop_nplayers() - 1; i++) {
        if (!slot_present(i) || !coop_sw_xok[i - 1]) continue;
        const uint32_t character = peek(i, coop_p2);
        if (!coop_valid(character)) continue;
        Panel(i, n).build(character, now);
    }
    if (n == 0) return;
    // Lists noted by the other HUD parts are passed in to be left out, so that two parts do not
    // lend the same one.
    const int list = hud_free_list(HudModel::kLastList, 1,
                                   {coop_sw_slot.list, coop_tag_slot.list, coop_teeth_slot.list, vs_res_slot.list,
                                    coop_glow_slot.list});
    hud_lend(coop_px_slot, list, coop_px_el, n);
    if (s_slot_lines++ == 0)
        mk_dbg("[COOPSWORD] players 3 and 4's swords: %d pieces through HUD slot %d\n", static_cast<int>(n),
               coop_px_slot.list);
}

// Gives back the list only; the word and name flags saved by the panels are not restored here.
void coop_px_swords_post() { hud_give_back(coop_px_slot); }

// Zeroed addresses make the next build allocate its blocks again, and zeroed times let each log
// line through at once.
void coop_hud_pxpanels_reset_for_tests() {
    coop_px_el = 0;
    for (uint32_t& r : s_record) r = 0;
    for (AmmoIcon& icon : s_icon) icon = {};
    s_element_lines = s_slot_lines = 0;
    s_ring_t = 0;
    for (uint32_t* t : {s_meter_t, s_due_t, s_word_t, s_shot_t, s_name_shot_t}) std::memset(t, 0, sizeof(uint32_t) * kExtraSlots);
}
