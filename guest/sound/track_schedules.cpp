// The two tracks' segment schedules: the position follows the elapsed time
// around the loop, and at each mark either the queued switch is played (with
// that mark's fade duration) or the next mark is aimed for.
#include "guest/sound/sound_bank.h"
#include "runtime/vavodo.h"

using namespace sound;

namespace {

constexpr uint32_t kNameBuffer = 128;

struct Schedule {
    const TrackFields& t;
    uint32_t queued_name, queued_byte;
    bool copy_name_first;   // track A plays its queued name from a stack copy
    bool forget_first;      // track A forgets its schedule before the switch
    uint32_t site;          // the guest address of the schedule's divisions
};

void step(uint32_t self, const Schedule& s, uint32_t elapsed, uint32_t ra) {
    const TrackFields& t = s.t;
    const uint32_t described = rd32(self + t.description);
    if (described == 0) return;
    uint32_t position = rd32(self + t.position) + elapsed;
    const uint32_t loop = rd32(self + t.loop);
    if (loop != 0) position = vavodo_rem32u(position, loop, s.site);
    wr32(self + t.position, position);
    const int32_t remaining = static_cast<int32_t>(rd32(self + t.remaining) - elapsed);
    wr32(self + t.remaining, static_cast<uint32_t>(remaining));
    if (remaining > 0) return;
    const uint32_t index = rd32(self + t.mark);
    if (rd8(self + t.switch_queued)) {
        const uint32_t mark = g_esp;
        uint32_t name = self + s.queued_name;
        if (s.copy_name_first) {
            const uint32_t copy = vavodo_locals(kNameBuffer, 4);
            for (uint32_t k = 0; k < kNameBuffer; k++) wr8(copy + k, rd8(name + k));
            wr8(copy + kNameBuffer - 1, 0);
            name = copy;
        }
        const uint32_t fade = rd32(rd32(described + description::kFades) + 4 * index);
        if (s.forget_first) {
            g_ecx = self;
            vavodo_call(sub_000EA180, ra);
        }
        g_ecx = self;
        vavodo_call_args(sub_000EE310, ra + 1, {name, 1, rd8(self + s.queued_byte), 0, fade});
        vavodo_locals_release(mark);
        return;
    }
    const uint32_t next_index = vavodo_rem32u(index + 1, rd32(described + description::kMarkCount), s.site + 1);
    wr32(self + t.mark, next_index);
    const uint32_t next = rd32(rd32(described + description::kMarks) + 4 * next_index);
    wr32(self + t.remaining, position < next ? next - position : next - position + loop);
}

}  // namespace

void sub_000EEAC0() {
    step(g_ecx, {kTrackA, 0x1C4, 0x2C8, true, true, 0x000EEAC8}, vavodo_arg(0), 0x000EEAC1);
    vavodo_ret(4);
}

void sub_000EEA00() {
    step(g_ecx, {kTrackB, 0x2D4, 0x3D8, false, false, 0x000EEA08}, vavodo_arg(0), 0x000EEA01);
    vavodo_ret(4);
}
