// Subtitles: a line drawn with its shadow near the top of the screen when the
// option is on, time-coded tracks stepped by their players' clocks, lines by
// name, and the level's dialogue line armed by name, timed once its voice has
// started, and drawn.
#include "guest/projectiles/subtitle_track.h"

#include "guest/text/text_box.h"
#include "runtime/vavodo.h"

using namespace projectiles;

namespace {

using T = SubtitleTrack;
using L = SubtitleLine;
using text::TextBox;

constexpr uint32_t kFrameTime = 0x004B8BB0;  // f32
constexpr uint32_t kSubtitleFont = 4, kWideMargin = 32, kNarrowMargin = 96, kScreenWidth = 640;
constexpr uint32_t kTop = 55, kHeight = 370, kShadowOffset = 2;
constexpr uint32_t kShadow = 0xFF000000, kWhite = 0xFFFFFFFF;
constexpr uint32_t kDialogueStyle = 2;

void box(uint32_t colour, uint32_t left, uint32_t top, uint32_t width, uint32_t text, uint32_t ra) {
    const uint32_t b = TextBox::kAddress;
    wr32(b + TextBox::kColour, colour);
    wr32(b + TextBox::kLeft, left);
    wr32(b + TextBox::kTop, top);
    wr32(b + TextBox::kWidth, width);
    wr32(b + TextBox::kHeight, kHeight);
    vavodo_call(sub_0003EDB0, ra);
    vavodo_call_cdecl(sub_0003F1C0, ra + 1, {text});
    vavodo_call(sub_0003F4A0, ra + 2);
}

// The track's table for the text-table slot in use, else slot 0's; 0 none.
uint32_t line_table(uint32_t track, uint32_t ra) {
    vavodo_call(sub_000F0FA0, ra);
    const uint32_t slot = g_eax == 1 || g_eax == 2 ? g_eax : 0;
    const uint32_t table = rd32(track + T::kTables + 4 * slot);
    return table != 0 ? table : rd32(track + T::kTables);
}

uint32_t line_count(uint32_t table) { return table != 0 ? rd32(table + SubtitleLineTable::kCount) : 0; }

void draw(uint32_t table, uint32_t k, uint32_t style, uint32_t ra) {
    g_eax = style;
    vavodo_call_cdecl(sub_000DB830, ra, {table + rd32(SubtitleLineTable::line(table, k) + L::kText)});
}

float length(uint32_t line) { return vavodo_f32(static_cast<double>(rdf(line + L::kEnd)) - rdf(line + L::kStart)); }

// The line shows when the clock lies strictly inside it: for its length.
bool shown_from(uint32_t track, uint32_t table, uint32_t k, float clock, uint32_t ra) {
    const uint32_t line = SubtitleLineTable::line(table, k);
    if (!(rdf(line + L::kStart) < clock && clock < rdf(line + L::kEnd))) return false;
    wrf(track + T::kRemaining, length(line));
    draw(table, k, rd32(track + T::kStyle), ra);
    return true;
}

// The first line whose name id is the one given, or the count.
uint32_t find(uint32_t table, uint32_t id) {
    const uint32_t n = line_count(table);
    uint32_t k = 0;
    while (k < n && rd32(SubtitleLineTable::line(table, k) + L::kNameId) != id) k++;
    return k;
}

void clear_dialogue() {
    wrf(DialogueSubtitle::kRemaining, -1.0f);
    wr32(DialogueSubtitle::kNameId, 0);
    wr8(DialogueSubtitle::kStarted, 0);
}

}  // namespace

// eax style; (text), the caller pops: the shadow 2 units down and right,
// then the text, in a box whose margin the style sets.
void sub_000DB830() {
    const uint32_t style = g_eax, text = vavodo_arg(0);
    if (rd8(kSubtitleSwitch) == 0) {
        vavodo_ret();
        return;
    }
    const uint32_t margin = style == 0 || style == 1 ? kWideMargin : kNarrowMargin;
    const uint32_t width = kScreenWidth - 2 * margin;
    vavodo_call_cdecl(sub_0003ED40, 0x000DB831, {kSubtitleFont});
    vavodo_call(sub_0003ED90, 0x000DB832);
    wr32(TextBox::kAddress + TextBox::kAlignX, 0);
    wr32(TextBox::kAddress + TextBox::kAlignY, 4);
    wr8(text::kWordWrap, 1);
    box(kShadow, margin + kShadowOffset, kTop + kShadowOffset, width, text, 0x000DB833);
    box(kWhite, margin, kTop, width, text, 0x000DB836);
    vavodo_call(sub_0003EDD0, 0x000DB839);
    vavodo_ret();
}

// ecx track; (table, slot), pops 8: eax the slot. Only slots 0..2 exist: a
// slot past them stores nothing (it would write into the next object).
void sub_000DB940() {
    const uint32_t track = g_ecx, table = vavodo_arg(0), slot = vavodo_arg(1);
    if (slot < T::kSlots)
        wr32(track + T::kTables + 4 * slot, table);
    else
        VAVODO_LOG_ONCE("[SUBTITLE] slot %u outside the track\n", slot);
    g_eax = slot;
    vavodo_ret(8);
}

// ecx track; (clock: f32 seconds, style), pops 8: the showing line counted
// down in frame time, then the line due at the clock.
void sub_000DB950() {
    const uint32_t track = g_ecx;
    const float clock = vavodo_argf(0);
    wr32(track + T::kStyle, vavodo_arg(1));
    const uint32_t table = line_table(track, 0x000DB951);
    if (rdf(track + T::kRemaining) > 0.0f) {
        const float left = vavodo_f32(static_cast<double>(rdf(track + T::kRemaining)) - rdf(kFrameTime));
        wrf(track + T::kRemaining, left);
        if (left > 0.0f) {
            draw(table, rd32(track + T::kLine), rd32(track + T::kStyle), 0x000DB952);
            vavodo_ret(8);
            return;
        }
        wr32(track + T::kLine, rd32(track + T::kLine) + 1);
    }
    const uint32_t i = rd32(track + T::kLine), n = line_count(table);
    if (i < n && !(rdf(SubtitleLineTable::line(table, i) + L::kStart) > clock)) {
        if (!shown_from(track, table, i, clock, 0x000DB953)) {
            wr32(track + T::kLine, i + 1);
            if (i + 1 != n) shown_from(track, table, i + 1, clock, 0x000DB954);
        }
    }
    vavodo_ret(8);
}

// ecx track; (name id, style), pops 8: the first line with that id drawn.
void sub_000DBA80() {
    const uint32_t track = g_ecx, id = vavodo_arg(0), style = vavodo_arg(1);
    wr32(track + T::kStyle, style);
    const uint32_t table = line_table(track, 0x000DBA81);
    const uint32_t k = find(table, id);
    if (k < line_count(table)) draw(table, k, style, 0x000DBA82);
    vavodo_ret(8);
}

// The level start's values; eax 0.
void sub_000DBAF0() {
    clear_dialogue();
    wr32(DialogueSubtitle::kTrack, 0);
    wr8(DialogueSubtitle::kAllowed, 1);
    g_eax = 0;
    vavodo_ret();
}

// (byte b), the caller pops: dialogue lines allowed or not; forbidding ends
// the current one. al b.
void sub_000DBB20() {
    const uint8_t b = static_cast<uint8_t>(vavodo_arg(0));
    wr8(DialogueSubtitle::kAllowed, b);
    if (b == 0) clear_dialogue();
    vavodo_set_al(b);
    vavodo_ret();
}

// (name), the caller pops: the level track's line of that name armed for its
// length; a name no line has leaves the armed line as it was.
void sub_000DBB50() {
    const uint32_t name = vavodo_arg(0), track = rd32(DialogueSubtitle::kTrack);
    if (track != 0) {
        const uint32_t table = line_table(track, 0x000DBB51);
        vavodo_call_cdecl(sub_000B4910, 0x000DBB52, {name});
        const uint32_t id = g_eax, k = find(table, id);
        if (k < line_count(table)) {
            wr32(DialogueSubtitle::kNameId, id);
            wr8(DialogueSubtitle::kStarted, 0);
            wrf(DialogueSubtitle::kRemaining, length(SubtitleLineTable::line(table, k)));
        }
    }
    vavodo_ret();
}

// (dt: f32), the caller pops: the armed line counts down once its voice has
// started, and clears itself when its time is out.
void sub_000DBBE0() {
    const float dt = vavodo_argf(0);
    if (!(rdf(DialogueSubtitle::kRemaining) > 0.0f)) {
        vavodo_ret();
        return;
    }
    if (rd8(DialogueSubtitle::kStarted) == 0) {
        vavodo_call(sub_000C3B50, 0x000DBBE1);
        wr8(DialogueSubtitle::kStarted, g_eax & 0xFF);
        if ((g_eax & 0xFF) == 0) {
            vavodo_ret();
            return;
        }
    }
    const float left = vavodo_f32(static_cast<double>(rdf(DialogueSubtitle::kRemaining)) - dt);
    wrf(DialogueSubtitle::kRemaining, left);
    if (left <= 0.0f) clear_dialogue();
    vavodo_ret();
}

// The armed line drawn from the level's track once started, while allowed.
void sub_000DBC50() {
    const uint32_t id = rd32(DialogueSubtitle::kNameId);
    if (id != 0 && rd8(DialogueSubtitle::kAllowed) != 0 && rd8(DialogueSubtitle::kStarted) != 0) {
        g_ecx = rd32(DialogueSubtitle::kTrack);
        vavodo_call_args(sub_000DBA80, 0x000DBC51, {id, kDialogueStyle});
    }
    vavodo_ret();
}
