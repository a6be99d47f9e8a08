// The listener's frame for 3D sound: the right vector and the five speakers
// rotated into the listener's frame (inside the manager), the per-voice 3D
// source record tied to it, the call into the image's 3D source
// calculation, and a vector length the 3D code pushes on the x87 stack.
#include <cmath>
#include <cstring>

#include "runtime/vavodo.h"

namespace {

// SpeakerGeometry fields.
const uint32_t kMatrix = 0, kListener = 4, kRight = 8, kSpeakers = 20;
const uint32_t kSpeakerCount = 5, kSpeakerBytes = 20, kMatrixBytes = 64;
// The listener block: front and top orientation vectors.
const uint32_t kFront = 28, kTop = 40;
// Image data: the initial right vector and speaker entries, the reference
// vector of the angle, the mode word, the 3D source calculation's address.
const uint32_t kInitialRight = 0x00133B38, kInitialSpeakers = 0x00133B50, kReference = 0x00133B44;
const uint32_t kModeWord = 0x00134118, kSourceCalculation = 0x00134110;
const uint32_t kListenerOrientationDirty = 0x400;
// Voice3DSource: the two image copies, the words cleared before each
// calculation, and the three links.
const uint32_t kSourceHeader = 0x00133BB4, kSourceHeaderBytes = 28, kSourceBody = 0x00133BD0,
               kSourceBodyBytes = 176;
const uint32_t kSourceGeometry = 208, kSourceFlags = 212, kSourceParams = 216;

void copy(uint32_t to, uint32_t from, uint32_t bytes) {
    std::memmove(vavodo_host(to), vavodo_host(from), bytes);
}

}  // namespace

// Set up; ecx = the record, (listener block). eax = the record.
void sub_0012BD84() {
    const uint32_t record = g_ecx, listener = vavodo_arg(0);
    wr32(record + kListener, listener);
    copy(record + kRight, kInitialRight, 12);
    copy(record + kSpeakers, kInitialSpeakers, kSpeakerCount * kSpeakerBytes);
    vavodo_call_args(sub_0012BADB, 0x0012BD85, {kMatrixBytes, 16, 4, 1});
    wr32(record + kMatrix, g_eax);  // kept even when the allocation failed
    g_eax = record;
    vavodo_ret(4);
}

// Free the matrix block; ecx = the record.
void sub_0012BDBF() {
    const uint32_t record = g_ecx;
    if (const uint32_t block = rd32(record + kMatrix)) {
        vavodo_call_args(sub_0012BB2A, 0x0012BDC0, {block});
        wr32(record + kMatrix, 0);
    }
    vavodo_ret();
}

// Refresh after a listener change; ecx = the record, (listener dirty flags).
// Only an orientation change does anything. Mode 2 keeps the right vector;
// modes 2 and above rotate the speakers, always from their initial places.
void sub_0012BDD3() {
    const uint32_t record = g_ecx, flags = vavodo_arg(0);
    if ((flags & kListenerOrientationDirty) == 0) return vavodo_ret(4);
    const uint32_t listener = rd32(record + kListener), front = listener + kFront, top = listener + kTop;
    const uint32_t mode = rd32(kModeWord);
    if (mode != 2) {
        const double fx = rdf(front), fy = rdf(front + 4), fz = rdf(front + 8);
        const double tx = rdf(top), ty = rdf(top + 4), tz = rdf(top + 8);
        wrf(record + kRight, vavodo_f32(ty * fz - tz * fy));
        wrf(record + kRight + 4, vavodo_f32(tz * fx - tx * fz));
        wrf(record + kRight + 8, vavodo_f32(tx * fy - ty * fx));
    }
    if (mode < 2) return vavodo_ret(4);

    const uint32_t mark = g_esp, v = vavodo_locals(12, 4);
    g_ecx = mode;
    vavodo_call_args(sub_0012CF7D, 0x0012BDD4, {v, front});
    vavodo_fpop();  // the length it pushes is not used here
    const double dot = static_cast<double>(rdf(v)) * rdf(kReference) +
                       static_cast<double>(rdf(v + 4)) * rdf(kReference + 4) +
                       static_cast<double>(rdf(v + 8)) * rdf(kReference + 8);
    vavodo_locals_release(mark);
    vavodo_fpush(dot);
    vavodo_call(sub_000FF834, 0x0012BDD5);
    const float angle = vavodo_f32(vavodo_fpop());
    const uint32_t matrix = rd32(record + kMatrix);
    vavodo_call_args(sub_0012D037, 0x0012BDD6, {matrix, top, vavodo_bits(angle)});

    for (uint32_t i = 0; i < kSpeakerCount; i++) {
        const uint32_t initial = kInitialSpeakers + kSpeakerBytes * i, entry = record + kSpeakers + kSpeakerBytes * i;
        const double x = rdf(initial), y = rdf(initial + 4), z = rdf(initial + 8);
        for (uint32_t c = 0; c < 4; c++) {
            const double m0 = rdf(matrix + 4 * c), m1 = rdf(matrix + 16 + 4 * c), m2 = rdf(matrix + 32 + 4 * c),
                         m3 = rdf(matrix + 48 + 4 * c);
            wrf(entry + 4 * c, vavodo_f32(x * m0 + y * m1 + z * m2 + m3));
        }
    }
    vavodo_ret(4);
}

// Vector length (vector): pushes sqrt(x² + y² + z²); eax = the vector.
void sub_0012BD5D() {
    const uint32_t vector = vavodo_arg(0);
    const double x = rdf(vector), y = rdf(vector + 4), z = rdf(vector + 8);
    vavodo_fpush(std::sqrt(x * x + y * y + z * z));
    g_eax = vector;
    vavodo_ret(4);
}

// Voice3DSource constructor; ecx = 220 bytes, (geometry, settings flags
// address, 3D parameters). eax = the record.
void sub_0012BEB0() {
    const uint32_t record = g_ecx;
    wr32(record + kSourceGeometry, vavodo_arg(0));
    wr32(record + kSourceFlags, vavodo_arg(1));
    wr32(record + kSourceParams, vavodo_arg(2));
    copy(record, kSourceHeader, kSourceHeaderBytes);
    copy(record + kSourceHeaderBytes, kSourceBody, kSourceBodyBytes);
    g_eax = record;
    vavodo_ret(12);
}

// The 3D source calculation; ecx = the record, (3D dirty flags). The image
// names the routine at 0x00134110; eax is its result.
void sub_0012BEF0() {
    const uint32_t record = g_ecx, flags = vavodo_arg(0);
    wr32(record + 28, 0);
    wr32(record + 36, 0);
    const uint32_t target = rd32(kSourceCalculation);
    if (vavodo_resolve(target) == nullptr)
        VAVODO_LOG_ONCE("[DSOUND] the 3D source calculation at 0x%08X has no translation: 3D levels stay unset\n",
                        target);
    const uint32_t after = g_esp;
    vavodo_push32(record);
    vavodo_push32(flags);
    vavodo_icall(target, 0x0012BEF1);
    g_esp = after;
    vavodo_ret(4);
}
