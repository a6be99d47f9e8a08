// strtod and the quick sort: host routines in the guest calling convention
// (cdecl), built ahead of the rows that will name their guest addresses.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "guest/crt/crt.h"
#include "runtime/vavodo.h"

namespace {

bool is_space(uint8_t c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool is_digit(uint8_t c) {
    return c >= '0' && c <= '9';
}

// The longest number text handed to the host conversion; digits past it
// cannot change a double.
const uint32_t kNumberBytes = 800;

}  // namespace

// strtod (text, end pointer or 0): white space, sign, digits with one
// point, an optional exponent; the C locale, decimal forms only. One x87
// push; *end = the first unused character (the text itself when there is
// no number). The digits are converted by the host's correctly rounded
// conversion, so both tiers give the same bits.
void crt_strtod() {
    const uint32_t text = vavodo_arg(0), end = vavodo_arg(1);
    char number[kNumberBytes + 8];
    uint32_t n = 0;
    auto keep = [&](uint8_t c) {
        if (n < kNumberBytes) number[n++] = static_cast<char>(c);
    };
    uint32_t p = text;
    while (is_space(rd8(p))) p++;
    if (rd8(p) == '+' || rd8(p) == '-') keep(rd8(p++));
    uint32_t digits = 0;
    for (; is_digit(rd8(p)); p++, digits++) keep(rd8(p));
    if (rd8(p) == '.') {
        keep(rd8(p++));
        for (; is_digit(rd8(p)); p++, digits++) keep(rd8(p));
    }
    double value = 0.0;
    uint32_t used = text;
    if (digits) {
        const uint8_t e = rd8(p);
        if (e == 'e' || e == 'E') {
            uint32_t q = p + 1;
            const uint8_t sign = rd8(q);
            if (sign == '+' || sign == '-') q++;
            if (is_digit(rd8(q))) {
                // The exponent is kept whole: it is short or it saturates.
                char exponent[16];
                uint32_t k = 0;
                exponent[k++] = 'e';
                if (sign == '-') exponent[k++] = '-';
                uint32_t magnitude = 0;
                for (; is_digit(rd8(q)); q++)
                    if (magnitude < 100000) magnitude = magnitude * 10 + (rd8(q) - '0');
                k += static_cast<uint32_t>(std::snprintf(exponent + k, sizeof exponent - k, "%u", magnitude));
                if (n + k > kNumberBytes) n = kNumberBytes - k;
                std::memcpy(number + n, exponent, k);
                n += k;
                p = q;
            }
        }
        number[n] = 0;
        value = std::strtod(number, nullptr);
        used = p;
    }
    if (end) wr32(end, used);
    vavodo_fpush(value);
    vavodo_ret();
}

namespace {

struct guest_sort {
    uint32_t base, width, compare;

    uint32_t at(uint32_t i) const { return base + i * width; }

    int32_t order(uint32_t a, uint32_t b) const {
        vavodo_push32(at(b));
        vavodo_push32(at(a));
        vavodo_icall(compare, 0);  // called from host code
        g_esp += 8;
        return static_cast<int32_t>(g_eax);
    }

    void swap(uint32_t a, uint32_t b) const {
        if (a == b) return;
        const uint32_t x = at(a), y = at(b);
        for (uint32_t k = 0; k < width; k++) {
            const uint8_t t = rd8(x + k);
            wr8(x + k, rd8(y + k));
            wr8(y + k, t);
        }
    }

    // Short runs: insertion by swaps.
    void simple(uint32_t lo, uint32_t hi) const {
        for (uint32_t k = lo + 1; k <= hi; k++)
            for (uint32_t m = k; m > lo && order(m - 1, m) > 0; m--) swap(m - 1, m);
    }

    // Median of three to lo, then a partition around it; every index stays
    // inside [lo, hi] whatever the comparison answers.
    uint32_t partition(uint32_t lo, uint32_t hi) const {
        const uint32_t mid = lo + (hi - lo) / 2;
        if (order(lo, mid) > 0) swap(lo, mid);
        if (order(lo, hi) > 0) swap(lo, hi);
        if (order(mid, hi) > 0) swap(mid, hi);
        swap(lo, mid);
        uint32_t i = lo, j = hi + 1;
        for (;;) {
            do i++;
            while (i <= hi && order(i, lo) < 0);
            do j--;
            while (j > lo && order(j, lo) > 0);
            if (i >= j) break;
            swap(i, j);
        }
        swap(lo, j);
        return j;
    }

    void sort(uint32_t count) const {
        const uint32_t kCutoff = 8;
        struct range {
            uint32_t lo, hi;
        } stack[40];
        int depth = 0;
        stack[depth++] = {0, count - 1};
        while (depth) {
            range r = stack[--depth];
            while (r.hi - r.lo + 1 > kCutoff) {
                const uint32_t p = partition(r.lo, r.hi);
                // The larger side waits on the stack; the smaller goes on.
                range left{r.lo, p ? p - 1 : 0}, right{p + 1, r.hi};
                const bool left_empty = p == r.lo, right_empty = p == r.hi;
                if (left_empty) {
                    r = right;
                    continue;
                }
                if (right_empty) {
                    r = left;
                    continue;
                }
                if (left.hi - left.lo > right.hi - right.lo) std::swap(left, right);
                stack[depth++] = right;
                r = left;
            }
            if (r.hi > r.lo) simple(r.lo, r.hi);
        }
    }
};

}  // namespace

// qsort (base, count, size, compare): compare (a, b) is a guest cdecl
// routine answering < 0, 0 or > 0. Deterministic; equal elements end in
// whatever order the partitions leave.
void crt_qsort() {
    const guest_sort s{vavodo_arg(0), vavodo_arg(2), vavodo_arg(3)};
    const uint32_t count = vavodo_arg(1);
    if (count > 1 && s.width) s.sort(count);
    vavodo_ret();
}
