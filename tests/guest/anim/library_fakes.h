// The graphics library's matrix product and vector transforms that the
// matrix methods and the node call, as fakes computing in float with every
// result formed before any is stored (so an output may alias an input).
// Made after the fixture's set-up, which clears the overrides.
#pragma once
#include <cmath>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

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

// The drawing code's library fakes: the one-slot constant load recorded
// (slot, four floats) in order, and the normaliser (x, y, z to unit length,
// w untouched, zero for a zero vector).
class ConstantLoads {
public:
    struct Load {
        uint32_t slot;
        float v[4];
    };
    ConstantLoads() {
        load_.body([this](const FakeCall& c) {
            Load l{c.ecx, {}};
            for (uint32_t i = 0; i < 4; i++) l.v[i] = rdf(c.edx + 4 * i);
            loads.push_back(l);
        });
        normalise_.body([](const FakeCall& c) {
            double s = 0;
            for (uint32_t i = 0; i < 3; i++) s += double(rdf(c.arg(1) + 4 * i)) * rdf(c.arg(1) + 4 * i);
            const double n = std::sqrt(s);
            float r[3];
            for (uint32_t i = 0; i < 3; i++) r[i] = n > 0 ? float(rdf(c.arg(1) + 4 * i) / n) : 0.0f;
            for (uint32_t i = 0; i < 3; i++) wrf(c.arg(0) + 4 * i, r[i]);
            g_eax = c.arg(0);
        });
    }
    // The last load of `slot`; fails the test when there is none.
    const Load& last(uint32_t slot) const {
        for (size_t i = loads.size(); i-- > 0;)
            if (loads[i].slot == slot) return loads[i];
        ADD_FAILURE() << "slot " << slot << " never loaded";
        static const Load none{0, {}};
        return none;
    }
    std::vector<uint32_t> slots() const {
        std::vector<uint32_t> s;
        for (const Load& l : loads) s.push_back(l.slot);
        return s;
    }
    std::vector<Load> loads;

private:
    FakeFn load_{0x00116A40, 0}, normalise_{0x000FF0C2, 8};
};

}  // namespace vavodo_test
