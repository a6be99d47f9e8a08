// The texture stage records of the software road, made from the stage's
// texture registers (16 words per stage) and the texture-shader modes.
#include <cstddef>
#include <cstring>

#include "gpu/nv2a_exec.h"
#include "gpu/pixel_pipeline.h"

sw_stage s_stage[4];
static_assert(offsetof(sw_stage, tex) == 0, "a stage is also its texture record");

namespace {

// Everything a setup reads: of each stage its texture registers (offset,
// format, address, control 0 and 1, filter, image rectangle) and its
// resolved address, then the shader modes and whether combiners were
// written. A draw whose inputs are the last setup's takes that setup's four
// records (every field is rewritten, so records changed since are put back
// as a setup would write them).
struct stage_inputs {
    uint32_t regs[4][7];
    uint32_t address[4];
    uint32_t stage_program, combiners_set;
};

stage_inputs s_last_inputs;
sw_stage s_last_stages[4];
bool s_last_known;

// Whether the inputs are the last setup's, read where they stand (a copy
// made to compare would be read back before its stores land).
bool inputs_known() {
    const stage_inputs& last = s_last_inputs;
    if (!s_last_known || last.stage_program != s_3d.stage_program || last.combiners_set != s_3d.combiners_set)
        return false;
    for (uint32_t i = 0; i < 4; i++) {
        const uint32_t* r = &s_tex_reg[16 * i];
        const uint32_t* kept = last.regs[i];
        if (r[0] != kept[0] || r[1] != kept[1] || r[2] != kept[2] || r[3] != kept[3] || r[4] != kept[4] ||
            r[5] != kept[5] || r[7] != kept[6] || (r[0] ? dma_resolve(r[0]) : 0) != last.address[i])
            return false;
    }
    return true;
}

}  // namespace

uint32_t sw3d_setup_stages() {
    if (inputs_known()) {
        memcpy(s_stage, s_last_stages, sizeof s_stage);
        return s_3d.stage_program;
    }
    stage_inputs in;
#pragma GCC unroll 4
    for (uint32_t i = 0; i < 4; i++) {
        const uint32_t* r = &s_tex_reg[16 * i];
        memcpy(in.regs[i], r, 6 * 4);
        in.regs[i][6] = r[7];
        in.address[i] = r[0] ? dma_resolve(r[0]) : 0;
    }
    in.stage_program = s_3d.stage_program;
    in.combiners_set = s_3d.combiners_set;
    for (uint32_t i = 0; i < 4; i++) {
        const uint32_t* r = in.regs[i];
        const uint32_t fmt = r[1], address = r[2], control0 = r[3], control1 = r[4], filter = r[5], rect = r[6];
        sw_stage& s = s_stage[i];
        tex_record& t = s.tex;
        t.address = in.address[i];
        t.format = (fmt >> 8) & 0xFF;
        const bool sized_by_format = nv2a_tex_format_swizzled(t.format);
        if (sized_by_format) {
            t.width = 1u << ((fmt >> 20) & 0xF);
            t.height = 1u << ((fmt >> 24) & 0xF);
        } else {
            t.width = rect >> 16;
            t.height = rect & 0xFFFF;
        }
        t.pitch = control1 >> 16;
        t.wrap_u = address & 0xF;
        t.wrap_v = (address >> 8) & 0xF;
        t.valid = t.address && t.width && t.height;
        s.enabled = (control0 & (1u << 30)) && t.valid;
        s.normalised = sized_by_format;
        s.bilinear = ((filter >> 24) & 0xF) >= 2;
        const uint32_t min_filter = (filter >> 16) & 0xFF;
        s.mipmapped = min_filter >= 3 && min_filter <= 6;
        s.mode = (s_3d.stage_program >> (5 * i)) & 0x1F;
        s.texture = nullptr;
    }
    // Without combiners or shader modes the fixed pipeline samples stage 0 in 2D.
    if (!s_3d.stage_program && !s_3d.combiners_set) s_stage[0].mode = 1;
    s_last_inputs = in;
    memcpy(s_last_stages, s_stage, sizeof s_stage);
    s_last_known = true;
    return s_3d.stage_program;
}

void pixel_pipeline_reset_for_tests() {
    memset(s_stage, 0, sizeof s_stage);
    s_last_known = false;
    s_cp = {};
    memset(s_cf0, 0, sizeof s_cf0);
    memset(s_cf1, 0, sizeof s_cf1);
    memset(s_ff0, 0, sizeof s_ff0);
    memset(s_ff1, 0, sizeof s_ff1);
    memset(s_fogc, 0, sizeof s_fogc);
    s_diag_px.store(0);
    texture_sampling_reset_for_tests();
}
