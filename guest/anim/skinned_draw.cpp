// The animated model's six draw slots: five colour draws (view-projection,
// shaders and the model's texture, lighting, the draw matrix at full or
// half size, then the skinned draw once or twice with colour masks and
// blending) and the shadow submission (the light in the model's frame and
// the skinned bones handed to the volume builder). The skinned draw copies
// at most 100 bone matrices and skips a palette entry naming a constant
// group past the constant file or a bone past the copy.
#include <cstdint>

#include "guest/anim/draw_library.h"
#include "guest/anim/model_layout.h"
#include "guest/anim/skin_mesh.h"
#include "guest/anim/truncation.h"
#include "runtime/vavodo.h"

using namespace anim;

namespace {

// Takes a model in ecx, with the view and a matrix on the guest stack, and turns them into library
// calls in an order later steps rely on. The colour entries go through colour_draw, which loads
// view-projection, shaders and lighting before skinned() hands over to sub_0002D5C0 for the bones
// and strips. The shadow entry shares half_size and the palette pass but draws no strips here: it
// sends the light through sub_0002DEF0, then calls the volume builder. Shared state is the guest
// registers, the library's cached words and the guest stack, which must be released before an
// entry pops its arguments.
constexpr uint32_t kTuningColour = 0x18D2E0, kTuningShadow = 0x18D2E1, kTuningPlain = 0x18D2E2;
constexpr uint32_t kVertexShaders = 0x18D2E8, kPixelShaders = 0x18D328;
constexpr uint32_t kRenderFlag = 0x4B817C;
constexpr uint32_t kOpacityScale = 0x170458;
constexpr uint32_t kOffsetXY = 0x170448, kOffsetZ = 0x170994;  // the fixed light offset
// The library's cached words.
constexpr uint32_t kDirty = 0x12418C, kStage1Words = 0x124210, kStage1Words2 = 0x124214;
constexpr uint32_t kColourMaskCache = 0x12449C, kBlendEnableCache = 0x12447C, kBlendEquationCache = 0x1244B8;
constexpr uint32_t kBlendColourCache = 0x1244BC, kSourceCache = 0x124488, kDestinationCache = 0x12448C;
constexpr uint32_t kColourMask = 0x358, kBlendEnable = 0x304, kBlendEquation = 0x350, kBlendColour = 0x34C;
constexpr uint32_t kSourceFactor = 0x344, kDestinationFactor = 0x348;
constexpr uint32_t kAllChannels = 0x01010101, kAdd = 0x8006, kConstantColour = 0x8001, kOneMinusConstant = 0x8002;
constexpr uint32_t kHolderTexture = 0x2C;
constexpr uint32_t kOne = 0x3F800000, kHalf = 0x3F000000;
constexpr uint32_t kTriangleStrip = 6;
// Palette entry 0 is not a bone, so 100 matrices hold that entry and bones 0 to 98. At 64 bytes
// each the copy takes 6400 bytes of guest stack.
constexpr uint32_t kCopyRoom = 100;        // matrices of the draw's own palette copy
// Records of 148 bytes start at mesh + 0x30, so ten of them end exactly at the shadow section: 48
// + 148 x 10 = 0x5F8. Walking further would read shadow data as parts.
constexpr uint32_t kMeshPartRoom = skin_mesh::kPartSlots;

uint32_t bone_count(uint32_t model_address) { return part_count_of(rd32(model_address + model::kSet)); }

// Slot kinds of the colour draws.
enum Slot { kSlot00, kSlot04, kSlot08, kSlot0C, kSlot10 };
// tuning is the address of a byte that switches the draw on. ra is the first of a run of call
// numbers, and colour_draw adds fixed steps to it, so each slot needs its own stretch of free
// numbers.
struct SlotRule {
    uint32_t tuning, ra;
    bool half, offset, holder;
};
// Indexed by Slot, so the rows must keep the order of the enum.
constexpr SlotRule kRules[] = {
    {kTuningColour, 0x0002EC41, true, true, false},  {kTuningColour, 0x0002EE21, true, false, true},
    {kTuningColour, 0x0002EFF1, true, false, true},  {kTuningPlain, 0x0002F1E1, false, false, false},
    {kTuningColour, 0x0002F2C1, true, true, false},
};

void skinned(uint32_t self, uint32_t d, uint32_t ra) {
    g_ecx = self;
    vavodo_call_args(sub_0002D5C0, ra, {d});
}

// D = S(0.5, 0.5, 0.5) x M into `d` (64 bytes; 64 more of room after it).
void half_size(uint32_t d, uint32_t m, uint32_t ra) {
    // The scale matrix is built right behind the result, so a caller must reserve 128 bytes at d
    // even though only the first 64 are the answer.
    const uint32_t s = d + 64;
    // Elements 0, 5, 10 and 15 are the diagonal, which makes this the identity before the scale
    // call works on it.
    for (uint32_t i = 0; i < 16; i++) wr32(s + 4 * i, i % 5 == 0 ? kOne : 0);
    g_ecx = s;
    vavodo_call_args(sub_0002B770, ra, {kHalf, kHalf, kHalf});
    // With the scale on the left, only the first three rows of M are halved. The translation in
    // the fourth row is unchanged, so the model shrinks about its own origin and does not move.
    // This call uses ra + 1, so a caller's next number is ra + 2.
    vavodo_call_args(sub_000FF246, ra + 1, {d, s, m});
}

void colour_draw(Slot slot, uint32_t self, uint32_t view, uint32_t m, uint32_t holder, uint32_t y) {
    const SlotRule& rule = kRules[slot];
    const uint32_t ra = rule.ra;
    // A zero byte skips the whole draw, state changes included; the entry still pops its
    // arguments.
    if (rd8(rule.tuning) != 0) {
        const uint32_t mark = g_esp;
        const uint32_t frame = vavodo_locals(0x110, 16);
        // The frame holds vp at 0x00, d at 0x40, half_size's scratch matrix at 0x80 and p at 0xC0.
        // Moving p below 0xC0 would let half_size overwrite it.
        const uint32_t vp = frame, d = frame + 0x40, p = frame + 0xC0;
        g_ecx = view;
        vavodo_call(sub_0004EB20, ra);
        // The result is copied out at once because g_eax is reused by later calls, and the next
        // step rewrites the matrix in place.
        guest_copy_words(vp, g_eax, 16);
        vavodo_call_args(sub_000FF344, ra + 1, {vp, vp});
        g_ecx = vs_slot::kViewProjection;
        g_edx = vp;
        vavodo_call(sub_00116AA0, ra + 2);
        const uint32_t mesh = rd32(self + model::kSkinMesh);
        // Bit 2 of the flags picks the other half of the vertex shader table in sub_0002D730, and
        // both bits pick the pixel shader. The last slot asks for 3 only when the mesh has a faded
        // texture and y is non-zero, otherwise for 1.
        uint32_t flags = slot == kSlot00 || slot == kSlot0C ? 1 : slot == kSlot08 ? 2 : 3;
        if (slot == kSlot10) flags = rd32(mesh + skin_mesh::kFadedTexture) != 0 && y != 0 ? 3 : 1;
        g_ecx = self;
        vavodo_call_args(sub_0002D730, ra + 3, {flags});
        if (rule.holder) vavodo_call_args(sub_00117AD0, ra + 4, {2, rd32(holder + kHolderTexture)});
        vavodo_call(sub_000D27E0, ra + 5);
        const uint32_t owner = rd32(rd32(self + model::kNode) + node::kOwner);
        // This still tests the answer of sub_000D27E0. The reads in between leave g_eax alone, but
        // a guest call placed there would replace it.
        if ((g_eax & 0xFF) != 0) {
            g_ecx = rd32(self + model::kNode);
            vavodo_call_args(sub_00025A80, ra + 6, {p, p + 4, p + 8});
            wr32(p + 12, kOne);
        } else if (slot == kSlot0C) {
            guest_copy_words(p, m + matrix44::kTranslation, 3);
            wr32(p + 12, kOne);
        } else {
            guest_copy_words(p, owner + game_object::kPosition, 4);
        }
        g_ecx = self;
        vavodo_call_args(sub_0002D840, ra + 7, {p, view, m});
        uint32_t draw = m;
        // The motion offset is applied only to the halved matrix, since d is filled nowhere else.
        // Lighting above has already used the unscaled m.
        if (rule.half && rd8(self + model::kHalfSize) != 0) {
            half_size(d, m, ra + 8);
            if (rule.offset && owner != 0 &&
                (rd32(owner + game_object::kFlags) & game_object::flag::kMotionPending) != 0) {
                g_ecx = d;
                vavodo_call_args(sub_0002B840, ra + 10, {owner + game_object::kMotion});
            }
            draw = d;
        }
        // The first of two draws with the same matrix has every colour channel masked, so it can
        // change depth and stencil but no colour. The mask must be opened again before the visible
        // draw.
        if (slot == kSlot08 || slot == kSlot10) {
            write_state(kColourMask, 0, kColourMaskCache, ra + 11);
            skinned(self, draw, ra + 12);
            write_state(kColourMask, kAllChannels, kColourMaskCache, ra + 13);
        }
        if (slot == kSlot10) {
            // The product is truncated and only its low byte kept, so it has to stay within 0 to
            // 255: 127.9 gives 127, while 256 would give 0.
            const uint32_t b = static_cast<uint32_t>(chop(double(rdf(self + model::kOpacity)) * rdf(kOpacityScale))) & 0xFF;
            write_state(kBlendEquation, kAdd, kBlendEquationCache, ra + 14);
            write_state(kBlendEnable, 1, kBlendEnableCache, ra + 15);
            // The multiplication repeats the byte in all four channels, 0x80 becoming 0x80808080.
            // The model is then weighted by 128/255 and the picture behind it by 127/255.
            write_state(kBlendColour, b * 0x01010101u, kBlendColourCache, ra + 16);
            write_state(kSourceFactor, kConstantColour, kSourceCache, ra + 17);
            write_state(kDestinationFactor, kOneMinusConstant, kDestinationCache, ra + 18);
        }
        skinned(self, draw, ra + 19);
        // Only the enable is put back; equation, colour and factors stay as set, so whoever
        // enables blending next must set its own.
        if (slot == kSlot10) write_state(kBlendEnable, 0, kBlendEnableCache, ra + 20);
        vavodo_locals_release(mark);
    }
}

}  // namespace

// ecx model; (M): the model's bones from the palette pass, then each mesh
// part's constant groups and its indexed strip; pops 4.
void sub_0002D5C0_gen() {
    const uint32_t self = g_ecx, m = vavodo_arg(0);
    g_ecx = self;
    vavodo_call_args(sub_0002CA60, 0x0002D5C1, {m, 0});
    const uint32_t src = g_eax;
    const uint32_t mark = g_esp;
    const uint32_t copy = vavodo_locals(matrix44::kBytes * kCopyRoom, 16);
    uint32_t copied = 0;
    // The bound is inclusive because entry 0 comes before the bones: a model of 20 bones copies
    // entries 0 to 20 and leaves copied at 21.
    for (uint32_t i = 0; i <= bone_count(self); i++) {
        if (i == kCopyRoom) break;
        const uint32_t entry = palette::entry(copy, i);
        // Each entry is multiplied by M into the private copy, then put through the same in-place
        // call as the view-projection, which is loaded transposed. The palette at src is left
        // unchanged.
        vavodo_call_args(sub_000FF246, 0x0002D5C2, {entry, palette::entry(src, i), m});
        vavodo_call_args(sub_000FF344, 0x0002D5C3, {entry, entry});
        copied = i + 1;
    }
    for (uint32_t p = 0; p < rd32(rd32(self + model::kSkinMesh) + skin_mesh::kPartCount); p++) {
        if (p == kMeshPartRoom) {
            VAVODO_LOG_ONCE("[SKIN] mesh of %u parts: %u drawn\n",
                            rd32(rd32(self + model::kSkinMesh) + skin_mesh::kPartCount), kMeshPartRoom);
            break;
        }
        const uint32_t rec = mesh_part::record(rd32(self + model::kSkinMesh), p);
        vavodo_call_args(sub_00116C70, 0x0002D5C4, {0, rec + mesh_part::kVertexBuffer, mesh_part::kVertexStride});
        const uint32_t entries = rd32(rec + mesh_part::kPaletteCount);
        for (uint32_t j = 0; j < entries; j++) {
            // The entries begin at 0x24 and 56 pairs of bytes end at 148, the size of the record.
            // The index is therefore checked before each read, or entry 56 would come from the
            // next part.
            const uint32_t k = j < mesh_part::kGroups ? rd8(rec + mesh_part::kPaletteEntries + 2 * j) : 0;
            const uint32_t group = j < mesh_part::kGroups ? rd8(rec + mesh_part::kPaletteEntries + 2 * j + 1) : 0;
            // Bone k sits at entry k + 1, so with 21 entries copied the last usable k is 19. A bad
            // bone or group loses just that entry, but once j reaches 56 every later one is
            // outside too, so the loop ends.
            if (j >= mesh_part::kGroups || group >= mesh_part::kGroups || k + 1 >= copied) {
                VAVODO_LOG_ONCE("[SKIN] palette entry out of range\n");
                if (j >= mesh_part::kGroups) break;
                continue;
            }
            // Twelve floats fill three slots, the first three rows of the transposed matrix. Group
            // 0 starts at slot 22 and group 55 fills slots 187 to 189.
            g_ecx = vs_slot::group(group);
            g_edx = palette::entry(copy, k + 1);
            vavodo_call_args(sub_00116C30, 0x0002D5C5, {12});
        }
        // The offset counts from its own field, not from the record: a value of 0x100 means rec +
        // 0x11C. The unsigned sum wraps, so negative offsets work as well.
        const uint32_t indices = rec + mesh_part::kIndexOffset + rd32(rec + mesh_part::kIndexOffset);
        vavodo_call_args(sub_001184E0, 0x0002D5C6, {kTriangleStrip, rd32(rec + mesh_part::kIndexCount), indices});
    }
    vavodo_locals_release(mark);
    vavodo_ret(4);
}

// ecx model; (flags 1..3): the vertex and pixel shader, and the model's
// texture with its slot-5 words; pops 4.
void sub_0002D730() {
    const uint32_t self = g_ecx, flags = vavodo_arg(0);
    const bool switched = rd8(self + model::kTextureSwitch) != 0;
    const uint32_t holder = rd32(self + model::kTextureHolder);
    // The index is built from bits: 8 for flag 2, 4 for the texture switch, 2 for the render flag
    // and 1 when sub_000E1C10 answers zero in that mode. Flags 3 with the switch on and the render
    // flag off give 12. The 16 words end where the pixel shader table begins.
    uint32_t e = ((flags & 2) ? 8 : 0) + (switched ? 4 : 0);
    if (rd8(kRenderFlag) != 0) {
        e += 2;
        vavodo_call(sub_000E1C10, 0x0002D731);
        if (g_eax == 0) e += 1;
    }
    vavodo_call_cdecl(sub_000E2000, 0x0002D732, {rd32(kVertexShaders + 4 * e)});
    // Each flags value owns four words, and the switched variant needs a texture holder as well:
    // flags 3 gives 12, or 14 with both.
    const uint32_t p = (flags & 3) * 4 + (holder != 0 && switched ? 2 : 0);
    vavodo_call_cdecl(sub_000E1FC0, 0x0002D733, {rd32(kPixelShaders + 4 * p)});
    if (holder != 0) {
        // These words go straight into the library's cache, so the matching bit is or-ed into
        // kDirty, keeping bits already pending there.
        wr32(kStage1Words, 3);
        wr32(kStage1Words2, 3);
        wr32(kDirty, rd32(kDirty) | 2);
        vavodo_call_args(sub_00117AD0, 0x0002D734, {1, rd32(holder + kHolderTexture)});
        if (!switched) load_constant(vs_slot::kTexture, self + model::kTextureWords, 0x0002D735);
    }
    vavodo_ret(4);
}

// (P, ignored, M): the light position in the frame of M, for the volume.
void sub_0002DEF0() {
    const uint32_t p = vavodo_arg(0), m = vavodo_arg(2);
    vavodo_call(sub_000D27E0, 0x0002DEF1);
    const bool level = (g_eax & 0xFF) != 0;
    const uint32_t mark = g_esp;
    const uint32_t frame = vavodo_locals(0x70, 16);
    const uint32_t inverse = frame, l = frame + 0x40, v = frame + 0x50, out = frame + 0x60;
    if (level) {
        // c1 is added to x but subtracted from y. With c1 = 2 and c2 = 3, a point (10, 20, 5)
        // gives a light at (12, 18, 8).
        const float c1 = rdf(kOffsetXY), c2 = rdf(kOffsetZ);
        put_vec4(l, rdf(p) + c1, rdf(p + 4) - c1, rdf(p + 8) + c2, 1.0f);
    } else {
        vavodo_call_cdecl(sub_00043330, 0x0002DEF2, {v});
        put_vec4(l, rdf(p) + rdf(v), rdf(p + 4) + rdf(v + 4), rdf(p + 8) + rdf(v + 8), 1.0f);
    }
    // The inversion works in place, so it is given a copy and the caller's M stays as it was.
    guest_copy_words(inverse, m, 16);
    g_ecx = inverse;
    vavodo_call(sub_00027A30, 0x0002DEF3);
    vavodo_call_args(sub_000FF13D, 0x0002DEF4, {out, l, inverse});
    wr32(out + 12, kOne);
    vavodo_call_cdecl(sub_0002F770, 0x0002DEF5, {out});
    vavodo_locals_release(mark);
    vavodo_ret(12);
}

// ecx model; the colour draws. (view, M, x)
void sub_0002EC40() {
    colour_draw(kSlot00, g_ecx, vavodo_arg(0), vavodo_arg(1), 0, 0);
    vavodo_ret(12);
}
// (view, M, x, holder)
void sub_0002EE20() {
    colour_draw(kSlot04, g_ecx, vavodo_arg(0), vavodo_arg(1), vavodo_arg(3), 0);
    vavodo_ret(16);
}
// (view, M, holder)
void sub_0002EFF0() {
    colour_draw(kSlot08, g_ecx, vavodo_arg(0), vavodo_arg(1), vavodo_arg(2), 0);
    vavodo_ret(12);
}
// (view, M, x)
void sub_0002F1E0() {
    colour_draw(kSlot0C, g_ecx, vavodo_arg(0), vavodo_arg(1), 0, 0);
    vavodo_ret(12);
}
// (view, M, x, y)
void sub_0002F2C0() {
    colour_draw(kSlot10, g_ecx, vavodo_arg(0), vavodo_arg(1), 0, vavodo_arg(3));
    vavodo_ret(16);
}

// ecx model; (view, M): the shadow volume of the model's skin, built with
// the half-size matrix from the bones of the unscaled one; pops 8.
void sub_0002F5A0() {
    const uint32_t self = g_ecx, view = vavodo_arg(0), m = vavodo_arg(1);
    if (rd8(kTuningShadow) != 0) {
        const uint32_t mark = g_esp;
        const uint32_t frame = vavodo_locals(0x90, 16);
        const uint32_t w = frame, p = frame + 0x80;
        // w must be filled on both paths, because the position below and the builder both read it.
        if (rd8(self + model::kHalfSize) != 0)
            half_size(w, m, 0x0002F5A1);
        else
            guest_copy_words(w, m, 16);
        g_ecx = rd32(self + model::kSet);
        vavodo_call(sub_000253B0, 0x0002F5A3);
        const uint32_t n = g_eax;
        g_ecx = self;
        vavodo_call_args(sub_0002CA60, 0x0002F5A4, {m, 0});
        const uint32_t src = g_eax;
        // Halving leaves the translation row alone, so this is the same point at either size.
        put_vec4(p, rdf(w + 0x30), rdf(w + 0x34), rdf(w + 0x38), 1.0f);
        // The light has to be handed over before the builder is called below.
        vavodo_call_args(sub_0002DEF0, 0x0002F5A5, {p, view, m});
        // The bones are passed from entry 1, skipping the entry that is not a bone, so the
        // builder's bone 0 is the palette's entry 1.
        vavodo_call_cdecl(sub_00030360, 0x0002F5A6,
                          {rd32(self + model::kSkinMesh), n, palette::entry(src, 1), view, w});
        vavodo_locals_release(mark);
    }
    vavodo_ret(8);
}
