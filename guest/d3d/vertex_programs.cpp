// Vertex-program words into the push buffer: the program window of method
// 0xB00 takes at most 32 words a block.
#include "guest/d3d/push_words.h"

using namespace d3d;

// (destination, source, count): eax = the address after the last word;
// pops 12. A count of 0 writes the lone header.
void sub_001165F0() {
    const uint32_t destination = vavodo_arg(0);
    uint32_t source = vavodo_arg(1), count = vavodo_arg(2);
    PushWords w(destination);
    for (;;) {
        const uint32_t h = count < 32 ? count : 32;
        w((h << 18) | 0xB00);
        for (uint32_t k = 0; k < h; k++, source += 4) w(rd32(source));
        const uint32_t before = count;
        count -= h;
        if (h == before) break;
    }
    g_eax = w.at();
    vavodo_ret(12);
}

namespace {

constexpr uint32_t kFvfShaderObject = 0x00124800;
constexpr uint32_t kCoordinateSizes = 0x00123110;
constexpr uint32_t kBytesPerComponent = 0x00122EA8, kComponentBytes = 0x00122EA0;
constexpr uint32_t kShadowConstants = 0xC58, kShadowProgram = 0x1858;
constexpr uint32_t kShaderHandle = 0x384, kProgramStart = 0x388;
constexpr uint32_t kShadowOff = 0x10;
// Beyond four sets the records would run into the command block and the
// device record behind the static record; the hardware has four stages.
constexpr uint32_t kMaxCoordinateSets = 4;

// VertexShaderObject fields.
enum : uint32_t {
    kRefCount = 0,
    kFlags = 4,
    kInstructions = 8,
    kBlockLength = 12,
    kCoordinateSizeWord = 16,
    kAttributes = 20,
    kCommandBlock = 276,
    kRecordHead = 280,
};
enum : uint32_t { kAttrStream = 0, kAttrOffset = 4, kAttrFormat = 8, kAttrKind = 12, kAttrSource = 13 };
constexpr uint32_t kAbsent = 2;

uint32_t attribute(uint32_t record, uint32_t r) { return record + kAttributes + 16 * r; }
void set_attribute(uint32_t record, uint32_t r, uint32_t offset, uint32_t format) {
    wr32(attribute(record, r) + kAttrOffset, offset);
    wr32(attribute(record, r) + kAttrFormat, format);
}
void or_word(uint32_t address, uint32_t bits) { wr32(address, rd32(address) | bits); }
void mark_all_absent(uint32_t record) {
    for (uint32_t r = 0; r < 16; r++) wr32(attribute(record, r) + kAttrFormat, kAbsent);
}

bool constant_load(uint32_t t) { return t >= 0x80000000 && t <= 0x9FFFFFFF; }

// ecx = device, edx = the write position: the viewport and clip methods,
// whose end is the new Put.
void send_viewport(uint32_t d, uint32_t at, uint32_t return_address) {
    g_ecx = d;
    g_edx = at;
    vavodo_call(sub_001156F0, return_address);
    wr32(d + kPut, g_eax);
}

}  // namespace

// (record, A): the device's shadow of program memory (from slot A) and of
// the constants a command block loads; pops 8.
void sub_00116540() {
    const uint32_t record = vavodo_arg(0), a = vavodo_arg(1), d = device();
    uint32_t program = d + kShadowProgram + 16 * a, constants = a;
    uint32_t at = record + kCommandBlock;
    do {
        const uint32_t m = rd32(at), h = m >> 18;
        if (h == 1) {
            constants = d + kShadowConstants + 16 * rd32(at + 4);
        } else if ((m & 0xFFFF) == 0x0B00) {
            for (uint32_t k = 0; k < h; k++, program += 4) wr32(program, rd32(at + 4 + 4 * k));
        } else {
            for (uint32_t k = 0; k < h; k++, constants += 4) wr32(constants, rd32(at + 4 + 4 * k));
        }
        at += 4 + 4 * h;
    } while (rd32(at) != 0);
    vavodo_ret(8);
}

// (record, declaration, fixed-function flag): the attribute layout of a
// declaration; eax = the token that ended it; pops 12.
void sub_00116660() {
    const uint32_t record = vavodo_arg(0), fixed_function = vavodo_arg(2);
    uint32_t at = vavodo_arg(1), stream = 0, offset = 0, t;
    for (;; at += 4) {
        t = rd32(at);
        if (constant_load(t)) {
            at += 16 * ((t >> 25) & 0xF);
            continue;
        }
        if (t >= 0xA0000000) break;
        if (t < 0x20000000) continue;
        if (t < 0x40000000) {
            stream = t & 0xF;
            offset = 0;
            continue;
        }
        const uint32_t r = t & 0x1F, e = attribute(record, r);
        if (t >= 0x60000000) {
            wr32(e + kAttrStream, 0);
            wr32(e + kAttrOffset, 0);
            wr32(e + kAttrFormat, kAbsent);
            wr8(e + kAttrSource, static_cast<uint8_t>((t >> 20) & 0xF));
            wr8(e + kAttrKind, (t & 0x10000000) ? 2 : 1);
        } else if (t & 0x10000000) {
            const uint32_t skip = (t >> 16) & 0xF;
            offset += (t & 0x04000000) ? skip : 4 * skip;
        } else {
            const uint32_t type = (t >> 16) & 0xFF;
            wr32(e + kAttrStream, stream);
            wr32(e + kAttrOffset, offset);
            wr32(e + kAttrFormat, type);
            wr8(e + kAttrKind, 0);
            if (fixed_function != 0) {
                if (r >= 9 && r <= 12) {
                    const uint32_t c = (type >> 4) == 7 ? 4 : type == 0x16 ? 3 : type >> 4;
                    or_word(record + kCoordinateSizeWord, c << (8 * (r - 9)));
                }
                if (r == 3) or_word(record + kFlags, 0x400);
                if (r == 4) or_word(record + kFlags, 0x800);
                if (r == 7) or_word(record + kFlags, 0x1000);
                if (r == 8) or_word(record + kFlags, 0x2000);
            }
            offset += rd8(kBytesPerComponent + (type & 0xF)) * rd8(kComponentBytes + (type >> 4));
        }
    }
    g_eax = t;
    vavodo_ret(12);
}

// (declaration, W): the constant loads of a declaration, written at W
// unless W is 0; eax = the dwords they take, ecx = 0xFFFFFFFF; pops 8.
void sub_00116800() {
    uint32_t at = vavodo_arg(0), out = vavodo_arg(1), count = 0, last = 0xDEADBEEF;
    for (uint32_t t; (t = rd32(at)) != 0xFFFFFFFF;) {
        at += 4;
        if (!constant_load(t)) continue;
        uint32_t g = (t >> 25) & 0xF;
        const uint32_t r = t & 0xFF;
        if (r != last + 1) {
            if (out != 0) {
                PushWords w(out);
                w(0x00041EA4)(r);
                out = w.at();
            }
            count += 2;
        }
        last = r;
        while (g > 0) {
            const uint32_t h = g < 8 ? g : 8;
            if (out != 0) {
                PushWords w(out);
                w((h << 20) | 0xB80);
                for (uint32_t k = 0; k < 4 * h; k++) w(rd32(at + 4 * k));
                out = w.at();
            }
            at += 16 * h;
            count += 4 * h + 1;
            g -= h;
        }
    }
    g_eax = count;
    g_ecx = 0xFFFFFFFF;
    vavodo_ret(8);
}

// (record, code): the record of a fixed-function vertex format; eax =
// record, edx = the vertex size in bytes; pops 8.
void sub_00116400() {
    const uint32_t record = vavodo_arg(0), v = vavodo_arg(1);
    wr32(record + kFlags, 0);
    wr32(record + kCoordinateSizeWord, 0);
    mark_all_absent(record);
    uint32_t o = 0;
    const uint32_t p = v & 0xE;
    if (p == 4) {
        set_attribute(record, 0, 0, 0x42);
        or_word(record + kFlags, 2);
        o = 16;
    } else if (p != 0) {
        set_attribute(record, 0, 0, 0x32);
        if (p > 5) {
            set_attribute(record, 1, 12, 16 * (p >> 1) - 30);
            o = 4 * (p >> 1) + 4;
        } else {
            o = 12;
        }
    }
    if (v & 0x10) {
        set_attribute(record, 2, o, 0x32);
        o += 12;
    }
    if (v & 0x40) {
        set_attribute(record, 3, o, 0x40);
        or_word(record + kFlags, 0x400);
        o += 4;
    }
    if (v & 0x80) {
        set_attribute(record, 4, o, 0x40);
        or_word(record + kFlags, 0x800);
        o += 4;
    }
    uint32_t sets = (v >> 8) & 0xF;
    if (sets > kMaxCoordinateSets) {
        VAVODO_LOG_ONCE("[D3D] vertex format 0x%X asks %u texture-coordinate sets; only 4 are set up\n", v, sets);
        sets = kMaxCoordinateSets;
    }
    for (uint32_t k = 0; k < sets; k++) {
        const uint32_t c = rd32(kCoordinateSizes + 4 * ((v >> (16 + 2 * k)) & 3));
        set_attribute(record, 9 + k, o, 16 * c + 2);
        or_word(record + kCoordinateSizeWord, c << ((8 * k) & 31));
        o += 4 * c;
    }
    g_eax = record;
    g_edx = o;
    vavodo_ret(8);
}

// (D, F, H, usage): a vertex shader from a declaration and/or a program;
// eax = 0 or out of memory; pops 16.
void sub_00116900() {
    const uint32_t declaration = vavodo_arg(0), function = vavodo_arg(1), handle_out = vavodo_arg(2),
                   usage = vavodo_arg(3);
    uint32_t kind = 0, n = 0, program_bytes = 0, loads = 0;
    if (function != 0) {
        kind = rd16(function);
        n = rd16(function + 2);
        program_bytes = 16 * n + 4 * ((n + 7) / 8);
    }
    if (declaration != 0) {
        vavodo_call_args(sub_00116800, 0x00116901, {declaration, 0});
        loads = g_eax;
    }
    const uint32_t block_bytes = program_bytes + 4 * loads;
    vavodo_call_args(sub_000FDDE6, 0x00116902, {0, kRecordHead + block_bytes});
    const uint32_t record = g_eax;
    if (record == 0) {
        g_eax = kOutOfMemory;
        vavodo_ret(16);
        return;
    }
    vavodo_fill(record, 0, kRecordHead);
    wr32(record + kRefCount, 1);
    wr32(record + kFlags, usage);
    mark_all_absent(record);
    if (declaration != 0) vavodo_call_args(sub_00116660, 0x00116903, {record, declaration, function == 0 ? 1u : 0u});
    uint32_t written = 0;
    if (function != 0) {
        uint32_t flags = rd32(record + kFlags) | 0x10;
        if (kind != 0x2078) flags |= 0x01;
        if (kind == 0x7378) flags |= 0x08;
        wr32(record + kFlags, flags);
        wr32(record + kInstructions, n);
        vavodo_call_args(sub_001165F0, 0x00116904, {record + kCommandBlock, function + 4, 4 * n});
        written = (g_eax - (record + kCommandBlock)) / 4;
    }
    if (declaration != 0) vavodo_call_args(sub_00116800, 0x00116905, {declaration, record + kCommandBlock + 4 * written});
    wr32(record + kBlockLength, block_bytes / 4);
    wr32(record + kCommandBlock + block_bytes, 0);
    wr32(handle_out, record | 1);
    g_eax = 0;
    vavodo_ret(16);
}

// (h, A): load the program of handle h at program address A; pops 8.
void sub_00116D00() {
    const uint32_t record = vavodo_arg(0) - 1, a = vavodo_arg(1), d = device();
    if ((rd32(d + kStateFlags) & kShadowOff) == 0) vavodo_call_args(sub_00116540, 0x00116D01, {record, a});
    const uint32_t length = rd32(record + kBlockLength);
    g_ecx = d;
    vavodo_call_args(sub_0011ABB0, 0x00116D02, {length + 2});
    PushWords w(g_eax);
    w(0x00041E9C)(a);
    for (uint32_t k = 0; k < length; k++) w(rd32(record + kCommandBlock + 4 * k));
    w.store();
    vavodo_ret(8);
}

// (h, A): select handle h (0 keeps the current one) and start at A; pops 8.
void sub_00116D60() {
    const uint32_t h = vavodo_arg(0), a = vavodo_arg(1), d = device();
    if (h != 0) {
        wr32(d + kShaderHandle, h);
        wr32(d + kVertexShader, h - 1);
        raise_dirty(0x1070);
        PushWords w = PushWords::checked(0x00116D61);
        w(0x00081E94)(6)(rd32(h - 1 + kFlags) & 1);
        send_viewport(d, w.at(), 0x00116D62);
    }
    PushWords w = PushWords::checked(0x00116D63);
    w(0x00041EA0)(a).store();
    wr32(d + kProgramStart, a);
    vavodo_ret(8);
}

// (S, c): a raw program of c words loaded at program address 0; pops 8.
void sub_00116EE0() {
    const uint32_t source = vavodo_arg(0), count = vavodo_arg(1);
    PushWords w = PushWords::checked(0x00116EE1);
    w(0x00041E9C)(0);
    vavodo_call_args(sub_001165F0, 0x00116EE2, {w.at(), source, count});
    wr32(device() + kPut, g_eax);
    vavodo_ret(8);
}

// (h): set the vertex shader: a program record (odd handle) or the static
// record filled from a vertex-format code; pops 4.
void sub_00117020() {
    const uint32_t h = vavodo_arg(0), d = device();
    const uint32_t current = rd32(d + kVertexShader);
    const uint32_t old_flags = rd32(current + kFlags), old_sizes = rd32(current + kCoordinateSizeWord);
    uint32_t record = h - 1;
    if ((h & 1) == 0) {
        vavodo_call_args(sub_00116400, 0x00117021, {kFvfShaderObject, h});
        record = kFvfShaderObject;
    }
    uint32_t dirty = 0x70;
    if (rd32(record + kCoordinateSizeWord) != old_sizes) dirty |= 0x400;
    if (rd32(record + kFlags) != old_flags) dirty |= 0x1600;
    raise_dirty(dirty);
    wr32(d + kVertexShader, record);
    wr32(d + kShaderHandle, h);
    const uint32_t flags = rd32(record + kFlags);
    if (flags & 0x10) {
        vavodo_call_args(sub_00116D00, 0x00117022, {h, 0});
        vavodo_call_args(sub_00116D60, 0x00117023, {h, 0});
        vavodo_ret(4);
        return;
    }
    wr32(d + kProgramStart, 0);
    PushWords w = PushWords::checked(0x00117024);
    static const struct {
        uint32_t flag, header, value;
    } kDefaults[] = {{0x400, 0x0004194C, 0xFFFFFFFF},
                     {0x800, 0x00041950, 0},
                     {0x1000, 0x0004195C, 0xFFFFFFFF},
                     {0x2000, 0x00041960, 0}};
    for (const auto& a : kDefaults)
        if ((flags & a.flag) == 0) w(a.header)(a.value);
    if (flags & 0x02) {
        w(0x00041EA0)(0)(0x00081E94)(6)(0);
        send_viewport(d, w.at(), 0x00117025);
        g_ecx = d;
        vavodo_call(sub_00116F20, 0x00117026);
    } else {
        w(0x00041E94)(4);
        send_viewport(d, w.at(), 0x00117027);
    }
    vavodo_ret(4);
}
