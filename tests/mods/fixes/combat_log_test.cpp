// The troll combat log written into the bench's temporary program folder:
// the rotation of the previous run's file, the header and every kind of row
// byte for byte, the known actors' 8 s, the rock entries, the update bound,
// the byte limit and its FIN row, the switch that keeps the log off and a
// program folder whose names do not fit.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "mods/fixes/troll_power.h"
#include "troll_bench.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

constexpr char kHeader[] =
    "ms,evento,ataque,actor,tipo,ax,ay,az,tx,ty,tz,dist_troll,mx,my,mz,dist_maza,dz_maza,resultado,detalle\n";
constexpr uint32_t kFromSweep = 0x000BEAB0, kMelee = 0x000BECFF, kProjectileHit = 0x000DA2B0;

std::string format(const char* f, uint32_t a = 0, uint32_t b = 0, uint32_t c = 0, uint32_t d = 0) {
    char text[400];
    std::snprintf(text, sizeof text, f, a, b, c, d);
    return text;
}

class CombatLogRows : public TrollBench {
protected:
    void SetUp() override {
        TrollBench::SetUp();
        enemy = guest_ram(0x400);
        wr32(enemy + fixes::character::kClass, 71);
        place(enemy, 2.5f, 5.196826f, 0.0f);
        stack = guest_ram(0x100);
        rock = guest_ram(0x600);
        wr32(rock + 0x3D0, 7);
        put(rock + 0x3E8, 10.0f, 0.0f, 2.0f);
        put(rock + 0x3F8, 2.5f, 5.196826f, 0.0f);
        put(rock + 0x408, 2.5f, 5.196826f, 3.0f);
        wrf(rock + 0x4C4, 1.5f);
        aim = guest_ram(0x10);
        put(aim, 0.6f, 0.8f, 0.0f);
    }
    static void put(uint32_t at, float x, float y, float z) { wrf(at, x), wrf(at + 4, y), wrf(at + 8, z); }
    void probe(int32_t lane, int fallback = 0) {
        const uint32_t saved[6] = {kFromSweep, record, victim, outputs, outputs + 16, outputs + 32};
        mk_sweep_report(saved, lane, fallback);
    }
    // The hit post's stack from `ra`, then the power hook.
    void hit(uint32_t ra, uint32_t target, uint32_t attacker, uint32_t arm) {
        wr32(stack, ra);
        wr32(stack + 4, target);
        wr32(stack + 8, arm);
        wr32(stack + 12, attacker);
        wr32(stack + 0x30, 40);
        wr32(stack + 0x34, 5);
        mk_troll_hit(stack);
    }
    void launch(uint32_t r) {
        const float hand[3] = {1.0f, 2.0f, 3.0f};
        clog_rock_arm(troll, 1, aim, hand);
        clog_rock_launched(r);
    }
    uint32_t enemy = 0, stack = 0, rock = 0, aim = 0;
};

TEST_F(CombatLogRows, EveryKindOfRow) {
    probe(3);
    wr32(record + fixes::attack::kVictims, 1);
    wr32(record + fixes::attack::kMode, 4);
    wr32(record + fixes::attack::kDamage, 40);
    wr32(record + fixes::attack::kKind, 5);
    mk_clog_swing(record, 0);
    wr32(record + fixes::attack::kVictims, 2);
    mk_clog_swing(record, 1);
    hit(kMelee, victim, troll, weapon);
    hit(kMelee, troll, enemy, weapon);
    hit(kProjectileHit, victim, troll, weapon);
    launch(rock);
    clog_rock_update(0, rock);
    clog_rock_update(1, 0);
    const std::string expected =
        std::string(kHeader) +
        format("50000,SONDA,%08X,%08X,71,2.50,5.20,0.00,10.00,0.00,0.00,9.12,0.00,5.20,0.00,2.50,0.00,sonda3,\n",
               record, victim) +
        format("50000,GOLPEO,%08X,00000000,0,0.00,0.00,0.00,10.00,0.00,0.00,-1.00,0.00,5.20,0.00,-1.00,0.00,,"
               "modo=4 dano=40 tipo=5 victimas=1>2\n",
               record) +
        format("50000,CERCA,%08X,%08X,71,2.50,5.20,0.00,10.00,0.00,0.00,9.12,0.00,5.20,0.00,2.50,0.00,,\n", record,
               victim) +
        format("50000,GOLPE,00000000,%08X,71,2.50,5.20,0.00,10.00,0.00,0.00,9.12,,,,,,aplicado,dano=80 tipo=5\n",
               victim) +
        format("50000,RECIBE,00000000,%08X,71,2.50,5.20,0.00,10.00,0.00,0.00,9.12,,,,,,,arma=1 dano=40 tipo=5\n",
               enemy) +
        format("50000,IMPACTO,00000000,%08X,71,2.50,5.20,0.00,10.00,0.00,0.00,9.12,0.00,0.00,0.00,-1.00,0.00,jugador,"
               "ret=000DA2B0 arma=%08X dueno=%08X dano=40 tipo=5\n",
               victim, weapon, troll) +
        format("50000,TIRO,%08X,00000000,7,10.00,0.00,2.00,10.00,0.00,0.00,0.00,2.50,5.20,0.00,9.12,-2.00,fijado,"
               "mano=1.00 2.00 3.00 dir=0.60 0.80 0.00 t=1.50\n",
               rock) +
        // The nearest live actor: the victim and the enemy stand alike, the first remembered wins.
        format("50000,ROCA,%08X,%08X,7,2.50,5.20,0.00,10.00,0.00,0.00,9.12,2.50,5.20,3.00,3.00,3.00,vuela,"
               "n=1 objetivo=3.00\n",
               rock, victim);
    EXPECT_EQ(csv(), expected);
}

TEST_F(CombatLogRows, TheProbeWordsAndTheGate) {
    probe(0);
    probe(-1, 1);
    probe(-1, 0);
    s_guest = 14;
    probe(2);
    s_guest = fixes::kTrollSkin;
    const uint32_t saved[6] = {kFromSweep + 1, record, victim, outputs, outputs + 16, outputs + 32};
    mk_sweep_report(saved, 1, 0);
    const std::vector<std::string> r = rows("SONDA");
    ASSERT_EQ(r.size(), 3u);
    EXPECT_NE(r[0].find(",sonda0,\n"), std::string::npos);
    EXPECT_NE(r[1].find(",respaldo,\n"), std::string::npos);
    EXPECT_NE(r[2].find(",fallo,\n"), std::string::npos);
}

TEST_F(CombatLogRows, ActorsNearForEightSeconds) {
    probe(3);  // remembers the victim
    const struct {
        uint64_t later;
        size_t near_rows;
    } cases[] = {{7999, 1}, {8000, 0}, {9000, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.later);
        const size_t before = rows("CERCA").size();
        now() = 50000 + c.later;
        mk_clog_swing(record, 0);
        mk_clog_swing(record, 1);
        EXPECT_EQ(rows("CERCA").size() - before, c.near_rows);
    }
    // 12 units away horizontally is no longer near.
    now() = 60000;
    probe(3);
    place(victim, 10.0f, 12.0f, 0.0f);
    const size_t before = rows("CERCA").size();
    mk_clog_swing(record, 1);
    EXPECT_EQ(rows("CERCA").size(), before);
    place(victim, 10.0f, 11.99f, 0.0f);
    mk_clog_swing(record, 1);
    EXPECT_EQ(rows("CERCA").size(), before + 1);
}

TEST_F(CombatLogRows, ANinthRockReplacesTheOldest) {
    uint32_t rocks[9];
    for (int k = 0; k < 9; k++) {
        rocks[k] = guest_ram(0x600);
        now() = 50000 + static_cast<uint64_t>(k);
        launch(rocks[k]);
    }
    const CombatLog& log = combat_log_state();
    EXPECT_EQ(log.rocks[0].rock, rocks[8]);
    for (int k = 1; k < 8; k++) EXPECT_EQ(log.rocks[k].rock, rocks[k]) << k;
    EXPECT_EQ(rows("TIRO").size(), 9u);
    // A launch without its arming is not seen.
    clog_rock_launched(rock);
    EXPECT_EQ(rows("TIRO").size(), 9u);
}

TEST_F(CombatLogRows, RockImpactsAfterALaunch) {
    hit(kProjectileHit, victim, enemy, 0);  // nobody's rock: no row
    EXPECT_EQ(rows("IMPACTO").size(), 0u);
    launch(rock);
    hit(kProjectileHit, victim, enemy, rock);
    now() = 54000;
    hit(kProjectileHit, victim, enemy, 0);
    now() = 54001;
    clog_rock_update(0, rock);
    clog_rock_update(1, 0);  // the rock's entry stays, so the rock itself still counts
    wr8(rock + 0x3E4, 1);
    clog_rock_update(0, rock);
    clog_rock_update(1, 0);
    hit(kProjectileHit, victim, enemy, 0);
    const std::vector<std::string> r = rows("IMPACTO");
    ASSERT_EQ(r.size(), 2u);
    EXPECT_NE(r[0].find(format("50000,IMPACTO,%08X,%08X,71,", rock, victim)), std::string::npos) << r[0];
    EXPECT_NE(r[0].find(",2.50,5.20,3.00,3.00,3.00,roca,"), std::string::npos) << r[0];
    EXPECT_NE(r[1].find(",otro,ret=000DA2B0 arma=00000000"), std::string::npos) << r[1];
    const std::vector<std::string> flights = rows("ROCA");
    ASSERT_EQ(flights.size(), 2u);
    EXPECT_NE(flights[1].find(",fin,n=2 "), std::string::npos) << flights[1];
    EXPECT_EQ(combat_log_state().rocks[0].rock, 0u);
}

TEST_F(CombatLogRows, AFlightEndsAfterFourHundredUpdates) {
    launch(rock);
    for (int k = 0; k < 401; k++) {
        clog_rock_update(0, rock);
        clog_rock_update(1, 0);
    }
    EXPECT_EQ(rows("ROCA").size(), 400u);
    EXPECT_EQ(combat_log_state().rocks[0].rock, 0u);
}

TEST_F(CombatLogRows, AnotherSkinClearsTheFlight) {
    launch(rock);
    clog_rock_update(0, rock);
    s_guest = 14;
    clog_rock_update(1, 0);
    EXPECT_EQ(combat_log_state().rocks[0].rock, 0u);
    EXPECT_EQ(rows("ROCA").size(), 0u);
}

TEST_F(CombatLogRows, TheLimitEndsTheLog) {
    combat_log_set_limit(sizeof kHeader - 1 + 150);
    for (int k = 0; k < 4; k++) probe(1);
    const std::string text = csv();
    const std::vector<std::string> r = rows("SONDA");
    ASSERT_EQ(r.size(), 2u);  // the second row passes 150 bytes
    EXPECT_EQ(text.substr(text.size() - 38), "50000,FIN,,,,,,,,,,,,,,,,limite,40 MB\n");
    EXPECT_EQ(clog_ready(), 0);
}

TEST_F(CombatLogRows, TwoRunsKeepThePreviousLog) {
    probe(3);
    const std::string first = csv();
    combat_log_reset();  // the next run of the program
    write_all(folder->path() / "troll_combate_anterior.csv", "older");
    EXPECT_EQ(clog_ready(), 1);
    EXPECT_EQ(csv(), kHeader);
    EXPECT_EQ(read_all(folder->path() / "troll_combate_anterior.csv"), first);
}

TEST_F(CombatLogRows, SwitchedOffNothingIsMade) {
    write_all(folder->path() / "troll_combate.csv", "kept");
    set_switch("MK_NOCOMBATLOG", "1");
    probe(3);
    EXPECT_EQ(clog_ready(), 0);
    EXPECT_EQ(csv(), "kept");
    EXPECT_FALSE(std::filesystem::exists(folder->path() / "troll_combate_anterior.csv"));
}

TEST_F(CombatLogRows, AProgramFolderTooLongForTheNames) {
    std::string longer(500, 'a');
    std::snprintf(g_exe_dir, sizeof g_exe_dir, "%s", (folder->path().string() + "/" + longer).c_str());
    EXPECT_EQ(clog_ready(), 0);
    EXPECT_EQ(combat_log_state().state, 0);
    EXPECT_FALSE(std::filesystem::exists(folder->path() / "troll_combate.csv"));
}

}  // namespace
