// The planted game's graphics data: the render device's switch tables, the
// resource factory's slots, the combiners and stage defaults, the format
// tables, the screen vertex shaders, the debug font strip and the loading
// screen's sections.
#include "game/planted_game.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "../gpu/vp_encoder.h"
#include "fuzz/texture_seeds.h"
#include "guest/render/render_state.h"
#include "support/startup_image.h"

using namespace vavodo_test;

namespace vavodo_game_test {

namespace {

// The resource factory's virtual table.
constexpr uint32_t kFactoryVtable = 0x00184308, kRenderObjectInit = 0x000E2620, kTextureRecordFromImage = 0x000E2E40,
                   kTextureObjectBind = 0x000E2720, kFrameViewSetUp = 0x000E3060;
// The block holders: one that registers a resource bundle's Direct3D
// resources, and the plain one.
constexpr uint32_t kBundleHolder = 0x000E2EB0, kPlainHolder = 0x000E2EF0;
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
// The speed of both fades (per second).
constexpr uint32_t kLoadingFadeSpeed = 0x0017C6D8;
constexpr struct {
    uint32_t name_at;
    const char* name;
} kLoadingSection[4] = {
    {0x0017C700, "ls_bank"}, {0x0017C6F8, "ls_tex0"}, {0x0017C6EC, "ls_tex1"}, {0x0017C6E4, "ls_pic"}};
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
// The screen vertex shaders' programs, in the free area of the image.
constexpr uint32_t kScreenShaderPrograms = 0x001F2000;
// The device's default texture-stage states, a byte for each state index.
constexpr uint32_t kStageStateDefaults = 0x00123550;

}  // namespace

void PlantedGame::plant_render_device() {
    // Slot 1, called with one argument it removes right after the render
    // device's set-up, is the render object's initialisation (it makes the
    // object current and creates the vertex shaders).
    plant(kFactoryVtable + 4, kRenderObjectInit);
    // Slot 4, called by the play screen's update every frame with the level
    // scene (whose view lies at +0x2090) as its one argument, is the frame
    // view set-up: the routine that points an owner's view at +0x2090 from
    // the current camera, reached only through the image's routine address.
    plant(kFactoryVtable + 4 * 4, kFrameViewSetUp);
    // Its other slots the game calls, by the argument bytes their callers
    // hand them (a slot whose callers are not known stays 0, so a call is
    // reported as a call of nothing): 3 none; 7, 9, 14, 15 one word; 13
    // two; 11 three (a resource by name).
    for (const auto& [slot, pops] : {std::pair{3u, 0u}, {7u, 4u}, {9u, 4u}, {13u, 8u}, {15u, 4u}})
        plant_trap(kFactoryVtable + 4 * slot, "resource factory slot " + std::to_string(slot), pops);
    // Slots 5 and 6 wrap a package's model (chunk type 100) and skeleton
    // (type 150) in a 16-byte resource whose word +12 is the block, as the
    // model's construction reads them. The model is a resource bundle whose
    // mesh parts carry vertex buffers (its count at +0x2C, 148-byte entries
    // each led by a Direct3D resource): the holder that registers them. The
    // animation set is read in place by offsets: the plain holder.
    plant(kFactoryVtable + 4 * 5, kBundleHolder);
    plant(kFactoryVtable + 4 * 6, kPlainHolder);
    // Slot 11 makes a texture record from an image in memory (image, word,
    // flag): the graphics resources' factory of that form.
    plant(kFactoryVtable + 4 * 11, kTextureRecordFromImage);
    // Slot 14, called with the record before every textured 2D drawing,
    // binds it.
    plant(kFactoryVtable + 4 * 14, kTextureObjectBind);
    open_data_.push_back("the resource factory's slots 1, 11 and 14 (0x0018430C, 0x00184334, 0x00184340): the render "
                         "object's initialisation 0x000E2620, the texture record factory 0x000E2E40 and the texture "
                         "bind 0x000E2720, by their calling forms; slot 4 (0x00184318): the frame view set-up "
                         "0x000E3060, by the play screen's frame preparation (the render view object's slot +0x10 "
                         "with the level scene, once a frame) and the set-up's own form (the owner whose view is at "
                         "+0x2090, one word popped, reached through a routine address of the image); slots 5 and 6 (0x0018431C, 0x00184320): the "
                         "bundle holder 0x000E2EB0 for the model and the plain holder 0x000E2EF0 for the skeleton, by "
                         "the blocks' layouts; its other slots traps");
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
    plant_font_strip();
    plant_loading_screen();
    plant_screen_shaders();
    plant_formats();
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

// The loading screen's fades (both) take a little over a quarter of a second.
void PlantedGame::plant_loading_screen() {
    plant_float(kLoadingFadeSpeed, 3.75f);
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
                         "of " + std::to_string(kPictureWidth) + " x " + std::to_string(kPictureHeight) +
                         "; its fade speed 3.75 per second (0x0017C6D8)");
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

}  // namespace vavodo_game_test
