// The video source on Windows: Media Foundation's source reader, loaded at
// run time from the system folder (Windows N editions come without it).
#include <initguid.h>
#include <windows.h>
#include <mfapi.h>
#include <mferror.h>
#include <mfidl.h>
#include <mfobjects.h>
#include <mfreadwrite.h>
#include <propidl.h>

#include <cstdio>
#include <string>

#include "platform/dynlib.h"
#include "platform/host_files.h"
#include "platform/video_source.h"

namespace {

using mf_startup_fn = HRESULT(WINAPI*)(ULONG, DWORD);
using mf_shutdown_fn = HRESULT(WINAPI*)();
using mf_create_attributes_fn = HRESULT(WINAPI*)(IMFAttributes**, UINT32);
using mf_create_media_type_fn = HRESULT(WINAPI*)(IMFMediaType**);
using mf_create_reader_fn = HRESULT(WINAPI*)(LPCWSTR, IMFAttributes*, IMFSourceReader**);

// Media Foundation SDK version 2, API version 0x70; the lite start (no sockets).
constexpr ULONG kMfVersion = 0x20070;
constexpr DWORD kMfStartLite = 1;
constexpr DWORD kFirstVideo = static_cast<DWORD>(MF_SOURCE_READER_FIRST_VIDEO_STREAM);

// The run-time binding: tried once; the libraries stay loaded.
struct mf_binding {
    bool tried;
    mf_startup_fn startup;
    mf_shutdown_fn shutdown;
    mf_create_attributes_fn create_attributes;
    mf_create_media_type_fn create_media_type;
    mf_create_reader_fn create_reader;
};
mf_binding s_mfdyn;
void* (*s_lookup_override)(const char*, const char*);

void* lookup(const char* library, const char* name) {
    if (s_lookup_override) return s_lookup_override(library, name);
    plat_library* lib = plat_library_open_system(library);
    return lib ? plat_library_symbol(lib, name) : nullptr;
}

int mfdyn_load() {
    if (!s_mfdyn.tried) {
        s_mfdyn.tried = true;
        s_mfdyn.startup = reinterpret_cast<mf_startup_fn>(lookup("mfplat.dll", "MFStartup"));
        s_mfdyn.shutdown = reinterpret_cast<mf_shutdown_fn>(lookup("mfplat.dll", "MFShutdown"));
        s_mfdyn.create_attributes =
            reinterpret_cast<mf_create_attributes_fn>(lookup("mfplat.dll", "MFCreateAttributes"));
        s_mfdyn.create_media_type =
            reinterpret_cast<mf_create_media_type_fn>(lookup("mfplat.dll", "MFCreateMediaType"));
        s_mfdyn.create_reader =
            reinterpret_cast<mf_create_reader_fn>(lookup("mfreadwrite.dll", "MFCreateSourceReaderFromURL"));
        if (!s_mfdyn.startup || !s_mfdyn.create_reader) {
            std::fprintf(stderr, "  [MF] Media Foundation is not installed (Windows N edition?)\n");
            std::fflush(stderr);
        }
    }
    return s_mfdyn.startup && s_mfdyn.shutdown && s_mfdyn.create_attributes && s_mfdyn.create_media_type &&
                   s_mfdyn.create_reader
               ? 1
               : 0;
}

template <typename T>
void release(T*& p) {
    if (p) {
        p->Release();
        p = nullptr;
    }
}

void log_hr(const char* format, HRESULT hr) {
    std::fprintf(stderr, format, static_cast<unsigned long>(hr));
    std::fflush(stderr);
}

class mf_source final : public plat_video_source {
public:
    plat_video_start_result start() override {
        HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        if (FAILED(hr) && hr != RPC_E_CHANGED_MODE) {
            log_hr("  [VIDEO] CoInitializeEx failed: 0x%08lX\n", hr);
            hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
            if (FAILED(hr)) {
                log_hr("  [VIDEO] CoInitializeEx (STA) also failed: 0x%08lX\n", hr);
                return {PLAT_VIDEO_STAGE_COM, static_cast<uint32_t>(hr)};
            }
        }
        // A thread already in the other model keeps it and owes no uninitialise.
        com_started_ = SUCCEEDED(hr);
        hr = mfdyn_load() ? s_mfdyn.startup(kMfVersion, kMfStartLite) : E_NOTIMPL;
        if (FAILED(hr)) {
            if (com_started_) CoUninitialize();
            com_started_ = false;
            return {PLAT_VIDEO_STAGE_MEDIA, static_cast<uint32_t>(hr)};
        }
        mf_started_ = true;
        return {PLAT_VIDEO_STARTED, 0};
    }

    void stop() override {
        close();
        if (mf_started_ && s_mfdyn.shutdown) s_mfdyn.shutdown();
        mf_started_ = false;
        if (com_started_) CoUninitialize();
        com_started_ = false;
    }

    plat_video_open_result open(const char* utf8_path, plat_video_info* info) override {
        close();
        *info = plat_video_info{};
        IMFAttributes* attributes = nullptr;
        IMFMediaType* native = nullptr;
        IMFMediaType* wanted = nullptr;
        IMFMediaType* current = nullptr;
        auto fail = [&](int stage, HRESULT hr) {
            release(current);
            release(wanted);
            release(native);
            release(attributes);
            close();
            return plat_video_open_result{stage, static_cast<uint32_t>(hr)};
        };
        const bool bound = mfdyn_load() != 0;
        HRESULT hr = bound ? s_mfdyn.create_attributes(&attributes, 1) : E_NOTIMPL;
        if (bound && FAILED(hr)) return fail(PLAT_VIDEO_STAGE_OTHER, hr);
        const std::u16string wide = plat_utf8_to_utf16(utf8_path);
        if (bound) hr = s_mfdyn.create_reader(reinterpret_cast<LPCWSTR>(wide.c_str()), attributes, &reader_);
        if (FAILED(hr) || !reader_) return fail(PLAT_VIDEO_STAGE_READER, FAILED(hr) ? hr : E_FAIL);

        hr = reader_->GetNativeMediaType(kFirstVideo, 0, &native);
        if (FAILED(hr)) return fail(PLAT_VIDEO_STAGE_STREAM, hr);
        UINT64 v = 0;
        if (SUCCEEDED(native->GetUINT64(MF_MT_FRAME_SIZE, &v))) {
            info->width = static_cast<uint32_t>(v >> 32);
            info->height = static_cast<uint32_t>(v);
        }
        if (SUCCEEDED(native->GetUINT64(MF_MT_FRAME_RATE, &v))) {
            info->rate_num = static_cast<uint32_t>(v >> 32);
            info->rate_den = static_cast<uint32_t>(v);
        }
        PROPVARIANT duration;
        PropVariantInit(&duration);
        if (SUCCEEDED(reader_->GetPresentationAttribute(static_cast<DWORD>(MF_SOURCE_READER_MEDIASOURCE),
                                                        MF_PD_DURATION, &duration)) &&
            duration.vt == VT_UI8) {
            info->has_duration = true;
            info->duration_100ns = duration.uhVal.QuadPart;
        }
        PropVariantClear(&duration);

        // RGB32, else NV12, else YUY2, else whatever the decoder gives.
        const GUID* const subtypes[] = {&MFVideoFormat_RGB32, &MFVideoFormat_NV12, &MFVideoFormat_YUY2};
        const char* const next_lines[] = {"  [VIDEO] RGB32 failed (0x%08lX), trying NV12...\n",
                                          "  [VIDEO] NV12 failed (0x%08lX), trying YUY2...\n",
                                          "  [VIDEO] All formats failed, using decoder default (hr=0x%08lX)\n"};
        for (int i = 0; i < 3; ++i) {
            hr = s_mfdyn.create_media_type(&wanted);
            if (SUCCEEDED(hr)) hr = wanted->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video);
            if (SUCCEEDED(hr)) hr = wanted->SetGUID(MF_MT_SUBTYPE, *subtypes[i]);
            if (SUCCEEDED(hr)) hr = reader_->SetCurrentMediaType(kFirstVideo, nullptr, wanted);
            release(wanted);
            if (SUCCEEDED(hr)) break;
            log_hr(next_lines[i], hr);
        }
        hr = reader_->GetCurrentMediaType(kFirstVideo, &current);
        if (FAILED(hr)) return fail(PLAT_VIDEO_STAGE_OTHER, hr);
        GUID subtype{};
        info->format = PLAT_VIDEO_OTHER;
        if (SUCCEEDED(current->GetGUID(MF_MT_SUBTYPE, &subtype))) {
            if (subtype == MFVideoFormat_RGB32) info->format = PLAT_VIDEO_RGB32;
            else if (subtype == MFVideoFormat_NV12) info->format = PLAT_VIDEO_NV12;
            else if (subtype == MFVideoFormat_YUY2) info->format = PLAT_VIDEO_YUY2;
        }
        UINT32 stride = 0;
        if (SUCCEEDED(current->GetUINT32(MF_MT_DEFAULT_STRIDE, &stride))) {
            info->has_default_stride = true;
            info->default_stride = static_cast<int32_t>(stride);
        }
        release(current);
        release(native);
        release(attributes);
        return {PLAT_VIDEO_OPENED, 0};
    }

    int read(plat_video_sample* out, bool want_pitch) override {
        release_sample();
        *out = plat_video_sample{};
        if (!reader_) {
            out->code = static_cast<uint32_t>(E_FAIL);
            return PLAT_VIDEO_ERROR;
        }
        DWORD stream = 0, flags = 0;
        LONGLONG stamp = 0;
        const HRESULT hr = reader_->ReadSample(kFirstVideo, 0, &stream, &flags, &stamp, &sample_);
        if (FAILED(hr)) {
            release(sample_);
            out->code = static_cast<uint32_t>(hr);
            return PLAT_VIDEO_ERROR;
        }
        if (flags & MF_SOURCE_READERF_ENDOFSTREAM) {
            release(sample_);
            return PLAT_VIDEO_END;
        }
        if (!sample_) return PLAT_VIDEO_NO_SAMPLE;
        if (want_pitch) {
            IMFMediaBuffer* whole = nullptr;
            if (SUCCEEDED(sample_->ConvertToContiguousBuffer(&whole))) {
                IMF2DBuffer* two_d = nullptr;
                if (SUCCEEDED(whole->QueryInterface(IID_PPV_ARGS(&two_d)))) {
                    BYTE* scan = nullptr;
                    LONG pitch = 0;
                    if (SUCCEEDED(two_d->Lock2D(&scan, &pitch))) {
                        out->has_pitch = true;
                        out->pitch_negative = pitch < 0;
                        two_d->Unlock2D();
                    }
                    release(two_d);
                }
                release(whole);
            }
        }
        if (SUCCEEDED(sample_->ConvertToContiguousBuffer(&buffer_))) {
            BYTE* data = nullptr;
            DWORD length = 0;
            if (SUCCEEDED(buffer_->Lock(&data, nullptr, &length))) {
                locked_ = true;
                out->data = data;
                out->length = data ? length : 0;
            }
        }
        return PLAT_VIDEO_SAMPLE;
    }

    void release_sample() override {
        if (buffer_ && locked_) buffer_->Unlock();
        locked_ = false;
        release(buffer_);
        release(sample_);
    }

    void close() override {
        release_sample();
        release(reader_);
    }

private:
    IMFSourceReader* reader_ = nullptr;
    IMFSample* sample_ = nullptr;
    IMFMediaBuffer* buffer_ = nullptr;
    bool locked_ = false;
    bool com_started_ = false;
    bool mf_started_ = false;
};

}  // namespace

void plat_video_set_symbols_for_tests(void* (*lookup_fn)(const char* library, const char* name)) {
    s_lookup_override = lookup_fn;
    s_mfdyn = mf_binding{};
}

plat_video_source* plat_video_source_host() {
    static mf_source source;
    return &source;
}
