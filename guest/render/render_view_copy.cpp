// The render view's member-wise copy, as the game's compiler wrote it out:
// the view, its view volume and the 124-byte records the volume holds
// three of. Each is a method on the destination (ecx) with the source as
// its one argument; eax = the destination; pops 4. The padding bytes after
// the view's camera flag and after the volume's two flag bytes are not
// copied, and a copy onto itself changes nothing.
#include "guest/scene/render_view.h"
#include "runtime/vavodo.h"

using scene::RenderView;

namespace {

// Regions of the view volume as the copy treats them.
constexpr uint32_t kVolumeHeadWords = 122;       // +0 .. +484
constexpr uint32_t kVolumeRecords = 488;         // three records of kRecordBytes
constexpr uint32_t kRecordBytes = 124;
constexpr uint32_t kVolumeTriples = 860;         // 14 entries of three words
constexpr uint32_t kTriples = 14;
constexpr uint32_t kVolumeWords = 1028;          // two words
constexpr uint32_t kVolumeFlags = 1036;          // two bytes; +1038 and +1039 are padding

constexpr uint32_t kViewHeadWords = 6;

void copy_words(uint32_t dst, uint32_t src, uint32_t words) {
    for (uint32_t i = 0; i < words; i++) wr32(dst + 4 * i, rd32(src + 4 * i));
}

}  // namespace

// A 124-byte record: 31 words.
void sub_000E2650() {
    const uint32_t dst = g_ecx, src = vavodo_arg(0);
    copy_words(dst, src, kRecordBytes / 4);
    g_eax = dst;
    vavodo_ret(4);
}

// A view volume.
void sub_000E2820() {
    const uint32_t dst = g_ecx, src = vavodo_arg(0);
    copy_words(dst, src, kVolumeHeadWords);
    for (uint32_t k = 0; k < 3; k++) {
        const uint32_t offset = kVolumeRecords + kRecordBytes * k;
        g_ecx = dst + offset;
        vavodo_call_args(sub_000E2650, 0x000E2821, {src + offset});
    }
    for (uint32_t k = 0; k < kTriples; k++) copy_words(dst + kVolumeTriples + 12 * k, src + kVolumeTriples + 12 * k, 3);
    copy_words(dst + kVolumeWords, src + kVolumeWords, 2);
    wr8(dst + kVolumeFlags, rd8(src + kVolumeFlags));
    wr8(dst + kVolumeFlags + 1, rd8(src + kVolumeFlags + 1));
    g_eax = dst;
    vavodo_ret(4);
}

// A render view.
void sub_000E2F30() {
    const uint32_t dst = g_ecx, src = vavodo_arg(0);
    copy_words(dst, src, kViewHeadWords);
    g_ecx = dst + RenderView::kVolume;
    vavodo_call_args(sub_000E2820, 0x000E2F31, {src + RenderView::kVolume});
    wr32(dst + RenderView::kInitValue, rd32(src + RenderView::kInitValue));
    wr8(dst + RenderView::kCameraMaster, rd8(src + RenderView::kCameraMaster));
    for (uint32_t m = 0; m < RenderView::kMatrices; m++)
        copy_words(dst + RenderView::kView + RenderView::kMatrixBytes * m,
                   src + RenderView::kView + RenderView::kMatrixBytes * m, RenderView::kMatrixBytes / 4);
    g_eax = dst;
    vavodo_ret(4);
}
