// Fuzz target of the extra heroes' readers of level packs and pictures. The
// first byte picks the reader (hero_pack_seeds.h), the second gives its
// choices, the rest is the input, held in a buffer of exactly its size so a
// read past it is found: every lookup's resource ends inside the table,
// which lies inside the input; the BMP reader's pixels match the sizes it
// stored; the counter patch writes only inside its copy of the input.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "guest_fuzz.h"
#include "hero_pack_seeds.h"
#include "mods/heroes/hud_ammo.h"
#include "mods/heroes/pack_files.h"
#include "mods/heroes/pictures.h"
#include "runtime/env.h"

namespace {

const size_t kMaxInput = 4u << 20;

void check(bool ok, const char* what) {
    if (!ok) {
        fprintf(stderr, "[FUZZ] %s\n", what);
        abort();
    }
}

// Every byte handed out is read once into it.
uint32_t g_sink;

uint32_t u32_at(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

// The program folder of the pictures: a temporary folder with one 64 x 128
// HUD picture for every skin the counter patch reads.
const std::filesystem::path& folder() {
    static const std::filesystem::path dir = [] {
        const std::filesystem::path d = std::filesystem::temp_directory_path() / "hero_pack_fuzz";
        std::filesystem::create_directories(d / "hudammo");
        std::snprintf(g_exe_dir, sizeof g_exe_dir, "%s", d.string().c_str());
        const vavodo_test::Bytes bmp =
            vavodo_test::bmp_file(64, 128, std::vector<uint32_t>(64 * 128, 0x80C08040u), 32);
        for (const char* key : {"tavrin", "mervald", "pellin", "grosk", "vaxarath", "grak", "corvath", "grakcap", "troll",
                                "nightwarden", "orc", "brannoc", "sylvar"}) {
            std::ofstream out(d / "hudammo" / (std::string(key) + ".bmp"), std::ios::binary);
            out.write(reinterpret_cast<const char*>(bmp.data()), static_cast<std::streamsize>(bmp.size()));
        }
        return d;
    }();
    return dir;
}

void write_file(const std::filesystem::path& path, const uint8_t* data, size_t size) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

void lookups(const uint8_t* pack, size_t size) {
    if (size < 8) return;
    const uint64_t table = u32_at(pack + 4);
    uint32_t offset = 0, end = 0;
    int32_t type = 0;
    // Every table entry that lies in the input, by its own key and type and
    // by its key alone.
    for (uint64_t at = table + 4; at + 12 <= size && at < table + 4 + 12 * 4096; at += 12) {
        const uint32_t t = u32_at(pack + at), key = u32_at(pack + at + 8);
        for (int32_t asked : {static_cast<int32_t>(t & 0x7FFFFFFF), -1}) {
            if (!res_find(pack, size, key, asked, &offset, &end, &type)) continue;
            check(end <= table && table + 4 <= size, "a resource's end past the table");
            check(asked < 0 || type == asked, "the found type is not the one asked");
            for (uint64_t i = offset; i < end; i++) g_sink += pack[i];
        }
    }
}

void bmp(const uint8_t* data, size_t size) {
    const std::filesystem::path path = folder() / "input.bmp";
    write_file(path, data, size);
    int width = -1, height = -1;
    uint32_t* pixels = bmp_load_argb(path.string().c_str(), &width, &height);
    if (pixels) {
        check(width >= 1 && width <= kBmpMaxSide && height >= 1 && height <= kBmpMaxSide, "pixels of a refused size");
        for (size_t i = 0; i < static_cast<size_t>(width) * height; i++) g_sink += pixels[i];
        std::free(pixels);
    }
}

void hud_ammo(const uint8_t* pack, size_t size, uint8_t choices) {
    // The game file and its Ithvane variant, for the skins that take his.
    const std::filesystem::path game = folder() / "level.bfa";
    write_file(game, pack, size);
    write_file(folder() / "level.bfl", pack, size);
    std::unique_ptr<uint8_t[]> out(new uint8_t[size ? size : 1]);
    if (size) std::memcpy(out.get(), pack, size);
    hud_ammo_patch(out.get(), pack, size, choices % 17, game.string().c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    folder();
    vavodo_fuzz::FuzzGuest guest;
    vavodo_fuzz::InputReader input(data, size);
    const uint8_t reader = input.byte() % vavodo_fuzz::kHeroPackReaders;
    const uint8_t choices = input.byte();
    const std::string rest = input.rest(kMaxInput);
    std::unique_ptr<uint8_t[]> bytes(new uint8_t[rest.size() ? rest.size() : 1]);
    if (!rest.empty()) std::memcpy(bytes.get(), rest.data(), rest.size());
    const uint8_t* in = rest.empty() ? nullptr : bytes.get();
    switch (reader) {
    case vavodo_fuzz::kHeroLookups:
        lookups(in, rest.size());
        break;
    case vavodo_fuzz::kHeroBmp:
        bmp(in, rest.size());
        break;
    case vavodo_fuzz::kHeroHudAmmo:
        if (in) hud_ammo(in, rest.size(), choices);
        break;
    default:
        // The builder's readers (game file, source pack, override file,
        // texture merge, size plan) are called by their owners' code.
        break;
    }
    return 0;
}
