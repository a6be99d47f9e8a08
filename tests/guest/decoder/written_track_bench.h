// WrittenTrackBench: a music track's stream over the real decoder and codec
// playing a written stream: the track bench with the real codec and decode
// driver, the written stream's image tables and stages.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "../sound/track_decoder_bench.h"
#include "written_stream_bench.h"

namespace vavodo_test {

class WrittenTrackBench : public TrackDecoderBench {
protected:
    void SetUp() override {
        TrackDecoderBench::SetUp();
        run_real_codec();
        stream.plant(heap(64));
        stages_ = std::make_unique<WrittenStreamStages>();
    }
    void TearDown() override {
        stages_.reset();
        TrackDecoderBench::TearDown();
    }
    // The samples the stream was given, in order.
    std::vector<int16_t> played_samples() const {
        std::vector<int16_t> s;
        for (size_t i = 0; i + 1 < played.size(); i += 2)
            s.push_back(static_cast<int16_t>(played[i] | played[i + 1] << 8));
        return s;
    }
    std::unique_ptr<WrittenStreamStages> stages_;
    WrittenStreamSetup stream;
};

}  // namespace vavodo_test
