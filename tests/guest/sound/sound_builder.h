// SoundBuilder: a sound bank as the engine reads it whole from the disc into
// its block and the audio runtime sets a definition bank up over it. The
// header (the wave-reference table's offset, the name buckets, the flags, the
// play-entry and wave-reference counts), the play table (each entry's sound,
// flags, name and bucket, as the bank's tool hashes the name), the sound
// table, every sound's track table of event-list words (count in the low
// byte, the first event's offset above it), the track events one after the
// other (an 8-byte head, then the payload), the entry names, the entries'
// weighted variation tables and the 16-byte wave-source names. Offsets are from the start of the data.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "guest/sound/runtime_layout.h"

namespace vavodo_test {

// A track event: the kind and its time offset in the first word, the flags
// at +5, the step count (or loop passes) at +6, the payload from +8 as
// bytes written at their offsets within the event.
class SoundEvent {
public:
    explicit SoundEvent(uint8_t kind, uint32_t time = 0) : kind_(kind), time_(time) {}
    SoundEvent& flags(uint8_t v) { return u8(5, v); }
    SoundEvent& steps(uint16_t v) { return u16(6, v); }
    SoundEvent& u8(uint32_t at, uint8_t v) {
        if (at < 4) return *this;
        if (bytes_.size() < at + 1) bytes_.resize(at + 1);
        bytes_[at] = v;
        return *this;
    }
    SoundEvent& u16(uint32_t at, uint16_t v) { return u8(at, static_cast<uint8_t>(v)).u8(at + 1, static_cast<uint8_t>(v >> 8)); }
    SoundEvent& u32(uint32_t at, uint32_t v) { return u16(at, static_cast<uint16_t>(v)).u16(at + 2, static_cast<uint16_t>(v >> 16)); }
    // The event's bytes: the head and a payload of at least `payload` bytes.
    std::string bytes(uint32_t payload_at_least) const {
        std::string out(8 + payload_at_least, '\0');
        for (size_t i = 0; i < bytes_.size(); i++) {
            if (i >= out.size()) out.resize(i + 1, '\0');
            out[i] = static_cast<char>(bytes_[i]);
        }
        const uint32_t word = kind_ | (time_ << 8);
        for (int i = 0; i < 4; i++) out[i] = static_cast<char>(word >> (8 * i));
        out[4] = static_cast<char>(out.size() - 8);
        return out;
    }

private:
    uint8_t kind_;
    uint32_t time_;
    std::vector<uint8_t> bytes_;
};

struct SoundSpec {
    uint16_t levels = 0;  // attenuation in bits 0..8, send level above
    int16_t pitch = 0;
    uint8_t queue_key = 0, category = 255, flags = 0;
    uint16_t output_param = 0, priority = 0;
    uint32_t filter = 0;
    std::vector<std::vector<SoundEvent>> tracks{};
};

class SoundBuilder {
public:
    // Every event carries at least this much payload: the ramps read up to +71.
    static constexpr uint32_t kPayloadBytes = 68;

    SoundBuilder& buckets(uint32_t n) { return buckets_ = n, *this; }
    SoundBuilder& no_name_index() { return flags_ |= audio_runtime::bank_data::kNoNameIndex, *this; }
    // A sound; its index in the sound table.
    uint16_t sound(SoundSpec s) {
        sounds_.push_back(std::move(s));
        return static_cast<uint16_t>(sounds_.size() - 1);
    }
    // A play entry of a sound; its index in the play table.
    uint16_t entry(const std::string& name, uint16_t sound_index, uint8_t flags = 0) {
        entries_.push_back({name, sound_index, flags, {}});
        return static_cast<uint16_t>(entries_.size() - 1);
    }
    // A play entry that chooses its sound from a weighted table on its first
    // play: each variation a sound and the draws (below 32767) it covers.
    struct Variation {
        uint16_t sound, low, high;
    };
    uint16_t entry_with_variations(const std::string& name, std::vector<Variation> variations, uint8_t flags = 0) {
        entries_.push_back({name, 0xFFFF, flags, std::move(variations)});
        return static_cast<uint16_t>(entries_.size() - 1);
    }
    SoundBuilder& wave_reference(const std::string& name) { return waves_.push_back(name), *this; }

    // The bucket the bank's tool files a name under.
    uint32_t bucket_of(const std::string& name) const {
        uint32_t h = 0;
        for (unsigned char c : name) h += (h >> 1) ^ (h << 1) ^ (uint32_t{c} * c);
        return buckets_ != 0 ? h % buckets_ : 0;
    }
    // Where the sound's record and a track's event k lie in the data.
    uint32_t record_offset(uint16_t sound_index) const {
        return audio_runtime::bank_data::kPlayTable + kEntryBytes * static_cast<uint32_t>(entries_.size()) +
               audio_runtime::sound_record::kBytes * sound_index;
    }
    uint32_t event_offset(uint16_t sound_index, uint32_t track, uint32_t k) const {
        return layout().events.at(sound_index).at(track).at(k);
    }

    std::string bytes() const {
        namespace bd = audio_runtime::bank_data;
        namespace sr = audio_runtime::sound_record;
        const Layout at = layout();
        std::string d(at.end, '\0');
        put32(d, bd::kSourceNameTable, at.waves);
        put32(d, bd::kBuckets, buckets_);
        d[bd::kFlags] = static_cast<char>(flags_);
        put16(d, bd::kEntryCount, static_cast<uint16_t>(entries_.size()));
        put16(d, bd::kSourceNames, static_cast<uint16_t>(waves_.size()));
        for (size_t j = 0; j < entries_.size(); j++) {
            const uint32_t e = bd::kPlayTable + kEntryBytes * static_cast<uint32_t>(j);
            d[e] = static_cast<char>(entries_[j].flags);
            put16(d, e + 2, entries_[j].sound);
            put32(d, e + 4, at.names[j]);
            put32(d, e + 8, entries_[j].variations.empty() ? 0xFFFFFFFFu : at.variations[j]);
            if (!entries_[j].variations.empty())
                put32(d, at.variations[j], static_cast<uint32_t>(entries_[j].variations.size()));
            for (size_t v = 0; v < entries_[j].variations.size(); v++) {
                const uint32_t w = at.variations[j] + 4 + 8 * static_cast<uint32_t>(v);
                put16(d, w, entries_[j].variations[v].sound);
                put16(d, w + 4, entries_[j].variations[v].low);
                put16(d, w + 6, entries_[j].variations[v].high);
            }
            put16(d, e + 14, static_cast<uint16_t>(bucket_of(entries_[j].name)));
            d.replace(at.names[j], entries_[j].name.size(), entries_[j].name);
        }
        for (size_t i = 0; i < sounds_.size(); i++) {
            const SoundSpec& s = sounds_[i];
            const uint32_t r = record_offset(static_cast<uint16_t>(i));
            put32(d, r + sr::kTrackTable, at.track_tables[i]);
            put16(d, r + sr::kLevels, s.levels);
            put16(d, r + sr::kBasePitch, static_cast<uint16_t>(s.pitch));
            d[r + sr::kTrackCount] = static_cast<char>(s.tracks.size());
            d[r + sr::kQueueKey] = static_cast<char>(s.queue_key);
            d[r + sr::kCategory] = static_cast<char>(s.category);
            d[r + sr::kFlags] = static_cast<char>(s.flags);
            put16(d, r + sr::kOutputParam, s.output_param);
            put16(d, r + sr::kPriority, s.priority);
            put32(d, r + sr::kFilter, s.filter);
            for (size_t k = 0; k < s.tracks.size(); k++) {
                const std::vector<SoundEvent>& events = s.tracks[k];
                const uint32_t first = events.empty() ? 0 : at.events[i][k][0];
                put32(d, at.track_tables[i] + 4 * static_cast<uint32_t>(k),
                      static_cast<uint32_t>(events.size()) | (first << 8));
                for (size_t n = 0; n < events.size(); n++) {
                    const std::string b = events[n].bytes(kPayloadBytes);
                    d.replace(at.events[i][k][n], b.size(), b);
                }
            }
        }
        for (size_t w = 0; w < waves_.size(); w++)
            d.replace(at.waves + bd::kSourceNameBytes * static_cast<uint32_t>(w), std::min<size_t>(waves_[w].size(), 15),
                      waves_[w].substr(0, 15));
        return d;
    }

private:
    static constexpr uint32_t kEntryBytes = audio_runtime::bank_data::kPlayEntryBytes;
    struct Entry {
        std::string name;
        uint16_t sound;
        uint8_t flags;
        std::vector<Variation> variations;
    };
    struct Layout {
        std::vector<uint32_t> track_tables, names, variations;
        std::vector<std::vector<std::vector<uint32_t>>> events;  // [sound][track][k]
        uint32_t waves = 0, end = 0;
    };
    Layout layout() const {
        Layout l;
        uint32_t at = record_offset(static_cast<uint16_t>(sounds_.size()));
        for (const SoundSpec& s : sounds_) {
            l.track_tables.push_back(at);
            at += 4 * static_cast<uint32_t>(s.tracks.size());
        }
        for (const SoundSpec& s : sounds_) {
            l.events.emplace_back();
            for (const std::vector<SoundEvent>& track : s.tracks) {
                l.events.back().emplace_back();
                for (const SoundEvent& e : track) {
                    l.events.back().back().push_back(at);
                    at += static_cast<uint32_t>(e.bytes(kPayloadBytes).size());
                }
            }
        }
        for (const Entry& e : entries_) {
            l.names.push_back(at);
            at += static_cast<uint32_t>(e.name.size()) + 1;
        }
        at = (at + 3) & ~3u;
        for (const Entry& e : entries_) {
            l.variations.push_back(at);
            if (!e.variations.empty()) at += 4 + 8 * static_cast<uint32_t>(e.variations.size());
        }
        l.waves = at;
        l.end = l.waves + audio_runtime::bank_data::kSourceNameBytes * static_cast<uint32_t>(waves_.size());
        return l;
    }
    static void put16(std::string& d, uint32_t at, uint16_t v) {
        d[at] = static_cast<char>(v);
        d[at + 1] = static_cast<char>(v >> 8);
    }
    static void put32(std::string& d, uint32_t at, uint32_t v) {
        put16(d, at, static_cast<uint16_t>(v));
        put16(d, at + 2, static_cast<uint16_t>(v >> 16));
    }

    uint32_t buckets_ = 8;
    uint8_t flags_ = 0;
    std::vector<SoundSpec> sounds_;
    std::vector<Entry> entries_;
    std::vector<std::string> waves_;
};

}  // namespace vavodo_test
