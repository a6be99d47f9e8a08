// The planted game's effect: level 0's effect bank (chunk type 700, which
// the level load hands to the bank loader) and one effect placed in the
// level (a placement record of the effect object's factory), with what the
// effect's road reads from the image: the handler factory's two id tables,
// the group step's start table, the renderer's draw switch, the quad
// vertices and the effect object's table of operations.
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/level_seeds.h"
#include "game/planted_game.h"
#include "guest/effects/effect_builder.h"
#include "guest/script/script_image_builder.h"
#include "runtime/vavodo.h"
#include "support/guest_fixture.h"
#include "support/startup_image.h"

using namespace vavodo_test;

namespace vavodo_game_test {

namespace {

// The handler factory's case blocks in the order they stand in the
// factory: the eleven spawners (ids 1000 to 1010 index the table at
// 0x3621C) and the twelve transformers (ids 2001 to 2012, 0x36248). The
// tables are planted in that order, so id 1001 is the point spawner.
constexpr uint32_t kSpawnerIds = 0x0003621C, kTransformerIds = 0x00036248;
constexpr uint32_t kSpawnerBlocks[11] = {0x36152, 0x36158, 0x3615E, 0x36164, 0x3616A, 0x36170,
                                         0x36176, 0x3617C, 0x36182, 0x36188, 0x3618E};
constexpr uint32_t kTransformerBlocks[12] = {0x361B4, 0x361BA, 0x361C0, 0x361C6, 0x361CC, 0x361D2,
                                             0x361D8, 0x361DE, 0x361E4, 0x361EA, 0x361F0, 0x361F6};
constexpr uint16_t kPointSpawner = 1001, kAgeExpiry = 3000;

// The group step's start table (start modes 1 to 6), its blocks in their
// listed order: mode 5 starts the emitter at once.
constexpr uint32_t kStartTable = 0x0003C35C;
constexpr uint32_t kStartBlocks[6] = {0x3BCCA, 0x3BCD7, 0x3BCEC, 0x3BD00, 0x3BD14, 0x3BD19};
constexpr uint32_t kStartAtOnce = 5;

// The renderer's debug switch (drawing on), the first-load byte (the first
// bank load makes the quad's vertex buffer) and the quad's four 20-byte
// vertices (a unit square: x, y, z, u, v).
constexpr uint32_t kDrawSwitch = 0x0018D560, kFirstLoad = 0x0018D618, kQuadVertices = 0x0018D510;

// The effect object's table of operations: its slots up to the Actor
// table that follows it (0x174830). Each named slot holds the effect
// object's method (or the base's) whose role its callers give that slot:
//  - 0: the level load's start-up of every placed object; the placement
//    initialiser.
//  - 1 (+0x04): the world step's first object pass, with the step; the
//    per-frame step.
//  - 3 (+0x0C): the object draw walk's draw, three words; the group update.
//  - 10 (+0x28): set position, three floats; the collidable base's.
//  - 11 (+0x2C): set rotation angles; the game object's.
//  - 12 (+0x30): the activation switch; activate or deactivate.
//  - 14 (+0x38): the area's state byte the per-frame step hands over;
//    enable or disable (the area-awake bit 0x2000).
//  - 21 (+0x54): the message handler.
//  - 27 (+0x6C): called after a start and a position change; the sweep box
//    from the group's box.
//  - 33, 34 (+0x84, +0x88): the collision volume and the draw walk's bounds
//    record, both the base's sweep record at +0x170.
// The other slots share one trap.
constexpr uint32_t kEffectTable = 0x00174798, kEffectTableSlots = (0x00174830 - kEffectTable) / 4;
constexpr std::pair<uint32_t, uint32_t> kNamedEffectSlots[] = {
    {0, 0x0008E690},  {1, 0x0008E9A0},  {3, 0x0008EB50},  {10, 0x000DE630}, {11, 0x00097860}, {12, 0x0008EB80},
    {14, 0x0008EC70}, {21, 0x0008EAA0}, {27, 0x0008E920}, {33, 0x00061230}, {34, 0x00061230}};

// Placement record kind 9 (the effect objects' kind code and bucket) to
// the effect object's factory.
constexpr uint32_t kEffectKind = 9, kRecordKindCases = 0x000F5DC4, kEffectCase = 0x000F5C55;
constexpr uint32_t kBankChunk = 700, kPlacementChunk = 500, kBankKey = 0x0000A11C;

// The emitter: draw kind 4 (rotated quads), started at once, no stop; a
// particle lives far longer than any run. The size is above the smallest
// the quad draw draws (the float at 0x18AC58, whatever a planting gives it);
// the spawn record's quad factors and pivot are the draw's parameters at
// +0x68..+0x74.
constexpr uint32_t kRotatedQuads = 4;
constexpr uint16_t kSpawnRate = 60;
constexpr float kParticleSize = 6.5f, kParticleLife = 1000.0f;
constexpr uint32_t kTextureKey = 0x0000B07, kTextureSide = 16, kLinearArgb = 0x12;
constexpr uint32_t kEffectBody = 44;

// The play view's perspective, which the object draw walk's visibility
// test reads: level 0's entry of the level table of view distances (15
// entries of the level, near, far; with none planted level 0 matches a zero
// entry and the view has no depth), and the factors the frame view set-up
// gives the camera's field of view and the aspect each frame.
constexpr uint32_t kLevelDistances = 0x0017B820, kFovFactor = 0x0017C0B4, kAspect = 0x0017C0B8;
constexpr float kNear = 0.5f, kFar = 200.0f, kAspectRatio = 4.0f / 3.0f;
// The image's factors the field of view passes through: the camera's own
// (type 0's planted 0.875), the scale at 0x17056C and the half-angle factor
// at 0x18AC34; the factor is chosen so that the half-angle is 0.5.
constexpr uint32_t kFovScale = 0x0017056C, kHalfAngle = 0x0018AC34;
constexpr float kCameraFov = 0.875f, kHalfAngleWanted = 0.5f;

// The view's world frustum (its planes, their nearest and farthest box
// corners and the projected outline edges), which the visibility test
// reads, is built from tables of the image: the axis pairs of the three
// projections, the corner triples of the six planes (near, far, top,
// bottom, left, right; their normals outward for the corner numbering of
// the frustum set-up: near 0-3 and far 4-7, each from the upper left
// clockwise as seen along the view), the twelve frustum edges with their
// two planes each, the reference corners in the box test's numbering (bit
// 0 x, bit 1 y, bit 2 z high), the running bounds' starts and the normal
// threshold.
constexpr uint32_t kAxisPairs = 0x00184A6C, kPlaneTriples = 0x00184A88, kFrustumEdges = 0x00184AD0;
constexpr uint32_t kEdgeFaces = 0x00184B30, kReferenceCorners = 0x001D8020;
constexpr uint32_t kRunningMaximumStart = 0x00184A64, kRunningMinimumStart = 0x00184A68, kNormalThreshold = 0x0017AFE4;
constexpr uint32_t kAxisPair[3][2] = {{1, 2}, {0, 2}, {0, 1}};
constexpr uint32_t kPlaneTriple[6][3] = {{2, 1, 0}, {4, 5, 6}, {0, 1, 5}, {6, 2, 3}, {7, 3, 0}, {1, 2, 6}};
constexpr uint32_t kFrustumEdge[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                                          {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
constexpr uint32_t kEdgeFace[12][2] = {{0, 2}, {0, 5}, {0, 3}, {0, 4}, {1, 2}, {1, 5},
                                       {1, 3}, {1, 4}, {2, 4}, {2, 5}, {3, 5}, {3, 4}};
constexpr float kBoundStart = 1.0e30f, kNormalEpsilon = 1.0f / 1024.0f;

constexpr uint32_t kScratch = 0x00600000;

uint32_t bits(float f) { return vavodo_bits(f); }

std::string effect_bank() {
    using namespace vavodo_test::effects;
    BankDescription d;
    Emitter quads;
    quads.slot = 0;
    quads.spawn = Handler{kPointSpawner, 0, {{0x68, bits(1.0f)}, {0x6C, bits(1.0f)}, {0x70, 0}, {0x74, 0}}};
    quads.particle = Handler{kAgeExpiry, 0, {{0x08, bits(kParticleLife)}}};
    quads.params.size_min = quads.params.size_max = kParticleSize;
    quads.params.life_min = quads.params.life_max = kParticleLife;
    quads.params.spawn_rate = kSpawnRate;
    quads.params.max_particles = PlantedGame::kEffectParticles;
    quads.params.flags = kRotatedQuads | kStartAtOnce << 8;
    quads.params.frame_flags = 0x100 | 1;  // one frame, not animated
    quads.params.frames = {kTextureKey};
    // The group flags' low byte asks the effect object to step the group.
    d.effects = {{PlantedGame::kEffectId, {quads}, {{0x20, 1}}}};
    d.textures = {{kTextureKey, 4 * kTextureSide * kTextureSide}};

    GuestMemory scratch;
    const EffectBankBuilder builder(d);
    const BuiltBank bank = builder.build(kScratch);
    // The texture's library header: one level, two dimensions, linear
    // A8R8G8B8, 16 x 16 with a pitch of 64 bytes; its pixels a gradient.
    const uint32_t record = fx::TextureBlock::record(bank.at(bank.texture_block), 0);
    wr32(record + fx::TextureRecord::kResource + 12, 0x00010029 | kLinearArgb << 8);
    wr32(record + fx::TextureRecord::kResource + 16,
         (kTextureSide - 1) | (kTextureSide - 1) << 12 | (4 * kTextureSide / 64 - 1) << 24);
    for (uint32_t p = 0; p < kTextureSide * kTextureSide; p++)
        wr32(bank.at(bank.texture_data) + 4 * p, 0xFF203040u | (p & 0xFF) << 16);
    return scratch_bytes(kScratch, bank.bytes);
}

std::string effect_record() {
    std::string body(kEffectBody, '\0');
    // +0 0: start the effect; +8 the position, +20 the angles 0, +32 the
    // effect id; +36, +40 the area 0 and its word 0.
    vavodo_fuzz::put32(body, 8, bits(PlantedGame::kEffectX));
    vavodo_fuzz::put32(body, 12, bits(PlantedGame::kEffectY));
    vavodo_fuzz::put32(body, 16, bits(PlantedGame::kEffectZ));
    vavodo_fuzz::put32(body, 32, static_cast<uint32_t>(PlantedGame::kEffectId));
    return placement_record(kEffectKind, PlantedGame::kEffectName, body);
}

}  // namespace

void PlantedGame::plant_level_effect() {
    level_chunks_.push_back({kBankChunk, kBankKey, effect_bank()});
    level_chunks_.push_back({kPlacementChunk, test_name_hash(kEffectName), effect_record()});
    write_level_package();
    plant(kRecordKindCases + 4 * kEffectKind, kEffectCase);
    open_data_.push_back("the effect in \"lv_c00b\": an effect bank (chunk type 700) of one effect 0x1D3 whose slot 0 "
                         "emitter is the point spawner (id 1001) with the age expiry (id 3000, 1000 s), draw kind 4, "
                         "start mode 5, no stop, rate 60, at most 3 particles of size 6.5 living 1000 s, one 16 x 16 "
                         "linear texture, the group flags 1; a placement record (chunk type 500, key the name's hash) "
                         "of kind 9 named \"GLOW_01\" at (3.5, 0.75, 1.25) starting effect 0x1D3; record kind 9's case "
                         "at 0x000F5DE8 the effect object's factory 0x000F5C55");

    for (uint32_t k = 0; k < 11; k++) plant(kSpawnerIds + 4 * k, kSpawnerBlocks[k]);
    for (uint32_t k = 0; k < 12; k++) plant(kTransformerIds + 4 * k, kTransformerBlocks[k]);
    open_data_.push_back("the handler factory's id tables: 0x0003621C ids 1000 to 1010 the eleven spawner blocks, "
                         "0x00036248 ids 2001 to 2012 the twelve transformer blocks, each in the factory's order");
    for (uint32_t k = 0; k < 6; k++) plant(kStartTable + 4 * k, kStartBlocks[k]);
    open_data_.push_back("the group step's start table 0x0003C35C: modes 1 to 6 the start blocks in their listed "
                         "order (mode 5 0x0003BD14, start at once); the other five decision tables not planted (no "
                         "stop mode, no render record)");

    ImageTexts texts(image_);
    texts.bytes(kDrawSwitch, std::string(1, '\1'));
    texts.bytes(kFirstLoad, std::string(1, '\1'));
    const float quad[4][5] = {{-0.5f, -0.5f, 0, 0, 1}, {0.5f, -0.5f, 0, 1, 1}, {0.5f, 0.5f, 0, 1, 0}, {-0.5f, 0.5f, 0, 0, 0}};
    for (uint32_t v = 0; v < 4; v++)
        for (uint32_t k = 0; k < 5; k++) plant_float(kQuadVertices + 20 * v + 4 * k, quad[v][k]);
    open_data_.push_back("the effect renderer's draw switch 0x0018D560 1, the first-load byte 0x0018D618 1, the "
                         "quad vertices 0x0018D510 a unit square about the origin (x, y, z, u, v)");

    plant(kLevelDistances, 0);
    plant_float(kLevelDistances + 4, kNear);
    plant_float(kLevelDistances + 8, kFar);
    plant_float(kFovFactor, kHalfAngleWanted / (kCameraFov * value(kFovScale) * value(kHalfAngle)));
    plant_float(kAspect, kAspectRatio);
    open_data_.push_back("the play view's perspective: level 0's entry of the view distances at 0x0017B820 (near 0.5, "
                         "far 200), the field-of-view factor 0x0017C0B4 (a half-angle of 0.5 with the camera's 0.875 "
                         "and the image's factors) and the aspect 0x0017C0B8 4/3");

    for (uint32_t u = 0; u < 3; u++)
        for (uint32_t i = 0; i < 2; i++) plant(kAxisPairs + 8 * u + 4 * i, kAxisPair[u][i]);
    for (uint32_t k = 0; k < 6; k++)
        for (uint32_t i = 0; i < 3; i++) plant(kPlaneTriples + 12 * k + 4 * i, kPlaneTriple[k][i]);
    for (uint32_t e = 0; e < 12; e++)
        for (uint32_t i = 0; i < 2; i++) {
            plant(kFrustumEdges + 8 * e + 4 * i, kFrustumEdge[e][i]);
            plant(kEdgeFaces + 8 * e + 4 * i, kEdgeFace[e][i]);
        }
    for (uint32_t j = 0; j < 8; j++)
        for (uint32_t i = 0; i < 4; i++)
            plant_float(kReferenceCorners + 16 * j + 4 * i, i == 3 || (j >> i & 1) ? 1.0f : -1.0f);
    plant_float(kRunningMinimumStart, kBoundStart);
    plant_float(kRunningMaximumStart, -kBoundStart);
    plant_float(kNormalThreshold, kNormalEpsilon);
    open_data_.push_back("the view frustum's tables: axis pairs 0x00184A6C (1, 2), (0, 2), (0, 1); plane corner triples "
                         "0x00184A88 near (2, 1, 0), far (4, 5, 6), top (0, 1, 5), bottom (6, 2, 3), left (7, 3, 0), "
                         "right (1, 2, 6); the twelve edges 0x00184AD0 (the near and far rims, then the four sides) and "
                         "their planes 0x00184B30; the reference corners 0x001D8020 the unit box's corners (+-1, bit 0 x, "
                         "bit 1 y, bit 2 z); the running bounds' starts 1e30 and -1e30 (0x00184A68, 0x00184A64), the "
                         "normal threshold 1/1024 (0x0017AFE4)");

    plant_slots(kEffectTable, kEffectTableSlots, {std::begin(kNamedEffectSlots), std::end(kNamedEffectSlots)},
                "effect object table slots 0 to 37 but 0, 1, 3, 10 to 12, 14, 21, 27, 33, 34");
    open_data_.push_back("the effect object's table 0x00174798 (38 slots, up to the Actor table): 0 the placement "
                         "initialiser 0x0008E690, 1 the per-frame step 0x0008E9A0, 3 the group update 0x0008EB50, 10 the "
                         "collidable set position 0x000DE630, 11 the set rotation 0x00097860, 12 the activation "
                         "0x0008EB80, 14 the enable 0x0008EC70, 21 the message handler 0x0008EAA0, 27 the sweep box "
                         "0x0008E920, 33 and 34 the sweep record 0x00061230, by the roles their callers give the "
                         "slots; the others a trap");
}

}  // namespace vavodo_game_test
