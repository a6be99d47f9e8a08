// Sound output on Windows: XAudio2 loaded at run time from the system
// folder, and waveOut for the fallback.
#include <windows.h>
#include <mmsystem.h>
#include <mmdeviceapi.h>
#include <objbase.h>
#include <xaudio2.h>

#include <cstring>

#include "platform/audio_out.h"

namespace {

// Shared by both devices, so they take the same samples: 16-bit stereo, where a frame is 2 * 16 /
// 8 = 4 bytes.
WAVEFORMATEX output_format() {
    WAVEFORMATEX f{};
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = 2;
    f.nSamplesPerSec = PLAT_AUDIO_RATE;
    f.wBitsPerSample = 16;
    f.nBlockAlign = 4;
    f.nAvgBytesPerSec = PLAT_AUDIO_RATE * 4;
    return f;
}

using xaudio2_create_fn = HRESULT(WINAPI*)(IXAudio2**, UINT32, XAUDIO2_PROCESSOR);

// Whether the system has a default playback device. Without one, Wine's
// XAudio2 crashes inside CreateMasteringVoice instead of failing, so the
// mastering voice is not attempted.
HRESULT default_endpoint() {
    // Needs COM on the calling thread, which open() sets up before steps() gets here.
    IMMDeviceEnumerator* e = nullptr;
    HRESULT hr = CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL, __uuidof(IMMDeviceEnumerator),
                                  reinterpret_cast<void**>(&e));
    if (FAILED(hr)) return hr;
    IMMDevice* d = nullptr;
    hr = e->GetDefaultAudioEndpoint(eRender, eConsole, &d);
    // Only the existence of the device matters, so it is released at once and hr carries the
    // answer.
    if (d) d->Release();
    e->Release();
    return hr;
}

// Engine callback: only the critical error matters.
class engine_callback : public IXAudio2EngineCallback {
public:
    // Runs on a thread of XAudio2's, not on the one that called open().
    void (*critical)(uint32_t) = nullptr;
    void STDMETHODCALLTYPE OnProcessingPassStart() override {}
    void STDMETHODCALLTYPE OnProcessingPassEnd() override {}
    void STDMETHODCALLTYPE OnCriticalError(HRESULT error) override {
        if (critical) critical(static_cast<uint32_t>(error));
    }
};

// open() builds engine, mastering voice and source voice in that order; submit() then feeds the
// source voice and queued() tells how much is waiting. Each pointer is null while its object does
// not exist, which is how the methods recognize a closed or half-opened device.
class xaudio2_device : public plat_audio_device {
public:
    // The search runs once, and a failed one is remembered too: the name then stays null and
    // open() stops at the create stage.
    const char* library() override {
        if (!resolved_) {
            resolved_ = true;
            // System folder only: a DLL of the same name beside the program or
            // in the current folder is never picked up.
            static const wchar_t* const names[] = {L"XAudio2_9.dll", L"XAudio2_8.dll", L"XAudio2_9redist.dll"};
            static const char* const narrow[] = {"XAudio2_9.dll", "XAudio2_8.dll", "XAudio2_9redist.dll"};
            for (int i = 0; i < 3 && !create_; i++) {
                HMODULE m = LoadLibraryExW(names[i], nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
                if (!m) continue;
                auto fn = reinterpret_cast<xaudio2_create_fn>(
                    reinterpret_cast<void*>(GetProcAddress(m, "XAudio2Create")));
                if (!fn) {
                    FreeLibrary(m);
                    continue;
                }
                // The module stays loaded, since create_ points into it.
                create_ = fn;
                name_ = narrow[i];
            }
        }
        return name_;
    }

    plat_audio_open_result open(void (*critical)(uint32_t)) override {
        HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        com_here_ = SUCCEEDED(hr);
        // RPC_E_CHANGED_MODE means the thread already has COM in another mode, which will do. That
        // call added no reference, so com_here_ stays false and nothing is given back for it.
        if (FAILED(hr) && hr != RPC_E_CHANGED_MODE) return {PLAT_AUDIO_STAGE_COM, static_cast<uint32_t>(hr)};
        library();
        plat_audio_open_result r = steps(critical);
        if (r.stage != PLAT_AUDIO_OPENED) {
            // steps() can stop halfway; close() releases whatever it had made, and this must
            // happen before COM is given up.
            close();
            if (com_here_) CoUninitialize();
            com_here_ = false;
        }
        return r;
    }

    // Returns -1 without a source voice, to tell a closed device from a queue that has run empty
    // (0).
    int queued() override {
        if (!source_) return -1;
        XAUDIO2_VOICE_STATE st{};
        // The flag skips working out the played sample count, which is not used here.
        source_->GetState(&st, XAUDIO2_VOICE_NOSAMPLESPLAYED);
        return static_cast<int>(st.BuffersQueued);
    }

    // XAudio2 does not copy the samples, so frames must stay unchanged until the buffer has been
    // played. count is in frames: 480 of them are 1920 bytes.
    uint32_t submit(const int16_t* frames, uint32_t count) override {
        if (!source_) return PLAT_AUDIO_E_FAIL;
        XAUDIO2_BUFFER b{};
        b.AudioBytes = count * 4;
        b.pAudioData = reinterpret_cast<const BYTE*>(frames);
        return static_cast<uint32_t>(source_->SubmitSourceBuffer(&b, nullptr));
    }

    // Takes things down in reverse order, because a mastering voice cannot be destroyed while a
    // source voice still sends to it. The null checks let it run after a partial open and more
    // than once.
    void close() override {
        if (source_) {
            source_->Stop(0, XAUDIO2_COMMIT_NOW);
            source_->FlushSourceBuffers();
            source_->DestroyVoice();
            source_ = nullptr;
        }
        if (master_) {
            master_->DestroyVoice();
            master_ = nullptr;
        }
        if (engine_) {
            engine_->UnregisterForCallbacks(&callback_);
            engine_->Release();
            engine_ = nullptr;
        }
    }

private:
    plat_audio_open_result steps(void (*critical)(uint32_t)) {
        HRESULT hr = create_ ? create_(&engine_, 0, XAUDIO2_DEFAULT_PROCESSOR) : E_NOTIMPL;
        if (FAILED(hr)) {
            engine_ = nullptr;
            return {PLAT_AUDIO_STAGE_CREATE, static_cast<uint32_t>(hr)};
        }
        // Set before registering, so that an error reported right away finds its receiver.
        callback_.critical = critical;
        engine_->RegisterForCallbacks(&callback_);
        hr = default_endpoint();
        if (FAILED(hr)) return {PLAT_AUDIO_STAGE_MASTER, static_cast<uint32_t>(hr)};
        hr = engine_->CreateMasteringVoice(&master_, 2, PLAT_AUDIO_RATE, 0, nullptr, nullptr,
                                           AudioCategory_GameEffects);
        if (FAILED(hr)) {
            master_ = nullptr;
            return {PLAT_AUDIO_STAGE_MASTER, static_cast<uint32_t>(hr)};
        }
        WAVEFORMATEX f = output_format();
        // With no send list the voice plays into the mastering voice, which therefore has to exist
        // first.
        hr = engine_->CreateSourceVoice(&source_, &f, 0, 2.0f, nullptr, nullptr, nullptr);
        if (FAILED(hr)) {
            source_ = nullptr;
            return {PLAT_AUDIO_STAGE_SOURCE, static_cast<uint32_t>(hr)};
        }
        // Started with an empty queue; buffers play as they are submitted.
        hr = source_->Start(0, XAUDIO2_COMMIT_NOW);
        if (FAILED(hr)) return {PLAT_AUDIO_STAGE_START, static_cast<uint32_t>(hr)};
        return {PLAT_AUDIO_OPENED, 0};
    }

    bool resolved_ = false;
    xaudio2_create_fn create_ = nullptr;
    const char* name_ = nullptr;
    // Whether open() took a COM reference that a failed open has to give back.
    bool com_here_ = false;
    IXAudio2* engine_ = nullptr;
    IXAudio2MasteringVoice* master_ = nullptr;
    IXAudio2SourceVoice* source_ = nullptr;
    // The engine keeps a pointer to this while it is registered, so it lives as long as the
    // device.
    engine_callback callback_;
};

// The fallback uses a fixed set of buffers in turn. There is no callback: the caller polls busy()
// and refills a buffer once it is free.
class waveout_device : public plat_wave_device {
public:
    uint32_t open() override {
        WAVEFORMATEX f = output_format();
        MMRESULT r = waveOutOpen(&out_, WAVE_MAPPER, &f, 0, 0, CALLBACK_NULL);
        if (r != MMSYSERR_NOERROR) {
            out_ = nullptr;
            return r;
        }
        // Headers are prepared once and used again for each write, so their buffers must keep
        // their place and length.
        for (int h = 0; h < PLAT_WAVE_HEADERS; h++) {
            headers_[h] = WAVEHDR{};
            headers_[h].lpData = reinterpret_cast<LPSTR>(buffers_[h]);
            headers_[h].dwBufferLength = sizeof buffers_[h];
            waveOutPrepareHeader(out_, &headers_[h], sizeof(WAVEHDR));
            written_[h] = false;
        }
        return 0;
    }

    bool busy(int h) override {
        h &= 3;
        // A header not yet written has no WHDR_DONE either, so written_ is needed to tell it from
        // one still playing.
        return written_[h] && !(headers_[h].dwFlags & WHDR_DONE);
    }

    uint32_t write(int h, const int16_t* frames) override {
        // Wraps the index into 0 to 3, as busy() does: 5 means 1.
        h &= 3;
        if (!out_) return MMSYSERR_INVALHANDLE;
        if (busy(h)) return WAVERR_STILLPLAYING;
        // Copies a whole buffer, so frames must hold PLAT_WAVE_FRAMES stereo frames; the caller
        // may reuse them afterwards.
        memcpy(buffers_[h], frames, sizeof buffers_[h]);
        // Clears the mark of the previous play, which busy() would otherwise take for the end of
        // this one.
        headers_[h].dwFlags &= ~WHDR_DONE;
        MMRESULT r = waveOutWrite(out_, &headers_[h], sizeof(WAVEHDR));
        // A refused write leaves the buffer free for another try.
        written_[h] = r == MMSYSERR_NOERROR;
        return r;
    }

private:
    HWAVEOUT out_ = nullptr;
    WAVEHDR headers_[PLAT_WAVE_HEADERS] = {};
    bool written_[PLAT_WAVE_HEADERS] = {};
    int16_t buffers_[PLAT_WAVE_HEADERS][PLAT_WAVE_FRAMES * 2];
};

}  // namespace

// Made on the first call and not deleted, so the pointer holds until the process ends.
plat_audio_device* plat_audio_queue_device() {
    static auto* device = new xaudio2_device();
    return device;
}

plat_wave_device* plat_audio_wave_device() {
    static auto* device = new waveout_device();
    return device;
}

void plat_audio_thread_priority() {
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_ABOVE_NORMAL);
}
