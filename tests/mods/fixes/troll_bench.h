// TrollBench: the troll skin playing as hero 4, the player character at the
// game's player word, an attack record he owns with a kind-1 weapon whose
// two placements stand the mace upright at distinct origins, and a victim
// with a class word, all in the game's heap; the program folder (where the
// combat log goes) a temporary one.
#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "hero_hook_test.h"
#include "mods/fixes/combat_log.h"
#include "mods/fixes/combat_records.h"
#include "runtime/env.h"
#include "support/test_files.h"

namespace vavodo_test {

class TrollBench : public HeroHookTest {
protected:
    void SetUp() override {
        HeroHookTest::SetUp();
        folder = std::make_unique<TempDir>("troll_bench");
        std::snprintf(saved_exe_dir, sizeof saved_exe_dir, "%s", g_exe_dir);
        std::snprintf(g_exe_dir, sizeof g_exe_dir, "%s", folder->path().string().c_str());
        troll = guest_ram(0x1000);
        victim = guest_ram(0x1000);
        weapon = guest_ram(0x1000);
        record = guest_ram(0x100);
        outputs = guest_ram(0x100);
        plant();
    }
    // The bench's words over the blocks it has (again after a test spoiled them).
    void plant() {
        s_guest = fixes::kTrollSkin;
        wr8(fixes::kHeroByte, 4);
        wr8(fixes::kTrollDebugByte, 0);
        wr32(fixes::kPlayer, troll);
        wr32(record + fixes::attack::kOwner, troll);
        wr32(record + fixes::attack::kWeapon, weapon);
        wr32(weapon + fixes::weapon::kKind, 1);
        wr32(victim + fixes::character::kClass, 71);
        place(troll, 10.0f, 0.0f, 0.0f);
        place(victim, 2.5f, 5.196826f, 0.0f);
        // The axis along y from the origin, both placements alike.
        upright(fixes::weapon::kMatrixNow, 0.0f, 0.0f, 0.0f);
        upright(fixes::weapon::kMatrixBefore, 0.0f, 0.0f, 0.0f);
    }
    static void place(uint32_t object, float x, float y, float z) {
        wrf(object + fixes::character::kPosition, x);
        wrf(object + fixes::character::kPosition + 4, y);
        wrf(object + fixes::character::kPosition + 8, z);
    }
    // The weapon matrix at `offset`: identity rows, origin (x, y, z).
    void upright(uint32_t offset, float x, float y, float z) {
        for (uint32_t k = 0; k < 16; k++) wrf(weapon + offset + 4 * k, k % 5 == 0 ? 1.0f : 0.0f);
        wrf(weapon + offset + 48, x);
        wrf(weapon + offset + 52, y);
        wrf(weapon + offset + 56, z);
    }
    void TearDown() override {
        HeroHookTest::TearDown();
        std::snprintf(g_exe_dir, sizeof g_exe_dir, "%s", saved_exe_dir);
    }
    // The combat log as written so far, and its rows of one kind.
    std::string csv() const { return read_all(folder->path() / "troll_combate.csv"); }
    std::vector<std::string> rows(const std::string& kind) const {
        std::vector<std::string> out;
        std::istringstream in(csv());
        for (std::string line; std::getline(in, line);)
            if (line.find("," + kind + ",") != std::string::npos) out.push_back(line + "\n");
        return out;
    }
    uint32_t point() const { return outputs; }
    uint32_t direction() const { return outputs + 0x10; }
    uint32_t fraction() const { return outputs + 0x20; }

    uint32_t troll = 0, victim = 0, weapon = 0, record = 0, outputs = 0;
    std::unique_ptr<TempDir> folder;
    char saved_exe_dir[sizeof g_exe_dir] = {};
};

}  // namespace vavodo_test
