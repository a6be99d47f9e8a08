// The planted game's second stage: main's game start-up through the render
// device, the resource factory, the debug channels and overlays, the render
// and effect set-up, the loading screen's start-up with its thread, the
// pools and the world render resources, up to the loading screen's start in
// mode 1.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "game/game_run.h"
#include "game/planted_game.h"
#include "guest/render/render_state.h"
#include "guest/sound/engine_layout.h"
#include "guest/sound/interface_globals.h"
#include "runtime/checked_calls.h"
#include "runtime/guest_memory.h"


namespace VAVODO_TEST_FILE {
using namespace vavodo_game_test;

constexpr uint32_t kLoadingScreenStart = 0x000E7340, kStartCall = 0x000F1126;
constexpr uint32_t kAppInit = 0x000D1730, kGameApp = 0x004AD050;
constexpr uint32_t kFactory = 0x008D2428, kFactoryWord = 0x004B8328;
// The debug channels: ten records and the panel's state (3: hidden).
constexpr uint32_t kChannels = 0x004D9688, kChannelBytes = 3276, kPanelState = 0x004D9678;
constexpr uint32_t kShownLines = 8, kWriteIndex = 16, kName = 20;
// The loading screen: its thread's handle and event, the control block's
// mode and console byte.
constexpr uint32_t kLoadingThread = 0x006B1D68, kLoadingEvent = 0x006B1DF0;
constexpr uint32_t kLoadingMode = 0x006B2000, kLoadingConsole = 0x006B2722;
// The overlay's font 1, built from the image's strip, and the console's
// layout from the font the console uses.
constexpr uint32_t kOverlayFont = 0x004CC28C, kFontLoaded = 5144, kFontGlyphs = 20, kGlyphBytes = 20, kGlyphWidth = 16;
constexpr uint32_t kFonts = 0x004CAE70, kFontBytes = 5148, kConsoleFontIndex = 0x004CEAC8;
constexpr uint32_t kConsoleVisibleLines = 0x004BB440, kConsoleColumns = 0x004BB444;

// Whether the callee's own body ran from the call at `return_address`.
bool ran(uint32_t return_address, uint32_t callee) {
    const vavodo_call_pair* pairs = nullptr;
    const size_t count = vavodo_call_pairs(&pairs);
    for (size_t i = 0; i < count; i++)
        if (pairs[i].return_address == return_address && pairs[i].callee == callee) return pairs[i].body_ran != 0;
    return false;
}

void inspect_at_loading_start(const vavodo_test::FakeCall& call, Findings& found) {
    if (call.ra != kStartCall) found.fail("the loading screen started from " + hex(call.ra));
    if (call.arg(0) != 1) found.fail("the loading screen started in mode " + hex(call.arg(0)));

    // The start-up's steps before this one, each by its own body.
    const struct {
        uint32_t return_address, callee;
        const char* what;
    } steps[] = {
        {0x000F1114, 0x000E06F0, "the render device set-up"},
        {0x000F1115, 0x000E2620, "the render object's initialisation (the factory's slot 1)"},
        {0x000F1116, 0x000E56B0, "the debug channels' set-up"},
        {0x000F111E, 0x0004B6E0, "the render set-up"},
        {0x000F111F, 0x00036520, "the effect system's start-up"},
        {0x000F1120, 0x000E7B10, "the loading screen's start-up"},
        {0x000E7B12, 0x000F9F56, "the loading thread's creation"},
        {0x000F1122, 0x000E6FE0, "the contiguous pool"},
        {0x000F1123, 0x000E6E00, "the main pool"},
        {0x000F1125, 0x00046EA0, "the world render resources"},
    };
    for (const auto& step : steps)
        if (!ran(step.return_address, step.callee)) found.fail(std::string(step.what) + " did not run");

    if (rd32(kFactoryWord) != kFactory) found.fail("the factory word holds " + hex(rd32(kFactoryWord)));
    // The render object's initialisation created the screen shaders.
    for (uint32_t shader : {render::kVsScreen, render::kVsScreenTextured})
        if ((rd32(render::kVsHandles + 4 * shader) & 1) == 0)
            found.fail("vertex shader " + std::to_string(shader) + " has the handle " + hex(rd32(render::kVsHandles + 4 * shader)));
    if (rd32(kLoadingThread) == 0) found.fail("no loading thread handle");
    if (rd32(kLoadingEvent) == 0) found.fail("no loading screen event");
    if (rd32(kLoadingMode) != 0) found.fail("the loading screen's mode is " + hex(rd32(kLoadingMode)) + " before its start");
    if (rd8(kLoadingConsole) != 0) found.fail("the loading screen's console byte is still set");

    // The overlay font from the strip: its line height and glyph widths;
    // the console's layout divides by the font's line height and the width
    // of a space.
    if (rd8(kOverlayFont + kFontLoaded) != 1) found.fail("the overlay font is not loaded");
    if (rd32(kOverlayFont) != PlantedGame::kFontLineHeight)
        found.fail("the overlay font's line height is " + std::to_string(rd32(kOverlayFont)));
    for (const auto& [code, width] : {std::pair{32u, PlantedGame::kFontSpaceWidth}, std::pair{33u, PlantedGame::kFontBangWidth}})
        if (rd16(kOverlayFont + kFontGlyphs + kGlyphBytes * code + kGlyphWidth) != width)
            found.fail("glyph " + std::to_string(code) + " is " +
                       std::to_string(rd16(kOverlayFont + kFontGlyphs + kGlyphBytes * code + kGlyphWidth)) + " wide");
    // Only that font is built: the console lays itself out by it.
    if (kFonts + kFontBytes * rd32(kConsoleFontIndex) != kOverlayFont)
        found.fail("the console uses font " + std::to_string(rd32(kConsoleFontIndex)));
    if (rd32(kConsoleColumns) != 640 / PlantedGame::kFontSpaceWidth)
        found.fail("the console has " + std::to_string(rd32(kConsoleColumns)) + " columns");
    if (rd32(kConsoleVisibleLines) != 400 / PlantedGame::kFontLineHeight - 2)
        found.fail("the console shows " + std::to_string(rd32(kConsoleVisibleLines)) + " lines");

    // Every channel takes the closing entry: the image's table holds no other.
    if (rd32(kPanelState) != 3) found.fail("the channel panel's state is " + hex(rd32(kPanelState)));
    for (uint32_t n = 0; n < 10; n++) {
        const uint32_t record = kChannels + kChannelBytes * n;
        char name[32];
        for (uint32_t i = 0; i < 32; i++) name[i] = static_cast<char>(rd8(record + kName + i));
        name[31] = 0;
        if (strcmp(name, PlantedGame::kChannelNameText) != 0)
            found.fail("channel " + std::to_string(n) + " is named \"" + name + "\"");
        if (rd32(record + kShownLines) != PlantedGame::kChannelShownLines ||
            rd32(record + kWriteIndex) != PlantedGame::kChannelShownLines - 1)
            found.fail("channel " + std::to_string(n) + " shows " + std::to_string(rd32(record + kShownLines)) +
                       " lines from " + std::to_string(rd32(record + kWriteIndex)));
    }
}

TEST(PlantedGameInit, RunsTheGameStartUpToTheLoadingScreensStart) {
    const PlantedGame game;
    GameRun run(game);
    const RunOutcome out = run.run_to({kLoadingScreenStart, 1, inspect_at_loading_start});
    EXPECT_TRUE(out.clean()) << out.report();

    for (const std::string& gap : out.found.gaps) printf("[GAP] %s\n", gap.c_str());
    for (const std::string& open : game.open_data()) printf("[GAP] planted without a description: %s\n", open.c_str());
}

// Past the loading screen's start: resource slots, controller ports, the
// sound start, the film player, up to the application's init.
constexpr uint32_t kTextureBank = 0x006B1D50, kPictureWord = 0x006B1FF8;
constexpr uint32_t kLoadingHeaders[3] = {0x006B1D70, 0x006B1F78, 0x006B1DF8};
constexpr uint32_t kResourceData = 44 + 4, kPictureWidth = 4, kPictureHeight = 8;
constexpr uint32_t kFilmTextures = 0x006B2CA0, kFilmSurfaces = 0x006B2CA8;

void inspect_at_app_init(const vavodo_test::FakeCall& call, Findings& found) {
    if (call.ecx != kGameApp) found.fail("the application is " + hex(call.ecx));
    const struct {
        uint32_t return_address, callee;
        const char* what;
    } steps[] = {
        {0x000F1127, 0x000E7230, "the resource slots' set-up"},
        {0x000F1128, 0x000E82E0, "the controller ports' set-up"},
        {0x000F1129, 0x00020010, "the world step's set-up"},
        {0x000F112A, 0x000E9510, "the sound start"},
        {0x000E9052, 0x00140E60, "the film player's sections freed"},
        {0x000E9053, 0x00140E60, "the film player's section loaded"},
    };
    for (const auto& step : steps)
        if (!ran(step.return_address, step.callee)) found.fail(std::string(step.what) + " did not run");

    // The loading screen's content, copied out of its sections: the bank
    // loaded in place in physical memory, the three headers registered
    // against their data, the picture's size from its header.
    if (rd32(kTextureBank) < 0x80000000u) found.fail("the texture bank's image is at " + hex(rd32(kTextureBank)));
    for (uint32_t header : kLoadingHeaders) {
        if (rd16(header) != ('x' | 'b' << 8) || rd16(header + 2) != 5)
            found.fail("the header at " + hex(header) + " was not copied");
        // Registered: the physical address of its page-aligned block.
        const uint32_t data = rd32(header + kResourceData);
        if (data == 0 || (data & 0xFFF) != 0 || data >= 0x80000000u)
            found.fail("the header at " + hex(header) + " has its data at " + hex(rd32(header + kResourceData)));
    }
    if (rd32(kPictureWord) != kLoadingHeaders[2]) found.fail("the picture word holds " + hex(rd32(kPictureWord)));
    if (rd32(kLoadingHeaders[2] + kPictureWidth) != PlantedGame::kPictureWidth ||
        rd32(kLoadingHeaders[2] + kPictureHeight) != PlantedGame::kPictureHeight)
        found.fail("the picture is " + std::to_string(rd32(kLoadingHeaders[2] + kPictureWidth)) + " x " +
                   std::to_string(rd32(kLoadingHeaders[2] + kPictureHeight)));
    if (rd32(kLoadingMode) != 1) found.fail("the loading screen's mode is " + hex(rd32(kLoadingMode)));

    // The sound start's two film work blocks and the free selection word;
    // the film player's two frame textures with their surfaces.
    if (rd32(sound::film::kLargeBlock) == 0 || rd32(sound::film::kSecondBlock) == 0)
        found.fail("the film work blocks were not reserved");
    if (rd32(sound::film::kSelection) != 0xFFFFFFFFu) found.fail("the film selection is " + hex(rd32(sound::film::kSelection)));
    for (uint32_t i = 0; i < 2; i++)
        if (rd32(kFilmTextures + 4 * i) == 0 || rd32(kFilmSurfaces + 4 * i) == 0)
            found.fail("the film player's frame " + std::to_string(i) + " has no texture or surface");
}

TEST(PlantedGameInit, StartsSoundAndTheFilmPlayerPastTheLoadingScreen) {
    const PlantedGame game;
    GameRun run(game);
    const RunOutcome out = run.run_to({kAppInit, 0, inspect_at_app_init});
    EXPECT_TRUE(out.clean()) << out.report();
    for (const std::string& gap : out.found.gaps) printf("[GAP] %s\n", gap.c_str());
}

// The application's init, up to its first frame: the start screen current
// and entered, after the sound start-up and the eleven screens' init.
constexpr uint32_t kAppFrame = 0x000D1850, kStartScreen = 0x004B60C8, kStartScreenId = 8;
constexpr uint32_t kStartupLoaded = 0x004ACD34, kGameTexts = 0x003A7B44;

void inspect_at_first_frame(const vavodo_test::FakeCall& call, Findings& found) {
    if (call.ecx != kGameApp) found.fail("the application's frame runs on " + hex(call.ecx));
    if (rd32(kGameApp) != kStartScreenId) found.fail("the current screen id is " + hex(rd32(kGameApp)));
    if (rd32(kGameApp + 4) != kStartScreen) found.fail("the current screen is " + hex(rd32(kGameApp + 4)));
    if (!ran(0x000D1733, 0x000C3830)) found.fail("the sound start-up did not run");
    // The sound engine up: its DirectSound object made.
    if (rd32(sound::kEngine + sound::engine::kDirectSound) == 0) found.fail("the sound engine has no DirectSound object");
    // The eleven screens' init in their order where the slot's routine is
    // known (the others are traps the run reports), then the start
    // screen's enter.
    const struct {
        uint32_t callee;
        const char* what;
    } inits[] = {
        {0x0007E530, "start"},       {0x0007B600, "play"},    {0x000780D0, "load game"}, {0x00078DD0, "main menu"},
        {0x0007A2F0, "options"},     {0x0007F380, "picture pages"}, {0x0007CFA0, "save game"},
        {0x0006DF60, "upgrades"},
    };
    for (const auto& init : inits)
        if (!ran(0x000D1734, init.callee)) found.fail(std::string("the ") + init.what + " screen's init did not run");
    if (!ran(0x000D1739, 0x0007EBE0)) found.fail("the start screen was not entered");
    // The start screen's init loaded the start-up package and its texts.
    if (rd8(kStartupLoaded) != 1) found.fail("the start-up package area was not set up");
    if (rd32(kGameTexts) == 0) found.fail("the game's texts have no table");
}

TEST(PlantedGameInit, RunsTheApplicationsInitToItsFirstFrame) {
    const PlantedGame game;
    GameRun run(game);
    const RunOutcome out = run.run_to({kAppFrame, 0, inspect_at_first_frame});
    EXPECT_TRUE(out.clean()) << out.report();
    for (const std::string& gap : out.found.gaps) printf("[GAP] %s\n", gap.c_str());
}

}  // namespace
