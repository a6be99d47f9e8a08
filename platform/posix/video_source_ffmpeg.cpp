// The video source on Linux: FFmpeg's demuxers and decoders, reading the
// file through the host-file layer, every picture handed out as NV12 (the
// luma plane, then rows of interleaved U, V, packed without gaps).
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/host_files.h"
#include "platform/video_source.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

namespace {

// After this many packets in a row that the decoder rejects the stream is
// taken as unreadable: the movie ends as on a read error.
constexpr int kRejectLimit = 30;
constexpr int kIoBufferBytes = 32 * 1024;

struct file_io {
    plat_file* file = nullptr;
    uint64_t position = 0;
    uint64_t size = 0;
};

// Hands FFmpeg the next bytes and moves the position on by the count actually read, so a short
// read is continued by the next call. The end of the file has to be reported as AVERROR_EOF, since
// libavformat does not take 0 bytes as an end marker.
int io_read(void* opaque, uint8_t* buffer, int size) {
    auto* io = static_cast<file_io*>(opaque);
    if (size <= 0) return 0;
    uint32_t error = 0;
    const int64_t got = plat_file_pread(io->file, buffer, static_cast<uint32_t>(size), io->position, &error);
    if (got < 0) return AVERROR(EIO);
    if (got == 0) return AVERROR_EOF;
    io->position += static_cast<uint64_t>(got);
    return static_cast<int>(got);
}

// Moves the position without touching the file; AVSEEK_SIZE asks for the length and moves nothing.
// At position 100, SEEK_CUR with -30 gives 70, while -130 gives EINVAL and leaves the position at
// 100. A target past the end is accepted.
int64_t io_seek(void* opaque, int64_t offset, int whence) {
    auto* io = static_cast<file_io*>(opaque);
    // libavformat may add AVSEEK_FORCE to whence; left in, it would make the comparisons below
    // fail.
    whence &= ~AVSEEK_FORCE;
    if (whence == AVSEEK_SIZE) return static_cast<int64_t>(io->size);
    int64_t base = 0;
    if (whence == SEEK_CUR) base = static_cast<int64_t>(io->position);
    else if (whence == SEEK_END) base = static_cast<int64_t>(io->size);
    else if (whence != SEEK_SET) return AVERROR(EINVAL);
    const int64_t to = base + offset;
    if (to < 0) return AVERROR(EINVAL);
    io->position = static_cast<uint64_t>(to);
    return to;
}

uint32_t hresult_of(int av_error) {
    if (av_error == AVERROR(ENOMEM)) return PLAT_VIDEO_E_OUTOFMEMORY;
    return PLAT_VIDEO_E_FAIL;
}

// Holds one movie at a time: open builds the chain of file, AVIO context, demuxer and decoder, and
// read pulls pictures through it. avio_ keeps the address of io_, so the object must not move
// while a movie is open. Nothing is locked, so calls must not overlap.
class ffmpeg_source final : public plat_video_source {
public:
    plat_video_start_result start() override {
        // Damaged movies would fill the log with the decoder's own complaints;
        // the source says once what it skipped.
        av_log_set_level(AV_LOG_FATAL);
        return {PLAT_VIDEO_STARTED, 0};
    }
    void stop() override { close(); }

    // Each failure after the file is opened calls close before it returns, so no half-built chain
    // is left behind. *info is written after the last step that can fail, so a failed open leaves
    // it untouched.
    plat_video_open_result open(const char* utf8_path, plat_video_info* info) override {
        close();
        const std::u16string wide = plat_utf8_to_utf16(utf8_path);
        uint32_t error = 0;
        io_.file = plat_file_open(wide.c_str(), 0x80000000u, 1 | 2, PLAT_OPEN_EXISTING, 0, &error);
        // The low 16 bits of the file layer's error go under a fixed upper half: error 2 gives
        // 0x80070002.
        if (!io_.file) return {PLAT_VIDEO_STAGE_READER, 0x80070000u | (error & 0xFFFF)};
        plat_file_info fi{};
        if (plat_file_query(io_.file, &fi, &error)) io_.size = fi.size;
        io_.position = 0;

        auto* buffer = static_cast<uint8_t*>(av_malloc(kIoBufferBytes));
        if (buffer) avio_ = avio_alloc_context(buffer, kIoBufferBytes, 0, &io_, io_read, nullptr, io_seek);
        // avio_ is null if either allocation failed. Without a context the buffer still belongs to
        // this function, and av_free accepts null.
        if (!avio_) {
            av_free(buffer);
            close();
            return {PLAT_VIDEO_STAGE_READER, PLAT_VIDEO_E_OUTOFMEMORY};
        }
        format_ = avformat_alloc_context();
        if (!format_) {
            close();
            return {PLAT_VIDEO_STAGE_READER, PLAT_VIDEO_E_OUTOFMEMORY};
        }
        format_->pb = avio_;
        // The flag makes avformat_close_input leave pb alone, which is why close frees avio_
        // itself.
        format_->flags |= AVFMT_FLAG_CUSTOM_IO;
        int rc = avformat_open_input(&format_, utf8_path, nullptr, nullptr);
        if (rc < 0) {
            // A failed open frees the format context itself.
            format_ = nullptr;
            close();
            return {PLAT_VIDEO_STAGE_READER, hresult_of(rc)};
        }
        rc = avformat_find_stream_info(format_, nullptr);
        if (rc < 0) {
            close();
            return {PLAT_VIDEO_STAGE_READER, hresult_of(rc)};
        }
        for (unsigned i = 0; i < format_->nb_streams; ++i) {
            if (format_->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
                stream_ = static_cast<int>(i);
                break;
            }
        }
        if (stream_ < 0) {
            close();
            return {PLAT_VIDEO_STAGE_STREAM, PLAT_VIDEO_E_NO_STREAM};
        }
        AVStream* st = format_->streams[stream_];
        const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
        codec_ = codec ? avcodec_alloc_context3(codec) : nullptr;
        if (!codec_ || avcodec_parameters_to_context(codec_, st->codecpar) < 0) {
            close();
            return {PLAT_VIDEO_STAGE_STREAM, PLAT_VIDEO_E_UNSUPPORTED};
        }
        codec_->thread_count = 1;  // the movie thread decodes; no threads of FFmpeg's own
        if (avcodec_open2(codec_, codec, nullptr) < 0) {
            close();
            return {PLAT_VIDEO_STAGE_STREAM, PLAT_VIDEO_E_UNSUPPORTED};
        }
        packet_ = av_packet_alloc();
        frame_ = av_frame_alloc();
        if (!packet_ || !frame_) {
            close();
            return {PLAT_VIDEO_STAGE_READER, PLAT_VIDEO_E_OUTOFMEMORY};
        }

        *info = plat_video_info{};
        info->width = st->codecpar->width > 0 ? static_cast<uint32_t>(st->codecpar->width) : 0;
        info->height = st->codecpar->height > 0 ? static_cast<uint32_t>(st->codecpar->height) : 0;
        // The average rate is preferred, for example 30000/1001; r_frame_rate stands in when the
        // container gives no usable average.
        AVRational rate = st->avg_frame_rate;
        if (rate.num <= 0 || rate.den <= 0) rate = st->r_frame_rate;
        if (rate.num > 0 && rate.den > 0) {
            info->rate_num = static_cast<uint32_t>(rate.num);
            info->rate_den = static_cast<uint32_t>(rate.den);
        }
        if (format_->duration != AV_NOPTS_VALUE && format_->duration >= 0) {
            info->has_duration = true;
            // FFmpeg counts in units of 1/AV_TIME_BASE second: 2500000 (2.5 s) becomes 25000000
            // units of 100 ns.
            info->duration_100ns = static_cast<uint64_t>(format_->duration) * 10000000 / AV_TIME_BASE;
        }
        info->format = PLAT_VIDEO_NV12;
        info->has_default_stride = true;
        info->default_stride = static_cast<int32_t>(info->width);
        width_ = info->width;
        height_ = info->height;
        rejected_ = 0;
        rejected_total_ = 0;
        draining_ = false;
        return {PLAT_VIDEO_OPENED, 0};
    }

    // Asks the decoder for a picture first and feeds it a packet when it answers EAGAIN, until one
    // call can end with a picture, a rejected one, the end or an error. sample->data points into
    // picture_, so it holds until the next read or close.
    int read(plat_video_sample* sample, bool want_pitch) override {
        *sample = plat_video_sample{};
        if (!codec_) {
            sample->code = PLAT_VIDEO_E_FAIL;
            return PLAT_VIDEO_ERROR;
        }
        for (;;) {
            const int got = avcodec_receive_frame(codec_, frame_);
            if (got == 0) {
                const bool packed = pack_nv12();
                av_frame_unref(frame_);
                if (!packed) return reject(sample);
                rejected_ = 0;
                sample->data = picture_.data();
                sample->length = picture_.size();
                if (want_pitch) {
                    sample->has_pitch = true;  // rows are handed out top row first
                    sample->pitch_negative = false;
                }
                return PLAT_VIDEO_SAMPLE;
            }
            if (got == AVERROR_EOF) return PLAT_VIDEO_END;
            if (got != AVERROR(EAGAIN)) return reject(sample);
            // After the null packet there is nothing left to feed, so a decoder that still asks
            // for input ends the movie instead of looping here.
            if (draining_) return PLAT_VIDEO_END;

            const int rc = av_read_frame(format_, packet_);
            if (rc < 0) {
                // The end of the file, or a file cut short: what was decoded
                // is shown, then the movie ends normally.
                draining_ = true;
                // A null packet starts draining: the decoder gives out the pictures it still holds
                // back, then AVERROR_EOF.
                avcodec_send_packet(codec_, nullptr);
                continue;
            }
            if (packet_->stream_index != stream_) {
                av_packet_unref(packet_);
                continue;
            }
            const int sent = avcodec_send_packet(codec_, packet_);
            av_packet_unref(packet_);
            if (sent < 0 && sent != AVERROR(EAGAIN)) return reject(sample);
        }
    }

    void release_sample() override {}

    // Takes the chain down from the decoder to the file, because the demuxer may use avio_ until
    // it is closed and avio_ reads through io_. Null handles are skipped, so it can be called
    // twice or on a half-finished open.
    void close() override {
        if (frame_) av_frame_free(&frame_);
        if (packet_) av_packet_free(&packet_);
        if (codec_) avcodec_free_context(&codec_);
        if (format_) avformat_close_input(&format_);
        if (avio_) {
            // libavformat may have replaced the buffer given to it in open, so the one the context
            // holds now is freed; avio_context_free does not free it.
            av_freep(&avio_->buffer);
            avio_context_free(&avio_);
        }
        if (io_.file) plat_file_close(io_.file);
        io_ = file_io{};
        stream_ = -1;
        width_ = height_ = 0;
        picture_.clear();
        picture_.shrink_to_fit();
    }

    ~ffmpeg_source() override { close(); }

private:
    // A damaged packet or picture: skipped (the previous picture stays),
    // logged once per movie; a long run of them ends the movie.
    int reject(plat_video_sample* sample) {
        // rejected_total_ runs for the whole movie and gates the message; rejected_ goes back to 0
        // with each good picture. With a limit of 30, the 29th rejection in a row still gives
        // NO_SAMPLE and the 30th gives ERROR.
        if (rejected_total_++ == 0) {
            std::fprintf(stderr, "  [VIDEO] the decoder rejected a damaged frame; skipped\n");
            std::fflush(stderr);
        }
        if (++rejected_ >= kRejectLimit) {
            sample->code = PLAT_VIDEO_E_FAIL;
            return PLAT_VIDEO_ERROR;
        }
        return PLAT_VIDEO_NO_SAMPLE;
    }

    // The decoded picture as NV12 of the size the stream announced (a
    // picture of another size is cut or padded with black).
    bool pack_nv12() {
        const AVPixelFormat pf = static_cast<AVPixelFormat>(frame_->format);
        const bool planar = pf == AV_PIX_FMT_YUV420P || pf == AV_PIX_FMT_YUVJ420P;
        if (!planar && pf != AV_PIX_FMT_NV12) return false;
        const uint64_t w = width_, h = height_;
        if (w == 0 || h == 0) return false;
        const uint64_t chroma_rows = (h + 1) / 2;
        // A 6x4 picture takes 24 luma bytes and 2 chroma rows of 6, 36 in all. Luma starts at 0
        // and chroma at 128, its neutral value, so whatever the copies below do not reach is
        // black.
        picture_.assign(w * h + chroma_rows * w + (w & 1), 0);
        for (uint64_t i = w * h; i < picture_.size(); ++i) picture_[i] = 128;
        const uint64_t fw = frame_->width > 0 ? static_cast<uint64_t>(frame_->width) : 0;
        const uint64_t fh = frame_->height > 0 ? static_cast<uint64_t>(frame_->height) : 0;
        // With 640x480 announced and a 640x352 frame, 352 rows are copied and the lower 128 stay
        // black. The signed row offsets below also allow a negative linesize.
        const uint64_t cw = fw < w ? fw : w, ch = fh < h ? fh : h;
        for (uint64_t y = 0; y < ch; ++y) {
            std::memcpy(&picture_[y * w], frame_->data[0] + static_cast<int64_t>(y) * frame_->linesize[0], cw);
        }
        uint8_t* uv = picture_.data() + w * h;
        const uint64_t crows = (ch + 1) / 2, ccols = (cw + 1) / 2;
        for (uint64_t y = 0; y < crows; ++y) {
            uint8_t* row = uv + y * w;
            if (planar) {
                const uint8_t* u = frame_->data[1] + static_cast<int64_t>(y) * frame_->linesize[1];
                const uint8_t* v = frame_->data[2] + static_cast<int64_t>(y) * frame_->linesize[2];
                for (uint64_t x = 0; x < ccols; ++x) {
                    // An odd width has half a pair at the row's end: with w = 5 and x = 2, U goes
                    // to byte 4, and V would land in byte 5, the first of the next row, so it is
                    // dropped.
                    if (2 * x < w) row[2 * x] = u[x];
                    if (2 * x + 1 < w) row[2 * x + 1] = v[x];
                }
            } else {
                const uint8_t* src = frame_->data[1] + static_cast<int64_t>(y) * frame_->linesize[1];
                std::memcpy(row, src, 2 * ccols < w ? 2 * ccols : w);
            }
        }
        return true;
    }

    file_io io_;
    AVIOContext* avio_ = nullptr;
    AVFormatContext* format_ = nullptr;
    AVCodecContext* codec_ = nullptr;
    AVPacket* packet_ = nullptr;
    AVFrame* frame_ = nullptr;
    int stream_ = -1;
    uint32_t width_ = 0, height_ = 0;
    int rejected_ = 0;
    int rejected_total_ = 0;
    bool draining_ = false;
    std::vector<uint8_t> picture_;
};

}  // namespace

// FFmpeg is called directly here, so a symbol lookup handed in has nothing to replace and is
// ignored.
void plat_video_set_symbols_for_tests(void* (*)(const char*, const char*)) {}

plat_video_source* plat_video_source_host() {
    // One source serves the whole process. It is built on the first call and destroyed at exit, so
    // callers must not delete it.
    static ffmpeg_source source;
    return &source;
}
