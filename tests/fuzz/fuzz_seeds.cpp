// Writes the seed corpus of every fuzz target of the game's readers into
// <folder>/<target>/, from the builders the targets and their readers' tests
// share; run by the build, so no input file lives in the repository.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "decoder_seeds.h"
#include "effect_seeds.h"
#include "film_seeds.h"
#include "front_end_seeds.h"
#include "hero_bank_seeds.h"
#include "hero_files_seeds.h"
#include "hero_asset_seeds.h"
#include "hero_pack_seeds.h"
#include "hud_files_seeds.h"
#include "initialiser_stretch_seeds.h"
#include "lang_seeds.h"
#include "level_seeds.h"
#include "net_config_seeds.h"
#include "net_seeds.h"
#include "pad_script_seeds.h"
#include "report_seeds.h"
#include "save_seeds.h"
#include "script_seeds.h"
#include "sound_seeds.h"
#include "texture_seeds.h"
#include "troll_records_seeds.h"
#include "vs_sound_seeds.h"
#include "support/guest_fixture.h"
#include "wave_bank_seeds.h"
#include "wave_seeds.h"
#include "world_seeds.h"
#include "xbe_seeds.h"

namespace {

// Pairs a fuzz target's name with the builder of its corpus. The builder is held as a plain
// function pointer, so listing it here runs nothing; it is called only from the loop in main, once
// guest memory exists.
struct TargetSeeds {
    const char* target;
    std::vector<std::string> (*seeds)();
};

// Each name becomes a folder name under the output folder, so two rows with the same name would
// overwrite each other's seeds.
const TargetSeeds kTargets[] = {
    {"save_fuzz", vavodo_fuzz::save_seeds},
    {"wave_fuzz", vavodo_fuzz::wave_seeds},
    {"film_fuzz", vavodo_fuzz::film_seeds},
    {"decoder_fuzz", vavodo_fuzz::decoder_seeds},
    {"level_fuzz", vavodo_fuzz::level_seeds},
    {"script_fuzz", vavodo_fuzz::script_seeds},
    {"report_fuzz", vavodo_fuzz::report_seeds},
    {"world_fuzz", vavodo_fuzz::world_seeds},
    {"effect_fuzz", vavodo_fuzz::effect_seeds},
    {"texture_fuzz", vavodo_fuzz::texture_seeds},
    {"sound_fuzz", vavodo_fuzz::sound_seeds},
    {"pad_script_fuzz", vavodo_fuzz::pad_script_seeds},
    {"hero_files_fuzz", vavodo_fuzz::hero_files_seeds},
    {"troll_records_fuzz", vavodo_fuzz::troll_records_seeds},
    {"hero_pack_fuzz", vavodo_fuzz::hero_pack_seeds},
    {"hero_asset_fuzz", vavodo_fuzz::hero_asset_seeds},
    {"hero_bank_fuzz", vavodo_fuzz::hero_bank_seeds},
    {"wave_bank_fuzz", vavodo_fuzz::wave_bank_seeds},
    {"vs_sound_fuzz", vavodo_fuzz::vs_sound_seeds},
    {"lang_fuzz", vavodo_fuzz::lang_seeds},
    {"net_packet_fuzz", vavodo_fuzz::net_seeds},
    {"hud_files_fuzz", vavodo_fuzz::hud_files_seeds},
    {"net_config_fuzz", vavodo_fuzz::net_config_seeds},
    {"front_end_fuzz", vavodo_fuzz::front_end_seeds},
    {"xbe_fuzz", vavodo_fuzz::xbe_seeds},
    {"initialiser_stretch_fuzz", vavodo_fuzz::initialiser_stretch_seeds},
};

}  // namespace

// Exits with 0 when every seed is written, 2 on a wrong argument count and 1 at the first file
// that fails. Files written before a failure stay on disk.
int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: fuzz_seeds FOLDER\n");
        return 2;
    }
    // The decoder's builder reads the image's identifiers from guest memory.
    vavodo_test::GuestMemory memory;
    for (const TargetSeeds& t : kTargets) {
        const std::filesystem::path folder = std::filesystem::path(argv[1]) / t.target;
        // Creates missing parents too and accepts a folder that already exists, so a rerun works.
        // Nothing is deleted: if a builder now returns fewer seeds, the higher-numbered files of
        // an earlier run remain.
        std::filesystem::create_directories(folder);
        const std::vector<std::string> seeds = t.seeds();
        for (size_t i = 0; i < seeds.size(); i++) {
            // A seed's number is its position in the builder's list, so the five front end seeds
            // become seed-0 to seed-4, and reordering a builder renames its files. Binary mode
            // keeps bytes equal to a newline from being translated on Windows.
            std::ofstream out(folder / ("seed-" + std::to_string(i)), std::ios::binary);
            out.write(seeds[i].data(), static_cast<std::streamsize>(seeds[i].size()));
            // A failed open also leaves the stream in a failed state, so this test covers it
            // without a separate check after the constructor.
            if (!out) {
                fprintf(stderr, "fuzz_seeds: cannot write %s\n", (folder / ("seed-" + std::to_string(i))).c_str());
                return 1;
            }
        }
    }
    return 0;
}
