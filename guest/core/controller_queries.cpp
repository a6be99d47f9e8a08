// The controller queries: everything the game asks about its controls goes
// through these, on the primary port (the pad that claimed the game). A
// press query "consumes" the control so that one press is reported once;
// the poll clears the consumed bit on release, or when the control's repeat
// timer runs out, which gives auto-repeat.
#include <cmath>

#include "guest/core/controller_ports.h"
#include "runtime/vavodo.h"

using namespace pad;

namespace {

// Image constants: zero, the two signs, the analog buttons' scale and the
// second dead zone with its range scale.
const uint32_t kZero = 0x18AC58, kNegative = 0x170334, kPositive = 0x18AC38, kAnalogScale = 0x170A60,
               kSecondDeadZone = 0x17C724, kSecondRangeScale = 0x17C720;

// The stick-source switch of the analog value: a byte per control (9..19)
// selecting one of five targets.
const uint32_t kSourceBytes = 0xE85FF, kSourceTargets = 0xE85F4;
const uint32_t kSourceLeftX = 0xE8599, kSourceLeftY = 0xE85A4, kSourceRightX = 0xE85AF, kSourceRightY = 0xE85BA,
               kSourceZero = 0xE85F0;

// Controls the confirm and cancel queries prefer, and their fallbacks.
const uint32_t kConfirm = 14, kConfirmOther = 0, kCancel = 12, kCancelOther = 1;
// The claim: START in the button word, analog button A in the control bits.
const uint32_t kStartButton = 0x10, kAnalogA = 0x100;
// An analog button pressed further than this claims the game.
const uint32_t kClaimPressure = 30;

// The list-screen record of the controller notice and its string id.
const uint32_t kNoticeBytes = 472, kNoticeTitle = 0x1C8, kNoticeByte = 0x1CC, kNoticeString = 279;

// PrimaryPort when it names a port, else none.
bool primary(uint32_t* port) {
    *port = rd32(kPrimaryPort);
    return *port < kPorts;
}

uint32_t map_entry(uint32_t control) {
    return rd16(kControlMap + 2 * control);
}

// A classification helper called as the game does: the control in ax.
uint32_t classify(vavodo_fn helper, uint32_t control, uint32_t return_address) {
    g_eax = control;
    vavodo_call(helper, return_address);
    return g_eax;
}

bool is(vavodo_fn helper, uint32_t control, uint32_t return_address) {
    return (classify(helper, control, return_address) & 0xFF) != 0;
}

// A query by its plain name: (port, control, ...); the caller removes them.
uint32_t query(vavodo_fn f, uint32_t return_address, std::initializer_list<uint32_t> args) {
    vavodo_call_cdecl(f, return_address, args);
    return g_eax;
}

double analog_query(vavodo_fn f, uint32_t return_address, uint32_t port, uint32_t control) {
    vavodo_call_cdecl(f, return_address, {port, control});
    return vavodo_fpop();
}

// The classification helpers: the control in ax, the answer in al; a byte
// table picks one of two targets, which give 1 or 0.
void classify_body(uint32_t first, uint32_t last, uint32_t bytes, uint32_t targets, uint32_t yes, uint32_t no) {
    const uint32_t control = g_eax & 0xFFFF;
    if (control < first || control > last) {
        vavodo_set_al(0);
        vavodo_ret();
        return;
    }
    const uint32_t target = rd32(targets + 4 * rd8(bytes + control));
    if (target == yes) {
        vavodo_set_al(1);
    } else if (target == no) {
        vavodo_set_al(0);
    } else {
        vavodo_ijump(target);
        return;
    }
    vavodo_ret();
}

// Arms the control's auto-repeat unless it runs already. Only controls 0 to
// 19 have a timer and an interval: the game armed any index, and one above
// 19 wrote over the motor levels, the feedback and capability records and
// the handle.
void arm_repeat(uint32_t rec, uint32_t control, uint32_t delay, uint32_t interval, uint32_t return_address) {
    const uint32_t mask = classify(sub_000E7CE0, control, return_address);
    if (rd32(rec + kRepeat) & mask) return;
    if (control >= kControls) {
        VAVODO_LOG_ONCE("[PAD] auto-repeat asked for control %u, which has no timer; not armed\n", control);
        return;
    }
    wr32(rec + kRepeat, rd32(rec + kRepeat) | mask);
    wr32(rec + kRepeatTimer + 4 * control, delay);
    wr32(rec + kRepeatInterval + 4 * control, interval);
}

void consume(uint32_t rec, uint32_t mask) {
    wr32(rec + kConsumed, rd32(rec + kConsumed) | mask);
}

void reset_primary() {
    wr32(kPrimaryPort, 0xFFFFFFFF);
    wr8(kRangeComplete, 0);
    for (uint32_t extreme : {kRangeMaxX, kRangeMinX, kRangeMaxY, kRangeMinY}) wr32(extreme, 0);
}

}  // namespace

// Analog button: controls 6 to 16.
void sub_000E7C20() {
    classify_body(6, 16, 0xE7C42, 0xE7C40, 0xE7C39, 0xE7C3C);
}

// Filler bytes in front of it fall into it.
void sub_000E7C16() {
    vavodo_jump(sub_000E7C20);
}

// Stick direction: controls 9 to 19.
void sub_000E7C60() {
    classify_body(9, 19, 0xE7C7F, 0xE7C80, 0xE7C79, 0xE7C7C);
}

// Digital button: controls 0 to 17.
void sub_000E7CA0() {
    classify_body(0, 17, 0xE7CC4, 0xE7CBC, 0xE7CB6, 0xE7CB9);
}

// The control's mask in eax: the ControlMap entry itself for a button, else
// the bit 8 above the entry (always so above control 17).
void sub_000E7CE0() {
    const uint32_t control = g_eax & 0xFFFF;
    const uint32_t entry = map_entry(control);
    uint32_t mask = 1u << ((entry + 8) & 31);
    if (control <= 17) {
        const uint32_t target = rd32(0xE7D14 + 4 * rd8(0xE7D1C + control));
        switch (target) {
        case 0xE7CF6: mask = entry; break;
        case 0xE7CFF: break;
        default: vavodo_ijump(target); return;
        }
    }
    g_eax = mask;
    vavodo_ret();
}

// Is there a primary port: eax 1 or 0, ecx = PrimaryPort.
void sub_000E8360_gen() {
    const uint32_t port = rd32(kPrimaryPort);
    g_eax = port != 0xFFFFFFFF ? 1 : 0;
    g_ecx = port;
    vavodo_ret();
}

void sub_000E8460_gen() {
    g_eax = rd32(kPrimaryPort);
    vavodo_ret();
}

// The first open port, and the first removed one: 1 + 256 x port, or 0x500.
void sub_000E8300() {
    g_eax = 0x500;
    for (uint32_t port = 0; port < kPorts; port++) {
        if (rd32(record(port) + kHandle)) {
            g_eax = 1 + 256 * port;
            break;
        }
    }
    vavodo_ret();
}

void sub_000E8370() {
    g_eax = 0x500;
    for (uint32_t port = 0; port < kPorts; port++) {
        if (rd8(record(port) + kRemoved)) {
            g_eax = 1 + 256 * port;
            break;
        }
    }
    vavodo_ret();
}

// No primary port, and the stick range forgotten.
void sub_000E8320() {
    reset_primary();
    vavodo_ret();
}

// Check the primary port: eax 3 while its pad is open, else reset and 0.
void sub_000E8470() {
    uint32_t port;
    if (primary(&port) && rd32(record(port) + kHandle)) {
        g_eax = 3;
    } else {
        reset_primary();
        g_eax = 0;
    }
    vavodo_ret();
}

// Claim by any press: the first open port with a button down or an analog
// button pressed past the threshold becomes the primary port; al 1, or eax 0.
void sub_000E87D0() {
    g_eax = 0;
    for (uint32_t port = 0; port < kPorts; port++) {
        const uint32_t rec = record(port);
        if (!rd32(rec + kHandle)) continue;
        bool pressed = rd16(rec + kButtons) != 0;
        for (uint32_t i = 0; i < 8 && !pressed; i++) pressed = rd8(rec + kAnalog + i) > kClaimPressure;
        if (pressed) {
            wr32(kPrimaryPort, port);
            g_eax = 1;
            break;
        }
    }
    vavodo_ret();
}

// (flag): with an open primary port, its stick range in al above the
// record's address (nonzero while the port is kept); else the first open
// port with START (or, with the flag, analog A) claims: eax its record,
// ecx 332 x port; none: 0.
void sub_000E8740_gen() {
    const uint8_t flag = static_cast<uint8_t>(vavodo_arg(0));
    uint32_t port;
    if (primary(&port) && rd32(record(port) + kHandle)) {
        query(sub_000E8390, 0x000E8741, {record(port)});
        vavodo_ret();
        return;
    }
    g_eax = 0;
    for (port = 0; port < kPorts; port++) {
        const uint32_t rec = record(port);
        if (!rd32(rec + kHandle)) continue;
        if ((rd16(rec + kButtons) & kStartButton) || (flag && (rd32(rec + kPollBits) & kAnalogA))) {
            wr32(kPrimaryPort, port);
            g_eax = rec;
            g_ecx = kRecordBytes * port;
            break;
        }
    }
    vavodo_ret();
}

// (record): the left stick's range in al. 1 once it has reached all four
// limits exactly; until then the extremes follow the stick and al is 0,
// also on the call that completes it. The routine holds its argument in
// eax and writes al alone: the rest of eax is the record's address, which
// is what keeps the claim's answer nonzero for every caller that tests eax
// (a kept controller whose stick never went to its ends is not lost).
void sub_000E8390() {
    const uint32_t rec = vavodo_arg(0);
    const auto answer = [rec](uint32_t al) { g_eax = (rec & ~0xFFu) | al; };
    if (rd8(kRangeComplete)) {
        answer(1);
        vavodo_ret();
        return;
    }
    const float x = rdf(rec + kStick), y = rdf(rec + kStick + 4);
    if (x > rdf(kRangeMaxX)) wrf(kRangeMaxX, x);
    if (x < rdf(kRangeMinX)) wrf(kRangeMinX, x);
    if (y > rdf(kRangeMaxY)) wrf(kRangeMaxY, y);
    if (y < rdf(kRangeMinY)) wrf(kRangeMinY, y);
    const float p = rdf(kPositive), n = rdf(kNegative);
    if (rdf(kRangeMaxX) == p && rdf(kRangeMinX) == n && rdf(kRangeMaxY) == p && rdf(kRangeMinY) == n)
        wr8(kRangeComplete, 1);
    answer(0);
    vavodo_ret();
}

// Any new press: 1 when something is held and nothing held is consumed;
// then everything held is consumed.
void sub_000E84D0_gen() {
    uint32_t port;
    g_eax = 0;
    if (primary(&port)) {
        const uint32_t rec = record(port), held = rd32(rec + kHeld);
        if (held && !(held & rd32(rec + kConsumed))) {
            consume(rec, held);
            g_eax = 1;
        }
    }
    vavodo_ret();
}

// (-, control): released at the last poll.
void sub_000E8510_gen() {
    const uint32_t control = vavodo_arg(1);
    uint32_t port;
    g_eax = 0;
    if (primary(&port)) {
        const uint32_t mask = classify(sub_000E7CE0, control, 0x000E8511);
        g_eax = (rd32(record(port) + kReleased) & mask) ? 1 : 0;
    }
    vavodo_ret();
}

// (-, control): held and not consumed. The analog-button test is entered
// from outside at 0x000E890D: ecx = 332 x port, edx = the control, the saved
// edi and esi on the stack below the return address; it answers eax = edx.
static void body_000E88B0(int at) {
    switch (at) {
    case 0: break;
    case 1: goto analog_button;
    }
    {
        const uint32_t control = vavodo_arg(1);
        vavodo_push32(g_esi);
        vavodo_push32(g_edi);
        uint32_t port;
        if (!primary(&port)) {
            g_eax = 0;
            goto leave;
        }
        g_esi = record(port);
        g_edi = classify(sub_000E7CE0, control, 0x000E88B1);
        if (rd32(g_esi + kConsumed) & g_edi) {
            g_eax = 0;
            goto leave;
        }
        if (is(sub_000E7CA0, control, 0x000E88B2)) {
            g_eax = (rd32(g_esi + kPollBits) & g_edi) ? 1 : 0;
            goto leave;
        }
        if (is(sub_000E7C20, control, 0x000E88B3)) {
            g_ecx = kRecordBytes * port;
            g_edx = control;
            goto analog_button;
        }
        if (is(sub_000E7C60, control, 0x000E88B4)) {
            const double v = analog_query(sub_000E8540, 0x000E88B5, port, control);
            g_eax = !(v == static_cast<double>(rdf(kZero))) ? 1 : 0;  // NaN counts as moved
            goto leave;
        }
        g_eax = 0;
        goto leave;
    }
analog_button:
    g_eax = rd8(kRecords + g_ecx + kAnalog + map_entry(g_edx)) ? 1 : 0;
    g_edx = g_eax;
leave:
    g_edi = vavodo_pop32();
    g_esi = vavodo_pop32();
    vavodo_ret();
}
void sub_000E88B0_gen() { body_000E88B0(0); }
void sub_000E890D() { body_000E88B0(1); }

// (-, control): held and not consumed, and then consumed.
void sub_000E8960_gen() {
    const uint32_t control = vavodo_arg(1);
    uint32_t port;
    g_eax = 0;
    if (primary(&port)) {
        const uint32_t pressed = query(sub_000E88B0, 0x000E8961, {port, control});
        if (pressed) consume(record(port), classify(sub_000E7CE0, control, 0x000E8962));
        g_eax = pressed;
    }
    vavodo_ret();
}

// (-, control, delay, interval as float bits): a press, with the control's
// auto-repeat armed to report it again after the delay and then every
// interval while held.
void sub_000E89B0_gen() {
    const uint32_t control = vavodo_arg(1), delay = vavodo_arg(2), interval = vavodo_arg(3);
    uint32_t port;
    g_eax = 0;
    if (primary(&port)) {
        const uint32_t pressed = query(sub_000E8960, 0x000E89B1, {port, control});
        arm_repeat(record(port), control, delay, interval, 0x000E89B2);
        g_eax = pressed;
    }
    vavodo_ret();
}

// Confirm and cancel: the preferred control, else its fallback (consumed).
void sub_000E8A20_gen() {
    uint32_t port;
    g_eax = 0;
    if (primary(&port)) {
        uint32_t pressed = query(sub_000E8960, 0x000E8A21, {port, kConfirm});
        if (!pressed) pressed = query(sub_000E8960, 0x000E8A22, {port, kConfirmOther});
        g_eax = pressed;
    }
    vavodo_ret();
}

void sub_000E8AA0_gen() {
    uint32_t port;
    g_eax = 0;
    if (primary(&port)) {
        uint32_t pressed = query(sub_000E8960, 0x000E8AA1, {port, kCancel});
        if (!pressed) pressed = query(sub_000E8960, 0x000E8AA2, {port, kCancelOther});
        g_eax = pressed;
    }
    vavodo_ret();
}

// (-, control): the analog value on the x87 stack: a stick's processed value
// through the stick-source switch, an analog button's byte scaled, else Z.
void sub_000E8540_gen() {
    const uint32_t control = vavodo_arg(1);
    double answer = rdf(kZero);
    uint32_t port;
    if (primary(&port)) {
        const uint32_t rec = record(port);
        const uint32_t mask = classify(sub_000E7CE0, control, 0x000E8541);
        if (!(rd32(rec + kConsumed) & mask)) {
            if (is(sub_000E7C60, control, 0x000E8542)) {
                if (control >= 9 && control <= 19) {
                    const uint32_t target = rd32(kSourceTargets + 4 * rd8(kSourceBytes + control));
                    switch (target) {
                    case kSourceLeftX: answer = rdf(rec + kStick); break;
                    case kSourceLeftY: answer = rdf(rec + kStick + 4); break;
                    case kSourceRightX: answer = rdf(rec + kStick + 8); break;
                    case kSourceRightY: answer = rdf(rec + kStick + 12); break;
                    case kSourceZero: break;
                    default: vavodo_ijump(target); return;
                    }
                }
            } else if (is(sub_000E7C20, control, 0x000E8543)) {
                answer = static_cast<double>(rd8(rec + kAnalog + map_entry(control))) *
                         static_cast<double>(rdf(kAnalogScale));
            }
        }
    }
    vavodo_fpush(answer);
    vavodo_ret();
}

// (-, control): the analog value through a second dead zone; a value that
// is not Z consumes the control.
void sub_000E8620_gen() {
    const uint32_t control = vavodo_arg(1);
    const double zero = rdf(kZero);
    double answer = zero;
    uint32_t port;
    if (primary(&port)) {
        const double v = analog_query(sub_000E8540, 0x000E8621, port, control);
        const double sign = !(v >= zero) ? rdf(kNegative) : rdf(kPositive);  // below or unordered
        double m = (std::fabs(v) - static_cast<double>(rdf(kSecondDeadZone))) * static_cast<double>(rdf(kSecondRangeScale));
        if (m < zero) m = zero;
        answer = sign * m;
        if (!(answer == zero)) consume(record(port), classify(sub_000E7CE0, control, 0x000E8622));
    }
    vavodo_fpush(answer);
    vavodo_ret();
}

// (-, control, delay, interval): the second-dead-zone value, with the
// control's auto-repeat armed.
void sub_000E86D0_gen() {
    const uint32_t control = vavodo_arg(1), delay = vavodo_arg(2), interval = vavodo_arg(3);
    double answer = rdf(kZero);
    uint32_t port;
    if (primary(&port)) {
        answer = analog_query(sub_000E8620, 0x000E86D1, port, control);
        arm_repeat(record(port), control, delay, interval, 0x000E86D2);
    }
    vavodo_fpush(answer);
    vavodo_ret();
}

// The controller notice: no primary port, and a list screen with the
// message drawn from a record on the guest stack.
void sub_000E8830() {
    reset_primary();
    const uint32_t mark = g_esp;
    const uint32_t notice = vavodo_locals(kNoticeBytes, 4);
    g_ecx = notice;
    vavodo_call(sub_000D0450, 0x000E8831);
    wr8(notice + kNoticeByte, 0);
    g_ecx = notice;
    vavodo_call(sub_000D04B0, 0x000E8832);
    wr32(notice + kNoticeTitle, kNoticeString);
    g_ecx = notice;
    vavodo_call(sub_000C9B60, 0x000E8833);
    vavodo_locals_release(mark);
    vavodo_ret();
}
