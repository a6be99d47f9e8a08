// Accessors of the animation set block (guest/render/anim_set.h): thiscall on
// the set B unless marked; they leave ecx at the set and edx as found unless
// their comment says otherwise. Clip n is absent when its table entry is 0:
// the per-clip accessors then answer eax 0 (the duration -1), ecx the set and
// edx n. Only the clip test compares n with the count; nothing checks a tag.
#include "guest/render/anim_set.h"

#include "runtime/vavodo.h"

using namespace render::anim;

namespace {

// A block the hierarchy chunk names: eax H + its offset, edx H.
void hierarchy_block(uint32_t field) {
    const uint32_t h = hierarchy(g_ecx);
    g_eax = h + rd32(h + field);
    g_edx = h;
    vavodo_ret();
}

// An accessor of clip n (the first argument): eax 0, edx n and ecx the set
// unless `present` answers for the clip at e; the return pops `pops`.
template <typename Present>
void clip_accessor(uint32_t pops, Present present) {
    const uint32_t n = vavodo_arg(0), e = clip(g_ecx, n);
    g_eax = 0;
    g_edx = n;
    if (e) present(e);
    vavodo_ret(pops);
}

// One of the two clip arrays: its address when the arrays' count is not 0,
// else 0; ecx E.
void clip_array(uint32_t field) {
    clip_accessor(4, [field](uint32_t e) {
        if (rd32(e + kClipArrayCount) != 0) g_eax = e + rd32(e + field);
        g_ecx = e;
    });
}

// One of the blocks the SkeletonChunk names: its address, 0 when its offset
// is 0 or S wraps to 0 (then not read); ecx S.
void skeleton_block(uint32_t field) {
    const uint32_t s = skeleton(g_ecx);
    g_eax = 0;
    if (s) {
        const uint32_t o = rd32(s + field);
        if (o) g_eax = s + o;
    }
    g_ecx = s;
    vavodo_ret();
}

}  // namespace

// The validity test: al 1 for "aniz" version 2 (the tag bytes compared one at
// a time, stopping at the first difference), else 0; eax's upper bits kept.
void sub_00025380() {
    const uint32_t block = g_ecx;
    bool valid = true;
    for (uint32_t i = 0; i < 4 && valid; i++) valid = rd8(block + kTag + i) == kTagText[i];
    if (valid) valid = rd16(block + kVersion) == kCurrentVersion;
    vavodo_set_al(valid ? 1 : 0);
    vavodo_ret();
}

// eax the bone count.
void sub_000253B0() {
    g_eax = rd32(hierarchy(g_ecx) + kBoneCount);
    vavodo_ret();
}

void sub_000253D0() { hierarchy_block(kBoneRecords); }
void sub_000253E0() { hierarchy_block(kBoneBytes); }
void sub_00025440() { hierarchy_block(kSkeleton); }

// (n); pops 4. al 1 when n is below the count and clip n's entry is not 0;
// edx the clip table's offset when n is below the count, else the count.
void sub_000253F0() {
    const uint32_t set = g_ecx, n = vavodo_arg(0);
    const uint32_t count = rd16(set + kClipCount);
    bool present = false;
    if (n < count) {
        g_edx = rd32(set + kClipTable);
        present = rd32(set + g_edx + 4 * n) != 0;
    } else {
        g_edx = count;
    }
    vavodo_set_al(present ? 1 : 0);
    vavodo_ret(4);
}

// (n); pops 4. eax clip n or 0.
void sub_00025420() {
    clip_accessor(4, [](uint32_t e) { g_eax = e; });
}

// (n); pops 4. eax the duration, -1 when the clip is absent; edx n.
void sub_000256D0() {
    const uint32_t n = vavodo_arg(0), e = clip(g_ecx, n);
    g_eax = e ? rd32(e + kDuration) : 0xFFFFFFFFu;
    g_edx = n;
    vavodo_ret(4);
}

// (n); pops 4. eax the count of the two clip arrays.
void sub_000255E0() {
    clip_accessor(4, [](uint32_t e) { g_eax = rd32(e + kClipArrayCount); });
}

void sub_00025610() { clip_array(kFirstClipArray); }
void sub_00025640() { clip_array(kSecondClipArray); }

// (n); pops 4. o = the counted block's offset: eax its count, 0 when o is 0;
// ecx o.
void sub_00025570() {
    clip_accessor(4, [](uint32_t e) {
        const uint32_t o = rd32(e + kCountedBlock);
        if (o) g_eax = rd32(e + o);
        g_ecx = o;
    });
}

// (n); pops 4. X = the counted block: eax its items when it has an offset and
// a count, else 0; ecx X, 0 when it has no offset.
void sub_000255A0() {
    clip_accessor(4, [](uint32_t e) {
        const uint32_t o = rd32(e + kCountedBlock);
        g_ecx = 0;
        if (o) {
            const uint32_t x = e + o;
            if (rd32(x) != 0) g_eax = x + rd32(x + kCountedItems);
            g_ecx = x;
        }
    });
}

// (n, out: u32*); pops 8. *out = the clip list's u16 count as 32 bits; eax
// the list when the count is not 0, else 0; ecx E, edx out. An absent clip
// leaves *out as it was.
void sub_00025500() {
    clip_accessor(8, [](uint32_t e) {
        const uint32_t out = vavodo_arg(1), count = rd16(e + kClipListCount);
        wr32(out, count);
        if (count) g_eax = e + rd32(e + kClipList);
        g_ecx = e;
        g_edx = out;
    });
}

// (n, k); pops 8. X = the event table: eax event k (its entry not tested);
// ecx X.
void sub_00025490() {
    clip_accessor(8, [](uint32_t e) {
        const uint32_t x = e + rd32(e + kEvents);
        g_eax = x + rd32(x + 4 * vavodo_arg(1));
        g_ecx = x;
    });
}

// (n, k); pops 8. I = event k as above: eax its payload; ecx I; edx n. An
// absent clip gives ecx 0 (not the set).
void sub_000254C0() {
    const uint32_t n = vavodo_arg(0), k = vavodo_arg(1), e = clip(g_ecx, n);
    g_eax = 0;
    g_ecx = 0;
    if (e) {
        const uint32_t x = e + rd32(e + kEvents);
        const uint32_t event = x + rd32(x + 4 * k);
        g_eax = event + rd32(event + kEventPayload);
        g_ecx = event;
    }
    g_edx = n;
    vavodo_ret(8);
}

// (n, b); pops 8. o = bone b's track offset: eax the BoneTrack, 0 when o is
// 0; ecx o; edx b.
void sub_00025700() {
    clip_accessor(8, [](uint32_t e) {
        const uint32_t b = vavodo_arg(1);
        const uint32_t o = rd32(e + rd32(e + kBoneTracks) + 4 * b);
        if (o) g_eax = e + o;
        g_ecx = o;
        g_edx = b;
    });
}

// (n, out: u32*); pops 8. e = attach point n's offset in the table A. Present:
// *out its bone count, eax its bone numbers, ecx e, edx the count; esi goes
// through the stack slot below the return address (saved, then reloaded).
// Absent: *out 0, eax 0, ecx 0, edx out.
void sub_00025450() {
    const uint32_t n = vavodo_arg(0), out = vavodo_arg(1);
    const uint32_t s = skeleton(g_ecx);
    const uint32_t a = s + rd32(s + kAttachTable);
    const uint32_t e = rd32(a + 4 * n);
    if (e) {
        const uint32_t slot = g_esp - 4;
        wr32(slot, g_esi);
        const uint32_t count = rd32(a + e);
        wr32(out, count);
        g_eax = a + e + kAttachBones;
        g_ecx = e;
        g_edx = count;
        g_esi = rd32(slot);
    } else {
        wr32(out, 0);
        g_eax = 0;
        g_ecx = 0;
        g_edx = out;
    }
    vavodo_ret(8);
}

// (out: u16*); pops 4. *out = the skeleton list's count, 16 bits; eax the
// list when the count is not 0, else 0; ecx S; edx out.
void sub_00025540() {
    const uint32_t out = vavodo_arg(0), s = skeleton(g_ecx);
    const uint16_t count = rd16(s + kSkeletonListCount);
    wr16(out, count);
    g_eax = count ? s + rd32(s + kSkeletonList) : 0;
    g_ecx = s;
    g_edx = out;
    vavodo_ret(4);
}

void sub_00025670() { skeleton_block(kFirstAim); }
void sub_00025690() { skeleton_block(kSecondAim); }
void sub_000256B0() { skeleton_block(kAfterAim); }

// stdcall (T: BoneTrack); pops 4. eax the position keys; ecx the rotation
// key count.
void sub_000253C0() {
    const uint32_t track = vavodo_arg(0);
    g_ecx = rd8(track + kRotationKeyCount);
    g_eax = track + kKeys + kKeyBytes * g_ecx;
    vavodo_ret(4);
}
