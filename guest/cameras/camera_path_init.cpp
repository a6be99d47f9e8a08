// Empty camera paths and rail corners: every control point and corner
// (0, 0, 0, 1), no points, and the length table reset.
#include "guest/cameras/camera.h"
#include "guest/cameras/camera_steps.h"
#include "runtime/vavodo.h"

using namespace cameras;

namespace {

void unit_points(uint32_t at, uint32_t count) {
    for (uint32_t i = 0; i < count; i++) unit_point(at + 16 * i);
}

void init_path(uint32_t return_address) {
    const uint32_t path = g_ecx;
    unit_points(path + CameraPath::kPoints, CameraPath::kMaxPoints);
    wr32(path + CameraPath::kCount, 0);
    g_ecx = path + CameraPath::kTable;
    vavodo_call(sub_0005FFA0, return_address);
    vavodo_ret();
}

}  // namespace

// Reset the length table: ecx the table.
void sub_0005FFA0() {
    const uint32_t table = g_ecx;
    wr32(table + PathTable::kCount, 0);
    wr32(table + PathTable::kPointsAt, 0);
    wr32(table + PathTable::kSamples, 0);
    wr32(table + PathTable::kTotal, 0);
    for (uint32_t j = 0; j < CameraPath::kMaxPoints; j++) {
        wr32(table + PathTable::kLengths + 4 * j, 0);
        wr32(table + PathTable::kStarts + 4 * j, 0x3F800000);  // 1.0
    }
    vavodo_ret();
}

// Initialise a path: ecx the path (two identical copies in the image).
void sub_000613D0() { init_path(0x000613D1); }
void sub_00061280() { init_path(0x00061281); }

// Rail corners: ecx four vectors.
void sub_00061460() {
    unit_points(g_ecx, 4);
    vavodo_ret();
}
