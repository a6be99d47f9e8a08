// Transition rules: the weighted choice list (add, normalise, pick), the
// condition compiler from a rule text into the rule's 32-byte code, the
// evaluators of its OR, AND and NAND groups over a 64-bit flag value, and
// the firing that picks the next state. Character, bracket and step
// dispatch follow the image's tables. Every routine preserves ebx, esi, edi
// and ebp.
#include "guest/actors/actor_layout.h"
#include "guest/actors/transition_rules.h"
#include "runtime/vavodo.h"

namespace {

using namespace actors;

constexpr uint32_t kNameBuffer = 1024;

void construct_choice(uint32_t c) {
    wr32(c + choice::kState, static_cast<uint32_t>(choice::kEmpty));
    wrf(c + choice::kWeight, 0.0f);
    wr32(c + choice::kProbability, choice::kOne);
    wr32(c + choice::kNext, 0);
}

// The code byte at the rule's read position; past the code area the code
// reads as ended.
uint8_t code_byte(uint32_t r) {
    const uint32_t position = rd32(r + rule::kPosition);
    return position < rule::kCodeBytes ? rd8(r + rule::kCode + position) : rule::kEnd;
}

void advance(uint32_t r) {
    wr32(r + rule::kPosition, rd32(r + rule::kPosition) + 1);
}

// Bit b of the flag value, through the runtime's 64-bit shift.
bool flag_bit(uint32_t r, uint32_t b, uint32_t low, uint32_t high, uint32_t return_address) {
    g_eax = 1;
    g_edx = 0;
    g_ecx = b;
    vavodo_call(sub_00100030, return_address);
    const bool set = (g_eax & low) || (g_edx & high);
    g_ecx = r;
    return set;
}

// A nested group's result (the evaluator at `group`, rule in ecx).
bool nested(uint32_t r, void (*group)(), uint32_t low, uint32_t high, uint32_t return_address) {
    advance(r);
    g_ecx = r;
    vavodo_call_args(group, return_address, {low, high});
    g_ecx = r;
    return (g_eax & 0xFF) != 0;
}

enum class Group { And, Or, Nand };

struct GroupTargets {
    uint32_t table, last;  // the table of bytes 201 .. last
    uint32_t nested_or, nested_and, nested_nand, operand, close;
};
const GroupTargets kAnd = {rule_tables::kAndTargets, 205, 0x000C829A, 0x000C82AF, 0x000C82C4, 0x000C82D9,
                           0x000C8315};
const GroupTargets kOr = {rule_tables::kOrTargets, 205, 0x000C851A, 0x000C852F, 0x000C8544, 0x000C8559,
                          0x000C8591};
const GroupTargets kNand = {rule_tables::kNandTargets, 206, 0x000C85FA, 0x000C860F, 0x000C8624, 0x000C8639,
                            0x000C8675};

// The evaluation of one group from the byte after its opener: AND and NAND
// start true and test operands while true, OR starts false and tests them
// while false; running into the end of the code answers false.
void evaluate_group(Group kind, uint32_t start) {
    const GroupTargets& t = kind == Group::Or ? kOr : kind == Group::And ? kAnd : kNand;
    const uint32_t r = g_ecx, low = vavodo_arg(0), high = vavodo_arg(1);
    bool result = kind != Group::Or;
    for (;;) {
        const uint8_t b = code_byte(r);
        if (b == rule::kEnd) {
            g_eax = 0;
            break;
        }
        uint32_t target = t.operand;
        if (b >= rule::kOrOpen && b <= t.last) target = rd32(t.table + 4 * (b - rule::kOrOpen));
        if (target == t.operand) {
            // An operand is tested only while it can still change the result.
            if (kind == Group::Or ? !result : result) result = flag_bit(r, b, low, high, start + 1);
            advance(r);
            continue;
        }
        bool inner;
        if (target == t.nested_or)
            inner = nested(r, sub_000C84E0, low, high, start + 2);
        else if (target == t.nested_and)
            inner = nested(r, sub_000C8260, low, high, start + 3);
        else if (target == t.nested_nand)
            inner = nested(r, sub_000C85C0, low, high, start + 4);
        else if (target == t.close) {
            advance(r);
            g_eax = kind == Group::Nand ? !result : result;
            break;
        } else {
            vavodo_ijump(target);
            return;
        }
        result = kind == Group::Or ? result || inner : result && inner;
    }
    g_ecx = r;
    vavodo_ret(8);
}

// The operand of a name: its index in the first table, else in the second,
// else the never-true operand.
uint8_t name_operand(uint32_t name) {
    for (uint32_t table : {rule_tables::kNames, rule_tables::kSecondNames})
        for (uint32_t n = 0; n < rule_tables::kNameCount; n++)
            if (vavodo_guest_streq(rd32(table + 4 * n), name)) return static_cast<uint8_t>(n);
    return rule::kNever;
}

}  // namespace

// Choice constructor: eax = this, ecx = 0.
void sub_000C8170() {
    const uint32_t c = g_ecx;
    construct_choice(c);
    g_eax = c;
    g_ecx = 0;
    vavodo_ret();
}

// (choice, weight): fills an empty head, else puts a new node before the
// head and normalises the list; eax the head to keep.
void sub_000C8460() {
    const uint32_t head = g_ecx, state = vavodo_arg(0), weight = vavodo_arg(1);
    if (static_cast<int32_t>(rd32(head + choice::kState)) == choice::kEmpty) {
        wr32(head + choice::kState, state);
        wr32(head + choice::kWeight, weight);
        wr32(head + choice::kProbability, weight);
        g_eax = head;
        vavodo_ret(8);
        return;
    }
    vavodo_call_cdecl(sub_000E6B50, 0x000C8461, {choice::kBytes});
    const uint32_t node = g_eax;
    if (!node) {
        g_eax = head;
        vavodo_ret(8);
        return;
    }
    construct_choice(node);
    wr32(node + choice::kState, state);
    wr32(node + choice::kWeight, weight);
    wr32(node + choice::kNext, head);
    g_ecx = node;
    vavodo_call(sub_000C8190, 0x000C84CC);
    g_eax = node;
    vavodo_ret(8);
}

// Normalise: every probability = weight x (1.0 / (0.0 + the sum of the
// weights)), unless the sum is the constant itself.
void sub_000C8190() {
    const uint32_t head = g_ecx;
    if (head) {
        double sum = rdf(kZeroConstant);
        for (uint32_t c = head; c; c = rd32(c + choice::kNext)) sum += rdf(c + choice::kWeight);
        if (vavodo_fcom(sum, rdf(kZeroConstant)) != 0) {
            const double scale = rdf(kOneConstant) / sum;
            for (uint32_t c = head; c; c = rd32(c + choice::kNext))
                wrf(c + choice::kProbability, vavodo_f32(rdf(c + choice::kWeight) * scale));
        }
    }
    vavodo_ret();
}

// Pick: a head of probability 1.0 without a draw, else the first node whose
// running sum passes one random number; eax the choice or -1.
void sub_000C81E0() {
    const uint32_t head = g_ecx;
    if (rd32(head + choice::kProbability) == choice::kOne) {
        g_eax = rd32(head + choice::kState);
        vavodo_ret();
        return;
    }
    vavodo_call(sub_000F8980, 0x000C8203);
    const float drawn = vavodo_f32(vavodo_fpop());
    double sum = 0.0;
    g_eax = static_cast<uint32_t>(choice::kEmpty);
    for (uint32_t c = head; c; c = rd32(c + choice::kNext)) {
        sum += rdf(c + choice::kProbability);
        if (vavodo_fcom(sum, drawn) == 1) {
            g_eax = rd32(c + choice::kState);
            break;
        }
    }
    vavodo_ret();
}

// Rule constructor: eax = this, ecx = 0; the from-state mask is left.
void sub_000C8240() {
    const uint32_t r = g_ecx;
    wr32(r + rule::kPosition, 0);
    vavodo_fill(r + rule::kCode, 0, rule::kCodeBytes);
    wr32(r + rule::kChoices, 0);
    wr32(r + rule::kNext, 0);
    g_eax = r;
    g_ecx = 0;
    vavodo_ret();
}

// (text): appends the text's code at the position; eax where the scan
// stopped. A text whose code does not fit the area compiles to the
// never-true operand.
void sub_000C86B0() {
    const uint32_t r = g_ecx, start = rd32(r + rule::kPosition);
    uint32_t p = vavodo_arg(0);
    bool full = false;
    auto put = [&](uint8_t byte) { full |= !rule_append(r, byte); };
    for (;;) {
        const uint8_t byte = rd8(p);
        if (!byte) break;
        const int32_t c = static_cast<int8_t>(byte);
        if (static_cast<uint32_t>(c - 32) > 61) {
            p++;
            continue;
        }
        const uint32_t target = rd32(rule_tables::kCharTargets + 4 * rd8(rule_tables::kCharClass + c));
        switch (target) {
        case 0x000C86D9: put(rule::kOrOpen); break;
        case 0x000C86E7: put(rule::kOrClose); break;
        case 0x000C86F5: put(rule::kAndOpen); break;
        case 0x000C8703: put(rule::kAndClose); break;
        case 0x000C8711: put(rule::kNandOpen); break;
        case 0x000C871F: put(rule::kNandClose); break;
        case 0x000C86E4: break;
        case 0x000C872D: {
            const uint32_t before = rd32(r + rule::kPosition);
            g_ecx = r;
            vavodo_call_args(sub_000C8340, 0x000C8735, {p});
            g_ecx = r;
            full |= rd32(r + rule::kPosition) == before;
            p = g_eax;
            continue;
        }
        default:
            vavodo_ijump(target);
            return;
        }
        p++;
    }
    if (full) {
        VAVODO_LOG_ONCE("[ACTOR] condition text too long at %08X\n", vavodo_arg(0));
        if (start < rule::kCodeBytes) {
            vavodo_fill(r + rule::kCode + start, 0, rule::kCodeBytes - start);
            wr32(r + rule::kPosition, start);
            rule_append(r, rule::kNever);
        }
    }
    g_eax = p;
    vavodo_ret(4);
}

// (text at a name): appends the name's operand; eax the ',' after it, or
// the text's end where the name ends the text.
void sub_000C8340() {
    const uint32_t r = g_ecx, p = vavodo_arg(0);
    vavodo_call_cdecl(sub_001008B0, 0x000C835D, {p, ','});
    uint32_t end = g_eax;
    if (!end)  // the name ends the text
        for (end = p; rd8(end); end++) {
        }
    uint8_t operand = rule::kNever;
    const uint32_t length = end - p;
    if (length < kNameBuffer) {
        const uint32_t mark = g_esp;
        const uint32_t buffer = vavodo_locals(kNameBuffer, 4);
        vavodo_call_cdecl(sub_00100740, 0x000C8399, {buffer, p, length});
        wr8(buffer + length, 0);
        operand = name_operand(buffer);
        vavodo_locals_release(mark);
    }
    rule_append(r, operand);
    g_ecx = r;
    g_eax = end;
    vavodo_ret(4);
}

// Entry evaluator (flags): the group the byte at the position opens; 0 for
// any other byte, the position left.
void sub_000C87B0() {
    const uint32_t r = g_ecx, low = vavodo_arg(0), high = vavodo_arg(1);
    const uint8_t b = code_byte(r);
    uint32_t result = 0;
    if (b == rule::kOrOpen)
        result = nested(r, sub_000C84E0, low, high, 0x000C880D);
    else if (b == rule::kAndOpen)
        result = nested(r, sub_000C8260, low, high, 0x000C87F7);
    else if (b == rule::kNandOpen)
        result = nested(r, sub_000C85C0, low, high, 0x000C87E1);
    g_eax = result;
    vavodo_ret(8);
}

void sub_000C8260() {
    evaluate_group(Group::And, 0x000C8260);
}

void sub_000C84E0() {
    evaluate_group(Group::Or, 0x000C84E0);
}

void sub_000C85C0() {
    evaluate_group(Group::Nand, 0x000C85C0);
}

// (state pointer, flags): when the condition holds, the picked choice (or
// its step from the current state) becomes the state; al = 1 then, else 0.
void sub_000C8810() {
    const uint32_t r = g_ecx, state = vavodo_arg(0), low = vavodo_arg(1), high = vavodo_arg(2);
    wr32(r + rule::kPosition, 0);
    vavodo_call_args(sub_000C87B0, 0x000C882B, {low, high});
    if ((g_eax & 0xFF) == 0) {
        g_eax = 0;
        vavodo_ret(12);
        return;
    }
    g_ecx = rd32(r + rule::kChoices);
    vavodo_call(sub_000C81E0, 0x000C883F);
    const int32_t k = static_cast<int32_t>(g_eax);
    const uint32_t v = rd32(state);
    uint32_t next = static_cast<uint32_t>(k);
    if (k >= choice::kFirstRelative && k <= choice::kLastRelative) {
        const uint32_t target = rd32(rule_tables::kStepTargets + 4 * static_cast<uint32_t>(k - choice::kFirstRelative));
        switch (target) {
        case 0x000C884E: next = v + 1; break;
        case 0x000C885B: next = v + 2; break;
        case 0x000C8868: next = v; break;
        case 0x000C8874: next = v - 1; break;
        default:
            vavodo_ijump(target);
            return;
        }
    }
    wr32(state, next);
    g_eax = 1;
    vavodo_ret(12);
}
