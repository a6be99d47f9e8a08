// The versus and troll-battle results screen: copies of the game's own HUD
// items laid out as a panel over the play view at the end of a match, lent
// a HUD slot for the game's draw; a background picture built once per kind
// from a BMP beside the program; the small panel picture the overlay can show.
#include "mods/coop_hud/results.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <iterator>

#include "gpu/hud_wide_hooks.h"
#include "mods/coop_combat/guest_span.h"
#include "mods/coop_hud/coop_hud.h"
#include "mods/coop_hud/hud_model.h"
#include "mods/coop_hud/hud_pass.h"
#include "mods/coop_hud/overlay.h"
#include "mods/heroes/pictures.h"
#include "mods/menus/coop_settings.h"
#include "mods/menus/pointer_overlay.h"
#include "mods/versus/vs_modes.h"
#include "mods/versus/vs_state.h"
#include "mods/versus/vs_troll_records.h"
#include "runtime/contiguous_memory.h"
#include "runtime/env.h"
#include "runtime/guest_memory.h"
#include "runtime/hook_word.h"

using E = app::MenuElement;

// Static storage starts as zeros, so the picture is blank until build_panel_picture fills it, and
// vs_res_ver at 0 is what marks it as not built yet.
uint32_t vs_res_px[kVsResPxW * kVsResPxH];
std::atomic<uint32_t> vs_res_ver;
uint32_t vs_res_el;

namespace {

// The fullest layout is a four-player team match with a background picture: 9 elements for the
// back, frame, title and winner, 4 headers, 5 rows of 5 and the most-kills line make 39. Check
// this sum when adding rows, because Panel::add drops whatever comes after the fortieth.
constexpr uint32_t kMaxElements = 40, kElementsBytes = kMaxElements * HudModel::kItemBytes, kElementsAlign = 16;
// Items 7 and 26 are copied by Panel::add. Item 16 is only read, for its texture object and for
// the log line. None of the three is written here.
constexpr uint32_t kBoxTemplate = 7, kPictureTemplate = 16, kTextTemplate = 26;  // items of list 0

// The background picture: a 512 x 256 image, its texels after the 128-byte
// header, the texture object after the texels.
constexpr uint32_t kPicW = 512, kPicH = 256, kPicTexels = kPicW * kPicH;
// The texels take 512 * 256 * 4 = 524288 bytes, so the object at 0x80080 (524416) starts right
// after the 128-byte header and the texels. Its 32 bytes end at 524448, inside the block's 524672.
// A change to the picture size has to move the object and the block size along with it.
constexpr uint32_t kImageHeader = 128, kPicBlockBytes = 524672, kPicBlockAlign = 4096, kPicObject = 0x80080;
constexpr uint32_t kObjectBytes = 32, kTextureImage = 0x10;
constexpr uint32_t kImageW = 0x04, kImageH = 0x08, kImageData = 0x30, kImageFormat = 0x38, kImageSize = 0x3C;
constexpr uint32_t kOneLevelSwizzled = 0x08910600u, kPhysicalMask = 0x3FFFFFFu;
constexpr size_t kTemplateLineMost = 860;

// The two background pictures ([0] normal, [1] troll battle): their texture
// objects and states (0 not tried, -1 tried without success, never again,
// 1 built); the loader's texel buffer.
struct {
    // An entry of objs is valid only while the state of the same index is 1.
    uint32_t objs[2];
    int states[2];
} s_pictures;
// Both kinds load through this one buffer. That works because build_picture copies the texels into
// the kind's own guest block before another load can overwrite them.
uint32_t s_picture_px[kPicTexels];

// The fields of a side's statistics record (mk_vs_st) the panels show.
constexpr int32_t VsStats::*kHits = &VsStats::hits, VsStats::*kDealt = &VsStats::dealt,
                               VsStats::*kTaken = &VsStats::taken, VsStats::*kShots = &VsStats::shots,
                               VsStats::*kOnTarget = &VsStats::ranged_hits, VsStats::*kRounds = &VsStats::rounds_won,
                               VsStats::*kDowned = &VsStats::rounds_lost, VsStats::*kBiggest = &VsStats::biggest_hit,
                               VsStats::*kFastest = &VsStats::fastest_win, VsStats::*kSwings = &VsStats::swings,
                               VsStats::*kSmashes = &VsStats::heavy_hits;

constexpr uint32_t kWhite = 0xFFFFFFFFu, kLabel = 0xFFC8E0E8u, kHeading = 0xFF40E0FFu, kNew = 0xFF40FF80u;
constexpr uint32_t kFrame = 0xFF40A0C8u, kSeparator = 0xC040A0C8u, kTitle = 0xFF60D8FFu;
constexpr uint32_t kDarkPanel = 0xD8080A10u, kPictureShade = 0x9C000000u;
constexpr uint32_t kHeaderColour[4] = {0xFFFFC060u, 0xFF60C0FFu, 0xFF40D060u, 0xFFC070F0u};
// The order is the award number: mk_vs_res_award[a][0] indexes this table directly, so moving a
// name changes which award is announced.
constexpr const char* kAwards[] = {"SHARPSHOOTER", "HEAVY HITTER", "IRON WALL", "SPEED DEMON", "BRAWLER", "RELENTLESS"};
constexpr int kAwardCount = static_cast<int>(sizeof kAwards / sizeof kAwards[0]);

// The panel picture's colours.
constexpr uint32_t kPxEdge = 0xF0C8A040u, kPxRim = 0xC0806020u, kPxBand = 0xC0A08040u, kPxFill = 0xD8100C08u;

// Takes the field as a pointer to member, so one accessor serves every row. The side is not
// checked; the callers here pass 0 or 1.
int32_t stat(int side, int32_t VsStats::*field) { return mk_vs_st[side].*field; }
// An entry of a statistics table, 0 outside it.
int32_t entry(const int32_t* table, int n, int i) { return i >= 0 && i < n ? table[i] : 0; }

bool ffa() { return mk_vs_ffa() != 0; }

// The panel being laid out this frame: the elements used so far.
class Panel {
public:
    // A whole copy of list 0's item `from` placed and coloured, shown; 0
    // when the 40 are used up.
    uint32_t add(uint32_t from, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour) {
        if (used_ >= kMaxElements) return 0;
        // Needs vs_res_el to be allocated, which vs_results_panel ensures before it makes a Panel.
        const uint32_t item = hud_item(vs_res_el, used_++);
        // The whole item is copied before any field is set, so fields not written below come from
        // the template, and nothing an earlier frame put in this element survives, such as a
        // picture or a text.
        guest_copy_words(item, HudModel::strip_item(from), HudModel::kItemBytes / 4);
        wr32(item + E::kX, static_cast<uint32_t>(x));
        wr32(item + E::kY, static_cast<uint32_t>(y));
        wr32(item + E::kW, static_cast<uint32_t>(w));
        wr32(item + E::kH, static_cast<uint32_t>(h));
        wr32(item + E::kColour, colour);
        // The template may be hidden at this moment, and the copy would carry that over, so the
        // element is switched on explicitly.
        wr8(item + E::kOn, 1);
        return item;
    }
    uint32_t box(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour) {
        return add(kBoxTemplate, x, y, w, h, colour);
    }
    void text(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour, const char* text) {
        // With all 40 elements used, add returns 0 and the text is dropped instead of being
        // written to address 0.
        if (const uint32_t item = add(kTextTemplate, x, y, w, h, colour)) coop_el_text(item, text);
    }
    uint32_t used() const { return used_; }

private:
    uint32_t used_ = 0;
};

// "%u.%us": seconds and tenths of a time in ms, "-" for none.
void seconds_text(char* out, size_t n, uint32_t ms) {
    // Tenths are cut off, not rounded: 12380 ms gives 12380 / 1000 = 12 and 12380 / 100 % 10 = 3,
    // so "12.3s".
    if (ms == 0) std::snprintf(out, n, "-");
    else std::snprintf(out, n, "%u.%us", ms / 1000, ms / 100 % 10);
}

// Taking the array by reference keeps sizeof line at 48; a plain pointer would break the snprintf
// limits. The winner is counted from 0 and shown from 1. With two sides the loser's score is at 1
// - w, and entry turns an index outside the table into a score of 0.
void winner_line(char (&line)[48]) {
    const int32_t w = mk_vs_res_win;
    if (ffa()) {
        std::snprintf(line, sizeof line, "PLAYER %d WINS  %d", w + 1, entry(mk_vs_ffa_score, 4, w));
        return;
    }
    std::snprintf(line, sizeof line, mk_vs_tdm() ? "TEAM %d WINS  %d - %d" : "PLAYER %d WINS  %d - %d", w + 1,
                  entry(mk_vs_res_score, 2, w), entry(mk_vs_res_score, 2, 1 - w));
}

// The template element's words for the picture's first line.
void template_line() {
    char line[kTemplateLineMost + 1] = "";
    size_t n = 0;
    const uint32_t item = HudModel::strip_item(kPictureTemplate);
    for (uint32_t at = 0; at < HudModel::kItemBytes; at += 4) {
        char word[24];
        const int k = std::snprintf(word, sizeof word, " %X:%08X", at, rd32(item + at));
        // Stops before a word that would not fit whole, so the line never ends in half a word. The
        // buffer is one byte longer than the limit, which leaves room for the terminator that the
        // copy of k + 1 bytes brings along.
        if (n + static_cast<size_t>(k) > kTemplateLineMost) break;
        std::memcpy(line + n, word, static_cast<size_t>(k) + 1);
        n += static_cast<size_t>(k);
    }
    mk_dbg("[VS] template element:%s\n", line);
}

// Picture `kind` (0 normal, 1 troll battle) built from T and its image I.
void build_picture(int kind, uint32_t texture, uint32_t image) {
    // The caller has already set the state to -1, so returning here on a failed allocation leaves
    // this kind without a picture for good. Only the last line of the function turns the state to
    // 1, once the header, the texels and the object are all in place.
    const uint32_t block = xbox_ContiguousAlloc(kPicBlockBytes, kPicBlockAlign);
    if (!block) return;
    // Starts from the template image's header, so the fields not replaced below keep the game's
    // values. Of the format word only the lowest byte is kept.
    guest_copy_words(block, image, kImageHeader / 4);
    wr32(block + kImageW, kPicW);
    wr32(block + kImageH, kPicH);
    wr32(block + kImageFormat, (rd32(image + kImageFormat) & 0xFFu) | kOneLevelSwizzled);
    wr32(block + kImageSize, 0);
    // The header takes the texels' address with only its low 26 bits: a block at 0x80100000 gives
    // 0x80100080, stored as 0x00100080. The copy on the next line still uses the full guest
    // address.
    wr32(block + kImageData, (block + kImageHeader) & kPhysicalMask);
    vavodo_copy_in(block + kImageHeader, s_picture_px, kPicTexels * 4);
    const uint32_t object = block + kPicObject;
    guest_copy_words(object, texture, kObjectBytes / 4);
    // The object is a copy of the template's texture object, redirected to the new image, so the
    // game's own texture stays untouched.
    wr32(object + kTextureImage, block);
    s_pictures.objs[kind] = object;
    s_pictures.states[kind] = 1;
}

}  // namespace

// State 0 lasts as long as the template texture or its image is not readable or MK_VS_NORESPIC is
// set, so those cases are tried again on the next call. Once past these checks, the state becomes
// -1 before loading, and each kind gets one attempt only.
uint32_t vs_res_texture() {
    const int kind = mk_vs_troll_mode() ? 1 : 0;
    if (s_pictures.states[kind] == 0) {
        const uint32_t texture = rd32(HudModel::strip_item(kPictureTemplate) + E::kPicture);
        // The object's span is checked before its image pointer is read. An unreadable object
        // gives image 0 and fails the condition below.
        const uint32_t image = coop_span_ok(texture, kObjectBytes) ? rd32(texture + kTextureImage) : 0;
        if (coop_span_ok(texture, kObjectBytes) && coop_span_ok(image, kImageHeader) && !mk_getenv("MK_VS_NORESPIC")) {
            s_pictures.states[kind] = -1;
            mk_dbg("[VS] results picture: template texture %08X data %08X: +4 %u +8 %u +30 %08X +38 %08X +3C %08X\n",
                   texture, image, rd32(image + kImageW), rd32(image + kImageH), rd32(image + kImageData),
                   rd32(image + kImageFormat), rd32(image + kImageSize));
            template_line();
            // A troll battle tries its own picture first and falls back to the normal one, which
            // is then built again into a block of its own. A normal match goes straight to
            // results_bg.bmp.
            bool loaded = kind == 1 && mk_vs_image_pixels("troll_results_bg.bmp", s_picture_px, 1);
            loaded = loaded || mk_vs_image_pixels("results_bg.bmp", s_picture_px, 1);
            if (loaded) build_picture(kind, texture, image);
        }
    }
    return s_pictures.states[kind] == 1 ? s_pictures.objs[kind] : 0;
}

namespace {

// Troll battle with two players: six rows of the two players, then the
// three troll records.
void troll_body(Panel& panel) {
    // Rows start at 182 and step by 20, so the sixth starts at 282 and its 24 units end at 306,
    // exactly where the separator goes. A seventh row would run into the records.
    static const char* const kRows[] = {"ROUNDS WON", "CLUB BLOWS / SWINGS", "SMASHES (300+)", "DAMAGE DEALT / TAKEN",
                                        "ROCKS AND LOGS ON TARGET", "FASTEST KNOCKOUT"};
    for (int r = 0; r < 6; r++) {
        const int32_t y = 182 + 20 * r;
        panel.text(110, y, 250, 24, kLabel, kRows[r]);
        for (int p = 0; p < 2; p++) {
            char value[32];
            // Hits include the ranged ones, so club blows are what remains after taking off the
            // rocks and logs on target.
            const int32_t blows = stat(p, kHits) - stat(p, kOnTarget);
            switch (r) {
            case 0: std::snprintf(value, sizeof value, "%d", stat(p, kRounds)); break;
            // The second number is never below the first: 8 blows against 6 counted swings shows
            // "8/8", not "8/6".
            case 1: std::snprintf(value, sizeof value, "%d/%d", blows, std::max(blows, stat(p, kSwings))); break;
            case 2: std::snprintf(value, sizeof value, "%d", stat(p, kSmashes)); break;
            case 3: std::snprintf(value, sizeof value, "%d/%d", stat(p, kDealt), stat(p, kTaken)); break;
            case 4: std::snprintf(value, sizeof value, "%d/%d", stat(p, kOnTarget), stat(p, kShots)); break;
            default: seconds_text(value, sizeof value, static_cast<uint32_t>(stat(p, kFastest))); break;
            }
            panel.text(p == 0 ? 360 : 450, y, 80, 24, kWhite, value);
        }
    }
    panel.box(110, 306, 420, 2, kSeparator);
    panel.text(110, 312, 420, 24, kHeading, "TROLL BATTLE RECORDS");
    static const char* const kRecords[] = {"BIGGEST SMASH", "FASTEST KNOCKOUT", "MOST DAMAGE IN A MATCH"};
    for (int i = 0; i < 3; i++) {
        const int32_t y = 336 + 22 * i;
        panel.text(110, y, 250, 24, kLabel, kRecords[i]);
        const char* tag = "";
        const char* date = "";
        // The tag and date may come back null, and null must not reach %s, so both are replaced by
        // empty strings.
        const long value = mk_troll_record_get(i, &tag, &date);
        if (!tag) tag = "";
        if (!date) date = "";
        const bool fresh = mk_vs_trec_new[i] != 0;
        const char* ending = fresh ? " NEW!" : "";
        char text[128];
        // A value of 0 stands for no record yet. Record 1 is a time in milliseconds and is cut to
        // tenths as in seconds_text; the other two are plain numbers.
        if (value == 0) std::snprintf(text, sizeof text, "-");
        else if (i == 1) std::snprintf(text, sizeof text, "%ld.%lds %s %s%s", value / 1000, value / 100 % 10, tag, date, ending);
        else std::snprintf(text, sizeof text, "%ld %s %s%s", value, tag, date, ending);
        panel.text(330, y, 210, 24, fresh ? kNew : kWhite, text);
    }
}

// The players of a match of more than two.
int many_players() { return ffa() ? mk_vs_ffa_n() : 4; }

// More than two players: team or free-for-all rows, one column each.
void many_body(Panel& panel) {
    const bool team = !ffa();
    // One column per header colour at the most.
    const int count = std::clamp(many_players(), 1, static_cast<int>(std::size(kHeaderColour)));
    // The columns share the 228 units from x 312 to 540: four players get 57 each, three get 76.
    const int32_t w = 228 / count;
    for (int i = 0; i < count; i++) {
        char header[12];
        std::snprintf(header, sizeof header, "P%d", i + 1);
        panel.text(312 + w * i, 160, w, 24, kHeaderColour[i], header);
    }
    enum Row { kTeam, kRoundsWon, kKills, kDeaths, kPerDeath };
    int r = 0;
    // row picks the label and the value, while r counts the lines drawn. Free-for-all skips the
    // team row, and r still starts at 0, so its first line sits at y 190 as well.
    for (int row = team ? kTeam : kRoundsWon; row <= kPerDeath; row++, r++) {
        static const char* const kTeamLabels[] = {"TEAM", "TEAM ROUNDS WON", "KILLS", "DEATHS", "KILLS PER DEATH"};
        static const char* const kFfaLabels[] = {"", "ROUNDS WON", "KILLS", "DEATHS", "KILLS PER DEATH"};
        const int32_t y = 190 + 26 * r;
        panel.text(106, y, 206, 24, kLabel, (team ? kTeamLabels : kFfaLabels)[row]);
        for (int i = 0; i < count; i++) {
            const int32_t kills = mk_vs_kills[i], deaths = mk_vs_deaths[i];
            char value[32];
            switch (row) {
            // Players alternate between the teams: P1 and P3 are team 1, P2 and P4 team 2. The i &
            // 1 that picks the team score below must follow the same rule.
            case kTeam: std::snprintf(value, sizeof value, "%d", i % 2 == 0 ? 1 : 2); break;
            case kRoundsWon:
                std::snprintf(value, sizeof value, "%d", team ? mk_vs_res_score[i & 1] : mk_vs_ffa_score[i]);
                break;
            case kKills: std::snprintf(value, sizeof value, "%d", kills); break;
            case kDeaths: std::snprintf(value, sizeof value, "%d", deaths); break;
            default:
                // One decimal by integer arithmetic, cut off: 7 kills and 3 deaths give 7 / 3 = 2
                // and 70 / 3 % 10 = 3, so "2.3". Without deaths the plain kill count is shown,
                // which avoids dividing by zero.
                if (deaths > 0) std::snprintf(value, sizeof value, "%d.%d", kills / deaths, 10 * kills / deaths % 10);
                else std::snprintf(value, sizeof value, "%d", kills);
                break;
            }
            panel.text(312 + w * i, y, w, 24, kWhite, value);
        }
    }
    // The comparison is strict, so on a tie the lowest player number is named. With no kills at
    // all the line is left out.
    int best = 0;
    for (int i = 1; i < count; i++)
        if (mk_vs_kills[i] > mk_vs_kills[best]) best = i;
    if (mk_vs_kills[best] > 0) {
        char line[48];
        std::snprintf(line, sizeof line, "MOST KILLS: PLAYER %d (%d)", best + 1, mk_vs_kills[best]);
        panel.text(110, 350, 420, 24, kHeading, line);
    }
}

// Two players: seven rows, then the awards.
void match_body(Panel& panel) {
    static const char* const kRows[] = {"ROUNDS WON",       "HITS LANDED",   "DAMAGE DEALT", "BIGGEST HIT",
                                        "ARROWS ON TARGET", "FASTEST ROUND", "TIMES DOWNED"};
    for (int r = 0; r < 7; r++) {
        const int32_t y = 186 + 22 * r;
        panel.text(110, y, 240, 24, kLabel, kRows[r]);
        for (int p = 0; p < 2; p++) {
            char value[32];
            switch (r) {
            case 0: std::snprintf(value, sizeof value, "%d", stat(p, kRounds)); break;
            case 1: std::snprintf(value, sizeof value, "%d", stat(p, kHits)); break;
            case 2: std::snprintf(value, sizeof value, "%d", stat(p, kDealt)); break;
            case 3: std::snprintf(value, sizeof value, "%d", stat(p, kBiggest)); break;
            case 4: std::snprintf(value, sizeof value, "%d/%d", stat(p, kOnTarget), stat(p, kShots)); break;
            case 5: seconds_text(value, sizeof value, static_cast<uint32_t>(stat(p, kFastest))); break;
            default: std::snprintf(value, sizeof value, "%d", stat(p, kDowned)); break;
            }
            panel.text(p == 0 ? 360 : 450, y, 80, 24, kWhite, value);
        }
    }
    for (int a = 0; a < 2; a++) {
        // Each entry is a pair: the award number, then the player counted from 0. A skipped entry
        // leaves its line empty, and the second award stays at y 372.
        const int32_t award = mk_vs_res_award[a][0];
        if (award < 0 || award >= kAwardCount) continue;  // none, or no award of this program
        char line[48];
        std::snprintf(line, sizeof line, "%s: PLAYER %d", kAwards[award], mk_vs_res_award[a][1] + 1);
        panel.text(110, a == 0 ? 350 : 372, 420, 24, kHeading, line);
    }
}

// The x positions and widths must match the value columns in troll_body and match_body, 360 and
// 450, each 80 wide.
void two_headers(Panel& panel) {
    panel.text(360, 160, 80, 24, kHeaderColour[0], "P1");
    panel.text(450, 160, 80, 24, kHeaderColour[1], "P2");
}

// The first match wins, so the order sets which line lies on top: a two-pixel edge, then a
// one-pixel rim at row or column 3, then the band under the title area, and fill elsewhere. At row
// 3, column 0 the edge wins over the rim.
uint32_t panel_pixel(int r, int c) {
    if (r <= 1 || r >= kVsResPxH - 2) return kPxEdge;
    if (c <= 1 || c >= kVsResPxW - 2) return kPxEdge;
    if (r == 3 || r == kVsResPxH - 4) return kPxRim;
    if (c == 3 || c == kVsResPxW - 4) return kPxRim;
    if ((r == 22 || r == 23) && c >= 9 && c <= 151) return kPxBand;
    return kPxFill;
}

void build_panel_picture() {
    for (int r = 0; r < kVsResPxH; r++)
        for (int c = 0; c < kVsResPxW; c++) vs_res_px[r * kVsResPxW + c] = panel_pixel(r, c);
}

}  // namespace

void vs_results_panel() {
    if (mk_getenv("MK_VS_NORESULTS")) {
        vs_res_on.store(0, std::memory_order_relaxed);
        return;
    }
    vs_res_on.store(1, std::memory_order_relaxed);
    // Installed only while the hook is empty, so an overlay function already set there is kept.
    if (!vavodo_hook_get(mk_ovl_extra)) vavodo_hook_set(mk_ovl_extra, static_cast<xbox_overlay_fn>(coop_overlay));
    // Allocated on first use and kept for later matches. After a failure the pointer stays 0, so
    // the next call tries again.
    if (!vs_res_el) vs_res_el = xbox_ContiguousAlloc(kElementsBytes, kElementsAlign);
    if (!vs_res_el) return;

    char winner[48];
    winner_line(winner);
    // many covers team and free-for-all matches alike: both layouts are reached only through a
    // nonzero mk_vs_tdm, and ffa() then tells them apart.
    const bool troll = mk_vs_troll_mode() != 0, many = mk_vs_tdm() != 0;
    const char* title = troll && !many ? "TROLL BATTLE RESULTS"
                        : !many        ? "MATCH RESULTS"
                        : troll        ? "TROLL BATTLE RESULTS"
                        : ffa()        ? "FREE-FOR-ALL RESULTS"
                                       : "TEAM DEATHMATCH RESULTS";

    // A new Panel each call starts again at element 0, so every frame overwrites the same
    // elements.
    Panel panel;
    if (const uint32_t picture = vs_res_texture()) {
        // This is the first element of the panel, so add cannot have run out and back is never 0
        // for the direct writes below.
        const uint32_t back = panel.box(90, 90, 460, 330, kWhite);
        wr32(back + E::kTexU, kPicW);
        wr32(back + E::kTexV, kPicH);
        wr32(back + E::kPicture, picture);
        panel.box(100, 98, 440, 314, kPictureShade);
    } else {
        panel.box(90, 90, 460, 330, kDarkPanel);
    }
    // Four bars, 3 thick, lie inside the panel's border: the bottom one starts at 90 + 330 - 3 =
    // 417, the right one at 90 + 460 - 3 = 547. They have to move with the background box.
    panel.box(90, 90, 460, 3, kFrame);
    panel.box(90, 417, 460, 3, kFrame);
    panel.box(90, 90, 3, 330, kFrame);
    panel.box(547, 90, 3, 330, kFrame);
    panel.box(110, 154, 420, 2, kSeparator);
    panel.text(120, 104, 400, 24, kTitle, title);
    panel.text(120, 128, 400, 24, kWhite, winner);
    if (troll && !many) {
        two_headers(panel);
        troll_body(panel);
    } else if (many) {
        many_body(panel);
    } else {
        two_headers(panel);
        match_body(panel);
    }

    // Must follow the last add, since it passes on the number of elements used; elements left from
    // a longer layout are not counted.
    hud_lend(vs_res_slot, hud_free_list(HudModel::kLastList, 1, {coop_sw_slot.list, coop_tag_slot.list}), vs_res_el,
             panel.used());
    // Sideways the rectangle reaches 10 units past the panel's 90 to 550; from top to bottom it
    // lies just inside the panel's 90 to 420.
    xbox_hud_rect& keep = xbox_hud_excl_more[2];
    keep.x0.store(80.0f, std::memory_order_relaxed);
    keep.x1.store(560.0f, std::memory_order_relaxed);
    keep.y0.store(91.2f, std::memory_order_relaxed);
    keep.y1.store(416.7f, std::memory_order_relaxed);
    keep.on.store(1.0f, std::memory_order_relaxed);

    // The picture depends on nothing but the pixel position, so one build serves every match. The
    // version is set only after the pixels are written.
    if (!vs_res_ver.load(std::memory_order_relaxed)) {
        build_panel_picture();
        vs_res_ver.store(1, std::memory_order_relaxed);
    }
}

// Guest blocks are not freed, only forgotten, so the next panel allocates new ones and tries both
// pictures again. vs_res_on and the lent slot are not touched here.
void coop_hud_results_reset_for_tests() {
    std::fill_n(vs_res_px, kVsResPxW * kVsResPxH, 0u);
    vs_res_ver.store(0, std::memory_order_relaxed);
    vs_res_el = 0;
    s_pictures = {};
}
