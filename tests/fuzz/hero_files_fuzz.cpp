// Fuzz target of the hero records file: the input written as
// heroes/records_v3.dat under a program folder of its own and loaded. The
// load writes nothing but slots 0 to 6 (their flags and 1059 bytes); an
// invalid file leaves every slot as it was and is never overwritten; a valid
// one comes back byte for byte through a save and a second load.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "mods/fixes/hero_state.h"
#include "mods/fixes/hook_select.h"
#include "mods/heroes/hero_records.h"
#include "mods/heroes/heroes_reset.h"
#include "runtime/env.h"

namespace {

void check(bool ok) {
    if (!ok) abort();
}

// Every slot's bytes and flag, each slot its own pattern.
void plant_slots() {
    for (int s = 0; s < kHeroRows; s++) {
        for (int j = 0; j < kHeroRecordBytes; j++) s_recs[s][j] = static_cast<uint8_t>(s * 7 + j * 3 + 0x55);
        s_rec_have[s] = s == kHalvardSlot ? 0 : static_cast<uint8_t>(s & 1);
    }
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::filesystem::path home = std::filesystem::absolute("hero_files_fuzz.home");
    std::filesystem::create_directories(home / "heroes");
    const std::filesystem::path file = home / "heroes" / "records_v3.dat";
    std::filesystem::remove(home / "heroes" / "records.dat");
    const std::string input(reinterpret_cast<const char*>(data), size);
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(input.data(), static_cast<std::streamsize>(input.size()));
    }
    std::snprintf(g_exe_dir, sizeof g_exe_dir, "%s", home.string().c_str());
    hero_state_reset();
    heroes_reset_for_tests();
    s_rec_owner = -1;
    plant_slots();
    static uint8_t before[kHeroRows][kHeroRecordBytes], have_before[kHeroRows];
    std::memcpy(before, s_recs, sizeof before);
    std::memcpy(have_before, s_rec_have, sizeof have_before);

    rec_load_file();
    for (int s = kSavedSkins; s < kHeroRows; s++) {
        check(std::memcmp(s_recs[s], before[s], kHeroRecordBytes) == 0);
        check(s_rec_have[s] == have_before[s]);
    }
    if (s_rec_readonly) {
        check(std::memcmp(s_recs, before, sizeof before) == 0);
        check(std::memcmp(s_rec_have, have_before, sizeof have_before) == 0);
        rec_save_file();
        check(read_file(file) == input);
        return 0;
    }
    for (int s = 0; s < kSavedSkins; s++) check(s_rec_have[s] <= 1);
    static uint8_t loaded[kSavedSkins][kHeroRecordBytes], have_loaded[kSavedSkins];
    std::memcpy(loaded, s_recs, sizeof loaded);
    std::memcpy(have_loaded, s_rec_have, sizeof have_loaded);
    rec_save_file();

    heroes_reset_for_tests();
    plant_slots();
    rec_load_file();
    check(!s_rec_readonly);
    check(std::memcmp(s_recs, loaded, sizeof loaded) == 0);
    check(std::memcmp(s_rec_have, have_loaded, sizeof have_loaded) == 0);
    return 0;
}
