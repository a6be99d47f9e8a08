// The records a streamed track reads: its `TrackPlayer` fields, the wave
// entry and source it plays from, and the packet its fills and submissions
// hand on.
#pragma once
#include <cstdint>

#include "guest/sound/runtime_layout.h"

namespace track_stream {

namespace track = audio_runtime::track_player;

// Within a packet slot, beyond the status, marker and overlapped status.
namespace slot {
const uint32_t kSize = 4, kOverlapped = 12, kOverlappedOffset = 20;
const uint32_t kMarkerIdle = 0xFFFF;
}

// The wave entry, source, header and format block: audio_runtime's.
namespace playing_sound {
const uint32_t kStartedByte = 44, kPlaylistByte = 41, kPlaylist = 56;
const uint32_t kPlaylistFile = 28;
}

// Packet slot `index` (0 or 1) of a stream context.
inline uint32_t slot_at(uint32_t context, uint32_t index) {
    return context + audio_runtime::stream_context::kSlots + audio_runtime::stream_context::kSlotBytes * index;
}

// The stack packet, as the decoder and the stream read it.
namespace packet {
const uint32_t kBuffer = 0, kMaxBytes = 4, kCompletedSize = 8, kStatus = 12, kBytes = 24;
}

// The decoder's slots and the stream's.
namespace decoder_slot {
const uint32_t kStatus = 12, kDecodeRequest = 16, kRestart = 24, kPosition = 28, kLength = 32, kPump = 36;
}
namespace stream_slot {
const uint32_t kSubmit = 16, kEnd = 20;
}
const uint32_t kVoiceStream = 32;

// Notifications the start check posts.
const uint32_t kNotifyStarted = 0, kNotifyReady = 3;

// The playlist stream's fixed shape.
const uint32_t kPlaylistBytes = 0xFA0000, kPlaylistPacket = 0x4000;

}  // namespace track_stream
