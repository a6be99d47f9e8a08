// The message kind handlers of kinds 3 to 12: their constructors, the
// starters of the brain-bound kinds 3, 4, 5 and 12 and of kind 6, and the
// entry that runs one handler's walk.
#include "guest/actors/kind_messages.h"

#include "guest/actors/brain_layout.h"
#include "guest/actors/message_pool.h"
#include "runtime/vavodo.h"

namespace {

using namespace actors;

// Base constructor, then the class's vtable and kind word; eax = this.
void construct(const kind_handler::Class& c, uint32_t return_address) {
    const uint32_t h = g_ecx;
    vavodo_call(sub_000C77C0, return_address);
    wr32(h + handler::kVtable, c.vtable);
    wr32(h + kind_handler::kWord, c.kind);
    g_eax = h;
    vavodo_ret();
}

// (brain): a live record of the kind with end rule 0 for the brain's owner;
// eax the record (0 when the pool is full), ecx 0, edx its flags.
void start_brain_bound(uint32_t kind, uint32_t return_address) {
    const uint32_t brain_record = vavodo_arg(0);
    const uint32_t m = start_record(g_ecx, kind, return_address);
    uint32_t flags = 0;
    if (m) {
        wr32(m + kind_message::kBrain, brain_record);
        flags = (rd32(m + record::kFlags) & kind_message::kBrainBoundKeep) | record::kLive | kind;
        wr32(m + record::kFlags, flags);
        wr32(m + record::kSender, rd32(brain_record + brain::kOwner));
        wr32(m + record::kTimer, 0);
        wr32(m + record::kNotify, 0);
    }
    g_eax = m;
    g_ecx = 0;
    g_edx = flags;
    vavodo_ret(4);
}

}  // namespace

void sub_000B5FA0() {
    construct(kind_handler::kKind3, 0x000B5FA1);
}
void sub_000B5FF0() {
    construct(kind_handler::kKind4, 0x000B5FF1);
}
void sub_000B6040() {
    construct(kind_handler::kKind5, 0x000B6041);
}
void sub_000B5E60() {
    construct(kind_handler::kKind6, 0x000B5E61);
}
void sub_000B5ED0() {
    construct(kind_handler::kKind7, 0x000B5ED1);
}
void sub_000B5E40() {
    construct(kind_handler::kKind8, 0x000B5E41);
}
void sub_000B5EF0() {
    construct(kind_handler::kKind9, 0x000B5EF1);
}
void sub_000B5F10() {
    construct(kind_handler::kKind10, 0x000B5F11);
}
void sub_000B5F30() {
    construct(kind_handler::kKind11, 0x000B5F31);
}
void sub_000B5F50() {
    construct(kind_handler::kKind12, 0x000B5F51);
}

// Starters of the brain-bound kinds (brain).
void sub_000B5FC0() {
    start_brain_bound(3, 0x000B5FC1);
}
void sub_000B6010() {
    start_brain_bound(4, 0x000B6011);
}
void sub_000B6060() {
    start_brain_bound(5, 0x000B6061);
}
void sub_000B5F70() {
    start_brain_bound(12, 0x000B5F71);
}

// Kind 6 (brain, end rule): eax the record, 0 when the pool is full.
void sub_000B5E80() {
    const uint32_t brain_record = vavodo_arg(0), rule = vavodo_arg(1);
    const uint32_t m = start_record(g_ecx, 6, 0x000B5E81);
    if (m) {
        wr32(m + kind_message::kBrain, brain_record);
        wr32(m + record::kSender, rd32(brain_record + brain::kOwner));
        wr32(m + record::kFlags, (rd32(m + record::kFlags) & kind_message::kKind6Keep) |
                                     (rule & 7) << record::kRuleShift | record::kLive | 6);
    }
    g_eax = m;
    vavodo_ret(8);
}

// One handler's walk, entered with its stack.
void sub_000B5EC0() {
    vavodo_jump(sub_000C79B0);
}

// Kinds 13, 23 to 27, 29, 30, 36, 38 and 39.
void sub_000B8EA0() {
    construct(kind_handler::kKind13, 0x000B8EA1);
}
void sub_000B8F30() {
    construct(kind_handler::kKind23, 0x000B8F31);
}
void sub_000B8E20() {
    construct(kind_handler::kKind24, 0x000B8E21);
}
void sub_000B8E80() {
    construct(kind_handler::kKind25, 0x000B8E81);
}
void sub_000B8EC0() {
    construct(kind_handler::kKind26, 0x000B8EC1);
}
void sub_000B8EE0() {
    construct(kind_handler::kKind27, 0x000B8EE1);
}
void sub_000B8880() {
    construct(kind_handler::kKind29, 0x000B8881);
}
void sub_000B8350() {
    construct(kind_handler::kKind30, 0x000B8351);
}
void sub_000B88A0() {
    construct(kind_handler::kKind36, 0x000B88A1);
}
void sub_000B88C0() {
    construct(kind_handler::kKind38, 0x000B88C1);
}
void sub_000B8940() {
    construct(kind_handler::kKind39, 0x000B8941);
}

// Kind 23 (subject, end rule): eax the record (0 when the pool is full),
// ecx 0.
void sub_000B8F50() {
    const uint32_t subject = vavodo_arg(0), rule = vavodo_arg(1);
    const uint32_t m = start_record(g_ecx, 23, 0x000B8F51);
    if (m) {
        wr32(m + record::kFlags,
             (rd32(m + record::kFlags) & kind_message::kBrainBoundKeep) | 0x97 | (rule & 7) << record::kRuleShift);
        wr32(m + record::kSender, subject);
        wr32(m + record::kTimer, 0);
        wr32(m + record::kNotify, 0);
    }
    g_eax = m;
    g_ecx = 0;
    vavodo_ret(8);
}

// Kind 27 (subject, value), end rule 3: eax the record, ecx the value, edx
// the subject.
void sub_000B8F00() {
    const uint32_t subject = vavodo_arg(0), value = vavodo_arg(1);
    const uint32_t m = start_record(g_ecx, 27, 0x000B8F01);
    if (m) {
        wr32(m + record::kFlags, (rd32(m + record::kFlags) & kind_message::kBrainBoundKeep) | 0x69B);
        wr32(m + record::kSender, subject);
        wr32(m + kind_message::kValue, value);
    }
    g_eax = m;
    g_ecx = value;
    g_edx = subject;
    vavodo_ret(8);
}

// Kind 39 (subject, effect object): eax the record.
void sub_000B8960() {
    const uint32_t subject = vavodo_arg(0), object = vavodo_arg(1);
    const uint32_t m = start_record(g_ecx, 39, 0x000B8961);
    if (m) {
        wr32(m + record::kFlags, (rd32(m + record::kFlags) & kind_message::kBrainBoundKeep) | 0xA7);
        wr32(m + record::kTimer, 0);
        wr32(m + record::kNotify, 1);
        wr32(m + record::kSender, subject);
        wr32(m + kind_message::kValue, object);
    }
    g_eax = m;
    vavodo_ret(8);
}

// Kind 39's update (record): the effect object's per-frame effect step.
void sub_000B89A0() {
    const uint32_t h = g_ecx, m = vavodo_arg(0);
    if (!update_opening(h, m, 0x000B89A1)) {
        g_ecx = rd32(m + kind_message::kValue);
        vavodo_call(sub_00081EB0, 0x000B89A3);
    }
    vavodo_ret(4);
}
