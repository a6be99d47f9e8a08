// The play screen's pause and end lists: a title word, the reset, and the
// items by text id from the string table.
#include "guest/screens/play_screen.h"

#include "guest/app/string_text.h"
#include "runtime/vavodo.h"

using namespace screens;

namespace {

using P = PlayScreen;

constexpr uint32_t kListTitle = 0x1C8;
constexpr uint32_t kPauseTitle = 24, kResume = 18, kQuit = 151, kRestartLevel = 150;
constexpr uint32_t kEndTitle = 153, kStartAgain = 154, kFromCheckpoint = 156, kLeave = 155;

void append(uint32_t list, uint32_t id, uint32_t ra) {
    const uint32_t text = app::string_text(id, ra);
    g_ecx = list;
    vavodo_call_args(sub_000D0510, ra + 1, {text});
}

void reset(uint32_t list, uint32_t title, uint32_t ra) {
    wr32(list + kListTitle, title);
    g_ecx = list;
    vavodo_call(sub_000D04B0, ra);
}

}  // namespace

// ecx this: the pause list, its third item only past level 0.
void sub_0007B880() {
    const uint32_t list = g_ecx + P::kPauseList;
    reset(list, kPauseTitle, 0x0007B881);
    append(list, kResume, 0x0007B882);
    append(list, kQuit, 0x0007B884);
    vavodo_call(sub_000D1BF0, 0x0007B886);
    if (g_eax != 0) append(list, kRestartLevel, 0x0007B887);
    vavodo_ret();
}

// ecx this: the end list, its first item naming the checkpoint when one is kept.
void sub_0007B8F0() {
    const uint32_t list = g_ecx + P::kEndList;
    reset(list, kEndTitle, 0x0007B8F1);
    vavodo_call(sub_000D24E0, 0x0007B8F2);
    const int32_t checkpoint = static_cast<int32_t>(rd32(g_eax));
    append(list, checkpoint < 1 ? kStartAgain : kFromCheckpoint, 0x0007B8F3);
    append(list, kLeave, 0x0007B8F5);
    vavodo_ret();
}
