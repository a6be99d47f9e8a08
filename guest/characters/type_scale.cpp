// Table operation +0xAC of a character: the entity's type set-up, then a
// random model scale from the type record and the model extent it scales.
#include "guest/characters/character.h"
#include "runtime/vavodo.h"
#include "runtime/x87.h"

namespace {

constexpr uint32_t kScaleRange = 0x144;   // f32 in the type record
constexpr uint32_t kExtent = 0x9C;        // f32 in the type record
constexpr uint32_t kModelExtent = 0x2AC;  // f32 in the character
constexpr uint32_t kC1 = 0x0018AC34, kC2 = 0x0018AC38;

}  // namespace

// ecx character; (word): pops 4. A type id without a record in table B
// leaves the scale and the extent as they were (logged).
void sub_00086B30_gen() {
    const uint32_t c = g_ecx, a = vavodo_arg(0);
    vavodo_call_args(sub_0008C850, 0x00086B31, {a});
    const uint32_t body = rd32(c + character::kBody);
    const int32_t type = static_cast<int32_t>(rd32(c + character::kTypeId));
    if (body != 0 && type != -1) {
        vavodo_call_cdecl(sub_0006CAB0, 0x00086B32, {static_cast<uint32_t>(type)});
        const uint32_t record = g_eax;
        if (record == 0) {
            VAVODO_LOG_ONCE("[CHARACTER] no record for type %d\n", type);
            vavodo_ret(4);
            return;
        }
        vavodo_call(sub_000F8980, 0x00086B33);
        const double r = vavodo_fpop();
        const double range = rdf(record + kScaleRange);
        const double scale = range * r - rdf(kC1) * range + rdf(kC2);
        g_ecx = body;
        vavodo_call_args(sub_00026690, 0x00086B34, {vavodo_bits(vavodo_f32(scale))});
        wrf(c + kModelExtent, rdf(record + kExtent));
        g_ecx = body;
        vavodo_call(sub_00026680, 0x00086B35);
        wrf(c + kModelExtent, vavodo_f32(rdf(c + kModelExtent) * vavodo_fpop()));
    }
    vavodo_ret(4);
}
