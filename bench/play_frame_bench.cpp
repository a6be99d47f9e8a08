// One play frame of a planted level in the translated game: the steps the
// play screen's frame runs from its world update on, in its order, each a
// whole guest call with checks off (each with the frame's return address),
// timed into one of five parts:
//   1. the world step: the level record's whole step (every subsystem over
//      the level's records), then the level's 8 effect groups' emitters (50
//      particles each: box spawner, constant acceleration, expiry by age)
//      through the real emitter step and handlers, as the effect objects'
//      step runs them in the step's object pass;
//   2. the scene pass: the scene's own view pass and its two later draws
//      (the mirrored effects among them);
//   3. the render pass: the world draw, the effects queued as the effect
//      objects' draw queues them and drawn by the effect renderer, the
//      overlays; 2 and 3 reach the graphics library, which writes a push
//      buffer that nothing consumes (the device in no-GPU mode: make-space
//      wraps the ring without a walk);
//   4. the HUD: its frame (the level status refresh among it), its bars and
//      draw over the HUD tests' templates, as the level start leaves them;
//   5. the sound engine's frame update with 8 looping sounds, each on its
//      library buffer and voice.
// Figures: frame_us, its share of a 60 Hz frame (16.67 ms), each part's
// share of the frame; push-buffer bytes and live particles a frame; the
// clock's share of the frame figure (clock_%) and the frames kept for the
// parts' shares (parts_kept_%).
//
// The level's 32 actors are characters of the character class, its table of
// operations planted at the class's own address, filed in the database bucket of their role: the
// world step's object passes call each one's update (+0x04) and movement
// test (+0x50) through that table. The first is the player, held, whose
// health the HUD frame's level status reads through +0x98 and +0xA4; the
// other 31 are active enemies on bare bodies, without brains, their
// controls waiting (see plant_actors). The step's time is 0 in the planted
// image, so nothing moves.
//
// Left out: projectiles, cameras and running scripts (the camera's and the
// projectiles' class tables are not known slot by slot), and brains (a
// brain's flag-mask step calls through the brain's own table, likewise). The sounds are not
// positional: their channel parameters reach the library's voice
// programming, which needs the audio processor; the runtime has no library
// instance, so its pump is the lock alone.
//
// The kernel's critical sections and IRQL calls that the sound library and
// runtime make are stand-ins of the manual table (one thread: nothing to
// wait for, the IRQL byte kept as the kernel keeps it).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "bench/d3d_flush_tables.h"
#include "bench/guest_program.h"
#include "bench/guest_window.h"
#include "bench/thread_clock.h"
#include "gpu/pb_front.h"
#include "platform/hostsync.h"
#include "guest/characters/character.h"
#include "guest/effects/effect_globals.h"
#include "guest/effects/effect_records.h"
#include "guest/sound/engine_layout.h"
#include "runtime/contiguous_memory.h"
#include "runtime/env.h"
#include "runtime/program/program_table.h"
#include "runtime/vavodo.h"
#include "tests/guest/anim/model_builder.h"
#include "tests/guest/app/hud_templates.h"
#include "tests/support/character_class_table.h"
#include "tests/guest/effects/free_particle_pool.h"

namespace {

using namespace sound;

constexpr uint32_t kStackTop = 0x00FE0000u;
// The play screen object and the planted level's records.
constexpr uint32_t kScreen = 0x01000000u, kRecords = 0x01100000u, kRecordsEnd = 0x01F00000u;
constexpr uint32_t kScene = kScreen + 0x10, kSceneView = kScreen + 0x20A0;
constexpr uint32_t kSceneViewPass = kScreen + 0x481D, kSceneViewWord = 0x4820;
constexpr uint32_t kRa = 0x0007C341;      // the play frame's return addresses, + the call's index
constexpr uint32_t kRingBytes = 0x80000;  // the push-buffer ring

// Kernel import slots and free code addresses for their stand-ins.
constexpr uint32_t kSlotLeaveCs = 0x0016FFA0, kSlotEnterCs = 0x0016FFA4, kSlotLowerIrql = 0x00170084,
                   kSlotRaiseIrql = 0x0017010C;
constexpr uint32_t kLeaveCs = 0x0016FF10, kEnterCs = 0x0016FF14, kLowerIrql = 0x0016FF18, kRaiseIrql = 0x0016FF1C;

// The sound engine's records: the runtime's notification lists, and the
// playing sounds' library buffers and voices.
constexpr uint32_t kPlayingSounds = 8;
constexpr uint32_t kRuntimeHandleBias = 8, kQueuedNotifications = 0x6C, kFreeNotificationSlots = 0x74;
constexpr uint32_t kBufferPublic = 28, kBufferVoice = 32, kVoiceFlags = 0x12;
constexpr uint16_t kVoiceHeld = 0x0001, kVoiceStarted = 0x0002, kVoiceLooped = 0x0200;
constexpr uint32_t kSlotId = 16, kNoSecondSlot = 63u << 6;

// The effects: groups, particles, the game's random draw.
constexpr uint32_t kEffectGroups = 8, kParticlesPerGroup = 50;
constexpr uint32_t kRandomScale = 0x00184BAC, kRandomSeed = 0x001D80A0;
constexpr float kFrameSeconds = 1.0f / 60.0f;

// The actors: the held player and 31 active enemies, each in the bucket of
// its role; the enemies' bodies (bare models on their nodes) in one block.
constexpr uint32_t kActors = 32, kActorRole = character::role::kThree;
constexpr uint32_t kBodyBytes = 0x20000;
constexpr uint32_t kAreaFlags = 0x003C35C0;  // the areas' 8-byte entries, the awake byte at +4
constexpr uint32_t kNoBlasts = 0x3B9;        // u8: the update's blast probe left out
constexpr uint32_t kActorHealth = 80, kActorMaxHealth = 100;
// A texture resource: type texture with one reference; its data's physical
// address; DMA channel A, two dimensions, 32-bit swizzled, one level, 16 x 16.
constexpr uint32_t kTextureCommon = 0x00040001, kTextureData = 0x00700000, kTextureFormat = 0x04410621;

struct PlayLevel;
PlayLevel* g_level = nullptr;

struct PlayLevel {
    std::vector<vavodo_entry> manual;
    bench_guest::BumpHeap records{kRecords, kRecordsEnd};
    uint32_t emitters[kEffectGroups] = {}, groups[kEffectGroups] = {};
    uint32_t actors[kActors] = {};
    std::optional<vavodo_test::ModelBench> bodies;

    PlayLevel() {
        g_level = this;
        vavodo_fill(0x00010000, 0, kRecordsEnd - 0x00010000);
        vavodo_dispatch_shutdown();
        bench_guest::set_manual_with(manual, {{kLeaveCs, 0, critical_section}, {kEnterCs, 0, critical_section},
                                              {kLowerIrql, 0, lower_irql}, {kRaiseIrql, 0, raise_irql}});
        if (!vavodo_dispatch_init()) abort();
        wr32(kSlotLeaveCs, kLeaveCs);
        wr32(kSlotEnterCs, kEnterCs);
        wr32(kSlotLowerIrql, kLowerIrql);
        wr32(kSlotRaiseIrql, kRaiseIrql);
        g_vavodo_checked = 0;
        g_esp = kStackTop - 16;
        create_device();
        bench_guest::plant_flush_tables();
        plant_sounds();
        plant_hud();
        plant_effects();
        plant_actors();
        wr8(kSceneViewPass, 1);  // the scene's own view pass drawn
    }
    ~PlayLevel() {
        pb_front_reset_for_tests();
        vavodo_dispatch_shutdown();
        vavodo_set_manual(nullptr, 0);
        if (!vavodo_dispatch_init()) abort();
        g_level = nullptr;
    }
    uint32_t alloc(uint32_t n) { return records.alloc(n); }

    static void critical_section() { vavodo_ret(4); }
    // KfRaiseIrql (cl the new level) and KfLowerIrql: the level byte of the
    // processor's block, the old level in al.
    static void raise_irql() {
        const uint8_t old = rd8(g_fs_base + 0x24);
        wr8(g_fs_base + 0x24, static_cast<uint8_t>(g_ecx));
        g_eax = old;
        vavodo_ret();
    }
    static void lower_irql() {
        wr8(g_fs_base + 0x24, static_cast<uint8_t>(g_ecx));
        vavodo_ret();
    }

    // The graphics library's created device in no-GPU mode with a 512 KiB ring.
    static void create_device() {
        mk_setenv("VAVODO_NO_FPS_LOG", "1");
        mk_setenv("VAVODO_GPU_SYNC", "1");
        mk_env_reset_for_tests();
        pb_front_reset_for_tests();
        xbox_ContiguousSetAllocatedBytes(0x00800000);
        bench_guest::plant_device_ring(kRingBytes, 0x8000, d3d::kNoGpu);
    }

    // The engine built by its constructor, a runtime with no notification
    // waiting, and 8 looping sounds on the first channels, each in its own
    // slot: the channel taken from the pool, holding its library buffer's
    // public pointer, the buffer's voice held and started.
    void plant_sounds() {
        // The bank level step's jump table by stream kind.
        const uint32_t kinds[] = {0x000ECBAE, 0x000ECBEA, 0x000ECBD8, 0x000ECBC0};
        for (uint32_t k = 0; k < 4; k++) wr32(0x000ECE7C + 4 * k, kinds[k]);
        g_ecx = kEngine;
        vavodo_call(sub_000EA820, 0x00012345);
        const uint32_t runtime = alloc(0x120);
        for (uint32_t head : {runtime + kQueuedNotifications, runtime + kFreeNotificationSlots}) {
            wr32(head, head);
            wr32(head + 4, head);
        }
        wr32(kEngine + engine::kStreamContext, runtime + kRuntimeHandleBias);
        for (uint32_t n = 0; n < kPlayingSounds; n++) {
            const uint32_t buffer = alloc(0x40), voice = alloc(0x160);
            wr32(buffer + kBufferVoice, voice);
            wr16(voice + kVoiceFlags, kVoiceHeld | kVoiceStarted | kVoiceLooped);
            const uint32_t taken = rd32(kPool + pool::kTaken);
            wr32(kPool + pool::kTaken, taken + 1);
            const uint32_t record = rd32(stack_entry(taken));
            wr32(record + channel::kBuffer, buffer + kBufferPublic);
            const uint32_t id = rd32(record + channel::kId);
            wr32(kChannelSounds + kChannelSoundBytes * id + kSlotId, id | kNoSecondSlot);
        }
    }

    // The 8 effect groups' emitters, each with about 50 live particles: a box
    // spawner at 50 a second (at most 100 live), particles living 1 s, moved
    // under a constant acceleration and expired by age; stepped for two
    // seconds first, so the frame sees them at their steady count.
    void plant_effects() {
        using E = fx::EffectEmitter;
        using Params = fx::EmitterParams;
        constexpr uint32_t kRecordParams = 8;  // a handler record's own parameters
        vavodo_test::effects::build_free_pool();
        wrf(kRandomScale, 1.0f / 2147483648.0f);
        wr32(kRandomSeed, 0x2468ACE0);
        for (uint32_t g = 0; g < kEffectGroups; g++) {
            const uint32_t params = alloc(0x40), spawn = alloc(0x40), mover = alloc(0x20), expiry = alloc(0x20);
            wr32(params + Params::kColourA, 0xFF8040C0);
            wr32(params + Params::kColourB, 0xFFC08040);
            wrf(params + Params::kSizeMin, 0.25f);
            wrf(params + Params::kSizeMax, 0.5f);
            wrf(params + Params::kLifeMin, 1.0f);
            wrf(params + Params::kLifeMax, 1.0f);
            wr16(params + Params::kSpawnRate, kParticlesPerGroup);
            wr16(params + Params::kMaxParticles, 2 * kParticlesPerGroup);
            wr32(params + Params::kFrameFlags, 1);
            wrf(params + Params::kPeriod, 1.0f);
            wr32(spawn + 4, 0x00030670);
            const float boxes[12] = {-1.0f, -1.0f, 2.0f, 1.0f, 1.0f, 4.0f, -0.5f, -0.5f, 0.0f, 0.5f, 0.5f, 0.5f};
            for (uint32_t k = 0; k < 12; k++) wrf(spawn + kRecordParams + 4 * k, boxes[k]);
            wr32(mover + 4, 0x00032D60);
            wrf(mover + kRecordParams, -9.75f);
            wr32(expiry + 4, 0x00034C70);
            wrf(expiry + kRecordParams, 2.0f);
            const uint32_t e = alloc(E::kBytes);
            emitters[g] = e;
            for (uint32_t k = 0; k < 16; k++) wrf(e + E::kMatrix + 4 * k, k % 5 == 0 ? 1.0f : 0.0f);
            const float at[4] = {4.0f * static_cast<float>(g), 8.0f, 1.0f, 1.0f};
            for (uint32_t k = 0; k < 4; k++) wrf(e + E::kPosition + 4 * k, at[k]);
            wr32(e + E::kParams, params);
            wr32(e + E::kSpawnRecord, spawn);
            wr32(e + E::kUpdate1Record, mover);
            wr32(e + E::kParticleRecord, expiry);
            wr8(e + E::kState, E::kSpawning);
            const uint32_t group = alloc(fx::EffectGroup::kBytes);
            groups[g] = group;
            wr32(fx::EffectGroup::slot(group, 0), e);
        }
        // The loaded bank's one texture, a 16 x 16 32-bit swizzled texture
        // whose header holds the bank's reference.
        const uint32_t bank = alloc(fx::EffectBank::kHeaderBytes), block = alloc(fx::TextureBlock::kRecords + 128);
        wr32(bank + fx::EffectBank::kMagic, fx::EffectBank::kMagicWord);
        wr32(bank + fx::EffectBank::kVersion, fx::EffectBank::kVersionValue);
        wr32(bank + fx::EffectBank::kTextureBlock, block);
        wr32(block + fx::TextureBlock::kMagic, fx::TextureBlock::kMagicWord);
        wr32(block + fx::TextureBlock::kCount, 1);
        const uint32_t texture = fx::TextureBlock::record(block, 0) + fx::TextureRecord::kResource;
        wr32(texture, kTextureCommon);
        wr32(texture + 4, kTextureData);
        wr32(texture + 12, kTextureFormat);
        wr32(fx::g_fx_bank, bank);
        wr8(fx::g_fx_enabled, 1);
        wr8(fx::g_fx_draw_switch, 1);  // the image's debug switch: effects drawn
        for (uint32_t frame = 0; frame < 120; frame++) step_effects();
    }
    static void step_effects() {
        for (const uint32_t e : g_level->emitters) {
            g_ecx = e;
            vavodo_call_args(sub_0003ACD0, 0x0003BBE4, {vavodo_bits(kFrameSeconds)});
        }
    }

    // The 32 actors: the class word, role, health, a spot on a grid; each
    // added to the level's database through its own add, as the package load
    // adds the objects it places. The player is held (its lock byte set, not
    // active): its update marks it awake and ends. The enemies are active in
    // area 0, which is awake: their update runs the placement, the motion
    // record, the target search, the combat tracker, the table's refresh
    // slots and the root motion of a bare body; their controls wait (the
    // state lock byte) and they have no brain, no render record and no blast
    // probe. Their movement test finds they did not move.
    void plant_actors() {
        vavodo_test::CharacterClassTable::plant();
        const uint32_t areas = alloc(16);
        wr8(areas + 4, 1);
        wr32(kAreaFlags, areas);
        bodies.emplace(alloc(kBodyBytes), kBodyBytes);
        for (uint32_t n = 0; n < kActors; n++) {
            const uint32_t c = alloc(character::kBytes);
            actors[n] = c;
            wr32(c, character::vtable::kCharacter);
            const uint32_t role = n == 0 ? character::role::kOne : kActorRole;
            wr32(c + game_object::kKindCode, role);
            wr32(c + character::kHealth, kActorHealth);
            wr32(c + character::kMaxHealth, kActorMaxHealth);
            const float at[4] = {2.0f * static_cast<float>(n % 8), 2.0f * static_cast<float>(n / 8), 0.0f, 1.0f};
            for (uint32_t k = 0; k < 4; k++) wrf(c + game_object::kPosition + 4 * k, at[k]);
            if (n == 0) {
                wr8(c + character::kLockFlags, 1);
            } else {
                wr32(c + character::kBody, bodies->bare_node(bodies->bare_model(anim::model::kVtableAddress)));
                wr32(c + game_object::kFlags, game_object::flag::kActiveAndTriggerable);
                wr8(c + character::kStateLock, 1);
                wr8(c + kNoBlasts, 1);
                wr32(c + character::kRenderRecordIndex, 0xFFFFFFFF);
                wr32(c + character::kTargetRecordIndex, 0xFFFFFFFF);
            }
            g_ecx = kScene;
            vavodo_call_args(sub_00019880, 0x000F5BDA, {c, role});
        }
        wr32(app::LevelStatus::kPlayer, actors[0]);  // the player character
    }
    // The actors the world step reached this frame, and clears the marks for
    // the next: every update marks its actor awake, and an enemy's target
    // step marks it stepped.
    uint32_t stepped_actors() const {
        constexpr uint32_t kMarks = game_object::flag::kAreaAwake | game_object::flag::kStepped;
        uint32_t stepped = 0;
        for (const uint32_t c : actors) {
            const uint32_t flags = rd32(c + game_object::kFlags);
            const uint32_t want = c == actors[0] ? game_object::flag::kAreaAwake : kMarks;
            stepped += (flags & want) == want;
            wr32(c + game_object::kFlags, flags & ~kMarks);
        }
        return stepped;
    }

    // The HUD as the level start leaves it: the level status reset and the
    // templates (the HUD tests' planted ones) copied into the live groups,
    // components 0 and 1 shown.
    static void plant_hud() {
        vavodo_test::HudTemplates::plant();
        vavodo_call(sub_000D2D60, 0x00012345);
        vavodo_call(sub_000CF4B0, 0x00012345);
    }
};

// The frame is timed in CPU time of the thread around batches of frames
// (other processes on a loaded machine do not count; the batches long enough
// that the clock's reads are under 1 % of them: bench/thread_clock.h). The
// five parts are timed in batches of their own, which the frame figure leaves
// out, by the wall clock inside each frame (its reads cost tens of
// nanoseconds where the thread clock's cost up to 30 µs under Wine); a frame
// the scheduler interrupted (its parts' wall time over twice the quickest
// frame's) is left out of the parts' shares.
enum Phase : uint32_t { kWorld, kScenePass, kRenderPass, kHud, kSound, kPhaseCount };
constexpr const char* kPartNames[kPhaseCount] = {"world_share_%", "scene_share_%", "render_share_%", "hud_share_%",
                                                "sound_share_%"};
struct PartClocks {
    bool timing = false;                // the parts timed in this frame
    double frame_ns[kPhaseCount] = {};  // the running frame's parts
    double ns[kPhaseCount] = {};        // the kept frames' parts
    double quickest_ns = 0;
    uint64_t frames = 0, timed = 0, kept = 0;
    uint64_t pushed = 0;  // push-buffer bytes written
    template <class Step>
    void time(Phase part, Step step) {
        const uint32_t put = rd32(d3d::kDevice + d3d::kPut);
        if (timing) {
            const bench_clock::wall::time_point start = bench_clock::wall::now();
            step();
            frame_ns[part] += bench_clock::wall_ns_since(start);
        } else {
            step();
        }
        pushed += (rd32(d3d::kDevice + d3d::kPut) - put) % kRingBytes;
    }
    void end_frame() {
        frames++;
        if (!timing) return;
        double total = 0;
        for (double part_ns : frame_ns) total += part_ns;
        if (timed++ == 0 || total < quickest_ns) quickest_ns = total;
        if (total <= 2 * quickest_ns) {
            kept++;
            for (uint32_t p = 0; p < kPhaseCount; p++) ns[p] += frame_ns[p];
        }
        for (double& part_ns : frame_ns) part_ns = 0;
    }
};

// One play frame's parts in the order the play screen's frame runs them,
// from the world update on (each call with the frame's own return address).
void play_frame(PartClocks& clocks) {
    const uint32_t view = kSceneView, word = rd32(kScreen + kSceneViewWord);
    // The world step, then what the level's effect objects step in its
    // object pass: their groups' emitters.
    clocks.time(kWorld, [] {
        g_ecx = kScene;
        vavodo_call(sub_000F2FF0, kRa + 113);
        PlayLevel::step_effects();
    });
    clocks.time(kRenderPass, [view] {
        vavodo_call_cdecl(sub_0003CDA0, kRa + 51, {view});
        vavodo_call_cdecl(sub_00036D60, kRa + 52, {view});
    });
    clocks.time(kScenePass, [word] {
        g_ecx = kScene;
        vavodo_call_args(sub_000F12E0, kRa + 53, {word});
    });
    clocks.time(kRenderPass, [view] {
        vavodo_call(sub_00042530, kRa + 54);
        vavodo_call_cdecl(sub_0004A340, kRa + 55, {view});
        vavodo_call_cdecl(sub_00045720, kRa + 56, {0, view, 0});
        // What the level's effect objects' draw does in the world draw: their
        // groups' emitters handed to the effects' queue (the object, the draw
        // context, is read only by mesh emitters: none here).
        for (const uint32_t group : g_level->groups) {
            g_ecx = group;
            vavodo_call_args(sub_0003B790, 0x0008EB51, {0});
        }
    });
    clocks.time(kScenePass, [view, word] {
        vavodo_call_cdecl(sub_000252B0, kRa + 57, {view, word});
        vavodo_call_cdecl(sub_0003A940, kRa + 58, {word});
    });
    clocks.time(kRenderPass, [view] {
        g_ecx = kScene;
        vavodo_call(sub_000F1310, kRa + 59);
        vavodo_call_cdecl(sub_00024C80, kRa + 60, {view, 0});
        vavodo_call(sub_000E1DD0, kRa + 61);
        vavodo_call_cdecl(sub_0003A170, kRa + 62, {0});
        vavodo_call_cdecl(sub_00021970, kRa + 63, {view});
        vavodo_call_cdecl(sub_000E47D0, kRa + 64, {view});
        vavodo_call(sub_00043C00, kRa + 65);
        bool fog = (g_eax & 0xFF) != 0;
        if (!fog) {
            vavodo_call(sub_00043C20, kRa + 66);
            fog = (g_eax & 0xFF) != 0;
        }
        if (fog) vavodo_call_cdecl(sub_0004D890, kRa + 67, {view});
        vavodo_call_cdecl(sub_00023AD0, kRa + 68, {view});
        vavodo_call_cdecl(sub_00022550, kRa + 69, {view});
        vavodo_call(sub_00022670, kRa + 70);
        vavodo_call(sub_00022840, kRa + 71);
    });
    // The HUD's bars, then its draw, or its fade alone while a cutscene
    // casts the player.
    clocks.time(kHud, [] {
        vavodo_call(sub_000CFC50, kRa + 77);
        vavodo_call(sub_000CF310, kRa + 79);
        vavodo_call(sub_000175B0, kRa + 80);
        if ((g_eax & 0xFF) != 0)
            vavodo_call(sub_000CF450, kRa + 81);
        else
            vavodo_call(sub_000CC440, kRa + 82);
    });
    // The sound engine's frame, as the game's sound step runs it.
    clocks.time(kSound, [] {
        g_ecx = kEngine;
        vavodo_call(sub_000EEC60, 0x000C4092);
    });
    clocks.end_frame();
}

constexpr double kFrame60HzUs = 1.0e6 / 60.0;

// Calls that reached no routine (an indirect target that does not resolve,
// such as a table slot nobody planted): each one's report line.
uint32_t g_lost_calls = 0;
void count_lost_call(const char*) { g_lost_calls++; }

void BM_PlayFrame(benchmark::State& state) {
    if (!bench_guest::map_guest_program()) return state.SkipWithError("guest memory");
    g_lost_calls = 0;
    g_vavodo_abi_report = count_lost_call;
    PlayLevel level;
    PartClocks clocks;
    auto frame = [&clocks] { play_frame(clocks); };
    const uint64_t batch = bench_clock::batch_runs(frame);
    clocks = PartClocks{};
    uint64_t cpu_ns = 0;
    uint32_t stepped = kActors;
    for (auto _ : state) {
        clocks.timing = false;
        const uint64_t t0 = hs_thread_cpu_ns();
        for (uint64_t f = 1; f < batch; f++) play_frame(clocks);
        level.stepped_actors();  // clears the marks: the batch's last frame is checked
        play_frame(clocks);
        cpu_ns += hs_thread_cpu_ns() - t0;
        stepped = std::min(stepped, level.stepped_actors());
        clocks.timing = true;
        for (uint64_t f = 0; f < batch; f++) play_frame(clocks);
    }
    g_vavodo_abi_report = nullptr;
    if (g_esp != kStackTop - 16) return state.SkipWithError("guest stack out of balance");
    if (g_lost_calls != 0) return state.SkipWithError("a call reached no routine");
    const double frames = static_cast<double>(state.iterations()) * static_cast<double>(batch);
    const double frame_us = static_cast<double>(cpu_ns) / 1000.0 / frames;
    state.counters["frame_us"] = frame_us;
    uint32_t particles = 0, sounds = 0;
    for (const uint32_t e : level.emitters) particles += rd16(e + fx::EffectEmitter::kParticleCount);
    for (uint32_t k = 0; k < pool::kChannelCount; k++) sounds += rd32(kChannelSounds + kChannelSoundBytes * k + kSlotId) != 0;
    if (particles < kEffectGroups * (kParticlesPerGroup - 2)) return state.SkipWithError("the effects lost particles");
    if (sounds != kPlayingSounds) return state.SkipWithError("the sound engine ended a sound");
    if (clocks.pushed == 0) return state.SkipWithError("nothing reached the push buffer");
    if (stepped != kActors) return state.SkipWithError("the world step missed an actor");
    if (rd32(app::LevelStatus::kPlayerHealth) != kActorHealth || rd32(app::LevelStatus::kPlayerMaxHealth) != kActorMaxHealth)
        return state.SkipWithError("the HUD frame did not read the player's health through the class table");
    state.counters["actors"] = stepped;
    state.counters["particles"] = particles;
    state.counters["pushbuffer_bytes"] = static_cast<double>(clocks.pushed) / static_cast<double>(clocks.frames);
    state.counters["share_of_60Hz_%"] = 100.0 * frame_us / kFrame60HzUs;
    double parts_ns = 0;
    for (double ns : clocks.ns) parts_ns += ns;
    for (uint32_t p = 0; p < kPhaseCount; p++)
        state.counters[kPartNames[p]] = parts_ns > 0 ? 100.0 * clocks.ns[p] / parts_ns : 0.0;
    const double timed = static_cast<double>(clocks.timed), iterations = static_cast<double>(state.iterations());
    state.counters["parts_kept_%"] = timed > 0 ? 100.0 * static_cast<double>(clocks.kept) / timed : 0.0;
    // The thread clock's reads in the frame figure.
    state.counters["clock_%"] = bench_clock::read_share_pct(static_cast<double>(cpu_ns) / iterations);
    state.counters["frames_per_batch"] = static_cast<double>(batch);
}
BENCHMARK(BM_PlayFrame);

}  // namespace
