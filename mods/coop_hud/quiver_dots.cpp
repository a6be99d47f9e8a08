// Player 2's quiver and ammo count, mirrored on the right from player 1's
// (whose quiver group is shifted for the draw and put back by the post
// pass), with his own ammo picture when his hero has one; and the aim dots:
// a dot in the player's colour over what each player aims at, sized by
// distance and drawn by the game's element draw from a texture made once out
// of the quiver's own. The dot step also takes away a lock that a player's
// targeting put on another player or a friendly hero.
#include "mods/coop_hud/quiver_dots.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string>

#include "gpu/hud_wide_hooks.h"
#include "mods/coop/coop_helpers.h"
#include "mods/coop/coop_mode.h"
#include "mods/coop/coop_pp.h"
#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop/coop_words.h"
#include "mods/coop_combat/combat_state.h"
#include "mods/coop_combat/guest_span.h"
#include "mods/coop_hud/coop_hud.h"
#include "mods/coop_hud/hud_model.h"
#include "mods/coop_hud/projection.h"
#include "mods/fixes/game_words.h"
#include "mods/heroes/guest_pictures.h"
#include "mods/menus/front_end.h"
#include "mods/mods_calls.h"
#include "mods/net/frame_clock.h"
#include "kernel/file_services.h"
#include "mods/versus/vs_modes.h"
#include "runtime/contiguous_memory.h"
#include "runtime/env.h"
#include "runtime/guest_call.h"
#include "runtime/guest_memory.h"

int coop_ammo_ok;

namespace {

using E = app::MenuElement;

constexpr uint32_t kMirror = 640;
constexpr uint32_t kQuiverCopy = 13, kAmmoCopy = 14;  // items of the co-op element block
constexpr int32_t kQuiverX = 108;

// Characters.
constexpr uint32_t kPosition = 0xF0, kSide = 0x114, kHealth = 0x2FC, kAmmo = 0x304, kTargeting = 0x494;
constexpr uint32_t kCharacterBytes = kTargeting + 4;
constexpr uint32_t kLock = 0x98;  // of the targeting component
constexpr uint32_t kFriendly = 2, kHostile = 3;
constexpr uint32_t kCharacterTypes = 0x170000, kCharacterTypesEnd = 0x17FFFF;

// The game's texture object and its image: the object's first 64 bytes, the
// image at +0x10; the image's size, its resource header (Data, Format) and
// the 64 x 128 texels after its 128-byte header.
constexpr uint32_t kTextureType = 0x001709C4;
constexpr uint32_t kTextureBytes = 64, kTextureHead = 16, kTextureImage = 0x10;
constexpr uint32_t kImageW = 0x04, kImageH = 0x08, kImageData = 0x30, kImageFormat = 0x38;
constexpr uint32_t kImageHeader = 128, kPictureW = 64, kPictureH = 128;
constexpr uint32_t kPictureBytes = kPictureW * kPictureH * 4;
constexpr uint32_t kImageBytes = kImageHeader + kPictureBytes;  // 32896
constexpr uint32_t kPhysicalMask = 0x3FFFFFFu;
constexpr uint32_t kFormatSizes = 0x76;  // log2 width 6, log2 height 7 in bits 20 to 27

// Player 2's picture block: image header, texels, then his texture object.
constexpr uint32_t kAmmoBlockBytes = 33152, kAmmoBlockAlign = 4096, kAmmoObject = 0x8100;
// The dot texture block: the object's head, the image header, the texels.
constexpr uint32_t kDotBlockBytes = 0x8100, kDotBlockAlign = 128, kDotImage = 128;
constexpr uint32_t kDots = 4, kDotElementsBytes = kDots * HudModel::kItemBytes, kDotElementsAlign = 16;

// The pads and the game screen.
constexpr uint32_t kPads = 0x006B278C, kPadBytes = 332, kAimButton = 0x4000;
constexpr uint32_t kPlayScreen = 6;
constexpr uint64_t kHudStaleMs = 300;
constexpr uint32_t kTargetPick = 0x00053B30;

// Timings and sizes of the dots.
constexpr uint32_t kAllyLineMs = 1001, kAimLineMs = 700, kDotLineMs = 500, kLastLockMs = 399;
constexpr float kFrameMin = 8.0f, kFrameMaxX = 632.0f, kFrameMaxY = 472.0f;
constexpr float kObjectLift = 1.2f, kObjectDot = 12.0f;
constexpr float kTrollDotZ = 6.5f, kDotZ = 3.0f, kNoCameraDistance = 20.0f;
constexpr float kDotScale = 360.0f, kDotMin = 6.0f, kDotMax = 28.0f, kSpread = 0.6f;
constexpr int kTrollBoss = 3;
constexpr uint32_t kDotColourKey[kDots] = {2, 3, 6, 7};
constexpr float kNearHeight = 8.0f, kNearGround2 = 1600.0f;

// Per player: his ammo picture (block, texture object, the quiver texture it
// was made from) and whether the quiver dump was written; the time of the
// last [COOPAIM] line and of each player's last [AIMLOG] line.
struct ammo_picture {
    uint32_t block, object, source;
    int dumped;
};
COOP_PP(ammo_picture, s_ammo, {});
struct aim_notes {
    uint32_t lt;
    uint32_t la[kDots];
};
COOP_PP(aim_notes, s_aim, {});

// Global: player 2's texels, the dot texture and elements, the remembered
// hostile hero each player locked on last and when, each player's last
// [AIMDOT] line.
unsigned char s_ammo_px[kPictureBytes];
uint32_t s_dot_tex, s_dot_el;
int s_failed;
uint32_t s_last_e[kDots], s_last_t[kDots], s_dot_line_t[kDots];

bool is_on(const char* name) { return mk_getenv(name) != nullptr; }
int32_t field(uint32_t item, uint32_t offset) { return static_cast<int32_t>(rd32(item + offset)); }
void put(uint32_t item, uint32_t offset, int32_t v) { wr32(item + offset, static_cast<uint32_t>(v)); }
void copy_item(uint32_t to, uint32_t from) { guest_copy_words(to, from, HudModel::kItemBytes / 4); }
bool due(uint32_t now, uint32_t last, uint32_t period) { return last == 0 || now - last >= period; }
// A log line's time: the clock, 1 for a clock of 0 (0 is never).
uint32_t stamp(uint32_t now) { return now ? now : 1; }

// The quiver's picture: element 24's texture object and its image, both
// readable whole, else 0 (the picture is left alone for the frame).
uint32_t quiver_texture() { return rd32(HudModel::strip_item(HudModel::kQuiver) + E::kPicture); }
uint32_t quiver_image(uint32_t texture) {
    if (!coop_read_ok(texture, 0, kTextureBytes)) return 0;
    const uint32_t image = rd32(texture + kTextureImage);
    return coop_read_ok(image, 0, kImageBytes) ? image : 0;
}

// --- the quiver -------------------------------------------------------------------

int32_t quiver_x() {
    const char* set = mk_getenv("MK_COOP_ARROWX");
    return set ? std::atoi(set) : kQuiverX;
}

void shift_player_ones_quiver() {
    const uint32_t quiver = HudModel::strip_item(HudModel::kQuiver);
    const uint32_t by = static_cast<uint32_t>(quiver_x()) - rd32(quiver + E::kX);
    coop_arrow_n = 0;
    for (uint32_t i = 0; i < 3; i++) {
        const uint32_t item = HudModel::strip_item(HudModel::kQuiver + i);
        coop_arrow_saved[coop_arrow_n++] = field(item, E::kX);
        wr32(item + E::kX, rd32(item + E::kX) + by);
    }
}

void ammo_dump() {
    if (s_ammo.dumped || !is_on("MK_COOP_AMMOLOG")) return;
    s_ammo.dumped = 1;
    const uint32_t quiver = HudModel::strip_item(HudModel::kQuiver);
    mk_dbg("[COOPAMMO] quiver element %08X: +B0 %08X +B4 %08X +B8 %08X +BC %08X +C0 %08X +C4 %08X\n", quiver,
           rd32(quiver + 0xB0), rd32(quiver + 0xB4), rd32(quiver + 0xB8), rd32(quiver + 0xBC), rd32(quiver + 0xC0),
           rd32(quiver + 0xC4));
    for (uint32_t offset : {0xB8u, 0xBCu}) {
        const uint32_t at = rd32(quiver + offset);
        if (!coop_read_ok(at, 0, 32)) continue;
        mk_dbg("[COOPAMMO]   +%X -> %08X: %08X %08X %08X %08X %08X %08X %08X %08X\n", offset, at, rd32(at),
               rd32(at + 4), rd32(at + 8), rd32(at + 12), rd32(at + 16), rd32(at + 20), rd32(at + 24), rd32(at + 28));
    }
    const uint32_t texture = rd32(quiver + E::kPicture);
    const uint32_t image = coop_read_ok(texture, kTextureImage, 4) ? rd32(texture + kTextureImage) : 0;
    if (coop_read_ok(image, 0, kImageHeader + 32))
        for (uint32_t o = 0; o <= 0x80; o += 0x20)
            mk_dbg("[COOPAMMO]   data +%02X: %08X %08X %08X %08X %08X %08X %08X %08X\n", o, rd32(image + o),
                   rd32(image + o + 4), rd32(image + o + 8), rd32(image + o + 12), rd32(image + o + 16),
                   rd32(image + o + 20), rd32(image + o + 24), rd32(image + o + 28));
    const uint32_t flash = HudModel::strip_item(HudModel::kQuiverFlash);
    mk_dbg("[COOPAMMO] flash element %08X: +B8 %08X +BC %08X\n", flash, rd32(flash + 0xB8), rd32(flash + 0xBC));
}

// His own picture: a copy of the quiver's image header over his texels and
// of its texture object pointing at it, made again for a new quiver texture
// or after a level reset.
void ammo_picture_for(uint32_t copy) {
    const uint32_t texture = quiver_texture(), image = quiver_image(texture);
    if (!image || rd32(image + kImageW) != kPictureW || rd32(image + kImageH) != kPictureH) return;
    if (!s_ammo.block) {
        s_ammo.block = xbox_ContiguousAlloc(kAmmoBlockBytes, kAmmoBlockAlign);
        if (!s_ammo.block) return;
        s_ammo.object = s_ammo.block + kAmmoObject;
    }
    if (texture != s_ammo.source || !(coop_ammo_dirty & 1)) {
        s_ammo.source = texture;
        coop_ammo_dirty = 1;
        coop_ammo_ok = 0;
        if (mk_coop_p2_ammo_pixels(image + kImageHeader, s_ammo_px)) {
            guest_copy_words(s_ammo.block, image, kImageHeader / 4);
            wr32(s_ammo.block + kImageData, (s_ammo.block + kImageHeader) & kPhysicalMask);
            vavodo_copy_in(s_ammo.block + kImageHeader, s_ammo_px, kPictureBytes);
            guest_copy_words(s_ammo.object, texture, kTextureBytes / 4);
            wr32(s_ammo.object + kTextureImage, s_ammo.block);
            coop_ammo_ok = 1;
            mk_dbg("[COOPAMMO] player 2's ammo icon: texture %08X (pixels %08X) for player 1's %08X\n", s_ammo.object,
                   s_ammo.block + kImageHeader, texture);
        }
    }
    if (coop_ammo_ok == 1) wr32(copy + E::kPicture, s_ammo.object);
}

// --- the dot texture ----------------------------------------------------------------

// Texel index y * 64 + x of a 64 x 128 picture at its place in the console's
// swizzled order: address bits x0 y0 x1 y1 ... x5 y5, then y6.
uint32_t swizzled(uint32_t x, uint32_t y) {
    uint32_t at = 0;
    for (uint32_t b = 0; b < 6; b++) at |= ((x >> b) & 1u) << (2 * b) | ((y >> b) & 1u) << (2 * b + 1);
    return at | ((y >> 6) & 1u) << 12;
}

// No dots for the rest of the run.
bool stop(const char* line = nullptr, uint32_t value = 0) {
    s_failed = 1;
    if (line) mk_dbg(line, value);
    return false;
}

// Made once from the quiver's texture; false while there are no dots (for
// this frame, or for good once `s_failed` is set).
bool dot_texture() {
    if (s_dot_tex) return true;
    const uint32_t texture = quiver_texture();
    static const char* const kUnexpected = "[AIMDOT] the quiver's texture object isn't as expected (%08X): no dots\n";
    if (texture < 0x10000u) return stop(kUnexpected, texture);
    if (!coop_read_ok(texture, 0, kTextureBytes)) return false;
    const uint32_t image = rd32(texture + kTextureImage);
    if (image < 0x10000u || rd32(texture) != kTextureType) return stop(kUnexpected, texture);
    if (!coop_read_ok(image, 0, kImageBytes)) return false;
    const uint32_t block = xbox_ContiguousAlloc(kDotBlockBytes, kDotBlockAlign);
    if (!s_dot_el) s_dot_el = xbox_ContiguousAlloc(kDotElementsBytes, kDotElementsAlign);
    if (!block || !s_dot_el) return stop();
    const uint32_t header = block + kDotImage;
    guest_copy_words(block, texture, kTextureHead / 4);
    wr32(block + kTextureImage, header);
    guest_copy_words(header, image, kImageHeader / 4);
    wr32(header + kImageData, rd32(header + kImageData) + (header - image));
    const uint32_t format = rd32(header + kImageFormat);
    if (((format >> 20) & 0xFFu) != kFormatSizes)
        return stop("[AIMDOT] the quiver's texture isn't 64x128 (format %08X): no dots\n", format);
    coop_dot_draw();
    const uint32_t texels = header + kImageHeader;
    for (uint32_t y = 0; y < kPictureH; y++)
        for (uint32_t x = 0; x < kPictureW; x++) wr32(texels + 4 * swizzled(x, y), coop_aimdot_px[y * kPictureW + x]);
    s_dot_tex = block;
    mk_dbg("[AIMDOT] dot texture built at %08X (from the quiver's %08X: data %08X, D3D data %08X, format %08X)\n",
           block, texture, image, rd32(image + kImageData), format);
    return true;
}

// --- characters and players -----------------------------------------------------------

bool readable_character(uint32_t c) { return coop_read_ok(c, 0, kCharacterBytes); }
bool hero_class(uint32_t c) { return readable_character(c) && rd32(c) == coop_words::kHeroClass; }
bool alive(uint32_t c) { return static_cast<int32_t>(rd32(c + kHealth)) >= 1; }
bool hostile_hero(uint32_t c) { return hero_class(c) && rd32(c + kSide) == kHostile && alive(c); }
float coord(uint32_t c, uint32_t i) { return rdf(c + kPosition + 4 * i); }

uint32_t player_character(int p) { return p == 1 ? coop_p2 : coop_hero_n(p); }
// The player's targeting component, 0 without one.
uint32_t targeting_of(uint32_t character) {
    if (!readable_character(character)) return 0;
    const uint32_t c = rd32(character + kTargeting);
    return coop_read_ok(c, kLock, 4) ? c : 0;
}

bool is_clone_or_menu_coop() {
    const int mode = coop_mode();
    return mode == 3 || (mode == 0 && mk_coop_menu_on);
}

int player_count() {
    int n = is_clone_or_menu_coop() && !mk_vs_on() ? mk_coop_nplayers() : 2;
    return n > static_cast<int>(kDots) ? static_cast<int>(kDots) : n < 2 ? 2 : n;
}

bool name_starts(uint32_t c, const char* prefix) {
    char name[64];
    if (!coop_actor_name(c, name)) return false;
    for (size_t i = 0; prefix[i]; i++)
        if (std::tolower(static_cast<unsigned char>(name[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

// MK_COOP_TESTP2LOCK: "near" takes the nearest hostile hero, else the first
// living character whose name starts with the value.
void forced_lock(uint32_t character, uint32_t targeting, const char* how) {
    const bool near = std::string(how) == "near";
    uint32_t best = 0;
    float best_d = 0.0f;
    for (int j = 0; j < coop_nchars && j < kCoopChars; j++) {
        const uint32_t c = coop_chars[j];
        if (!readable_character(c)) continue;
        if (!near) {
            if (alive(c) && name_starts(c, how)) {
                best = c;
                break;
            }
            continue;
        }
        if (!hostile_hero(c) || !readable_character(character)) continue;
        const float dx = coord(c, 0) - coord(character, 0), dy = coord(c, 1) - coord(character, 1);
        const float dz = coord(c, 2) - coord(character, 2), d = dx * dx + dy * dy;
        if (std::fabs(dz) > kNearHeight || !(d < kNearGround2)) continue;
        if (!best || d < best_d) best = c, best_d = d;
    }
    if (best) wr32(targeting + kLock, best);
}

// Another player's character or a friendly hero.
bool is_ally(uint32_t lock) {
    if (!hero_class(lock)) return false;
    if (lock == coop_hero_n(0) || lock == coop_p2 || rd32(lock + kSide) == kFriendly) return true;
    const int slot = coop_slot_of(lock);
    return slot >= 0 && coop_slot_actor(slot) == lock;
}

void clear_locks_on_allies(int n, uint32_t now) {
    const char* forced = mk_getenv("MK_COOP_TESTP2LOCK");
    const bool keep = mk_vs_on() || is_on("MK_COOP_LOCKALLIES");
    for (int p = 0; p < n; p++) {
        const uint32_t character = player_character(p), targeting = targeting_of(character);
        if (!targeting) continue;
        if (forced && p >= 1) forced_lock(character, targeting, forced);
        const uint32_t lock = rd32(targeting + kLock);
        if (keep || !is_ally(lock)) continue;
        mk_gcall(kTargetPick, targeting, 0, nullptr);
        if (!due(now, s_aim.lt, kAllyLineMs)) continue;
        s_aim.lt = stamp(now);
        mk_dbg("[COOPAIM] P%d's lock on an ally (%08X %s): cleared, now %08X\n", p + 1, lock, coop_nm(lock),
               rd32(targeting + kLock));
    }
}

bool pad_aims(uint32_t port) { return port <= 3 && (rd32(kPads + kPadBytes * port) & kAimButton) != 0; }

bool aiming(int p, uint32_t now) {
    if (p == 0 ? coop_down[0] != 0 : p == 1 ? coop_down[1] != 0 : coop_hero_down_n(p) != 0) return false;
    if (is_on("MK_COOP_TESTAIMALL")) return true;
    if (p == 0) return pad_aims(rd32(coop_words::kPrimaryPort));
    uint32_t until = 0;
    coop_slot_peek(p - 1, &coop_bot_aim_until, &until, sizeof until);
    return pad_aims(static_cast<uint32_t>(p)) || now < until;
}

// --- the dots ---------------------------------------------------------------------------

struct Dot {
    float x, y, size;
    uint32_t target;
    bool on;
};

bool in_frame(float fx, float fy) { return fx >= kFrameMin && fx <= kFrameMaxX && fy >= kFrameMin && fy <= kFrameMaxY; }

float env_float(const char* name, float otherwise) {
    const char* set = mk_getenv(name);
    return set ? static_cast<float>(std::atof(set)) : otherwise;
}

void object_dot(Dot& dot, uint32_t object, float wide) {
    float fx, fy;
    if (!coop_project(coord(object, 0), coord(object, 1), coord(object, 2) + kObjectLift, &fx, &fy) ||
        !in_frame(fx, fy))
        return;
    dot = {hud_x_from_frame(fx, wide), hud_y_from_frame(fy), kObjectDot, object, true};
}

void target_dot(Dot& dot, int p, uint32_t t, bool last_lock, float wide, uint32_t now) {
    const char* z_set = mk_getenv("MK_COOP_AIMDOTZ");
    const float up = z_set ? static_cast<float>(std::atof(z_set)) : coop_boss_kind(t) == kTrollBoss ? kTrollDotZ : kDotZ;
    const float x = coord(t, 0), y = coord(t, 1), z = coord(t, 2) + up;
    float fx, fy;
    if (!coop_project(x, y, z, &fx, &fy) || !in_frame(fx, fy)) return;
    float d = kNoCameraDistance;
    const uint32_t camera = rd32(coop_words::kCameraActor);
    if (coop_read_ok(camera, 0x50, 12)) {
        const float dx = x - rdf(camera + 0x50), dy = y - rdf(camera + 0x54), dz = z - rdf(camera + 0x58);
        d = std::sqrt(dx * dx + dy * dy + dz * dz);
    }
    float size = kDotScale / (d > 1.0f ? d : 1.0f);
    size = size < kDotMin ? kDotMin : size > kDotMax ? kDotMax : size;
    fy -= env_float("MK_COOP_AIMDOTLIFT", 0.0f);
    dot = {hud_x_from_frame(fx, wide), hud_y_from_frame(fy), size, t, true};
    if (!is_on("MK_COOP_AIMDOTLOG") || !due(now, s_dot_line_t[p], kDotLineMs)) return;
    s_dot_line_t[p] = stamp(now);
    mk_dbg("[AIMDOT] P%d aiming at %08X (%s), %.1f from the camera: dot %.0f at %.0f,%.0f%s\n", p + 1, t, coop_nm(t),
           static_cast<double>(d), static_cast<double>(size), static_cast<double>(dot.x), static_cast<double>(dot.y),
           last_lock ? " (the last lock)" : "");
}

void aim_line(int p, bool aims, uint32_t character, uint32_t lock, uint32_t now) {
    if (!is_on("MK_COOP_AIMLOG") || !due(now, s_aim.la[p], kAimLineMs)) return;
    s_aim.la[p] = stamp(now);
    const bool at = readable_character(character);
    mk_dbg("[AIMLOG] P%d aim %d down %d lock %08X (vt %08X) at %.1f %.1f %.1f\n", p + 1, aims ? 1 : 0,
           p <= 1 ? coop_down[p] : coop_hero_down_n(p), lock, coop_read_ok(lock, 0, 4) ? rd32(lock) : 0u,
           at ? static_cast<double>(coord(character, 0)) : 0.0, at ? static_cast<double>(coord(character, 1)) : 0.0,
           at ? static_cast<double>(coord(character, 2)) : 0.0);
}

void player_dot(Dot& dot, int p, float wide, uint32_t now) {
    const bool aims = aiming(p, now);
    const uint32_t character = player_character(p), targeting = targeting_of(character);
    const uint32_t lock = targeting ? rd32(targeting + kLock) : 0;
    aim_line(p, aims, character, lock, now);
    if (hostile_hero(lock)) {
        s_last_e[p] = lock;
        s_last_t[p] = now;
        if (aims) target_dot(dot, p, lock, false, wide, now);
        return;
    }
    if (!aims) return;
    const uint32_t type = coop_read_ok(lock, 0, kPosition + 12) ? rd32(lock) : 0;
    if (type >= kCharacterTypes && type <= kCharacterTypesEnd && type != coop_words::kHeroClass) {
        object_dot(dot, lock, wide);
        return;
    }
    const uint32_t last = s_last_e[p];
    if (last && now - s_last_t[p] <= kLastLockMs && readable_character(last) && alive(last))
        target_dot(dot, p, last, true, wide, now);
}

// Dots on one target side by side, 0.6 of their mean size apart, centred on it.
void spread(Dot (&dots)[kDots]) {
    bool done[kDots] = {};
    for (uint32_t i = 0; i < kDots; i++) {
        if (!dots[i].on || done[i]) continue;
        int k = 0;
        float total = 0.0f;
        for (uint32_t j = i; j < kDots; j++)
            if (dots[j].on && dots[j].target == dots[i].target) k++, total += dots[j].size;
        const float mean = total / static_cast<float>(k), half = static_cast<float>(k - 1) / 2.0f;
        int at = 0;
        for (uint32_t j = i; j < kDots; j++) {
            if (!dots[j].on || dots[j].target != dots[i].target) continue;
            done[j] = true;
            dots[j].x += (static_cast<float>(at++) - half) * kSpread * mean;
        }
    }
}

void draw_dots(const Dot (&dots)[kDots]) {
    for (uint32_t i = 0; i < kDots; i++) {
        const uint32_t element = hud_item(s_dot_el, i);
        if (!dots[i].on) {
            wr8(element + E::kOn, 0);
            continue;
        }
        const Dot& d = dots[i];
        copy_item(element, HudModel::strip_item(HudModel::kQuiver));
        wr32(element + E::kPicture, s_dot_tex);
        put(element, E::kX, static_cast<int32_t>(d.x - d.size / 2.0f));
        put(element, E::kY, static_cast<int32_t>(d.y - d.size / 2.0f));
        put(element, E::kW, static_cast<int32_t>(d.size + 0.5f));
        put(element, E::kH, static_cast<int32_t>(d.size + 0.5f));
        wr32(element + E::kColour, HudModel::kPlayerColour[i]);
        wr8(element + E::kOn, 1);
        xbox_hud_own_col[kDotColourKey[i]].store(HudModel::kPlayerColour[i], std::memory_order_relaxed);
        coop_el_draw(element);
    }
}

// A scene plays on the play screen: the HUD has not been drawn for a while.
bool hud_stale() {
    if (rd32(fixes::kScreenId) != kPlayScreen || xbox_MoviePlaying()) return false;
    const uint64_t now = mk_sim_tick(), drawn = mk_hud_drawn_ms;
    return now >= drawn && now - drawn > kHudStaleMs;
}

}  // namespace

void coop_hud_quiver() {
    if (!coop_el_mem) return;
    shift_player_ones_quiver();
    const uint32_t quiver = HudModel::strip_item(HudModel::kQuiver), text = HudModel::strip_item(HudModel::kAmmoText);
    const uint32_t copy = coop_el(kQuiverCopy), count = coop_el(kAmmoCopy);
    copy_item(copy, quiver);
    copy_item(count, text);
    // The quiver drawn mirrored (x' = 640 - x, negative width), the count
    // placed so its far edge lands where its start was.
    wr32(copy + E::kX, kMirror - rd32(copy + E::kX));
    wr32(copy + E::kW, 0u - rd32(copy + E::kW));
    wr32(count + E::kX, kMirror - rd32(count + E::kX) - rd32(count + E::kW));
    const int16_t ammo = coop_read_ok(coop_p2, kAmmo, 2) ? static_cast<int16_t>(rd16(coop_p2 + kAmmo)) : 0;
    coop_el_text(count, std::to_string(ammo < 1 ? 0 : ammo).c_str());
    const bool up = coop_down[1] == 0;
    wr8(copy + E::kOn, up && rd8(quiver + E::kOn) ? 1 : 0);
    wr8(count + E::kOn, up && rd8(text + E::kOn) ? 1 : 0);
    ammo_picture_for(copy);
    ammo_dump();
}

void coop_aimdot_draw() {
    const int n = player_count();
    Dot dots[kDots] = {};
    if (is_on("MK_COOP_NOAIMDOT") || s_failed || !is_clone_or_menu_coop()) return;
    if (!coop_valid(coop_p2) || !coop_valid(coop_first_char) || coop_gameover || hud_stale()) return;
    if (!dot_texture()) return;
    const uint32_t now = coop_now();
    clear_locks_on_allies(n, now);
    const float wide = hud_wide();
    for (int p = 0; p < n; p++) player_dot(dots[p], p, wide, now);
    spread(dots);
    draw_dots(dots);
}

uint32_t coop_aimdot_texture() { return s_dot_tex; }
uint32_t coop_aimdot_elements() { return s_dot_el; }
int coop_aimdot_failed() { return s_failed; }

void coop_hud_quiver_reset_for_tests() {
    coop_ammo_ok = 0;
    s_dot_tex = s_dot_el = 0;
    s_failed = 0;
    for (uint32_t i = 0; i < kDots; i++) s_last_e[i] = s_last_t[i] = s_dot_line_t[i] = 0;
}
