// The collation core of the library's wide-string comparison, on the
// image's weight table (by the low byte of each unit) and result table (by
// the state the deferred characters leave).
#include "guest/xapi/xapi_calls.h"

namespace {

enum : uint32_t {
    kWeights = 0x001D8120,
    kResults = 0x001D8550,
    kDeferred = 0x10000,     // counts only when everything else is equal
    kSymbol = 0x20000,       // skipped when symbols are ignored
    kHasCase = 0x100000,     // a letter with another case
    kIgnoreCase = 1,
    kIgnoreSymbols = 4,
    kPlainOrder = 0x1000,
};

uint32_t weight(uint16_t unit) {
    return rd32(kWeights + 4 * (unit & 0xFFu));
}

}  // namespace

// (flags, s1, count1, s2, count2): 1 less, 3 greater, the state's result when
// equal, 0 with last error 87 for bad arguments; pops 20. Count -1 runs to
// the terminator.
void sub_000FE92C() {
    const uint32_t flags = vavodo_arg(0);
    uint32_t s1 = vavodo_arg(1), s2 = vavodo_arg(3);
    int32_t c1 = static_cast<int32_t>(vavodo_arg(2)), c2 = static_cast<int32_t>(vavodo_arg(4));
    auto finish = [](uint32_t result) {
        g_eax = result;
        vavodo_ret(20);
    };
    if (s1 == 0 || s2 == 0 || c1 < -1 || c2 < -1) {
        vavodo_call_args(sub_000F9FF9, 0x000FEABC, {87});
        finish(0);
        return;
    }
    uint32_t state = 0;
    while (c1 != 0 && c2 != 0) {
        const uint16_t a = rd16(s1), b = rd16(s2);
        if (a == 0) {
            finish(b == 0 ? rd32(kResults + 4 * state) : 1);
            return;
        }
        if (b == 0) {
            finish(3);
            return;
        }
        uint32_t wa = weight(a), wb = weight(b);
        bool step1 = true, step2 = true;
        if (!(flags & kPlainOrder) && ((wa | wb) & kDeferred)) {
            if ((wa & kDeferred) && (wb & kDeferred)) {
                if (wa < wb) state = 7;
                if (wa > wb) state = 11;
            } else if (wa & kDeferred) {
                if (state == 0) state = 4;
                state |= 1;
                step2 = false;
            } else {
                if (state == 0) state = 8;
                state |= 2;
                step1 = false;
            }
        } else if ((flags & kIgnoreSymbols) && (wa & kSymbol)) {
            step2 = false;
        } else if ((flags & kIgnoreSymbols) && (wb & kSymbol)) {
            step1 = false;
        } else {
            if (flags & kIgnoreCase) {
                if (wa & kHasCase) wa = 0x80020 + (a & 0xFFu);
                if (wb & kHasCase) wb = 0x80020 + (b & 0xFFu);
            }
            if (wa < wb) {
                finish(1);
                return;
            }
            if (wa > wb) {
                finish(3);
                return;
            }
        }
        if (step1) s1 += 2, c1--;
        if (step2) s2 += 2, c2--;
    }
    // An explicit count that runs out first makes its string the lesser.
    if (c1 == 0 && c2 == 0)
        finish(rd32(kResults + 4 * state));
    else
        finish(c1 == 0 ? 1 : 3);
}
