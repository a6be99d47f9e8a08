// The hero records file target's seeds: the current form with the seven
// saved skins and with none, and both legacy forms, from the builders the
// records' tests use.
#pragma once
#include <string>
#include <vector>

#include "../mods/heroes/hero_record_files.h"

namespace vavodo_fuzz {

inline std::vector<std::string> hero_files_seeds() {
    using namespace vavodo_test;
    std::vector<HeroRecordEntry> mixed = seven_entries();
    mixed[2].have = 0;
    mixed.push_back({"sylvar", 1, hero_record_bytes(9)});
    return {mkh3_file(seven_entries()), mkh3_file({}), mkh3_file(mixed), legacy_file(4), legacy_file(7)};
}

}  // namespace vavodo_fuzz
