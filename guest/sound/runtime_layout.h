// The audio runtime's shared layout: the intrusive two-word lists every
// runtime object hangs on, the runtime's list heads and the stream context.
#pragma once
#include <cstdint>

#include "runtime/vavodo.h"

namespace audio_runtime {

// A link is {next, previous}; an empty head and an unlinked link point to
// themselves; appending inserts before the head.
namespace link {
const uint32_t kNext = 0, kPrevious = 4, kBytes = 8;
}
inline void list_init(uint32_t link) {
    wr32(link + link::kNext, link);
    wr32(link + link::kPrevious, link);
}
inline bool list_empty(uint32_t head) { return rd32(head + link::kNext) == head; }
inline void list_append(uint32_t head, uint32_t link) {
    const uint32_t last = rd32(head + link::kPrevious);
    wr32(link + link::kNext, head);
    wr32(link + link::kPrevious, last);
    wr32(last + link::kNext, link);
    wr32(head + link::kPrevious, link);
}
// Takes the link out of its list and leaves it self-linked.
inline void list_unlink(uint32_t link) {
    const uint32_t next = rd32(link + link::kNext), previous = rd32(link + link::kPrevious);
    wr32(previous + link::kNext, next);
    wr32(next + link::kPrevious, previous);
    list_init(link);
}

// Each object hung on a list by the link at `link_offset`, the next link read
// before the object's routine runs (it may leave the list).
template <class Each>
void each_on(uint32_t head, uint32_t link_offset, Each each) {
    for (uint32_t l = rd32(head + link::kNext); l != head;) {
        const uint32_t next = rd32(l + link::kNext);
        each(l - link_offset);
        l = next;
    }
}

// The runtime's list heads.
namespace runtime {
const uint32_t kReferences = 8, kDevice = 0x10, kCategories = 0x14, kPlayingSounds = 0x5C;
// The timer-armed flag, the floating-point save area, the clock offset.
const uint32_t kSchedulerReady = 0x90, kTimerArmedFlag = 0x94, kTimerObject = 152, kDpcObject = 192, kFpSaveArea = 220,
               kArmedDue = 264, kClockOffset = 272, kEventHeap = 280;
const uint32_t kWaveSources = 0x44, kWaveSourceLink = 88, kBanks = 0x4C;
const uint32_t kIdleBufferVoices = 0x1C, kIdleStreamVoices = 0x24;
// The voices of each kind that may still be taken.
const uint32_t kBufferBudget = 0x80, kMixBudget = 0x84, kStreamBudget = 0x88;
const uint32_t kQueuedNotifications = 0x6C, kFreeNotificationSlots = 0x74;
const uint32_t kRetiredContexts = 0x2C, kFreeEventBlocks = 0x34, kRetiredEventCopies = 0x3C, kParked = 0x54;
}

// A scheduled event block (32 bytes) and an event copy (84 bytes, its copy area at +8).
const uint32_t kEventBlockBytes = 32, kEventCopyBytes = 84, kEventCopyArea = 8;
// A parked object hangs by its +8 link; its +4 record carries the key at byte +9.
namespace parked {
const uint32_t kRecord = 4, kLink = 8, kRecordKey = 9;
}

// The two-packet buffer of a streamed track.
namespace stream_context {
const uint32_t kBytes = 84, kBuffer = 8, kPacketBytes = 12, kFormatTag = 16, kPhysical = 18;
const uint32_t kSlots = 20, kSlotBytes = 32;
// Within a packet slot.
const uint32_t kStatus = 0, kMarker = 8, kOverlappedStatus = 12;
const uint32_t kReadPendingStatus = 0x8000000Au, kMarkerRead = 0xAAAA, kMarkerNoData = 0xDEAD;
const uint32_t kOverlappedPending = 259;
}  // namespace stream_context

// An audio notification (40 bytes; its first 24 the registered request) and
// the 48-byte slot holding one, linked at +40.
namespace notification {
const uint32_t kBytes = 40, kKind = 0, kFlags = 2, kTarget = 4, kIndex = 8, kEvent = 20, kStamp = 32;
const uint16_t kStaysRegistered = 0x8000;
const uint32_t kSlotLink = 40;
}

// A category setting (12 bytes) on the runtime's category list.
namespace category {
const uint32_t kBytes = 12, kCategory = 8, kValue = 10;
const uint16_t kAll = 255;  // a push to every sound; its setting is the master value
}

// A playing sound hangs by its +24 link, and on its bank by its +16 link; its
// sound record names its category at byte +10.
namespace playing {
const uint32_t kBytes = 60, kBank = 0, kRecord = 4, kWaitingLink = 8, kBankLink = 16, kLink = 24, kEntryIndex = 32,
               kSoundIndex = 34, kReferences = 36, kFlags = 40, kStartedCount = 44, kReadyCount = 45, kState = 46,
               kTracks = 48, kMixTarget = 52, kPlayer = 56, kRecordCategory = 10;
const uint16_t kNoEntry = 0xFFFF;
// Flags (+40): released when finished, the follow-up at start, the second
// half of the follow-up record, fed by its playlist player.
const uint32_t kReleaseWhenFinished = 1, kFollowUp = 0x20, kSecondHalf = 0x40, kPlayerStream = 0x100;
// Play flags that choose the requested state and are not kept.
const uint32_t kPlayAsState5 = 0x08, kPlayAsState4 = 0x80;
}
// The states of a playing sound (+46).
namespace sound_state {
const uint16_t kNew = 0, kSetUp = 1, kPlaying = 2, kFollowUpStarted = 3, kReserved4 = 4, kReserved5 = 5, kPaused = 6,
               kStopping = 7, kFinished = 8;
}
// A sound record (20 bytes) of the bank data's sound table.
namespace sound_record {
const uint32_t kBytes = 20, kTrackTable = 0, kLevels = 4, kBasePitch = 6, kTrackCount = 8, kQueueKey = 9,
               kCategory = 10, kFlags = 11, kOutputParam = 12, kPriority = 14, kFilter = 16;
const uint8_t kOutputParamsToTarget = 0x01, kZeroLevelOffset = 0x02, kFilterAtStart = 0x04, kNoTrackTable = 0x18, kWaveVariations = 0x10;
const uint32_t kSendShift = 9;
}
// A play entry (16 bytes) of the bank data's play table.
namespace play_entries {
const uint32_t kFlags = 0, kSoundIndex = 2, kVariations = 8, kFollowUp = 12;
const uint16_t kChoose = 0xFFFF;
const uint32_t kNoVariations = 0xFFFFFFFFu;
}
// A track player (88 bytes), one per track of a playing sound.
namespace track_player {
const uint32_t kBytes = 88, kFlags = 0, kPreloadAfter = 2, kVoice = 4, kSound = 8, kEvents = 12, kNextEvent = 20,
               kFilter = 26, kPitch = 28, kVolume = 30,
               kEventRecord = 48, kPrefetch = 52, kContext = 56, kToFetch = 60, kFilePos = 64, kDecoder = 68,
               kLoopPasses = 72, kEntryIndex = 78, kSource = 80;
const uint16_t kPaused = 0x01, kStartPending = 0x04, kActive = 0x08, kPlayed = 0x20, kStartNotify = 0x20,
               kReleased = 0x40;
const uint16_t kNoPacket = 0xFFFF;
}

// A sound definition bank (52 bytes) and the bank data it reads.
namespace def_bank {
const uint32_t kBytes = 52, kReferences = 0, kData = 4, kParameter = 8, kLink = 12, kSounds = 20, kPlayers = 28,
               kRequests = 36, kNameIndex = 44, kSourceCache = 48;
}
namespace bank_data {
const uint32_t kSourceNameTable = 8, kOutputParams = 16, kBuckets = 20, kFlags = 24, kEntryCount = 28, kSourceNames = 30,
               kPlayTable = 48;
const uint32_t kPlayEntryBytes = 16, kSourceNameBytes = 16, kOutputParamBytes = 40;
const uint8_t kNoNameIndex = 1;
// A weighted table: a count, then 8-byte entries covering draws [+4, +6].
const uint32_t kWeightedFirst = 4, kWeightedBytes = 8, kWeightedLow = 4, kWeightedHigh = 6;
}
// A playlist player hangs on its bank by its +308 link; +16 its entry index.
namespace player {
const uint32_t kReferences = 0, kEntry = 16, kBankLink = 308;
}

// A wave source (124 bytes), its header and format block, its entries and
// prefetch nodes.
namespace wave_source {
const uint32_t kBytes = 124, kReferences = 0, kFile = 4, kBaseOffset = 8, kPacketMs = 12, kPreloadMs = 16,
               kCachedVoice = 20, kHeader = 24, kFormat = 28, kEntries = 32, kNotifyMask = 36, kNotifyRecord = 40,
               kPrefetched = 64, kInFlight = 72, kAttached = 80, kLink = 88, kState = 96, kSecondRead = 100,
               kOverlapped = 104;
const uint32_t kDescriptionBytes = 16, kNotifyBytes = 24, kLoadedKind = 3;
const uint8_t kPrefetchDone = 1, kLoaded = 4;
// The format block: bit 0 of its first word streams the source; its name.
const uint32_t kStreamed = 1, kName = 8, kNameBytes = 16;
}
namespace header {
const uint32_t kFirstRead = 2048;
const uint32_t kFormatOffset = 8, kTableOffset = 16, kTableBytes = 20, kDataOffset = 32, kDataLength = 36;
}
namespace format_block {
const uint32_t kFlags = 0, kEntryCount = 4, kEntryStride = 24, kBlockSize = 32;
}
namespace wave_entry {
const uint32_t kBytes = 24, kFlags = 0, kFormat = 4, kDataOffset = 8, kDataLength = 12, kLoopStart = 16, kLoopLength = 20;
const uint32_t kPrefetchStart = 1, kPrefetchLoop = 2;
const uint32_t kKindMask = 3, kKindHardware = 1, kKindDecoded = 2;
}
// A prefetch node (56 bytes): its buffer, entry and two overlapped records.
namespace prefetch {
const uint32_t kBytes = 56, kBuffer = 8, kEntry = 12, kFirst = 16, kSecond = 36;
const uint32_t kStatus = 0, kOffset = 8, kPending = 259;
}

// A track voice: +0 its idle link, the source and its buffer or stream.
namespace track_voice {
const uint32_t kBytes = 76, kIdleLink = 0, kTargets = 8, kReferences = 16, kSource = 20, kChainedTo = 24, kBuffer = 28,
               kStream = 32, kFlags = 40, kPlayFlags = 44;
const uint32_t kCounted = 1, kMixTarget = 2, kNotPooled = 1u << 29, kStreamVoice = 1u << 30;
}

// Allocation classes.
namespace alloc_class {
const uint32_t kSmall = 0x4000000E;
const uint32_t kTrackPlayers = 0x4000000A;
const uint32_t kPlayingSound = 0x40000001, kWaveSource = 0x40000002, kDefBank = 0x40000003, kNameIndex = 0x40000008;
const uint32_t kTrackVoice = 0x40000004, kHeader = 0x40000006, kPrefetchNode = 0x4000000B, kPrefetchPhysical = 0x11, kPrefetchHeap = 0x40000011;
const uint32_t kStreamContext = 0x4000000B, kEventBlock = 0x4000000C, kEventCopy = 0x4000000D;
const uint32_t kPacketsPhysical = 0x10, kPacketsHeap = 0x40000010;
}

const uint32_t kOutOfMemory = 0x8007000Eu, kFail = 0x80004005u;

// The event heap (12 bytes): its array of event addresses, capacity and
// count; slot i (1-based) is element i - 1.
namespace event_heap {
const uint32_t kBytes = 12, kArray = 0, kCapacity = 4, kCount = 8;
}
// A scheduled event: its track link, heap slot, step counter, track, track
// event and due time.
namespace scheduled {
const uint32_t kLink = 0, kSlot = 8, kStep = 10, kTrack = 12, kEvent = 16, kDue = 24;
}
// Heap slot i's word, and an event placed in it with its slot number.
inline uint32_t heap_slot(uint32_t h, uint32_t slot) { return rd32(h + event_heap::kArray) + 4 * (slot - 1); }
inline void heap_place(uint32_t h, uint32_t slot, uint32_t event) {
    wr32(heap_slot(h, slot), event);
    if (event != 0) wr16(event + scheduled::kSlot, static_cast<uint16_t>(slot));
}
// A due time's order: the high words signed, then the low words unsigned.
inline int compare_due(uint32_t a_low, uint32_t a_high, uint32_t b_low, uint32_t b_high) {
    const int32_t ah = static_cast<int32_t>(a_high), bh = static_cast<int32_t>(b_high);
    if (ah != bh) return ah < bh ? -1 : 1;
    if (a_low != b_low) return a_low < b_low ? -1 : 1;
    return 0;
}
inline int compare_events(uint32_t a, uint32_t b) {
    return compare_due(rd32(a + scheduled::kDue), rd32(a + scheduled::kDue + 4), rd32(b + scheduled::kDue),
                       rd32(b + scheduled::kDue + 4));
}

// The single runtime (0 when none).
const uint32_t kInstance = 0x00139F74;

}  // namespace audio_runtime
