// The cost of one hero level-pack build: a 16 MB game pack rebuilt with the
// full source list of a four-player co-op level (models, textures, weapons
// and animation sets from four source packs), written into the hero cache.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kernel/path_mapping.h"
#include "mods/heroes/pack_builder.h"
#include "runtime/placeholders.h"

namespace {

using Bytes = std::vector<uint8_t>;

void put32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

struct Resource {
    uint32_t type, key, size;
};

// A level pack: the resources one after another on 16-byte boundaries,
// then the table; every resource's first bytes carry its tag.
Bytes pack(const std::vector<Resource>& resources, size_t at_least) {
    Bytes b(8, 0);
    std::vector<uint32_t> offsets;
    for (const Resource& r : resources) {
        const size_t at = (b.size() + 15) / 16 * 16;
        b.resize(at + r.size, 0);
        for (uint32_t i = 0; i < r.size; i += 64) b[at + i] = static_cast<uint8_t>(r.key + i);
        if (r.type == 150) std::memcpy(b.data() + at, "aniz", 4);
        if (r.type == 200) std::memcpy(b.data() + at, "prxb", 4);
        offsets.push_back(static_cast<uint32_t>(at));
    }
    if (b.size() < at_least) b.resize(at_least, 0);
    const size_t table = (b.size() + 15) / 16 * 16;
    b.resize(table + 4 + 12 * resources.size(), 0);
    b[0] = 9;
    put32(b, 4, static_cast<uint32_t>(table));
    put32(b, table, static_cast<uint32_t>(resources.size()));
    for (size_t i = 0; i < resources.size(); i++) {
        put32(b, table + 4 + 12 * i, resources[i].type);
        put32(b, table + 8 + 12 * i, offsets[i]);
        put32(b, table + 12 + 12 * i, resources[i].key);
    }
    return b;
}

void write(const std::filesystem::path& path, const Bytes& b) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

struct Level {
    std::filesystem::path dir = std::filesystem::temp_directory_path() / "heroes_bench";
    std::string host, cache;
    std::vector<std::string> files;
    std::vector<build_src> sources;

    Level() {
        std::filesystem::remove_all(dir);
        xbox_path_reset_for_tests();
        xbox_path_init((dir / "game").string().c_str(), (dir / "save").string().c_str());
        // The game pack: the hero's sets, some textures and models, 16 MB.
        std::vector<Resource> game;
        game.push_back({150, 0xDE94124A, 96 * 1024});
        for (uint32_t i = 0; i < 200; i++) game.push_back({i % 2 ? 300u : 100u, 0x1000 + i, 32 * 1024});
        const Bytes g = pack(game, 16u << 20);
        write(dir / "game" / "worlds" / "04HOLLI1.bfi", g);
        host = (dir / "game" / "worlds" / "04HOLLI1.bfi").string();
        cache = (dir / "heroes" / "bench" / "04HOLLI1.bfi").string();
        std::filesystem::create_directories(dir / "heroes" / "bench");
        // Four source packs of 2 MB: a skin's model, texture, set and
        // weapons for each player.
        const char* const names[4] = {"04HOLLI1.bfa", "00HALV1.bfa", "14THIC2.bfa", "06PLAI1.bfa"};
        for (int p = 0; p < 4; p++) {
            std::vector<Resource> own;
            for (uint32_t i = 0; i < 12; i++) {
                const uint32_t type = i == 0 ? 100 : i == 1 ? 300 : i == 2 ? 150 : 200;
                own.push_back({type, 0x20000 * (p + 1) + i, i < 3 ? 160u * 1024 : 48u * 1024});
            }
            write(dir / "game" / "worlds" / names[p], pack(own, 2u << 20));
            files.push_back(std::string("\\Device\\CdRom0\\worlds\\") + names[p]);
        }
        for (int p = 0; p < 4; p++)
            for (uint32_t i = 0; i < 12; i++) {
                build_src s{};
                s.file = files[p].c_str();
                s.key = 0x20000 * (p + 1) + i;
                s.type = i == 0 ? 100 : i == 1 ? 300 : i == 2 ? 150 : 200;
                s.dest_key = s.key ^ 0x5A5A0000u;
                s.tint = i == 1;
                s.marker = i >= 3;
                sources.push_back(s);
            }
    }
    ~Level() {
        g_hero_models_neighbours = {};
        xbox_path_reset_for_tests();
        std::filesystem::remove_all(dir);
    }
};

void BM_BuildFourPlayerLevelPack(benchmark::State& state) {
    Level level;
    s_build_skin = 1;
    for (auto _ : state) {
        if (!build_file(level.host.c_str(), level.sources.data(), static_cast<int>(level.sources.size()),
                        level.cache.c_str())) {
            state.SkipWithError("the build failed");
            break;
        }
    }
    s_build_skin = -1;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * (16 << 20));
}
BENCHMARK(BM_BuildFourPlayerLevelPack)->Unit(benchmark::kMillisecond);

}  // namespace
