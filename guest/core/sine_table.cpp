// The sine table's fill, shared by the game start-up and the table routine.
#include "guest/core/sine_table.h"

#include "runtime/vavodo.h"

namespace {

const uint32_t kTable = 0x8D2978, kPairs = 512, kBuilt = 0x8D397A;
// Image constants: the first angle and the two factors of the step.
const uint32_t kFirstAngle = 0x18AC58, kStepA = 0x184BA0, kStepB = 0x184BA8;

}  // namespace

namespace core {

void fill_sine_table() {
    double angle = static_cast<double>(rdf(kFirstAngle));
    const double step = static_cast<double>(rdf(kStepA)) * static_cast<double>(rdf(kStepB));
    for (uint32_t k = 0; k < kPairs; k++) {
        wrf(kTable + 8 * k, vavodo_f32(rc_sin(angle)));
        wrf(kTable + 8 * k + 4, vavodo_f32(rc_cos(angle)));
        angle += step;
    }
    wr8(kBuilt, 1);
}

}  // namespace core
