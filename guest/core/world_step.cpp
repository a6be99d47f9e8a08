// The world step (one game-world step per play frame, every subsystem in a
// fixed order, the end-state word back), the level start and the area
// package load it runs first.
#include <cstdlib>

#include "guest/core/database_walk.h"
#include "runtime/vavodo.h"

namespace {

// Markers, reached through the indirect path: the game fixes recognise
// their callers by return address.
const uint32_t kFixesMarker = 0x000E6080, kProfileMarker = 0x000E60B0, kEndMarker = 0x000E6AC0;
const uint32_t kHandler = 0x108828;

// These three are the addresses of the objects themselves and go straight into ecx. The player,
// player actor, camera and factory entries below are cells holding a pointer, so they are read
// with rd32 at each use.
const uint32_t kMessageQueue = 0x43C628, kActorMessagePool = 0x46C870, kTargetTable = 0x41F428;
const uint32_t kPlayer = 0x43B15C, kPlayerActor = 0x43B160, kCamera = 0x43B164, kFactory = 0x4B8328;
const uint32_t kFrameMs = 0x4B8B98;
const uint32_t kFrameLimit = 0x1705F8, kStepScale = 0x1702F8, kViewScale = 0x170334;
const uint32_t kFovScale = 0x17056C, kFovFactor = 0x18434C, kPerspective = 0x184350;
const uint32_t kPositionCopy = 0x1D7FF0, kViewNear = 0x1D7FE8, kViewFar = 0x1D7FEC;
const uint32_t kRegisterPending = 0x1D8018;

// The buffer ends exactly where the statistics begin: 0x8D2440 + 76 = 0x8D248C.
const uint32_t kLevelName = 0x8D2440, kLevelNameBytes = 76;
const uint32_t kStats = 0x8D248C, kCameraObject = 0x8D2480, kMarkerObject = 0x8D2488, kLevelFlag = 0x8D24DC;
const uint32_t kNotFoundFormat = 0x184354;

// Record offsets.
const uint32_t kRenderView = 0x2090, kEndState = 0x4808, kCutsceneScene = 0x480C, kScene = 0x480D;
const uint32_t kSceneWord = 0x4810;

// Read as one bit per bucket of the 32-bucket table at the record's start, the first mask leaves
// out buckets 12 and 13. The second takes just 1, 2, 3, 17, 22 and 23, all of which the first also
// covers.
const uint32_t kPass1Mask = 0xFFFFCFFF, kPass2Mask = 0x00C2000E;

void marker(uint32_t address, uint32_t ra) {
    vavodo_icall(address, ra);
}

void profile_marker(uint32_t which, uint32_t ra) {
    // Restoring esp afterwards keeps the stack balanced whether or not the callee pops its
    // argument.
    const uint32_t after = g_esp;
    vavodo_push32(which);
    vavodo_icall(kProfileMarker, ra);
    g_esp = after;
}

// Stops the process after the loader's report: the level cannot start on
// an empty level.
[[noreturn]] void package_missing(uint32_t name) {
    char shown[128];
    vavodo_guest_cstr(shown, sizeof shown, name);
    mk_dbg("[LEVEL] area package \"%s\" was not found; the level cannot start\n", shown);
    std::abort();
}

}  // namespace

// ecx the record: eax the end-state word; pops 0.
void sub_000F2FF0_gen() {
    // Kept in a local because g_ecx is overwritten for the calls below.
    const uint32_t record = g_ecx;
    const uint32_t frame = vavodo_seh_link(kHandler, 0xFFFFFFFF);
    vavodo_seh_state(frame, 0);

    marker(kFixesMarker, 0x000F2FF1);
    profile_marker(1, 0x000F2FF2);
    g_ecx = kMessageQueue;
    vavodo_call(sub_000C7350, 0x000F2FF3);

    // The step's three time values, fixed for the whole step.
    double t = rdf(kFrameMs);
    // The limit in memory only decides whether to replace the length; the replacement is the
    // constant 100.0, not the limit itself.
    if (vavodo_fcom(t, rdf(kFrameLimit)) == 1) t = 100.0;
    const uint32_t saved_cw = g_fp_control_word;
    // Setting both rounding bits makes the conversion truncate, so 16.7 ms gives n = 16 while tw
    // still carries 16.7. The old control word goes back at once, so that the subsystems called
    // later don't run with truncation on.
    g_fp_control_word = saved_cw | 0x0C00;
    const uint32_t n = static_cast<uint32_t>(vavodo_fist32(t));
    g_fp_control_word = saved_cw;
    const float s = vavodo_f32(t * rdf(kStepScale));
    const uint32_t tw = vavodo_bits(vavodo_f32(t)), sw = vavodo_bits(s);

    vavodo_call_cdecl(sub_0001BBD0, 0x000F2FF4, {tw});
    vavodo_call_cdecl(sub_0009E1D0, 0x000F2FF5, {tw});
    // Sampled once for the whole step. The later branches test this copy, so a subsystem that
    // changes the byte midway can't make one step mix the two paths.
    const bool cutscene_scene = rd8(record + kCutsceneScene) != 0;
    if (cutscene_scene) {
        g_ecx = rd32(kCamera);
        vavodo_call_args(sub_00068DC0, 0x000F2FF6, {tw});
    } else {
        vavodo_call_cdecl(sub_0009C380, 0x000F2FF7, {sw});
        const uint32_t player = rd32(kPlayer);
        // Copies the four words as raw bits. In a cutscene scene this is skipped and the copy
        // keeps its earlier contents.
        for (uint32_t k = 0; k < 4; k++) wr32(kPositionCopy + 4 * k, rd32(player + 0xF0 + 4 * k));
    }
    vavodo_call_cdecl(sub_00089220, 0x000F2FF8, {sw});
    vavodo_call_cdecl(sub_000D43E0, 0x000F2FF9, {sw});
    vavodo_call_cdecl(sub_0008F230, 0x000F2FFA, {sw});
    vavodo_call_cdecl(sub_0008E360, 0x000F2FFB, {sw});
    vavodo_call_cdecl(sub_000881C0, 0x000F2FFC, {sw});
    vavodo_call_cdecl(sub_00087E00, 0x000F2FFD, {sw});
    vavodo_call_cdecl(sub_00093870, 0x000F2FFE, {sw});
    vavodo_call_cdecl(sub_0008C340, 0x000F2FFF, {n});
    // Passes the truncated length turned back into a float: 16.7 ms arrives here as 16.0, not
    // 16.7.
    vavodo_call_cdecl(sub_0008D6C0, 0x000F3000, {vavodo_bits(vavodo_f32(static_cast<int32_t>(n)))});
    vavodo_call_cdecl(sub_000DBBE0, 0x000F3001, {sw});

    // World-view pass.
    vavodo_call(sub_00043C00, 0x000F3002);
    // The answer is a byte, so the upper bits of eax are masked off. The second query is made only
    // when the first answers 0.
    uint8_t view = g_eax & 0xFF;
    if (!view) {
        vavodo_call(sub_00043C20, 0x000F3003);
        view = g_eax & 0xFF;
    }
    if (view) vavodo_call_cdecl(sub_0004D270, 0x000F3004, {sw, record + kRenderView});
    vavodo_call_cdecl(sub_0004DFB0, 0x000F3005, {tw});
    vavodo_call_cdecl(sub_0008D860, 0x000F3006, {tw});

    // View vector: normalised in a local, scaled, passed by value.
    {
        const uint32_t mark = g_esp;
        const uint32_t v = vavodo_locals(16, 4);
        // The three words lie 16 bytes apart, one from each of three successive four-word rows
        // inside the render view; the fourth component is set to 1.
        wr32(v + 0, rd32(record + 0x24C4));
        wr32(v + 4, rd32(record + 0x24D4));
        wr32(v + 8, rd32(record + 0x24E4));
        wrf(v + 12, 1.0f);
        vavodo_call_args(sub_000FF0C2, 0x000F3007, {v, v});
        // Scaling comes after the normalising call, which has the same address for input and
        // output, and it covers the fourth component too. Each product is formed in double and
        // rounded once when stored.
        for (uint32_t k = 0; k < 4; k++) wrf(v + 4 * k, vavodo_f32(static_cast<double>(rdf(v + 4 * k)) * rdf(kViewScale)));
        vavodo_call_cdecl(sub_0004DD10, 0x000F3008, {rd32(v), rd32(v + 4), rd32(v + 8), rd32(v + 12)});
        vavodo_locals_release(mark);
    }
    vavodo_call_cdecl(sub_0004D9F0, 0x000F3009, {sw});
    if (!cutscene_scene) {
        g_ecx = rd32(kPlayerActor);
        vavodo_call(sub_00054E70, 0x000F300A);
    }
    vavodo_call(sub_00042AE0, 0x000F300B);
    if (g_eax == 1) vavodo_call_cdecl(sub_000E47D0, 0x000F300C, {record + kRenderView});

    profile_marker(2, 0x000F300D);
    // First pass: each selected object gets the scaled step as its one argument. The walk goes on
    // to touch the object after its call returns, so its memory must still be valid then.
    database_walk(record, kPass1Mask, 0, 0x000F300E, [&](uint32_t object) {
        const uint32_t after = g_esp;
        vavodo_push32(sw);
        vavodo_vcall(object, 4, 0x000F3010);
        g_esp = after;
        // Bit 15 is cleared only after the object's own call, so code running inside that call
        // still sees the bit as it was.
        wr32(object + 0x110, rd32(object + 0x110) & ~0x8000u);
    });
    profile_marker(1, 0x000F3011);
    if (!cutscene_scene) {
        vavodo_call_cdecl(sub_0005AAC0, 0x000F3012, {sw});
        g_ecx = kMessageQueue;
        vavodo_call(sub_000C73E0, 0x000F3013);
        // The pointer is read again rather than kept from the earlier call, so a player actor
        // replaced during the first pass is picked up. The message queue routine runs on both
        // sides of the pool call, and its second run sees the queue as the pool left it.
        g_ecx = rd32(kPlayerActor);
        vavodo_call(sub_00054E70, 0x000F3014);
        g_ecx = kActorMessagePool;
        vavodo_call_args(sub_000C8010, 0x000F3015, {sw});
        g_ecx = kMessageQueue;
        vavodo_call(sub_000C73E0, 0x000F3016);
    }
    // Starts once the first pass has finished with all its objects, and runs in cutscene scenes as
    // well.
    database_walk(record, kPass2Mask, 1, 0x000F3017, [&](uint32_t object) {
        const uint32_t after = g_esp;
        vavodo_vcall(object, 0x50, 0x000F3019);
        g_esp = after;
    });
    g_ecx = kTargetTable;
    vavodo_call(sub_0005CC40, 0x000F301A);
    if (rd8(rd32(kFactory) + 4)) vavodo_call_cdecl(sub_0006A130, 0x000F301B, {0xFFFFFFFF, 1});
    vavodo_call_cdecl(sub_000CA210, 0x000F301C, {n});
    marker(kEndMarker, 0x000F301D);

    vavodo_seh_state(frame, 0xFFFFFFFF);
    vavodo_seh_unlink(frame);
    // An absolute reset to just above the 12-byte exception record, which leaves esp at the return
    // address for the ret.
    g_esp = frame + 12;
    // Read last, so an end state set by any subsystem during this step is returned by this same
    // step.
    g_eax = rd32(record + kEndState);
    vavodo_ret();
}

// ecx the record; (package name): pops 4.
void sub_000F2C50() {
    const uint32_t record = g_ecx, name = vavodo_arg(0);
    wr8(kLevelName, 0);
    // Clears 19 words, up to 0x8D24D7. The twentieth statistics word, at 0x8D24D8, is cleared by
    // sub_000F20A0 further on.
    vavodo_fill(kStats, 0, 76);
    // Zero means no object: the marker and camera helpers on the world-step record test these two
    // cells and skip their work when they are 0.
    wr32(kCameraObject, 0);
    wr32(kMarkerObject, 0);
    wr8(kLevelFlag, 0);
    wr8(record + kScene, 0);
    wr32(record + kSceneWord, 0);

    // The flag is dropped before registering, so later level starts skip this block unless
    // something sets it again. What is registered are addresses, not values.
    if (rd8(kRegisterPending)) {
        wr8(kRegisterPending, 0);
        static const uint32_t kStatNames[20] = {0x1849C8, 0x1849C0, 0x1849B4, 0x1849A4, 0x184994, 0x184984, 0x184974,
                                                0x184964, 0x184954, 0x184948, 0x184938, 0x184928, 0x184918, 0x184908,
                                                0x1848F8, 0x1848E8, 0x1848E0, 0x1848D4, 0x1848C8, 0x1848B8};
        // Numbers the 23 calls of this block in order: 2 + 20 + 1 uses 0x000F2C51 to 0x000F2C67,
        // and the next call after the block continues with 0x000F2C68. Adding or removing a
        // registration breaks that sequence.
        uint32_t ra = 0x000F2C51;
        vavodo_call_cdecl(sub_000E51B0, ra++, {0, 0x1849D4, 5, kPositionCopy});
        vavodo_call_cdecl(sub_000E51B0, ra++, {0, 0x17C25C, 9, kLevelName});
        for (uint32_t k = 0; k < 20; k++) vavodo_call_cdecl(sub_000E51B0, ra++, {0, kStatNames[k], 2, kStats + 4 * k});
        vavodo_call_cdecl(sub_000E4E00, ra++, {0x18489C, record + kScene});
    }
    g_ecx = kActorMessagePool;
    vavodo_call(sub_000C7B20, 0x000F2C68);
    g_ecx = kMessageQueue;
    vavodo_call(sub_000C6EB0, 0x000F2C69);
    g_ecx = record;
    // Comes back only if the package was loaded, since a failed load stops the process; the set-up
    // below can count on it.
    vavodo_call_args(sub_000F20A0, 0x000F2C6A, {name});
    g_ecx = record;
    // Empties both registries of the record without freeing their blocks. Freeing is the work of
    // sub_000F2C00, which has to run before this if the old blocks are to be released.
    vavodo_call(sub_000F2A60, 0x000F2C6B);
    vavodo_call(sub_00036510, 0x000F2C6C);
    wr8(0x4382E8, 0);
    vavodo_call(sub_00096250, 0x000F2C6D);
    vavodo_call(sub_000575F0, 0x000F2C6E);
    vavodo_call(sub_00097B10, 0x000F2C6F);
    vavodo_call(sub_00089210, 0x000F2C70);
    vavodo_call(sub_000D4100, 0x000F2C71);
    vavodo_call(sub_0008F050, 0x000F2C72);
    vavodo_call_cdecl(sub_000186B0, 0x000F2C73, {rd8(record + kCutsceneScene) ? 1u : 0u});
    vavodo_call(sub_0008E270, 0x000F2C74);
    vavodo_call(sub_000232C0, 0x000F2C75);
    vavodo_call(sub_000C9D80, 0x000F2C76);
    vavodo_call(sub_00088320, 0x000F2C77);
    vavodo_call(sub_00087E70, 0x000F2C78);
    vavodo_call(sub_000522C0, 0x000F2C79);
    vavodo_call(sub_00089BF0, 0x000F2C7A);
    vavodo_call(sub_0008D800, 0x000F2C7B);
    vavodo_call(sub_0008D5D0, 0x000F2C7C);
    vavodo_call(sub_000DBAF0, 0x000F2C7D);
    vavodo_call(sub_0003ED30, 0x000F2C7E);
    // Passes the addresses of the near and far cells, whereas the perspective call below passes
    // their values, so this call has to stay ahead of it.
    vavodo_call_cdecl(sub_000D2520, 0x000F2C7F, {kViewNear, kViewFar});
    g_ecx = record + kRenderView;
    vavodo_call_args(sub_0004F110, 0x000F2C80, {rd32(kFactory)});

    // Perspective: the products in double, f rounded once.
    const double fov = rdf(rd32(kCamera));
    const float f = vavodo_f32(static_cast<double>(rdf(kFovScale)) * (fov * static_cast<double>(rdf(kFovFactor))));
    g_ecx = record + kRenderView;
    vavodo_call_args(sub_0004E890, 0x000F2C81, {vavodo_bits(f), rd32(kPerspective), rd32(kViewNear), rd32(kViewFar)});
    {
        const uint32_t factory = rd32(kFactory);
        vavodo_vcall(factory, 12, 0x000F2C82);
    }
    // The first lookup only tests that the entry exists; the second supplies the pointer that is
    // read. Without an entry the factory's byte +5 keeps its value.
    vavodo_call_cdecl(sub_000E3AF0, 0x000F2C83, {0x18488C});
    if (g_eax) {
        vavodo_call_cdecl(sub_000E3AF0, 0x000F2C84, {0x18488C});
        wr8(rd32(kFactory) + 5, rd32(g_eax) ? 1 : 0);
    }
    vavodo_call(sub_000D1BF0, 0x000F2C85);
    if (g_eax != 13) vavodo_call(sub_000D2760, 0x000F2C86);
    vavodo_ret(4);
}

// ecx the record (not read); (package name): loads the area package and
// keeps its name; pops 4. A name is kept to 75 characters so it never runs
// into the statistics words after the buffer. A missing package stops the
// process after the loader's report.
void sub_000F20A0() {
    const uint32_t name = vavodo_arg(0);
    wr8(kLevelName, 0);
    wr32(kStats, 0);
    // Together with the word at kStats, the two loops clear the statistics up to and including
    // 0x8D24D8, but pass over 0x8D2490, which the level start's fill has already zeroed.
    for (uint32_t a = 0x8D2494; a <= 0x8D24A4; a += 4) wr32(a, 0);
    for (uint32_t a = 0x8D24A8; a <= 0x8D24D8; a += 4) wr32(a, 0);
    vavodo_call_cdecl(sub_000D3C00, 0x000F20A1, {name, 0});
    if ((g_eax & 0xFF) == 0) {
        vavodo_call_cdecl(sub_000E3CA0, 0x000F20A2, {kNotFoundFormat, name});
        package_missing(name);
    }
    uint32_t k = 0;
    // Copies at most 75 characters. A 5-character name stops at its terminator with k = 5; after
    // 75 non-zero characters k is 75, and the branch below puts the terminator in the last byte,
    // 0x8D248B.
    for (; k + 1 < kLevelNameBytes; k++) {
        const uint8_t c = rd8(name + k);
        wr8(kLevelName + k, c);
        if (!c) break;
    }
    if (k + 1 == kLevelNameBytes) {
        wr8(kLevelName + k, 0);
        VAVODO_LOG_ONCE("[LEVEL] area package name longer than %u characters: kept cut\n", kLevelNameBytes - 1);
    }
    vavodo_ret(4);
}
