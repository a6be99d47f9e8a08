// The results screen's object and the animations its operations run each
// frame: the element set, the reveal step timer, the draw pass, the picture
// cycle and cross-fade of rows 11 to 18, the dial marker and the zoom box.
#include "guest/text/results_screen.h"

#include "guest/text/float_to_int.h"
#include "guest/text/upgrade_shop.h"
#include "runtime/guest_math.h"
#include "runtime/vavodo.h"

using namespace text;

namespace {

using S = ResultsScreen;
using E = ResultsElements;
using K = ResultsConstants;

constexpr uint32_t kFrameTime = 0x004B8BA0;
constexpr uint32_t kElementArray = 0x004A02F8;
constexpr uint32_t kTenth = 0x3DCCCCCD;  // 0.1
constexpr uint32_t kTimedSteps = 15;
constexpr uint32_t kDial = 37, kMarker = 38, kZoomBox = 39;


uint32_t el(uint32_t n) { return E::at(n); }
void set_alpha(uint32_t n, int32_t v) { wr8(el(n) + E::kAlpha, static_cast<uint8_t>(v)); }

// Rows 11 to 18 in the order the cycle and the cross-fade visit them.
constexpr uint32_t kRowOrder[8] = {11, 15, 12, 16, 13, 17, 14, 18};

}  // namespace

// ecx screen: the base, the results vtable, its three lists reset; eax this.
void sub_00071910() {
    const uint32_t self = g_ecx;
    vavodo_call(sub_0006DE80, 0x00071911);
    wr32(self, S::kVtable);
    const uint32_t lists[] = {S::kFirstList, S::kSecondList, S::kThirdList};
    uint32_t ra = 0x00071912;
    for (uint32_t list : lists) {
        g_ecx = self + list;
        vavodo_call(sub_000D0450, ra++);
    }
    g_eax = self;
    vavodo_ret();
}

// ecx screen: the first list emptied, the 44 elements from their template.
void sub_00071220() {
    const uint32_t self = g_ecx;
    g_ecx = self + S::kFirstList;
    vavodo_call(sub_000D04B0, 0x00071221);
    vavodo_call_cdecl(sub_000C88A0, 0x00071222, {E::kTemplate, E::kArray, E::kCount, 220});
    wr32(self + S::kCleared, 0);
    vavodo_ret();
}

// The first 15 reveal steps last 0.1 s; eax the end of those entries.
void sub_00071250() {
    uint32_t at = RevealSteps::kTable + RevealSteps::kDuration;
    for (uint32_t i = 0; i < kTimedSteps; i++, at += RevealSteps::kBytes) wr32(at, kTenth);
    g_eax = at;
    vavodo_ret();
}

// ecx screen: the current reveal step counts down; at or below 0.0 the next.
void sub_00071430() {
    const uint32_t self = g_ecx;
    const uint32_t k = rd32(self + S::kStep);
    const uint32_t entry = RevealSteps::kTable + RevealSteps::kBytes * k;
    if (rd32(entry) != RevealSteps::kEndMark) {
        const double left = static_cast<double>(rdf(entry + RevealSteps::kDuration)) - rdf(kFrameTime);
        wrf(entry + RevealSteps::kDuration, vavodo_f32(left));
        if (left <= rdf(K::kZero)) wr32(self + S::kStep, k + 1);
    }
    vavodo_ret();
}

// ecx screen: the 44 elements, the element array, and the lists shown.
void sub_00071350() {
    const uint32_t self = g_ecx;
    for (uint32_t e = E::kArray; e < E::kEnd; e += 220) {
        g_ecx = e;
        vavodo_call(sub_000C8940, 0x00071351);
    }
    g_ecx = kElementArray;
    vavodo_call_args(sub_000CB240, 0x00071352, {rd32(kFrameTime)});
    if (rd8(self + S::kThirdShown) != 0) {
        g_ecx = self + S::kThirdList;
        vavodo_call(sub_000C9B60, 0x00071353);
    }
    const uint32_t mode = rd32(self + S::kListMode);
    if (mode == 1 || mode == 2) {
        g_ecx = self + S::kSecondList;
        vavodo_call(sub_000C9B60, 0x00071354);
    }
    vavodo_ret();
}

// The rows' pictures a -> b -> c -> a; any other picture stays.
void sub_000713C0() {
    const uint32_t a = rd32(K::kCycleA), b = rd32(K::kCycleB), c = rd32(K::kCycleC);
    for (uint32_t n : kRowOrder) {
        const uint32_t p = rd32(el(n) + MenuElement::kPicture);
        if (p == a)
            wr32(el(n) + MenuElement::kPicture, b);
        else if (p == b)
            wr32(el(n) + MenuElement::kPicture, c);
        else if (p == c)
            wr32(el(n) + MenuElement::kPicture, a);
    }
    vavodo_ret();
}

// ecx screen: rows 11 to 14 fade out while 15 to 18 fade in over the
// period; at its end the pictures cycle and the period starts again.
void sub_00071480() {
    const uint32_t self = g_ecx;
    const double zero = rdf(K::kZero), period = rdf(K::kFadePeriod), scale = rdf(K::kAlphaScale);
    if (rdf(self + S::kFadeTime) > zero) {
        wrf(self + S::kFadeTime, vavodo_f32(static_cast<double>(rdf(self + S::kFadeTime)) - rdf(kFrameTime)));
    } else {
        wr32(self + S::kFadeTime, rd32(K::kFadePeriod));
        vavodo_call(sub_000713C0, 0x00071481);
    }
    const double t = rdf(self + S::kFadeTime);
    uint32_t ra = 0x00071482;
    for (uint32_t n : kRowOrder) {
        const bool fading_out = n <= 14;
        if (t > zero) {
            const double share = fading_out ? t / period : rdf(K::kOne) - t / period;
            set_alpha(n, guest_to_int(scale * share, ra++));
        } else {
            set_alpha(n, fading_out ? 0 : 255);
        }
    }
    vavodo_ret();
}

// ecx screen: the marker fades while its time runs and follows the dial.
void sub_00071280() {
    const uint32_t self = g_ecx, dial = el(kDial), marker = el(kMarker);
    const double zero = rdf(K::kZero);
    if (rdf(self + S::kMarkerTime) > zero) {
        const float left = vavodo_f32(static_cast<double>(rdf(self + S::kMarkerTime)) - rdf(kFrameTime));
        wrf(self + S::kMarkerTime, left);
        if (left > zero)
            set_alpha(kMarker, guest_to_int(static_cast<double>(rdf(K::kAlphaScale)) * left / rdf(K::kMarkerFade), 0x00071281));
        else
            wr8(marker + MenuElement::kShown, 0);
    }
    double v = rdf(dial + E::kDialValue);
    if (rd32(dial + E::kDialMode) == 1) v *= rdf(K::kDialScale);
    const double angle = static_cast<double>(rdf(dial + E::kDialAngle)) + v;
    const double r = static_cast<double>(static_cast<int32_t>(rd32(dial + 0x10)) - 8);
    const double x = static_cast<double>(static_cast<int32_t>(rd32(dial + MenuElement::kX))) + r * rc_cos(angle);
    const double y = static_cast<double>(static_cast<int32_t>(rd32(dial + MenuElement::kY))) - r * rc_sin(angle);
    wr32(marker + MenuElement::kX, static_cast<uint32_t>(guest_to_int(x, 0x00071282) - 8));
    wr32(marker + MenuElement::kY, static_cast<uint32_t>(guest_to_int(y, 0x00071283) - 8));
    vavodo_ret();
}

// ecx screen: element 39 grows from a 64 x 64 box at (528, 186) as the
// zoom time runs, and fades in over its first part.
void sub_00071630() {
    const uint32_t self = g_ecx, box = el(kZoomBox);
    const double z = rdf(self + S::kZoomTime), d = rdf(K::kZoomLength), h = rdf(K::kZoomFactor);
    if (h * d <= z)
        set_alpha(kZoomBox, 255);
    else
        set_alpha(kZoomBox, guest_to_int(static_cast<double>(rdf(K::kAlphaScale)) * z / (h * d), 0x00071631));
    const double s = static_cast<double>(rdf(K::kZoomSize)) * z / d;
    const int32_t size = guest_to_int(s, 0x00071632), shift = guest_to_int(s * h, 0x00071633);
    wr32(box + 0x10, static_cast<uint32_t>(size + 64));
    wr32(box + 0x14, static_cast<uint32_t>(size + 64));
    wr32(box + MenuElement::kX, static_cast<uint32_t>(528 - shift));
    wr32(box + MenuElement::kY, static_cast<uint32_t>(186 - shift));
    vavodo_ret();
}
