// The fixed-function combiner set-up: the texture-stage operations of up to
// four stages turned into one colour and one alpha register combiner each,
// written as one program block; and the register routine that turns one
// texture argument into one combiner input byte.
#include "guest/d3d/push_words.h"

using namespace d3d;

namespace {

constexpr uint32_t kArgumentBlocks = 0x00122774, kOperationBlocks = 0x00122D04;
constexpr uint32_t kDeviceFlags = 0x00124938, kStageTextures = 0x00125468;
constexpr uint32_t kReadsSpecular = 0x40, kBumpStage = 0x10000;

// The pass word E: the stage in its low bits, the first stage, and on the
// alpha pass the alpha component, the alpha blocks and the last pass.
constexpr uint32_t kFirstStage = 0x10, kAlphaPass = 0xE8, kAlphaBlocks = 0x48;

// The argument blocks by case address.
enum : uint32_t {
    kTexture = 0x001226FD,
    kFactor = 0x00122717,
    kSpecular = 0x0012271E,
    kTemporary = 0x00122732,
    kCurrent = 0x00122739,
    kDiffuse = 0x00122743,
};

// The operation blocks by case address.
enum : uint32_t {
    kDisable = 0x0012284E,
    kSelectArg1 = 0x00122898,
    kSelectArg2 = 0x001228B0,
    kModulate4x = 0x001228C5,
    kModulate2x = 0x001228EA,
    kModulate = 0x001228F5,
    kAddSigned2x = 0x0012290F,
    kAddSigned = 0x0012291A,
    kAdd = 0x00122922,
    kSubtract = 0x0012293D,
    kAddSmooth = 0x00122958,
    kBlendAlpha = 0x00122984,
    kBlendTextureAlphaPremultiplied = 0x001229B5,
    kPremodulate = 0x001229DA,
    kModulateAlphaAddColour = 0x00122A16,
    kModulateColourAddAlpha = 0x00122A42,
    kModulateInverseAlphaAddColour = 0x00122A49,
    kModulateInverseColourAddAlpha = 0x00122A75,
    kBumpEnvironment = 0x00122AB3,
    kDotProduct = 0x00122AE1,
    kMultiplyAdd = 0x00122B26,
    kLinearBlend = 0x00122B4F,
};

// Argument codes the operations pass themselves.
constexpr uint32_t kCurrentArgument = 1, kTextureArgument = 2;

// The local program: four blocks of a header and eight words (colour
// inputs, colour outputs, alpha inputs, alpha outputs).
constexpr uint32_t kProgramWords = 36;
constexpr uint32_t kBlockHeaders[4] = {0x00200AC0, 0x00201E40, 0x00200260, 0x00200AA0};

}  // namespace

// ecx = control, edx = E, edi = argument: eax = the input byte in its slot,
// ecx = (control >> 13) & 0x78, edx = control & 0x40; pops nothing.
void sub_001226F0() {
    const uint32_t control = g_ecx, e = g_edx, argument = g_edi;
    const uint32_t block = rd32(kArgumentBlocks + 4 * (argument & 0xF));
    uint32_t r;
    switch (block) {
    case kTexture: r = rd32(kStageTextures + 4 * (e & 3)) != 0 ? 8 + (e & 3) : 0xFFFFFFFF; break;
    case kFactor: r = 1; break;
    case kSpecular:
        wr32(kDeviceFlags, rd32(kDeviceFlags) | kReadsSpecular);
        r = 5;
        break;
    case kTemporary: r = 13; break;
    case kCurrent: r = (e & kFirstStage) != 0 ? 4 : 12; break;
    case kDiffuse: r = 4; break;
    default:
        jump_unlisted(block, 0);
        return;
    }
    uint32_t byte = r | (control & 0x40);
    if ((control | e | argument) & 0x20) byte |= 0x10;
    if ((argument ^ control) & 0x10) byte |= 0x20;
    // A missing texture (all bits set) fills every bit from the slot up.
    g_eax = byte << (8 * ((control >> 16) & 3));
    g_ecx = (control >> 13) & 0x78;
    g_edx = control & 0x40;
    vavodo_ret();
}

// (device, dirty word): eax = the dirty word, plus 0x400F when a stage does
// bump mapping now or did on the run before; pops 8.
void sub_00122790() {
    const uint32_t d = vavodo_arg(0), dirty = vavodo_arg(1);
    if (rd32(d + kPixelShader) != 0) {
        g_eax = dirty;
        vavodo_ret(8);
        return;
    }
    const uint32_t ebx = g_ebx, esi = g_esi, edi = g_edi;
    const uint32_t old = rd32(d + kStateFlags);
    wr32(d + kStateFlags, old & 0xFFFEFFBF);

    uint32_t program[kProgramWords] = {};
    for (uint32_t b = 0; b < 4; b++) program[9 * b] = kBlockHeaders[b];
    // The word of combiner stage k in the block at byte offset `block`.
    const auto slot = [&program](uint32_t block, uint32_t k) -> uint32_t& { return program[block / 4 + 1 + k]; };

    const uint32_t first = state(118) != 0 ? 3 : 0;
    uint32_t stage = first, e = stage | kFirstStage;
    for (;;) {
        const uint32_t k = stage - first;
        const uint32_t m = rd32(stage_slot(stage, 20)) == 5 ? 0xD00 : 0xC00;
        bool last = false, skip_alpha = false;
        for (uint32_t pass = 0; pass < 2 && !skip_alpha; pass++) {
            if (pass == 1) e |= kAlphaPass;
            const uint32_t base = pass == 0 ? 12 : 16;
            const uint32_t op = rd32(stage_slot(stage, base));
            const uint32_t a0 = rd32(stage_slot(stage, base + 1)), a1 = rd32(stage_slot(stage, base + 2)),
                           a2 = rd32(stage_slot(stage, base + 3));
            const uint32_t block = rd32(kOperationBlocks + 4 * op);
            uint32_t call = 0;
            const auto input = [&](uint32_t control, uint32_t argument) {
                g_ecx = control;
                g_edx = e;
                g_edi = argument;
                vavodo_call(sub_001226F0, block + 5 * ++call);
                return g_eax;
            };
            const bool first_stage = (e & kFirstStage) != 0;
            uint32_t in = 0, out = m;
            switch (block) {
            case kDisable:
                if (pass == 0 && first_stage) {
                    // The whole program is this stage passing its input on.
                    slot(0, k) = 0x04200000;
                    slot(kAlphaBlocks, k) = 0x14200000;
                    slot(36, k) = m;
                    slot(36 + kAlphaBlocks, k) = m;
                    last = skip_alpha = true;
                    continue;
                }
                in = first_stage ? (pass == 0 ? 0x04200000 : 0x14200000) : 0;
                out = first_stage ? m : 0;
                break;
            case kSelectArg1: in = input(0x30000, a1) | 0x200000; break;
            case kSelectArg2: in = input(0, a2) | 0x2000; break;
            case kModulate:
            case kModulate2x:
            case kModulate4x:
                in = input(0x30000, a1);
                in |= input(0x20000, a2);
                if (block == kModulate2x) out |= 0x10000;
                if (block == kModulate4x) out |= 0x20000;
                break;
            case kAdd:
            case kAddSigned:
            case kAddSigned2x:
            case kSubtract:
                in = input(0x30000, a1) | (block == kSubtract ? 0x204000 : 0x202000);
                in |= input(0, a2);
                if (block == kAddSigned) out |= 0x8000;
                if (block == kAddSigned2x) out |= 0x18000;
                break;
            case kAddSmooth:
                in = input(0x30000, a1) | 0x200000;
                in |= input(0x10010, a1);
                in |= input(0, a2);
                break;
            case kBlendAlpha:
                in = input(0x30000, a1);
                in |= input(0x20020, op - 12);
                in |= input(0x10030, op - 12);
                in |= input(0, a2);
                break;
            case kBlendTextureAlphaPremultiplied:
                in = input(0x30000, a1) | 0x200000;
                in |= input(0x10030, kTextureArgument);
                in |= input(0, a2);
                break;
            case kPremodulate:
                in = input(0x30000, a1);
                in |= first_stage ? input(0x20000, kTextureArgument) : 0x200000;
                break;
            case kModulateAlphaAddColour:
            case kModulateInverseAlphaAddColour:
                in = input(0x30000, a1) | 0x200000;
                in |= input(block == kModulateAlphaAddColour ? 0x10020 : 0x10030, a1);
                in |= input(0, a2);
                break;
            case kModulateColourAddAlpha:
            case kModulateInverseColourAddAlpha:
                in = input(block == kModulateColourAddAlpha ? 0x30000 : 0x30010, a1);
                in |= input(0x20000, a2);
                in |= input(0x10020, a1) | 0x20;
                break;
            case kBumpEnvironment:
                in = input(0x30000, kCurrentArgument) | 0x200000;
                wr32(d + kStateFlags, rd32(d + kStateFlags) | kBumpStage);
                break;
            case kDotProduct:
                in = input(0x30040, a1);
                in |= input(0x20040, a2);
                out = (m >> 4) | 0x82000;
                if (pass == 0) skip_alpha = true;
                break;
            case kMultiplyAdd:
                in = input(0x30000, a0) | 0x200000;
                in |= input(0x10000, a1);
                in |= input(0, a2);
                break;
            case kLinearBlend:
                in = input(0x30000, a0);
                in |= input(0x20000, a1);
                in |= input(0x10010, a0);
                in |= input(0, a2);
                break;
            default:
                g_ebx = ebx;
                g_esi = esi;
                g_edi = edi;
                jump_unlisted(block, 8);
                return;
            }
            // An input from a stage without a texture: pass the current
            // value through (diffuse on the first stage, spare 0 after).
            if (in >= 0xFF000000) in = ((e & 0x30) << 23) ^ 0x0C200000;
            slot(e & kAlphaBlocks, k) = in;
            slot(36 + (e & kAlphaBlocks), k) = out;
            if (skip_alpha) {
                slot(kAlphaBlocks, k) = 0;
                slot(36 + kAlphaBlocks, k) = 0;
            }
        }
        stage++;
        e = stage;
        if (last || stage == 4 || rd32(stage_slot(stage, 12)) == 1) break;
    }
    const uint32_t n = stage - first;

    PushWords w = PushWords::checked(0x00122791);
    w(0x00041E60)(n);
    for (uint32_t word : program) w(word);
    const uint32_t now = rd32(d + kStateFlags);
    if (((now ^ old) & kReadsSpecular) != 0 && state(103) == 0) w(0x000403B8)((now >> 6) & 1);
    w.store();
    g_ebx = ebx;
    g_esi = esi;
    g_edi = edi;
    g_eax = ((old | now) & kBumpStage) != 0 ? dirty | 0x400F : dirty;
    vavodo_ret(8);
}
