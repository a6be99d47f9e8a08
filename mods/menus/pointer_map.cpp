// The pointer on screen 1: the level map (a hovered place becomes the map
// cursor's place when a path leads there, a click starts it) and the
// character select (clicks beside the portrait queue steps left or right,
// pressed one at a time, each waiting for the shown name to change).
#include "mods/menus/pointer_map.h"

#include <cstdint>

#include "mods/fixes/game_words.h"
#include "mods/fixes/hero_overrides.h"
#include "mods/heroes/select_places.h"
#include "mods/menus/front_end.h"
#include "mods/menus/main_menu.h"
#include "mods/menus/pointer_lists.h"
#include "runtime/env.h"
#include "runtime/guest_call.h"
#include "runtime/guest_memory.h"

using namespace front_end;
using app::MenuElement;

namespace {

constexpr int kPlaces = 28, kDirections = 4;
// The game's map tables: per place {kind, box count 1..4, first box index
// below 81} of 32 bytes, the boxes as element records, and per place the
// place reached in each direction (20 bytes).
constexpr uint32_t kPlaceTable = 0x001A4344, kPlaceBytes = 32;
constexpr uint32_t kBoxElements = 0x00429B20;
constexpr uint32_t kPathTable = 0x001A4114, kPathBytes = 20;
constexpr uint32_t kMaxBoxes = 4, kBoxIndexEnd = 81;
// The level screen's object and its show-level routine (this = ecx, pops 0).
constexpr uint32_t kLevelScreen = 0x004AD058, kShowLevel = 0x00076440;
// The game's current level number.
constexpr uint32_t kLevelNumber = 0x001BB2A4;
constexpr uint32_t kCallerMap = 0x76F17, kCallerSelect = 0x76F37;
constexpr uint32_t kPressA = 0x10000, kDpadLeft = 0x04, kDpadRight = 0x08;
constexpr int kMapLogLines = 400;
// Frames a character step waits for the name to change, and the failed
// steps put back on the queue before one is dropped.
constexpr int kStepWait = 45, kStepRetries = 2;

struct box {
    int32_t x, y, w, h;
    bool contains(float px, float py) const {
        return px >= static_cast<float>(x) && px < static_cast<float>(static_cast<int64_t>(x) + w) &&
               py >= static_cast<float>(y) && py < static_cast<float>(static_cast<int64_t>(y) + h);
    }
    float cx() const { return static_cast<float>(x) + static_cast<float>(w) / 2; }
    float cy() const { return static_cast<float>(y) + static_cast<float>(h) / 2; }
    double area() const { return static_cast<double>(w) * static_cast<double>(h); }
};

struct map_state {
    int lines = 0;        // [MAPHIT] lines written
    int last_logged = -2;  // the place of the last line (-2 none yet)
};
map_state s_map;  // not per player

// The character select's queued steps (negative left, positive right), the
// frames left for the step pressed last to show, its failures, direction and
// the screen's signature when it was pressed.
struct select_state {
    int queue = 0, wait = 0, tries = 0, lastdir = 0;
    uint32_t name_at_press = 0;
};
select_state s_sel;  // not per player

bool on(const char* name) { return mk_getenv(name) != nullptr; }
bool smallest() { return on("MK_MAP_SMALLEST"); }

uint32_t place_word(int place, uint32_t offset) {
    return rd32(kPlaceTable + kPlaceBytes * static_cast<uint32_t>(place) + offset);
}

// The place's box count (0 when the record is bad) and its box k.
uint32_t box_count(int place) {
    if (place < 0 || place >= kPlaces) return 0;
    const uint32_t n = place_word(place, 4), first = place_word(place, 8);
    return n >= 1 && n <= kMaxBoxes && first < kBoxIndexEnd ? n : 0;
}
box place_box(int place, uint32_t k, bool replace) {
    const uint32_t at = kBoxElements + MenuElement::kBytes * (place_word(place, 8) + k);
    box b{static_cast<int32_t>(rd32(at + MenuElement::kX)), static_cast<int32_t>(rd32(at + MenuElement::kY)),
          static_cast<int32_t>(rd32(at + MenuElement::kW)), static_cast<int32_t>(rd32(at + MenuElement::kH))};
    // The last place's box is drawn off its picture; the picture's own
    // rectangle is the one the player aims at.
    if (replace && place == kPlaces - 1 && b.x == 571 && b.y == 155 && b.w == 64 && b.h == 64) b = {553, 160, 56, 76};
    return b;
}

// Keeps the better of two candidates: the nearer centre, or with
// `by_area` the smaller box; only a strict improvement wins.
struct best_of {
    bool by_area;
    float px, py;
    bool found = false;
    double score = 0;
    bool offer(const box& b) {
        const double dx = static_cast<double>(b.cx()) - px, dy = static_cast<double>(b.cy()) - py;
        const double s = by_area ? b.area() : dx * dx + dy * dy;
        if (found && !(s < score)) return false;
        found = true;
        score = s;
        return true;
    }
};

// The text's first two UTF-16 units (0 where not readable).
uint32_t text_units(uint32_t text) {
    uint32_t units = 0;
    for (uint32_t k = 0; k < 2; k++) {
        const uint32_t at = text + 2 * k;
        if (!element_valid(at) || !fixes::readable(at)) break;
        units |= static_cast<uint32_t>(rd16(at)) << (16 * k);
    }
    return units;
}

// What the character select shows: its last name text (font 2) and the
// cursor place.
uint32_t select_signature() {
    uint32_t sig = 0;
    for (int i = s_ptr.nit - 1; i >= 0; i--) {
        const pointer_item& it = s_ptr.it[i];
        if (it.caller != kCallerSelect || !it.text_item || it.font != 2) continue;
        sig = it.text ^ text_units(it.text ? it.text : it.element + MenuElement::kTextBuf);
        break;
    }
    return sig ^ (static_cast<uint32_t>(mk_select_place() + 1) << 24);
}

}  // namespace

// --- the level map ------------------------------------------------------------

int map_box_has(int place, float x, float y) {
    const uint32_t n = box_count(place);
    for (uint32_t k = 0; k < n; k++)
        if (place_box(place, k, true).contains(x, y)) return 1;
    return 0;
}

int map_node_at(float x, float y) {
    const bool by_area = smallest();
    best_of boxes{by_area, x, y};
    int place = -1;
    for (int p = 0; p < kPlaces; p++) {
        const uint32_t n = box_count(p);
        for (uint32_t k = 0; k < n; k++) {
            const box b = place_box(p, k, !by_area);
            if (b.contains(x, y) && boxes.offer(b)) place = p;
        }
    }
    if (place < 0) {
        // The place drawn as a picture: the one whose first box lies
        // nearest to the picture's centre.
        best_of pictures{by_area, x, y};
        box picture{};
        for (int i = 0; i < s_ptr.nit; i++) {
            const pointer_item& it = s_ptr.it[i];
            if (!it.shown || it.text_item || it.caller != kCallerMap || it.w > 200 || it.h > 200 || !hit(it, y))
                continue;
            const box b{it.x, it.y, it.w, it.h};
            if (pictures.offer(b)) picture = b;
        }
        if (pictures.found) {
            best_of nearest{false, picture.cx(), picture.cy()};
            int near = -1;
            for (int p = 0; p < kPlaces; p++)
                if (box_count(p) && nearest.offer(place_box(p, 0, !by_area))) near = p;
            if (near >= 0 && nearest.score < 2304) place = near;
        }
    }
    if (!on("MK_NOMAPLOG") && place != s_map.last_logged && s_map.lines < kMapLogLines) {
        s_map.lines++;
        s_map.last_logged = place;
        mk_dbg("[MAPHIT] pointer %.0f %.0f: place %d\n", static_cast<double>(x), static_cast<double>(y), place);
    }
    return place;
}

int map_route(int from, int to) {
    if (from < 0 || from >= kPlaces || to < 0 || to >= kPlaces || from == to) return -1;
    int first_step[kPlaces];
    bool seen[kPlaces] = {};
    int queue[kPlaces];
    int head = 0, tail = 0;
    queue[tail++] = from;
    seen[from] = true;
    first_step[from] = -1;
    while (head < tail) {
        const int at = queue[head++];
        if (at == to) return first_step[at];
        for (int d = 0; d < kDirections; d++) {
            const uint32_t next = rd32(kPathTable + kPathBytes * static_cast<uint32_t>(at) + 4 * static_cast<uint32_t>(d));
            if (next >= kPlaces || static_cast<int>(next) == at || seen[next]) continue;
            seen[next] = true;
            first_step[next] = at == from ? d : first_step[at];
            queue[tail++] = static_cast<int>(next);
        }
    }
    return -1;
}

void map_jump(int place) {
    if (place < 0 || place >= kPlaces) {
        mk_dbg("[MOUSE] map jump to place %d refused: no such place\n", place);
        return;
    }
    wr32(kMapPlace, static_cast<uint32_t>(place));
    mk_gcall(kShowLevel, kLevelScreen, 0, nullptr);
    const bool first_kind = place < 12 && place_word(place, 0) == 1;
    play_sound(first_kind ? 2740 : 2744, -1.0f);
    play_sound(first_kind ? 2741 : 2745, 1.0f);
}

int mk_coop_select_level() {
    // The hook's -1 (not asked yet, or asked for the prologue's 0) is no
    // level: the game's own number answers then.
    const int asked = mk_heroes_q14_level();
    return asked >= 0 && asked < 15 ? asked : static_cast<int>(rd32(kLevelNumber));
}

int map_rule(const pointer_input& in) {
    const uint32_t current = rd32(kMapPlace);
    const int p = current < static_cast<uint32_t>(kPlaces) ? static_cast<int>(current) : -1;
    if ((in.clicked || in.moved) && !in.hidden) {
        int q = map_node_at(s_gx, s_gy);
        // A click on the current place's own box starts it, even where
        // another place's box centre lies nearer.
        if (in.clicked && q != p && map_box_has(p, s_gx, s_gy) && !smallest()) q = p;
        if (q >= 0 && q != p && p >= 0 && map_route(p, q) >= 0) {
            map_jump(q);
            mk_dbg("[MOUSE] map %d -> %d (at %.0f,%.0f)\n", p, q, static_cast<double>(s_gx), static_cast<double>(s_gy));
            if (in.clicked) {
                pointer_target_clear();
                s_go.mode = 2;
                s_go.index = q;
                s_go.kind = 65;
            }
            return 1;
        }
        if (in.clicked && q >= 0 && q == p) {
            pointer_target_clear();
            press(kPressA);
            mk_dbg("[MOUSE] map: A on %d\n", p);
            return 1;
        }
    }
    // A place clicked last frame that is current now is started.
    const bool start = s_go.mode == 2 && s_go.kind == 65 && p >= 0 && s_go.index == p;
    pointer_target_clear();
    if (!start) return 0;
    press(kPressA);
    return 1;
}

// --- the character select -----------------------------------------------------

int charsel_rule(const pointer_input& in) {
    const uint32_t sig = select_signature();
    if (in.clicked) {
        const char* what;
        if (s_gx >= 280 && s_gx < 430 && s_gy >= 425) {
            what = "-";
        } else if (s_gx < 225) {
            s_sel.queue = (s_sel.queue < 0 ? s_sel.queue : 0) - 1;
            what = "left";
        } else if (s_gx > 395) {
            s_sel.queue = (s_sel.queue > 0 ? s_sel.queue : 0) + 1;
            what = "right";
        } else {
            what = "A";
        }
        if (on("MK_MOUSELOG")) mk_dbg("[MOUSE] select: %s (queue %d)\n", what, s_sel.queue);
        if (what[0] == 'A' && !s_sel.queue && !s_sel.wait) {
            press(kPressA);
            return 1;
        }
    }
    if (s_sel.wait > 0) {
        if (sig != s_sel.name_at_press) {
            s_sel.wait = 0;
            s_sel.tries = 0;
        } else if (--s_sel.wait == 0) {
            if (++s_sel.tries <= kStepRetries) {
                s_sel.queue += s_sel.lastdir;
                mk_dbg("[MOUSE] select: not taken, again (%08X)\n", sig);
            } else {
                s_sel.tries = 0;
            }
        }
    }
    if (s_sel.wait > 0 || !s_sel.queue || s_phase) return 0;
    const int dir = s_sel.queue < 0 ? -1 : 1;
    press(dir < 0 ? kDpadLeft : kDpadRight);
    s_left = 1;
    s_need = 1;
    s_sel.lastdir = dir;
    s_sel.name_at_press = sig;
    s_sel.queue -= dir;
    s_sel.wait = kStepWait;
    mk_dbg("[MOUSE] select: step %d (%08X)\n", dir, sig);
    return 1;
}

void pointer_map_reset_for_tests() {
    s_map = map_state{};
    s_sel = select_state{};
}
