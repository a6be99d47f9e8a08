// The game sound library as the film's sound output sees it, faked over one
// test buffer: device and buffer creation, the buffer's memory, settings,
// play, stop, status, position, scripted cursors and the region lock over
// the buffer's memory. The player's clock steps by `clock_step` a reading.
#pragma once
#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

#include "guest/film/sound_track_layout.h"
#include "runtime/guest_memory.h"
#include "support/fake_fn.h"

namespace vavodo_test {

struct SoundLibraryFakes {
    FakeFn create_device{0x0012B9DE, 12}, create_buffer{0x0012B824, 16}, memory{0x0012B4EA, 12},
        frequency{0x0012ADC6, 8}, volume{0x00129ED1, 8}, headroom{0x00129F5D, 8}, mix_bins{0x00129F79, 8},
        mix_volumes{0x00129F95, 8}, play{0x00129FB1, 16}, stop{0x00129FF9, 4}, status{0x0012A079, 8},
        cursors{0x0012A095, 12}, position{0x0012A0B5, 8}, lock{0x0012A0D1, 32}, unlock{0x00128C8D, 20},
        release_device{0x00128C77, 4}, release_buffer{0x00128C92, 4}, clock{0x001482B0, 0};

    uint32_t device = 0x00D0D0D0, device_result = 0, buffer_result = 0, next_buffer = 0x00B0F000;
    uint32_t buffer_memory = 0, buffer_size = 0;
    uint32_t now = 1000, clock_step = 1, status_value = 0;
    // Cursor pairs (play, write) handed out in order; the last one repeats.
    std::deque<std::pair<uint32_t, uint32_t>> cursor_script;
    std::pair<uint32_t, uint32_t> last_cursors{0, 0};
    // Mix-bin records as the library got them: (bin, volume) pairs.
    std::vector<std::vector<std::pair<uint32_t, int32_t>>> bins_seen, volumes_seen;

    SoundLibraryFakes() {
        create_device.body([this](const FakeCall& c) {
            if (static_cast<int32_t>(device_result) >= 0) wr32(c.arg(1), device);
            g_eax = device_result;
        });
        create_buffer.body([this](const FakeCall& c) {
            if (static_cast<int32_t>(buffer_result) >= 0) wr32(c.arg(2), next_buffer);
            g_eax = buffer_result;
        });
        memory.body([this](const FakeCall& c) {
            buffer_memory = c.arg(1);
            buffer_size = c.arg(2);
            g_eax = 0;
        });
        auto pairs = [](uint32_t record) {
            std::vector<std::pair<uint32_t, int32_t>> v;
            for (uint32_t k = 0; k < rd32(record); k++)
                v.push_back({rd32(rd32(record + 4) + 8 * k), static_cast<int32_t>(rd32(rd32(record + 4) + 8 * k + 4))});
            return v;
        };
        mix_bins.body([this, pairs](const FakeCall& c) { bins_seen.push_back(pairs(c.arg(1))); });
        mix_volumes.body([this, pairs](const FakeCall& c) { volumes_seen.push_back(pairs(c.arg(1))); });
        clock.body([this](const FakeCall&) {
            g_eax = now;
            now += clock_step;
        });
        status.body([this](const FakeCall& c) { wr32(c.arg(1), status_value); });
        cursors.body([this](const FakeCall& c) {
            if (!cursor_script.empty()) {
                last_cursors = cursor_script.front();
                cursor_script.pop_front();
            }
            wr32(c.arg(1), last_cursors.first);
            wr32(c.arg(2), last_cursors.second);
        });
        // The region from the offset to at most the buffer's end, the rest
        // from its start.
        lock.body([this](const FakeCall& c) {
            const uint32_t offset = c.arg(1), bytes = c.arg(2);
            const uint32_t first = offset + bytes <= buffer_size ? bytes : buffer_size - offset;
            wr32(c.arg(3), buffer_memory + offset);
            wr32(c.arg(4), first);
            wr32(c.arg(5), first < bytes ? buffer_memory : 0);
            wr32(c.arg(6), bytes - first);
        });
    }

    // The same cursor pair for every read.
    void cursors_at(uint32_t play, uint32_t write) {
        cursor_script.clear();
        last_cursors = {play, write};
    }
};

// The device words as the image leaves them: no device, none made.
inline void plant_no_sound_device() {
    wr32(film::kFilmSoundDevice, 0xFFFFFFFFu);
    wr32(film::kFilmOwnDevice, 0);
    wr32(film::kFilmDeviceFixed, 0);
    wr32(film::kFilmCreateDevice, 0);
    wr32(film::kFilmSoundTracksOpen, 0);
}

}  // namespace vavodo_test
