// The four-point body the prop-hit pool steps: its rest shape, edges and
// cleared state, and its placement at a world position.
#include "runtime/vavodo.h"

namespace {

constexpr uint32_t kEdges = 0x00, kPoints = 0x30, kPrevious = 0x70, kStates = 0xB0;
constexpr uint32_t kPlaced = 0xF0, kPlacedCopy = 0x100;
constexpr uint32_t kByte110 = 0x110, kByte111 = 0x111, kFloat118 = 0x118, kWord11C = 0x11C, kFloat120 = 0x120;
constexpr uint32_t kScale = 0x0017BD98;  // image data: the body's size

void rest_states(uint32_t body) {
    for (uint32_t k = 0; k < 4; k++) {
        const uint32_t v = body + kStates + 16 * k;
        wrf(v + 0, 0.0f);
        wrf(v + 4, 0.0f);
        wrf(v + 8, 0.0f);
        wrf(v + 12, 1.0f);
    }
}

}  // namespace

// ecx body: the scaled rest shape, the six edges, states at rest; eax 0.
void sub_000DBC80() {
    const uint32_t body = g_ecx;
    const float h = 0.559017f;
    const float shape[4][4] = {{0.0f, h, -h, 1.0f}, {0.5f, -h, -h, 1.0f}, {-0.5f, -h, -h, 1.0f}, {0.0f, 0.0f, h, 1.0f}};
    for (uint32_t k = 0; k < 4; k++)
        for (uint32_t c = 0; c < 4; c++) wrf(body + kPoints + 16 * k + 4 * c, shape[k][c]);
    for (uint32_t i = 0; i < 16; i++) {
        const uint32_t a = body + kPoints + 4 * i;
        wrf(a, rdf(a) * rdf(kScale));
    }
    const uint32_t edges[12] = {0, 1, 1, 2, 2, 0, 0, 3, 1, 3, 2, 3};
    for (uint32_t i = 0; i < 12; i++) wr32(body + kEdges + 4 * i, edges[i]);
    rest_states(body);
    wr8(body + kByte110, 0);
    wr8(body + kByte111, 0);
    wrf(body + kFloat120, 0.0f);
    wrf(body + kFloat118, 0.0f);
    g_eax = 0;
    vavodo_ret();
}

// ecx body; (address of a position): the body moved there and at rest; eax 0.
void sub_000DBE40() {
    const uint32_t body = g_ecx, p = vavodo_arg(0);
    for (uint32_t c = 0; c < 4; c++) {
        wr32(body + kPlaced + 4 * c, rd32(p + 4 * c));
        wr32(body + kPlacedCopy + 4 * c, rd32(p + 4 * c));
    }
    for (uint32_t k = 0; k < 4; k++) {
        for (uint32_t c = 0; c < 4; c++) {
            const uint32_t a = body + kPoints + 16 * k + 4 * c;
            wrf(a, rdf(a) + rdf(p + 4 * c));
            wr32(body + kPrevious + 16 * k + 4 * c, rd32(a));
        }
    }
    rest_states(body);
    wr32(body + kWord11C, 0);
    g_eax = 0;
    vavodo_ret(4);
}
