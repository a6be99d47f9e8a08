// The cost of one hero level-pack build: a 16 MB game pack rebuilt with the
// full source list of a four-player co-op level (models, textures, weapons
// and animation sets from four source packs), written into the hero cache;
// and of one animation composition: a hero bank of 200 slots composed onto
// the troll's bank of 56 bones.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kernel/path_mapping.h"
#include "mods/fixes/hero_state.h"
#include "mods/heroes/anim_compose.h"
#include "mods/heroes/anim_pose.h"
#include "mods/heroes/pack_builder.h"
#include "tests/mods/heroes/anim_builder.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Little-endian whatever the host's byte order. The four bytes must already exist in `b`, since
// nothing here grows it.
void put32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// `size` only sets how many bytes `pack` lays down; the table it writes holds type, offset and
// key, with no size.
struct Resource {
    uint32_t type, key, size;
};

// A level pack: the resources one after another on 16-byte boundaries,
// then the table; every resource's first bytes carry its tag.
Bytes pack(const std::vector<Resource>& resources, size_t at_least) {
    // Eight bytes are held back for the header, which is filled in once the table's place is
    // known, so the first resource lands at offset 16.
    Bytes b(8, 0);
    std::vector<uint32_t> offsets;
    for (const Resource& r : resources) {
        const size_t at = (b.size() + 15) / 16 * 16;
        b.resize(at + r.size, 0);
        for (uint32_t i = 0; i < r.size; i += 64) b[at + i] = static_cast<uint8_t>(r.key + i);
        // The tag goes in after the fill loop, which would otherwise overwrite its first byte.
        if (r.type == 150) std::memcpy(b.data() + at, "aniz", 4);
        if (r.type == 200) std::memcpy(b.data() + at, "prxb", 4);
        offsets.push_back(static_cast<uint32_t>(at));
    }
    // The padding goes between the last resource and the table, so the table sits at the end of
    // the file. The game pack's resources take about 6.3 MB; padded to 16 MB, its table starts at
    // 0x1000000.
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

// Game folder, source packs and build list for one level, in a temporary directory. `sources`
// holds raw pointers into the strings of `files`, so `files` must stay unchanged and alive while
// the list is in use.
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
                // The build list below picks its types by the same rule from `i`; the two must
                // change together, or a source would ask for a key under a type its pack does not
                // hold.
                const uint32_t type = i == 0 ? 100 : i == 1 ? 300 : i == 2 ? 150 : 200;
                own.push_back({type, 0x20000 * (p + 1) + i, i < 3 ? 160u * 1024 : 48u * 1024});
            }
            write(dir / "game" / "worlds" / names[p], pack(own, 2u << 20));
            files.push_back(std::string("\\Device\\CdRom0\\worlds\\") + names[p]);
        }
        // A second loop, run once `files` is complete: a push_back could move the strings and
        // leave earlier `file` pointers dangling.
        for (int p = 0; p < 4; p++)
            for (uint32_t i = 0; i < 12; i++) {
                build_src s{};
                s.file = files[p].c_str();
                s.key = 0x20000 * (p + 1) + i;
                s.type = i == 0 ? 100 : i == 1 ? 300 : i == 2 ? 150 : 200;
                // The exclusive-or keeps all 48 destination keys distinct and apart from the
                // source keys: player 0's third resource, 0x20002, becomes 0x5A580002.
                s.dest_key = s.key ^ 0x5A5A0000u;
                s.tint = i == 1;
                s.marker = i >= 3;
                sources.push_back(s);
            }
    }
    // The path mapping is global, so it is reset here before the folders it was given are removed.
    ~Level() {
        xbox_path_reset_for_tests();
        std::filesystem::remove_all(dir);
    }
};

void BM_BuildFourPlayerLevelPack(benchmark::State& state) {
    Level level;
    // Global to the builder, so it is set back to -1 after the loop; a failed build leaves by
    // `break` and still gets there.
    s_build_skin = 1;
    for (auto _ : state) {
        if (!build_file(level.host.c_str(), level.sources.data(), static_cast<int>(level.sources.size()),
                        level.cache.c_str())) {
            state.SkipWithError("the build failed");
            break;
        }
    }
    s_build_skin = -1;
    // Counts the nominal 16 MB of the game pack per build, not the bytes read from the source
    // packs.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * (16 << 20));
}
BENCHMARK(BM_BuildFourPlayerLevelPack)->Unit(benchmark::kMillisecond);

// --- animation composition -------------------------------------------------------

namespace vt = vavodo_test;

// A moving clip of `bones` bones over `duration` ms: every bone turns with a
// rotation key every 33 ms, the root walks forward; attacks and shots carry
// a strike event, a sound event and a damage window.
Bytes moving_clip(uint32_t bones, uint32_t duration, uint32_t seed, bool attack) {
    // `duration` must fit in 16 bits, because key and hit times are cast to uint16_t.
    vt::TimedClipRow row;
    row.duration = duration;
    for (uint32_t b = 0; b < bones; b++) {
        vt::TrackRow t;
        for (uint32_t ms = 0;; ms += 33) {
            // The last key is clamped to the clip's end: 400 ms gives keys at 0, 33, ... 396 and
            // 400. A multiple of 33 ends on its own step, with no duplicate key.
            const uint32_t at = ms < duration ? ms : duration;
            // Proportional to the clamped time, so the shorter last step keeps the same turning
            // speed. The factor runs from 1 to 7: bone 3 with seed 5 turns 0.04 per 33 ms.
            const float angle = 0.02f * static_cast<float>((b + seed) % 7 + 1) * static_cast<float>(at) / 33.0f;
            t.rot.push_back(vt::rot_key(static_cast<uint16_t>(at), vt::axis_angle(0, 0, 1, angle)));
            if (at == duration) break;
        }
        if (b == 0) {
            // The root covers the same 600 units whatever the duration, so shorter clips walk
            // faster.
            t.pos = {vt::pos_key(0, 0, 0, 0), vt::pos_key(static_cast<uint16_t>(duration), 0, 600, 0)};
        } else {
            t.pos = {vt::pos_key(0, 0, 256, 0)};
        }
        row.tracks.push_back(t);
    }
    if (attack) {
        // Not in time order: at 900 ms the events fall at 300 and 225, and the hit rows at 300 and
        // 450.
        row.events = {{duration / 3, 5, 0}, {duration / 4, 1, 192}};
        row.hits = {{static_cast<uint16_t>(duration / 3), 1, 0x204}, {static_cast<uint16_t>(duration / 2), 1, 0x1004}};
    }
    return vt::timed_clip_bytes(row);
}

// Both banks, the bone map and a 64 MB output buffer, all made before timing starts. While this
// object lives, row 9 of the global skin table points into it.
struct Composition {
    static constexpr uint32_t kHeroBones = 40, kHisBones = 56, kSlots = 200;
    Bytes hero, his, out = Bytes(64u << 20);
    uint8_t map[kHisBones];
    SkinRow saved;

    std::filesystem::path dir = std::filesystem::temp_directory_path() / "heroes_bench_compose";

    Composition() {
        // An empty game folder: the troll's throw finds no forest pack.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir / "game");
        xbox_path_reset_for_tests();
        xbox_path_init((dir / "game").string().c_str(), (dir / "save").string().c_str());
        std::vector<Bytes> hero_clips(kSlots);
        for (uint32_t s = 0; s < kSlots; s++) {
            // Slots 16, 33, ... 186 stay empty, leaving 189 clips to compose.
            if (s % 17 == 16) continue;  // the hero's empty slots
            const int cls = anim_class(s) & 0xFF;
            // `s * 37 % 900` is taken before the addition, so durations run from 400 to 1299 ms;
            // slot 30 gets 610.
            hero_clips[s] = moving_clip(kHeroBones, 400 + s * 37 % 900, s, cls == 2 || cls == 3 || cls == 5);
        }
        std::vector<Bytes> his_clips(67);
        for (uint32_t i = 0; i < his_clips.size(); i++) his_clips[i] = moving_clip(kHisBones, 300 + i * 53 % 800, i, false);
        // Slots 25 and 34 get fixed lengths in place of the 825 and 502 ms the formula gives.
        his_clips[25] = moving_clip(kHisBones, 2300, 25, false);
        his_clips[34] = moving_clip(kHisBones, 1166, 34, false);
        hero = vt::game_bank(kHeroBones, hero_clips);
        his = vt::game_bank(kHisBones, his_clips);
        // Indexed by the troll's bone, giving a hero bone. Integer division keeps the result below
        // 40: bones 0 and 1 both map to 0, and bone 55 to 39.
        for (uint32_t b = 0; b < kHisBones; b++) map[b] = static_cast<uint8_t>(b * kHeroBones / kHisBones);
        // Copied before the row is changed, so that the destructor can put the whole row back.
        saved = s_skins[9];
        s_skins[9].key = "troll";
        s_skins[9].retarget = map;
        s_skins[9].bone_count = kHisBones;
    }
    ~Composition() {
        // `retarget` points at this object's `map`, so the row must be restored before the object
        // goes.
        s_skins[9] = saved;
        anim_compose_reset_for_tests();
        xbox_path_reset_for_tests();
        std::filesystem::remove_all(dir);
    }
};

void BM_ComposeTwoHundredSlotsOntoTheTroll(benchmark::State& state) {
    Composition c;
    uint32_t made = 0;
    for (auto _ : state) {
        // The 9 is the skin row the fixture filled in. Each pass composes into the same buffer,
        // and a result of zero counts as failure.
        made = compose_anims(c.hero.data(), static_cast<uint32_t>(c.hero.size()), c.his.data(),
                             static_cast<uint32_t>(c.his.size()), 9, c.out.data(), c.out.size());
        if (!made) {
            state.SkipWithError("the composition failed");
            break;
        }
        benchmark::DoNotOptimize(c.out.data());
    }
    state.counters["bank_bytes"] = made;
    // Throughput is measured on the hero bank read; the size of the composed bank is reported
    // apart, as `bank_bytes`.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(c.hero.size()));
}
BENCHMARK(BM_ComposeTwoHundredSlotsOntoTheTroll)->Unit(benchmark::kMillisecond);

}  // namespace
