// The planted game's fifth stage, an effect: the effect placed in level 0
// is made by the level load's effect object factory and started on the
// level's effect bank; in play its object steps its group every frame,
// whose point spawner keeps the emitter's particles alive, lent by the
// particle pool. Drawing them waits for the object draw walk to see the
// effect (the skipped case says why it does not).
#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

#include "game/game_run.h"
#include "game/planted_game.h"
#include "game/scripted_pad.h"
#include "guest/d3d/d3d_device.h"
#include "guest/effects/effect_globals.h"
#include "guest/effects/effect_records.h"
#include "guest/weapons/effect_object.h"
#include "runtime/guest_memory.h"
#include "support/guest_call.h"
#include "support/pushbuffer_decoder.h"

namespace VAVODO_TEST_FILE {
using namespace vavodo_game_test;
using vavodo_test::PbCommand;

// The effect object's per-frame step and the rotated-quad draw routine,
// each called once a frame for the effect, and the frame at which to look:
// the cap is reached within the first frames (one particle a frame at the
// planted rate).
constexpr uint32_t kEffectStep = 0x0008E9A0, kRotatedQuadDraw = 0x00037860;
constexpr uint32_t kLookAtFrame = 12;
// The world step record's main object database, whose bucket 9 holds the
// placed effect objects.
constexpr uint32_t kWorldStepRecord = 0x008D2484;
// Push buffer words: a begin of primitive 8 (a quad) and the constant
// slot loads (the slot, then its words), slot 104 the quad's position.
constexpr uint32_t kBegin = 0x17FC, kQuad = 8, kConstantSlot = 0x1EA4, kConstantWords = 0xB80;
constexpr uint32_t kPositionSlot = 104;

// The x, y, z of each position loaded at slot 104, in draw order.
std::vector<std::vector<float>> quad_positions(const std::vector<PbCommand>& sent) {
    std::vector<std::vector<float>> out;
    bool position = false;
    for (const PbCommand& c : sent) {
        if (c.method == kConstantSlot) {
            position = c.data == kPositionSlot;
            if (position) out.emplace_back();
        } else if (position && c.method >= kConstantWords && c.method < kConstantWords + 0x80 && out.back().size() < 3) {
            out.back().push_back(std::bit_cast<float>(c.data));
        }
    }
    return out;
}

size_t quads(const std::vector<PbCommand>& sent) {
    size_t n = 0;
    for (const PbCommand& c : sent) n += c.method == kBegin && c.data == kQuad;
    return n;
}

// The new game's level with the walking hero (standing: the pad script only
// starts the game) and the placed effect.
void plant_effect_stage(PlantedGame& game) {
    game.plant_named_units();
    game.plant_walking_hero();
    game.plant_level_effect();
}

// The placed effect, the head of the database's bucket 9, or 0 (a failure
// told) when it is not the planted one.
uint32_t placed_effect(Findings& found) {
    const uint32_t object = rd32(rd32(kWorldStepRecord) + effect_object::kDatabaseBucketHead);
    if (object == 0 || rd32(object) != effect_object::kVtable ||
        rd32(object + effect_object::kEffectId) != static_cast<uint32_t>(PlantedGame::kEffectId) ||
        rd32(object + game_object::kKindCode) != effect_object::kKindCode) {
        found.fail("bucket 9 holds " + hex(object) + " of table " + hex(object ? rd32(object) : 0));
        return 0;
    }
    return object;
}

// The particles of the effect's emitter in list order: x, y, z each.
std::vector<std::vector<float>> particles_of(uint32_t emitter) {
    std::vector<std::vector<float>> out;
    for (uint32_t q = rd32(emitter + fx::EffectEmitter::kFirstParticle); q != 0 && out.size() < 8;
         q = rd32(q + fx::EffectParticle::kLink))
        out.push_back({rdf(q + fx::EffectParticle::kPosition), rdf(q + fx::EffectParticle::kPosition + 4),
                       rdf(q + fx::EffectParticle::kPosition + 8)});
    return out;
}

// The effect object's emitter in slot 0, the one the bank gives.
uint32_t effect_emitter(uint32_t object) {
    const uint32_t group = rd32(object + effect_object::kGroup);
    return group ? rd32(fx::EffectGroup::slot(group, 0)) : 0;
}

// The frustum the planted tables give, built by the game's own routines on
// a scratch view record below the guest stack: a view at the origin looking
// along +y (the frustum set-up with a field of view of 1, a half-angle of
// 0.5 at the planted half, aspect 4/3, depth 0.5 to 200, placed by the
// identity) sees a box ahead wholly, one across its right side partly, and
// neither one behind it nor one far to its left. The draw walk's box test
// reads nothing else of the image.
constexpr uint32_t kFrustumSetUp = 0x000F6630, kFrustumPlace = 0x000F79A0, kBoxTest = 0x000F79C0;
constexpr uint32_t kOutside = 0, kPartly = 1, kWholly = 2;

void check_frustum(Findings& found) {
    using vavodo_test::GuestCall;
    using vavodo_test::Result;
    const uint32_t record = (g_esp - 0x4000) & ~0xFu, matrix = record + 0x500, boxes = record + 0x600;
    for (uint32_t k = 0; k < 16; k++) wrf(matrix + 4 * k, k % 5 == 0 ? 1.0f : 0.0f);
    GuestCall(kFrustumSetUp).ecx(record).args({vavodo_bits(1.0f), vavodo_bits(4.0f / 3.0f), vavodo_bits(0.5f), vavodo_bits(200.0f)})
        .pops(16).result(Result::None).run();
    GuestCall(kFrustumPlace).ecx(record).args({matrix}).pops(4).result(Result::None).run();
    const struct {
        float lo[3], hi[3];
        uint32_t seen;
    } cases[] = {{{-1, 9, -1}, {1, 11, 1}, kWholly},
                 {{4, 9, -1}, {8, 11, 1}, kPartly},
                 {{-1, -11, -1}, {1, -9, 1}, kOutside},
                 {{-60, 9, -1}, {-50, 11, 1}, kOutside}};
    for (const auto& c : cases) {
        for (uint32_t i = 0; i < 3; i++) {
            wrf(boxes + 4 * i, c.lo[i]);
            wrf(boxes + 16 + 4 * i, c.hi[i]);
        }
        wrf(boxes + 12, 1.0f);
        wrf(boxes + 28, 1.0f);
        const uint32_t seen =
            GuestCall(kBoxTest).ecx(record).args({boxes, boxes + 16, boxes + 32}).pops(12).result(Result::Eax).run().eax;
        if (seen != c.seen)
            found.fail("the box from (" + std::to_string(c.lo[0]) + ", " + std::to_string(c.lo[1]) + ") seen " +
                       std::to_string(seen) + ", not " + std::to_string(c.seen));
    }
}

// In play, at the end of the effect object's twelfth step: the object the
// factory made for the placement record (named, placed, the bank's effect
// started, in the database's bucket 9), its group stepped every frame, its
// emitter spawning with its particles at the cap, all lent by the particle
// pool, at the place the record gives; and the planted frustum tables
// work, for the draw that waits for the view.
TEST(PlantedGameEffect, ThePlacedEffectIsAliveWithItsParticlesFromThePool) {
    PlantedGame game;
    plant_effect_stage(game);
    GameRun run(game);
    ScriptedPad pad(run.folder(), kNewGameScript);
    uint32_t stepped = 0;  // the step's object, noted at its entry
    StopPoint stop{kEffectStep, 0, [&stepped](const vavodo_test::FakeCall&, Findings& found) {
                       const uint32_t object = placed_effect(found);
                       if (object == 0) return;
                       if (stepped != object) found.fail("the step of " + hex(stepped));
                       const std::string name = text_at(rd32(object + game_object::kName));
                       if (name != PlantedGame::kEffectName ||
                           rdf(object + game_object::kPosition) != PlantedGame::kEffectX ||
                           rdf(object + game_object::kPosition + 4) != PlantedGame::kEffectY ||
                           rdf(object + game_object::kPosition + 8) != PlantedGame::kEffectZ)
                           found.fail("the effect \"" + name + "\" at (" + std::to_string(rdf(object + game_object::kPosition)) +
                                      ", " + std::to_string(rdf(object + game_object::kPosition + 4)) + ")");
                       const uint32_t emitter = effect_emitter(object);
                       if (emitter == 0 || rd8(emitter + fx::EffectEmitter::kState) != fx::EffectEmitter::kSpawning ||
                           rd8(fx::g_fx_enabled) != 1) {
                           found.fail("the emitter " + hex(emitter) + " in state " +
                                      hex(emitter ? rd8(emitter + fx::EffectEmitter::kState) : 0));
                           return;
                       }
                       const uint32_t alive = rd16(emitter + fx::EffectEmitter::kParticleCount);
                       const uint32_t lent = rd32(fx::stat_word(fx::stats::kInUse));
                       const std::vector<std::vector<float>> particles = particles_of(emitter);
                       if (alive != PlantedGame::kEffectParticles || lent != alive || particles.size() != alive)
                           found.fail("the emitter holds " + std::to_string(alive) + " particles (" +
                                      std::to_string(particles.size()) + " listed), the pool lends " +
                                      std::to_string(lent));
                       // The point spawner starts every particle at the emitter, which the
                       // group started at the object's place.
                       for (const std::vector<float>& p : particles)
                           if (p[0] != PlantedGame::kEffectX || p[1] != PlantedGame::kEffectY || p[2] != PlantedGame::kEffectZ)
                               found.fail("a particle at (" + std::to_string(p[0]) + ", " + std::to_string(p[1]) + ", " +
                                          std::to_string(p[2]) + ")");
                       // The group was stepped once a step of the object: one emitter step
                       // each since the last drawn frame's roll-over, and never twice.
                       if (rd32(fx::stat_word(fx::stats::kGroupSteps)) == 0 ||
                           rd32(fx::stat_word(fx::stats::kGroupSteps)) != rd32(fx::stat_word(fx::stats::kEmitterSteps)))
                           found.fail("group steps " + std::to_string(rd32(fx::stat_word(fx::stats::kGroupSteps))) +
                                      ", emitter steps " + std::to_string(rd32(fx::stat_word(fx::stats::kEmitterSteps))));
                       check_frustum(found);
                   }};
    stop.nth = kLookAtFrame;
    stop.after_return = true;
    stop.before = [&stepped](const vavodo_test::FakeCall& call) { stepped = call.ecx; };
    const RunOutcome out = run.run_to(stop);
    EXPECT_TRUE(out.clean()) << out.report();
    for (const std::string& gap : out.found.gaps) {
        EXPECT_EQ(gap.find("effect object table"), std::string::npos) << gap;
        printf("[GAP] %s\n", gap.c_str());
    }
}

// The frame's draw of the particles: the object draw walk calls the effect
// object's group update for a visible effect, which queues the emitter, and
// the renderer draws one rotated quad per particle, each at its particle.
// The walk draws nothing in play (neither the hero nor the effect): the
// play view is never pointed at the scene, so its frustum keeps the level
// start's field of view, which is 0 (the camera's applied field of view is
// 0 then), and every box test of the walk answers "outside". The routine
// that points it each frame, 0x000E3060, has no caller in the translated
// code and is reached through a routine address of the image that no
// description places.
TEST(PlantedGameEffect, TheFrameDrawsOneQuadPerParticle) {
    PlantedGame game;
    plant_effect_stage(game);
    GameRun run(game);
    ScriptedPad pad(run.folder(), kNewGameScript);
    // At the draw's entry: where its push buffer words begin, and its emitter.
    uint32_t from = 0, drawn = 0;
    StopPoint stop{kRotatedQuadDraw, 1, [&from, &drawn](const vavodo_test::FakeCall&, Findings& found) {
                       const uint32_t object = placed_effect(found);
                       if (object == 0) return;
                       const uint32_t emitter = effect_emitter(object);
                       if (emitter == 0 || drawn != emitter) {
                           found.fail("the draw of " + hex(drawn) + ", the effect's emitter " + hex(emitter));
                           return;
                       }
                       // The frame's draw: one quad a particle, each at its particle's place.
                       const std::vector<PbCommand> sent =
                           vavodo_test::decode_pushbuffer(from, rd32(d3d::kDevice + d3d::kPut));
                       const std::vector<std::vector<float>> particles = particles_of(emitter);
                       if (particles.size() != PlantedGame::kEffectParticles || quads(sent) != particles.size() ||
                           quad_positions(sent) != particles)
                           found.fail("the frame drew " + std::to_string(quads(sent)) + " quads at " +
                                      std::to_string(quad_positions(sent).size()) + " positions for " +
                                      std::to_string(particles.size()) + " particles");
                   }};
    stop.nth = kLookAtFrame;
    stop.after_return = true;
    stop.before = [&from, &drawn](const vavodo_test::FakeCall& call) {
        from = rd32(d3d::kDevice + d3d::kPut);
        drawn = call.args[0];
    };
    const RunOutcome out = run.run_to(stop);
    EXPECT_TRUE(out.clean()) << out.report();
    for (const std::string& gap : out.found.gaps) printf("[GAP] %s\n", gap.c_str());
}

}  // namespace

