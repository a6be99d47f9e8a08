// Vertex programs of the movie device and their translation into HLSL.
//
// A cache entry keeps the instruction bytes of its program beside the hash:
// two programs with one 32-bit hash are two programs, and the second must
// not draw with the first one's shader. The text is generated into a bounded
// buffer, and a text that does not fit is a failure (logged, the draw takes
// the fixed-function path) rather than a program silently cut short.
#include "movie/vsh_translator.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "gpu/shader_cache.h"
#include "movie/bounded_text.h"
#include "movie/d3d8_device.h"
#include "movie/d3d8_results.h"
#include "movie/d3d8_state.h"
#include "platform/d3d11_host.h"
#include "platform/d3d11_movie.h"
#include "runtime/env.h"

namespace d3d8_vsh {
// Programs the game has created, found by handle: the index is the handle minus VSH_HANDLE_BASE. A
// slot holds only instruction words; the compiled shader lives in the cache.
slot g_vsh_slots[VSH_SLOTS];
uint32_t g_vsh_slot_count;
// Compiled programs in an open-addressed table: an entry sits at its hash modulo the table size or
// at the next free place after it, wrapping round.
cache_entry g_vsh_cache[VSH_CACHE_ENTRIES];
float g_vsh_constants[VSH_CONSTANTS][4];
// Reads the opposite way to its name: 0 means the constants must be uploaded before the next draw,
// 1 that the upload step has run since the last change.
uint32_t g_vsh_constants_dirty;
plat_d3d_buffer* g_vsh_cb;
}  // namespace d3d8_vsh
using namespace d3d8_vsh;

namespace {

// One register is four floats of 4 bytes, so the size matches both g_vsh_constants and the float4
// array declared in the generated text.
constexpr uint32_t kConstantBufferBytes = VSH_CONSTANTS * 16;
constexpr size_t kScratchCapacity = 512;
constexpr uint32_t kR32G32B32Float = 6;  // DXGI_FORMAT_R32G32B32_FLOAT

// Takes `count` bits starting at bit `low`: bits(0xF0, 4, 4) is 15. The count must stay below 32,
// or the shift that builds the mask is undefined.
uint32_t bits(uint32_t word, uint32_t low, uint32_t count) { return (word >> low) & ((1u << count) - 1); }

// The register an operand of source kind `kind` names: a temporary (kind 3
// is temporary R0), an input or a constant (192 and above read 0).
void set_source(vsh_operand* op, uint32_t kind, uint32_t temp, uint32_t input, uint32_t constant, bool negate) {
    op->negate = negate;
    switch (kind) {
        case 1: op->kind = 1, op->reg = input; break;
        case 2: op->kind = 2, op->reg = constant < VSH_CONSTANTS ? constant : 0; break;
        case 3: op->kind = 0, op->reg = 0; break;
        default: op->kind = 0, op->reg = temp; break;
    }
}

void set_destination(vsh_destination* d, uint32_t operation, uint32_t temp, uint32_t output, uint32_t mask) {
    // An idle unit gets no temporary, an address without an output name and an empty mask, so
    // destination_lines writes nothing for it.
    if (operation == 0) {
        *d = {-1, 255, 0};
        return;
    }
    *d = {static_cast<int32_t>(temp), output, mask};
}

// Unpacks the four 32-bit words of one instruction, which can drive two units at once: the MAC
// from operands a, b and c, and the ILU from c alone.
void decode(const uint32_t* w, vsh_instruction* out) {
    *out = vsh_instruction{};
    // An instruction has one input and one constant field. Operands that name an input therefore
    // all name the same one, and likewise for constants.
    const uint32_t input = bits(w[0], 9, 4), constant = bits(w[0], 13, 8);
    out->mac = bits(w[0], 21, 4);
    out->ilu = bits(w[0], 25, 4);
    set_source(&out->a, bits(w[0], 6, 2), bits(w[0], 2, 4), input, constant, bits(w[0], 8, 1));
    // Swizzles are packed with x in the highest two bits and w in the lowest, so the byte 0x1B (0,
    // 1, 2, 3) is the plain xyzw order.
    out->a.swizzle[0] = static_cast<uint8_t>(bits(w[1], 6, 2));
    out->a.swizzle[1] = static_cast<uint8_t>(bits(w[1], 4, 2));
    out->a.swizzle[2] = static_cast<uint8_t>(bits(w[1], 2, 2));
    out->a.swizzle[3] = static_cast<uint8_t>(bits(w[1], 0, 2));
    set_source(&out->b, bits(w[1], 21, 2), bits(w[1], 17, 4), input, constant, bits(w[1], 23, 1));
    out->b.swizzle[0] = static_cast<uint8_t>(bits(w[1], 15, 2));
    out->b.swizzle[1] = static_cast<uint8_t>(bits(w[1], 13, 2));
    out->b.swizzle[2] = static_cast<uint8_t>(bits(w[1], 11, 2));
    out->b.swizzle[3] = static_cast<uint8_t>(bits(w[1], 9, 2));
    // The temporary of operand c straddles two words: its low two bits end word 1 and its high two
    // begin word 2. With 1 in the first and 2 in the second it is 1 + 2 * 4 = 9.
    const uint32_t c_temp = bits(w[1], 30, 2) | (bits(w[2], 0, 2) << 2);
    set_source(&out->c, bits(w[2], 2, 2), c_temp, input, constant, bits(w[1], 8, 1));
    out->c.swizzle[0] = static_cast<uint8_t>(bits(w[1], 28, 2));
    out->c.swizzle[1] = static_cast<uint8_t>(bits(w[1], 26, 2));
    out->c.swizzle[2] = static_cast<uint8_t>(bits(w[1], 24, 2));
    out->c.swizzle[3] = static_cast<uint8_t>(bits(w[2], 4, 2));
    const bool relative = bits(w[3], 13, 1);
    // The single relative bit covers the whole instruction but has a meaning only for constants,
    // so temporaries and inputs ignore it.
    for (vsh_operand* op : {&out->a, &out->b, &out->c}) op->relative = relative && op->kind == 2;
    set_destination(&out->mac_dest, out->mac, bits(w[2], 12, 4), bits(w[2], 6, 4), bits(w[2], 8, 4));
    // Copied once c is complete, with its relative flag; an earlier copy would lose the a0
    // indexing.
    out->ilu_operand = out->c;
    set_destination(&out->ilu_dest, out->ilu, bits(w[3], 12, 4), bits(w[3], 0, 4), bits(w[3], 8, 4));
    out->last = bits(w[3], 0, 1);
}

const char kComponents[4] = {'x', 'y', 'z', 'w'};

// An operand's text: register, swizzle (full, or only its first component),
// negation around both.
void operand_text(const vsh_operand& op, bool scalar, char* out, size_t size) {
    char reg[24];
    if (op.kind == 2)
        snprintf(reg, sizeof reg, op.relative ? "c[a0 + %u]" : "c[%u]", op.reg);
    else
        snprintf(reg, sizeof reg, op.kind == 1 ? "v%u" : "R%u", op.reg);
    char swizzle[6] = "";
    const uint8_t* s = op.swizzle;
    // The scalar form names its component even when that is x, because the caller wraps the text
    // in scalar functions. The full form leaves out the plain order, which changes nothing.
    if (scalar)
        snprintf(swizzle, sizeof swizzle, ".%c", kComponents[s[0] & 3]);
    else if (!(s[0] == 0 && s[1] == 1 && s[2] == 2 && s[3] == 3))
        snprintf(swizzle, sizeof swizzle, ".%c%c%c%c", kComponents[s[0] & 3], kComponents[s[1] & 3],
                 kComponents[s[2] & 3], kComponents[s[3] & 3]);
    // The brackets let a negated operand stand inside a larger expression or take a further
    // suffix, as in (-c[5]).xyz.
    if (op.negate)
        snprintf(out, size, "(-%s%s)", reg, swizzle);
    else
        snprintf(out, size, "%s%s", reg, swizzle);
}

// Names of the output register addresses; null where an address writes no
// output.
const char* output_name(uint32_t address) {
    static const char* const kNames[16] = {"oPos", nullptr, nullptr, "oD0", "oD1", "oFog", "oPts", "oB0",
                                           "oB1",  "oT0",   "oT1",   "oT2", "oT3", nullptr, nullptr, nullptr};
    return address < 16 ? kNames[address] : nullptr;
}

// Bit 3 stands for x and bit 0 for w, so mask 10 (binary 1010) gives ".xz". A full mask gives an
// empty text. `out` needs room for six characters.
void mask_text(uint32_t mask, char* out) {
    size_t n = 0;
    if (mask != 15) {
        out[n++] = '.';
        for (int b = 3; b >= 0; --b)
            if (mask & (1u << b)) out[n++] = kComponents[3 - b];
    }
    out[n] = '\0';
}

// One result can go to a temporary and to an output under the same mask. The mask is put on the
// expression too, so both sides have equal width, which is why each expression must be a
// four-component value.
void destination_lines(bounded_text& t, const vsh_destination& d, const char* expression) {
    if (d.mask == 0) return;
    char mask[6];
    mask_text(d.mask, mask);
    if (d.temp >= 0) t.add("    R%d%s = (%s)%s;\n", d.temp, mask, expression, mask);
    if (const char* name = output_name(d.output)) t.add("    %s%s = (%s)%s;\n", name, mask, expression, mask);
}

// The MAC part of an instruction: its expression into `e` (empty when it
// writes nothing); the a0 load goes straight to the text.
void mac_part(bounded_text& t, const vsh_instruction& in) {
    char a[40], b[40], c[40];
    operand_text(in.a, false, a, sizeof a);
    operand_text(in.b, false, b, sizeof b);
    operand_text(in.c, false, c, sizeof c);
    char scratch[kScratchCapacity];
    bounded_text e(scratch, sizeof scratch);
    switch (in.mac) {
        case 1: e.add("%s", a); break;
        case 2: e.add("(%s * %s)", a, b); break;
        case 3: e.add("(%s + %s)", a, c); break;
        case 4: e.add("(%s * %s + %s)", a, b, c); break;
        // A dot product is a single number; .xxxx spreads it over four components so that any
        // write mask can be applied to it.
        case 5: e.add("dot(%s.xyz, %s.xyz).xxxx", a, b); break;
        case 6: e.add("dot(float4(%s.xyz, 1.0), %s).xxxx", a, b); break;
        case 7: e.add("dot(%s, %s).xxxx", a, b); break;
        // Builds the distance vector (1, a.y * b.y, a.z, b.w), which is why the operands are
        // passed alternately.
        case 8: e.add("float4(1.0, %s.y * %s.y, %s.z, %s.w)", a, b, a, b); break;
        case 9: e.add("min(%s, %s)", a, b); break;
        case 10: e.add("max(%s, %s)", a, b); break;
        // step(b, a) is 1 where a >= b, so the difference from 1 is 1 where a < b: a = 2 and b = 3
        // give 1, equal values give 0.
        case 11: e.add("(1.0 - step(%s, %s))", b, a); break;
        case 12: e.add("step(%s, %s)", b, a); break;
        // Loads the index that relative constants use. It goes straight to the text and returns,
        // since a0 is an integer and takes no write mask; floor makes -0.5 become -1, where a bare
        // cast would give 0.
        case 13: t.add("    a0 = (int)floor(%s.x);\n", a); return;
        default: return;
    }
    // An expression that outgrew the scratch buffer must fail the whole text, or the program would
    // compile with a damaged or missing instruction.
    if (e.failed()) {
        t.fail();
        return;
    }
    destination_lines(t, in.mac_dest, e.text());
}

void ilu_part(bounded_text& t, const vsh_instruction& in) {
    char c[40], c1[40];
    operand_text(in.ilu_operand, false, c, sizeof c);
    operand_text(in.ilu_operand, true, c1, sizeof c1);
    char scratch[kScratchCapacity];
    bounded_text e(scratch, sizeof scratch);
    switch (in.ilu) {
        case 1: e.add("%s", c); break;
        case 2: e.add("(1.0 / %s).xxxx", c1); break;
        // The clamp keeps the reciprocal positive and within the two limits, so a zero operand
        // gives the upper limit and not infinity.
        case 3: e.add("clamp(1.0 / %s, 5.42101e-36, 1.884467e+19).xxxx", c1); break;
        case 4: e.add("rsqrt(abs(%s)).xxxx", c1); break;
        case 5: e.add("exp2(%s).xxxx", c1); break;
        // The lower bound keeps log2 away from zero, where it would return minus infinity.
        case 6: e.add("log2(max(abs(%s), 1.175494e-38)).xxxx", c1); break;
        // Lighting coefficients: y is the diffuse term and z the specular power, which is 0 unless
        // x is positive. With x = 1, y = 0.5 and w = 2, z is about exp2(2 * log2(0.5)) = 0.25. The
        // tiny addend keeps log2 from seeing zero.
        case 7:
            e.add("float4(1.0, max(%s.x, 0.0), (%s.x > 0.0) ? exp2(clamp(%s.w, -128.0, 128.0) * "
                  "log2(max(%s.y, 0.0) + 1e-30)) : 0.0, 1.0)",
                  c, c, c, c);
            break;
        default: return;
    }
    if (e.failed()) {
        t.fail();
        return;
    }
    destination_lines(t, in.ilu_dest, e.text());
}

// The entry owns one reference to its shader and one to each layout. Resetting it afterwards makes
// the place free and a second call harmless; a layout may be null and is skipped.
void release_entry(cache_entry& e) {
    if (e.shader) e.shader->release();
    for (uint32_t i = 0; i < e.layout_count; ++i)
        if (e.layouts[i].layout) e.layouts[i].layout->release();
    e = cache_entry{};
}

void clear_slots() {
    for (slot& s : g_vsh_slots) s = slot{};
    g_vsh_slot_count = 0;
}

// The input element of input register i: its format and its size in bytes.
void input_format(uint32_t i, uint32_t fvf, uint32_t* format, uint32_t* bytes) {
    switch (i) {
        // The shader declares each input as float4. For formats with fewer components Direct3D
        // fills in 0 for y and z and 1 for w, so a three-float position arrives with w = 1.
        case 0: case 2: *format = kR32G32B32Float, *bytes = 12; return;
        case 1: *format = PLAT_DXGI_FORMAT_R32G32B32A32_FLOAT, *bytes = 16; return;
        case 3: case 4: case 7: *format = PLAT_DXGI_FORMAT_R8G8B8A8_UNORM, *bytes = 4; return;
        case 5: case 6: *format = PLAT_DXGI_FORMAT_R32_FLOAT, *bytes = 4; return;
        case 8: case 9: case 10: case 11: {
            const uint32_t size = (fvf >> (16 + 2 * (i - 8))) & 3;
            if (size == 1) *format = PLAT_DXGI_FORMAT_R32_FLOAT, *bytes = 4;
            else if (size == 3) *format = kR32G32B32Float, *bytes = 12;
            else *format = PLAT_DXGI_FORMAT_R32G32_FLOAT, *bytes = 8;
            return;
        }
        default: *format = PLAT_DXGI_FORMAT_R32G32B32A32_FLOAT, *bytes = 16; return;
    }
}

plat_d3d_input_layout* layout_for(plat_d3d_device* dev, cache_entry& e) {
    const uint32_t fvf = d3d8_GetCurrentFVF();
    // Only the upper half of the FVF changes a layout, through the texture coordinate sizes
    // input_format reads, so the lower half can carry the input mask. FVF 0x00010102 with mask
    // 0x0101 gives key 0x00010101.
    const uint32_t key = (fvf & 0xFFFF0000u) | e.input_mask;
    for (uint32_t i = 0; i < e.layout_count; ++i)
        if (e.layouts[i].key == key) return e.layouts[i].layout;
    if (e.layout_count == VSH_LAYOUTS_PER_ENTRY) return e.layouts[0].layout;
    plat_d3d_input_layout* layout = nullptr;
    if (e.input_mask) {
        plat_d3d_input_element elements[16];
        uint32_t n = 0, offset = 0;
        // The elements are packed in register order without gaps: inputs 0 and 3 lie at offsets 0
        // and 12. The semantic index is the register number, to match the ATTR names in the
        // generated text.
        for (uint32_t i = 0; i < 16; ++i) {
            if (!(e.input_mask & (1u << i))) continue;
            uint32_t format, bytes;
            input_format(i, fvf, &format, &bytes);
            elements[n++] = {"ATTR", i, format, 0, offset, PLAT_D3D_INPUT_PER_VERTEX, 0};
            offset += bytes;
        }
        const uint32_t rc = dev->create_input_layout(elements, n, e.bytecode.data(), e.bytecode.size(), &layout);
        if (rc || !layout) {
            mk_dbg("D3D8 VSH: CreateInputLayout failed: 0x%08lX\n",
                   static_cast<unsigned long>(rc ? rc : D3D8_E_FAIL));
            if (layout) layout->release();
            layout = nullptr;
        }
    }
    // A null layout is stored as well, so one that could not be created is not tried again on each
    // draw with this key.
    e.layouts[e.layout_count++] = {key, layout};
    return layout;
}

// The cache entry of a program, translated and compiled on a miss; null
// after a logged failure.
cache_entry* entry_for(plat_d3d_device* dev, const slot& s) {
    const size_t size = size_t{s.count} * 16;
    const uint32_t hash = d3d8_vsh_hash(s.words, size);
    for (uint32_t k = 0; k < VSH_CACHE_ENTRIES; ++k) {
        cache_entry& e = g_vsh_cache[(hash + k) % VSH_CACHE_ENTRIES];
        // Insertion takes the first free place on this same walk, so a free place ends the search.
        if (!e.in_use) break;
        // Equal hashes are not enough; the length and the bytes decide.
        if (e.hash == hash && e.program.size() == size && std::memcmp(e.program.data(), s.words, size) == 0)
            return &e;
    }
    std::unique_ptr<vsh_program> program(new vsh_program);
    d3d8_vsh_parse(s.words, s.count, program.get());
    std::unique_ptr<char[]> text(new char[VSH_TEXT_CAPACITY]);
    const int length = d3d8_vsh_generate_hlsl(*program, text.get(), VSH_TEXT_CAPACITY);
    if (length <= 0) {
        mk_dbg("D3D8 VSH: HLSL generation failed\n");
        return nullptr;
    }
    std::vector<uint8_t> code;
    std::string errors;
    const uint32_t rc = mk_D3DCompile(text.get(), static_cast<size_t>(length), "nv2a_vsh", "main", "vs_5_0",
                                      0x8000, &code, &errors);
    // Failing HRESULTs have the top bit set, so other codes count as success, provided that
    // bytecode came back.
    if (rc >= 0x80000000u || code.empty()) {
        mk_dbg("D3D8 VSH: Compile failed: %s\n", errors.empty() ? "unknown" : errors.c_str());
        mk_dbg("--- Generated HLSL ---\n%s\n--- End ---\n", text.get());
        return nullptr;
    }
    cache_entry* place = nullptr;
    for (uint32_t l = 0; l < VSH_CACHE_ENTRIES && !place; ++l) {
        cache_entry& e = g_vsh_cache[(hash + l) % VSH_CACHE_ENTRIES];
        if (!e.in_use) place = &e;
    }
    // With every place taken, the entry at the hash's own position makes way. If its program is
    // drawn again, it is compiled anew.
    if (!place) {
        place = &g_vsh_cache[hash % VSH_CACHE_ENTRIES];
        release_entry(*place);
    }
    cache_entry& e = *place;
    e.hash = hash;
    e.in_use = true;
    uint32_t made = dev->create_vertex_shader(code.data(), code.size(), &e.shader);
    if (made || !e.shader) {
        // A call that reports success but gives no shader is logged with a failure code instead of
        // 0.
        if (!made) made = D3D8_E_FAIL;
        mk_dbg("D3D8 VSH: CreateVertexShader failed: 0x%08lX\n", static_cast<unsigned long>(made));
        if (e.shader) e.shader->release();
        e = cache_entry{};
        return nullptr;
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(s.words);
    e.program.assign(bytes, bytes + size);
    // Kept beyond shader creation because Direct3D checks each input layout against the shader's
    // input signature, and layout_for may create layouts at later draws.
    e.bytecode = std::move(code);
    e.input_mask = program->input_mask;
    e.layout_count = 0;
    mk_dbg("D3D8 VSH: Compiled shader (hash 0x%08X, %d insns, inputs 0x%04X)\n", hash,
           static_cast<int>(program->count), static_cast<unsigned>(program->input_mask));
    return &e;
}

}  // namespace

// 32-bit FNV-1a: each byte is mixed in by xor before the multiplication. Empty input returns the
// start value.
uint32_t d3d8_vsh_hash(const void* bytes, size_t size) {
    const auto* p = static_cast<const uint8_t*>(bytes);
    uint32_t h = 0x811C9DC5u;
    for (size_t i = 0; i < size; ++i) {
        h ^= p[i];
        h *= 0x01000193u;
    }
    return h;
}

// Reads four words per instruction, so `words` must hold 4 * count of them unless a last flag
// comes earlier. Anything beyond VSH_MAX_INSTRUCTIONS is ignored.
void d3d8_vsh_parse(const uint32_t* words, uint32_t count, vsh_program* out) {
    *out = vsh_program{};
    const uint32_t n = count < VSH_MAX_INSTRUCTIONS ? count : VSH_MAX_INSTRUCTIONS;
    for (uint32_t i = 0; i < n; ++i) {
        vsh_instruction& in = out->instructions[out->count++];
        decode(words + 4 * i, &in);
        // Operands count even when the operation does not use them, so a register can be declared
        // and never read. Input 3 sets bit 0x0008.
        for (const vsh_operand* op : {&in.a, &in.b, &in.c, &in.ilu_operand})
            if (op->kind == 1) out->input_mask = static_cast<uint16_t>(out->input_mask | (1u << op->reg));
        // The flagged instruction has already been counted and is part of the program.
        if (in.last) break;
    }
}

// Writes the shader in the order HLSL needs: constants, input and output structures, register
// variables, body, then the copy into the result. Overflow is not checked line by line;
// bounded_text remembers it and the return value reports it.
int d3d8_vsh_generate_hlsl(const vsh_program& p, char* buffer, size_t size) {
    bounded_text t(buffer, size);
    t.add("/* Auto-generated NV2A vertex shader */\n\ncbuffer VSH_Constants : register(b1) {\n    float4 c[%d];\n};\n\n",
          static_cast<int>(VSH_CONSTANTS));
    t.add("struct VS_IN {\n");
    for (uint32_t v = 0; v < 16; ++v)
        if (p.input_mask & (1u << v)) t.add("    float4 v%u : ATTR%u;\n", v, v);
    t.add("};\n\n");
    t.add("struct VS_OUT {\n");
    t.add("    float4 oPos : SV_POSITION;\n");
    t.add("    float4 oD0  : COLOR0;\n");
    t.add("    float4 oD1  : COLOR1;\n");
    for (uint32_t i = 0; i < 4; ++i) t.add("    float4 oT%u  : TEXCOORD%u;\n", i, i);
    t.add("    float  oFog : FOG;\n");
    t.add("    float  oPts : PSIZE;\n");
    t.add("    float4 oB0  : TEXCOORD4;\n");
    t.add("    float4 oB1  : TEXCOORD5;\n");
    t.add("};\n\n");
    t.add("VS_OUT main(VS_IN input) {\n");
    t.add("    /* Temporary registers */\n");
    // Starting from zero gives every component a value, since a program may write only part of a
    // register before reading it whole.
    for (int r = 0; r <= 12; ++r) t.add("    float4 R%d = float4(0,0,0,0);\n", r);
    t.add("    int a0 = 0;\n\n");
    t.add("    /* Input register aliases */\n");
    // Copying the inputs into locals named v0 to v15 lets operand_text use the bare register name.
    for (uint32_t v = 0; v < 16; ++v)
        if (p.input_mask & (1u << v)) t.add("    float4 v%u = input.v%u;\n", v, v);
    t.add("\n");
    t.add("    /* Output registers */\n");
    t.add("    float4 oPos = float4(0,0,0,1);\n");
    t.add("    float4 oD0 = float4(0,0,0,1);\n");
    t.add("    float4 oD1 = float4(0,0,0,1);\n");
    // Fog and point size are float4 here although the result holds one float each, so that a
    // masked write such as .y still compiles; the final copy takes x.
    t.add("    float4 oFog = float4(0,0,0,0);\n");
    t.add("    float4 oPts = float4(0,0,0,0);\n");
    t.add("    float4 oB0 = float4(0,0,0,0);\n");
    t.add("    float4 oB1 = float4(0,0,0,0);\n");
    for (uint32_t i = 0; i < 4; ++i) t.add("    float4 oT%u = float4(0,0,0,0);\n", i);
    t.add("\n");
    t.add("    /* R12 is aliased to oPos */\n");
    // From here on R12 in the body means oPos, so a program can read back the position it wrote.
    // The define has to follow the declaration of R12 above, which it would otherwise turn into a
    // second oPos.
    t.add("    #define R12 oPos\n\n");
    t.add("    /* --- Program body (%d instructions) --- */\n", static_cast<int>(p.count));
    for (uint32_t i = 0; i < p.count && i < VSH_MAX_INSTRUCTIONS; ++i) {
        t.add("\n    /* Instruction %u */\n", i);
        mac_part(t, p.instructions[i]);
        ilu_part(t, p.instructions[i]);
    }
    t.add("\n    #undef R12\n\n");
    t.add("    VS_OUT result;\n");
    t.add("    result.oPos = oPos;\n");
    // Colours are limited to 0..1 only on the way out, so the body works with unclamped values.
    t.add("    result.oD0 = saturate(oD0);\n");
    t.add("    result.oD1 = saturate(oD1);\n");
    t.add("    result.oB0 = saturate(oB0);\n");
    t.add("    result.oB1 = saturate(oB1);\n");
    for (uint32_t i = 0; i < 4; ++i) t.add("    result.oT%u = oT%u;\n", i, i);
    t.add("    result.oFog = oFog.x;\n");
    t.add("    result.oPts = oPts.x;\n");
    t.add("    return result;\n");
    t.add("}\n");
    return t.result();
}

// Needs the device to exist. It first drops everything from an earlier run, so it may be called
// again; handles given out before then no longer name a program. On failure the constant buffer
// stays null.
uint32_t d3d8_vsh_init() {
    for (cache_entry& e : g_vsh_cache) release_entry(e);
    clear_slots();
    std::memset(g_vsh_constants, 0, sizeof g_vsh_constants);
    g_vsh_constants_dirty = 0;
    if (g_vsh_cb) g_vsh_cb->release();
    g_vsh_cb = nullptr;
    plat_d3d_device* dev = d3d8_GetD3D11Device();
    uint32_t rc = D3D8_E_FAIL;
    if (dev) {
        const plat_d3d_buffer_desc d{kConstantBufferBytes, PLAT_D3D_USAGE_DYNAMIC, PLAT_D3D_BIND_CONSTANT_BUFFER,
                                     PLAT_D3D_CPU_ACCESS_WRITE, 0, 0};
        rc = dev->create_buffer(d, nullptr, &g_vsh_cb);
        if (!rc && !g_vsh_cb) rc = D3D8_E_FAIL;
    }
    if (rc) {
        g_vsh_cb = nullptr;
        mk_dbg("D3D8 VSH: Failed to create constant buffer: 0x%08lX\n", static_cast<unsigned long>(rc));
        return rc;
    }
    mk_dbg("D3D8 VSH: Vertex shader translator initialized\n");
    return D3D8_OK;
}

void d3d8_vsh_shutdown() {
    for (cache_entry& e : g_vsh_cache) release_entry(e);
    if (g_vsh_cb) g_vsh_cb->release();
    g_vsh_cb = nullptr;
    clear_slots();
}

// Copies the program, so the caller's array may go afterwards; it must hold four words for each
// instruction kept. Nothing is compiled here: that waits for the first draw with the handle.
uint32_t d3d8_vsh_create_shader(const uint32_t* words, int32_t count, uint32_t* handle_out) {
    if (!words || !handle_out || count < 1) return D3D8_E_INVALIDARG;
    uint32_t n = 0;
    while (n < VSH_SLOTS && g_vsh_slots[n].in_use) ++n;
    if (n == VSH_SLOTS) {
        mk_dbg("D3D8 VSH: No free shader slots\n");
        return D3D8_E_OUTOFMEMORY;
    }
    slot& s = g_vsh_slots[n];
    // Longer programs are cut to the slot's capacity.
    s.count = static_cast<uint32_t>(count) < VSH_MAX_INSTRUCTIONS ? static_cast<uint32_t>(count)
                                                                   : VSH_MAX_INSTRUCTIONS;
    std::memset(s.words, 0, sizeof s.words);
    std::memcpy(s.words, words, size_t{s.count} * 16);
    s.in_use = true;
    ++g_vsh_slot_count;
    *handle_out = VSH_HANDLE_BASE + n;
    mk_dbg("D3D8 VSH: Created shader handle 0x%lX (%d instructions)\n", static_cast<unsigned long>(*handle_out),
           static_cast<int>(s.count));
    return D3D8_OK;
}

uint32_t d3d8_vsh_delete_shader(uint32_t handle) {
    if (handle < VSH_HANDLE_BASE || handle >= VSH_HANDLE_BASE + VSH_SLOTS) return D3D8_E_INVALIDARG;
    slot& s = g_vsh_slots[handle - VSH_HANDLE_BASE];
    // Deleting a handle twice is accepted and lowers the count only once. The compiled shader
    // stays cached under its bytes, so creating the same program again finds it.
    if (s.in_use) {
        s.in_use = false;
        --g_vsh_slot_count;
    }
    return D3D8_OK;
}

void d3d8_vsh_set_constant(int32_t first, const float* data, uint32_t count) {
    if (!data || first < 0) return;
    // The sum is taken in 64 bits so a huge count cannot wrap. With 192 registers, first = 190 and
    // count = 0xFFFFFFFF end at 192 and write two registers; in 32 bits the end would be 189 and
    // nothing would be written.
    const uint64_t end64 = uint64_t{static_cast<uint32_t>(first)} + count;
    const uint32_t end = end64 < VSH_CONSTANTS ? static_cast<uint32_t>(end64) : VSH_CONSTANTS;
    for (uint32_t r = static_cast<uint32_t>(first); r < end; ++r)
        std::memcpy(g_vsh_constants[r], data + 4 * size_t{r - static_cast<uint32_t>(first)}, 16);
    g_vsh_constants_dirty = 0;
}

// Returns 1 once the program is bound for the draw and 0 when the draw must go without it: the
// value is no live handle, or translation failed.
int d3d8_vsh_prepare_draw(uint32_t value) {
    if (value <= 0xFFFF) return 0;
    plat_d3d_device* dev = d3d8_GetD3D11Context();
    if (!dev || value >= VSH_HANDLE_BASE + VSH_SLOTS) return 0;
    const slot& s = g_vsh_slots[value - VSH_HANDLE_BASE];
    if (!s.in_use) return 0;
    cache_entry* e = entry_for(dev, s);
    if (!e) return 0;
    dev->set_vertex_shader(e->shader);
    if (plat_d3d_input_layout* layout = layout_for(dev, *e)) dev->set_input_layout(layout);
    if (g_vsh_constants_dirty == 0) {
        // Discarding gives up the buffer's old contents, so the whole array is copied even if one
        // register changed.
        if (void* bytes = g_vsh_cb ? dev->map_buffer(g_vsh_cb, PLAT_D3D_MAP_WRITE_DISCARD) : nullptr) {
            std::memcpy(bytes, g_vsh_constants, kConstantBufferBytes);
            dev->unmap_buffer(g_vsh_cb);
        }
        g_vsh_constants_dirty = 1;
    }
    // Slot 1 is the register(b1) that the generated text declares for its constants.
    dev->set_vs_constants(1, g_vsh_cb);
    return 1;
}
