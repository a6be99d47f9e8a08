// Vertex array set-up before a draw: the sixteen attribute formats and
// addresses for geometry the GPU fetches from vertex buffers, or the formats
// and the copy plan for vertices the library copies into the push buffer.
#include "guest/d3d/vertex_arrays.h"

using namespace d3d;

namespace {

constexpr uint32_t kFlushGroups = 0x3FFFFF8F;
constexpr uint32_t kSendFormats = 0x10, kCopiedFormats = 0x20, kSendAddresses = 0x40;
constexpr uint32_t kArraysSuppressed = 0x40000000;
constexpr uint32_t kAttributeOrder = 0x001D8580;
constexpr uint32_t kComponentCounts = 0x00122EA0, kTypeBytes = 0x00122EA8;
constexpr uint32_t kAbsent = 2;

// The attribute record that feeds hardware slot i, by the order table the
// current vertex shader selects.
struct Attributes {
    uint32_t shader, order;
    uint32_t record(uint32_t i) const { return shader + 0x14 + 16 * rd8(order + i); }
};
Attributes attributes(uint32_t d) {
    const uint32_t shader = rd32(d + kVertexShader);
    return {shader, kAttributeOrder + (rd32(shader + 4) & 0x10)};
}

}  // namespace

// ecx device; (base vertex B): the formats when dirty, the addresses when
// dirty or B changed; eax = device and ecx = the new Put when something was
// written. Pops 4.
void sub_00120370_gen() {
    const uint32_t d = g_ecx, base = vavodo_arg(0);
    const uint32_t f = rd32(kDirtyWord);
    wr32(kDirtyWord, f & ~(kSendFormats | kSendAddresses));
    if (f & kFlushGroups) vavodo_call(sub_001202F0, 0x00120398);
    if ((f & kArraysSuppressed) || ((f & kSendAddresses) == 0 && base == rd32(d + kVertexBase))) {
        vavodo_ret(4);
        return;
    }
    wr32(d + kVertexBase, base);
    uint32_t put = rd32(d + kPut);
    if (put >= rd32(d + kLimit)) {
        vavodo_call(sub_0011ABA0, 0x001203DF);
        put = g_eax;
    }
    const Attributes a = attributes(d);
    PushWords w(put);
    if (f & kSendFormats) {
        w(0x00401760);
        for (uint32_t i = 0; i < 16; i++) {
            const uint32_t r = a.record(i);
            w((rd32(stream_entry(rd32(r)) + kStreamStride) << 8) + rd32(r + 8));
        }
    }
    for (uint32_t i = 0; i < 16; i++) {
        const uint32_t r = a.record(i);
        const uint32_t s = stream_entry(rd32(r));
        const uint32_t buffer = rd32(s + kStreamBuffer);
        if (rd32(r + 8) == kAbsent || buffer == 0) continue;
        uint32_t address = rd32(buffer + 4) + rd32(r + 4) + rd32(s + kStreamOffset);
        if (base != 0) address += base * rd32(s + kStreamStride);
        w(0x00041720 + 4 * i)(address);
    }
    w.store();
    g_eax = d;
    g_ecx = w.at();
    vavodo_ret(4);
}

// ecx device: the formats of copied vertices and the copy plan the
// user-memory draw walks, when they are dirty. Pops nothing.
void sub_00120510() {
    const uint32_t d = g_ecx;
    if (rd32(kDirtyWord) & kFlushGroups) vavodo_call(sub_001202F0, 0x00120511);
    const uint32_t f = rd32(kDirtyWord);
    if ((f & kCopiedFormats) == 0) {
        vavodo_ret();
        return;
    }
    // The next vertex-buffer draw must send its own formats and addresses again.
    wr32(kDirtyWord, (f & ~0x70u) | kSendFormats | kSendAddresses);
    PushWords w = PushWords::checked(0x00120512);
    const Attributes a = attributes(d);
    w(0x00401760);
    for (uint32_t i = 0; i < 16; i++) w(rd32(a.record(i) + 8));
    uint32_t total = 0, runs = 0, first = 0, end = 0;
    for (uint32_t i = 0; i < 16; i++) {
        const uint32_t r = a.record(i);
        const uint32_t t = rd32(r + 8);
        if (t == kAbsent) continue;
        const uint32_t u = (rd8(kComponentCounts + ((t >> 4) & 0xF)) * rd8(kTypeBytes + (t & 0xF)) + 3) >> 2;
        const uint32_t o = rd32(r + 4);
        if (runs == 0) {
            first = o;
            wr32(d + kCopyRuns + 4, u);
            runs = 1;
        } else if (o == end) {
            const uint32_t length = d + kCopyRuns + 8 * (runs - 1) + 4;
            wr32(length, rd32(length) + u);
        } else {
            wr32(d + kCopyRuns + 8 * runs, o - end);
            wr32(d + kCopyRuns + 8 * runs + 4, u);
            runs++;
        }
        total += u;
        end = o + 4 * u;
    }
    wr32(d + kCopyDwords, total);
    wr32(d + kCopyRunCount, runs);
    wr32(d + kCopyFirstOffset, first);
    wr32(d + kCopyRuns, first - end);
    w.store();
    vavodo_ret();
}
