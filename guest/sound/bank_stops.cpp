// Stopping a bank's parts: each of the four (main and second part of tracks
// A and B) from one table, and the stop of everything with its report to
// the object that asked for the stream.
#include "guest/sound/engine_layout.h"
#include "guest/sound/sound_bank.h"
#include "runtime/vavodo.h"

using namespace sound;

namespace {

struct Part {
    uint32_t stopped, instance, index;
};
constexpr Part kParts[4] = {{kTrackA.main_stopped, kTrackA.main_instance, kTrackA.main_sound},
                            {kTrackA.second_stopped, kTrackA.second_instance, kTrackA.second_sound},
                            {kTrackB.main_stopped, kTrackB.main_instance, kTrackB.main_sound},
                            {kTrackB.second_stopped, kTrackB.second_instance, kTrackB.second_sound}};
constexpr uint32_t kMessageQueue = 0x43C628;
constexpr uint32_t kAskingObject = 0x0EC, kReportValue = 0x0F0;

void stop_part(uint32_t self, const Part& p, uint32_t ra) {
    if (rd8(self + p.stopped)) return;
    const uint32_t bank_object = rd32(kEngine + engine::kSoundBank);
    const uint32_t instance = rd32(self + p.instance), index = rd32(self + p.index);
    if (instance != 0) {
        vavodo_call_args(sub_00134C45, ra, {bank_object, 0xFFFFFFFFu, 2, instance});
    } else if (index != 0xFFFFFFFFu) {
        vavodo_call_args(sub_00134C45, ra, {bank_object, index, 2, 0});
    }
    wr32(self + p.index, 0xFFFFFFFFu);
    wr32(self + p.instance, 0);
    wr8(self + p.stopped, 1);
}

}  // namespace

void sub_000EBC60() {
    stop_part(g_ecx, kParts[0], 0x000EBC61);
    vavodo_ret();
}

void sub_000EBCC0() {
    stop_part(g_ecx, kParts[1], 0x000EBCC1);
    vavodo_ret();
}

void sub_000EBD20() {
    stop_part(g_ecx, kParts[2], 0x000EBD21);
    vavodo_ret();
}

void sub_000EBD80() {
    stop_part(g_ecx, kParts[3], 0x000EBD81);
    vavodo_ret();
}

// Stop everything: the four parts, the state 0, the asking object told
// once, the name text cleared; eax = 0.
void sub_000EBDE0() {
    const uint32_t self = g_ecx;
    for (uint32_t k = 0; k < 4; k++) stop_part(self, kParts[k], 0x000EBDE1 + k);
    wr32(self + bank::kState, 0);
    const uint32_t asking = rd32(self + kAskingObject);
    if (asking != 0) {
        g_ecx = kMessageQueue;
        vavodo_call_args(sub_000C7100, 0x000EBDE5, {asking, rd32(self + kReportValue)});
        wr32(self + kAskingObject, 0);
        wr32(self + kReportValue, 0);
    }
    for (uint32_t k = 0; k < kNameBytes; k += 4) wr32(self + kTrackA.name + k, 0);
    wr32(self + 0x0A4, 0);
    wr32(self + 0x0D4, 0);
    g_eax = 0;
    vavodo_ret();
}

void sub_000ECB80() {
    vavodo_jump(sub_000EBDE0);
}
