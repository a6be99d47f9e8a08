// WrittenStreamSetup: the written stream's tables and file
// (written_stream_file.h) planted through the tests' ImagePlanter, and the
// host's PCM of the frames, shared by the decoder's end to end and the
// track's.
#pragma once

#include <cstdint>
#include <vector>

#include "support/fake_fn.h"
#include "support/image_planter.h"
#include "written_stream_file.h"
#include "written_stream_reference.h"

namespace vavodo_test {

struct WrittenStreamSetup : WrittenStreamFile {
    // The image tables; `record` is 64 bytes of guest memory for the block record.
    void plant(uint32_t record) { window = WrittenStreamFile::plant(record, ImagePlanter(), ImagePlanter::natural()); }
    // The host's PCM of every frame's block.
    std::vector<int32_t> reference(const std::vector<W::Frame>& frames) const {
        WrittenStreamReference r;
        r.edges = edges();
        r.window = window;
        r.a1 = kA1;
        r.a3 = kA3;
        r.block_scale = static_cast<float>(static_cast<double>(rdf(0x0018AC9C)) / kBlock);
        return r.pcm(frames);
    }

    std::vector<float> window;
};

// The two configuration stages a band-level stream does not need: the noise
// substitution's set-up (none) and the envelope tables (none chosen).
struct WrittenStreamStages {
    WrittenStreamStages() {
        noise.returns_eax(0);
        tables.returns_eax(255);
    }
    FakeFn noise{0x00158553, 4}, tables{0x00159A7D, 4};
};

}  // namespace vavodo_test
