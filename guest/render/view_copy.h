// The render view's member-wise copy as the game's compiler wrote it out,
// once for the frame code and once for the trail pass: the view, its view
// volume and the 124-byte records the volume holds three of. Each level is a
// method on the destination (ecx) with the source as its one argument,
// eax = the destination, pops 4, and calls the next level's routine for the
// blocks inside it. The padding bytes after the view's camera flag and
// after the volume's two flag bytes are not copied.
#pragma once
#include <cstdint>

#include "guest/scene/render_view.h"
#include "runtime/vavodo.h"

namespace render {

struct ViewCopy {
    // The view volume as the copy walks it.
    static constexpr uint32_t kVolumeHeadWords = 122;  // +0 .. +0x1E7
    static constexpr uint32_t kVolumeRecords = 0x1E8;  // three records of kRecordBytes
    static constexpr uint32_t kRecordBytes = 124;
    static constexpr uint32_t kVolumeTail = 0x35C;     // 44 words
    static constexpr uint32_t kVolumeTailWords = 44;
    static constexpr uint32_t kVolumeFlags = 0x40C;    // two bytes; +0x40E and +0x40F are padding
    static constexpr uint32_t kViewHeadWords = 6;

    static void words(uint32_t dst, uint32_t src, uint32_t n) {
        for (uint32_t i = 0; i < n; i++) wr32(dst + 4 * i, rd32(src + 4 * i));
    }

    // One level of the copy as its method does it: `copy` moves the words,
    // the method answers the destination and pops the source.
    template <typename Copy>
    static void method(Copy copy) {
        const uint32_t dst = g_ecx, src = vavodo_arg(0);
        copy(dst, src);
        g_eax = dst;
        vavodo_ret(4);
    }

    static void record(uint32_t dst, uint32_t src) { words(dst, src, kRecordBytes / 4); }

    // `record_copy` copies each of the three records; `ra` its return address.
    static void volume(uint32_t dst, uint32_t src, vavodo_fn record_copy, uint32_t ra) {
        words(dst, src, kVolumeHeadWords);
        for (uint32_t k = 0; k < 3; k++) {
            const uint32_t offset = kVolumeRecords + kRecordBytes * k;
            g_ecx = dst + offset;
            vavodo_call_args(record_copy, ra, {src + offset});
        }
        words(dst + kVolumeTail, src + kVolumeTail, kVolumeTailWords);
        wr8(dst + kVolumeFlags, rd8(src + kVolumeFlags));
        wr8(dst + kVolumeFlags + 1, rd8(src + kVolumeFlags + 1));
    }

    // `volume_copy` copies the view volume; `ra` its return address.
    static void view(uint32_t dst, uint32_t src, vavodo_fn volume_copy, uint32_t ra) {
        using scene::RenderView;
        words(dst, src, kViewHeadWords);
        g_ecx = dst + RenderView::kVolume;
        vavodo_call_args(volume_copy, ra, {src + RenderView::kVolume});
        wr32(dst + RenderView::kInitValue, rd32(src + RenderView::kInitValue));
        wr8(dst + RenderView::kCameraMaster, rd8(src + RenderView::kCameraMaster));
        words(dst + RenderView::kView, src + RenderView::kView, RenderView::kMatrices * RenderView::kMatrixBytes / 4);
    }
};

}  // namespace render
