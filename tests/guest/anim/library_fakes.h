// The graphics library's matrix product and vector transforms that the
// matrix methods and the node call, as fakes computing in float with every
// result formed before any is stored (so an output may alias an input).
// Made after the fixture's set-up, which clears the overrides.
#pragma once
#include <cmath>
#include <cstdint>
#include <vector>

#include "runtime/vavodo.h"
#include "support/fake_fn.h"

namespace vavodo_test {

class LibraryFakes {
public:
    LibraryFakes() {
        // (out, A, B): out = A x B.
        product_.body([this](const FakeCall& c) {
            float r[16];
            for (uint32_t i = 0; i < 4; i++)
                for (uint32_t j = 0; j < 4; j++) r[4 * i + j] = row_times(c.arg(1) + 16 * i, c.arg(2) + 4 * j, 4);
            store(c.arg(0), r, 16);
            products.push_back(c);
        });
        // (out, v, M): the four components of v x M.
        vector_.body([](const FakeCall& c) {
            float r[4];
            for (uint32_t j = 0; j < 4; j++) r[j] = row_times(c.arg(1), c.arg(2) + 4 * j, 4);
            store(c.arg(0), r, 4);
        });
        // (out, v, M): the direction v x the 3x3 part, three components.
        direction_.body([](const FakeCall& c) {
            float r[3];
            for (uint32_t j = 0; j < 3; j++) r[j] = row_times(c.arg(1), c.arg(2) + 4 * j, 3);
            store(c.arg(0), r, 3);
        });
        // (out, v, M): the point (v, 1) x M, divided by w unless w is 1.
        point_.body([](const FakeCall& c) {
            float r[4];
            for (uint32_t j = 0; j < 4; j++) r[j] = row_times(c.arg(1), c.arg(2) + 4 * j, 3) + rdf(c.arg(2) + 48 + 4 * j);
            for (uint32_t j = 0; j < 3; j++) r[j] = r[3] == 1.0f ? r[j] : r[j] / r[3];
            store(c.arg(0), r, 3);
        });
    }

    std::vector<FakeCall> products;  // the product's calls

private:
    // Sum over k < n of the row's k-th float times the column's k-th (16 bytes apart).
    static float row_times(uint32_t row, uint32_t column, uint32_t n) {
        float s = 0;
        for (uint32_t k = 0; k < n; k++) s += rdf(row + 4 * k) * rdf(column + 16 * k);
        return s;
    }
    static void store(uint32_t out, const float* r, uint32_t n) {
        for (uint32_t k = 0; k < n; k++) wrf(out + 4 * k, r[k]);
        g_eax = out;
    }

    FakeFn product_{0x000FF246, 12}, vector_{0x000FF200, 12}, direction_{0x000FF1BB, 12}, point_{0x000FF13D, 12};
};

// The vector library's difference (this - b into out, four components) and
// length (x, y, z on the x87 stack), computed plainly.
class VectorFakes {
public:
    VectorFakes() {
        difference_.body([](const FakeCall& c) {
            for (uint32_t i = 0; i < 4; i++) wrf(c.arg(0) + 4 * i, rdf(c.ecx + 4 * i) - rdf(c.arg(1) + 4 * i));
            g_eax = c.arg(0);
        });
        length_.body([](const FakeCall& c) {
            double s = 0;
            for (uint32_t i = 0; i < 3; i++) s += double(rdf(c.ecx + 4 * i)) * rdf(c.ecx + 4 * i);
            vavodo_fpush(std::sqrt(s));
        });
    }

private:
    FakeFn difference_{0x0001BC10, 8}, length_{0x0001CC10, 0};
};

}  // namespace vavodo_test
