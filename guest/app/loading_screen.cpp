// The loading screen a level load shows: chosen by the loading index, its
// package loaded and its pictures collected, then drawn each frame as a
// background fading in, pictures that pulse and lines of text.
#include "guest/app/package_area.h"
#include "runtime/vavodo.h"

namespace {

// The loading state, one record from 0x4A90F4.
struct LoadingState {
    static constexpr uint32_t kBase = 0x4A90F4;
    static constexpr uint32_t kCount = 0x00;     // pictures collected
    static constexpr uint32_t kPictures = 0x14;  // four picture addresses
    static constexpr uint32_t kRecord = 0x24;    // the current loading-screen record, 0 = none
    static constexpr uint32_t kFade = 0x28, kPhase = 0x2C, kFactor = 0x30;  // f32
    static constexpr uint32_t kReady = 0x34;     // u8
    static constexpr uint32_t kRoom = 4;
};
using L = LoadingState;

// The loading-screen records (24 bytes) and the index table of screen ids.
struct ScreenRecord {
    static constexpr uint32_t kFirst = 0x1BB1D8, kBytes = 24, kCount = 5;
    static constexpr uint32_t kId = 0, kName = 4, kTexts = 8, kPlacements = 12, kX = 16, kY = 20;
};
constexpr uint32_t kScreenIds = 0x1BB250, kScreenIdCount = 16;

struct PicturePlacement {
    static constexpr uint32_t kNumber = 0, kX = 4, kY = 8, kBytes = 12;
};
struct TextPlacement {
    static constexpr uint32_t kX = 0, kY = 4, kWidth = 8, kHeight = 12, kAlignX = 16, kAlignY = 20;
    static constexpr uint32_t kId = 24, kSecondId = 28, kBytes = 32;
};
// A picture resource of the package.
constexpr uint32_t kPictureWidth = 4, kPictureHeight = 8, kPictureTexture = 44, kPictureType = 350;

constexpr uint32_t kFadeStep = 0x17B6B8, kLimit = 0x18AC38, kMidpoint = 0x18AC34, kCurve = 0x18AC50;
constexpr uint32_t kFloor = 0x18AC68, kAlphaScale = 0x170458, kNameFormat = 0x17B6B0;
constexpr uint32_t kNameBytes = 256, kPackageSlot = 2, kSoundLoading = 5;
constexpr uint32_t kPackageTable = app::PackageArea::kSecond + app::PackageArea::kTable;
constexpr uint32_t kStringTable = 0x3A7B44, kWordWrap = 0x3A7AE0;
constexpr uint32_t kAlignX = 0x3A7820, kAlignY = 0x3A7824, kColour = 0x3A783C;
constexpr uint32_t kBoxX = 0x3A7840, kBoxY = 0x3A7844, kBoxW = 0x3A7848, kBoxH = 0x3A784C;
constexpr uint32_t kWhite = 0xFFFFFF, kLightBlue = 0x35D8F6, kTextFont = 1;
constexpr uint32_t kFrameStep = 0x3C888889;  // f32 1/60

constexpr uint32_t kPrepareRa = 0x000CFE41, kDrawRa = 0x000D0101;  // placeholder return addresses, + the call's index

uint32_t state(uint32_t offset) { return L::kBase + offset; }

// A float times the alpha scale, truncated by the runtime.
uint32_t alpha_of(float amount, uint32_t ra) {
    vavodo_fpush(static_cast<double>(amount) * static_cast<double>(rdf(kAlphaScale)));
    vavodo_call(sub_000FF7BC, ra);
    return g_eax;
}

// A picture's texture bound and its quad drawn at (x, y) in its own size.
void draw_picture(uint32_t picture, uint32_t x, uint32_t y, uint32_t colour, uint32_t ra) {
    vavodo_call_args(sub_00117AD0, ra, {0, picture + kPictureTexture});
    const uint32_t w = rd16(picture + kPictureWidth), h = rd16(picture + kPictureHeight);
    const uint32_t near = (x & 0xFFFF) | (y & 0xFFFF) << 16;
    const uint32_t far = ((x + w) & 0xFFFF) | ((y + h) & 0xFFFF) << 16;
    vavodo_call_cdecl(sub_000E0D20, ra + 1, {picture, near, colour, 0, far, colour, w | h << 16, 0});
}

// The first screen record whose id matches, record 0 when none does.
uint32_t record_of(uint32_t id) {
    for (uint32_t k = 0; k < ScreenRecord::kCount; k++) {
        const uint32_t r = ScreenRecord::kFirst + ScreenRecord::kBytes * k;
        if (rd32(r + ScreenRecord::kId) == id) return r;
    }
    return ScreenRecord::kFirst;
}

void load_package(uint32_t record) {
    const uint32_t mark = g_esp;
    const uint32_t name = vavodo_locals(kNameBytes, 4);
    vavodo_call_cdecl(sub_0010128D, kPrepareRa + 4, {name, kNameBytes, kNameFormat, rd32(record + ScreenRecord::kName)});
    if (g_eax >= kNameBytes) {  // cut: the buffer's last byte ends it
        wr8(name + kNameBytes - 1, 0);
        VAVODO_LOG_ONCE("[LOADING] package name cut to %u bytes\n", kNameBytes - 1);
    }
    vavodo_call_cdecl(sub_000D3C00, kPrepareRa + 5, {name, kPackageSlot});
    vavodo_locals_release(mark);
}

// The package's pictures in its order, four at most.
void collect_pictures() {
    using T = app::TextTable;
    wr32(state(L::kCount), 0);
    const int32_t count = static_cast<int32_t>(rd32(kPackageTable + T::kCount));
    const uint32_t base = rd32(kPackageTable + T::kBuffer), entries = rd32(kPackageTable + T::kEntries);
    for (int32_t i = 0; i < count; i++) {
        const uint32_t e = entries + T::kEntryBytes * static_cast<uint32_t>(i);
        if (rd32(e + T::kType) != kPictureType) continue;
        const uint32_t count = rd32(state(L::kCount));
        if (count >= L::kRoom) {
            VAVODO_LOG_ONCE("[LOADING] more than %u pictures in the package: kept %u\n", L::kRoom, L::kRoom);
            break;
        }
        const uint32_t picture = base + rd32(e + T::kOffset);
        wr32(state(L::kPictures) + 4 * count, picture);
        vavodo_call_cdecl(sub_000E2140, kPrepareRa + 6, {picture, picture});
        wr32(state(L::kCount), count + 1);
    }
}

void text_pass(uint32_t t, uint32_t colour, int32_t dx, int32_t dy, uint32_t ra) {
    using P = TextPlacement;
    wr32(kColour, colour);
    wr32(kBoxX, rd32(t + P::kX) + static_cast<uint32_t>(dx));
    wr32(kBoxY, rd32(t + P::kY) + static_cast<uint32_t>(dy));
    wr32(kBoxW, rd32(t + P::kWidth));
    wr32(kBoxH, rd32(t + P::kHeight));
    vavodo_call(sub_0003EDB0, ra);
    for (uint32_t field : {P::kId, P::kSecondId}) {
        const uint32_t id = rd32(t + field);
        if (field == P::kSecondId && id == 0) break;
        g_ecx = kStringTable;
        vavodo_call_args(sub_0003FA60, ra + 1, {id});
        vavodo_call_cdecl(sub_0003F1C0, ra + 2, {g_eax});
    }
    vavodo_call(sub_0003F4A0, ra + 3);
}

// The text lines: a black shadow one pixel down and right of each; the
// lines after the first light blue and raised by half a line plus one.
void draw_texts(uint32_t record) {
    vavodo_call_cdecl(sub_0003ED40, kDrawRa + 10, {kTextFont});
    bool first = true;
    for (uint32_t t = rd32(record + ScreenRecord::kTexts); rd32(t + TextPlacement::kX) != 0; t += TextPlacement::kBytes) {
        vavodo_call_cdecl(sub_0003ED50, kDrawRa + 11, {kTextFont});
        const int32_t h = static_cast<int32_t>(g_eax);
        const int32_t dy = first ? 0 : -(h >> 1) - 1;
        const uint32_t alpha = alpha_of(rdf(state(L::kFade)), kDrawRa + 12) << 24;
        const uint32_t colour = (first ? kWhite : kLightBlue) | alpha;
        vavodo_call(sub_0003ED90, kDrawRa + 13);
        wr32(kAlignX, rd32(t + TextPlacement::kAlignX));
        wr32(kAlignY, rd32(t + TextPlacement::kAlignY));
        wr8(kWordWrap, 1);
        text_pass(t, alpha, 11, dy + 1, kDrawRa + 14);
        text_pass(t, colour, 10, dy, kDrawRa + 18);
        vavodo_call(sub_0003EDD0, kDrawRa + 22);
        first = false;
    }
}

}  // namespace

// (loading index n), the caller pops: the screen for n (n above 15 as 0),
// its package loaded in the loading screen's pool and its pictures taken;
// a negative screen id leaves no screen and ready 0.
void sub_000CFE40() {
    const uint32_t n = vavodo_arg(0);
    wr8(state(L::kReady), 0);
    vavodo_call_cdecl(sub_000E94F0, kPrepareRa + 0, {kSoundLoading});
    vavodo_call(sub_000E9030, kPrepareRa + 1);
    const uint32_t pool = g_eax;
    vavodo_call(sub_000E9040, kPrepareRa + 2);
    // The pool record is a local word holding the second value, passed by address.
    const uint32_t mark = g_esp;
    const uint32_t pool_record = vavodo_locals(4, 4);
    wr32(pool_record, g_eax);
    vavodo_call_cdecl(sub_000E6CC0, kPrepareRa + 3, {pool, pool_record});
    for (uint32_t f : {L::kFade, L::kPhase, L::kFactor}) wrf(state(f), 0.0f);
    const uint32_t id = rd32(kScreenIds + 4 * (n < kScreenIdCount ? n : 0));
    if (static_cast<int32_t>(id) < 0) {
        wr32(state(L::kRecord), 0);
    } else {
        const uint32_t record = record_of(id);
        wr32(state(L::kRecord), record);
        load_package(record);
        collect_pictures();
        wr8(state(L::kReady), 1);
    }
    vavodo_call_cdecl(sub_000E6CC0, kPrepareRa + 7, {0, 0});
    vavodo_call(sub_000E6DE0, kPrepareRa + 8);
    vavodo_locals_release(mark);
    vavodo_ret();
}

// eax 0: no screen, not ready.
void sub_000CFFA0() {
    wr32(state(L::kRecord), 0);
    wr8(state(L::kReady), 0);
    g_eax = 0;
    vavodo_ret();
}

// al the ready byte.
void sub_000CFFB0() {
    vavodo_set_al(rd8(state(L::kReady)));
    vavodo_ret();
}

// ecx state; (float dt): pops 4. The pulse phase advanced over one period
// and the pulse factor (the fade times the curve) stored; x87 the factor.
void sub_000CFFC0() {
    const uint32_t self = g_ecx;
    const double dt = vavodo_argf(0);
    const double k1 = rdf(kLimit), k0 = rdf(kMidpoint), k3 = rdf(kCurve), k4 = rdf(kFloor);
    float phase = vavodo_f32(static_cast<double>(rdf(self + L::kPhase)) + dt * k1);
    if (phase > k1) phase = 0.0f;
    wrf(self + L::kPhase, phase);
    const double t = phase < k0 ? 2.0 * phase : k1 - (phase - k0) * 2.0;
    const double curve = k4 + (k1 - k4) * (k3 - 2.0 * t) * t * t;
    const float factor = vavodo_f32(static_cast<double>(rdf(self + L::kFade)) * curve);
    wrf(self + L::kFactor, factor);
    vavodo_fpush(factor);
    vavodo_ret(4);
}

// ecx state; (picture placement): pops 4. The placed picture at the pulse's
// opacity; a number without a collected picture draws nothing.
void sub_000D0040() {
    const uint32_t self = g_ecx, p = vavodo_arg(0);
    const uint32_t number = rd32(p + PicturePlacement::kNumber), count = rd32(self + L::kCount);
    if (number >= count || number >= L::kRoom) {
        VAVODO_LOG_ONCE("[LOADING] picture %u of %u not collected\n", number, count);
        vavodo_ret(4);
        return;
    }
    const uint32_t picture = rd32(self + L::kPictures + 4 * number);
    const uint32_t alpha = alpha_of(rdf(self + L::kFactor), 0x000D0041);
    draw_picture(picture, rd32(p + PicturePlacement::kX), rd32(p + PicturePlacement::kY), alpha << 24 | kWhite,
                 0x000D0042);
    vavodo_ret(4);
}

// One frame of the loading screen: the fade and the pulse moved on, the
// background, the placed pictures and the texts; nothing without a screen.
void sub_000D0100() {
    const uint32_t record = rd32(state(L::kRecord));
    if (record == 0) {
        vavodo_ret();
        return;
    }
    float fade = vavodo_f32(static_cast<double>(rdf(state(L::kFade))) + static_cast<double>(rdf(kFadeStep)));
    if (fade > rdf(kLimit)) fade = 1.0f;
    wrf(state(L::kFade), fade);
    g_ecx = L::kBase;
    vavodo_call_args(sub_000CFFC0, kDrawRa + 0, {kFrameStep});
    vavodo_fpop();
    vavodo_call(sub_000E1660, kDrawRa + 1);
    const uint32_t saved = g_eax & 0xFF;
    vavodo_call_cdecl(sub_000E1670, kDrawRa + 2, {0});
    if (rd32(state(L::kCount)) != 0) {
        const uint32_t alpha = alpha_of(fade, kDrawRa + 3);
        draw_picture(rd32(state(L::kPictures)), rd32(record + ScreenRecord::kX), rd32(record + ScreenRecord::kY),
                     alpha << 24 | kWhite, kDrawRa + 4);
    } else {
        VAVODO_LOG_ONCE("[LOADING] no background picture collected\n");
    }
    for (uint32_t p = rd32(record + ScreenRecord::kPlacements); rd32(p + PicturePlacement::kX) != 0;
         p += PicturePlacement::kBytes) {
        g_ecx = L::kBase;
        vavodo_call_args(sub_000D0040, kDrawRa + 6, {p});
    }
    draw_texts(record);
    vavodo_call_cdecl(sub_000E1670, kDrawRa + 23, {saved});
    vavodo_ret();
}
