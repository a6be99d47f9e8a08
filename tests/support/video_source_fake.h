// A scripted video source for the movie decoder's tests: start and open
// answer as the test sets, every read takes the next step of the script
// (a sample's bytes, a gap, the end or an error; the end once the script
// runs out), and every call is counted.
#pragma once
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "platform/video_source.h"

namespace vavodo_test {

class FakeVideoSource : public plat_video_source {
public:
    struct Step {
        int result = PLAT_VIDEO_SAMPLE;
        std::vector<uint8_t> bytes;
        bool has_pitch = false, pitch_negative = false;
        uint32_t code = 0;
        bool null_data = false;  // a sample whose buffer could not be had
    };

    plat_video_start_result start_result{PLAT_VIDEO_STARTED, 0};
    plat_video_open_result open_result{PLAT_VIDEO_OPENED, 0};
    plat_video_info info{};
    std::deque<Step> script;

    int starts = 0, stops = 0, opens = 0, reads = 0, releases = 0, closes = 0;
    std::vector<bool> pitch_asked;
    std::string opened_path;
    bool open_now = false;
    // A sample handed out and not given back yet.
    bool sample_out = false;

    // A source of width x height in `format`, 30 frames a second, 2 s long.
    FakeVideoSource(uint32_t width = 4, uint32_t height = 2, uint32_t format = PLAT_VIDEO_NV12);

    // Script helpers: one sample of `bytes`, or of a picture filled per pixel.
    void push(std::vector<uint8_t> bytes) {
        Step s;
        s.bytes = std::move(bytes);
        script.push_back(std::move(s));
    }
    void push_result(int result, uint32_t code = 0) {
        Step s;
        s.result = result;
        s.code = code;
        script.push_back(std::move(s));
    }
    // An NV12 picture of the source's size with every luma byte `y` and every
    // chroma pair (u, v).
    std::vector<uint8_t> nv12(uint8_t y, uint8_t u, uint8_t v) const;

    plat_video_start_result start() override;
    void stop() override;
    plat_video_open_result open(const char* utf8_path, plat_video_info* out) override;
    int read(plat_video_sample* sample, bool want_pitch) override;
    void release_sample() override;
    void close() override;

private:
    std::vector<uint8_t> current_;
};

}  // namespace vavodo_test
