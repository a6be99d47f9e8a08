// The film player's entries as fakes, for the game core's film tests: the
// open answers a planted film object (its word +8 the current frame, +12
// the frame count); each decode advances +8 until it is +12 + 1; decode and
// conversion answer 0 or non-zero as scripted (0 once the script ends).
//
//   FilmPlayer player(0x00310000);     // in the test or in SetUp
//   player.frames(1, 3);               // +8 = 1, +12 = 3: three decodes
//   player.decode_answers({1, 0});     // the first decode fails
//   player.open().calls[0].arg(0);     // the path (or the buffer) opened
//
// Make it inside a test or in SetUp: the fixture's set-up clears the test
// overrides.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core_recorders.h"
#include "runtime/guest_context.h"
#include "runtime/guest_memory.h"
#include "support/fake_fn.h"

namespace film_fakes {

class FilmPlayer {
public:
    explicit FilmPlayer(uint32_t film)
        : film_(film), open_(0x0013E9E0, 8), decode_(0x00140190, 4), convert_(0x0013F950, 28),
          release_(0x001407D0, 4), close_(0x00140990, 4), volume_(0x00140CD0, 12), setup_(0x00140E60, 8) {
        open_.body([this](const vavodo_test::FakeCall& c) {
            opened_paths.push_back(vavodo_test::guest_text(c.arg(0), 512));
            g_eax = refuse_ ? 0 : film_;
        });
        decode_.body([this](const vavodo_test::FakeCall&) {
            if (rd32(film_ + 8) < rd32(film_ + 12) + 1) wr32(film_ + 8, rd32(film_ + 8) + 1);
            g_eax = next(decode_script_, decodes_);
        });
        convert_.body([this](const vavodo_test::FakeCall&) { g_eax = next(convert_script_, converts_); });
        frames(1, 3);
    }

    // The film's current frame and frame count.
    void frames(uint32_t current, uint32_t count) {
        wr32(film_ + 8, current);
        wr32(film_ + 12, count);
    }
    void decode_answers(std::vector<uint32_t> answers) { decode_script_ = std::move(answers); }
    void convert_answers(std::vector<uint32_t> answers) { convert_script_ = std::move(answers); }
    void refuse_open(bool refuse) { refuse_ = refuse; }
    uint32_t film() const { return film_; }

    vavodo_test::FakeFn& open() { return open_; }
    vavodo_test::FakeFn& decode() { return decode_; }
    vavodo_test::FakeFn& convert() { return convert_; }
    vavodo_test::FakeFn& release() { return release_; }
    vavodo_test::FakeFn& close() { return close_; }
    vavodo_test::FakeFn& volume() { return volume_; }
    vavodo_test::FakeFn& setup() { return setup_; }

    // The text of each open's first argument (a path, or the bytes of a
    // film in memory).
    std::vector<std::string> opened_paths;

private:
    static uint32_t next(const std::vector<uint32_t>& script, size_t& used) {
        return used < script.size() ? script[used++] : (used++, 0u);
    }

    uint32_t film_;
    vavodo_test::FakeFn open_, decode_, convert_, release_, close_, volume_, setup_;
    std::vector<uint32_t> decode_script_, convert_script_;
    size_t decodes_ = 0, converts_ = 0;
    bool refuse_ = false;
};

}  // namespace film_fakes
