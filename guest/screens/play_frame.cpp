// The play screen's frame: controllers, the frame step, the pause and
// end-of-play menus, the world update and its result codes, then the frame's
// drawing (world, effects, overlays, HUD, menus and text layers), a film a
// level script asked for, and the fade that ends the screen. One routine:
// the render and the next-level case are also entered inside it.
#include "guest/screens/play_screen.h"
#include "guest/script/case_rank.h"

#include "guest/text/frontend_screen.h"
#include "runtime/vavodo.h"

using namespace screens;

namespace {

using P = PlayScreen;

// Runs one frame of the play screen on the guest's registers and stack, and answers in al whether
// the screen is over. After the controller checks and the fade step, exactly one of three branches
// runs: the end-of-play menu, the paused menu or the world update. A nonzero update result ends
// the routine without drawing; otherwise the world and overlays are drawn and the fade state
// decides whether to leave. The branches talk through flags in the screen object, so a menu opened
// in one frame takes input from the next. All exits but the default result case go through leave,
// which undoes the pushes made at the start.
constexpr uint32_t kTitleOrigin = 0x00435FB0, kControllerOrigin = 0x001AFC3C, kPrimaryPort = 0x001CB8B4;
constexpr uint32_t kControllerLost = 0x00435FDC, kFrameTime = 0x004B8BA0, kFrameSeconds = 0x004B8BC0;
constexpr uint32_t kFrontEndRecord = 0x00408B40, kRenderView = 0x004B8328, kBackdrop = 0x003A31D4;
constexpr uint32_t kGamePaused = 0x004B8B84, kGameScaled = 0x004B8B8C;
constexpr uint32_t kFilmRequest = 0x00435F90, kFilmNotify = 0x00435FB4, kMessages = 0x0043C628;
constexpr uint32_t kPlayerActor = 0x0043B164, kPlayerCount = 0x08, kPlayerFade = 0x30, kKeyGuard = 0x0043C5C7;
constexpr uint32_t kResultTable = 0x0007CAB8, kCodeBegin = 0x0007C340, kCodeEnd = 0x0007CAB8;
constexpr uint32_t kNoPort = 0xFFFFFFFF, kPortKept = 3, kPortDropped = 0, kResumeButton = 1;
constexpr uint32_t kEndOfPlay = 5, kResults = 6, kResultCases = 5, kHeroExtras = 0xB8;
constexpr uint32_t kPlayScreen = 6, kWon = 9, kLevel12 = 12, kLevel13 = 13;
constexpr uint32_t kFadeHidden = 2, kDimColour = 0x80000000;
// The frame: the no-controller byte's word under the three saved registers.
constexpr uint32_t kNoController = 12;

constexpr uint32_t kRa = 0x0007C341;  // placeholder return addresses, + the call's index

// The points at which the routine can be entered. All but kStart expect the frame already pushed
// and esi and edi already set.
enum Entry { kStart, kRender, kRenderFromView, kFilmDraw, kEndDraw, kDoneTest, kNextLevel };

// The object that sub_0009D3B0 takes in ecx lies 0xB8 bytes (184) past the address sub_00098EE0
// returns.
uint32_t hero_extras(uint32_t ra) {
    vavodo_call(sub_00098EE0, ra);
    return g_eax + kHeroExtras;
}

// Uses two call indices, ra and ra + 1, so the next call at a call site must start two further on:
// 116 is followed by 118.
void hero_hook(uint32_t value, uint32_t ra) {
    g_ecx = hero_extras(ra);
    vavodo_call_args(sub_0009D3B0, ra + 1, {value});
}

void answer_step_requests(uint32_t ra) {
    if (rd32(kGamePaused) != 0) vavodo_call(sub_000E35F0, ra);
    if (rd32(kGameScaled) != 0) vavodo_call(sub_000E3600, ra + 1);
}

// Both callers drop the answer. They use this on the frame that finds the controller back, when
// the menu routine itself is not run.
void read_resume_press(uint32_t ra) {
    vavodo_call(sub_000E8460, ra);
    vavodo_call_cdecl(sub_000E8960, ra + 1, {g_eax, kResumeButton});
}

// Steps 1 to 4 of the update: the first controller of a title start, the
// controller's presence, the frame's bookkeeping.
void controllers(uint32_t self) {
    vavodo_call(sub_000E8B20, kRa + 0);
    vavodo_call(sub_000D1BF0, kRa + 1);
    bool taken = false;
    // Holds only while sub_000D1BF0, whose answer the next-level case uses as the level number,
    // returns 0. Once taken is set the presence test below is skipped for this frame, even if
    // sub_000E87D0 answers no and the origin byte stays 0.
    if (g_eax == 0 && rd8(kTitleOrigin) == 1 && rd8(kControllerOrigin) == 0) {
        vavodo_call(sub_000E8300, kRa + 2);
        if ((g_eax & 0xFF) == 1 && rd8(self + P::kPaused) == 0) {
            taken = true;
            if (rd32(kPrimaryPort) == kNoPort) {
                vavodo_call(sub_000E87D0, kRa + 3);
                if ((g_eax & 0xFF) != 0) wr8(kControllerOrigin, 1);
            } else {
                wr8(kControllerOrigin, 1);
            }
        }
    }
    if (!taken) {
        vavodo_call_cdecl(sub_000E8740, kRa + 4, {0});
        if (g_eax == 0) {
            // The guest stack must be at the frame's base here: edi at esp + 0, esi at + 4, ebx at
            // + 8 and the no-controller word at + 12. This byte lasts for one frame, while
            // kControllerLost stays set until a menu branch sees the controller back.
            wr8(g_esp + kNoController, 1);
            wr8(kControllerLost, 1);
            vavodo_call(sub_000E8830, kRa + 5);
            vavodo_call(sub_000C35B0, kRa + 6);
        }
    }
    vavodo_call(sub_000E57C0, kRa + 7);
    vavodo_call(sub_000C31A0, kRa + 8);
    if ((g_eax & 0xFF) == 0) vavodo_call_cdecl(sub_000C3180, kRa + 9, {1});
    vavodo_call_cdecl(sub_000E60B0, kRa + 10, {3});
    vavodo_call(sub_000E00E0, kRa + 11);
    vavodo_call(sub_000E01E0, kRa + 12);
    vavodo_call_cdecl(sub_000E60B0, kRa + 13, {1});
}

// Step 10's pause test: true when the pause is to be entered.
bool pause_wanted(uint32_t self) {
    // Counts down the frames in which the button is ignored. The old value decides: 3 and 2 are
    // lowered with no read, 1 is lowered to 0 and the button is read in that same frame. The two
    // controller tests below run whatever the guard says.
    const int32_t guard = static_cast<int32_t>(rd32(self + P::kPauseGuard));
    bool read_button = true;
    if (guard > 0) {
        wr32(self + P::kPauseGuard, static_cast<uint32_t>(guard - 1));
        read_button = guard <= 1;
    }
    if (read_button) {
        vavodo_call(sub_000E8460, kRa + 20);
        vavodo_call_cdecl(sub_000E8960, kRa + 21, {g_eax, kResumeButton});
        if (g_eax != 0) return true;
    }
    vavodo_call_cdecl(sub_000E8470, kRa + 22, {rd32(kPrimaryPort)});
    if (g_eax == kPortDropped && rd8(kControllerOrigin) == 1) return true;
    vavodo_call(sub_000E8300, kRa + 23);
    return (g_eax & 0xFF) != 1;
}

// Does nothing when sub_000E94D0 answers nonzero in its low byte. Otherwise kPaused is set in
// every case, but the pause list is shown only for port state 3; for other states kPauseShown
// keeps its value.
void enter_pause(uint32_t self) {
    vavodo_call(sub_000E94D0, kRa + 24);
    if ((g_eax & 0xFF) != 0) return;
    if (rd32(kGameScaled) != 0) vavodo_call(sub_000E3600, kRa + 25);
    vavodo_call(sub_000E34F0, kRa + 26);
    vavodo_call(sub_000C35B0, kRa + 27);
    vavodo_call_cdecl(sub_000E8470, kRa + 28, {rd32(kPrimaryPort)});
    if (g_eax == kPortKept) wr8(self + P::kPauseShown, 1);
    wr8(self + P::kConfirmShown, 0);
    g_ecx = self + P::kPauseList;
    vavodo_call_args(sub_000D0570, kRa + 29, {0});
    wr8(self + P::kPaused, 1);
    vavodo_call(sub_000C5B30, kRa + 30);
}

void open_end_of_play(uint32_t self) {
    vavodo_call(sub_000E94D0, kRa + 40);
    if ((g_eax & 0xFF) == 0) vavodo_call(sub_000E9200, kRa + 41);
    vavodo_call_cdecl(sub_000E94E0, kRa + 42, {vavodo_bits(1.0f)});
    vavodo_call(sub_000C38A0, kRa + 43);
    g_ecx = self;
    vavodo_call(sub_0007B8F0, kRa + 44);
    // From the next frame on this flag wins over kPaused, both in choosing the branch and in
    // choosing the list to draw.
    wr8(self + P::kEndShown, 1);
    vavodo_call_cdecl(sub_000EBED0, kRa + 45, {4, vavodo_bits(0.1f)});
    vavodo_call(sub_000E08D0, kRa + 46);
}

void set_level(uint32_t self, uint32_t level, uint32_t next, uint32_t ra) {
    vavodo_call_cdecl(sub_000D1C00, ra, {level});
    wr32(self + text::FrontEndScreen::kNextScreen, next);
}

// The film a level script asked for, then its object told.
void script_film() {
    // kFilmRequest is both a flag, by its first byte, and the buffer whose address goes to three
    // of the calls here. The byte may therefore be cleared only after the last of them, and
    // clearing it stops the film from being played again next frame.
    vavodo_call(sub_000C3030, kRa + 90);
    vavodo_call(sub_000E47D0, kRa + 91);
    vavodo_call_cdecl(sub_000DFFE0, kRa + 92, {0});
    vavodo_call_cdecl(sub_000D28A0, kRa + 93, {kFilmRequest});
    // Turns the answer round: a low byte of 1 passes 0 on, anything else passes 1.
    const uint32_t not_found = (g_eax & 0xFF) == 1 ? 0 : 1;
    vavodo_call_cdecl(sub_000C3070, kRa + 94, {0, vavodo_bits(-1.0f)});
    vavodo_call_cdecl(sub_000E8B70, kRa + 95, {kFilmRequest, not_found, 0, 0});
    vavodo_call_cdecl(sub_000D2840, kRa + 96, {kFilmRequest});
    vavodo_call(sub_000C30A0, kRa + 97);
    vavodo_call_cdecl(sub_000DFFE0, kRa + 98, {1});
    vavodo_call(sub_000E47D0, kRa + 99);
    wr8(kFilmRequest, 0);
    vavodo_call(sub_000C35C0, kRa + 100);
    // A zero word means there is no object to tell; sub_000C73E0 is called either way.
    if (const uint32_t notify = rd32(kFilmNotify)) {
        g_ecx = kMessages;
        vavodo_call_args(sub_000C7100, kRa + 101, {notify, 1});
    }
    g_ecx = kMessages;
    vavodo_call(sub_000C73E0, kRa + 102);
}

// Steps 2 to 15 of the render: the world and its effects.
void draw_world(uint32_t self, uint32_t view) {
    vavodo_call_cdecl(sub_0003CDA0, kRa + 51, {view});
    const uint32_t player = rd32(kPlayerActor);
    // Without a player actor the count is 0, and a negative count is raised to 0. Overwriting ebx
    // is allowed because the frame saved the caller's value and leave pops it back.
    const int32_t count = player != 0 ? static_cast<int32_t>(rd32(player + kPlayerCount)) : 0;
    g_ebx = count > 0 ? static_cast<uint32_t>(count) : 0;
    const uint32_t n = g_ebx;
    vavodo_call_cdecl(sub_00036D60, kRa + 52, {view});
    // Read once, so that the call before the world drawing and the two after it are made together
    // or not at all, whatever the calls between do to the byte.
    const bool scene_pass = rd8(self + P::kSceneViewPass) != 0;
    if (scene_pass) {
        g_ecx = self + P::kScene;
        vavodo_call_args(sub_000F12E0, kRa + 53, {rd32(self + P::kSceneViewWord)});
    }
    vavodo_call(sub_00042530, kRa + 54);
    vavodo_call_cdecl(sub_0004A340, kRa + 55, {view});
    vavodo_call_cdecl(sub_00045720, kRa + 56, {n, view, 0});
    if (scene_pass) {
        vavodo_call_cdecl(sub_000252B0, kRa + 57, {view, rd32(self + P::kSceneViewWord)});
        vavodo_call_cdecl(sub_0003A940, kRa + 58, {rd32(self + P::kSceneViewWord)});
    }
    g_ecx = self + P::kScene;
    vavodo_call(sub_000F1310, kRa + 59);
    vavodo_call_cdecl(sub_00024C80, kRa + 60, {view, 0});
    if (rd8(self + P::kSkipRenderMode) == 0) vavodo_call(sub_000E1DD0, kRa + 61);
    vavodo_call_cdecl(sub_0003A170, kRa + 62, {0});
    vavodo_call_cdecl(sub_00021970, kRa + 63, {view});
    vavodo_call_cdecl(sub_000E47D0, kRa + 64, {view});
    vavodo_call(sub_00043C00, kRa + 65);
    // Either query is enough, and the second is asked only when the first says no.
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
    // The render asks for the player actor's count also when there is none;
    // its fade is drawn only when there is one.
    if (player == 0) {
        VAVODO_LOG_ONCE("[PLAY] frame without a player actor\n");
    } else if (rd32(player + kPlayerFade) != kFadeHidden) {
        g_ecx = player + kPlayerFade;
        vavodo_call(sub_0003ECD0, kRa + 72);
    }
    // The key guard holds back the dimming here as it holds back the pause list in draw_overlays,
    // so both appear together once it is clear.
    if (rd8(self + P::kPaused) != 0 && rd8(kKeyGuard) == 0)
        vavodo_call_cdecl(sub_000E11B0, kRa + 73, {0, 0, 640, 480, kDimColour});
}

// Steps 17 to 23: overlays, HUD, subtitles, menus, text layers.
void draw_overlays(uint32_t self, uint32_t view, uint32_t frame) {
    g_ecx = view;
    vavodo_call(sub_0004EB20, kRa + 74);
    vavodo_call_cdecl(sub_000E46F0, kRa + 75, {self + P::kOverlayMember, g_eax});
    vavodo_call_cdecl(sub_000E60B0, kRa + 76, {16});
    vavodo_call(sub_000CFC50, kRa + 77);
    vavodo_call(sub_00018B70, kRa + 78);
    vavodo_call(sub_000CF310, kRa + 79);
    // The HUD needs all four bytes clear; sub_000175B0 then picks one of two routines to draw it.
    if (rd8(self + P::kHudHidden) == 0 && rd8(self + P::kPaused) == 0 && rd8(self + P::kEndShown) == 0 &&
        rd8(kFilmRequest) == 0) {
        vavodo_call(sub_000175B0, kRa + 80);
        if ((g_eax & 0xFF) != 0)
            vavodo_call(sub_000CF450, kRa + 81);
        else
            vavodo_call(sub_000CC440, kRa + 82);
    }
    vavodo_call(sub_000177C0, kRa + 83);
    vavodo_call(sub_000DBC50, kRa + 84);
    vavodo_call(sub_000E9270, kRa + 85);
    // At most one list is drawn, in the order end, confirm, pause. The pause list also needs a
    // clear key guard, a 1 from sub_000E8360 and a controller found this frame.
    uint32_t list = 0;
    if (rd8(self + P::kEndShown) != 0) {
        list = self + P::kEndList;
    } else if (rd8(self + P::kConfirmShown) != 0) {
        list = self + P::kConfirmList;
    } else if (rd8(self + P::kPauseShown) != 0 && rd8(kKeyGuard) == 0) {
        vavodo_call(sub_000E8360, kRa + 86);
        if ((g_eax & 0xFF) == 1 && rd8(frame + kNoController) == 0) list = self + P::kPauseList;
    }
    if (list != 0) {
        g_ecx = list;
        vavodo_call(sub_000C9B60, kRa + 87);
    }
    vavodo_call(sub_000E4270, kRa + 103);
    vavodo_call(sub_000E45C0, kRa + 104);
    vavodo_call(sub_000E56C0, kRa + 105);
    vavodo_call(sub_000E4860, kRa + 106);
    if ((g_eax & 0xFF) != 0) {
        vavodo_call_cdecl(sub_000E4E80, kRa + 107, {rd32(kFrameSeconds)});
    } else {
        vavodo_call(sub_000E6150, kRa + 108);
        vavodo_call(sub_000E47D0, kRa + 109);
    }
    vavodo_call(sub_000E3940, kRa + 110);
}

// Pops in the reverse order of the pushes, then steps over the no-controller word. It must run
// once for each frame, with esp back at the frame's base, or the caller gets wrong registers and a
// wrong return address.
void leave(bool done) {
    g_edi = vavodo_pop32();
    g_esi = vavodo_pop32();
    g_ebx = vavodo_pop32();
    g_esp += 4;
    vavodo_set_al(done ? 1 : 0);
    vavodo_ret();
}

// ecx this; al 1 when the screen is done. The frame keeps ebx, esi and edi
// saved over the no-controller word; from the render on esi is this and edi
// the scene's view member; at the next-level entry eax is the level number,
// at the film draw entry al says whether a film is requested.
void body_0007C340(Entry at) {
    // C++ rejects a goto that jumps into the scope of an initialised local, so locals between here
    // and the labels have to stay inside inner blocks, as r and word do.
    switch (at) {
    case kStart: break;
    case kRender: goto render;
    case kRenderFromView: goto render_view;
    case kFilmDraw: goto film_draw;
    case kEndDraw: goto end_draw;
    case kDoneTest: goto done_test;
    case kNextLevel: goto next_level;
    }
    // This zero is the no-controller word, so it starts as "controller present", and controllers()
    // may set its byte. It is pushed first to end up under the three registers.
    vavodo_push32(0);
    vavodo_push32(g_ebx);
    vavodo_push32(g_esi);
    vavodo_push32(g_edi);
    g_esi = g_ecx;
    controllers(g_esi);
    vavodo_call(sub_000E3C40, kRa + 14);
    // A nonzero answer gives a short frame: two calls, then straight to the fade test, with no
    // fade step, menu, world update or drawing.
    if (g_eax != 0) {
        vavodo_call_cdecl(sub_000E3DB0, kRa + 15, {1});
        vavodo_call(sub_000E41E0, kRa + 16);
        goto done_test;
    }
    vavodo_call(sub_000E3540, kRa + 17);
    // The fade is stepped before the menus run, so one started by a menu takes its first step in
    // the next frame.
    g_ecx = g_esi + P::kFade;
    vavodo_call_args(sub_0003EC40, kRa + 18, {rd32(kFrameTime)});
    g_ecx = kFrontEndRecord;
    vavodo_call(sub_0006DEC0, kRa + 19);
    vavodo_call_cdecl(sub_0001F8A0, kRa + 31, {rd32(kFrameTime)});

    if (rd8(g_esi + P::kEndShown) != 0) {
        vavodo_call(sub_0001FD10, kRa + 32);
        hero_hook(4, kRa + 33);
        // The frame that finds the controller back only clears the mark and reads the press; the
        // end menu waits for the next frame. While the port is still missing, the end menu keeps
        // running.
        if (rd8(kControllerLost) == 1 && rd32(kPrimaryPort) != kNoPort) {
            wr8(kControllerLost, 0);
            read_resume_press(kRa + 35);
            vavodo_call(sub_000C35C0, kRa + 37);
        } else {
            g_ecx = g_esi;
            vavodo_call(sub_0007BFC0, kRa + 38);
            if ((g_eax & 0xFF) != 0) return leave(true);
        }
    } else if (rd8(g_esi + P::kPaused) != 0) {
        vavodo_call(sub_0001FD10, kRa + 39);
        // With no controller the menu is not run, but the frame is still drawn. When it is back
        // after a loss, sub_0007B850 is called only if the pause list was not shown; a shown list
        // stays open.
        vavodo_call_cdecl(sub_000E8740, kRa + 47, {0});
        if (g_eax != 0) {
            if (rd8(kControllerLost) == 1) {
                wr8(kControllerLost, 0);
                if (rd8(g_esi + P::kPauseShown) == 0) {
                    g_ecx = g_esi;
                    vavodo_call(sub_0007B850, kRa + 48);
                    vavodo_call(sub_000C35C0, kRa + 49);
                }
                read_resume_press(kRa + 111);
            } else {
                g_ecx = g_esi;
                vavodo_call(sub_0007B950, 0x0007C6C5);
                if ((g_eax & 0xFF) != 0) return leave(true);
            }
        }
    } else {
        // The world update below still runs in the frame that enters the pause; only the view step
        // further down is skipped, as kPaused is set by then.
        if (pause_wanted(g_esi)) enter_pause(g_esi);
        g_ecx = g_esi + P::kScene;
        vavodo_call(sub_000F2FF0, kRa + 113);
        // Kept in a local because the calls that follow overwrite eax. 0 means play goes on.
        const uint32_t r = g_eax;
        if (r != 0) {
            vavodo_call(sub_000E0280, kRa + 114);
            if (r == kEndOfPlay) {
                open_end_of_play(g_esi);
                // Leaves without drawing; the end list is first drawn in the next frame.
                return leave(false);
            }
            vavodo_call(sub_000E47D0, kRa + 115);
            // Result 1 sends the hook 2 twice; other results send 0 and then 2.
            hero_hook(r == 1 ? 2 : 0, kRa + 116);
            hero_hook(2, kRa + 118);
            // Results 1 to 6 index the table from 0, so 6 reads the word at 0x0007CAB8 + 20 =
            // 0x0007CACC. A larger result skips the cases, and the screen still ends with its
            // next-screen id unchanged.
            if (r - 1 < kResults) {
                const uint32_t word = rd32(kResultTable + 4 * (r - 1));
                // Six table words go to five cases, so the word's rank picks the case, not the
                // result number. A word that fits none of the cases is jumped to as a guest
                // address.
                switch (script::case_rank(kResultTable, kResults, word, kCodeBegin, kCodeEnd, kResultCases)) {
                case 0:
                    vavodo_call(sub_000D1BF0, kRa + 120);
                    goto next_level;
                case 1:
                    vavodo_call(sub_000D1BF0, kRa + 121);
                    set_level(g_esi, g_eax, kPlayScreen, kRa + 122);
                    break;
                case 2: break;
                case 3: wr8(g_esi + P::kFreshStart, 0); break;
                case 4: set_level(g_esi, kLevel13, kPlayScreen, kRa + 123); break;
                default: vavodo_ijump(word); return;
                }
            }
            goto results_done;
        }
    }

    // Frame preparation, then the render from the point the screen's state
    // gives.
    vavodo_call_cdecl(sub_000E47D0, kRa + 124, {rd32(kFrameTime)});
    vavodo_call_cdecl(sub_000E47D0, kRa + 125, {rd32(kFrameTime)});
    vavodo_vcall_args(rd32(kRenderView), 0x10, kRa + 126, {g_esi + P::kScene});
    // Set before any of the gotos below, because the drawing labels take the view from edi.
    g_edi = g_esi + P::kSceneView;
    if (rd8(g_esi + P::kEndShown) != 0) goto end_draw;
    // While a film is requested the world is not drawn. The 1 in al makes the film draw entry go
    // on to the call at end_draw; an entry with 0 goes straight to the overlays.
    if (rd8(kFilmRequest) != 0) {
        vavodo_set_al(1);
        goto film_draw;
    }
    if (rd8(g_esi + P::kPaused) == 0) {
        g_ecx = g_edi;
        vavodo_call(sub_0004F310, kRa + 127);
        vavodo_call_cdecl(sub_00044670, kRa + 128, {rd32(kFrameTime)});
    }
    vavodo_call_cdecl(sub_000E60B0, kRa + 129, {3});
    // The backdrop path replaces the sub_000E0370 call, so it enters past the render label.
    if (rd8(kBackdrop) != 0) {
        vavodo_call_cdecl(sub_0003D000, kRa + 130, {g_edi, rd32(g_esi + P::kBackdropWord)});
        vavodo_call_cdecl(sub_0003D020, kRa + 131, {0});
        goto render_view;
    }

render:
    VAVODO_LABEL(0x0007C78C);
    vavodo_call_cdecl(sub_000E0370, kRa + 50, {0, 0, 0});
render_view:
    VAVODO_LABEL(0x0007C79B);
    draw_world(g_esi, g_edi);
    goto overlays;
film_draw:
    VAVODO_LABEL(0x0007C8D9);
    if ((g_eax & 0xFF) == 0) goto overlays;
end_draw:
    VAVODO_LABEL(0x0007C8DD);
    vavodo_call_cdecl(sub_000E0370, kRa + 88, {0, 0, 0});
overlays:
    // esp is passed as the frame's base, from which the no-controller byte is read.
    draw_overlays(g_esi, g_edi, g_esp);
done_test:
    VAVODO_LABEL(0x0007C9F5);
    vavodo_call(sub_000E0280, kRa + 89);
    // State 0 is where a fade-out started by the menus ends. Both flags are cleared here because
    // the confirm list is left shown while the screen fades. A film request still pending at this
    // point is not played.
    if (rd32(g_esi + P::kFade + ScreenFade::kState) == 0) {
        wr8(g_esi + P::kConfirmShown, 0);
        wr8(g_esi + P::kPauseShown, 0);
        return leave(true);
    }
    if (rd8(kFilmRequest) != 0) script_film();
    return leave(false);

next_level:
    VAVODO_LABEL(0x0007C736);
    // eax holds the level number. 12 becomes 13 and goes straight back to the play screen; others
    // go up by one and pass through screen 9, so 3 sets level 4.
    if (g_eax == kLevel12)
        set_level(g_esi, kLevel13, kPlayScreen, kRa + 132);
    else
        set_level(g_esi, g_eax + 1, kWon, kRa + 133);
// Shared end of all results but end of play: pending step requests are answered before the screen
// is left, and nothing is drawn.
results_done:
    answer_step_requests(kRa + 134);
    leave(true);
}

}  // namespace

void sub_0007C340_gen() { body_0007C340(kStart); }
// This and the entries below push nothing, yet they end in leave, so they must be reached with the
// frame of the start entry still on the guest stack.
void sub_0007C78C() { body_0007C340(kRender); }
void sub_0007C736() { body_0007C340(kNextLevel); }
void sub_0007C79B() { body_0007C340(kRenderFromView); }
void sub_0007C8D9() { body_0007C340(kFilmDraw); }
void sub_0007C8DD() { body_0007C340(kEndDraw); }
void sub_0007C9F5() { body_0007C340(kDoneTest); }
