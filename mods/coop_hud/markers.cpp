// The player markers over the heroes, a step of the co-op HUD pass. Each
// label is a copy of the ammo count's text item, placed where the screen
// projection puts a point above the hero; the presenter's depth probe,
// asked at the hero's head, tells whether something stands in front of it.
// The probe words are the presenter's atomics, stored and loaded relaxed.
#include "mods/coop_hud/markers.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gpu/hud_wide_hooks.h"
#include "gpu/present_hooks.h"
#include "guest/cameras/camera.h"
#include "guest/d3d/d3d_device.h"
#include "mods/coop/coop_mode.h"
#include "mods/coop/coop_pp.h"
#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop_combat/guest_span.h"
#include "mods/coop_hud/coop_hud.h"
#include "mods/coop_hud/hud_model.h"
#include "mods/coop_hud/projection.h"
#include "mods/fixes/game_words.h"
#include "mods/menus/coop_settings.h"
#include "mods/menus/front_end.h"
#include "mods/versus/vs_modes.h"
#include "runtime/contiguous_memory.h"
#include "runtime/env.h"
#include "runtime/guest_memory.h"

// Guest address of the four marker items, 0 until coop_tags first needs them. The block is then
// kept and refilled each frame.
uint32_t coop_tag_el;
// 1 while a marker counts as covered. take_answer changes it after a run of equal answers; in
// between it keeps its last value.
int coop_tag_hidden[kTagItems];

namespace {

using E = app::MenuElement;
constexpr uint32_t kTagBytes = kTagItems * HudModel::kItemBytes;
// The colour and key tables below have four entries too, so a change in the number of markers has
// to reach them as well.
static_assert(kTagBytes == 880, "four marker elements");
constexpr uint32_t kTagAlign = 16;
constexpr int kIconsSetting = 1;
constexpr int kCloneMode = 3;

constexpr uint32_t kPosition = 0xF0;  // the character's x, y, z
constexpr uint8_t kBorrikByte = 3;
constexpr float kDefaultTagZ = 6.8f, kDefaultLift = 14.0f;
// The depth probe aims lower than the label: for a hero 5.6 high it asks at 4.2 above his
// position.
constexpr float kHeadShare = 0.75f;
constexpr float kCoverMargin = 3.0f, kFeetMargin = 1.5f, kFeetDrop = 4.0f;
// Hiding takes more answers in a row than showing, so a marker does not flicker when the cover
// comes and goes.
constexpr int kHideAfter = 8, kShowAfter = 3;

// Frame bounds of a label and the line it is held below.
constexpr float kMinX = 8.0f, kMaxX = 632.0f, kMinY = 8.0f, kMaxY = 472.0f, kTopY = 14.0f, kHeldY = 124.0f;
// A label from here down to kTopY is pulled into the frame; one further up is dropped.
constexpr float kNearTopFrom = -40.0f;
constexpr float kFrameW = 640.0f, kFrameH = 480.0f;
constexpr int32_t kTagW = 60, kTagH = 30;
// Half the width centres the label on its point. With 26 of its 30 rows above the point, the
// label's lower edge lies 4 below it.
constexpr float kHalfW = 30.0f, kHalfH = 26.0f;

constexpr uint32_t kVersusColour[4] = {0xFF2828FFu, 0xFF1888FFu, 0xFFFF4020u, 0xFF00FF80u};
constexpr uint32_t kTeamColour[2] = {0xFF1888FFu, 0xFF2828FFu};  // players 1 and 3, players 2 and 4
constexpr uint32_t kDownColour = 0xFF8A8C8Au;
constexpr uint32_t kDimAlpha = 0x50;
// The colour key each marker uses in xbox_hud_own_col; markers 3 and 4 use keys 4 and 5.
constexpr uint32_t kOwnKey[kTagItems] = {0, 1, 4, 5};

// The device's matrices and the logged stretch of the camera.
constexpr uint32_t kViewMatrix = 0x810, kProjMatrix = 0x850, kMatrixBytes = 64;
constexpr uint32_t kCameraWords = 64;
constexpr int kFirstLines = 3;
constexpr uint32_t kSummaryMs = 500, kFeetMs = 1000, kDumpMs = 3000, kBehindMs = 5000, kHeadProbeMs = 1000;

// Global: per player the probe's verdict, its runs of covered and clear
// answers and the answer sequence last used.
int s_occ[kTagItems], s_clr[kTagItems];
uint32_t s_lseq[kTagItems];

// Per player: the first-time lines, the log periods and the feet test's
// answer sequence; the head lines' periods, one per marked player.
struct TagLogs {
    int n;
    uint32_t summary_t, feet_t, dump_t, behind_t;
    uint32_t ls;
    uint32_t head_probe_t[kTagItems], head_t[kTagItems];
};
COOP_PP(TagLogs, s_logs, {});

// A stamp of 0 means never logged, hence the 1 stored for a clock of 0. The unsigned difference
// also holds when the clock wraps.
bool due(uint32_t& stamp, uint32_t now, uint32_t period) {
    if (stamp && now - stamp < period) return false;
    stamp = now ? now : 1;
    return true;
}

// The same modes in which the pass draws player 2's panel: clone mode, or mode 0 with the co-op
// menu on.
bool clone_or_menu() {
    const int mode = coop_mode();
    return mode == kCloneMode || (mode == 0 && mk_coop_menu_on);
}

// Two markers, unless the mode allows more players and versus is off or played in teams. The
// result is held to 2 to 4, because it bounds the index into the four-entry tables.
int player_count() {
    int n = 2;
    if (clone_or_menu() && (!mk_vs_on() || mk_vs_tdm())) n = mk_coop_nplayers();
    return n < 2 ? 2 : n > 4 ? 4 : n;
}

uint32_t character_of(int p) { return p == 0 ? coop_first_char : coop_hero_n(p); }

struct Point {
    float x, y, z;
};
// Does no check of its own: the caller must have tested the character's span up to kPosition + 12.
Point position(uint32_t character) {
    return {rdf(character + kPosition), rdf(character + kPosition + 4), rdf(character + kPosition + 8)};
}

// The hero's name: player 1 is "borrik" by the hero byte, the others by
// their slot's pick.
bool same(const char* a, const char* b) { return a && std::strcmp(a, b) == 0; }
// The height above the hero's position at which his label is anchored. An unknown or null name
// falls through to 5.6.
float height_of(int p) {
    const char* name = nullptr;
    if (p == 0)
        name = rd8(fixes::kHeroByte) == kBorrikByte ? "borrik" : "tall";
    else
        coop_slot_peek(p - 1, &mk_coop_p2_char_now, &name, sizeof name);
    if (same(name, "borrik")) return 3.6f;
    for (const char* small : {"pellin", "tobbel", "ferrin", "tullo"})
        if (same(name, small)) return 3.4f;
    return 5.6f;
}

bool is_down(int p) { return p < 2 ? coop_down[p] != 0 : coop_hero_down_n(p) != 0; }

uint32_t colour_of(int p) {
    if (!mk_vs_on()) return HudModel::kPlayerColour[p];
    // Teams go by the low bit of the index: players 1 and 3 (0 and 2) take entry 0, players 2 and
    // 4 entry 1.
    if (mk_vs_tdm() && !mk_vs_ffa()) return kTeamColour[p & 1];
    return kVersusColour[p];
}
// Replaces the top byte and keeps the rest: 0xFF2828FF becomes 0x502828FF.
uint32_t dimmed(uint32_t colour) { return (colour & 0x00FFFFFFu) | kDimAlpha << 24; }

uint32_t device() {
    const uint32_t d = rd32(d3d::kDevicePointer);
    // Tested up to the end of the projection matrix, 0x890, so one test covers both matrices. 0
    // tells the caller to leave them out.
    return coop_span_ok(d, kProjMatrix + kMatrixBytes) ? d : 0;
}

void set_request(int entry, float fx, float fy) {
    // Each entry is a pair of words, x then y: entry 2 fills words 4 and 5.
    xbox_zprobe_req[2 * entry].store(fx, std::memory_order_relaxed);
    xbox_zprobe_req[2 * entry + 1].store(fy, std::memory_order_relaxed);
}
void raise_requests(int count) {
    // Raises the count and never lowers it, so a later marker cannot cut off entries already asked
    // for. coop_tags sets it to 0 at the start of each frame.
    if (xbox_zprobe_n.load(std::memory_order_relaxed) < count) xbox_zprobe_n.store(count, std::memory_order_relaxed);
}

// A line built piece by piece, cut at its end.
struct Line {
    char text[1400];
    int used = 0;
    void add(const char* format, ...) __attribute__((format(printf, 2, 3)));
};
void Line::add(const char* format, ...) {
    // After a cut, `used` lies past the buffer, as with 1390 + 20 = 1410 of 1400, and after a
    // format error it is -1. Either way further pieces are ignored, and a cut text keeps its
    // closing zero.
    if (used < 0 || used >= static_cast<int>(sizeof text)) return;
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(text + used, sizeof text - used, format, args);
    va_end(args);
    used = n < 0 ? -1 : used + n;
}

// Player 1's dumps: the device's matrices, the camera's first words, his
// position and where it projects raised by z0.
void player1_dump(uint32_t character, float z0) {
    const uint32_t dev = device();
    Line view;
    // The raw device word is logged even when device() refuses it; the matrix numbers are then
    // missing from the line.
    view.add("[COOPTAG] device %08X view:", rd32(d3d::kDevicePointer));
    if (dev)
        for (uint32_t i = 0; i < 16; i++) view.add(" %.3f", rdf(dev + kViewMatrix + 4 * i));
    view.add(" | proj:");
    if (dev)
        for (uint32_t i = 0; i < 16; i++) view.add(" %.3f", rdf(dev + kProjMatrix + 4 * i));
    mk_dbg("%s\n", view.text);
    const uint32_t cam = rd32(cameras::kViewWord);
    Line words;
    words.add("[COOPTAG] camera %08X:", cam);
    if (coop_span_ok(cam, 4 * kCameraWords))
        for (uint32_t i = 0; i < kCameraWords; i++) words.add(" %X:%.2f", 4 * i, rdf(cam + 4 * i));
    mk_dbg("%s\n", words.text);
    if (!coop_span_ok(character, kPosition + 12)) return;
    const Point at = position(character);
    mk_dbg("[COOPTAG] P1 at %.2f %.2f %.2f\n", at.x, at.y, at.z);
    float fx = -1.0f, fy = -1.0f;
    const int ok = coop_project(at.x, at.y, at.z + z0, &fx, &fy);
    mk_dbg("[COOPTAG] P1 projects: %d -> %.1f %.1f\n", ok, fx, fy);
}

// The probe's lines and the feet test: 4 under player 1's feet lies under
// the ground, so the probe there must answer "hidden".
void probe_test(uint32_t now) {
    if (!mk_getenv("MK_COOP_ZPROBELOG")) return;
    if (coop_p2_t0 && due(s_logs.summary_t, now, kSummaryMs))
        mk_dbg("[ZPROBE] t %u ms: P1 %s, P2 %s\n", now - coop_p2_t0, coop_tag_hidden[0] ? "hidden" : "shown",
               coop_tag_hidden[1] ? "hidden" : "shown");
    const uint32_t p1 = coop_first_char;
    if (!coop_span_ok(p1, kPosition + 12)) return;
    const Point at = position(p1);
    float fx, fy;
    if (!coop_project(at.x, at.y, at.z - kFeetDrop, &fx, &fy)) return;
    // Written as a negated range so that a NaN coordinate is turned away too.
    if (!(fx >= 0.0f && fx <= kFrameW && fy >= 0.0f && fy <= kFrameH)) return;  // not in the frame
    // Entries 0 and 1 belong to the first two heads, so the feet point takes entry 2 and the count
    // must be 3 to include it. The first two markers' raise_requests then leave that count alone.
    set_request(2, fx, fy);
    xbox_zprobe_n.store(3, std::memory_order_relaxed);
    const uint32_t seq = xbox_zprobe_seq.load(std::memory_order_relaxed);
    // A line needs an answer not yet logged as well as the elapsed second. The sequence is tested
    // first, so an old answer does not use up the period.
    if (seq == s_logs.ls || !due(s_logs.feet_t, now, kFeetMs)) return;
    s_logs.ls = seq;
    const float depth = xbox_zprobe_res[2].load(std::memory_order_relaxed), dist = coop_depth_dist(depth);
    // With the feet 20.0 away, ground at 18.0 passes, since 18.5 is more than 18.0. Ground at 19.0
    // does not.
    mk_dbg("[ZPROBE] test: 4 under player 1's feet at %.0f,%.0f: %.1f away; depth there %.6f = %.1f away: %s\n", fx,
           fy, coop_proj_z, depth, dist, coop_proj_z - kFeetMargin > dist ? "hidden by the ground (right)" : "NOT hidden");
}

// A new answer for player p's head: covered runs hide the marker, clear
// runs bring it back.
void take_answer(int p, float head_x, float head_y, uint32_t now) {
    const uint32_t seq = xbox_zprobe_seq.load(std::memory_order_relaxed);
    // Counts answers, not frames: without this test one answer seen over several frames would fill
    // a run by itself.
    if (seq == s_lseq[p]) return;
    const float depth = xbox_zprobe_res[p].load(std::memory_order_relaxed), dist = coop_depth_dist(depth);
    // For a head 30.0 away, something at 26.5 covers it, as it is nearer than 27.0. At 28.0 it
    // counts as clear, which keeps surfaces close to the head, such as the hero's own, from hiding
    // his marker.
    const bool covered = dist < coop_proj_z - kCoverMargin;
    if (covered) {
        // One answer of the other kind starts a run over: seven covered and one clear leave a
        // shown marker shown, and eight more covered answers are needed.
        s_clr[p] = 0;
        if (++s_occ[p] >= kHideAfter) coop_tag_hidden[p] = 1;
    } else {
        s_occ[p] = 0;
        if (++s_clr[p] >= kShowAfter) coop_tag_hidden[p] = 0;
    }
    s_lseq[p] = seq;
    if (mk_getenv("MK_COOP_ZPROBELOG") && due(s_logs.head_probe_t[p], now, kHeadProbeMs))
        mk_dbg("[ZPROBE] P%d head at %.0f,%.0f: %.1f away; depth there %.6f = %.1f away: %s%s\n", p + 1, head_x, head_y,
               coop_proj_z, depth, dist, covered ? "something in front" : "clear",
               coop_tag_hidden[p] ? " (hidden)" : "");
}

// Player p's marker for this frame; true when it is shown.
bool mark(int p, float wide, float z0, uint32_t now) {
    const uint32_t el = hud_item(coop_tag_el, static_cast<uint32_t>(p));
    const uint32_t character = character_of(p);
    const char* taglog = mk_getenv("MK_COOP_TAGLOG");
    if (p == 0 && taglog && due(s_logs.dump_t, now, kDumpMs)) player1_dump(character, z0);

    float h = height_of(p);
    const char* lift_set = mk_getenv("MK_COOP_TAGLIFT");
    float lift = lift_set ? static_cast<float>(std::atof(lift_set)) : kDefaultLift;
    // MK_COOP_TAGZ replaces both the hero's height and the screen lift, so a value of 6 puts the
    // label exactly where the point 6 above him projects. MK_COOP_TAGLIFT then has no effect.
    if (mk_getenv("MK_COOP_TAGZ")) h = z0, lift = 0.0f;
    // Every return of false leaves the item's shown flag at 0, as coop_tags set it for this frame.
    if (!coop_span_ok(character, kPosition + 12)) return false;
    const Point at = position(character);
    float fx, fy, hx, hy;
    if (!coop_project(at.x, at.y, at.z + h, &fx, &fy)) return false;
    // A second projection, for the probe. The label still appears if this one fails; just the
    // request is left out.
    if (coop_project(at.x, at.y, at.z + kHeadShare * h, &hx, &hy)) {
        set_request(p, hx, hy);
        raise_requests(p + 1);
    } else {
        hx = hy = -1.0f;
    }
    take_answer(p, hx, hy, now);

    bool dim = false;
    // MK_COOP_NOTAGHIDE ignores the verdict while take_answer goes on keeping it. Otherwise a
    // covered marker is dimmed, or left out with MK_COOP_TAGHIDE.
    if (coop_tag_hidden[p] && !mk_getenv("MK_COOP_NOTAGHIDE")) {
        const bool leave_out = mk_getenv("MK_COOP_TAGHIDE") != nullptr;
        if (due(s_logs.behind_t, now, kBehindMs))
            mk_dbg("[COOPTAG] P%d's marker %s: behind something\n", p + 1, leave_out ? "hidden" : "dimmed");
        if (leave_out) return false;
        dim = true;
    }

    if (!(fx >= kMinX && fx <= kMaxX)) return false;
    float y = fy - lift;
    // The order of these steps matters. With the lift of 14, a point at 4 gives -10, is pulled to
    // 14, passes the frame test and is then held at 124. A point at -30 gives -44, stays there and
    // is dropped. One at 300 gives 286 and is not moved.
    if (y > kNearTopFrom && y < kTopY) y = kTopY;
    if (!(y >= kMinY && y <= kMaxY)) return false;
    if (y < kHeldY && !mk_getenv("MK_COOP_TAGHIGH")) y = kHeldY;
    const float hud_x = hud_x_from_frame(fx, wide), hud_y = hud_y_from_frame(y);
    // The item's position is its upper left corner: a HUD point of 320,200 puts it at 290,174.
    const int32_t ex = static_cast<int32_t>(hud_x - kHalfW), ey = static_cast<int32_t>(hud_y - kHalfH);
    wr32(el + E::kX, static_cast<uint32_t>(ex));
    wr32(el + E::kY, static_cast<uint32_t>(ey));
    wr32(el + E::kW, static_cast<uint32_t>(kTagW));
    wr32(el + E::kH, static_cast<uint32_t>(kTagH));

    // Being down outranks the player and team colours; dimming comes after, so a covered marker of
    // a fallen hero is grey and faint.
    uint32_t colour = is_down(p) ? kDownColour : colour_of(p);
    if (dim || (p > 0 && mk_getenv("MK_COOP_TAGDIMTEST"))) colour = dimmed(colour);
    wr32(el + E::kColour, colour);
    const char label[3] = {'P', static_cast<char>('1' + p), 0};
    coop_el_text(el, label);
    wr8(el + E::kOn, 1);
    // The key must equal the colour written to the item, dimming included. The pre pass clears the
    // keys each frame, so it is stored anew for each marker placed.
    xbox_hud_own_col[kOwnKey[p]].store(colour, std::memory_order_relaxed);

    // The variable's value is also the period: "1000" logs each head once a second. Text without a
    // number gives 0 and leaves just the dumps and first lines.
    const int period = taglog ? std::atoi(taglog) : 0;
    if (period > 0 && due(s_logs.head_t[p], now, static_cast<uint32_t>(period)))
        mk_dbg("[COOPTAG] P%d head %.1f %.1f %.1f -> frame %.0f,%.0f -> HUD %.0f,%.0f (wide x%.2f)\n", p + 1, at.x,
               at.y, at.z + z0, fx, fy, hud_x, hud_y, wide);
    return true;
}

void draw_markers() {
    if (mk_getenv("MK_COOP_TAGSOVER")) {
        // Lends the first two items through a free list, searching from the last one down. The
        // list holding the sword block, lent earlier in the pass, is excluded. The post pass gives
        // the slot back.
        hud_lend(coop_tag_slot, hud_free_list(HudModel::kLastList, 1, {coop_sw_slot.list}), coop_tag_el, 2);
        return;
    }
    coop_el_draw(hud_item(coop_tag_el, 0));
    coop_el_draw(hud_item(coop_tag_el, 1));
    if (!clone_or_menu()) return;
    // A coop_nx() of 2 adds the third marker, and 3 adds the fourth as well.
    if (coop_nx() >= 2) coop_el_draw(hud_item(coop_tag_el, 2));
    if (coop_nx() == 3) coop_el_draw(hud_item(coop_tag_el, 3));
}

}  // namespace

void coop_tags() {
    const uint32_t now = coop_now();
    const char* tagz = mk_getenv("MK_COOP_TAGZ");
    const float z0 = tagz ? static_cast<float>(std::atof(tagz)) : kDefaultTagZ;
    const int icons = mk_coop_setting(kIconsSetting);
    if (mk_getenv("MK_COOP_TAGLOG") && s_logs.n < kFirstLines) {
        ++s_logs.n;
        mk_dbg("[COOPTAG] icons setting %d, game over %d\n", icons, coop_gameover & 1);
    }
    // Comes before the early returns, so that switching the markers off also withdraws last
    // frame's probe requests.
    xbox_zprobe_n.store(0, std::memory_order_relaxed);
    if (icons == 0 || (coop_gameover & 1) || mk_getenv("MK_COOP_NOTAGS")) return;
    // Allocated once. If it fails the address stays 0, the markers are skipped and the next frame
    // tries again.
    if (!coop_tag_el) coop_tag_el = xbox_ContiguousAlloc(kTagBytes, kTagAlign);
    if (!coop_tag_el) return;
    const float wide = hud_wide();
    // Must run before the markers: it sets the request count outright, whereas they can just raise
    // it.
    probe_test(now);
    // Every marker from the text template, not shown until placed.
    for (uint32_t p = 0; p < kTagItems; p++) {
        const uint32_t el = hud_item(coop_tag_el, p);
        // The copy brings the ammo text's own shown flag along, so the flag has to be cleared
        // after it. All four items are refilled, including those of players not in the game.
        guest_copy_words(el, HudModel::strip_item(HudModel::kAmmoText), HudModel::kItemBytes / 4);
        wr8(el + E::kOn, 0);
    }
    bool shown = false;
    const int n = player_count();
    // `|=` does not short-circuit, so mark runs for each player even after one marker is shown.
    for (int p = 0; p < n; p++) shown |= mark(p, wide, z0, now);
    if (shown) draw_markers();
}

void coop_hud_markers_reset_for_tests() {
    // Forgets the block without freeing it; the next coop_tags allocates a new one. The log stamps
    // in s_logs are not reset.
    coop_tag_el = 0;
    for (int p = 0; p < static_cast<int>(kTagItems); p++) {
        coop_tag_hidden[p] = s_occ[p] = s_clr[p] = 0;
        s_lseq[p] = 0;
    }
}
