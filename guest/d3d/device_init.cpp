// Device initialisation and shutdown: the notifier block, the ring, the DMA
// and graphics objects of the one FIFO channel, the GPU's first jump into
// the ring, the frame buffers, the display mode and the default states; and
// taking all of it down again, the frame buffers on their own included.
#include "guest/d3d/d3d_device.h"
#include "guest/d3d/gpu_hardware.h"

using namespace d3d;

namespace {

// Presentation parameters (offsets) read here.
enum : uint32_t {
    kWidth = 0,
    kHeight = 4,
    kBackFormat = 8,
    kFlags = 40,
    kRefreshRate = 44,
    kInterval = 48,
};

// Device fields written or read here.
enum : uint32_t {
    kVertexShader = 0x0380,
    kIndexBuffer = 0x038C,
    kHeapBlock = 0x0390,
    kReportBlocks = 0x039C,
    kCaptureCommand = 0x049C,
    kCaptureExtra = 0x04A4,
    kStageTextures = 0x0B38,
    kStageResources = 0x0B48,
    kSubchannelWords = 0x20DC,
    kRenderTarget = 0x21B4,
    kDepthInUse = 0x21B8,
    kBufferCount = 0x21BC,
    kBuffers = 0x21C0,
    kShownBuffer = 0x21C4,
    kDepthSurface = 0x21CC,
    kBufferMemory = 0x2230,
    kDisplayedMemory = 0x2234,
    kDepthMemory = 0x2238,
    kDmaWord9 = 0x2C14,
    kDmaWord10 = 0x2C18,
    kDmaWord11 = 0x2C1C,
    kNotifierBlock = 0x2C20,
    kNotifier64 = 0x2C24,
    kNotifier32 = 0x2C28,
};

// Resource header words.
enum : uint32_t { kCommon = 0, kUseTime = 8, kParent = 20 };

constexpr uint32_t kDirtyWord = 0x0012418C, kRegisterBaseCopy = 0x00124174;
constexpr uint32_t kStaticVertexShader = 0x00124800;
constexpr uint32_t kStateCache = 0x001246E8, kStateCacheWords = 70, kStateCacheCount = 0x001246EC;
constexpr uint32_t kStreamTable = 0x00124628, kStreams = 16, kStreamEntry = 12;
constexpr uint32_t kIdentity = 0x00122E60, kStageDefaults = 0x00123550, kRenderDefaults = 0x00123570;
constexpr uint32_t kPhysicalZero = 0x80000000;
constexpr uint32_t kSlotSavedDataQuery = 0x00170130;
constexpr uint32_t kReports = 64;

uint32_t gpu_of(uint32_t d) { return d + kGpuHardware; }

// Writes `words` at Put after making room when Put has reached the limit.
void write_words(uint32_t d, std::initializer_list<uint32_t> words, uint32_t return_address) {
    if (rd32(d + kPut) >= rd32(d + kLimit)) vavodo_call(sub_0011ABA0, return_address);
    uint32_t put = rd32(d + kPut);
    for (uint32_t w : words) {
        wr32(put, w);
        put += 4;
    }
    wr32(d + kPut, put);
}

void kick(uint32_t d, uint32_t return_address) {
    g_ecx = d;
    vavodo_call(sub_0011A740, return_address);
}

// Short delays until the GPU's get pointer reaches `target` (low 28 bits).
void wait_for_get(uint32_t d, uint32_t target, uint32_t return_address) {
    while (((load_shared(rd32(d + kChannelRegisters) + kDmaGet) ^ target) & 0x0FFFFFFF) != 0)
        vavodo_call(sub_0011A420, return_address);
}

// Drops the device's own reference; the last one destroys the resource.
void drop_internal(uint32_t resource, uint32_t return_address) {
    if (resource == 0) return;
    const uint32_t common = rd32(resource + kCommon) - 0x80000;
    wr32(resource + kCommon, common);
    if ((common & 0x0078FFFF) == 0) vavodo_call_args(sub_00118ED0, return_address, {resource});
}

void free_contiguous(uint32_t block, uint32_t return_address) {
    vavodo_kernel_call(kSlotContiguousFree, return_address, {block});
}

}  // namespace

// ecx = device; (presentation parameters): brings the GPU and the device to
// their start state. eax 0, 0x8007000E without a notifier block, or the
// failure of the ring or the frame buffers (the caller takes the device
// down). Pops 4.
void sub_0011CEB0() {
    const uint32_t d = g_ecx, p = vavodo_arg(0);
    const uint32_t block = vavodo_kernel_call(kSlotContiguousAlloc, 0x0011CEB1, {96, 0, 0x07FFFFFF, 0, 4});
    wr32(d + kNotifierBlock, block);
    if (block == 0) {
        g_eax = kOutOfMemory;
        vavodo_ret(4);
        return;
    }
    wr32(d + kDoneTimeAddress, block);
    wr32(d + kNotifier32, block + 32);
    wr32(d + kNotifier64, block + 64);
    vavodo_fill(block + 32, 0, 64);

    g_ecx = d;
    vavodo_call(sub_0011A4B0, 0x0011CEB2);
    if (static_cast<int32_t>(g_eax) < 0) {
        vavodo_ret(4);
        return;
    }
    wr32(kDirtyWord, rd32(kDirtyWord) | 0x7F7F);
    g_ecx = gpu_of(d);
    vavodo_call(sub_0011E8FD, 0x0011CEB3);

    // The object records live in the frame: the channel keeps only their
    // instance addresses.
    const uint32_t mark = g_esp;
    const uint32_t records = vavodo_locals(16 * 26, 4);
    const uint32_t channel_word = vavodo_locals(4, 4);
    auto record = [records](uint32_t handle) { return records + 16 * handle; };
    struct Dma {
        uint32_t handle, object_class, base, limit, device_word;
    };
    const Dma dma[] = {{3, 0x3D, 0, 0x07FFAFFF, 0},
                       {5, 0x02, 0, 0x07FFAFFF, 0},
                       {4, 0x03, 0, 0x07FFAFFF, 0},
                       {9, 0x3D, 0, 0x07FFAFFF, kDmaWord9},
                       {10, 0x3D, 0, 0x07FFAFFF, kDmaWord10},
                       {11, 0x3D, 0, 0x07FFAFFF, kDmaWord11},
                       {2, 0x03, block + 32, 31, 0},
                       {7, 0x3D, block + 64, 31, 0},
                       {12, 0x3D, kPhysicalZero, 0x10000000, 0},
                       {8, 0x3D, block, 32, 0},
                       {6, 0x02, 0, 0x07FFAFFF, 0}};
    for (const Dma& o : dma) {
        call_gpu_args(sub_0011E5EB, gpu_of(d), 0x0011CEB4, {o.handle, o.object_class, o.base, o.limit, record(o.handle)});
        if (o.device_word != 0) wr32(d + o.device_word, rd32(record(o.handle) + 12));
    }
    call_gpu_args(sub_0011E373, gpu_of(d), 0x0011CEB5, {0x206E, 0, record(6), 0, channel_word});
    for (uint32_t h : {6u, 12u, 2u, 7u, 4u, 5u, 3u, 9u, 10u, 11u, 8u})
        call_gpu_args(sub_0011E3D6, gpu_of(d), 0x0011CEB6, {record(h)});
    static const uint32_t kGraphics[11][2] = {{13, 0x97}, {14, 0x39}, {16, 0x9F}, {17, 0x62},
                                              {18, 0x44}, {19, 0x57}, {20, 0x43}, {21, 0x12},
                                              {22, 0x72}, {24, 0x19}, {25, 0x30}};
    for (const auto& k : kGraphics) call_gpu_args(sub_0011E6BA, gpu_of(d), 0x0011CEB7, {k[0], k[1], record(k[0])});
    const uint32_t nv = rd32(gpu_of(d) + kNvBase);
    wr32(d + kGpuRegisters, nv);
    wr32(d + kChannelRegisters, rd32(channel_word));
    wr32(kRegisterBaseCopy, nv);
    vavodo_locals_release(mark);

    // The GPU's get pointer starts at physical 0: a jump into the ring
    // there, and once the GPU has followed it the word is left as a marker.
    const uint32_t start = rd32(d + kPushStart);
    wr32(kPhysicalZero, (start & 0x0FFFFFFF) + 1);
    kick(d, 0x0011CEB8);
    wait_for_get(d, rd32(d + kPut), 0x0011CEB9);
    wr32(kPhysicalZero, 0xDEADBEEF);

    vavodo_call(sub_0011C670, 0x0011CEBA);
    g_ecx = d;
    vavodo_call_args(sub_0011C950, 0x0011CEBB, {p});
    if (static_cast<int32_t>(g_eax) < 0) {
        vavodo_ret(4);
        return;
    }
    vavodo_call_args(sub_00114DF0, 0x0011CEBC, {rd32(d + kShownBuffer)});
    const uint32_t pitch = g_eax;
    call_gpu_args(sub_0011D618, gpu_of(d), 0x0011CEBD,
                  {rd32(p + kWidth), rd32(p + kHeight), rd32(p + kRefreshRate), rd32(p + kFlags),
                   rd32(p + kBackFormat), rd32(p + kInterval), pitch});

    wr32(d + kVertexShader, kStaticVertexShader);
    vavodo_call_args(sub_00117020, 0x0011CEBE, {2});
    vavodo_fill(kStateCache, 0, 4 * kStateCacheWords);
    wr32(kStateCacheCount, 16);
    vavodo_call_args(sub_00117180, 0x0011CEBF, {rd32(d + kBuffers), rd32(d + kDepthSurface)});
    vavodo_call(sub_0011C750, 0x0011CEC0);
    vavodo_call_args(sub_00118A90, 0x0011CEC1, {0, 0, 3, 0, vavodo_bits(1.0f), 0});

    // The system's record of where the display words lie, when it keeps one.
    const uint32_t thread = rd32(g_fs_base + 0x20);
    const uint32_t holder = rd32(thread + 0x250);
    if (holder != 0) {
        const uint32_t r = rd32(holder + 0x20);
        if (r != 0) {
            wr32(r, gpu_of(d) + kSwapsDone);
            wr32(r + 4, d + kSwapCount);
            wr32(r + 8, rd32(d + kShownBuffer));
            wr32(r + 12, gpu_of(d));
            wr32(r + 20, d + kCaptureCommand);
            wr32(r + 24, d + kCaptureExtra);
        }
    }
    vavodo_call_args(sub_00117470, 0x0011CEC2, {5});
    vavodo_call_args(sub_001174C0, 0x0011CEC3, {0});
    g_eax = 0;
    vavodo_ret(4);
}

// Selects the graphics objects into the subchannels, names the DMA objects
// the 2D objects use, and goes on into the 3D object's set-up.
void sub_0011C670() {
    const uint32_t d = device();
    write_words(d,
                {0x00042000, 14, 0x00044000, 16, 0x00046000, 17, 0x00040000, 13, 0x00042180, 7, 0x000442FC, 3,
                 0x00086184, 3, 11, 0x001C4184, 25, 25, 25, 25, 25, 25, 17},
                0x0011C671);
    vavodo_fill(d + kSubchannelWords, 0, 64);
    wr32(d + kSubchannelWords + 4, 3);
    vavodo_call(sub_0011C580, 0x0011C672);
    vavodo_ret();
}

// The 3D object's DMA contexts (the notifier block as the semaphore object,
// so every fence lands in the completion word) and its fixed start states.
void sub_0011C580() {
    const uint32_t d = device();
    write_words(d,
                {0x000C0180, 2, 3, 3, 0x00180190, 4, 9, 10, 3, 3, 8, 0x000401A8, 12, 0x00041D6C, 0},
                0x0011C581);
    write_words(d,
                {0x000409FC, 1, 0x00100A50, 0, 0, 0, 0x3F800000, 0x000416BC, 1, 0x00041E78, 0x00210000,
                 0x00041D80, 1, 0x00041E68, 0x7F800000},
                0x0011C582);
    vavodo_call_args(sub_00116DE0, 0x0011C583, {0});
    vavodo_ret();
}

// The default transforms, render states and texture-stage states from the
// image's tables, the stages unbound, and a zero screen-space offset.
void sub_0011C750() {
    const uint32_t d = device();
    for (uint32_t i = 0; i < 10; i++) vavodo_call_args(sub_00117230, 0x0011C751, {i, kIdentity});
    for (uint32_t state = 57; state <= 165; state++) {
        if (state == 126 || state == 127 || state == 154) continue;
        vavodo_call_args(sub_00114B20, 0x0011C752, {state, rd32(kRenderDefaults + 4 * (state - 57))});
    }
    vavodo_call_args(sub_00114B20, 0x0011C753, {143, rd32(d + kDepthSurface) != 0 ? 1u : 0u});
    for (uint32_t stage = 0; stage < 4; stage++) {
        for (uint32_t state = 0; state < 32; state++)
            vavodo_call_args(sub_001155B0, 0x0011C754, {stage, state, rd8(kStageDefaults + state)});
        vavodo_call_args(sub_001155B0, 0x0011C755, {stage, 28, stage});
        vavodo_call_args(sub_00117AD0, 0x0011C756, {stage, 0});
    }
    vavodo_call_args(sub_001155B0, 0x0011C757, {0, 12, 4});
    vavodo_call_args(sub_001155B0, 0x0011C758, {0, 16, 2});
    vavodo_call_args(sub_001180C0, 0x0011C759, {vavodo_bits(0.0f), vavodo_bits(0.0f)});
    vavodo_ret();
}

// ecx = device: takes the device down from whatever initialisation reached.
// eax 0.
void sub_0011D3E0() {
    const uint32_t d = g_ecx;
    if (rd32(d + kPut) != 0) {
        vavodo_call(sub_0011ABF0, 0x0011D3E1);
        const uint32_t start = rd32(d + kPushStart);
        wr32(rd32(d + kPut), (start & 0x0FFFFFFF) + 1);
        wr32(d + kPut, start);
        kick(d, 0x0011D3E2);
        wait_for_get(d, start, 0x0011D3E3);
    }
    // The vertical-blank routine on the timer thread clears the slot.
    const uint32_t g = gpu_of(d);
    while (load_shared(g + kSwapQueue + kSwapSlotSize * (rd32(g + kSwapsDone) & 1) + kSwapPending) != 0) {
    }
    g_ecx = d;
    vavodo_call(sub_0011C830, 0x0011D3E4);
    g_ecx = d;
    vavodo_call(sub_0011A560, 0x0011D3E5);

    drop_internal(rd32(d + kIndexBuffer), 0x0011D3E6);
    for (uint32_t stage = 0; stage < 4; stage++) {
        drop_internal(rd32(d + kStageTextures + 4 * stage), 0x0011D3E7);
        drop_internal(rd32(d + kStageResources + 4 * stage), 0x0011D3E8);
    }
    for (uint32_t s = 0; s < kStreams; s++) drop_internal(rd32(kStreamTable + kStreamEntry * s + 8), 0x0011D3E9);

    for (uint32_t i = 0; i < kReports; i++) {
        const uint32_t report = rd32(d + kReportBlocks + 4 * i);
        if (report != 0) free_contiguous(report, 0x0011D3EA);
    }
    if (rd32(d + kNotifierBlock) != 0) free_contiguous(rd32(d + kNotifierBlock), 0x0011D3EB);
    if (rd32(d + kHeapBlock) != 0) vavodo_call_args(sub_000FDE03, 0x0011D3EC, {rd32(d + kHeapBlock)});

    const uint32_t nv = rd32(g + kNvBase);
    if (nv != 0) {
        wr32(nv + 0x140, 0);
        g_ecx = g;
        vavodo_call(sub_0011ED0F, 0x0011D3ED);
    }
    vavodo_fill(kStreamTable, 0, kStreams * kStreamEntry);
    g_eax = 0;
    vavodo_ret();
}

// ecx = device: lets go of the surfaces in use and the frame buffers, their
// tiles and their memory.
void sub_0011C830() {
    const uint32_t d = g_ecx;
    const uint32_t g = gpu_of(d);
    if (vavodo_kernel_call(kSlotSavedDataQuery, 0x0011C831, {}) == 0)
        vavodo_kernel_call(kSlotEncoderOption, 0x0011C832, {rd32(g + kNvBase), 9, 1, 0});
    for (uint32_t word : {kRenderTarget, kDepthInUse}) {
        const uint32_t surface = rd32(d + word);
        if (surface == 0) continue;
        const uint32_t parent = rd32(surface + kParent);
        wr32((parent != 0 ? parent : surface) + kUseTime, rd32(d + kNextTime));
        vavodo_call_args(sub_00119140, 0x0011C833, {surface});
        wr32(d + word, 0);
    }
    for (uint32_t i = 0; i < rd32(d + kBufferCount); i++) {
        const uint32_t buffer = rd32(d + kBuffers + 4 * i);
        if (buffer == 0) continue;
        vavodo_call_args(sub_00119030, 0x0011C834, {buffer});
        wr32(d + kBuffers + 4 * i, 0);
    }
    if (rd32(d + kDepthSurface) != 0) {
        vavodo_call_args(sub_00119030, 0x0011C835, {rd32(d + kDepthSurface)});
        wr32(d + kDepthSurface, 0);
    }
    const struct {
        uint32_t word, tile;
        bool tiled;
    } kMemory[] = {{kDepthMemory, 1, true}, {kBufferMemory, 0, true}, {kDisplayedMemory, 0, false}};
    for (const auto& m : kMemory) {
        const uint32_t memory = rd32(d + m.word);
        if (memory == 0) continue;
        if (m.tiled) vavodo_call_args(sub_00117E50, 0x0011C836, {m.tile, 0});
        free_contiguous(memory, 0x0011C837);
        wr32(d + m.word, 0);
    }
    vavodo_ret();
}
