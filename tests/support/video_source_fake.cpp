/*
 * Plays a script back through the video source interface and records how it was called. A sample
 * step's bytes move out of the script into one buffer owned here, and the sample handed out points
 * into it. That pointer holds until release_sample or the next sample step replaces the buffer.
 */
#include "support/video_source_fake.h"

namespace vavodo_test {

FakeVideoSource::FakeVideoSource(uint32_t width, uint32_t height, uint32_t format) {
    info.width = width;
    info.height = height;
    info.rate_num = 30;
    info.rate_den = 1;
    info.has_duration = true;
    info.duration_100ns = 20000000;
    info.format = format;
    info.has_default_stride = true;
    info.default_stride = static_cast<int32_t>(width);
}

std::vector<uint8_t> FakeVideoSource::nv12(uint8_t y, uint8_t u, uint8_t v) const {
    const size_t w = info.width, h = info.height;
    // Chroma rows round up: 4 x 3 gives 12 luma bytes and 2 rows of 4 chroma bytes, 20 in all.
    std::vector<uint8_t> out(w * h + ((h + 1) / 2) * w, y);
    for (size_t i = w * h; i + 1 < out.size(); i += 2) {
        out[i] = u;
        out[i + 1] = v;
    }
    return out;
}

plat_video_start_result FakeVideoSource::start() {
    starts++;
    return start_result;
}

void FakeVideoSource::stop() { stops++; }

plat_video_open_result FakeVideoSource::open(const char* utf8_path, plat_video_info* out) {
    opens++;
    opened_path = utf8_path ? utf8_path : "";
    // A refused open has been counted and its path kept, but leaves *out and open_now as they
    // were.
    if (open_result.stage != PLAT_VIDEO_OPENED) return open_result;
    *out = info;
    open_now = true;
    return open_result;
}

int FakeVideoSource::read(plat_video_sample* sample, bool want_pitch) {
    reads++;
    pitch_asked.push_back(want_pitch);
    *sample = plat_video_sample{};
    if (script.empty()) return PLAT_VIDEO_END;
    Step s = std::move(script.front());
    script.pop_front();
    if (s.result == PLAT_VIDEO_ERROR) sample->code = s.code;
    if (s.result != PLAT_VIDEO_SAMPLE) return s.result;
    current_ = std::move(s.bytes);
    // With null_data the sample keeps its null pointer and zero length, yet still counts as handed
    // out.
    if (!s.null_data) {
        sample->data = current_.data();
        sample->length = current_.size();
    }
    sample->has_pitch = s.has_pitch;
    sample->pitch_negative = s.pitch_negative;
    sample_out = true;
    return PLAT_VIDEO_SAMPLE;
}

void FakeVideoSource::release_sample() {
    releases++;
    sample_out = false;
    // The bytes go, so a decoder reading them after the release reads freed memory.
    current_ = std::vector<uint8_t>();
}

void FakeVideoSource::close() {
    closes++;
    open_now = false;
    sample_out = false;
}

}  // namespace vavodo_test
