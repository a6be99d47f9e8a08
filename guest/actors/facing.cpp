// The facing behaviour (kind 9): the starter stores the heading from the
// brain's owner to a point and aims the look point along it; the update
// ends the record once the owner's heading is within the tolerance and
// posts the notify value.
#include "guest/actors/brain_layout.h"
#include "guest/actors/heading.h"
#include "guest/actors/kind_messages.h"
#include "guest/actors/message_queue.h"
#include "runtime/vavodo.h"

namespace {

constexpr uint32_t kTolerance = 0x001702FC;  // f32

}  // namespace

using namespace actors;

// (brain, x, y, z, w, end rule, notify value): eax the record, 0 when the
// pool is full.
void sub_000B6CF0() {
    const uint32_t b = vavodo_arg(0), rule = vavodo_arg(5), notify = vavodo_arg(6);
    const float x = vavodo_argf(1), y = vavodo_argf(2);
    const uint32_t m = start_record(g_ecx, 9, 0x000B6CF1);
    if (m) {
        wr32(m + kind_message::kBrain, b);
        const uint32_t owner = rd32(b + brain::kOwner);
        vavodo_call_cdecl(sub_000189F0, 0x000B6CF2,
                          {vavodo_bits(vavodo_f32(static_cast<double>(rdf(owner + game_object::kPosition)) - x)),
                           vavodo_bits(vavodo_f32(static_cast<double>(y) - rdf(owner + game_object::kPosition + 4)))});
        const float heading = vavodo_f32(vavodo_fpop());
        wrf(m + kind_message::kHeading, heading);
        g_ecx = b;
        vavodo_call_args(sub_00053E00, 0x000B6CF3, {vavodo_bits(heading)});
        wr32(m + record::kFlags, (rd32(m + record::kFlags) & kind_message::kKind9Keep) |
                                     (rule & 7) << record::kRuleShift | record::kLive | 9);
        wr32(m + record::kSender, owner);
        wrf(m + record::kTimer, 0.0f);
        wr32(m + record::kNotify, notify);
    }
    g_eax = m;
    vavodo_ret(28);
}

// Update (record): a stop request ends it quietly; the heading reached
// within the tolerance ends it with the notify value posted.
void sub_000B6D80() {
    const uint32_t h = g_ecx, m = vavodo_arg(0);
    if (!update_opening(h, m, 0x000B6D81)) {
        const uint32_t flags = rd32(m + record::kFlags);
        if (flags & record::kStopRequest) {
            wr32(m + record::kFlags, (flags & ~(record::kStopRequest | record::kEnded)) | record::kEnded);
        } else {
            const uint32_t owner = rd32(rd32(m + kind_message::kBrain) + brain::kOwner);
            const double gap =
                heading_gap(static_cast<double>(rdf(m + kind_message::kHeading)) - rdf(owner + game_object::kHeading));
            if (gap < rdf(kTolerance)) {
                wr32(m + record::kFlags, flags | record::kEnded);
                if (const uint32_t notify = rd32(m + record::kNotify)) {
                    g_ecx = kMessageQueue;
                    vavodo_call_args(sub_000C7100, 0x000B6D83, {owner, notify});
                }
            }
        }
    }
    vavodo_ret(4);
}
