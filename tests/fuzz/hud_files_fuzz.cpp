// Fuzz target of the HUD's picture files beside the program and in the game
// folder. The first byte picks the file the rest of the input becomes:
//  - a pad prompt's replacement picture ("prompts/*.bmp"): parsed as a file
//    and read from one, both agree; an accepted picture has 1 to 2048 pixels
//    each way and every one of its pixels is read (a short block is found by
//    the address sanitizer); and the texture observer's pad step, with the
//    input as the Xbox One picture of a recognised texture, copies it only at
//    the texture's size and otherwise leaves the texture as it was;
//  - an overlay icon ("e3hud/*.bmp"): an accepted icon has 1 to 1024 pixels
//    each way, every pixel read, and the file was at least as long as its
//    header, data offset and pixels say;
//  - hero 4's upgrade picture ("UI/upgbigi.BFF" in the game folder): a
//    portrait exactly when the file holds its header and the 65536 bytes of
//    blocks, every pixel of it read;
//  - a decoded game texture under one of the signatures the HUD's texture
//    observer edits, at its own size or another, with the alternative HUD
//    and the orange pickups on: the observer stays inside the texels (a
//    block of exactly their size), and the pickup list read from the text
//    holds the game's pickup and 0 to 15 nonzero signatures.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "hud_files_seeds.h"
#include "input/gfx_settings.h"
#include "mods/hud/overlay_pictures.h"
#include "mods/hud/prompt_family.h"
#include "mods/hud/prompt_pictures.h"
#include "mods/hud/texture_observer.h"
#include "runtime/env.h"

namespace {

void check(bool ok) {
    if (!ok) abort();
}

volatile uint32_t g_sink;  // the pixels read

constexpr int kLitCross = 4;
constexpr uint32_t kNoButton = 0x12345678;  // a signature that stands for no action

// The game's lit_cross picture the target's texture is: each 4 x 4 cell one colour.
std::vector<uint32_t> game_picture() {
    std::vector<uint32_t> p(32 * 32);
    for (int y = 0; y < 32; y++)
        for (int x = 0; x < 32; x++) p[size_t(y) * 32 + size_t(x)] = 0x80402010u + uint32_t((y / 4) * 8 + x / 4);
    return p;
}

void write(const std::filesystem::path& path, const uint8_t* data, size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

uint32_t u32_at(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void read_all(const uint32_t* pixels, size_t count) {
    uint32_t sum = 0;
    for (size_t i = 0; i < count; i++) sum += pixels[i];
    g_sink = sum;
}

void overlay_icon(const std::filesystem::path& home, const uint8_t* data, size_t size) {
    write(home / "e3hud" / "fuzz.bmp", data, size);
    int32_t w = -1, h = -1;
    uint32_t* icon = icon_load_named("fuzz", &w, &h);
    if (icon) {
        check(size >= 54 && w >= 1 && w <= kIconMaxSide && h >= 1 && h <= kIconMaxSide);
        check(uint64_t(u32_at(data + 10)) + uint64_t(w) * uint64_t(h) * 4 <= size);
        read_all(icon, size_t(w) * size_t(h));
        std::free(icon);
    } else {
        check(w == -1 && h == -1);
    }
}

void upgrade_picture(const std::filesystem::path& home, const uint8_t* data, size_t size) {
    write(home / "UI" / "upgbigi.BFF", data, size);
    uint32_t* face = face_build();
    check((face != nullptr) == (size >= 4096 + 65536));
    if (face) {
        read_all(face, size_t(kFaceSide) * size_t(kFaceSide));
        check(face[0] == 0);  // the corner lies outside the circle
    }
    std::free(face);
}

void prompt_picture(const uint8_t* data, size_t size) {

    int32_t w = 0, h = 0;
    uint32_t* parsed = pr_bmp_parse(data, size, &w, &h);
    int32_t fw = 0, fh = 0;
    uint32_t* loaded = pr_bmp_load("prompts/x1_lit_cross.bmp", &fw, &fh);
    check((parsed != nullptr) == (loaded != nullptr));
    if (parsed) {
        check(w >= 1 && w <= 2048 && h >= 1 && h <= 2048);
        check(fw == w && fh == h);
        uint32_t sum = 0;
        for (size_t i = 0; i < size_t(w) * size_t(h); i++) sum += parsed[i];
        g_sink = sum;
        check(std::memcmp(parsed, loaded, size_t(w) * size_t(h) * 4) == 0);
    }

    // The observer's pad step with the file as the replacement.
    prompt_pictures_reset_for_tests();
    std::vector<uint32_t> texture = game_picture();
    pr_sig_row& row = s_pr_sig[kLitCross];
    row.measured = 1;
    for (int c = 0; c < 64; c++) {
        const uint32_t v = texture[size_t(c / 8) * 4 * 32 + size_t(c % 8) * 4];
        for (int k = 0; k < 4; k++) row.cells[c * 4 + k] = uint8_t(v >> (24 - 8 * k));
    }
    prompts_pad_pic(texture.data(), 32, 32, kNoButton, kPromptXboxOne);
    if (parsed && w == 32 && h == 32)
        check(std::memcmp(texture.data(), parsed, 32 * 32 * 4) == 0);
    else
        check(texture == game_picture());
    std::free(parsed);
    std::free(loaded);
    prompt_pictures_reset_for_tests();
}

struct fuzz_texture {
    uint32_t signature;
    int32_t width, height;
};
const fuzz_texture k_textures[] = {
    {kSigHealthPickup, 64, 64},  {kSigLoadingTip, 256, 256}, {kSigSkillTip, 256, 256},
    {kSigLevel10, 32, 16},       {kSigBossBar, 8, 4},        {kSigBossBarWashed, 8, 4},
    {kSigBossFace, 6, 6},        {kSigBossFaceWashed, 6, 6}, {kSigScreen10Gauge, 16, 16},
    {kSigClearedA, 16, 16},      {kSigClearedB, 16, 16},     {kSigSword, 256, 64},
    {kSigSwordB, 256, 64},       {0x7016C467, 256, 256},     {0x1FE8F9FB, 256, 256},
    {0x12345678, 16, 16},
};

void game_texture(const std::filesystem::path& home, const uint8_t* data, size_t size) {
    static bool icons_written = false;
    if (!icons_written) {  // the observer's icons, so that its copies run
        const auto icon = [&](const char* name, int32_t w, int32_t h) {
            std::string f(54, '\0');
            const auto put = [&f](size_t at, uint32_t v) {
                for (int i = 0; i < 4; i++) f[at + size_t(i)] = char(v >> (8 * i));
            };
            f[0] = 'B';
            f[1] = 'M';
            put(10, 54);
            put(18, uint32_t(w));
            put(22, uint32_t(-h));
            f[28] = 32;
            for (int32_t i = 0; i < w * h; i++) f += std::string("\x10\x80\xF0\xC0", 4);
            write(home / "e3hud" / (std::string(name) + ".bmp"), reinterpret_cast<const uint8_t*>(f.data()), f.size());
        };
        icon("level10", 48, 20);
        icon("boss_troll_bar", 8, 4);
        icon("boss_troll_face", 6, 6);
        xbox_GfxSetIndex(xbox_GfxFind("e3_hud"), 1);
        xbox_GfxSetIndex(xbox_GfxFind("e3_pickups"), 1);
        icons_written = true;
    }
    if (size < 4) return;
    const fuzz_texture& t = k_textures[data[0] % (sizeof k_textures / sizeof k_textures[0])];
    int32_t w = t.width, h = t.height;
    if (data[1] & 1) {
        w = 1 + data[2] % 128;
        h = 1 + data[3] % 128;
    }
    data += 4;
    size -= 4;
    const uint8_t* end = static_cast<const uint8_t*>(std::memchr(data, 0, size));
    const std::string text(reinterpret_cast<const char*>(data), end ? size_t(end - data) : size);
    const size_t used = end ? size_t(end - data) + 1 : size;
    data += used;
    size -= used;

    uint32_t list[kPickupTexMax] = {kSigHealthPickup};
    const int32_t n = pickup_list_parse(text.c_str(), list, 1, kPickupTexMax);
    check(n >= 1 && n <= kPickupTexMax && list[0] == kSigHealthPickup);
    for (int32_t i = 1; i < kPickupTexMax; i++) check((list[i] != 0) == (i < n));

    std::vector<uint32_t> texels(size_t(w) * size_t(h), 0);
    std::memcpy(texels.data(), data, std::min(size, texels.size() * 4));
    e3_tex(t.signature, texels.data(), uint32_t(w), uint32_t(h));
    read_all(texels.data(), texels.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static const std::filesystem::path home = std::filesystem::absolute("hud_files_fuzz.home");
    std::filesystem::create_directories(home / "prompts");
    std::filesystem::create_directories(home / "e3hud");
    std::filesystem::create_directories(home / "UI");
    std::snprintf(g_exe_dir, sizeof g_exe_dir, "%s", home.string().c_str());
    std::snprintf(g_game_dir, sizeof g_game_dir, "%s", home.string().c_str());
    const uint8_t choice = data[0] % vavodo_fuzz::kHudInputs;
    data++;
    size--;
    if (choice == vavodo_fuzz::kHudPromptPicture) {
        write(home / "prompts" / "x1_lit_cross.bmp", data, size);
        prompt_picture(data, size);
    } else if (choice == vavodo_fuzz::kHudIcon) {
        overlay_icon(home, data, size);
    } else if (choice == vavodo_fuzz::kHudTexture) {
        game_texture(home, data, size);
    } else {
        upgrade_picture(home, data, size);
    }
    return 0;
}
