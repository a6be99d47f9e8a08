// The prompt pictures and the prompts tick: the recognition of the game's
// pictures by their cells, the keyboard and pad steps of the texture observer
// (loading pictures, cleared and replaced pictures, the trigger's flash, the
// rebound buttons), the replacement files, and what the tick raises, logs and
// asks of the hint texts.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "gpu/ultra_link.h"
#include "mods/hud/controls_picture.h"
#include "mods/hud/key_caps.h"
#include "mods/hud/pad_pictures.h"
#include "mods/hud/prompt_family.h"
#include "mods/hud/prompt_pictures.h"
#include "mods/menus/front_end.h"
#include "prompt_files.h"
#include "prompts_fixture.h"
#include "reviewed_pictures.h"
#include "runtime/env.h"
#include "support/guest_fixture.h"
#include "support/log_lines.h"
#include "support/test_files.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Feeds made-up pictures to the two steps of the texture observer, prompts_kb_pic for keyboard
// mode and prompts_pad_pic for the pad families, and checks the pixels, the log and the state they
// leave. plant draws a picture and writes its measured row into the game's table, so the observer
// recognises it from then on. A loading picture stamps s_kb_load_seen with the clock, and that
// stamp opens the time windows for the trigger's flash and for the tick's search for hint texts.
// The tick compares family, bindings and message box with its last run and raises the texture
// revision when the pictures must change.
constexpr int kLoadl2 = 0, kLoadl3 = 1, kLoadl4 = 2, kLitSquare = 3, kLitCross = 4, kL2Pressed = 6;
constexpr uint32_t kSigA = 0xCF4AB4D7, kSigB = 0x62764416, kSigX = 0x53E9D14F, kSigOther = 0x12345678;
constexpr uint32_t kFill = 0x12345678;

// A picture of `w` x `h` whose cells of a `g` grid are each one colour, no
// channel near 0 or 255; `seed` makes another picture.
uint32_t cell_colour(int cell, int seed) {
    // The channels stay within 10 to 219, so adding up to 3 to a mean never meets the limits 0 and
    // 255. Cell 1 with seed 0 gives alpha 21, red 13, green 199 and blue 17, which is 0x150DC711.
    const uint32_t c = uint32_t(cell + 5 * seed);
    return (20 + c % 200) << 24 | (10 + c * 3 % 180) << 16 | (200 - c % 150) << 8 | (10 + c * 7 % 190);
}
// Both sides must be multiples of the grid. In a 512 x 256 picture with a grid of 16 the cells are
// 32 x 16, so pixel (40, 20) lies in row 1, column 1, which is cell 17.
HudPicture cell_picture(int w, int h, int g, int seed = 0) {
    HudPicture p(w, h);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            p.px[size_t(y) * size_t(w) + size_t(x)] = cell_colour((y / (h / g)) * g + x / (w / g), seed);
    return p;
}

// A measured row from a picture: the cells' mean alpha, red, green, blue,
// each mean plus `delta` (the cells of cell_picture are exact).
pr_sig_row measured_row(const char* name, const HudPicture& p, int g, int delta = 0) {
    // The 1 marks the row as measured; without it the row would never match.
    pr_sig_row row{name, p.width, p.height, g, 1, {}};
    const int cw = p.width / g, ch = p.height / g;
    for (int c = 0; c < g * g; c++) {
        uint64_t sum[4] = {};
        for (int y = (c / g) * ch; y < (c / g + 1) * ch; y++)
            for (int x = (c % g) * cw; x < (c % g + 1) * cw; x++) {
                const uint32_t v = p.at(x, y);
                sum[0] += v >> 24;
                sum[1] += (v >> 16) & 0xFF;
                sum[2] += (v >> 8) & 0xFF;
                sum[3] += v & 0xFF;
            }
        for (int k = 0; k < 4; k++) {
            // Half a cell's pixel count is added before dividing, which rounds to the nearest: 16
            // pixels with the sum 168 have the mean 10.5, and (168 + 8) / 16 gives 11.
            const int mean = int((sum[k] + uint64_t(cw * ch) / 2) / uint64_t(cw * ch)) + delta;
            // The stored order is alpha, red, green, blue, four bytes per cell. The mean is
            // limited before the cast, as a value below 0 or above 255 would wrap around in
            // uint8_t.
            row.cells[c * 4 + k] = uint8_t(mean < 0 ? 0 : mean > 255 ? 255 : mean);
        }
    }
    return row;
}

// Fixture that gives the test its own program folder for replacement files and starts from default
// bindings with no message box. TearDown undoes this and runs the base class last, the reverse of
// SetUp.
class PromptPictures : public PromptsTest {
protected:
    void SetUp() override {
        PromptsTest::SetUp();
        // The folder's path is a global buffer, so it is copied before being overwritten and put
        // back in TearDown.
        saved_exe_dir_ = g_exe_dir;
        // Files are looked for under "prompts" in this folder, so a test sees only the files it
        // has written itself.
        std::snprintf(g_exe_dir, sizeof g_exe_dir, "%s", exe_.path().string().c_str());
        std::filesystem::create_directories(exe_.path() / "prompts");
        xbox_BindResetAll();
        s_msg_up = 0;
    }
    void TearDown() override {
        s_msg_up = 0;
        xbox_BindResetAll();
        std::snprintf(g_exe_dir, sizeof g_exe_dir, "%s", saved_exe_dir_.c_str());
        PromptsTest::TearDown();
    }
    // The game's picture `index` measured from this picture (recognised from now on).
    static HudPicture plant(int index) {
        const pr_sig_row& r = s_pr_sig[index];
        HudPicture p = cell_picture(r.width, r.height, r.grid, index);
        // measured_row returns a finished row before it is assigned, so reading the name through
        // the reference into the same entry is fine.
        s_pr_sig[index] = measured_row(r.name, p, r.grid);
        return p;
    }
    void write_prompt_file(const char* name, const std::string& bytes) {
        write_all(exe_.path() / "prompts" / name, bytes);
    }
    static void bind_keys(int action, std::vector<uint32_t> codes) {
        xbox_BindClearKeys(action);
        // Bound from the end, so that the first code of the list finishes in slot 0.
        for (size_t i = codes.size(); i-- > 0;) xbox_BindAssignKey(action, codes[i]);  // each into slot 0
    }
    // This helper and the two below start from the same fill as the pictures under test, so the
    // comparison also holds for a pixel that the drawing leaves alone.
    static HudPicture keycap(int w, int h, uint32_t code) {
        HudPicture p(w, h, kFill);
        pr_keycap(p.data(), w, h, code);
        return p;
    }
    static HudPicture mouse(int w, int h, int button) {
        HudPicture p(w, h, kFill);
        pr_mouse(p.data(), w, h, button);
        return p;
    }
    static HudPicture pad(int w, int h, int button, int kind) {
        HudPicture p(w, h, kFill);
        pr_pad_src(p.data(), uint32_t(w), uint32_t(h), button, kind);
        return p;
    }
    static uint32_t tex_rev() { return std::atomic_ref<uint32_t>(xbox_tex_rev).load(); }

    GuestMemory memory_;  // the hint texts' scan reads the console's RAM
    TempDir exe_{"prompt_pictures"};
    std::string saved_exe_dir_;
};

// --- recognition -------------------------------------------------------------

TEST_F(PromptPictures, RecognitionByTheCellsMeans) {
    const HudPicture p = cell_picture(32, 32, 8);
    const pr_sig_row exact = measured_row("exact", p, 8);
    pr_sig_row unmeasured = exact;
    unmeasured.measured = 0;
    pr_sig_row other_size = measured_row("wide", cell_picture(64, 32, 8), 8);
    pr_sig_row rgba = exact;  // the same means stored red, green, blue, alpha
    for (int c = 0; c < 64; c++)
        for (int k = 0; k < 4; k++) rgba.cells[c * 4 + k] = exact.cells[c * 4 + (k + 1) % 4];
    // The answer is an index into the rows given, or -1. The delta rows shift each channel alike,
    // which puts the limit between 2 and 3. A later row wins only if it is strictly closer, so a
    // tie stays with the lower index.
    struct Case {
        const char* what;
        std::vector<pr_sig_row> rows;
        int want;
    } cases[] = {
        {"an exact row", {exact}, 0},
        {"a row not measured never matches", {unmeasured}, -1},
        {"a row of another size is not asked", {other_size, exact}, 1},
        {"the channels in the order alpha, red, green, blue", {rgba}, -1},
        {"2 off per channel matches", {measured_row("near", p, 8, 2)}, 0},
        {"3 off per channel does not", {measured_row("far", p, 8, 3)}, -1},
        {"the closer row wins", {measured_row("near", p, 8, 2), measured_row("nearer", p, 8, 1)}, 1},
        {"the earlier row on a tie", {exact, exact}, 0},
        {"a later worse row does not replace a better one", {exact, measured_row("near", p, 8, 1)}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pr_which_in(c.rows.data(), int(c.rows.size()), p.px.data(), 32, 32), c.want) << c.what;
}

// The row scripts/prompt_cells.py measured from the planted picture of its
// own test: the picture is recognised by it, and by nothing else.
TEST_F(PromptPictures, TheCellToolsRowRecognisesItsPicture) {
    const pr_sig_row rows[] = {
#include "data/hud/prompt_cells_planted.inc"
    };
    HudPicture p(32, 32);
    for (uint32_t y = 0; y < 32; y++)
        for (uint32_t x = 0; x < 32; x++)
            p.px[y * 32 + x] = ((x * 7 + y * 3) & 0xFF) << 24 | ((x * x + y) & 0xFF) << 16 |
                               ((255 - x * y) & 0xFF) << 8 | (((x ^ y) * 5) & 0xFF);
    ASSERT_EQ(rows[0].measured, 1);
    EXPECT_STREQ(rows[0].name, "lit_cross");
    const pr_sig_row mine = measured_row("lit_cross", p, 8);
    EXPECT_EQ(std::memcmp(rows[0].cells, mine.cells, 64 * 4), 0) << "the tool rounds the means as the test does";
    EXPECT_EQ(pr_which_in(rows, 1, p.px.data(), 32, 32), 0);
    // Until here the row was only passed in by hand. Placed in the game's table, it must also work
    // through the observer.
    s_pr_sig[kLitCross] = rows[0];
    HudPicture q = p;
    prompts_kb_pic(q.data(), 32, 32, kSigOther);
    EXPECT_EQ(q.px, HudPicture(32, 32, 0).px) << "the table's row in use: lit_cross cleared in keyboard mode";
    HudPicture other = cell_picture(32, 32, 8);
    EXPECT_EQ(pr_which_in(rows, 1, other.px.data(), 32, 32), -1);
}

TEST_F(PromptPictures, TheGameTableHasTheSevenPicturesAndNoneMatchesUnmeasured) {
    struct Row {
        const char* name;
        int w, h, g;
    } want[] = {{"loadl2", 512, 256, 16},    {"loadl3", 512, 512, 16},   {"loadl4", 512, 256, 16},
                {"lit_square", 32, 32, 8},   {"lit_cross", 32, 32, 8},   {"lit_triangle", 32, 32, 8},
                {"l2_pressed", 64, 64, 8}};
    // The loop indexes the list above by the table's rows, so a new row in the table needs an
    // entry there too.
    for (int i = 0; i < kPrSigRows; i++) {
        EXPECT_STREQ(s_pr_sig[i].name, want[i].name);
        EXPECT_EQ(s_pr_sig[i].width, want[i].w) << i;
        EXPECT_EQ(s_pr_sig[i].height, want[i].h) << i;
        EXPECT_EQ(s_pr_sig[i].grid, want[i].g) << i;
        // Until measured, a fully transparent texture of the size is left alone.
        if (!s_pr_sig[i].measured) {
            // The means of a clear texture are all 0. Against a row whose cells are still 0 they
            // would be an exact match, so the measured flag has to be asked before the cells.
            const HudPicture clear(want[i].w, want[i].h, 0);
            EXPECT_EQ(pr_which(clear.px.data(), want[i].w, want[i].h), -1) << want[i].name;
        }
    }
}

TEST_F(PromptPictures, ButtonSignatures) {
    // Actions 0, 2 and 3 have two signatures each, and both must lead to the same action. An
    // unknown signature and 0 give -1, because 0 is a valid action and cannot stand for none.
    const struct {
        uint32_t signature;
        int action;
    } cases[] = {{0xCF4AB4D7, 0}, {0x13DF2C89, 0}, {0x62764416, 1}, {0x53E9D14F, 2}, {0x6BB46B89, 2},
                 {0xBD2B2EB4, 3}, {0x5E463DBF, 3}, {0xDBA098CA, 6}, {0x71E4228A, 7}, {kSigOther, -1}, {0, -1}};
    for (const auto& c : cases) EXPECT_EQ(pr_sig_action(c.signature), c.action) << std::hex << c.signature;
}

// --- keyboard and mouse --------------------------------------------------------

TEST_F(PromptPictures, ALitFaceButtonInKeyboardModeBecomesTransparent) {
    HudPicture p = plant(kLitCross);
    LogLines log;
    // The signature belongs to no button, so what happens here comes from the cells alone. The
    // same holds wherever kSigOther is passed.
    prompts_kb_pic(p.data(), 32, 32, kSigOther);
    EXPECT_EQ(p.px, HudPicture(32, 32, 0).px);
    EXPECT_EQ(log.text(), "[PROMPTS] keyboard / mouse for the game's lit_cross picture\n");
    EXPECT_EQ(s_kb_load_seen.load(), 0) << "not a loading picture";
}

TEST_F(PromptPictures, LoadingPicturesAreDrawnAnewByVariant) {
    set_switch("MK_KB_NOTEXT", "1");
    const struct {
        int index, variant;
        const char* name;
    } cases[] = {{kLoadl2, 0, "loadl2"}, {kLoadl3, 1, "loadl3"}, {kLoadl4, 2, "loadl4"}};
    for (const auto& c : cases) {
        // Back to "never seen", so that the check below shows this case's own stamp and not that
        // of the case before.
        s_kb_load_seen.store(0);
        HudPicture p = plant(c.index);
        // The expected picture starts from the plain fill and the tested one from the game's
        // picture. They can only be equal if kb_picture writes each pixel.
        HudPicture want(p.width, p.height, kFill);
        kb_picture(want.data(), uint32_t(p.width), uint32_t(p.height), c.variant);
        LogLines log;
        prompts_kb_pic(p.data(), p.width, p.height, kSigOther);
        EXPECT_TRUE(p.px == want.px) << c.name;
        EXPECT_EQ(log.text(), std::string("[PROMPTS] keyboard / mouse for the game's ") + c.name + " picture\n");
        // The stamp holds the low 32 bits of the millisecond clock in a signed integer, so both
        // sides are compared as unsigned.
        EXPECT_EQ(uint32_t(s_kb_load_seen.load()), uint32_t(now_ms())) << c.name;
        prompt_pictures_reset_for_tests();
    }
}

TEST_F(PromptPictures, OnlyTheFourSizesAreRecognised) {
    // A measured row of 16 x 16 would match, but the observer never asks for that size.
    HudPicture p = cell_picture(16, 16, 8);
    // The row takes the place of lit_square but has a size of 16 x 16. The observer looks only at
    // 512 x 256, 512 x 512, 32 x 32 and 64 x 64, so the row is not even compared.
    s_pr_sig[kLitSquare] = measured_row("lit_square", p, 8);
    const std::vector<uint32_t> before = p.px;
    prompts_kb_pic(p.data(), 16, 16, kSigOther);
    EXPECT_EQ(p.px, before);
}

TEST_F(PromptPictures, RawDumpsOfRecognisedPictures) {
    TempDir dir("kbpic");
    const std::filesystem::path was = std::filesystem::current_path();
    // The dumps go to the working directory, so the test moves into a folder of its own and leaves
    // it again before the first ASSERT can end the test.
    std::filesystem::current_path(dir.path());
    set_switch("MK_KBPIC_DUMP", "1");
    HudPicture a = plant(kLitSquare);
    HudPicture b = plant(kL2Pressed);
    // Copied first, because the observer changes the pictures it recognises, and the dump must
    // hold what was there before.
    const std::vector<uint32_t> a_game = a.px, b_game = b.px;
    prompts_kb_pic(a.data(), 32, 32, kSigOther);
    prompts_kb_pic(b.data(), 64, 64, kSigOther);
    // The number counts the dumps over all sizes: the 64 x 64 picture is 001 although it is the
    // first of its size. A file is the bare pixels, 4 bytes each, with no header.
    const std::string first = read_all(dir.path() / "kbpic_000_32x32.raw");
    const std::string second = read_all(dir.path() / "kbpic_001_64x64.raw");
    std::filesystem::current_path(was);
    ASSERT_EQ(first.size(), a_game.size() * 4);
    EXPECT_EQ(std::memcmp(first.data(), a_game.data(), first.size()), 0) << "the game's pixels, as they were";
    ASSERT_EQ(second.size(), b_game.size() * 4);
    EXPECT_EQ(std::memcmp(second.data(), b_game.data(), second.size()), 0);
}

// A 64 x 64 picture: a red disc of radius 20 on transparent.
HudPicture trigger_flash(uint32_t disc = 0xC0D02020, uint32_t outside = 0x00000000) {
    HudPicture p(64, 64);
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 64; x++) {
            const int dx = x - 32, dy = y - 32;
            // A squared distance below 400 is inside the disc, so at least 12 pixels to each side
            // stay at the outside colour, which the border cases vary.
            p.px[size_t(y) * 64 + size_t(x)] = dx * dx + dy * dy < 400 ? disc : outside;
        }
    return p;
}

TEST_F(PromptPictures, TheTriggersFlashIsLeftOutAfterALoadingPicture) {
    // The cases change one condition at a time. Red 208 against green 32 passes, as 2.2 x 32 is
    // 70.4, while green 96 needs more than 211.2 and fails. Red 30 has no green or blue at all, so
    // only a lower limit on red itself can refuse it. Alpha 0x3C is 60 and 0x27 is 39.
    const struct {
        const char* what;
        int64_t seen_ago;  // -1: never
        uint32_t disc, outside;
        bool cleared;
    } cases[] = {
        {"no loading picture yet", -1, 0xC0D02020, 0, false},
        {"right after one", 0, 0xC0D02020, 0, true},
        {"119999 ms after", 119999, 0xC0D02020, 0, true},
        {"120000 ms after", 120000, 0xC0D02020, 0, false},
        {"red not above 2.2 times green", 10, 0xC0D06020, 0, false},
        {"red not above 2.2 times blue", 10, 0xC0D02060, 0, false},
        {"too faint (alpha 60)", 10, 0x3CD02020, 0, false},
        {"red 30", 10, 0xC01E0000, 0, false},
        {"an opaque border", 10, 0xC0D02020, 0xFF000000, false},
        {"a border of alpha 39 is transparent", 10, 0xC0D02020, 0x27000000, true},
    };
    for (const auto& c : cases) {
        // The stamp is set back from the present clock instead of moving the clock, and 0 stands
        // for "never seen".
        s_kb_load_seen.store(c.seen_ago < 0 ? 0 : int32_t(uint32_t(now_ms() - uint64_t(c.seen_ago))));
        HudPicture p = trigger_flash(c.disc, c.outside);
        const std::vector<uint32_t> before = p.px;
        LogLines log;
        prompts_kb_pic(p.data(), 64, 64, kSigOther);
        if (c.cleared) {
            EXPECT_EQ(p.px, HudPicture(64, 64, 0).px) << c.what;
            EXPECT_EQ(log.text(), "[PROMPTS] keyboard / mouse: the trigger's flash left out\n") << c.what;
        } else {
            EXPECT_EQ(p.px, before) << c.what;
            EXPECT_EQ(log.text(), "") << c.what;
        }
    }
}

TEST_F(PromptPictures, ButtonPicturesShowTheBoundKeyOrMouseButton) {
    bind_keys(1, {'K', 'L'});
    // Action 2 has the mouse button in slot 0 and Q after it, and the picture shows the mouse
    // button. Action 1 has two keys and shows the first.
    bind_keys(2, {kKeyMouseRight, 'Q'});
    bind_keys(3, {});
    bind_keys(6, {kKeyMouseX2});
    const struct {
        uint32_t signature;
        HudPicture want;
    } cases[] = {
        {kSigB, keycap(32, 32, 'K')},
        {kSigX, mouse(32, 32, kMouseRight)},
        {0xBD2B2EB4, HudPicture(32, 32, kFill)},  // nothing bound: the game's picture
        {0xDBA098CA, mouse(32, 32, kMouseX2)},
        {kSigOther, HudPicture(32, 32, kFill)},
    };
    for (const auto& c : cases) {
        HudPicture p(32, 32, kFill);
        // The three 32 x 32 pictures that are not redrawn must come back with the fill intact: no
        // key bound and an unknown signature both mean that nothing is written.
        prompts_kb_pic(p.data(), 32, 32, c.signature);
        EXPECT_TRUE(p.px == c.want.px) << std::hex << c.signature;
    }
}

TEST_F(PromptPictures, AMessageBoxShowsTheStartKeyForActionZero) {
    bind_keys(0, {'J'});
    bind_keys(8, {0x0D});
    // Action 8 is Start. While a message box is up, the picture of action 0 shows Start's key
    // instead, but only if Start has one; otherwise the picture would have no key to show.
    const struct {
        int msg_up;
        std::vector<uint32_t> start_keys;
        uint32_t shown;
    } cases[] = {
        {0, {0x0D}, 'J'},
        {1, {0x0D}, 0x0D},
        {1, {}, 'J'},  // Start without a key: action 0 stays
    };
    for (const auto& c : cases) {
        bind_keys(8, c.start_keys);
        s_msg_up = c.msg_up;
        HudPicture p(40, 40, kFill);
        prompts_kb_pic(p.data(), 40, 40, kSigA);
        EXPECT_TRUE(p.px == keycap(40, 40, c.shown).px) << c.msg_up << " " << c.start_keys.size();
    }
}

// --- pad families -------------------------------------------------------------

TEST_F(PromptPictures, XboxWithDefaultButtonsLeavesEveryPicture) {
    // The game's own pictures already show the Xbox pad, so with the default bindings there is
    // nothing to replace for any signature.
    for (uint32_t sig : {0xCF4AB4D7u, 0x13DF2C89u, 0x62764416u, 0x53E9D14Fu, 0x6BB46B89u, 0xBD2B2EB4u, 0x5E463DBFu,
                         0xDBA098CAu, 0x71E4228Au, kSigOther}) {
        HudPicture p(32, 32, kFill);
        prompts_pad_pic(p.data(), 32, 32, sig, kPromptXbox);
        EXPECT_EQ(p.px, HudPicture(32, 32, kFill).px) << std::hex << sig;
    }
    // Recognised pictures are the Xbox pad's own: kind 0 does not look.
    HudPicture lit = plant(kLitCross);
    const std::vector<uint32_t> before = lit.px;
    LogLines log;
    prompts_pad_pic(lit.data(), 32, 32, kSigOther, kPromptXbox);
    EXPECT_EQ(lit.px, before);
    EXPECT_EQ(log.text(), "");
}

TEST_F(PromptPictures, ARebindingDrawsTheBoundPadButton) {
    // Action 2 is X by default. Bound to Y, both of its signatures must show Y, and the Xbox
    // family now has to draw too, since the game's picture would show the wrong button.
    xbox_BindAssignPad(2, kPadY);
    const struct {
        int kind;
        HudPicture want;
    } cases[] = {
        {kPromptXbox, pad(32, 32, kPadY, kPromptXbox)},
        {kPromptXboxOne, pad(32, 32, kPadY, kPromptXboxOne)},
        {kPromptPlayStation, pad(32, 32, kPadY, kPromptPlayStation)},
        {7, pad(32, 32, kPadY, kPromptXbox)},  // other kinds act as Xbox
    };
    for (const auto& c : cases)
        for (uint32_t sig : {0x53E9D14Fu, 0x6BB46B89u}) {
            HudPicture p(32, 32, kFill);
            prompts_pad_pic(p.data(), 32, 32, sig, c.kind);
            EXPECT_TRUE(p.px == c.want.px) << c.kind;
        }
    // The other families draw their own button also where the binding is the default.
    HudPicture p(32, 32, kFill);
    prompts_pad_pic(p.data(), 32, 32, kSigB, kPromptPlayStation);
    EXPECT_TRUE(p.px == pad(32, 32, kPadB, kPromptPlayStation).px);
}

TEST_F(PromptPictures, ThePadSourceSwitch) {
    // The switch is a list of action:button pairs. In "2:4,x,2:5" the first pair gives Y, reading
    // stops at x and 2:5 is never reached; without the x the later pair would win. A number too
    // large for an int is held at 0x7FFFFFFF. With no pair for the action, its binding counts,
    // which is X here.
    const struct {
        const char* value;
        int action, button;
    } cases[] = {
        {"2:4", 2, kPadY},
        {"0:3,2:4", 2, kPadY},
        {"2:4,2:5", 2, kPadBlack},   // the last pair of the action wins
        {"2:4 2:6", 2, kPadWhite},   // the comma is optional
        {"2:4,x,2:5", 2, kPadY},     // reading stops at what is no pair
        {"1:9", 2, kPadX},           // another action's pair
        {"2:99999999999", 2, 0x7FFFFFFF},
        {" 2: 8", 2, kPadRt},
        {"2", 2, kPadX},
        {"", 2, kPadX},
    };
    for (const auto& c : cases) {
        set_switch("MK_PADSRC", c.value);
        EXPECT_EQ(pr_pad_button(c.action), c.button) << c.value;
    }
    // Buttons outside 1 to 16 leave the picture, in every family.
    for (const char* value : {"2:17", "2:0", "2:-1", "2:99999999999"}) {
        // pr_pad_button passes these numbers on as they are, so the drawing has to refuse them.
        // That includes the value held at the largest int.
        set_switch("MK_PADSRC", value);
        for (int kind : {kPromptXbox, kPromptPlayStation, kPromptXboxOne}) {
            HudPicture p(32, 32, kFill);
            pr_pad_bound(p.data(), 32, 32, 2, kind);
            EXPECT_EQ(p.px, HudPicture(32, 32, kFill).px) << value << " " << kind;
        }
    }
    set_switch("MK_PADSRC", "2:16");
    HudPicture p(32, 32, kFill);
    pr_pad_bound(p.data(), 32, 32, 2, kPromptXbox);
    EXPECT_TRUE(p.px == pad(32, 32, kPadRs, kPromptXbox).px) << "the last valid button";
}

TEST_F(PromptPictures, ReplacementFilesByModelWithTheirLog) {
    set_switch("MK_KB_NOTEXT", "1");
    const std::vector<uint32_t> ramp = prompt_ramp(32, 32);
    // The same ramp is stored bottom row first here and top row first for x1, and the steps expect
    // equal pixels from both.
    write_prompt_file("ps5_lit_cross.bmp", prompt_bmp(32, 32, ramp, false));  // rows from the bottom
    write_prompt_file("x1_lit_cross.bmp", prompt_bmp(32, 32, ramp, true));
    write_prompt_file("ps_l2_pressed.bmp", prompt_bmp(64, 64, prompt_ramp(64, 64), true));
    write_prompt_file("ps4_lit_square.bmp", prompt_bmp(16, 16, prompt_ramp(16, 16), true));  // another size
    const HudPicture cross = plant(kLitCross);
    const HudPicture square = plant(kLitSquare);
    const HudPicture l2 = plant(kL2Pressed);
    const std::string dir = std::string(g_exe_dir) + "/";
    // The file's prefix follows family and model: x1_ for Xbox One, ps5_ and ps4_ by model, and
    // ps_ for model 3. The steps build on each other: the second use of a file logs nothing,
    // whether it was found or not. The 16 x 16 file is found and logged, but its size differs from
    // the game's picture, so the pixels stay.
    struct Step {
        const char* ps_pad;
        int kind;
        const HudPicture* game;
        std::vector<uint32_t> want;
        std::string log;
    } steps[] = {
        {"5", kPromptPlayStation, &cross, ramp,
         "[PROMPTS] prompts/ps5_lit_cross.bmp for the game's lit_cross picture\n"},
        {"5", kPromptPlayStation, &cross, ramp, ""},  // loaded once per model
        {"4", kPromptPlayStation, &cross, cross.px,
         "[PROMPTS] prompts/ps4_lit_cross.bmp for the game's lit_cross picture: not found, the Xbox picture stays\n"},
        {"4", kPromptPlayStation, &cross, cross.px, ""},
        {"4", kPromptXboxOne, &cross, ramp, "[PROMPTS] prompts/x1_lit_cross.bmp for the game's lit_cross picture\n"},
        {"4", kPromptPlayStation, &square, square.px,
         "[PROMPTS] prompts/ps4_lit_square.bmp for the game's lit_square picture\n"},  // 16 x 16: not copied
        {"3", kPromptPlayStation, &l2, prompt_ramp(64, 64),
         "[PROMPTS] prompts/ps_l2_pressed.bmp for the game's l2_pressed picture\n"},
    };
    for (const Step& s : steps) {
        set_switch("MK_PS_PAD", s.ps_pad);
        // Works on a copy, as the call may overwrite the picture and later steps need the game's
        // pixels again.
        HudPicture p = *s.game;
        LogLines log;
        prompts_pad_pic(p.data(), p.width, p.height, kSigOther, s.kind);
        EXPECT_TRUE(p.px == s.want) << s.ps_pad << " " << s.kind << " " << s.log;
        EXPECT_EQ(log.text(), s.log);
    }
}

TEST_F(PromptPictures, APadLoadingPictureRecordsItsTime) {
    set_switch("MK_KB_NOTEXT", "1");
    HudPicture p = plant(kLoadl3);
    const std::vector<uint32_t> game = p.px;
    prompts_pad_pic(p.data(), 512, 512, kSigOther, kPromptXboxOne);
    // The time is recorded even though no replacement file exists, so it depends on recognising
    // the picture and not on drawing one.
    EXPECT_EQ(uint32_t(s_kb_load_seen.load()), uint32_t(now_ms()));
    EXPECT_EQ(p.px, game) << "no file: the game's picture stays";
}

TEST_F(PromptPictures, ReplacementFileHeaders) {
    const std::vector<uint32_t> ramp = prompt_ramp(3, 2);
    // Takes the file by value and patches n bytes, lowest first, so that `good` stays whole for
    // the next case. The offsets used are 10 for the pixel data, 18 for the width and 22 for the
    // height.
    const auto with = [](std::string f, size_t at, uint32_t v, int n) {
        for (int i = 0; i < n; i++) f[at + size_t(i)] = char(v >> (8 * i));
        return f;
    };
    const std::string good = prompt_bmp(3, 2, ramp, true);
    // Sides may be 1 to 2048, where a negative height means rows from the top. The lowest int has
    // no positive counterpart, so it must be refused before the sign is turned. The offset
    // 0xFFFFFFF0 plus the 24 pixel bytes would wrap to 8 in 32 bits and look as if it fitted.
    const struct {
        const char* what;
        std::string file;
        bool ok;
    } cases[] = {
        {"rows from the top", good, true},
        {"rows from the bottom", prompt_bmp(3, 2, ramp, false), true},
        {"pixels further on", prompt_bmp(3, 2, ramp, true, 32, 70), true},
        {"24 bits", prompt_bmp(3, 2, ramp, true, 24), false},
        {"not BM", with(good, 0, 'X', 1), false},
        {"width 0", with(good, 18, 0, 4), false},
        {"height 0", with(good, 22, 0, 4), false},
        {"width 2049", with(good, 18, 2049, 4), false},
        {"height -2049", with(good, 22, uint32_t(-2049), 4), false},
        {"height 2049", with(good, 22, 2049, 4), false},
        {"height of the lowest int", with(good, 22, 0x80000000u, 4), false},
        {"a pixel short", good.substr(0, good.size() - 1), false},
        {"the data offset past the end", with(good, 10, 0xFFFFFFF0u, 4), false},
        {"a short header", good.substr(0, 53), false},
    };
    for (const auto& c : cases) {
        int32_t w = -1, h = -1;
        // The pixels come back in a block from malloc that the caller frees, or as null for a
        // refused file; free accepts null, so both ways end alike.
        uint32_t* px = pr_bmp_parse(reinterpret_cast<const uint8_t*>(c.file.data()), c.file.size(), &w, &h);
        EXPECT_EQ(px != nullptr, c.ok) << c.what;
        if (px) {
            EXPECT_EQ(w, 3);
            EXPECT_EQ(h, 2);
            // The rows come back top first, however the file stores them.
            EXPECT_EQ(std::vector<uint32_t>(px, px + 6), ramp) << c.what;
        }
        std::free(px);
        write_prompt_file("t.bmp", c.file);
        // The same bytes once more through a file, so that reading and parsing must agree on each
        // case.
        px = pr_bmp_load("prompts/t.bmp", &w, &h);
        EXPECT_EQ(px != nullptr, c.ok) << "from the file: " << c.what;
        std::free(px);
    }
    // The largest sides.
    const std::string big = prompt_bmp(2048, 1, std::vector<uint32_t>(2048, 7), true);
    int32_t w = 0, h = 0;
    uint32_t* px = pr_bmp_parse(reinterpret_cast<const uint8_t*>(big.data()), big.size(), &w, &h);
    ASSERT_NE(px, nullptr);
    EXPECT_EQ(w, 2048);
    std::free(px);
    EXPECT_EQ(pr_bmp_load("prompts/none.bmp", &w, &h), nullptr);
}

// --- the tick -------------------------------------------------------------------

TEST_F(PromptPictures, TheTickRaisesTheTextureRevisionAndLogsChanges) {
    set_switch("MK_KB_NOTEXT", "1");
    const uint32_t start = tex_rev();
    // Each step is measured against the tick before it, so the order matters. The first tick has
    // nothing to compare with. The message box counts only in keyboard mode, where it changes the
    // key shown for action 0.
    struct Step {
        const char* what;
        void (*change)();
        uint32_t raised;
        const char* log;
    } steps[] = {
        {"the first tick with Xbox", [] {}, 0, ""},
        {"nothing changed", [] {}, 0, ""},
        {"a fixed family", [] { xbox_GfxSetIndex(13, 2); }, 1, "[PROMPTS] Xbox One button prompts\n"},
        {"a binding", [] { xbox_BindAssignPad(2, kPadY); }, 1, ""},
        {"the message box outside keyboard mode", [] { s_msg_up = 1; }, 0, ""},
        {"keyboard and mouse", [] { xbox_GfxSetIndex(13, 4); }, 1, "[PROMPTS] keyboard / mouse button prompts\n"},
        {"the message box in keyboard mode", [] { s_msg_up = 0; }, 1, ""},
        {"and back", [] { s_msg_up = 1; }, 1, ""},
        {"Xbox again", [] { xbox_GfxSetIndex(13, 1); }, 1, "[PROMPTS] Xbox button prompts\n"},
    };
    uint32_t rev = start;
    for (const Step& s : steps) {
        s.change();
        advance(10);
        // The log is caught from here on, after the change, so it holds only what the tick itself
        // writes.
        LogLines log;
        prompts_tick();
        // The difference is taken from the previous step, so a tick that raised the revision twice
        // for one change would fail too.
        EXPECT_EQ(tex_rev() - rev, s.raised) << s.what;
        EXPECT_EQ(log.text(), s.log) << s.what;
        rev = tex_rev();
    }
}

TEST_F(PromptPictures, TheFirstTickLogsAnyFamilyButXboxWithoutRaising) {
    set_switch("MK_KB_NOTEXT", "1");
    set_switch("MK_PS_PAD", "5");
    set_prompts_item(3);
    const uint32_t rev = tex_rev();
    LogLines log;
    prompts_tick();
    // A family other than Xbox on the first tick is no change from an earlier one, so it is logged
    // but the textures are not asked for again.
    EXPECT_EQ(tex_rev(), rev);
    EXPECT_EQ(log.text(), "[PROMPTS] PlayStation (DualSense) button prompts\n");
}

}  // namespace VAVODO_TEST_FILE

namespace VAVODO_TEST_FILE {

// When the tick asks the hint texts to follow: each rewrite leaves its mode
// in s_kb_txt_state, so a step planted with the other mode shows whether the
// tick asked again.
class PromptsTickTexts : public PromptPictures {
protected:
    // The state is -1 before any rewrite, 1 after one for the keyboard and 2 after one for a pad
    // family.
    static int state() { return s_kb_txt_state.load(); }
    static void plant_state(int mode) { s_kb_txt_state.store(mode); }
};

TEST_F(PromptsTickTexts, XboxNeverRewritesTextsThatWereNotRewritten) {
    // Each pass lets more than the check's 2000 ms go by, so the periodic check would be due each
    // time and still must not touch the texts.
    for (int i = 0; i < 4; i++) {
        prompts_tick();
        advance(2001);
    }
    xbox_BindAssignPad(2, kPadY);
    prompts_tick();
    EXPECT_EQ(state(), -1);
}

TEST_F(PromptsTickTexts, KeyboardRewritesAtOnceAndEvery2001Ms) {
    set_prompts_item(4);
    prompts_tick();
    EXPECT_EQ(state(), 1);
    // 2 is the pad mode, which a rewrite for the keyboard would turn back to 1. The tick at 2000
    // ms must neither rewrite nor restart the period, or the one a millisecond later would not be
    // due.
    plant_state(2);
    advance(2000);
    prompts_tick();
    EXPECT_EQ(state(), 2) << "2000 ms after the last check";
    advance(1);
    prompts_tick();
    EXPECT_EQ(state(), 1) << "2001 ms after";
}

TEST_F(PromptsTickTexts, APadFamilyFollowsOnlyAfterAnEarlierRewrite) {
    set_prompts_item(2);  // Xbox One
    prompts_tick();
    EXPECT_EQ(state(), -1);
    // Without this the state would stay -1, and a pad family leaves texts alone that were never
    // rewritten.
    plant_state(1);  // rewritten before (keyboard)
    set_prompts_item(3);
    advance(10);
    prompts_tick();
    EXPECT_EQ(state(), 2) << "the family changed";
    plant_state(1);
    advance(10);
    xbox_BindAssignPad(0, kPadB);
    prompts_tick();
    EXPECT_EQ(state(), 2) << "a binding changed";
    plant_state(1);
    // Only 10 ms pass and nothing else changes, so the planted 1 must survive this tick.
    advance(10);
    prompts_tick();
    EXPECT_EQ(state(), 1) << "nothing changed, the periodic check not due";
}

TEST_F(PromptsTickTexts, TextsAreLookedForWithin30sOfALoadingPicture) {
    const struct {
        const char* what;
        int64_t seen_ago;  // -1: never
        int known;         // s_kb_txt_n
        int state;
    } cases[] = {
        {"no loading picture", -1, 0, -1},
        {"29999 ms after one", 29999, 0, 2},
        {"30000 ms after", 30000, 0, -1},
        {"texts already known", 10, 1, -1},
    };
    for (const auto& c : cases) {
        // Brings the state back to -1 and forgets the earlier ticks; the second case leaves a 2
        // that would otherwise fail the third.
        prompts_reset_for_tests();
        prompts_tick();  // the first tick: Xbox, nothing asked
        s_kb_load_seen.store(c.seen_ago < 0 ? 0 : int32_t(uint32_t(now_ms() - uint64_t(c.seen_ago))));
        // A count above 0 means that texts were already found, so there is nothing left to look
        // for, however fresh the loading picture.
        s_kb_txt_n.store(c.known);
        prompts_tick();
        EXPECT_EQ(state(), c.state) << c.what;
        s_kb_txt_n.store(0);
    }
}

TEST_F(PromptsTickTexts, ALoadingPictureRewritesTheTextsOfItsFamily) {
    HudPicture p = plant(kLoadl2);
    // No tick runs in this test: the observer itself asks for the rewrite as soon as it recognises
    // a loading picture, with mode 1 here and 2 for the pad family below.
    prompts_kb_pic(p.data(), 512, 256, kSigOther);
    EXPECT_EQ(state(), 1);
    HudPicture q = plant(kLoadl4);
    prompts_pad_pic(q.data(), 512, 256, kSigOther, kPromptPlayStation);
    EXPECT_EQ(state(), 2);
}

}  // namespace VAVODO_TEST_FILE
