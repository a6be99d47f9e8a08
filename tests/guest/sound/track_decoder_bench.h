// TrackDecoderBench: a compressed streamed track over the real decoder. The
// wave source's file is a container the test lays out (read through faked
// file calls), the decode requests' (faked) driver takes the payload blocks
// through the real fetch routine as its PCM (or, with the real codec, the
// decoder decodes them), and the stream's submissions record the bytes played.
#pragma once

#include <memory>
#include <vector>

#include "../decoder/container_builder.h"
#include "../decoder/decoder_bench.h"
#include "guest/sound/track_stream.h"

namespace vavodo_test {

class TrackDecoderBench : public DecoderBench {
protected:
    using CB = ContainerBuilder;
    static constexpr uint32_t kStreamPacket = 0x100, kContainerPacket = 512;

    void SetUp() override {
        DecoderBench::SetUp();
        namespace sc = audio_runtime::stream_context;
        using namespace audio_runtime;
        using namespace track_stream;
        run_real_parser();
        CB::plant_identifiers();
        f_ = std::make_unique<Fakes>();
        f_->parser_alloc.args(1).body([this](const FakeCall& c) { g_eax = heap(c.arg(0) ? c.arg(0) : 4); });
        f_->parser_release.args(1);
        c_ = std::make_unique<CodecFakes>();
        c_->codec.body([](const FakeCall& c) {
            wr32(c.arg(0), 0x00310000);
            g_eax = 0;
        });
        serve_file(file);
        // The decode driver: the payload bytes the fetch routine hands out are the PCM.
        const uint32_t words = heap(8), buffer = heap(128);
        c_->driver.body([=](const FakeCall& c) {
            const uint32_t pkt = c.arg(1), parser = rd32(c.arg(0) + decoder::audio_decoder::kParser);
            const uint32_t max = rd32(pkt + packet::kMaxBytes);
            uint32_t out = rd32(pkt + packet::kBuffer), total = 0;
            while (total < max) {
                vavodo_icall_args(0x001507DF, 0x00012345, {words, words + 4, parser, buffer});
                const uint32_t n = rd32(words + 4);
                if (n == 0) break;
                for (uint32_t k = 0; k < n; k++) wr8(out + k, rd8(rd32(words) + k));
                out += n;
                total += n;
            }
            wr32(rd32(pkt + packet::kCompletedSize), total);
            wr32(rd32(pkt + packet::kStatus), 0);
            g_eax = 0;
        });
        sound = heap(64);
        t = heap(88);
        source = heap(64);
        const uint32_t entry = heap(24), header = heap(64), block = heap(64);
        wr32(source + wave_source::kFile, kHandle);
        wr32(source + wave_source::kHeader, header);
        wr32(source + wave_source::kFormat, block);
        wr32(block + format_block::kBlockSize, 4);
        wr32(entry + wave_entry::kFormat, wave_entry::kKindDecoded);
        wr32(entry + wave_entry::kDataLength, 0x9000);
        source_fakes_ = std::make_unique<SourceFakes>();
        source_fakes_->entry.returns_eax(entry);
        source_fakes_->packet_size.returns_eax(kStreamPacket);
        f_->make_context.body([this](const FakeCall& c) {
            context = heap(sc::kBytes);
            wr32(context + sc::kBuffer, heap(2 * c.arg(1)));
            wr32(context + sc::kPacketBytes, c.arg(1));
            wr32(c.arg(2), context);
            g_eax = 0;
        });
        voice = heap(64);
        const uint32_t stream = heap(16), svt = heap(64);
        wr32(voice + kVoiceStream, stream);
        wr32(stream, svt);
        FakeVtable(svt).slot(stream_slot::kSubmit, f_->submit).slot(stream_slot::kEnd, f_->end);
        f_->submit.body([this](const FakeCall& c) {
            const uint32_t pkt = c.arg(1);
            for (uint32_t i = 0; i < rd32(pkt + packet::kMaxBytes); i++) played.push_back(rd8(rd32(pkt) + i));
            wr32(rd32(pkt + packet::kStatus), sc::kReadPendingStatus);
            g_eax = 0;
        });
    }
    void TearDown() override {
        voice_fakes_.reset();
        c_.reset();
        source_fakes_.reset();
        f_.reset();
        DecoderBench::TearDown();
    }

    // A container of two packets of one stream, each one stream packet of
    // payload; `passes` times their bytes in order is what a track plays.
    std::vector<uint8_t> lay_out_container(int passes) {
        CB::Format f;
        f.block = 64;
        CB::Bytes a(kStreamPacket), b(kStreamPacket);
        for (uint32_t i = 0; i < kStreamPacket; i++) {
            a[i] = static_cast<uint8_t>(i);
            b[i] = static_cast<uint8_t>(0x80 + i / 2);
        }
        file = CB::file({CB::packet_layout(2, kContainerPacket, kContainerPacket), CB::stream(f)}, 0, 0);
        for (const CB::Bytes& p : {CB::packet(1, a, kContainerPacket), CB::packet(1, b, kContainerPacket)})
            file.insert(file.end(), p.begin(), p.end());
        std::vector<uint8_t> expected;
        for (int pass = 0; pass < passes; pass++) {
            expected.insert(expected.end(), a.begin(), a.end());
            expected.insert(expected.end(), b.begin(), b.end());
        }
        return expected;
    }

    // Runs `step` until the stream is ended (at most 40 rounds), the stream
    // taking every packet submitted between rounds.
    template <typename Step>
    void pump_until_end(Step step) {
        namespace sc = audio_runtime::stream_context;
        for (int round = 0; round < 40 && f_->end.calls.empty(); round++) {
            step();
            for (uint32_t i = 0; i < 2; i++) {
                const uint32_t s = track_stream::slot_at(context, i);
                if (rd32(s + sc::kMarker) != sc::kMarkerNoData) wr32(s, 0);
            }
        }
    }

    // The codec and the decode driver, faked unless a test runs the real ones.
    void run_real_codec() { c_.reset(); }
    struct CodecFakes {
        FakeFn codec{0x00152122, 44}, codec_release{0x0015219C, 4}, driver{0x0014F9B5, 8};
    };
    // For a track that takes its voice from the pool: the pool hands out the
    // bench's voice, which plays; the voice's pitch, volume and formats are
    // stood in for, and the play event's scheduling, its events from the
    // test heap.
    void fake_the_voice() {
        voice_fakes_ = std::make_unique<VoiceFakes>();
        voice_fakes_->voice.body([this](const FakeCall& c) {
            wr32(c.arg(3), voice);
            g_eax = 0;
        });
        voice_fakes_->playing.returns_eax(1);
        voice_fakes_->take_event.body([this](const FakeCall&) { g_eax = heap(64); });
        voice_fakes_->activate.returns_eax(0);
        voice_fakes_->run_now.returns_eax(0);
    }
    struct VoiceFakes {
        FakeFn voice{0x001350C4, 16}, buffer_format{0x0012ADAA, 8}, stream_format{0x0012AF6B, 8},
            apply_pitch{0x0013886D, 4}, apply_volume{0x001387CE, 4}, playing{0x00136DB5, 0},
            take_event{0x001353DC, 0}, activate{0x001389BE, 4}, run_now{0x001390F4, 8};
    };
    std::unique_ptr<VoiceFakes> voice_fakes_;

    // The source's entry lookup and packet size, faked unless a test plays a real wave source.
    void run_real_source() { source_fakes_.reset(); }
    struct SourceFakes {
        FakeFn entry{0x0013740F, 8}, packet_size{0x0013752B, 8};
    };
    struct Fakes {
        FakeFn parser_alloc{0x001017D0, 0}, parser_release{0x00101725, 0}, pcm{0x00128CF3, 16}, make_context{0x00135299, 12}, notify{0x00138F14, 8}, work{0x0012A146, 0},
            submit{0x00160060, 12}, end{0x00160070, 4};
    };
    CB::Bytes file;
    std::vector<uint8_t> played;
    uint32_t sound = 0, t = 0, source = 0, voice = 0, context = 0;
    std::unique_ptr<Fakes> f_;
    std::unique_ptr<CodecFakes> c_;
    std::unique_ptr<SourceFakes> source_fakes_;
};

}  // namespace vavodo_test
