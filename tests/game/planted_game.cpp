#include "game/planted_game.h"

#include <cstring>
#include <fstream>
#include <utility>

#include "../gpu/vp_encoder.h"
#include "fuzz/level_seeds.h"
#include "fuzz/texture_seeds.h"
#include "game/initialiser_checks.h"
#include "guest/render/render_state.h"
#include "guest/text/string_table_bytes.h"
#include "support/import_slots.h"
#include "support/startup_image.h"

using namespace vavodo_test;

namespace vavodo_game_test {

namespace {

// The initialiser tables and the set-up routine the second walk runs first.
constexpr uint32_t kFirstTable = 0x0018B6E0, kFirstTableEnd = 0x0018B6EC;
constexpr uint32_t kSecondTable = 0x0018D184, kSecondTableEnd = 0x0018D198;
constexpr uint32_t kThirdTable = 0x0018B6F0, kThirdTableEnd = 0x0018D180;
constexpr uint32_t kSetUpRoutine = 0x001D86B0;
// Trap code addresses: the start of .text, where no routine lies, above the
// import slots' fake codes.
constexpr uint32_t kTrapCode = 0x00011400;
// The resource factory's virtual table.
constexpr uint32_t kFactoryVtable = 0x00184308, kRenderObjectInit = 0x000E2620, kTextureRecordFromImage = 0x000E2E40,
                   kTextureObjectBind = 0x000E2720;
// The debug channels' table of the image, and the closing entry's name
// (in the free text area) and ring line count, odd.
constexpr uint32_t kChannelTable = 0x001C35A0, kChannelClosingNumber = 10;
constexpr uint32_t kChannelName = 0x001F0F00;
// The display format switch: the case addresses' table and the byte table
// of each code's case.
constexpr uint32_t kDisplayCases = 0x0011BB34, kDisplayCaseOfCode = 0x0011BB5A;
constexpr uint32_t kDisplayCaseCode[10] = {0x0011BAEA, 0x0011BAF2, 0x0011BAFA, 0x0011BB02, 0x0011BB0A,
                                           0x0011BB12, 0x0011BB1A, 0x0011BB22, 0x0011BB2A, 0x0011BB2F};
// The surface-format switch: the colour cases' addresses and the byte table
// of each colour code's case.
constexpr uint32_t kSurfaceCases = 0x0011BCDC, kSurfaceCaseOfCode = 0x0011BD05;
constexpr uint32_t kSurfaceCaseCode[10] = {0x0011BC36, 0x0011BC5D, 0x0011BC89, 0x0011BC90, 0x0011BC97,
                                           0x0011BC9E, 0x0011BCA5, 0x0011BCAC, 0x0011BCB3, 0x0011BCBA};
// The special render states' setters (states 136 to 165).
constexpr uint32_t kSpecialStateSetters = 0x00122BC8;
constexpr std::pair<uint32_t, uint32_t> kSpecialStateSetter[] = {
    {136, 0x00114AC0}, {137, 0x00115360}, {138, 0x00114ED0}, {139, 0x00115240}, {140, 0x00115290},
    {141, 0x001152F0}, {142, 0x00114FD0}, {143, 0x00115F60}, {144, 0x00115FF0}, {145, 0x00116080},
    {146, 0x00114F90}, {147, 0x00114F20}, {148, 0x00115010}, {149, 0x00115160}, {150, 0x001151E0},
    {151, 0x00114E50}, {152, 0x001162E0}, {153, 0x00116360}, {155, 0x001162A0}, {156, 0x00114E90},
    {157, 0x00115070}, {158, 0x001163B0}, {159, 0x001150E0}, {160, 0x001160F0}, {161, 0x00116120},
    {162, 0x00116190}, {163, 0x00116200}, {164, 0x00116220}, {165, 0x00116240},
};
// The debug font strip: its size, format, mip levels, data size and pixels.
constexpr uint32_t kStripWidth = 0x001C3834, kStripHeight = 0x001C3838, kStripFormat = 0x001C383C,
                   kStripMips = 0x001C3848, kStripDataSize = 0x001C3870, kStripPixels = 0x001C38B0;
// The screen fade's step routine and its table of state cases after it.
constexpr uint32_t kFadeStep = 0x0003EC40, kFadeStepCases = 0x0003ECB8;
// The bytes per texel switch: its four cases and each code's case.
constexpr uint32_t kTexelBytesCases = 0x00127D0C, kTexelBytesCaseOfCode = 0x00127D1C;
constexpr uint32_t kTexelBytesCaseCode[4] = {0x00127CF9, 0x00127CFD, 0x00127D02, 0x00127D07};
constexpr uint32_t kDepthCases = 0x0011BD24, kDepthValueCases = 0x0011BCE0;
// The clear's switches: depth conversions by code, colour conversions'
// addresses and the byte table of each colour code's case.
constexpr uint32_t kClearDepthCases = 0x00118DAC;
constexpr uint32_t kClearColourCases = 0x00118E2C, kClearColourCaseOfCode = 0x00118E38;
constexpr uint32_t kClearColourCaseCode[3] = {0x00118B1E, 0x00118B3B, 0x00118B65};
// The loading screen's four sections, named by the image's texts: the
// model's texture bank, its two textures and the picture; planted above
// the image's own sections.
constexpr uint32_t kLoadingSections = 0x008F1000, kLoadingSectionStride = 0x1000;
constexpr struct {
    uint32_t name_at;
    const char* name;
} kLoadingSection[4] = {
    {0x0017C700, "ls_bank"}, {0x0017C6F8, "ls_tex0"}, {0x0017C6EC, "ls_tex1"}, {0x0017C6E4, "ls_pic"}};
// The film player's code sections: the names' prefix, table and two
// suffixes; the section of name 13, which the start-up loads.
constexpr uint32_t kFilmSectionPrefix = 0x0018A944, kFilmSectionNames = 0x008F06E0,
                   kFilmSectionSuffixA = 0x0018A8F4, kFilmSectionSuffixB = 0x0018A8F0;
constexpr uint32_t kFilmSectionNameTexts = 0x001F0F40, kFilmCodeSection = 0x008F5000;
// The fixed-function combiners' two switch tables: the blocks by texture
// argument code and by texture-stage operation.
constexpr uint32_t kCombinerArgumentCases = 0x00122774, kCombinerOperationCases = 0x00122D04;
// By argument code: diffuse, current, texture, factor, specular, temporary.
constexpr uint32_t kCombinerArgumentCase[6] = {0x00122743, 0x00122739, 0x001226FD,
                                               0x00122717, 0x0012271E, 0x00122732};
// By operation 1 to 26: disable, select 1 and 2, modulate, x2, x4, add,
// add signed, x2, subtract, add smooth, four blends by alpha (12 to 15, the
// block passes op - 12 as the argument code), the pre-multiplied blend,
// pre-modulate, the four modulate-and-add forms, two bump forms, dot
// product, multiply-add, linear blend.
constexpr uint32_t kCombinerOperationCase[27] = {
    0,          0x0012284E, 0x00122898, 0x001228B0, 0x001228F5, 0x001228EA, 0x001228C5, 0x00122922, 0x0012291A,
    0x0012290F, 0x0012293D, 0x00122958, 0x00122984, 0x00122984, 0x00122984, 0x00122984, 0x001229B5, 0x001229DA,
    0x00122A16, 0x00122A42, 0x00122A49, 0x00122A75, 0x00122AB3, 0x00122AB3, 0x00122AE1, 0x00122B26, 0x00122B4F};
// The sound engine's start-up: the 61 track descriptions it rebases, and
// the section of the audio processor's effects image.
constexpr uint32_t kTrackDescriptions = 0x001D7C80, kTrackCount = 61, kTrackRecords = 0x001F1000;
constexpr uint32_t kTrackRecordBytes = 0x30, kTrackMarks = 2;
constexpr uint32_t kEffectsImageName = 0x0017D068, kEffectsImageSection = 0x008F6000, kEffectsImageBytes = 0x820;
// The sound library's virtual tables, slot by slot: a routine, kAddRef /
// kRelease for the reference pair every library object shares where its
// class names no routine of its own, or a trap (with the argument bytes
// its callers hand it) where no routine is named.
constexpr uint32_t kAddRef = 1, kRelease = 2, kTrap0 = 3, kTrap4 = 4, kTrap8 = 5, kTrap16 = 6;
constexpr uint32_t kSoundAddRef = 0x00128BD3, kSoundRelease = 0x00128BE0;
constexpr struct {
    uint32_t table;
    const char* what;
    uint32_t slot[9];  // 0 past the table's last slot
} kSoundTables[] = {
    {0x0018517C, "sound base", {0x00129995, kAddRef, kRelease}},
    {0x00185124, "sound device", {0x0012A371, kAddRef, 0x0012AFE5}},
    {0x0018513C, "sound voice", {0x0012A4FC, kAddRef, kRelease}},
    {0x00185148, "sound buffer", {0x0012A83B, 0x0012919D, 0x001291E4}},
    {0x00185154, "sound stream's voice part", {0x0012A8D6, 0x00129981, 0x0012998B}},
    {0x00185160, "sound stream", {0x0012966C, 0x001296B3, 0x00129701, 0x00129802, 0x00129853, 0x00129768, 0x001297B5}},
    {0x00185130, "voice settings", {0x0012B59B, kAddRef, kRelease}},
    {0x00185188, "buffer settings", {0x0012B809, kAddRef, kRelease}},
    {0x00185194, "stream settings", {0x0012B728, kAddRef, kRelease}},
    {0x001851A4, "audio engine override", {kTrap4}},
    {0x001851A8, "audio processor manager", {0x0012CC71, kAddRef, kRelease}},
    {0x001851B4, "hardware voice", {0x0012E7C1, kAddRef, kRelease, kTrap0, kTrap0, kTrap0, kTrap16, kTrap4, kTrap8}},
    {0x001851D8, "hardware buffer voice", {0x0012FA1F, kAddRef, kRelease, kTrap0, 0x0012F87D, 0x0012F225, 0x0012F307,
                                           0x0012F336, 0x0012F9D0}},
    {0x001851FC, "hardware stream voice", {0x0013073A, kAddRef, kRelease, kTrap0, 0x001304A5, 0x001303DE, 0x0012FF24,
                                           0x0012FF53, 0x001306EF}},
    {0x00185220, "range allocator", {0x00130BFB}},
    {0x00185224, "contiguous heap", {0x00130D01, kAddRef, kRelease}},
    {0x00185244, "audio processor device", {0x0013272B}},
    {0x00185248, "audio runtime", {0x0013825F, 0x00137CD2, 0x00138303, 0x00138398}},
};
// The default mix-bin lists ({count byte, pairs' address}, a pair {bin
// byte, volume}): the 3D voices' and, by channel count / 2, four more of
// 1, 2, 4 and 6 bins from 0.
constexpr uint32_t kDefaultBins3d = 0x001338DC, kDefaultBinsByChannels = 0x001339F8;
constexpr uint32_t kBinLists = 0x001F1D00, kBinPairs = 0x001F1E00;
// The audio processor's start-up: the two AC97 buffer sizes and the word
// naming the table of four mix bins (dwords +0, +8, +16, +24).
constexpr uint32_t kAc97Sizes = 0x00134078, kAc97BufferBytes = 0x2000;
constexpr uint32_t kMixBinTableWord = 0x001338E8, kMixBinTable = 0x001F1C00;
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
// The front end's package: its name (the word at 0x001B0938 names it) and
// the file name format of the packages of the start-up and later areas.
constexpr uint32_t kStartPackageNameWord = 0x001B0938, kStartPackageName = 0x001F1F00;
constexpr uint32_t kPackageFileFormat = 0x0017BC1C;
// The controls' map (20 16-bit entries) and the kind table of controls 0
// to 17 (a byte each, choosing the bit form 0xE8180 or the button form
// 0xE817A from the two words at 0xE827C).
constexpr uint32_t kControlMap = 0x001CB8B8, kControlKinds = 0x000E8284, kControlKindCases = 0x000E827C;
constexpr uint32_t kKindBit = 0x000E8180, kKindButton = 0x000E817A;
// Controls 0 to 7 the analog buttons 0 to 7; 8 start; 9 and 10 the left
// stick; 11 to 14 the pad's up, down, left and right; 15 back; 16 and 17
// the sticks' buttons; 18 and 19 the right stick.
constexpr uint16_t kControlEntry[20] = {0, 1, 2, 3, 4, 5, 6, 7, 0x10, 8, 9, 0x01, 0x02, 0x04, 0x08, 0x20, 0x40, 0x80, 10, 11};
constexpr bool kControlIsButton[18] = {false, false, false, false, false, false, false, false, true,
                                       false, false, true,  true,  true,  true,  true,  true,  true};
// The storage drives: the console language word (-1 until read), the
// drive path template's word, the texts of a block count above 50000 by
// language and the thousands separator's cases of languages 3 to 6.
constexpr uint32_t kStorageLanguage = 0x001D7FE0, kDrivePathWord = 0x001D7FE4, kDrivePath = 0x001F1F30;
constexpr uint32_t kBigCountTexts = 0x0017DEB4, kBigCountText = 0x001F1F40;
constexpr uint32_t kEmptyDriveTexts = 0x0017DB34, kEmptyDriveText = 0x001F1F60;
constexpr uint32_t kSeparatorCases = 0x000F0590, kSeparatorSpace = 0x000F0587, kSeparatorPoint = 0x000F058A;
// The format flags of the Direct3D library and of its helper library (one
// byte per format code: bit 0 swizzled, bits 2-5 the bits per pixel, bit 6
// depth-stencil, bit 7 render target) and the 26 tiled pitches.
constexpr uint32_t kFormatFlags = 0x00122D70, kHelperFormatFlags = 0x00128B08, kTiledPitches = 0x00123138;
constexpr std::pair<uint32_t, uint8_t> kFormatFlag[] = {
    {0x00, 0x09}, {0x01, 0x09}, {0x02, 0x91}, {0x03, 0x91}, {0x04, 0x11}, {0x05, 0x91}, {0x06, 0xA1}, {0x07, 0xA1},
    {0x0B, 0x09}, {0x0C, 0x05}, {0x0E, 0x09}, {0x0F, 0x09}, {0x10, 0x90}, {0x11, 0x90}, {0x12, 0xA0}, {0x13, 0x08},
    {0x16, 0x10}, {0x17, 0x10}, {0x19, 0x09}, {0x1A, 0x11}, {0x1B, 0x08}, {0x1C, 0x90}, {0x1D, 0x10}, {0x1E, 0xA0},
    {0x1F, 0x08}, {0x20, 0x10}, {0x24, 0x10}, {0x25, 0x10}, {0x27, 0x11}, {0x28, 0x11}, {0x29, 0x11}, {0x2A, 0x61},
    {0x2B, 0x61}, {0x2C, 0x51}, {0x2D, 0x51}, {0x2E, 0x60}, {0x2F, 0x60}, {0x30, 0x50}, {0x31, 0x50},
};
constexpr uint32_t kTiledPitch[26] = {0x200,  0x300,  0x400,  0x500,  0x600,  0x700,  0x800,  0xA00,  0xC00,
                                      0xE00,  0x1000, 0x1400, 0x1800, 0x1C00, 0x2000, 0x2800, 0x3000, 0x3800,
                                      0x4000, 0x5000, 0x6000, 0x7000, 0x8000, 0xA000, 0xC000, 0xE000};
// The copied vertices' plan: bytes per component by data type (unsigned
// byte, short, float, -, byte, short, packed, -) and the component count
// by the size field, and the two attribute order tables (each hardware
// slot fed by the attribute of its own number).
constexpr uint32_t kComponentCounts = 0x00122EA0, kComponentBytes = 0x00122EA8, kAttributeOrder = 0x001D8580;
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
// The level words the menus and the results screen start from: their
// packages' names; and the 33 level names.
constexpr uint32_t kResultsWord = 0x001BB2B0, kSelectWord = 0x001BB2B4, kLevelNames = 0x001BB2D0;
constexpr uint32_t kMenuPackageNames = 0x001F1F80, kLevelNameTexts = 0x001F1FA0;
// The music start's five modes: four case addresses inside the routine,
// ranked by address (plain, switch, ramped, nothing); modes 3 and 4 do
// nothing.
constexpr uint32_t kMusicModes = 0x000C32B8;
constexpr uint32_t kMusicModeCase[5] = {0x000C31D0, 0x000C31E0, 0x000C31F0, 0x000C3200, 0x000C3200};
// The screen vertex shaders' programs, in the free area of the image.
constexpr uint32_t kScreenShaderPrograms = 0x001F2000;
// The string table slots ({set, package area kind}, 12 bytes each): slot 0
// the game's texts, slot 1 the credits' texts, both from the start-up area.
constexpr uint32_t kStringSlots = 0x0018D6EC, kGameTexts = 0x003A7B44, kCreditsTexts = 0x003A7B50;
constexpr uint32_t kTextIds = 1024;
// The sound banks' kinds 0 to 3 and the cases their levels take.
constexpr uint32_t kSoundKindCases = 0x000ECE7C;
constexpr uint32_t kSoundKindCase[4] = {0x000ECBAE, 0x000ECBC0, 0x000ECBD8, 0x000ECBEA};
// Resource files are opened by a path made of a format with the word at
// 0x001CB8B0 (the game folder's root) and the name.
constexpr uint32_t kResourcePathFormat = 0x0017C6B0, kResourceRootWord = 0x001CB8B0, kResourceRoot = 0x001F1F20;
// The device's default texture-stage states, a byte for each state index.
constexpr uint32_t kStageStateDefaults = 0x00123550;
// The double whose tangent the two views built in place store.
constexpr uint32_t kViewAngle = 0x0017B520;

// An odd float for each address: 1.2 to 4.3 in steps of 1/64, never a
// round value, different for neighbouring words.
float odd_float(uint32_t at) {
    return 1.2f + static_cast<float>((at >> 2) % 199) / 64.0f;
}

uint32_t bits_of(float f) {
    uint32_t u;
    memcpy(&u, &f, 4);
    return u;
}

}  // namespace

const std::vector<uint32_t>& static_initialiser_operands() {
    static const std::vector<uint32_t> operands = {
        0x0018AC38, 0x0017056C, 0x00170570,  // U, M and V
        0x001701A0, 0x001701A4,              // the first group's P and Q
        0x00170B54, 0x00170B58,              // the group at 0x0010A890
        0x001706B0, 0x001706E0, 0x0018AC68,
        // The Lagrange nodes.
        0x001706E4, 0x001706E8, 0x001706F4, 0x001706F8, 0x001706FC, 0x00170704, 0x00170708, 0x0017070C, 0x00170710,
        0x001709AC, 0x001709BC, 0x00170A90, 0x0018AC34, 0x00170620, 0x0018AC58, 0x00170A98, 0x00171174, 0x00170590,
        0x001711A4, 0x0017058C, 0x0018D74C, 0x00171260, 0x001711EC, 0x0018D750, 0x00171264, 0x001712EC, 0x0017220C,
        0x00172464, 0x00172468, 0x001744C4, 0x00174688, 0x0017A9A0, 0x0017A9A4, 0x0017AAD4, 0x0017AAE4, 0x0017AFC4,
        0x0017B554, 0x0017BC78, 0x0017CF10, 0x001D7E78,
        0x0017B52C,  // the screen element records' scale
        0x001744CC, 0x001744D0,  // the prop bodies' force divisor and default
    };
    return operands;
}

const std::vector<uint32_t>& game_start_operands() {
    static const std::vector<uint32_t> operands = {
        0x00184BA0, 0x00184BA8,  // the sine table's step, their product
    };
    return operands;
}

std::vector<uint32_t> known_static_initialisers() {
    return {VAVODO_STATIC_INITIALISERS};
}

namespace {

// The libraries' import slots with those the game's own code calls through.
ImportSlotTable game_import_slots() {
    ImportSlotTable slots = ImportSlotTable::guest_libraries();
    slots.add(0x0016FFAC, "RtlTryEnterCriticalSection");  // the loading screen's try of the game lock
    return slots;
}

}  // namespace

PlantedGame::PlantedGame() : image_(system_library_image(game_import_slots())) {
    plant_process_initialisation(image_);

    // The static initialisers in address order, so every writer runs before
    // the initialisers that read its store.
    initialisers_ = known_static_initialisers();
    uint32_t slot = kThirdTable;
    for (uint32_t initialiser : initialisers_) {
        plant(slot, initialiser);
        slot += 4;
    }
    // The rest of the table holds initialisers not built yet: left 0, which
    // the walk skips.
    (void)kThirdTableEnd;

    // No description names what the first two tables and the set-up
    // routine hold.
    for (uint32_t s = kFirstTable; s < kFirstTableEnd; s += 4) plant_trap(s, "first initialiser table");
    // The sound library's counter pointers are set before main by four
    // routines nothing calls: the second table's, by the nearest reading.
    const uint32_t library_initialisers[] = {0x0012BD47, 0x0012BD52, 0x00130E00, 0x00130E0B};
    uint32_t second = kSecondTable;
    for (uint32_t initialiser : library_initialisers) {
        plant(second, initialiser);
        second += 4;
    }
    open_data_.push_back("the second initialiser table at 0x0018D184: the sound library's counter set-ups 0x0012BD47, "
                         "0x0012BD52, 0x00130E00 and 0x00130E0B, then a trap");
    for (uint32_t s = second; s < kSecondTableEnd; s += 4) plant_trap(s, "second initialiser table");
    plant_trap(kSetUpRoutine, "set-up routine before the second table");

    // The stores' destinations marked, so that a store of 0 shows.
    for (const auto& [at, w] : initialiser_marks()) plant(at, w);
    for (uint32_t at : static_initialiser_operands()) plant_float(at, odd_float(at));
    for (uint32_t at : game_start_operands()) plant_float(at, odd_float(at));
    // The copied words keep their bits whatever they are: not a float.
    for (uint32_t at : {0x00171264u, 0x0017220Cu, 0x0017B554u, 0x0017CF10u, 0x001D7E78u, 0x0017D6B8u})
        plant(at, 0x7FC0A5A5u ^ at);
    // The model nodes' reset publishes a debug value on its first run when
    // the image's switch byte asks for it, under the image's name.
    plant(0x0018D2BC, 1);
    ImageTexts(image_).bytes(0x0017076C, "node_publish");
    const double angle = 0.6172839;  // not a round angle
    uint64_t angle_bits;
    memcpy(&angle_bits, &angle, 8);
    plant(kViewAngle, static_cast<uint32_t>(angle_bits));
    plant(kViewAngle + 4, static_cast<uint32_t>(angle_bits >> 32));

    plant_game_start_up();
}

void PlantedGame::plant(uint32_t at, uint32_t word) {
    image_.poke32(at, word);
    words_[at] = word;
}

void PlantedGame::plant_float(uint32_t at, float v) {
    plant(at, bits_of(v));
}

void PlantedGame::plant_trap(uint32_t slot, const std::string& what, uint32_t pops) {
    const uint32_t code = kTrapCode + 4 * static_cast<uint32_t>(traps_.size());
    plant(slot, code);
    traps_.push_back({slot, what, code, pops});
}

void PlantedGame::plant_font_strip() {
    // Four bytes a pixel; a marker's last byte is 0xFF. Row 1 holds the
    // band: the glyphs from x = 1, each closed by a marker, two markers
    // ending the band; pixel 1 of the row below the glyphs is a marker
    // (the line height), and pixel 0 of the row after it is none (the last
    // band).
    constexpr uint32_t kWidth = 16, kHeight = 8, kFormat = 10, kMips = 1;
    plant(kStripWidth, kWidth);
    plant(kStripHeight, kHeight);
    plant(kStripFormat, kFormat);
    plant(kStripMips, kMips);
    plant(kStripDataSize, kWidth * kHeight * 4);
    auto pixel = [](uint32_t x, uint32_t y) { return kStripPixels + 4 * (kWidth * y + x); };
    // Every pixel a grey without a marker, so a marker planted by mistake shows.
    for (uint32_t y = 0; y < kHeight; y++)
        for (uint32_t x = 0; x < kWidth; x++) plant(pixel(x, y), 0x40A0A0A0);
    const uint32_t space_end = 1 + kFontSpaceWidth, bang_end = space_end + 1 + kFontBangWidth;
    for (uint32_t x : {space_end, bang_end, bang_end + 1}) plant(pixel(x, 1), 0xFF000000);
    plant(pixel(1, kFontLineHeight + 1), 0xFF000000);
}

void PlantedGame::plant_game_start_up() {
    // The resource factory's slot 1, called with one argument it removes
    // right after the render device's set-up: no description names it.
    // Slot 1, called with one argument it removes right after the render
    // device's set-up, is the render object's initialisation (it makes the
    // object current and creates the vertex shaders).
    plant(kFactoryVtable + 4, kRenderObjectInit);
    // Its other slots the game calls, by the argument bytes their callers
    // hand them (a slot whose callers are not known stays 0, so a call is
    // reported as a call of nothing): 3 none; 4, 5, 6, 7, 9, 14, 15 one
    // word; 13 two; 11 three (a resource by name).
    for (const auto& [slot, pops] : {std::pair{3u, 0u}, {4u, 4u}, {5u, 4u}, {6u, 4u}, {7u, 4u}, {9u, 4u},
                                     {13u, 8u}, {15u, 4u}})
        plant_trap(kFactoryVtable + 4 * slot, "resource factory slot " + std::to_string(slot), pops);
    // Slot 11 makes a texture record from an image in memory (image, word,
    // flag): the graphics resources' factory of that form.
    plant(kFactoryVtable + 4 * 11, kTextureRecordFromImage);
    // Slot 14, called with the record before every textured 2D drawing,
    // binds it.
    plant(kFactoryVtable + 4 * 14, kTextureObjectBind);
    open_data_.push_back("the resource factory's slots 1, 11 and 14 (0x0018430C, 0x00184334, 0x00184340): the render "
                         "object's initialisation 0x000E2620, the texture record factory 0x000E2E40 and the texture "
                         "bind 0x000E2720, by their calling forms; its other slots traps");
    // The debug channels' table: only its closing entry, whose name and
    // ring count every channel then takes; its other entries are not known.
    plant(kChannelTable, kChannelClosingNumber);
    plant(kChannelTable + 4, kChannelName);
    plant(kChannelTable + 8, kChannelShownLines);
    ImageTexts(image_).bytes(kChannelName, kChannelNameText);
    open_data_.push_back("the debug channel table at 0x001C35A0 holds only its closing entry (number 10)");

    // The display format switch: its ten cases' addresses are known, in
    // the order they are listed; which code takes which case is not, so
    // every code takes the case that keeps it.
    for (uint32_t k = 0; k < 10; k++) plant(kDisplayCases + 4 * k, kDisplayCaseCode[k]);
    // Codes 2 to 45: the 44 bytes from 0x0011BB5C, eleven whole words.
    for (uint32_t at = kDisplayCaseOfCode + 2; at < kDisplayCaseOfCode + 46; at += 4) plant(at, 0x09090909);
    // The surface-format switch: its ten colour cases' addresses in the
    // order listed; every colour code planted with the first pitch case
    // (0x108), the cases' pairing of swizzled and pitch forms being all
    // that is known of which code takes which.
    for (uint32_t k = 0; k < 10; k++) plant(kSurfaceCases + 4 * k, kSurfaceCaseCode[k]);
    // Codes 0 to 30, up to the depth cases' table at 0x0011BD24.
    plant(kSurfaceCaseOfCode - 1, 0x01010100);
    for (uint32_t at = kSurfaceCaseOfCode + 3; at < 0x0011BD24; at += 4) plant(at, 0x01010101);
    open_data_.push_back("the surface format cases' byte table at 0x0011BD05: every colour code 0-30 planted with case 1 "
                         "(0x108)");
    // The depth cases: the byte table of codes 42 to 49 starts at
    // 0x0011BD2C, so only two case words fit before it; every depth code
    // planted with the case that follows the colour's bits.
    plant(kDepthCases, 0x0011BCC7);
    plant(kDepthCases + 4, 0x0011BCC1);
    plant(kDepthCases + 8, 0);
    plant(kDepthCases + 12, 0);
    open_data_.push_back("the depth cases at 0x0011BD24: two words (0x0011BCC7, 0x0011BCC1) before the byte table at "
                         "0x0011BD2C, every depth code 42-49 planted with case 0");
    // The depth codes 42 to 49 by their format families (swizzled 42-45,
    // linear 46-49): 24-bit fixed, its float form, 16-bit fixed, its float
    // form. The largest depth value's cases and the clear's depth
    // conversions, by code.
    const uint32_t depth_value_case[4] = {0x0011BD5F, 0x0011BD79, 0x0011BD52, 0x0011BD6C};
    const uint32_t clear_depth_case[4] = {0x00118BBF, 0x00118C27, 0x00118B8D, 0x00118BF1};
    for (uint32_t z = 42; z <= 49; z++) {
        plant(kDepthValueCases + 4 * z, depth_value_case[(z - 42) % 4]);
        plant(kClearDepthCases + 4 * z, clear_depth_case[(z - 42) % 4]);
    }
    open_data_.push_back("the depth codes' cases at 0x0011BCE0 + 4 z and 0x00118DAC + 4 z: 42/46 24-bit fixed, 43/47 "
                         "its float form, 44/48 16-bit fixed, 45/49 its float form, by the codes' format families");
    // The clear's colour conversions for codes 3 to 28, by the codes'
    // families: 1-5-5-5 for 3, 16 and 28, 5-6-5 for 5 and 17, else kept.
    for (uint32_t k = 0; k < 3; k++) plant(kClearColourCases + 4 * k, kClearColourCaseCode[k]);
    for (uint32_t at = kClearColourCaseOfCode; at < kClearColourCaseOfCode + 28; at += 4) {
        uint32_t w = 0;
        for (uint32_t b = 0; b < 4; b++) {
            const uint32_t code = at - kClearColourCaseOfCode + b + 3;
            const uint32_t c = code == 3 || code == 16 || code == 28 ? 1 : code == 5 || code == 17 ? 0 : 2;
            w |= c << (8 * b);
        }
        plant(at, w);
    }
    open_data_.push_back("the clear's colour cases' byte table at 0x00118E38: 1-5-5-5 for codes 3, 16, 28, 5-6-5 for "
                         "5, 17, the colour kept for the rest, by the codes' format families");
    // The special render states' setters, by state; no routine is named
    // for state 154.
    for (const auto& [state, setter] : kSpecialStateSetter) plant(kSpecialStateSetters + 4 * state, setter);
    plant_trap(kSpecialStateSetters + 4 * 154, "setter of render state 154", 4);
    // The screen fade's step: five cases inside the routine, by state; which
    // address each holds is not known, only that it lies in the routine.
    for (uint32_t k = 0; k < 5; k++) plant(kFadeStepCases + 4 * k, kFadeStep + 0x10 + 0x10 * k);
    open_data_.push_back("the screen fade's five step cases at 0x0003ECB8: addresses inside the step routine");
    // Bytes per texel: four cases in the order listed; the codes by their
    // format families (32-bit, 16-bit and 8-bit colour), every other code
    // the case of 0 bytes.
    for (uint32_t k = 0; k < 4; k++) plant(kTexelBytesCases + 4 * k, kTexelBytesCaseCode[k]);
    {
        uint8_t case_of[68];
        memset(case_of, 3, sizeof case_of);
        for (uint32_t code : {6u, 7u, 18u, 30u}) case_of[code] = 0;
        for (uint32_t code : {2u, 3u, 4u, 5u, 16u, 17u, 28u, 29u}) case_of[code] = 1;
        for (uint32_t code : {0u, 19u, 25u, 31u}) case_of[code] = 2;
        for (uint32_t at = 0; at < sizeof case_of; at += 4) {
            uint32_t w;
            memcpy(&w, case_of + at, 4);
            plant(kTexelBytesCaseOfCode + at, w);
        }
    }
    open_data_.push_back("the bytes per texel byte table at 0x00127D1C: codes 6, 7, 18, 30 4 bytes; 2-5, 16, 17, 28, "
                         "29 2 bytes; 0, 19, 25, 31 1 byte; the rest 0, by the codes' format families");
    plant_font_strip();
    plant_loading_screen();
    plant_film_sections();
    plant_sound_start_up();
    plant_screens();
    plant_front_end_package();
    plant_controls();
    plant_storage();
    plant_screen_shaders();
    plant_formats();
    for (uint32_t mode = 0; mode < 5; mode++) plant(kMusicModes + 4 * mode, kMusicModeCase[mode]);
    open_data_.push_back("the music start's modes at 0x000C32B8: 0 plain, 1 switch, 2 ramped, 3 and 4 nothing");
    for (uint32_t id = 1; id <= 11; id++) plant(kScreenSwitch + 4 * (id - 1), kScreenCase[id - 1]);
    open_data_.push_back("the screen switch at 0x000D19D8: ids 2, 5, 7 and 11 the picture pages, options, save and "
                         "credits screens");
    for (uint32_t code = 0; code < 6; code++) plant(kCombinerArgumentCases + 4 * code, kCombinerArgumentCase[code]);
    for (uint32_t op = 1; op < 27; op++) plant(kCombinerOperationCases + 4 * op, kCombinerOperationCase[op]);
    // Stage defaults: colour and alpha operations disabled (1), the
    // arguments current (1), texture (2), current, the result current.
    {
        uint8_t defaults[32] = {};
        const uint8_t ops[9] = {1, 1, 2, 1, 1, 1, 2, 1, 1};
        memcpy(defaults + 12, ops, sizeof ops);
        for (uint32_t at = 0; at < 32; at += 4) {
            uint32_t w;
            memcpy(&w, defaults + at, 4);
            plant(kStageStateDefaults + at, w);
        }
    }
    open_data_.push_back("the default texture-stage states at 0x00123550: states 12-20 disable, current, texture, "
                         "current, disable, current, texture, current, current; the rest 0");
    open_data_.push_back("the combiners' tables: argument codes 0-5 at 0x00122774 diffuse, current, texture, factor, "
                         "specular, temporary; operations 1-26 at 0x00122D04 in the order of the blocks, the blends "
                         "by alpha 12-15 by the argument code they pass");
    open_data_.push_back("the debug font strip at 0x001C3834: a 16 x 8 picture of two glyphs, ' ' and '!'");
    open_data_.push_back("the display format cases' byte table at 0x0011BB5A: every code 2-45 planted with the case "
                         "that keeps it (9)");
}

void PlantedGame::plant_loading_screen() {
    using vavodo_fuzz::texture_bank;
    using vavodo_fuzz::xb_file;
    const std::string contents[4] = {texture_bank(1), xb_file(64), xb_file(64),
                                     xb_file(4 * kPictureWidth * kPictureHeight, kPictureWidth, kPictureHeight)};
    for (uint32_t k = 0; k < 4; k++) {
        ImageTexts(image_).bytes(kLoadingSection[k].name_at, kLoadingSection[k].name);
        image_.section(kLoadingSection[k].name, kLoadingSections + kLoadingSectionStride * k,
                       static_cast<uint32_t>(contents[k].size()),
                       std::vector<uint8_t>(contents[k].begin(), contents[k].end()));
    }
    open_data_.push_back("the loading screen's sections, named by the texts at 0x0017C700, 0x0017C6F8, 0x0017C6EC "
                         "and 0x0017C6E4: a bank of one part with six indices, two 64-byte textures and a picture "
                         "of " + std::to_string(kPictureWidth) + " x " + std::to_string(kPictureHeight));
}

void PlantedGame::plant_film_sections() {
    ImageTexts texts(image_);
    texts.bytes(kFilmSectionPrefix, "film");
    texts.bytes(kFilmSectionSuffixA, "_hq");
    texts.bytes(kFilmSectionSuffixB, "_b");
    // Names 1 to 15 ("n01" on); entry 0 is never used.
    for (uint32_t h = 1; h < 16; h++) {
        char name[8];
        snprintf(name, sizeof name, "n%02u", h);
        texts.bytes(kFilmSectionNameTexts + 4 * h, name);
        plant(kFilmSectionNames + 4 * h, kFilmSectionNameTexts + 4 * h);
    }
    image_.section("filmn13", kFilmCodeSection, 0x100, std::vector<uint8_t>(0x100, 0xCC));
    open_data_.push_back("the film player's code sections: prefix \"film\", names \"n01\" to \"n15\", suffixes "
                         "\"_hq\" and \"_b\"; only \"filmn13\" is a section");
}

void PlantedGame::plant_sound_start_up() {
    // Each description: base, name, loop length, mark count, marks, fades,
    // then the name and the two marks and fades; the loop and the first
    // mark lie past the base, the second mark before it (kept as it is).
    for (uint32_t t = 0; t < kTrackCount; t++) {
        const uint32_t e = kTrackRecords + kTrackRecordBytes * t, name = e + 0x18, marks = e + 0x20, fades = e + 0x28;
        plant(kTrackDescriptions + 4 * t, e);
        plant(e, track_base(t));
        plant(e + 4, name);
        plant(e + 8, track_base(t) + 5000 + t);
        plant(e + 12, kTrackMarks);
        plant(e + 16, marks);
        plant(e + 20, fades);
        char text[8];
        snprintf(text, sizeof text, "trk%02u", t);
        ImageTexts(image_).bytes(name, text);
        plant(marks, track_base(t) + 700 + t);
        plant(marks + 4, track_base(t) - 1);
        plant(fades, 250 + t);
        plant(fades + 4, 400 + t);
    }
    for (const auto& t : kSoundTables)
        for (uint32_t n = 0; n < 9 && t.slot[n] != 0; n++) {
            const uint32_t at = t.table + 4 * n, v = t.slot[n];
            const std::string what = std::string(t.what) + " slot " + std::to_string(n);
            switch (v) {
            case kAddRef: plant(at, kSoundAddRef); break;
            case kRelease: plant(at, kSoundRelease); break;
            case kTrap0: plant_trap(at, what, 0); break;
            case kTrap4: plant_trap(at, what, 4); break;
            case kTrap8: plant_trap(at, what, 8); break;
            case kTrap16: plant_trap(at, what, 16); break;
            default: plant(at, v);
            }
        }
    open_data_.push_back("the sound library's virtual tables 0x0018517C to 0x00185248: the reference pair 0x00128BD3 "
                         "and 0x00128BE0 where a class names none, slot 4 the changed-format routine and slot 5 the "
                         "notifier handler of the hardware voices (by their roles)");
    const uint32_t bin_counts[4] = {1, 2, 4, 6};
    plant(kDefaultBins3d, 1);
    plant(kDefaultBins3d + 4, kBinPairs);
    for (uint32_t k = 0; k < 4; k++) {
        plant(kDefaultBinsByChannels + 4 * k, kBinLists + 8 * k);
        plant(kBinLists + 8 * k, bin_counts[k]);
        plant(kBinLists + 8 * k + 4, kBinPairs);
    }
    for (uint32_t i = 0; i < 6; i++) plant(kBinPairs + 8 * i, i);
    open_data_.push_back("the default mix-bin lists at 0x001338DC (bin 0) and named at 0x001339F8 (bins 0 to 0, 1, 3 "
                         "and 5 by channel count / 2)");
    plant(kAc97Sizes, kAc97BufferBytes);
    plant(kAc97Sizes + 4, kAc97BufferBytes);
    plant(kMixBinTableWord, kMixBinTable);
    for (uint32_t k = 0; k < 4; k++) plant(kMixBinTable + 8 * k, k);
    open_data_.push_back("the AC97 buffer sizes at 0x00134078: 0x2000 each; the mix-bin table named at 0x001338E8: "
                         "bins 0, 1, 2, 3");
    open_data_.push_back("the 61 track descriptions at 0x001D7C80: tracks \"trk00\" to \"trk60\", two marks each");
    ImageTexts(image_).bytes(kEffectsImageName, "dspfx");
    image_.section("dspfx", kEffectsImageSection, kEffectsImageBytes, std::vector<uint8_t>(kEffectsImageBytes, 0));
    open_data_.push_back("the audio processor's effects image (section \"dspfx\", named at 0x0017D068): no "
                         "program and no effects");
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

namespace {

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

}  // namespace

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
    for (uint32_t kind = 0; kind < 4; kind++) plant(kSoundKindCases + 4 * kind, kSoundKindCase[kind]);
    open_data_.push_back("the sound kinds' cases at 0x000ECE7C: kinds 0 to 3 in the order the cases are listed");
    open_data_.push_back("the string table slots at 0x0018D6EC: 0 the texts at 0x003A7B44, 1 those at 0x003A7B50, "
                         "both from the start-up area; texts \"T<id> <language>\" for every id below 1024");
    open_data_.push_back("the start-up package \"frontend\" (named at 0x001B0938), the package file names "
                         "\"%s.pak\" (0x0017BC1C); resource paths \"%s%s\" (0x0017C6B0) of the root \"D:\\\" "
                         "(named at 0x001CB8B0) and the name");
}

void PlantedGame::plant_controls() {
    for (uint32_t i = 0; i < 20; i += 2) plant(kControlMap + 2 * i, kControlEntry[i] | uint32_t{kControlEntry[i + 1]} << 16);
    plant(kControlKindCases, kKindBit);
    plant(kControlKindCases + 4, kKindButton);
    for (uint32_t i = 0; i < 20; i += 4) {
        uint32_t w = 0;
        for (uint32_t k = 0; k < 4 && i + k < 18; k++) w |= uint32_t{kControlIsButton[i + k]} << (8 * k);
        plant(kControlKinds + i, w);
    }
    open_data_.push_back("the controls at 0x001CB8B8: 0-7 the analog buttons, 8 start, 9-10 the left stick, 11-14 the "
                         "pad, 15 back, 16-17 the sticks' buttons, 18-19 the right stick; kinds at 0x000E8284");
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

void PlantedGame::plant_screen_shaders() {
    // Vertices already on the screen: the position (x, y, z, 1/w: four
    // floats in v0) and the colour word (v3) passed through, and for the
    // textured form the texel (two floats in v9).
    using vp_test::Fields;
    const Fields position{.mac = 1, .out_mask = 0xF, .out_addr = 0, .kind = {2, 0, 0}, .input = 0};
    const Fields colour{.mac = 1, .out_mask = 0xF, .out_addr = 3, .kind = {2, 0, 0}, .input = 3};
    const Fields texel{.mac = 1, .out_mask = 0xF, .out_addr = 9, .kind = {2, 0, 0}, .input = 9};
    const struct {
        uint32_t shader;
        std::vector<uint32_t> declaration;
        std::vector<Fields> program;
    } shaders[] = {
        {render::kVsScreen, {0x20000000, 0x40420000, 0x40400003, 0xFFFFFFFF}, {position, colour}},
        {render::kVsScreenTextured, {0x20000000, 0x40420000, 0x40400003, 0x40220009, 0xFFFFFFFF},
         {position, colour, texel}},
    };
    uint32_t function = kScreenShaderPrograms;
    for (const auto& sh : shaders) {
        const uint32_t declaration = render::kVsDeclarations + render::kVsDeclarationBytes * sh.shader;
        for (uint32_t k = 0; k < sh.declaration.size(); k++) plant(declaration + 4 * k, sh.declaration[k]);
        std::vector<Fields> program = sh.program;
        program.back().final_flag = 1;
        plant(function, 0x2078u | static_cast<uint32_t>(program.size()) << 16);
        for (uint32_t i = 0; i < program.size(); i++) {
            const auto words = vp_test::encode(program[i]);
            for (uint32_t k = 0; k < 4; k++) plant(function + 4 + 16 * i + 4 * k, words[k]);
        }
        plant(render::kVsFunctions + 4 * sh.shader, function);
        function += 4 + 16 * static_cast<uint32_t>(program.size());
    }
    open_data_.push_back("the screen vertex shaders 36 and 38 (0x001C2C20, 0x001C2D30): programs passing the "
                         "position, the colour and the texel through");
}

void PlantedGame::plant_formats() {
    uint8_t flags[64] = {};
    for (const auto& [code, f] : kFormatFlag) flags[code] = f;
    for (uint32_t table : {kFormatFlags, kHelperFormatFlags})
        for (uint32_t at = 0; at < sizeof flags; at += 4) {
            uint32_t w;
            memcpy(&w, flags + at, 4);
            plant(table + at, w);
        }
    for (uint32_t k = 0; k < 26; k++) plant(kTiledPitches + 4 * k, kTiledPitch[k]);
    plant(kComponentCounts, 0x03020100);
    plant(kComponentCounts + 4, 0x07060504);
    plant(kComponentBytes, 0x00040201);
    plant(kComponentBytes + 4, 0x00040201);
    for (uint32_t table = 0; table < 2; table++)
        for (uint32_t i = 0; i < 16; i += 4) plant(kAttributeOrder + 16 * table + i, 0x03020100u + 0x04040404u * (i / 4));
    open_data_.push_back("the format flags at 0x00122D70 and 0x00128B08 by the library's format codes; the 26 tiled "
                         "pitches at 0x00123138, 0x200 to 0xE000; component counts 0-7 at 0x00122EA0, bytes 1, 2, 4, "
                         "0, 1, 2, 4, 0 by type at 0x00122EA8; the attribute order tables at 0x001D8580 in slot order");
}

uint32_t PlantedGame::word(uint32_t at) const {
    auto it = words_.find(at);
    return it == words_.end() ? 0 : it->second;
}

float PlantedGame::value(uint32_t at) const {
    const uint32_t w = word(at);
    float f;
    memcpy(&f, &w, 4);
    return f;
}

double PlantedGame::double_value(uint32_t at) const {
    const uint64_t bits = uint64_t{word(at)} | uint64_t{word(at + 4)} << 32;
    double d;
    memcpy(&d, &bits, 8);
    return d;
}

void PlantedGame::write(const std::filesystem::path& program_dir) const {
    const std::filesystem::path game = program_dir / "game_files";
    std::filesystem::create_directories(game);
    const std::vector<uint8_t> bytes = image();
    std::ofstream(game / "default.xbe", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    for (const auto& [name, data] : files_) std::ofstream(game / name, std::ios::binary) << data;
}

}  // namespace vavodo_game_test
