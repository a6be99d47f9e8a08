// The character-select screen's texts and voices with the extra heroes: the
// extra hero's voice in the game's two select cues (ids 18 and 19), the cue
// release from the list draw (id 8), and around the screen draw (id 24) the
// "Unavailable" word on a place another player took, hero 4's level word for
// the extra hero standing in his place, and a caption and level drawn under
// each extra place at its projected screen position.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "mods/fixes/hero_state.h"
#include "mods/fixes/hook_calls.h"
#include "mods/fixes/hook_select.h"
#include "mods/fixes/projectile_table.h"
#include "mods/heroes/heroes_switch.h"
#include "mods/heroes/select_places.h"
#include "mods/net/frame_clock.h"
#include "runtime/contiguous_memory.h"
#include "runtime/env.h"
#include "runtime/host_calls.h"
#include "runtime/vavodo.h"

namespace {

// Borrows the game's own menu elements for the length of one screen draw, then draws further
// captions and levels itself. The hook before the draw saves and overwrites guest words; the hook
// after it puts them back from s_unav_save and s_lab_l4 and only then draws labels, so the two
// must run as a pair. A label is a copy of a game element in one guest block, placed by taking the
// room item's position through the scene's view and projection matrices. The voice hooks take no
// part in this and depend only on the cursor and the cue state.
constexpr uint32_t kCaptions = 0x0042DAB8, kLevels = 0x0042DE28, kElementBytes = 220;
constexpr uint32_t kElX = 8, kElY = 12, kElColour = 32, kElLarge = 48, kElText = 52, kElBuffer = 56, kElShadow = 192;
constexpr uint32_t kLevelWord = 0x004AC32C;
constexpr uint32_t kRoom = 0x0049F440, kRoomScene = 0x0049F444;
constexpr uint32_t kViewMatrix = 0x0004EAF0, kProjectionMatrix = 0x0004EB00;
constexpr uint32_t kItemPoint = 0x000CA670, kItemOffset = 0x000CAA50;
constexpr uint32_t kFormatNumber = 0x000C91A0, kDrawElement = 0x000C8940;
constexpr uint32_t kXBias = 0x0018AC38, kXScale = 0x00173E5C, kXOffset = 0x001705F8;
constexpr uint32_t kYScale = 0x00173E58, kYOffset = 0x00173E54, kAlphaScale = 0x00173E60;
// Room for eleven pairs of caption and level, 2 * 220 = 440 bytes each, which makes 4840 of the
// 4848 bytes.
constexpr uint32_t kLabelBytes = 4848, kPairBytes = 440;
constexpr uint32_t kConfirmCue = 2728, kVoiceCue = 2729;
// Bits 1, 2, 3, 6, 15, 16, 28 and 30: the input numbers input_log prints without MK_INPALL.
constexpr uint32_t kInputMask = 0x5001804E;

// The level element's text pointer saved while it shows nothing (flag 1 when
// nothing is saved), with the element it belongs to.
struct UnavailableSave {
    int nothing = 1;
    uint32_t text = 0xFFFFFFFFu;
    int k = -1;
};
UnavailableSave s_unav_save;
// The game's level word, kept between the two draw hooks while s_lab_l4_set is 1.
uint32_t s_lab_l4;
int s_lab_l4_set;
uint32_t s_lab_el;
int s_lab_log = -1;
uint32_t s_lab_calls, s_lab_pp_lines, s_lab_place_lines;
uint32_t s_inp_actor;

// The caption element that shows the unavailable place's word: the place's
// room item with the extras complete, else the place itself; -1 none.
int unavailable_element() {
    if (mk_select_unavail < 0) return -1;
    const uint32_t k = extras_complete() ? room_item(mk_select_unavail) : static_cast<uint32_t>(mk_select_unavail);
    // The four captions are followed directly by the four levels (0x0042DAB8 + 4 * 220 =
    // 0x0042DE28), so an index of 4 would already hit a level element.
    return k < 4 ? static_cast<int>(k) : -1;
}

// The level of the hero a place shows; false where the game's word stays
// (Halvard's own record in the slot, or the place's skin owning it).
bool place_level(int p, int32_t* level) {
    if (p < 4) {
        if (s_rec_owner == -1) return false;
        *level = record_level(7);
        return true;
    }
    const int skin = place_skin(p);
    if (skin == s_rec_owner) return false;
    // A skin without a record counts as level 0, which draw_label shows as 1.
    const int row = record_row(skin);
    *level = row >= 0 && s_rec_have[row] ? record_level(row) : 0;
    return true;
}

// Takes the guest stack as it is on entry: the return address at esp, the input number in the low
// 16 bits of esp + 4, then eight words from esp + 8. The player's actor is s_wobj[2], which
// weapon_step_leave fills in.
void input_log(const HookRegs& regs) {
    const uint32_t inp = rd32(regs.esp + 4) & 0xFFFF;
    if (!mk_getenv("MK_INPALL") && !(inp < 31 && ((kInputMask >> inp) & 1u))) return;
    if (s_wobj[2] != s_inp_actor) {
        s_inp_actor = s_wobj[2];
        mk_dbg("[INP] player actor %08X\n", s_inp_actor);
    }
    uint32_t m[8];
    for (uint32_t i = 0; i < 8; i++) m[i] = rd32(regs.esp + 8 + 4 * i);
    mk_dbg("[INP] %u %08X inp %u arg %08X ret %08X%s m %08X %08X %08X %08X %08X %08X %08X %08X\n",
           static_cast<uint32_t>(mk_sim_tick()), regs.ecx, inp, m[0], rd32(regs.esp),
           regs.ecx == s_wobj[2] ? " PLAYER" : "", m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7]);
}

int32_t rounded(float v) {
    // Written as a negated comparison so that NaN and infinity also end up as 0; below 1e9 the
    // result fits an int32_t.
    if (!(std::fabs(v) < 1e9f)) return 0;
    return static_cast<int32_t>(std::lround(v));
}

// A copy of a menu element; a text pointer into the element follows the copy.
void copy_element(uint32_t to, uint32_t from) {
    uint8_t bytes[kElementBytes];
    vavodo_copy_out(bytes, from, kElementBytes);
    vavodo_copy_in(to, bytes, kElementBytes);
    const uint32_t text = rd32(from + kElText);
    // For example, a text pointer to the element's own buffer, from + 56, becomes to + 56. Without
    // this the copy would show the source's buffer and not the number formatted into its own.
    if (text >= from && text < from + kElementBytes) wr32(to + kElText, to + (text - from));
}

// The alpha a must be 0 to 255, as it is shifted into the colour's top byte. From 201 up the
// element is also marked large and its grey shadow gets the same alpha; below that the shadow word
// stays as copied.
void style(uint32_t element, int32_t x, int32_t y, uint32_t a) {
    wr32(element + kElX, static_cast<uint32_t>(x));
    wr32(element + kElY, static_cast<uint32_t>(y));
    wr32(element + kElColour, (a << 24) + 0x00FFFFFFu);
    const bool large = a >= 201;
    wr8(element + kElLarge, large ? 1 : 0);
    if (large) wr32(element + kElShadow, (a << 24) + 0x00808080u);
}

bool lab_log() {
    if (s_lab_log < 0) s_lab_log = mk_getenv("MK_LABLOG") ? 1 : 0;
    return s_lab_log == 1;
}

// One extra place's caption and level at its projected position; false
// when it gets none.
bool draw_label(int p, uint32_t n, uint32_t label, uint32_t view, uint32_t projection) {
    const uint32_t scratch = vavodo_host_scratch().point;
    const uint32_t pp = hook_call_guest(kItemPoint, kHostCallReturn, kRoom, {scratch, n});
    // The second call gets its own spot 0x40 further on, because both results are read together
    // below.
    const uint32_t po = hook_call_guest(kItemOffset, kHostCallReturn, kRoom, {scratch + 0x40, n});
    const bool log = lab_log();
    if (log && s_lab_pp_lines < 8) s_lab_pp_lines++, mk_dbg("[LAB]  p %d pp %08X po %08X\n", p, pp, po);
    if (pp < 0x10000 || po < 0x10000) return false;
    const float point[4] = {rdf(pp) + rdf(po), rdf(pp + 4) + rdf(po + 4), rdf(pp + 8) + rdf(po + 8), 1.0f};
    float eye[4], clip[4];
    mat_row(point, view, eye);
    mat_row(eye, projection, clip);
    // Drops a point behind the camera or almost level with it, and one whose w is NaN, before the
    // divisions by clip[3].
    if (!(clip[3] > 0.001f)) return false;
    const float sx = (clip[0] / clip[3] + rdf(kXBias)) * rdf(kXScale) - rdf(kXOffset);
    // The sign of y turns over here: a point higher in clip space gets a smaller screen y.
    const float sy = rdf(kYScale) - clip[1] / clip[3] * rdf(kYScale) + rdf(kYOffset);
    const float alpha = std::clamp(s_lab_alpha[p] * rdf(kAlphaScale), 0.0f, 255.0f);
    const uint32_t a = alpha >= 0.0f ? static_cast<uint32_t>(alpha) : 0u;  // NaN: 0
    int32_t level = 0;
    // A false answer means the game's level word already belongs to this hero, so it must hold the
    // game's own value again by now.
    if (!place_level(p, &level)) level = static_cast<int32_t>(rd32(kLevelWord));
    const int32_t v = level + 1;
    if (log && s_lab_place_lines < 12)
        s_lab_place_lines++,
            mk_dbg("[LAB] place %d num %u g %d lv %d pos %.2f %.2f %.2f clip %.2f %.2f %.2f -> %.0f %.0f alpha %.2f\n",
                   p, n, place_skin(p), v, point[0], point[1], point[2], clip[0], clip[1], clip[3], sx, sy,
                   static_cast<double>(s_lab_alpha[p]));
    const int32_t x = rounded(sx), y = rounded(sy);
    const bool unavailable = p == mk_select_unavail;
    copy_element(label, kCaptions);
    if (unavailable) {
        const uint32_t word = unav_text();
        if (word) s_unav_mem = word, wr32(label + kElText, word);
    }
    style(label, x, y, a);
    hook_call_guest(kDrawElement, kHostCallReturn, label, {});
    const uint32_t number = label + kElementBytes;
    copy_element(number, kLevels);
    // An unavailable place shows the word alone. Its number element is left undrawn, but the pair
    // still counts as used.
    if (!unavailable) {
        hook_call_guest(kFormatNumber, kHostCallReturn, 0, {number + kElBuffer, static_cast<uint32_t>(v)});
        style(number, x, y + 20, a);
        hook_call_guest(kDrawElement, kHostCallReturn, number, {});
    }
    return true;
}

void draw_labels() {
    const bool log = lab_log();
    if (s_lab_calls++ % 256 == 0) {
        s_lab_pp_lines = s_lab_place_lines = 0;
        if (log) mk_dbg("[LAB] places %d view/proj ...\n", kPlaces);
    }
    // The counter has already gone up, hence the - 1: calls 1, 257, 513 and so on start a window,
    // and each window allows 8 position lines and 12 place lines again.
    const bool window_start = (s_lab_calls - 1) % 256 == 0;
    // Allocated once and kept for later draws; when the allocation fails, the next draw tries
    // again.
    if (!s_lab_el) s_lab_el = xbox_ContiguousAlloc(kLabelBytes, 16);
    if (!s_lab_el) return;
    const uint32_t scene = rd32(kRoomScene);
    if (scene < 0x10000) return;
    const uint32_t view = hook_call_guest(kViewMatrix, kHostCallReturn, scene, {});
    const uint32_t projection = hook_call_guest(kProjectionMatrix, kHostCallReturn, scene, {});
    if (log && window_start) {
        mk_dbg("[LAB] view %08X proj %08X\n", view, projection);
        for (int p = 0; p < kPlaces; p++) mk_dbg("[LAB]  p %d aid %u locked %d\n", p, room_item(p), place_locked(p));
    }
    if (view < 0x10000 || projection < 0x10000) return;
    uint32_t labels = 0;
    // Starts at place 3 because hero 4's place can have a room item other than 3 while an extra
    // hero has item 3. Items 0 to 3 are left to the game's four elements.
    for (int p = 3; p < kPlaces && labels < kPlaces; p++) {
        const uint32_t n = room_item(p);
        if (n < 4 || place_locked(p)) continue;
        // The count goes up only for a drawn label, so a place that got none leaves its pair to
        // the next one.
        if (draw_label(p, n, s_lab_el + kPairBytes * labels, view, projection)) labels++;
    }
}

}  // namespace

void select_voice(int skin) {
    if (s_selv_ok != 1 || mk_getenv("MK_NOVOICE") || !interface_bank_loaded()) return;
    sel_slot(kConfirmCue, skin, &s_conf);
    sel_slot(kVoiceCue, skin, &s_selv);
}

int select_sounds(HookRegs&) {
    // On places 0 to 3 place_skin gives -1, so moving the cursor back to a game hero also gives
    // the cues back their own voices.
    if (extras_complete()) select_voice(place_skin(s_cursor));
    return 0;
}

int select_list_draw(HookRegs&) {
    if (mk_heroes_on()) select_gone();
    return 0;
}

int select_draw_before(HookRegs& regs) {
    if (mk_getenv("MK_INPLOG")) {
        input_log(regs);
        return 0;
    }
    // Starts each draw with nothing saved, so that select_draw_after can't write back a pointer
    // from an earlier draw.
    s_unav_save = UnavailableSave{};
    const int k = unavailable_element();
    if (k >= 0) {
        const uint32_t word = unav_text();
        if (word) {
            s_unav_mem = word;
            const uint32_t text_word = kLevels + kElementBytes * static_cast<uint32_t>(k) + kElText;
            s_unav_save = {0, rd32(text_word), k};
            mk_unav_word_el = kCaptions + kElementBytes * static_cast<uint32_t>(k);
            mk_unav_text = s_unav_mem;
            // The level's text must change as well, or the number would still stand under the
            // word.
            wr32(text_word, s_unav_mem + 48);
        }
    }
    if (!extras_complete()) return 0;
    for (int p = 0; p < kPlaces; p++) {
        // Item 3 is the one the game labels with hero 4's level word, whichever place has it; the
        // search ends at the first.
        if (room_item(p) != 3) continue;
        int32_t level;
        if (place_level(p, &level)) {
            s_lab_l4 = rd32(kLevelWord);
            s_lab_l4_set = 1;
            // Written without the + 1, since the word holds the level counted from 0, as
            // draw_label reads it.
            wr32(kLevelWord, static_cast<uint32_t>(level));
        }
        break;
    }
    return 0;
}

int select_draw_after(HookRegs&) {
    if (s_unav_save.nothing == 0) {
        wr32(kLevels + kElementBytes * static_cast<uint32_t>(s_unav_save.k) + kElText, s_unav_save.text);
        mk_unav_word_el = 0;
        s_unav_save.nothing = 1;
    }
    // Both restores must come before draw_labels. It copies the first level element, whose text is
    // the blank one while k is 0, and it may read the level word.
    if (s_lab_l4_set) {
        wr32(kLevelWord, s_lab_l4);
        s_lab_l4_set = 0;
    }
    if (extras_complete() && !mk_getenv("MK_NOLABELS")) draw_labels();
    return 0;
}

// Saved guest words are dropped here, not written back. Clearing s_lab_el makes the next label
// draw allocate a new block, and -1 in s_lab_log makes it read the switch again.
void select_draw_reset() {
    s_unav_save = UnavailableSave{};
    s_lab_l4 = 0;
    s_lab_l4_set = 0;
    s_lab_el = 0;
    s_lab_log = -1;
    s_lab_calls = s_lab_pp_lines = s_lab_place_lines = 0;
    s_inp_actor = 0;
}
