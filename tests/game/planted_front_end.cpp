// The planted game's front end: the screens' virtual tables and switch, the
// screen fade's cases, the packages with their pictures and texts, the
// string table slots, the resource paths, the controls and the storage
// drives' texts.
#include "game/planted_game.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/level_seeds.h"
#include "fuzz/texture_seeds.h"
#include "guest/text/string_table_bytes.h"
#include "support/startup_image.h"

using namespace vavodo_test;

namespace vavodo_game_test {

namespace {

// The screen fade's step routine and its table of state cases after it.
constexpr uint32_t kFadeStep = 0x0003EC40, kFadeStepCases = 0x0003ECB8;
// The front-end screens' virtual tables: slot 0 the deleting destructor,
// 1 init, 2 enter, 3 leave, 4 update; 0 where no routine is named.
constexpr struct {
    uint32_t table;
    const char* screen;
    uint32_t slot[5];
} kScreenTables[] = {
    {0x00173B04, "front-end screen base", {0x0006DEA0, 0, 0, 0, 0}},
    {0x00173E40, "level select", {0, 0, 0x000768C0, 0, 0x00077040}},
    {0x00173C04, "credits", {0, 0, 0x00071010, 0x00070FE0, 0x00071080}},
    {0x00173E94, "load game", {0, 0x000780D0, 0x00078510, 0, 0x00078760}},
    {0x00173EF0, "main menu", {0, 0x00078DD0, 0x00079260, 0x00078F00, 0x000799A0}},
    {0x00173F50, "options", {0, 0x0007A2F0, 0x0007AAF0, 0x0007A470, 0x0007AD00}},
    {0x001740D0, "picture pages", {0, 0x0007F380, 0x0007F450, 0x0007F3B0, 0x0007F5A0}},
    {0x00173F74, "play", {0x0007C320, 0x0007B600, 0x0007CAD0, 0x0007B6B0, 0x0007C340}},
    {0x0017402C, "save game", {0, 0x0007CFA0, 0x0007D460, 0, 0x0007D8D0}},
    {0x00174064, "start", {0, 0x0007E530, 0x0007EBE0, 0x0007E620, 0x0007F000}},
    {0x00173C40, "results", {0, 0, 0x00071F60, 0, 0x00072ED0}},
    {0x00173BCC, "upgrades", {0, 0x0006DF60, 0x0006F670, 0x0006E100, 0x0006FCA0}},
    {0x001740EC, "start only", {0x0007F910, 0, 0x0007F870, 0, 0x0007F880}},
};
// The start screen's fade speed (per second, both fades) and the seconds of
// its notice and film states.
constexpr uint32_t kStartFadeSpeed = 0x00174054, kStartNoticeSeconds = 0x00174060;
// The menu elements' draw cases, kinds 0 to 8.
constexpr uint32_t kElementDrawCases = 0x000C9054;
constexpr uint32_t kElementDrawCase[9] = {0x000C896F, 0x000C8A3F, 0x000C8A67, 0x000C8B7E, 0x000C8C35,
                                          0x000C8D34, 0x000C8D67, 0x000C8E97, 0x000C8ACC};
// The main menu (states 0 main list, 1 title, 2 confirm page, 3 difficulty
// choice): its colour set-up's and its draw's cases by state; its update's
// cases by state (input), by item (action) and by state (after a
// fade-out); its fade speed, idle time-out and pulse period; the element
// numbers it hides.
constexpr uint32_t kMainMenuColourCases = 0x00079988, kMainMenuDrawCases = 0x0007904C;
constexpr uint32_t kMainMenuColourCase[4] = {0x000798CF, 0x000798A6, 0x00079883, 0x00079926};
constexpr uint32_t kMainMenuDrawCase[4] = {0x00078FEC, 0x00078FA0, 0x00078F64, 0x00078FC9};
constexpr uint32_t kMainMenuInputCases = 0x0007A2BC, kMainMenuItemCases = 0x0007A2CC, kMainMenuAfterFadeCases = 0x0007A2DC;
constexpr uint32_t kMainMenuInputCase[4] = {0x00079E04, 0x00079B20, 0x00079A66, 0x00079BBB};
constexpr uint32_t kMainMenuItemCase[4] = {0x00079EC4, 0x00079ED6, 0x00079EE4, 0x00079EF2};
constexpr uint32_t kMainMenuAfterFadeCase[4] = {0x0007A12E, 0x0007A086, 0x00079FA9, 0x00079FDF};
// The play screen's fade speed (per second), its fade-in at a level start
// and its fade-out when play is left.
constexpr uint32_t kPlayFadeSpeed = 0x00173F70;
constexpr uint32_t kMainMenuFadeSpeed = 0x00173ECC, kMainMenuIdleSeconds = 0x00173EDC, kMainMenuPulse = 0x00173EE0;
constexpr uint32_t kMainMenuElementWords[3] = {0x001B19A4, 0x001B19C4, 0x001B19E4};
// The front end's package: its name (the word at 0x001B0938 names it) and
// the file name format of the packages of the start-up and later areas.
constexpr uint32_t kStartPackageNameWord = 0x001B0938, kStartPackageName = 0x001F1F00;
constexpr uint32_t kPackageFileFormat = 0x0017BC1C;
// The controls' map (20 16-bit entries) and the kind table of controls 0
// to 17 (a byte each, choosing the bit form 0xE8180 or the button form
// 0xE817A from the two words at 0xE827C).
constexpr uint32_t kControlMap = 0x001CB8B8, kControlKinds = 0x000E8284, kControlKindCases = 0x000E827C;
constexpr uint32_t kKindBit = 0x000E8180, kKindButton = 0x000E817A;
// The controls as the game's ids use them, within the ranges its kind
// helpers accept (digital 0-17, analog buttons 6-16, stick directions
// 9-19): 0 back and 1 start (cancel and confirm with 14 and 12); 2 to 5 the
// pad's up, down, left and right; 6 to 8 the analog X, Y and black; 9 and
// 10 the left stick across and along; 11 white, 12 A, 13 the left trigger,
// 14 B, 15 the right trigger; 16 and 17 the sticks' buttons; 18 and 19 the
// right stick. A digital entry is its button mask, an analog one its
// analog byte, a stick's the bit above the analog ones.
enum ControlKind : uint8_t { kDigital, kAnalog, kStick };
constexpr uint16_t kControlEntry[20] = {0x20, 0x10, 0x01, 0x02, 0x04, 0x08, 2, 3, 4, 8,
                                        9,    5,    0,    6,    1,    7,    0x40, 0x80, 10, 11};
constexpr ControlKind kControlKind[20] = {kDigital, kDigital, kDigital, kDigital, kDigital, kDigital, kAnalog,
                                          kAnalog,  kAnalog,  kStick,   kStick,   kAnalog,  kAnalog,  kAnalog,
                                          kAnalog,  kAnalog,  kDigital, kDigital, kStick,   kStick};
// The kind helpers: each a byte per control choosing one of two cases
// (the first answers yes), the mask helper's first case the entry itself,
// its second 1 << (entry + 8). {byte table at control 0, cases, first case,
// second case, first and last control}.
constexpr struct {
    uint32_t bytes, cases, yes, no, first, last;
    ControlKind kind;
} kControlHelpers[] = {
    {0x000E7C42, 0x000E7C40, 0x000E7C39, 0x000E7C3C, 6, 16, kAnalog},
    {0x000E7C7F, 0x000E7C80, 0x000E7C79, 0x000E7C7C, 9, 19, kStick},
    {0x000E7CC4, 0x000E7CBC, 0x000E7CB6, 0x000E7CB9, 0, 17, kDigital},
    {0x000E7D1C, 0x000E7D14, 0x000E7CF6, 0x000E7CFF, 0, 19, kDigital},
};
// The stick values by control 9 to 19 (byte table at control 0, five
// cases: left across, left along, right across, right along, none).
constexpr uint32_t kStickSourceBytes = 0x000E85FF, kStickSourceCases = 0x000E85F4;
constexpr uint32_t kStickSourceCase[5] = {0x000E8599, 0x000E85A4, 0x000E85AF, 0x000E85BA, 0x000E85F0};
// The storage drives: the console language word (-1 until read), the
// drive path template's word, the texts of a block count above 50000 by
// language and the thousands separator's cases of languages 3 to 6.
constexpr uint32_t kStorageLanguage = 0x001D7FE0, kDrivePathWord = 0x001D7FE4, kDrivePath = 0x001F1F30;
constexpr uint32_t kBigCountTexts = 0x0017DEB4, kBigCountText = 0x001F1F40;
constexpr uint32_t kEmptyDriveTexts = 0x0017DB34, kEmptyDriveText = 0x001F1F60;
constexpr uint32_t kSeparatorCases = 0x000F0590, kSeparatorSpace = 0x000F0587, kSeparatorPoint = 0x000F058A;
// The application's screen switch: for each next id 1 to 11 the code
// address that stands for the member it selects.
constexpr uint32_t kScreenSwitch = 0x000D19D8;
constexpr uint32_t kScreenCase[11] = {
    0x000D1931,  // 1 level select
    0x000D1956,  // 2 picture pages
    0x000D193E,  // 3 load
    0x000D1946,  // 4 main menu
    0x000D194E,  // 5 options
    0x000D195E,  // 6 play
    0x000D1966,  // 7 save, after the upgrades
    0x000D196E,  // 8 start
    0x000D1976,  // 9 results
    0x000D197E,  // 10 upgrades
    0x000D1936,  // 11 credits
};
// The options screen (id 5, where the option pages of the co-op, versus
// and online menus are drawn): its package's name (named at 0x001AFC2C),
// its fade speed, its rows' right and left cases (six each, by row) and
// the step limits, bar scales and row tops its display reads.
constexpr uint32_t kOptionsPackageWord = 0x001AFC2C, kOptionsPackageName = 0x001F1F90;
constexpr uint32_t kOptionsFadeSpeed = 0x00173F20;
constexpr uint32_t kOptionsRightCases = 0x0007B574, kOptionsLeftCases = 0x0007B58C;
constexpr uint32_t kOptionsRightCase[6] = {0x0007AFE7, 0x0007B049, 0x0007B0D1, 0x0007B16B, 0x0007B1C8, 0x0007B1AA};
constexpr uint32_t kOptionsLeftCase[6] = {0x0007B221, 0x0007B2CD, 0x0007B329, 0x0007B3C7, 0x0007B433, 0x0007B3F1};
constexpr struct {
    uint32_t at;
    float value;
} kOptionsFloats[] = {
    {0x00173F64, 0.875f},  // the step's upper limit
    {0x0017BD84, 0.0625f},  // and its lower
    {0x00173F44, 10.0f},   // the bars' base,
    {0x00173F48, 1.5f},    // scale
    {0x00173F4C, 0.75f},   // and the effects' scale
    {0x00173F2C, 12.5f},   // the rows' step
    {0x00173F40, 300.0f}, {0x00173F3C, 250.0f}, {0x00173F38, 200.0f}, {0x00173F34, 150.0f}, {0x00173F30, 120.0f},
};
// The level words the menus and the results screen start from: their
// packages' names; and the 33 level names.
constexpr uint32_t kResultsWord = 0x001BB2B0, kSelectWord = 0x001BB2B4, kLevelNames = 0x001BB2D0;
constexpr uint32_t kMenuPackageNames = 0x001F1F80, kLevelNameTexts = 0x001F2100;  // 33 x 8 bytes, after the shaders
// The string table slots ({set, package area kind}, 12 bytes each): slot 0
// the game's texts, slot 1 the credits' texts, both from the start-up area.
constexpr uint32_t kStringSlots = 0x0018D6EC, kGameTexts = 0x003A7B44, kCreditsTexts = 0x003A7B50;
constexpr uint32_t kTextIds = 1024;
// Resource files are opened by a path made of a format with the word at
// 0x001CB8B0 (the game folder's root) and the name.
// The units the stick processing reads (also the initialisers' operands,
// planted odd elsewhere), and its own scale, dead zone and stretch.
constexpr uint32_t kUnitOne = 0x0018AC38, kUnitZero = 0x0018AC58, kUnitHalf = 0x0018AC34, kUnitMinusOne = 0x00170334;
// The frame clock's milliseconds per second; the world step's seconds per
// millisecond (the seconds factor) and its frame-length limit, above which a
// frame counts as 100 ms.
constexpr uint32_t kMillisecondFactor = 0x00172554, kSecondsFactor = 0x001702F8, kFrameLengthLimit = 0x001705F8;
constexpr uint32_t kStickScale = 0x0017C71C, kStickDeadZone = 0x001741BC, kStickStretch = 0x0017C718;
// The menus' stick reads take the stick value through a second dead zone
// and stretch.
constexpr uint32_t kMenuStickDeadZone = 0x0017C724, kMenuStickStretch = 0x0017C720;
constexpr uint32_t kResourcePathFormat = 0x0017C6B0, kResourceRootWord = 0x001CB8B0, kResourceRoot = 0x001F1F20;
// A level load's loading screen: the index table of screen ids by loading
// index, the five screen records (id, package name, text and picture
// placement lists, background position), the package name format and the
// fade step; the planted name and the empty placement list, after the level
// names.
constexpr uint32_t kLoadingScreenIds = 0x001BB250, kLoadingScreenRecords = 0x001BB1D8, kLoadingScreenIdCount = 16;
constexpr uint32_t kLoadingNameFormat = 0x0017B6B0, kLoadingFadeStep = 0x0017B6B8;
constexpr uint32_t kLoadingPackageName = 0x001F2210, kEmptyPlacements = 0x001F2220;
constexpr uint32_t kLoadingScreenId = 3;
// The level file names: the current level's name (named at 0x001BB2AC) and
// the 15 levels' codes ({code, unused} from 0x0017B7A4), after the loading
// screen's texts.
constexpr uint32_t kLevelNameWord = 0x001BB2AC, kLevelCodes = 0x0017B7A4, kLevelCount = 15;
constexpr uint32_t kLevelNameText = 0x001F2240, kLevelCodeTexts = 0x001F2248;  // 15 x 4 bytes
// The world load's package names one file per hero: the hero's case (word
// hero - 1 at 0x000D3DBC) chooses its format string.
constexpr uint32_t kHeroFormatCases = 0x000D3DBC;
// The hero id of hero bytes 1 to 4 (word byte - 1 at 0x000D233C).
constexpr uint32_t kHeroIdTable = 0x000D233C;
constexpr uint32_t kHeroIdOfByte[4] = {2, 3, 4, 1};
constexpr struct {
    uint32_t code, format;
    const char* text;
} kHeroFormat[4] = {{0x000D3CD1, 0x0017BC64, "%sa.pak"},
                    {0x000D3CDE, 0x0017BC5C, "%sb.pak"},
                    {0x000D3CE6, 0x0017BC54, "%sc.pak"},
                    {0x000D3CF3, 0x0017BC4C, "%sd.pak"}};

}  // namespace

void PlantedGame::plant_front_end() {
    // The screen fade's step: five cases inside the routine, by state; which
    // address each holds is not known, only that it lies in the routine.
    for (uint32_t k = 0; k < 5; k++) plant(kFadeStepCases + 4 * k, kFadeStep + 0x10 + 0x10 * k);
    open_data_.push_back("the screen fade's five step cases at 0x0003ECB8: addresses inside the step routine");
    for (uint32_t id = 1; id <= 11; id++) plant(kScreenSwitch + 4 * (id - 1), kScreenCase[id - 1]);
    open_data_.push_back("the screen switch at 0x000D19D8: ids 2, 5, 7 and 11 the picture pages, options, save and "
                         "credits screens");
    plant_screens();
    for (uint32_t kind = 0; kind < 9; kind++) plant(kElementDrawCases + 4 * kind, kElementDrawCase[kind]);
    plant_start_screen();
    plant_main_menu();
    plant_options_screen();
    plant_float(kPlayFadeSpeed, 4.75f);
    open_data_.push_back("the play screen's fade speed 4.75 per second (0x00173F70)");
    plant_front_end_package();
    plant_loading_screen_of_levels();
    plant_level_file_names();
    plant_level_world();
    plant_controls();
    plant_storage();
    plant_saving();
}

void PlantedGame::plant_screens() {
    static const char* const kSlotNames[5] = {"destructor", "init", "enter", "leave", "update"};
    for (const auto& t : kScreenTables)
        for (uint32_t n = 0; n < 5; n++) {
            const uint32_t at = t.table + 4 * n;
            if (t.slot[n] != 0)
                plant(at, t.slot[n]);
            else  // enter and the destructor take one argument
                plant_trap(at, std::string(t.screen) + " screen's " + kSlotNames[n], n == 0 || n == 2 ? 4 : 0);
        }
}

// The notice lasts longer than the first screen's 120 frames: the start
// screen is still up when they end; its fades take a quarter of a second.
// The fades' alpha scale (0x00170458) stays 0: the notice's texts draw
// nothing with the planted fonts, and a visible fade would leave the
// first screen's picture all black.
void PlantedGame::plant_start_screen() {
    plant_float(kStartFadeSpeed, 4.25f);
    plant_float(kStartNoticeSeconds, 4.75f);
    open_data_.push_back("the start screen's fade speed 4.25 per second (0x00174054), its notice and film states' "
                         "4.75 s (0x00174060)");
}

// The menu fades in and out in a fifth of a second; its idle time-out (the
// attract film) is far beyond any run.
void PlantedGame::plant_main_menu() {
    for (uint32_t k = 0; k < 4; k++) {
        plant(kMainMenuColourCases + 4 * k, kMainMenuColourCase[k]);
        plant(kMainMenuDrawCases + 4 * k, kMainMenuDrawCase[k]);
        plant(kMainMenuInputCases + 4 * k, kMainMenuInputCase[k]);
        plant(kMainMenuItemCases + 4 * k, kMainMenuItemCase[k]);
        plant(kMainMenuAfterFadeCases + 4 * k, kMainMenuAfterFadeCase[k]);
    }
    plant_float(kMainMenuFadeSpeed, 5.25f);
    plant_float(kMainMenuIdleSeconds, 900.5f);
    plant_float(kMainMenuPulse, 1.25f);
    for (uint32_t k = 0; k < 3; k++) plant(kMainMenuElementWords[k], 21 + k);
    open_data_.push_back("the main menu's fade speed 5.25 per second (0x00173ECC), idle time-out 900.5 s "
                         "(0x00173EDC), pulse period 1.25 s (0x00173EE0); the element numbers 21, 22, 23 at "
                         "0x001B19A4, 0x001B19C4, 0x001B19E4");
}

// The options screen fades in and out in a third of a second; its package
// holds the menu frame's pictures, in slots 0 to 3.
void PlantedGame::plant_options_screen() {
    ImageTexts texts(image_);
    texts.bytes(kOptionsPackageName, "options");
    plant(kOptionsPackageWord, kOptionsPackageName);
    plant_float(kOptionsFadeSpeed, 3.25f);
    for (uint32_t k = 0; k < 6; k++) {
        plant(kOptionsRightCases + 4 * k, kOptionsRightCase[k]);
        plant(kOptionsLeftCases + 4 * k, kOptionsLeftCase[k]);
    }
    for (const auto& f : kOptionsFloats) plant_float(f.at, f.value);
    std::vector<vavodo_fuzz::PackageChunk> pictures;
    for (uint32_t picture = 0; picture < 4; picture++) pictures.push_back({350, picture, 0, gradient_picture(picture)});
    files_["options.pak"] = vavodo_fuzz::package_file(pictures);
    open_data_.push_back("the options screen: the package \"options\" (named at 0x001AFC2C) of the menu frame's "
                         "pictures, the fade speed 3.25 per second (0x00173F20), its rows' cases at 0x0007B574 and "
                         "0x0007B58C, its step limits, bar scales and row tops at 0x00173F2C to 0x00173F64 and "
                         "0x0017BD84");
}

// A 32 x 32 linear A8R8G8B8 "xb" file of a gradient tinted by `tint`.
std::string gradient_picture(uint32_t tint) {
    constexpr uint32_t kSide = 32, kLinearArgb = 0x12;
    std::string f = vavodo_fuzz::xb_file(4 * kSide * kSide, kSide, kSide);
    namespace xb = render::xb;
    vavodo_fuzz::put32(f, xb::kKind, xb::kKindLinear);
    // The texture header's format (one level, two dimensions, the format
    // code) and size (width, height and pitch in 64 bytes, each less one).
    vavodo_fuzz::put32(f, xb::kResource + 12, 0x00010029 | kLinearArgb << 8);
    vavodo_fuzz::put32(f, xb::kResource + 16, (kSide - 1) | (kSide - 1) << 12 | (4 * kSide / 64 - 1) << 24);
    for (uint32_t y = 0; y < kSide; y++)
        for (uint32_t x = 0; x < kSide; x++)
            vavodo_fuzz::put32(f, 128 + 4 * (kSide * y + x), 0xFF000000u | (8 * x) << 16 | (8 * y) << 8 | 60 * tint);
    return f;
}


void PlantedGame::plant_front_end_package() {
    ImageTexts texts(image_);
    texts.bytes(kStartPackageName, "frontend");
    plant(kStartPackageNameWord, kStartPackageName);
    texts.bytes(kPackageFileFormat, "%s.pak");
    texts.bytes(kResourcePathFormat, "%s%s");
    texts.bytes(kResourceRoot, "D:\\");
    plant(kResourceRootWord, kResourceRoot);
    plant(kStringSlots, kGameTexts);
    plant(kStringSlots + 4, 1);
    plant(kStringSlots + 12, kCreditsTexts);
    plant(kStringSlots + 16, 1);
    // The texts of slot 0 in the three languages (types 900 to 902, the
    // slot's id): every id below 1024, so that each screen finds its
    // texts, "T<id> <language>".
    std::vector<vavodo_fuzz::PackageChunk> chunks;
    // Pictures 0 to 3 (type 350, the key the picture's index): the menu
    // frame's corner, edges and inside, linear 32-bit textures of a
    // gradient each.
    for (uint32_t picture = 0; picture < 4; picture++) chunks.push_back({350, picture, 0, gradient_picture(picture)});
    const char* const language[3] = {"en", "fr", "de"};
    for (uint32_t k = 0; k < 3; k++) {
        std::vector<text_test::StringSpec> texts;
        for (uint32_t id = 0; id < kTextIds; id++) {
            const std::string text = "T" + std::to_string(id) + " " + language[k];
            texts.push_back({id, std::u16string(text.begin(), text.end())});
        }
        std::string table = text_test::string_table_bytes(texts);
        table.resize((table.size() + 3) & ~size_t{3});
        chunks.push_back({900 + k, 0, static_cast<uint32_t>(table.size()), table});
    }
    files_["frontend.pak"] = vavodo_fuzz::package_file(chunks);
    // The menus' and the results' packages: the menu frame's pictures.
    texts.bytes(kMenuPackageNames, "menus");
    texts.bytes(kMenuPackageNames + 8, "results");
    plant(kSelectWord, kMenuPackageNames);
    plant(kResultsWord, kMenuPackageNames + 8);
    std::vector<vavodo_fuzz::PackageChunk> menus;
    for (uint32_t picture = 0; picture < 4; picture++) menus.push_back({350, picture, 0, gradient_picture(picture)});
    files_["menus.pak"] = vavodo_fuzz::package_file(menus);
    files_["results.pak"] = vavodo_fuzz::package_file(menus);
    for (uint32_t n = 0; n < 33; n++) {
        char name[8];
        snprintf(name, sizeof name, "lvl%02u", n);
        texts.bytes(kLevelNameTexts + 8 * n, name);
        plant(kLevelNames + 4 * n, kLevelNameTexts + 8 * n);
    }
    open_data_.push_back("the menus' and results' packages \"menus\" and \"results\" (the level words 0x001BB2B4 and "
                         "0x001BB2B0), the menu frame's pictures in both; the level names \"lvl00\" to \"lvl32\" at "
                         "0x001BB2D0");
    open_data_.push_back("the string table slots at 0x0018D6EC: 0 the texts at 0x003A7B44, 1 those at 0x003A7B50, "
                         "both from the start-up area; texts \"T<id> <language>\" for every id below 1024");
    open_data_.push_back("the start-up package \"frontend\" (named at 0x001B0938), the package file names "
                         "\"%s.pak\" (0x0017BC1C); resource paths \"%s%s\" (0x0017C6B0) of the root \"D:\\\" "
                         "(named at 0x001CB8B0) and the name");
}

// Every loading index shows the one planted screen: record 0, whose package
// "ldscr" holds the background picture; no further pictures, no texts.
void PlantedGame::plant_loading_screen_of_levels() {
    for (uint32_t n = 0; n < kLoadingScreenIdCount; n++) plant(kLoadingScreenIds + 4 * n, kLoadingScreenId);
    ImageTexts texts(image_);
    texts.bytes(kLoadingPackageName, "ldscr");
    texts.bytes(kLoadingNameFormat, "%s");
    plant_float(kLoadingFadeStep, 0.0625f);
    const uint32_t record[6] = {kLoadingScreenId, kLoadingPackageName, kEmptyPlacements, kEmptyPlacements, 40, 30};
    for (uint32_t k = 0; k < 6; k++) plant(kLoadingScreenRecords + 4 * k, record[k]);
    for (uint32_t k = 0; k < 8; k++) plant(kEmptyPlacements + 4 * k, 0);
    files_["ldscr.pak"] = vavodo_fuzz::package_file({{350, 0, 0, gradient_picture(3)}});
    open_data_.push_back("a level load's loading screen: screen id 3 for every loading index (0x001BB250), record 0 "
                         "(0x001BB1D8) of id 3 with the package \"ldscr\" (its background picture only), empty text "
                         "and picture lists, the background at (40, 30); the name format \"%s\" (0x0017B6B0), the "
                         "fade step 0.0625 (0x0017B6B8)");
}

// Level n's package is "lv_c<nn>.pak"; a new game starts on level 0.
void PlantedGame::plant_level_file_names() {
    ImageTexts texts(image_);
    texts.bytes(kLevelNameText, "lv_");
    plant(kLevelNameWord, kLevelNameText);
    for (uint32_t n = 0; n < kLevelCount; n++) {
        char code[4];
        snprintf(code, sizeof code, "c%02u", n);
        texts.bytes(kLevelCodeTexts + 4 * n, code);
        plant(kLevelCodes + 8 * n, kLevelCodeTexts + 4 * n);
    }
    for (uint32_t h = 0; h < 4; h++) {
        plant(kHeroIdTable + 4 * h, kHeroIdOfByte[h]);
        plant(kHeroFormatCases + 4 * h, kHeroFormat[h].code);
        texts.bytes(kHeroFormat[h].format, kHeroFormat[h].text);
    }
    open_data_.push_back("the level file names: the current level's name \"lv_\" (named at 0x001BB2AC), the codes "
                         "\"c00\" to \"c14\" (0x0017B7A4); the heroes' package formats \"%sa.pak\" to \"%sd.pak\", "
                         "hero h taking the h-th case at 0x000D3DBC; hero bytes 1 to 4 the hero ids 2, 3, 4, 1 (0x000D233C)");
}

void PlantedGame::plant_controls() {
    for (uint32_t i = 0; i < 20; i += 2) plant(kControlMap + 2 * i, kControlEntry[i] | uint32_t{kControlEntry[i + 1]} << 16);
    plant(kControlKindCases, kKindBit);
    plant(kControlKindCases + 4, kKindButton);
    for (uint32_t i = 0; i < 20; i += 4) {
        uint32_t w = 0;
        for (uint32_t k = 0; k < 4 && i + k < 18; k++) w |= uint32_t{kControlKind[i + k] == kDigital} << (8 * k);
        plant(kControlKinds + i, w);
    }
    ImageTexts texts(image_);
    for (const auto& h : kControlHelpers) {
        plant(h.cases, h.yes);
        plant(h.cases + 4, h.no);
        std::string chosen;
        for (uint32_t c = h.first; c <= h.last; c++) chosen += static_cast<char>(kControlKind[c] == h.kind ? 0 : 1);
        texts.bytes(h.bytes + h.first, chosen);
    }
    for (uint32_t k = 0; k < 5; k++) plant(kStickSourceCases + 4 * k, kStickSourceCase[k]);
    std::string sources;
    for (uint32_t c = 9; c <= 19; c++) sources += static_cast<char>(c == 9 ? 0 : c == 10 ? 1 : c == 18 ? 2 : c == 19 ? 3 : 4);
    texts.bytes(kStickSourceBytes + 9, sources);
    open_data_.push_back("the controls at 0x001CB8B8: 0 back, 1 start, 2-5 the pad, 6-8 X, Y, black, 9-10 the left "
                         "stick, 11 white, 12 A, 13 the left trigger, 14 B, 15 the right trigger, 16-17 the sticks' "
                         "buttons, 18-19 the right stick; their kinds at 0x000E8284, 0x000E7C42, 0x000E7C7F, "
                         "0x000E7CC4 and 0x000E7D1C, the stick sources at 0x000E85FF");
}

// The stick processing: v = scale x (half + raw); the value is the sign
// (minus one or one) times (|v| - dead zone) x stretch, not below zero.
// The menu's stick-range check waits for exactly one and minus one on both
// axes, so the full pushes (32767 and -32768) must give exactly +-1: the
// scale 1/32767.5, and the stretch 1/(1 - dead zone). The menus read the
// value again through their own dead zone and stretch, which keep a full
// push at exactly one (without them the stick moves no menu).
void PlantedGame::plant_named_units() {
    plant_float(kMillisecondFactor, 1000.0f);
    plant_float(kSecondsFactor, 0.001f);
    plant_float(kFrameLengthLimit, 100.0f);
    plant_float(kUnitOne, 1.0f);
    plant_float(kUnitZero, 0.0f);
    plant_float(kUnitHalf, 0.5f);
    plant_float(kUnitMinusOne, -1.0f);
    plant_float(kStickScale, static_cast<float>(1.0 / 32767.5));
    plant_float(kStickDeadZone, 0.3125f);
    plant_float(kStickStretch, static_cast<float>(1.0 / (1.0 - 0.3125)));
    plant_float(kMenuStickDeadZone, 0.5f);
    plant_float(kMenuStickStretch, 2.0f);
    open_data_.push_back("the stick scale 1/32767.5 (0x0017C71C), dead zone 0.3125 (0x001741BC) and stretch "
                         "1/(1 - 0.3125) (0x0017C718): a full push gives exactly one; the menus' second dead zone "
                         "0.5 (0x0017C724) and stretch 2 (0x0017C720), a full push still one; the world step's "
                         "frame-length limit 100 ms (0x001705F8)");
}

void PlantedGame::plant_storage() {
    ImageTexts texts(image_);
    plant(kStorageLanguage, 0xFFFFFFFFu);
    texts.bytes(kDrivePath, "?:\\");
    plant(kDrivePathWord, kDrivePath);
    texts.bytes(kBigCountText, "50000+");
    for (uint32_t language = 0; language <= 6; language++) plant(kBigCountTexts + 4 * language, kBigCountText);
    texts.wide(kEmptyDriveText, u"No saved games");
    for (uint32_t language = 0; language <= 6; language++) plant(kEmptyDriveTexts + 4 * language, kEmptyDriveText);
    // German, French, Spanish, Italian.
    const uint32_t separators[4] = {kSeparatorPoint, kSeparatorSpace, kSeparatorPoint, kSeparatorPoint};
    for (uint32_t k = 0; k < 4; k++) plant(kSeparatorCases + 4 * k, separators[k]);
    open_data_.push_back("the storage drives: the language word 0x001D7FE0 starting at -1, the path template \"?:\\\" "
                         "(named at 0x001D7FE4), \"50000+\" for every language at 0x0017DEB4, separators '.', ' ', '.', "
                         "'.' for languages 3 to 6 at 0x000F0590; "
                         "\"No saved games\" for every language at 0x0017DB34");
}

}  // namespace vavodo_game_test
