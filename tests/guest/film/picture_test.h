// The picture decoder's tests: the sixteen code trees planted (tree 0 a
// 4-bit identity code, tree 1 an irregular code of widths 1 to 3, tree 2 a
// one-bit code, the others a reversed 4-bit code), a bit reader record and
// the frame data bound cleared around every test.
#pragma once
#include <string>
#include <vector>

#include "bit_writer.h"
#include "film_fixture.h"
#include "guest/film/film_bits.h"
#include "guest/film/picture_decoder.h"

namespace vavodo_test {

inline TestTree reversed_tree() {
    TestTree t{4, {}};
    for (uint32_t i = 0; i < 16; i++) t.codes.push_back({15 - i, 4});
    return t;
}

class PictureTest : public FilmTest {
protected:
    std::vector<TestTree> trees;
    std::vector<uint32_t> tables;

    void SetUp() override {
        FilmTest::SetUp();
        film::set_picture_data_bound(0, 0);
        for (uint32_t t = 0; t < 16; t++) {
            trees.push_back(t == 0 ? TestTree::identity()
                            : t == 1 ? TestTree::irregular()
                            : t == 2 ? TestTree::one_bit()
                                     : reversed_tree());
            tables.push_back(heap(16, 16));
            trees[t].plant(tables[t], ImagePlanter());
            ImagePlanter().u32(film::kFilmTreeTables + 4 * t, tables[t]).u8(film::kFilmTreeWidths + t,
                                                                              static_cast<uint8_t>(trees[t].width));
        }
    }
    void TearDown() override {
        film::set_picture_data_bound(0, 0);
        FilmTest::TearDown();
    }
    // A bit reader at the first word of `data`.
    uint32_t reader_at(uint32_t data) {
        const uint32_t r = heap(film::bit_reader::kBytes);
        wr32(r + film::bit_reader::kNext, data);
        wr32(r + film::bit_reader::kStart, data);
        return r;
    }
    uint32_t stream(const BitWriter& w, uint32_t extra = 2) {
        const uint32_t at = heap(4 * static_cast<uint32_t>(w.words().size() + extra) + 16);
        w.plant(at, extra);
        return at;
    }
    // The bits a reader has taken from its start.
    static uint32_t bits_taken(uint32_t r) {
        return 8 * (rd32(r + film::bit_reader::kNext) - rd32(r + film::bit_reader::kStart)) -
               rd32(r + film::bit_reader::kCount);
    }
    static std::vector<uint8_t> bytes(uint32_t at, uint32_t n) {
        std::vector<uint8_t> v;
        for (uint32_t k = 0; k < n; k++) v.push_back(rd8(at + k));
        return v;
    }
    static std::vector<uint8_t> identity_order() {
        std::vector<uint8_t> v;
        for (uint8_t k = 0; k < 16; k++) v.push_back(k);
        return v;
    }
};

}  // namespace vavodo_test
