// The application object's start and its per-frame screen switch.
// GameApp: +0 the current screen id, +4 the current screen object; each
// screen is a FrontEndScreen (vtable at +0, next id at +4) whose slots are
// 1 init, 2 enter (previous id, popped by the screen), 3 leave, 4 update
// (low byte of eax nonzero: done).
#include "runtime/startup_failure.h"
#include "runtime/vavodo.h"

namespace {

const uint32_t kTweakName = 0x17B778;      // the start-screen tweak's name
const uint32_t kTweakStart = 0x173B18;     // the value that picks the start-only screen
const uint32_t kSwitchTable = 0x0D19D8;    // word n-1 for next id n, code addresses in the frame
const uint32_t kControllerGone = 0x4AB14C; // byte: 1 while the controller is missing
const uint32_t kPrimaryPort = 0x1CB8B4;
const uint32_t kFrameHandler = 0x001084D8;
const uint32_t kFirstScreen = 36984, kStartOnlyScreen = 41476;

enum : uint32_t { kInit = 4, kEnter = 8, kLeave = 12, kUpdate = 16 };

void enter(uint32_t screen, uint32_t previous_id, uint32_t return_address) {
    vavodo_push32(previous_id);
    vavodo_vcall(screen, kEnter, return_address);
}

}  // namespace

// ecx this; no result. Keeps esi and edi.
void sub_000D1730() {
    const uint32_t app = g_ecx;
    wr32(app, 8);
    wr32(app + 4, app + kFirstScreen);
    vavodo_call_cdecl(sub_000E3AF0, 0x000D1731, {kTweakName});
    if (g_eax) {
        vavodo_call_cdecl(sub_000E3AF0, 0x000D1732, {kTweakName});
        if (g_eax && vavodo_guest_streq(g_eax, kTweakStart)) {
            wr32(app, 12);
            wr32(app + 4, app + kStartOnlyScreen);
        }
    }
    vavodo_call(sub_000C3830, 0x000D1733);
    if (rd32(app) == 8) {
        static const uint32_t kInitOrder[] = {36984, 16016, 8, 1036, 13416, 14436, 14968, 15488, 35968, 38004, 39544};
        for (uint32_t offset : kInitOrder) vavodo_vcall(app + offset, kInit, 0x000D1734);
    }
    vavodo_call(sub_000E6A10, 0x000D1735);
    vavodo_call(sub_000E5FD0, 0x000D1736);
    vavodo_call(sub_000E6540, 0x000D1737);
    vavodo_call(sub_000E47D0, 0x000D1738);
    enter(rd32(app + 4), 0, 0x000D1739);
    vavodo_ret();
}

// ecx this; no result. Keeps ebx and esi. Runs the screen, switches when it
// is done, watches the controller and closes with the markers and the sound.
void sub_000D1850() {
    const uint32_t app = g_ecx;
    const uint32_t record = vavodo_seh_link(kFrameHandler, 0xFFFFFFFF);
    vavodo_push32(g_ebx);
    vavodo_push32(g_esi);
    vavodo_call(sub_000E8360, 0x000D1851);

    const uint32_t id = rd32(app);
    if (id > 10 || !((0x770u >> id) & 1)) {
        vavodo_call_cdecl(sub_000E8740, 0x000D1852, {0});
        if (g_eax == 0) {
            wr8(kControllerGone, 1);
            vavodo_call(sub_000C35B0, 0x000D1853);
            vavodo_call(sub_000E8830, 0x000D1854);
        }
    }
    if (rd8(kControllerGone) == 1) {
        vavodo_call(sub_000E8360, 0x000D1855);
        if (g_eax) {
            wr8(kControllerGone, 0);
            vavodo_call_cdecl(sub_000E8960, 0x000D1856, {rd32(kPrimaryPort), 1});
            vavodo_call_cdecl(sub_000E8960, 0x000D1857, {rd32(kPrimaryPort), 12});
            vavodo_call(sub_000C35C0, 0x000D1858);
            vavodo_call(sub_000C3770, 0x000D1859);
            if (g_eax & 0xFF) vavodo_call(sub_000C3610, 0x000D185A);
        }
    }
    vavodo_call(sub_000E47D0, 0x000D185B);

    const uint32_t screen = rd32(app + 4);
    vavodo_vcall(screen, kUpdate, 0x000D185C);
    const bool done = (g_eax & 0xFF) != 0;
    vavodo_call(sub_000E6540, 0x000D185D);
    if (done) {
        vavodo_vcall(screen, kLeave, 0x000D185E);
        const uint32_t next = rd32(screen + 4);
        mk_screen_next(screen, next);
        if (next >= 1 && next <= 11) {
            const uint32_t target = rd32(kSwitchTable + 4 * (next - 1));
            uint32_t member;
            switch (target) {
            case 0x000D1931: member = 8; break;
            case 0x000D1936: member = 1036; break;
            case 0x000D193E: member = 13416; break;
            case 0x000D1946: member = 14436; break;
            case 0x000D194E: member = 14968; break;
            case 0x000D1956: member = 15488; break;
            case 0x000D195E: member = 16016; break;
            case 0x000D1966: member = 35968; break;
            case 0x000D196E: member = 36984; break;
            case 0x000D1976: member = 38004; break;
            case 0x000D197E: member = 39544; break;
            default:
                // Not a listed target: the rest of the frame is whatever
                // code is there. Take our frame down first so that a miss
                // returns to the caller with its stack intact.
                g_esi = vavodo_pop32();
                g_ebx = vavodo_pop32();
                vavodo_seh_unlink(record);
                g_esp = record + 12;
                vavodo_ijump(target);
                return;
            }
            const uint32_t previous = rd32(app);
            wr32(app, next);
            wr32(app + 4, app + member);
            enter(app + member, previous, 0x000D185F);
        } else {
            // The game has no screen for such an id: the current one stays.
            VAVODO_LOG_ONCE("[APP] screen 0x%08X names next screen %u, which does not exist; it stays current\n",
                            screen, next);
        }
    }

    vavodo_icall(0x000E6080, 0x000D19A2);
    vavodo_push32(17);
    vavodo_icall(0x000E60B0, 0x000D1860);
    g_esp += 4;
    vavodo_seh_state(record, 0);
    vavodo_call(sub_000C4090, 0x000D1861);
    vavodo_seh_state(record, 0xFFFFFFFF);
    vavodo_icall(0x000E6AC0, 0x000D1862);
    // From here on a missing game file is no longer a refused start.
    runtime_note_first_screen_shown();

    g_esi = vavodo_pop32();
    g_ebx = vavodo_pop32();
    vavodo_seh_unlink(record);
    g_esp = record + 12;
    vavodo_ret();
}
