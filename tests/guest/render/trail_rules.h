// The trail pass's interpolation rules as a test plants them: for n = 2 to
// 4 points, the n nodes given and the weights numerator / (the product of
// the node differences), so that the pass's interpolant through n points is
// numerator x One x the Lagrange one.
#pragma once
#include <cstdint>
#include <vector>

#include "guest/render/trails.h"
#include "runtime/vavodo.h"

namespace vavodo_test {

// nodes[n - 2]: the nodes of the n-point rule.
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

}  // namespace vavodo_test
