// What the trail tests plant alike: the pass's interpolation rules and the
// entities the feeders take their edges from.
#pragma once
#include <cstdint>
#include <vector>

#include "guest/render/trails.h"
#include "runtime/vavodo.h"

namespace vavodo_test {

// For n = 2 to 4 points, the nodes nodes[n - 2] and the weights numerator /
// (the product of the node differences), so that the pass's interpolant
// through n points is numerator x One x the Lagrange one.
inline void plant_trail_rules(const std::vector<std::vector<float>>& nodes, double numerator) {
    for (uint32_t n = 2; n <= 4; n++) {
        const auto& x = nodes[n - 2];
        for (uint32_t k = 0; k < n; k++) {
            double product = 1.0;
            for (uint32_t m = 0; m < n; m++)
                if (m != k) product *= x[k] - x[m];
            wrf(render::kLagrangeNodes + 16 * n + 4 * k, x[k]);
            wrf(render::kLagrangeWeights + 16 * n + 4 * k, static_cast<float>(numerator / product));
        }
    }
}

// A trail owner at `entity` with the key `id`, held by `holder` of the
// given type, without a DataTable G record.
inline void plant_trail_owner(uint32_t entity, uint32_t holder, uint32_t id, int32_t holder_type) {
    wr32(holder + game_object::kKindCode, static_cast<uint32_t>(holder_type));
    wr32(entity + game_object::kHolder, holder);
    wr32(entity + game_object::kId, id);
    wr32(entity + render::TrailOwner::kStyleId, 0xFFFFFFFF);
}

// The owner's world matrix: its axes x, y, z along world x, z, y, placed at
// (x, y, z).
inline void place_trail_owner(uint32_t entity, float x, float y, float z) {
    const float m[16] = {1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, x, y, z, 1};
    for (uint32_t k = 0; k < 16; k++) wrf(entity + game_object::kMatrix + 4 * k, m[k]);
}

}  // namespace vavodo_test
