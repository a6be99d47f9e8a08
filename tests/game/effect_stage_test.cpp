// The planted game's fifth stage, an effect: the effect placed in level 0
// is made by the level load's effect object factory and started on the
// level's effect bank; in play its object steps its group every frame,
// whose point spawner keeps the emitter's particles alive, lent by the
// particle pool. Each frame the play screen aims the play view at the
// current camera, so the object draw walk sees the effect and the hero and
// draws them, and the frame's push buffer holds one quad per particle.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <string>
#include <vector>

#include "game/game_run.h"
#include "game/planted_game.h"
#include "game/scripted_pad.h"
#include "guest/cameras/camera.h"
#include "guest/characters/character.h"
#include "guest/d3d/d3d_device.h"
#include "guest/effects/effect_globals.h"
#include "guest/effects/effect_records.h"
#include "guest/weapons/effect_object.h"
#include "guest/scene/render_view.h"
#include "guest/scene/scene_lists.h"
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
// The record's view, the one the frame's draws see through.
constexpr uint32_t kSceneView = 0x2090;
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

// The render view object's slot the play screen calls each frame, the
// object draw walk's call of an object's draw slot, and the draw slots of
// the hero (the character's) and of the effect object (its group update).
constexpr uint32_t kFrameViewSetUp = 0x000E3060, kRenderObjectWord = 0x004B8328;
constexpr uint32_t kWalkDrawReturn = 0x00042AF6;
constexpr uint32_t kCharacterDraw = 0x0007FB90, kEffectGroupUpdate = 0x0008EB50;
// The factors the frame view set-up gives the camera's field of view.
constexpr uint32_t kFovFactorA = 0x0017C0B4, kFovFactorB = 0x0017056C;

// A point through a view matrix (row vector times the matrix).
std::vector<double> through(uint32_t matrix, uint32_t point) {
    std::vector<double> out(3);
    for (uint32_t c = 0; c < 3; c++) {
        double v = rdf(matrix + 48 + 4 * c);
        for (uint32_t r = 0; r < 3; r++) v += static_cast<double>(rdf(point + 4 * r)) * rdf(matrix + 16 * r + 4 * c);
        out[c] = v;
    }
    return out;
}

std::string text_of(const std::vector<double>& v) {
    return "(" + std::to_string(v[0]) + ", " + std::to_string(v[1]) + ", " + std::to_string(v[2]) + ")";
}

// In play, once the frame view set-up has run for the twelfth time: the play
// screen called it through the render object with the level scene, and the
// scene's view looks from the current camera's eye at its target (the eye
// at the view's origin, the target straight ahead at its distance) with the
// camera's field of view through the image's two factors, now applied.
TEST(PlantedGameEffect, TheFrameViewSetUpAimsThePlayViewAtTheCurrentCamera) {
    PlantedGame game;
    plant_effect_stage(game);
    GameRun run(game);
    ScriptedPad pad(run.folder(), kNewGameScript);
    vavodo_test::FakeCall called{};
    StopPoint stop{kFrameViewSetUp, 1, [&called](const vavodo_test::FakeCall&, Findings& found) {
                       using cameras::CameraView;
                       using scene::RenderView;
                       const uint32_t scene_record = rd32(kWorldStepRecord), camera = rd32(cameras::kViewWord);
                       if (called.ecx != rd32(kRenderObjectWord) || called.arg(0) != scene_record || scene_record == 0) {
                           found.fail("the set-up called on " + hex(called.ecx) + " for " + hex(called.arg(0)) +
                                      ", the scene " + hex(scene_record));
                           return;
                       }
                       if (camera == 0 || rd8(camera + CameraView::kUseOverride) != 0) {
                           found.fail("the camera view " + hex(camera));
                           return;
                       }
                       const uint32_t view = scene_record + kSceneView, eye = camera + CameraView::kEye,
                                      target = camera + CameraView::kTarget;
                       double distance = 0;
                       for (uint32_t i = 0; i < 3; i++) {
                           const double d = static_cast<double>(rdf(target + 4 * i)) - rdf(eye + 4 * i);
                           distance += d * d;
                       }
                       distance = std::sqrt(distance);
                       const std::vector<double> at_eye = through(view + RenderView::kView, eye),
                                                 at_target = through(view + RenderView::kView, target);
                       const double tolerance = 1e-4 * (1 + distance);
                       if (distance < 0.5 || std::fabs(at_eye[0]) > tolerance || std::fabs(at_eye[1]) > tolerance ||
                           std::fabs(at_eye[2]) > tolerance || std::fabs(at_target[0]) > tolerance ||
                           std::fabs(at_target[1] - distance) > tolerance || std::fabs(at_target[2]) > tolerance)
                           found.fail("the view puts the eye at " + text_of(at_eye) + " and the target at " +
                                      text_of(at_target) + ", " + std::to_string(distance) + " ahead");
                       const float asked = rdf(camera + CameraView::kWantedFov);
                       const float fov =
                           static_cast<float>(static_cast<double>(asked) * rdf(kFovFactorA) * rdf(kFovFactorB));
                       if (!(fov > 0) || rdf(camera + CameraView::kAppliedFov) != asked ||
                           rdf(view + RenderView::kVolume + scene::ViewVolume::kFov) != fov)
                           found.fail("the view's field of view " +
                                      std::to_string(rdf(view + RenderView::kVolume + scene::ViewVolume::kFov)) +
                                      " for the camera's " + std::to_string(asked) + " (applied " +
                                      std::to_string(rdf(camera + CameraView::kAppliedFov)) + ")");
                   }};
    stop.nth = kLookAtFrame;
    stop.after_return = true;
    stop.before = [&called](const vavodo_test::FakeCall& call) { called = call; };
    const RunOutcome out = run.run_to(stop);
    EXPECT_TRUE(out.clean()) << out.report();
}

// What the draw of each object leaves for the frame's passes: the hero's
// model listed in the scene's object table (the model submission lists it),
// the effect's emitter last in the effect renderer's draw list.
void hero_listed(Findings& found) {
    const uint32_t model = rd32(rd32(rd32(cameras::kPlayerWord) + character::kBody) + character::body::kModel);
    for (uint32_t i = 0; i < rd32(scene::SceneObjectTable::kCount) && i < scene::SceneObjectTable::kSlots; i++)
        if (rd32(scene::SceneObjectTable::kObjects + 4 * i) == model) return;
    found.fail("the hero's model " + hex(model) + " is not among the scene's " +
               std::to_string(rd32(scene::SceneObjectTable::kCount)) + " listed objects");
}

void effect_queued(Findings& found) {
    const uint32_t object = placed_effect(found), count = rd32(fx::g_fx_draw_count);
    if (object == 0) return;
    const uint32_t emitter = effect_emitter(object);
    if (emitter == 0 || count == 0 || rd32(fx::g_fx_draw_list + 4 * (count - 1)) != emitter)
        found.fail("the effect renderer's draw list of " + std::to_string(count) + " does not end with the emitter " +
                   hex(emitter));
}

// In play the object draw walk draws the hero (the character's draw slot)
// and the effect (its group update), each with itself as the object, and
// each draw hands its object on to the frame's passes.
TEST(PlantedGameEffect, TheObjectDrawWalkDrawsTheHeroAndTheEffect) {
    const struct {
        const char* what;
        uint32_t draw;
        uint32_t (*object)(Findings&);
        void (*handed_on)(Findings&);
    } rows[] = {{"the hero", kCharacterDraw, [](Findings&) { return rd32(cameras::kPlayerWord); }, hero_listed},
                {"the effect", kEffectGroupUpdate, placed_effect, effect_queued}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        PlantedGame game;
        plant_effect_stage(game);
        GameRun run(game);
        ScriptedPad pad(run.folder(), kNewGameScript);
        vavodo_test::FakeCall called{};
        StopPoint stop{row.draw, 3, [&called, &row](const vavodo_test::FakeCall&, Findings& found) {
                           const uint32_t object = row.object(found);
                           if (object == 0 || called.ecx != object || called.ra != kWalkDrawReturn ||
                               called.arg(1) == 0) {
                               found.fail("the draw of " + hex(called.ecx) + " (the object " + hex(object) +
                                          ") from " + hex(called.ra) + ", seen " + hex(called.arg(1)));
                               return;
                           }
                           row.handed_on(found);
                       }};
        stop.nth = kLookAtFrame;
        stop.after_return = true;
        stop.before = [&called](const vavodo_test::FakeCall& call) { called = call; };
        const RunOutcome out = run.run_to(stop);
        EXPECT_TRUE(out.clean()) << out.report();
    }
}

// The frame's draw of the particles: the object draw walk calls the effect
// object's group update for a visible effect, which queues the emitter, and
// the renderer draws one rotated quad per particle, each at its particle.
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

