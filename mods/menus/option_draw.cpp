// Drawing the option pages: the hub, the row pages with their window of 7
// rows, page 6's pad status line, the Co-op, Versus and Online menu of
// page 5 with its background still, and the Back item, each entry a copy of
// a game element in a block of ours drawn through the game's element draw.
#include "mods/menus/option_draw.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "input/bindings.h"
#include "input/controllers.h"
#include "input/gfx_settings.h"
#include "input/pad_state.h"
#include "input/pads.h"
#include "mods/fixes/game_words.h"
#include "mods/heroes/guest_pictures.h"
#include "mods/heroes/pictures.h"
#include "mods/menus/front_end.h"
#include "mods/menus/lang.h"
#include "mods/net/lobby.h"
#include "runtime/clock.h"
#include "runtime/contiguous_memory.h"
#include "runtime/env.h"
#include "runtime/guest_call.h"
#include "runtime/guest_memory.h"
#include "window/game_window.h"

using app::MenuElement;

namespace front_end {
// The screen object passed to the latest mk_opt_draw call, stored before anything else is decided
// there.
uint32_t s_opt_obj;      // not per player
// Time of the latest draw, with its lowest bit forced to 1; 0 therefore means only that nothing
// has been drawn yet.
uint64_t s_drawn;        // not per player
// s_frames at the latest draw. A gap of more than 3 frames means the screen was left, and the next
// draw starts at the hub again.
uint32_t s_drawn_frame;  // not per player
}  // namespace front_end

using front_end::s_drawn;
using front_end::s_drawn_frame;
using front_end::s_exit_frames;
using front_end::s_frames;
using front_end::s_opt_obj;

namespace {

// The game's elements the entries are copied from.
constexpr uint32_t kLabelEl = 0x00434FEC;   // labels, hub entries, Back
constexpr uint32_t kValueEl = 0x00435514;   // values, arrows, "...", status lines
constexpr uint32_t kMmTextEl = 0x00432E08;  // page 5's title and buttons
constexpr uint32_t kMarkerEl[2] = {0x00433EBC, 0x00433F98};
constexpr uint32_t kSliderEl = 0x00433B4C;
constexpr uint32_t kBackgroundEl = 0x004338B8;
constexpr uint32_t kLastEl[2] = {0x00435DAC, 0x00435E88};  // drawn unchanged after the pages
// The background element's picture record: also the markers' base picture.
constexpr uint32_t kPictureBase = kBackgroundEl + MenuElement::kPicture;
constexpr uint32_t kBackTextY = 0x00435E94;  // the y of the game's own Back text

constexpr uint32_t kSelected = 0xFF77EAF8, kNormal = 0xFF9C978C, kTitle = 0xFFFFFFFF;
constexpr uint32_t kLockedSelected = 0xFF8A8A80, kLocked = 0xFF4C4A46;

// The block: element slots, then the frame's texts (30336 bytes: 160 long
// texts would not fit, so a text that does not is left out with its element).
constexpr uint32_t kMemBytes = 0x10000, kSlots = 160, kSlotBytes = MenuElement::kBytes;
// Texts run from here to the end of the block. One text takes at most 512 bytes, so 160 of those
// would need 81920.
constexpr uint32_t kTextArea = kSlots * kSlotBytes;
// kWordUnits counts the closing zero, so a text holds at most 255 units; kTemplateChars does not
// count it.
constexpr int kWordUnits = 256, kTemplateChars = 199;
constexpr uint64_t kFullLogMs = 1000;

constexpr int kWindow = 7;
// The x of each value column. A row's marker is placed relative to the column of its current
// value.
constexpr int kColumns[3] = {222, 340, 466};

// Our block's address, 0 until the first draw that needs it. It is then kept and refilled every
// frame.
uint32_t s_mem;     // not per player
uint32_t s_nel;     // not per player; slots used this frame
uint32_t s_txt;     // not per player; next free text address
int s_left_out;     // not per player; texts that did not fit this frame
uint64_t s_full_logged;  // not per player; when that was last said (0: never)

// Page 5's background still per menu kind (0 co-op, 1 versus, 2 online).
enum : uint8_t { kStillNone = 0, kStillMade = 1, kStillFailed = 255 };
// Indexed by menu kind. objs is used only once states says kStillMade, and a kind marked
// kStillFailed is not tried again.
struct coopmenu_stills {
    uint32_t blks[3];   // the textures
    uint32_t objs[3];   // their picture records
    uint8_t states[3];
    std::vector<uint32_t> px;  // 512 x 256 while one is made
};
coopmenu_stills draw_coopmenu;  // not per player
bool s_bg_logged, s_el_logged;  // not per player

// Only presence counts: a switch set to "0" is on as well.
bool switch_on(const char* name) { return mk_getenv(name) != nullptr; }

void draw_element(uint32_t e) { mk_gcall(front_end::kElementDraw, e, 0, nullptr); }

// Starts slots and texts over, so last frame's entries are overwritten. It must run after the
// block exists and before the first text, because s_txt is derived from s_mem.
void frame_start() {
    s_nel = 0;
    s_txt = s_mem + kTextArea;
    s_left_out = 0;
}

// The frame's texts that were left out, said at most once a second.
void frame_end() {
    if (!s_left_out) return;
    const uint64_t now = mk_tick_ms();
    if (s_full_logged && now - s_full_logged < kFullLogMs) return;
    // 0 stands for never said, so a clock reading of 0 is stored as 1.
    s_full_logged = now ? now : 1;
    mk_dbg("[OPTIONS] the page's texts do not fit: %d left out\n", s_left_out);
}

// The element in the last slot given back (its text did not fit).
void give_back(uint32_t e) {
    // Only the newest slot can be returned, since slots are handed out in a row. Any other address
    // leaves the count alone.
    if (s_nel && e == s_mem + kSlotBytes * (s_nel - 1)) s_nel--;
}

// The next slot with a copy of `templ`, or 0 with every slot used (or
// before the block was made).
uint32_t take_slot(uint32_t templ) {
    // Callers must take 0 as "draw nothing"; writing to it would put element fields at address 0.
    if (!s_mem || s_nel >= kSlots) return 0;
    const uint32_t e = s_mem + kSlotBytes * s_nel++;
    guest_copy_words(e, templ, kSlotBytes / 4);
    return e;
}

// Overwrites the copied template's position, colour and on flag. A width of 0 keeps the template's
// own width, which is why many callers pass 0.
void place(uint32_t e, int x, int y, int width, uint32_t colour) {
    wr32(e + MenuElement::kX, static_cast<uint32_t>(x));
    wr32(e + MenuElement::kY, static_cast<uint32_t>(y));
    if (width) wr32(e + MenuElement::kW, static_cast<uint32_t>(width));
    wr32(e + MenuElement::kColour, colour);
    wr8(e + MenuElement::kOn, 1);
}

// A locked row can still be selected; it then gets the lighter grey rather than the highlight
// colour.
uint32_t label_colour(const opt_row* row, bool selected) {
    if (row_locked(row)) return selected ? kLockedSelected : kLocked;
    return selected ? kSelected : kNormal;
}

// A row's value name: the row's own, else the runtime settings menu's.
const char* value_name(const opt_row* row, int value) {
    // The range is checked before the row's own table is read. Ids from kCoopSettingRow up are not
    // the settings menu's, so for them a missing name gives an empty text rather than another
    // setting's name.
    if (value >= 0 && value < kRowValues && row->values[value]) return row->values[value];
    if (row->id < kCoopSettingRow) {
        const char* name = xbox_GfxItemName(row->id, value);
        if (name) return name;
    }
    return "";
}

// --- page 6's pad status line ---------------------------------------------------

struct pad_bit {
    uint16_t bit;
    const char* name;
};
// The order here is the order in which held buttons are named on the status line.
constexpr pad_bit kPadBits[14] = {
    {0x1000, "A"},  {0x2000, "B"},    {0x4000, "X"},   {0x8000, "Y"},  {0x100, "LB"},  {0x200, "RB"},
    {0x10, "Start"}, {0x20, "Back"}, {0x1, "Up"},     {0x2, "Down"}, {0x4, "Left"}, {0x8, "Right"},
    {0x40, "LS"},   {0x80, "RS"},
};
// kHeldChars is where adding names stops, not an exact length: a name is still added at 40
// characters, so with the longest one ("L stick" and its space) the text can reach 48.
constexpr int kHeldChars = 40, kStatusChars = 160;

}  // namespace

void pad_held_text(uint16_t buttons, uint8_t lt, uint8_t rt, int16_t lx, int16_t ly, int16_t rx, int16_t ry, char* out,
                   size_t size) {
    // Without room for even the closing zero nothing is written; otherwise out is a valid string
    // from here on.
    if (!out || !size) return;
    out[0] = 0;
    // Room for the worst case: 14 buttons, 2 triggers and 2 sticks.
    const char* names[18];
    int n = 0;
    for (const pad_bit& b : kPadBits)
        if (buttons & b.bit) names[n++] = b.name;
    // Light pressure is ignored: a trigger reading 30 is not shown, 31 is.
    if (lt > 30) names[n++] = "LT";
    if (rt > 30) names[n++] = "RT";
    // A stick counts as held when either axis passes about half of its travel (16000 of 32767), so
    // resting drift is not listed.
    auto beyond = [](int16_t v) { return v > 16000 || v < -16000; };
    if (beyond(lx) || beyond(ly)) names[n++] = "L stick";
    if (beyond(rx) || beyond(ry)) names[n++] = "R stick";
    if (!n) {
        std::snprintf(out, size, "-");
        return;
    }
    size_t len = 0;
    for (int i = 0; i < n && len <= static_cast<size_t>(kHeldChars); i++) {
        const int w = std::snprintf(out + len, size - len, "%s%s", i ? " " : "", names[i]);
        // snprintf returns the length it wanted, not what it wrote. Stopping here keeps len below
        // size, so size - len cannot wrap around.
        if (w < 0 || static_cast<size_t>(w) >= size - len) break;
        len += static_cast<size_t>(w);
    }
}

namespace {

// What is held on found pad `index` (nothing when it gives no state).
void held_text(uint32_t index, char* out, size_t size) {
    uint16_t buttons = 0;
    uint8_t lt = 0, rt = 0;
    int16_t lx = 0, ly = 0, rx = 0, ry = 0;
    // Everything is cleared again on failure, so values a failed read may have left are not shown;
    // the result is "-".
    if (!xbox_InputPadPeek(index, &buttons, &lt, &rt, &lx, &ly, &rx, &ry)) buttons = 0, lt = rt = 0, lx = ly = rx = ry = 0;
    pad_held_text(buttons, lt, rt, lx, ly, rx, ry, out, size);
}

void pad_status_line() {
    const uint32_t pads = xbox_InputPadCount();
    if (!pads) {
        text_el(kValueEl, 24, 406, 600, kNormal, "No controller connected");
        return;
    }
    // s_ctl_player counts from 1 and the input layer from 0. A negative result means this player
    // has no pad, and no entry gets the owner mark.
    const int own = xbox_InputPlayerPadIndex(static_cast<uint32_t>(s_ctl_player - 1));
    char line[kStatusChars] = {};
    size_t len = 0;
    // At most four pads are listed, for example "1 (P1): A LB   2: -". An entry can take 59
    // characters, so four busy pads may pass the 160 of the line and be cut.
    for (uint32_t i = 0; i < pads && i < 4; i++) {
        char held[64];
        held_text(i, held, sizeof held);
        char owner[8] = "";
        if (own >= 0 && static_cast<uint32_t>(own) == i) std::snprintf(owner, sizeof owner, " (P%d)", s_ctl_player);
        const int w = std::snprintf(line + len, sizeof line - len, "%s%d%s: %s", i ? "   " : "", static_cast<int>(i + 1),
                                    owner, held);
        if (w < 0 || static_cast<size_t>(w) >= sizeof line - len) {
            len = sizeof line - 1;  // cut at the line's end
            break;
        }
        len += static_cast<size_t>(w);
    }
    text_el(kValueEl, 24, 406, 600, kNormal, line);
}

// --- values -----------------------------------------------------------------------

// A row's device text (kind 5), "template" 0x01 "name" where a name goes in.
void device_text(int player, char* out, size_t size) {
    // The choice is negative for automatic, 0 for keyboard and mouse, and n for device n, whose
    // index in the device list is n - 1. A player outside 0 to 3 reads as automatic.
    const int32_t choice = player >= 0 && player < 4 ? xbox_input_dev_choice[player] : -1;
    char name[80] = {};
    if (choice < 0) {
        if (!xbox_input_two_players) {
            std::snprintf(out, size, "Automatic");
            return;
        }
        const uint32_t device = xbox_InputPlayerDevice(static_cast<uint32_t>(player));
        // The device number also counts from 1, with 0 for none, so it is tested before 1 is taken
        // off for the name lookup.
        if (!device) {
            const bool keyboard = xbox_InputKeyboardPort() == static_cast<uint32_t>(player);
            std::snprintf(out, size, "%s", keyboard ? "Automatic (Keyboard & Mouse)" : "Automatic (none connected)");
            return;
        }
        xbox_InputDeviceName(device - 1, name, sizeof name);
        // word() splits the text at the 0x01 byte: the part before it is the template to
        // translate, the part after it the name put in at {1}. The % sign ends the hex escape; a
        // hex digit right behind it would be read as part of the byte.
        std::snprintf(out, size, "Automatic ({1})\x01%s", name);
        return;
    }
    if (choice == 0) {
        std::snprintf(out, size, "Keyboard & Mouse");
        return;
    }
    // A choice can outlast its device. It is caught here, before choice - 1 is used as an index,
    // and the number is still shown to the player.
    if (static_cast<uint32_t>(choice) > xbox_InputDeviceCount()) {
        std::snprintf(out, size, "Controller %d (not connected)", choice);
        return;
    }
    xbox_InputDeviceName(static_cast<uint32_t>(choice - 1), name, sizeof name);
    std::snprintf(out, size, "%d: {1}\x01%s", choice, name);
}

// "< %s >" around a selected row's value.
void framed(const char* value, bool selected, char* out, size_t size) {
    std::snprintf(out, size, selected ? "< %s >" : "%s", value);
}

// A versus row's value.
const char* versus_value(int id) {
    // An index outside the hero table gives "-" instead of reading past its end.
    auto hero = [](int player) {
        const int h = s_vs_hero[player];
        return h >= 0 && h < kVsHeroes ? s_vs_heroes[h].name : "-";
    };
    // Row ids do not follow the player order: heroes 0 to 3 are on rows 0, 1, 5 and 6.
    switch (id) {
    case 0: return hero(0);
    case 1: return hero(1);
    case 5: return hero(2);
    // In free for all with row 7 on No there is no fourth player, so a hero still stored for it is
    // hidden.
    case 6: return s_vs_mode == kVsFreeForAll && !s_vs_p4on ? "-" : hero(3);
    case 2: return s_vs_arena >= 0 && s_vs_arena < kVsArenas ? s_vs_arenas[s_vs_arena].name : "-";
    case 3: {
        static const char* const kGoals[kVsGoals] = {"First to 3", "First to 5", "First to 7"};  // not per player
        return s_vs_goal_i >= 0 && s_vs_goal_i < kVsGoals ? kGoals[s_vs_goal_i] : "-";
    }
    case 4: return s_vs_mode >= 0 && s_vs_mode < kVsModes ? s_vs_modes[s_vs_mode] : "-";
    case 7: return s_vs_p4on ? "Yes" : "No (three players)";
    case 8: return s_vs_tp3 ? "Yes" : "No";
    // Row 9 depends on row 8: while that one is No, this shows "-" whatever its own setting holds.
    case 9: return !s_vs_tp3 ? "-" : s_vs_tp4 ? "Yes" : "No";
    default: return "-";
    }
}

// "<" value ">" of the versus, device and lobby rows.
void arrows_value(int y, uint32_t colour, const char* value) {
    // The arrows sit at fixed places in the normal colour; only the value between them takes the
    // row's colour.
    text_el(kValueEl, 214, y, 0, kNormal, "<");
    text_el(kValueEl, 234, y, 340, colour, value);
    text_el(kValueEl, 585, y, 40, kNormal, ">");
}

// --- the background still of page 5 ----------------------------------------------

void log_background() {
    if (s_bg_logged || !switch_on("MK_COOP_BGLOG")) return;
    s_bg_logged = true;
    char line[1024];
    size_t len = static_cast<size_t>(std::snprintf(line, sizeof line, "[COOPBG] element:"));
    // len adds up wanted lengths and can pass the buffer's size once a piece is cut. The test in
    // each loop stops before sizeof line - len would wrap around.
    for (uint32_t i = 0; i < kSlotBytes / 4 && len < sizeof line; i++)
        len += static_cast<size_t>(std::snprintf(line + len, sizeof line - len, " %X:%08X", 4 * i, rd32(kBackgroundEl + 4 * i)));
    const uint32_t record = rd32(kPictureBase);
    if (len < sizeof line) len += static_cast<size_t>(std::snprintf(line + len, sizeof line - len, "\n[COOPBG] +B8 %08X:", record));
    // The record is a pointer read from game memory, so its 64 bytes are checked to exist before
    // they are dumped.
    if (fixes::there(record, 64))
        for (uint32_t i = 0; i < 16 && len < sizeof line; i++)
            len += static_cast<size_t>(std::snprintf(line + len, sizeof line - len, " %X:%08X", 4 * i, rd32(record + 4 * i)));
    mk_dbg("%s\n", line);
}

void log_templates() {
    if (s_el_logged || !switch_on("MK_COOP_ELLOG")) return;
    s_el_logged = true;
    for (const uint32_t e : {kLabelEl, kMarkerEl[0], kMarkerEl[1], kMmTextEl}) {
        char line[256];
        size_t len = static_cast<size_t>(std::snprintf(line, sizeof line, "[COOPEL] %08X:", e));
        for (uint32_t i = 0; i < 16 && len < sizeof line; i++)
            len += static_cast<size_t>(std::snprintf(line + len, sizeof line - len, " %08X", rd32(e + 4 * i)));
        mk_dbg("%s\n", line);
    }
}

// The texture block is a 128-byte header and 512 x 256 pixels of 4 bytes: 128 + 524288 = 0x80080.
constexpr uint32_t kStillBytes = 0x80080, kStillHeader = 128, kRecordBytes = 64;

bool still_pixels(int kind, uint32_t* px) {
    // Online and Versus try their own picture first; if it cannot be had, they fall through to the
    // Co-op menu's still.
    if (kind == 2 && mk_vs_image_pixels("online_bg.bmp", px, 0.6f)) return true;
    if (kind == 1 && mk_vs_image_pixels("menu_bg.bmp", px, 0.55f)) return true;
    return mk_coop_menu_bg_pixels(px) != 0;
}

// The game's background picture with the menu's own still in a texture of ours.
void make_still(int kind, uint32_t record, uint32_t texture) {
    draw_coopmenu.px.assign(static_cast<size_t>(kMenuBgWidth) * kMenuBgHeight, 0);
    uint32_t tex = 0, rec = 0;
    // The pixels come first, so no game memory is taken when there is no picture. The record is
    // asked for only once the texture has its block.
    if (still_pixels(kind, draw_coopmenu.px.data())) {
        tex = xbox_ContiguousAlloc(kStillBytes, 4096);
        rec = tex ? xbox_ContiguousAlloc(kRecordBytes, 16) : 0;
    }
    if (!tex || !rec) {
        if (tex) xbox_ContiguousFree(tex);
        draw_coopmenu.px.clear();
        // Marking the failure keeps this work from being repeated every frame; the menu uses the
        // game's background from then on.
        draw_coopmenu.states[kind] = kStillFailed;
        mk_dbg("[COOPMENU] background: the still could not be made, the Options one stays\n");
        return;
    }
    // The first 128 bytes of the game's texture are copied, so ours keeps every header field not
    // changed below.
    guest_copy_words(tex, texture, 32);
    const uint32_t format = rd32(tex + 56);
    // Only bits 8 to 15 of the format word are replaced, by 6: 0x00001234 would become 0x00000634.
    const uint32_t ours = (format & ~0x0000FF00u) | (6u << 8);
    wr32(tex + 56, ours);
    wr32(tex + 60, 0);
    // The pixel address is stored as its low 26 bits, pointing just past the header: a texture at
    // 0x80123000 gives 0x00123080.
    wr32(tex + 48, (tex + kStillHeader) & 0x3FFFFFFu);
    vavodo_copy_in(tex + kStillHeader, draw_coopmenu.px.data(), kMenuBgWidth * kMenuBgHeight * 4);
    draw_coopmenu.px.clear();
    // The same approach for the picture record: its first 32 bytes are the game's, then the word
    // at 16 is pointed at our texture.
    guest_copy_words(rec, record, 8);
    wr32(rec + 16, tex);
    draw_coopmenu.blks[kind] = tex;
    draw_coopmenu.objs[kind] = rec;
    draw_coopmenu.states[kind] = kStillMade;
    mk_dbg("[COOPMENU] background: the three trackers (stills3 key 2), texture %08X, format %08X -> %08X\n", rec, format,
           ours);
}

void menu_background() {
    // Online is asked first, so it wins if both flags are set; with neither set it is the Co-op
    // menu.
    const int kind = s_netmenu ? 2 : s_vsmenu ? 1 : 0;
    log_background();
    log_templates();
    const bool old = switch_on("MK_COOP_OLDBG");
    const uint32_t record = rd32(kPictureBase);
    // Tried only while the state is kStillNone. If the game's record or texture is not there yet,
    // or has another size, the state stays so and the next frame tries again.
    if (!old && draw_coopmenu.states[kind] == kStillNone && fixes::there(record, 32)) {
        const uint32_t texture = rd32(record + 16);
        // All 128 bytes are checked because make_still copies that many. The size must match
        // because our pixels are laid out for exactly these dimensions under the copied header.
        if (fixes::there(texture, 128) && rd32(texture + 4) == static_cast<uint32_t>(kMenuBgWidth) &&
            rd32(texture + 8) == static_cast<uint32_t>(kMenuBgHeight))
            make_still(kind, record, texture);
    }
    if (!old && draw_coopmenu.states[kind] == kStillMade) {
        if (const uint32_t e = take_slot(kBackgroundEl)) {
            // The copy differs from the game's background element only in its picture, so the
            // game's own element is never written to.
            wr32(e + MenuElement::kPicture, draw_coopmenu.objs[kind]);
            draw_element(e);
        }
        return;
    }
    draw_element(kBackgroundEl);
}

// --- page 5 ---------------------------------------------------------------------

void menu_row(const opt_row* row, int y, bool selected) {
    const uint32_t colour = label_colour(row, selected);
    switch (row->kind) {
    case kRowLobby: {
        // A lobby row has both its label and its value from the lobby; the row table supplies only
        // the id.
        text_el(kLabelEl, 24, y, 0, colour, mk_net_lobby_label(row->id));
        char value[160] = {};
        mk_net_lobby_value(row->id, value, sizeof value);
        text_el(kValueEl, 234, y, 340, colour, value);
        return;
    }
    case kRowOnlineLink: text_el(kLabelEl, 24, y, 0, colour, row->label); return;
    case kRowVersus:
        text_el(kLabelEl, 24, y, 0, colour, row->label);
        arrows_value(y, colour, versus_value(row->id));
        return;
    default:
        text_el(kLabelEl, 24, y, 0, colour, row->label);
        draw_value(row, y, selected);
        return;
    }
}

void menu_page() {
    // A host sent on from the lobby sees the Co-op rows with s_netmenu already 0, yet the title
    // still says Online.
    const bool online = s_netmenu || mk_net_coop_flow();
    mm_text(22, kTitle, online ? "Online" : s_vsmenu ? "Versus" : "Co-op");
    if (s_netmenu) {
        char status[200] = {};
        mk_net_lobby_status(status, sizeof status);
        text_el(kValueEl, 24, 124, 600, kNormal, status);
    }
    const int buttons = cm_ntop();
    for (int i = 0; i < buttons && i < 2; i++)
        mm_text(62 + 36 * i, s_sel == i && !s_on_back ? kSelected : kNormal, cm_top(i));
    int n = 0;
    const opt_row* list = cm_rows(&n);
    const bool scrolls = !s_netmenu && !s_vsmenu && n >= 8;
    if (scrolls) {
        // s_sel counts the buttons first and the rows after them: with 2 buttons, 5 is row 3. On a
        // button this is negative, and the window stays where it was.
        const int selected = s_sel - buttons;
        if (selected >= 0 && selected < s_cm_rtop) s_cm_rtop = selected;
        // Moves the window just far enough: with the window at 0, selecting row 9 puts it at 3,
        // showing rows 3 to 9. The two clamps after this handle a list that became shorter.
        if (selected >= s_cm_rtop + kWindow) s_cm_rtop = selected - (kWindow - 1);
        if (s_cm_rtop > n - kWindow) s_cm_rtop = n - kWindow;
        if (s_cm_rtop < 0) s_cm_rtop = 0;
    } else {
        s_cm_rtop = 0;
    }
    const int top = s_cm_rtop, visible = scrolls ? kWindow : n;
    // The longer lists use the tighter spacing, as they are shown whole: seven rows end at 150 + 6
    // * 33 = 348 rather than 378.
    const int pitch = s_netmenu || (s_vsmenu && s_vs_mode == kVsFreeForAll) ? 33 : 38;
    for (int k = 0; k < visible && top + k < n; k++)
        menu_row(&list[top + k], 150 + pitch * k, s_sel == top + k + buttons && !s_on_back);
    if (top > 0) text_el(kValueEl, 560, 128, 0, kNormal, "...");
    if (top + visible < n) text_el(kValueEl, 560, 144 + visible * pitch, 0, kNormal, "...");
}

// --- pages 0 and 2 to 8 ------------------------------------------------------------

void hub_page() {
    const int n = hub_n();
    for (int i = 0; i < n; i++)
        text_el(kLabelEl, 200, 150 + 60 * i, 300, s_hub_sel == i && !s_on_back ? kSelected : kNormal, hub_label(i));
}

void rows_page() {
    int n = 0;
    const opt_row* list = rows(&n);
    if (!list) return;
    if (s_sel < s_top) s_top = s_sel;
    // Same window rule as the Co-op list, but the clamp below is to the last row, so after a list
    // shrinks at least one row shows. An empty list gives -1 there, and the last test makes it 0.
    if (s_sel > s_top + kWindow - 1) s_top = s_sel - (kWindow - 1);
    if (s_top > n - 1) s_top = n - 1;
    if (s_top < 0) s_top = 0;
    for (int k = 0; k < kWindow && s_top + k < n; k++) {
        const opt_row* row = &list[s_top + k];
        const bool selected = s_sel == s_top + k && !s_on_back;
        const int y = 28 + 52 * k;
        text_el(kLabelEl, 24, y, 0, label_colour(row, selected), row->label);
        draw_value(row, y, selected);
    }
    if (s_top > 0) text_el(kValueEl, 560, 4, 0, kNormal, "...");
    if (s_top + kWindow < n) text_el(kValueEl, 560, 382, 0, kNormal, "...");
    if (s_page == kPagePad) pad_status_line();
}

void back_item() {
    if (s_page == kPageGame || s_page == kPageMenu || switch_on("MK_NOBACKLEAF")) return;
    const int32_t game_y = static_cast<int32_t>(rd32(kBackTextY));
    // Follows the game's own Back text when its y is plausible (301 to 469); any other value falls
    // back to 428.
    const int y = game_y >= 301 && game_y <= 469 ? game_y : 428;
    text_el(kLabelEl, 40, y, 0, s_on_back ? kSelected : kNormal, "Back");
}

// Each request is cleared as it is taken, so it opens its menu once. If several are set in one
// frame, the last one handled wins: Versus over Co-op over Online.
void take_requests() {
    if (mk_net_screen_req) {
        mk_net_screen_req = 0;
        s_page = kPageMenu;
        s_netmenu = 1, s_vsmenu = 0;
        s_sel = s_cm_rtop = 0;
        s_on_back = 0;
        mk_dbg("[NETMENU] the Online menu opened\n");
        xbox_KeyScriptArm();
        mk_net_heroes_check();
    }
    if (mk_coop_screen_req) {
        mk_coop_screen_req = 0;
        s_page = kPageMenu;
        s_netmenu = s_vsmenu = 0;
        s_sel = s_cm_rtop = 0;
        s_on_back = 0;
        mk_dbg("[COOPMENU] the Co-op menu opened\n");
    }
    if (mk_vs_screen_req) {
        mk_vs_screen_req = 0;
        s_page = kPageMenu;
        s_netmenu = 0, s_vsmenu = 1;
        s_sel = s_cm_rtop = 0;
        s_on_back = 0;
        vs_fix();
        mk_dbg("[VSMENU] the Versus menu opened\n");
    }
}

}  // namespace

// --- entries ------------------------------------------------------------------------

uint32_t word(const char* text) {
    const uint32_t area_end = s_mem + kMemBytes;
    // The range test on s_txt also keeps area_end - s_txt below from wrapping around. Before the
    // block exists no text is stored.
    if (!s_mem || !text || s_txt < s_mem + kTextArea || s_txt > area_end) return 0;
    uint16_t units[kWordUnits];
    int n = 0;
    if (const char* split = std::strchr(text, 0x01)) {
        char templ[kTemplateChars + 1];
        size_t len = static_cast<size_t>(split - text);
        if (len > kTemplateChars) len = kTemplateChars;
        std::memcpy(templ, text, len);
        templ[len] = 0;
        n = mk_tr16s(templ, split + 1, units, kWordUnits);
    } else {
        n = mk_tr16n(text, units, kWordUnits);
    }
    if (n < 0) n = 0;
    if (n > kWordUnits - 1) n = kWordUnits - 1;
    // Two bytes per unit plus the closing zero, rounded up to 4 so the next text starts aligned: 4
    // units take 10 bytes and use 12.
    const uint32_t bytes = (2 * static_cast<uint32_t>(n) + 2 + 3) & ~3u;
    // A text that exactly fills the rest still fits. s_txt moves only on success, so a shorter
    // text later in the frame may still find room.
    if (bytes > area_end - s_txt) {
        s_left_out++;
        return 0;
    }
    const uint32_t at = s_txt;
    for (int i = 0; i < n; i++) wr16(at + 2 * static_cast<uint32_t>(i), units[i]);
    wr16(at + 2 * static_cast<uint32_t>(n), 0);
    s_txt += bytes;
    // An empty text also returns an address, that of a lone zero, so 0 means only that nothing was
    // stored.
    return at;
}

void text_el(uint32_t templ, int x, int y, int width, uint32_t colour, const char* text) {
    const uint32_t e = take_slot(templ);
    if (!e) return;
    const uint32_t at = word(text);
    // The slot goes back before anything else takes one, which give_back needs. Drawing it would
    // show the template's own text.
    if (!at) return give_back(e);
    place(e, x, y, width, colour);
    wr32(e + MenuElement::kText, at);
    draw_element(e);
}

void mm_text(int y, uint32_t colour, const char* text) {
    const uint32_t e = take_slot(kMmTextEl);
    if (!e) return;
    const uint32_t at = word(text);
    if (!at) return give_back(e);
    // The x is read back from the fresh copy, so titles and buttons keep the template's horizontal
    // place and only y changes.
    place(e, static_cast<int32_t>(rd32(e + MenuElement::kX)), y, 0, colour);
    wr32(e + MenuElement::kText, at);
    draw_element(e);
}

void marker(int x, int y, bool selected) {
    const uint32_t base = rd32(kPictureBase);
    const bool ring = selected && (s_page == kPageCoop || s_page == kPageMenu) && !switch_on("MK_COOP_RINGOVER");
    // A selected marker uses the pictures at base + 96 and base + 64; an unselected one uses those
    // 64 bytes further on, at 160 and 128.
    const uint32_t pictures[2] = {base + 96, base + 64};
    for (int i = 0; i < 2; i++) {
        const uint32_t e = take_slot(kMarkerEl[i]);
        if (!e) return;
        const uint32_t colour = rd32(e + MenuElement::kColour);
        if (ring) {
            // The ring is 36 x 36 and sits left of the value: for column 222 the caller passes x =
            // 286, so it spans 184 to 220 and does not cover the text.
            place(e, x - 102, y - 18, 36, colour);
            wr32(e + MenuElement::kH, 36);
        } else {
            place(e, x - 32, y - 32, 0, colour);
        }
        wr32(e + MenuElement::kPicture, pictures[i] + (selected ? 0 : 64));
        draw_element(e);
    }
}

void draw_value(const opt_row* row, int y, bool selected) {
    char text[256];
    switch (row->kind) {
    case kRowColumns: {
        const int count = opt_count(row), shown = count < 3 ? count : 3;
        int current = opt_get(row->id);
        // The value is clamped before it indexes kColumns, which has only three entries.
        if (current < 0) current = 0;
        if (current > 2) current = 2;
        if (shown > 0) marker(kColumns[current] + 64, y + 17, selected);
        for (int i = 0; i < shown; i++) text_el(kValueEl, kColumns[i], y, 0, kNormal, value_name(row, i));
        return;
    }
    case kRowArrows: {
        marker(404, y + 17, selected);
        const int current = opt_get(row->id);
        if (current >= 0 && current < kRowValues) text_el(kValueEl, 340, y, 0, kNormal, value_name(row, current));
        text_el(kValueEl, 222, y, 0, kNormal, "<");
        text_el(kValueEl, 466, y, 0, kNormal, ">");
        return;
    }
    case kRowKey: {
        // While a key is being captured the prompt takes the place of both the key and the pad
        // column.
        if (selected && s_cap) {
            text_el(kValueEl, 222, y, 400, kSelected, "Press a key...  (Esc: cancel, Delete: clear)");
            return;
        }
        char keys[96] = {};
        xbox_BindFormatKeys(row->id, keys, sizeof keys);
        text_el(kValueEl, 222, y, 260, kNormal, keys);
        if (xbox_BindIsButton(row->id)) {
            framed(xbox_BindPadName(xbox_BindPad(row->id)), selected, text, sizeof text);
        } else {
            // Rows that are not buttons cannot name a pad button, so the stick they belong to is
            // given by id.
            std::snprintf(text, sizeof text, "%s", row->id >= 20 && row->id <= 23 ? "R Stick" : row->id == 24 ? "Stick" : "L Stick");
        }
        text_el(kValueEl, 490, y, 140, kNormal, text);
        return;
    }
    case kRowResetAll:
    case kRowResetPad:
        if (selected) marker(250, y + 17, selected);
        return;
    case kRowDevice:
        device_text(row->id, text, sizeof text);
        arrows_value(y, label_colour(row, selected), text);
        return;
    case kRowPadButton:
        framed(xbox_BindPadName(xbox_BindPadP(s_ctl_player, row->id)), selected, text, sizeof text);
        text_el(kValueEl, 300, y, 220, kNormal, text);
        return;
    case kRowPadPage: text_el(kValueEl, 222, y, 300, kNormal, "Press A"); return;
    default: {
        // The slider and any other kind.
        if (const uint32_t e = take_slot(kSliderEl)) {
            place(e, 230, y, 0, rd32(e + MenuElement::kColour));
            draw_element(e);
        }
        const int count = opt_count(row);
        // With fewer than two values there is no scale, and the division by count - 1 would be by
        // zero.
        if (count >= 2) {
            int value = opt_get(row->id);
            if (value < 0) value = 0;
            if (value > count - 1) value = count - 1;
            // Multiplied before the whole-number division to keep precision: value 2 of 5 gives
            // 262 + 634 / 4 = 420. The ends are 262 and 579.
            marker(262 + value * 317 / (count - 1), y + 25, selected);
        }
        return;
    }
    }
}

// Draws the current page for this frame and returns 1, or returns 0 with nothing drawn when the
// page is kPageGame.
int mk_opt_draw(uint32_t screen) {
    s_opt_obj = screen;
    // A return within 3 frames keeps the page: last drawn at frame 100, a draw at 103 continues
    // and one at 104 starts at the hub.
    if (!s_drawn || s_frames - s_drawn_frame > 3) {
        s_page = kPageHub;
        s_hub_sel = 0;
        s_exit_frames = 0;
        s_on_back = 0;
    }
    // Must follow the reset above, or a menu just asked for would be replaced by the hub.
    take_requests();
    s_drawn = mk_tick_ms() | 1;
    s_drawn_frame = s_frames;
    // Comes after the requests, so the switch also overrides a menu opened this frame.
    if (switch_on("MK_NOOPTPAGES")) s_page = kPageGame;
    if (s_page == kPageGame) return 0;
    if (!s_mem) s_mem = xbox_ContiguousAlloc(kMemBytes, 4096);
    if (!s_mem) {
        // Without the block no entry can be built. The page stays kPageGame until the screen is
        // left and reset to the hub, and only then is the allocation tried again.
        s_page = kPageGame;
        return 0;
    }
    frame_start();
    if (s_page == kPageMenu) {
        // The background goes first because each element is drawn at once and later ones land on
        // top of it.
        menu_background();
        menu_page();
    } else {
        draw_element(kBackgroundEl);
        if (s_page == kPageHub)
            hub_page();
        else
            rows_page();
    }
    back_item();
    for (const uint32_t e : kLastEl) draw_element(e);
    frame_end();
    return 1;
}

void option_draw_reset_for_tests() {
    s_opt_obj = 0;
    s_drawn = 0;
    // s_frames is shared with the rest of the front end and is cleared together with the frame
    // mark, so their difference starts at 0.
    s_drawn_frame = s_frames = 0;
    s_exit_frames = 0;
    if (s_mem) xbox_ContiguousFree(s_mem);
    s_mem = s_nel = s_txt = 0;
    s_left_out = 0;
    s_full_logged = 0;
    // Freeing the stills and setting them to kStillNone lets the next menu draw build them again.
    for (int k = 0; k < 3; k++) {
        if (draw_coopmenu.blks[k]) xbox_ContiguousFree(draw_coopmenu.blks[k]);
        if (draw_coopmenu.objs[k]) xbox_ContiguousFree(draw_coopmenu.objs[k]);
        draw_coopmenu.blks[k] = draw_coopmenu.objs[k] = 0;
        draw_coopmenu.states[k] = kStillNone;
    }
    draw_coopmenu.px.clear();
    s_bg_logged = s_el_logged = false;
}
