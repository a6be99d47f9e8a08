// The game's side of its full-motion films: a full-screen film plays inside
// one blocking call that runs its own frame loop (sound work, frame clock,
// controller poll, skip test, decode into one of two frame textures, draw,
// timed sound cues); a small film read into memory is drawn frame by frame
// behind the front-end screens. Both share the two 640 x 480 frame
// textures made at start-up.
#include <bit>
#include <string>

#include "guest/core/controller_ports.h"
#include "guest/core/render_state.h"
#include "runtime/vavodo.h"

namespace {

// The two frame textures and their level-0 surfaces.
const uint32_t kTextures = 0x6B2CA0, kSurfaces = 0x6B2CA8;
const uint32_t kFrameWidth = 640, kFrameHeight = 480, kTextureFormat = 0x24, kTextureType = 3;
// The film table entry of the film being played.
const uint32_t kPlayingEntry = 0x6B2CB4;
// Blocks the sound start-up reserved for the film player.
const uint32_t kPlayerBlockA = 0x6B2CB8, kPlayerBlockB = 0x6B2CBC;
// The in-memory film: loaded, open, no frame yet, its buffer's address,
// the texture it draws from and its player handle.
const uint32_t kMemLoaded = 0x6B2CC0, kMemOpen = 0x6B2CC1, kMemNoFrame = 0x6B2CC2, kMemBuffer = 0x6B2CC4,
               kMemTexture = 0x6B2CC8, kMemHandle = 0x6B2CCC;
const uint32_t kMemLargest = 0x80000;
// Set while a full-screen film plays.
const uint32_t kFilmPlaying = 0x6B2D30;
// The film volume factor (a debug value) and the in-memory film's opacity.
const uint32_t kVolumeFactor = 0x1CB8E0, kOpacity = 0x1CB8E8;

// The film table: 52-byte entries, a name word (0 ends it) and four sound
// cues of {id, start seconds, level factor}.
const uint32_t kFilmTable = 0x17C730, kEntryBytes = 52, kCues = 4, kCueBytes = 12;

// Path pieces: the full-screen films' folder (8 bytes), the in-memory
// film's (4 + 1) and the film extension (4 + 1).
const uint32_t kFolder = 0x17CAAC, kFolderBytes = 8, kMemFolder = 0x17CB40, kMemFolderBytes = 5,
               kExtension = 0x17CAF0, kExtensionBytes = 5;
const uint32_t kPathBytes = 256;

// Image constants: the volume scale, one, and the opacity's scale to 0..255.
const uint32_t kVolumeScale = 0x17CAD4, kOne = 0x18AC38, kOpacityScale = 0x170458;
// Debug texts: no name given, a film that does not open, a cue started;
// the volume factor's name in the debug tree.
const uint32_t kNoNameText = 0x17CAF8, kNotOpenedText = 0x17CAD8, kCueText = 0x17CAB4, kVolumeName = 0x17CB28;
// The measured frame length in seconds.
const uint32_t kMeasuredSeconds = 0x4B8BC0;
const uint32_t kSoundEngine = 0x6B4550;
const uint32_t kOpenFromMemory = 0x4000000;
// The skip modes that let the player skip: 0 and 2.
const uint32_t kSkippable = 0, kSkippableToo = 2;

// Render states the frame draw sets through the library's writer, with the
// library's cached copies.
const uint32_t kDepthWrite = 0x4035C, kDepthWriteCopy = 0x124490, kDepthFunction = 0x40354,
               kDepthFunctionCopy = 0x124474, kAlways = 0x207, kBlending = 0x40304, kBlendingCopy = 0x12447C;
// Texture stage 0's state words and the dirty word.
const uint32_t kStageDirty = 0x12418C;
const uint32_t kVertexFormat = 38, kFrameVertexBytes = 28, kTriangleStrip = 6;

// Where the frame's pieces live in a routine's guest-stack frame.
const uint32_t kStripBytes = 4 * kFrameVertexBytes, kLockBytes = 8;

// Up to `n` bytes of guest text at `from`, as a string copy takes them.
std::string text_piece(uint32_t from, uint32_t n) {
    std::string s;
    for (uint32_t i = 0; i < n; i++) {
        const uint8_t c = rd8(from + i);
        if (!c) break;
        s += static_cast<char>(c);
    }
    return s;
}

// folder + name + extension into the 256-byte path buffer. The game copied
// any name without a bound; a path that does not fit is refused (false).
bool build_path(uint32_t buffer, uint32_t folder, uint32_t folder_bytes, uint32_t name) {
    std::string path = text_piece(folder, folder_bytes);
    const std::string film = text_piece(name, kPathBytes);
    path += film;
    path += text_piece(kExtension, kExtensionBytes);
    if (film.size() >= kPathBytes || path.size() + 1 > kPathBytes) {
        VAVODO_LOG_ONCE("[FILM] a film name of %u characters does not fit the path; the film is not opened\n",
                        static_cast<unsigned>(film.size()));
        return false;
    }
    vavodo_copy_in(buffer, path.c_str(), static_cast<uint32_t>(path.size() + 1));
    return true;
}

// Decodes the film's next frame into the texture not shown (1 - shown):
// decode, lock its surface, convert, release. True when both the decode
// and the conversion succeeded. Four calls from `ra` on.
bool decode_into(uint32_t film, uint32_t shown, uint32_t lock, uint32_t ra) {
    vavodo_call_args(sub_00140190, ra, {film});
    const uint32_t decoded = g_eax;
    vavodo_call_args(sub_00118A70, ra + 1, {rd32(kSurfaces + 4 * (1 - shown)), lock, 0, 0});
    vavodo_call_args(sub_0013F950, ra + 2, {film, rd32(lock + 4), rd32(lock), kFrameHeight, 0, 0, 0x8000000D});
    const uint32_t converted = g_eax;
    vavodo_call_args(sub_001407D0, ra + 3, {film});
    return decoded == 0 && converted == 0;
}

// The frame draw's state: render defaults, vertex format 38, the shown
// texture on stage 0, no depth write, depth always, the full-screen state
// on, stage 0 modulating its texture. Six calls from `ra` on.
void frame_states(uint32_t shown, uint32_t ra) {
    vavodo_call(sub_000E1DE0, ra);
    vavodo_call_cdecl(sub_000E2000, ra + 1, {kVertexFormat});
    vavodo_call_args(sub_00117AD0, ra + 2, {0, rd32(kTextures + 4 * shown)});
    render_state(kDepthWrite, 0, kDepthWriteCopy, ra + 3);
    render_state(kDepthFunction, kAlways, kDepthFunctionCopy, ra + 4);
    vavodo_call_args(sub_001160F0, ra + 5, {1});
    wr32(0x124190, 3);
    wr32(0x124194, 3);
    wr32(0x1241A4, 0);
    wr32(0x12419C, 1);
    wr32(0x1241A0, 1);
    wr32(kStageDirty, rd32(kStageDirty) | 1);
}

// The 640 x 480 strip in texel coordinates of the linear frame texture.
void draw_frame(uint32_t strip, uint32_t colour, uint32_t ra) {
    const float corners[4][2] = {{0.0f, 0.0f}, {0.0f, 480.0f}, {640.0f, 0.0f}, {640.0f, 480.0f}};
    for (uint32_t i = 0; i < 4; i++) {
        const uint32_t v = strip + kFrameVertexBytes * i;
        wrf(v + 0, corners[i][0]);
        wrf(v + 4, corners[i][1]);
        wrf(v + 8, 1.0f);
        wrf(v + 12, 1.0f);
        wr32(v + 16, colour);
        wrf(v + 20, corners[i][0]);
        wrf(v + 24, corners[i][1]);
    }
    vavodo_call_args(sub_001181A0, ra, {kTriangleStrip, 4, strip, kFrameVertexBytes});
}

void debug_print(uint32_t text, uint32_t ra) {
    vavodo_call_cdecl(sub_000E3CA0, ra, {text});
}

// The skip test: before anyone held the primary port, START (or analog A)
// on any pad; with an open primary port, its cancel; with a lost one, the
// port is given up and any pad's START claims again.
bool skip_pressed(uint32_t remembered_port) {
    if (remembered_port == 0xFFFFFFFF) {
        vavodo_call_cdecl(sub_000E8740, 0x000E8B7F, {1});
        return g_eax != 0;
    }
    const uint32_t port = rd32(pad::kPrimaryPort);
    if (port < pad::kPorts && rd32(pad::record(port) + pad::kHandle)) {
        vavodo_call(sub_000E8AA0, 0x000E8B80);
        return g_eax == 1;
    }
    vavodo_call(sub_000E8320, 0x000E8B81);
    vavodo_call_cdecl(sub_000E8740, 0x000E8B82, {1});
    return g_eax != 0;
}

// Starts each cue of the film's entry whose start time lies in (t', t]; a
// cue at 0 starts on every pass while the time is still 0.
void start_cues(uint32_t entry, float t, float previous) {
    for (uint32_t k = 0; k < kCues; k++) {
        const uint32_t cue = entry + 4 + kCueBytes * k;
        const int32_t id = static_cast<int32_t>(rd32(cue));
        const float start = rdf(cue + 4);
        if (id <= 0 || !(start <= t) || !(previous <= start)) continue;
        // The engine entry leaves a level on the x87 stack; it takes five
        // words, left to it or removed by us alike.
        const uint32_t before = g_esp;
        vavodo_call_args(sub_000C3170, 0x000E8B94, {0, 0, vavodo_bits(1.0f), 0, 1});
        g_esp = before;
        const double level = vavodo_fpop();
        vavodo_call_cdecl(sub_000C3680, 0x000E8B95,
                          {static_cast<uint32_t>(id), vavodo_bits(vavodo_f32(level * static_cast<double>(rdf(cue + 8))))});
        const uint64_t when = std::bit_cast<uint64_t>(static_cast<double>(start));  // a float goes to %f as a double
        vavodo_call_cdecl(sub_000E3CA0, 0x000E8B96,
                          {kCueText, static_cast<uint32_t>(id), static_cast<uint32_t>(when), static_cast<uint32_t>(when >> 32)});
    }
}

}  // namespace

// Start-up: the volume factor published, the film player's code set up,
// the two frame textures and their surfaces made.
void sub_000E9050() {
    vavodo_call_cdecl(sub_000E4DC0, 0x000E9051, {kVolumeName, kVolumeFactor, vavodo_bits(0.0f), vavodo_bits(1.0f), vavodo_bits(0.01f)});
    vavodo_call_args(sub_00140E60, 0x000E9052, {352, 0});
    vavodo_call_args(sub_00140E60, 0x000E9053, {13, 1});
    for (uint32_t i = 0; i < 2; i++) {
        vavodo_call_args(sub_00118870, 0x000E9054,
                         {kFrameWidth, kFrameHeight, 1, 1, 0, kTextureFormat, kTextureType});
        wr32(kTextures + 4 * i, g_eax);
        vavodo_call_args(sub_00118950, 0x000E9055, {rd32(kTextures + 4 * i), 0});
        wr32(kSurfaces + 4 * i, g_eax);
    }
    vavodo_ret();
}

// (name): the film's table entry, compared without case; also kept as the
// film being played. eax = the entry or 0.
void sub_000E8B30() {
    const uint32_t name = vavodo_arg(0);
    wr32(kPlayingEntry, 0);
    uint32_t found = 0;
    for (uint32_t entry = kFilmTable; rd32(entry) != 0; entry += kEntryBytes) {
        vavodo_call_cdecl(sub_001012E4, 0x000E8B31, {name, rd32(entry)});
        if (g_eax == 0) {
            found = entry;
            break;
        }
    }
    wr32(kPlayingEntry, found);
    g_eax = found;
    vavodo_ret();
}

// (name, skip mode, -, timed-switch record or 0): plays a full-screen film
// to its end or until skipped; al 1 when played, 0 when there was no name
// or the film did not open.
void sub_000E8B70_gen() {
    const uint32_t name = vavodo_arg(0), mode = vavodo_arg(1), timed_switch = vavodo_arg(3);
    if (!name) {
        debug_print(kNoNameText, 0x000E8B71);
        vavodo_set_al(0);
        vavodo_ret();
        return;
    }
    const uint32_t mark = g_esp;
    const uint32_t frame = vavodo_locals(kPathBytes + kLockBytes + kStripBytes, 4);
    const uint32_t path = frame, lock = frame + kPathBytes, strip = lock + kLockBytes;

    vavodo_call_cdecl(sub_000E8B30, 0x000E8B72, {name});
    const uint32_t entry = g_eax;
    const bool fits = build_path(path, kFolder, kFolderBytes, name);
    wr8(kFilmPlaying, 1);
    g_ecx = kSoundEngine;
    vavodo_call(sub_000EC2F0, 0x000E8B73);

    uint32_t film = 0;
    if (fits) {
        vavodo_call_args(sub_0013E9E0, 0x000E8B74, {path, 0});
        film = g_eax;
    }
    if (!film) {
        debug_print(kNotOpenedText, 0x000E8B75);
        vavodo_locals_release(mark);
        vavodo_set_al(0);
        vavodo_ret();
        return;
    }

    vavodo_call(sub_000C30E0, 0x000E8B76);
    const double volume = vavodo_fpop();
    vavodo_fpush(volume * static_cast<double>(rdf(kVolumeFactor)) * static_cast<double>(rdf(kVolumeScale)));
    vavodo_call(sub_000FF7BC, 0x000E8B77);
    vavodo_call_args(sub_00140CD0, 0x000E8B78, {film, 0, g_eax});

    vavodo_call(sub_000E01C0, 0x000E8B79);
    const uint32_t remembered_port = rd32(pad::kPrimaryPort);
    if (timed_switch) {
        wr32(timed_switch + 0x18, 1);
        wrf(timed_switch + 0x1C, -1.0f);
    }
    vavodo_call(sub_000DFFD0, 0x000E8B7A);
    const bool render_byte_was_clear = (g_eax & 0xFF) == 0;
    if (render_byte_was_clear) vavodo_call_cdecl(sub_000DFFE0, 0x000E8B7B, {1});

    bool first_frame = true;
    float t = 0.0f, previous = 0.0f;
    uint32_t shown = 0;
    for (;;) {
        g_ecx = kSoundEngine;
        vavodo_call(sub_0012A146, 0x000E8B7C);
        vavodo_call(sub_000E3540, 0x000E8B7D);
        if (!first_frame) {
            previous = t;
            t = vavodo_f32(static_cast<double>(t) + static_cast<double>(rdf(kMeasuredSeconds)));
        }
        vavodo_call(sub_000E8B20, 0x000E8B7E);
        if ((mode == kSkippable || mode == kSkippableToo) && skip_pressed(remembered_port)) break;
        if (rd32(film + 8) == rd32(film + 12) + 1) break;

        const bool new_frame = decode_into(film, shown, lock, 0x000E8B83);
        vavodo_call(sub_000E00E0, 0x000E8B87);
        vavodo_call(sub_000E01E0, 0x000E8B88);
        vavodo_call_args(sub_00118A90, 0x000E8B89, {0, 0, 0xF0, 0, vavodo_bits(0.0f), 0});
        frame_states(shown, 0x000E8B8A);
        if (!first_frame) draw_frame(strip, 0xFFFFFFFF, 0x000E8B90);
        vavodo_call_args(sub_001160F0, 0x000E8B91, {0});
        if (timed_switch) {
            g_ecx = timed_switch;
            vavodo_call_args(sub_000DB950, 0x000E8B92, {vavodo_bits(t), 0});
        }
        vavodo_call(sub_000E0280, 0x000E8B93);
        if (new_frame) {
            shown = 1 - shown;
            first_frame = false;
        }
        if (entry) start_cues(entry, t, previous);
        g_ecx = kSoundEngine;
        vavodo_call(sub_0012A146, 0x000E8B97);
    }

    if (render_byte_was_clear) vavodo_call_cdecl(sub_000DFFE0, 0x000E8B98, {0});
    vavodo_call_args(sub_00140990, 0x000E8B99, {film});
    wr8(kFilmPlaying, 0);
    g_ecx = kSoundEngine;
    vavodo_call(sub_000EC350, 0x000E8B9A);
    vavodo_locals_release(mark);
    vavodo_set_al(1);
    vavodo_ret();
}

// (name): reads the small film into its buffer through a resource slot;
// al 1 when the file was opened (loaded or not), 0 when not.
void sub_000E9110() {
    const uint32_t name = vavodo_arg(0);
    if (rd8(kMemLoaded)) {
        wrf(kOpacity, 1.0f);
        vavodo_set_al(1);
        vavodo_ret();
        return;
    }
    const uint32_t mark = g_esp;
    const uint32_t frame = vavodo_locals(kPathBytes + 4, 4);
    const uint32_t path = frame, slot_word = frame + kPathBytes;
    if (!build_path(path, kMemFolder, kMemFolderBytes, name)) {
        vavodo_locals_release(mark);
        vavodo_set_al(0);
        vavodo_ret();
        return;
    }
    vavodo_call_cdecl(sub_000E70D0, 0x000E9111, {path});
    const uint32_t slot = g_eax;
    wr32(slot_word, slot);
    if (!slot) {
        vavodo_locals_release(mark);
        vavodo_set_al(0);
        vavodo_ret();
        return;
    }
    vavodo_call_cdecl(sub_000E70B0, 0x000E9112, {slot});
    const uint32_t size = g_eax;
    const uint32_t buffer = rd32(kMemBuffer);
    // The buffer comes from the sound start-up; before it the read would land
    // at guest address 0.
    if (size > kMemLargest || buffer == 0) {
        if (buffer == 0) VAVODO_LOG_ONCE("[FILM] the in-memory film has no buffer yet; not loaded\n");
        vavodo_call_cdecl(sub_000E7170, 0x000E9113, {slot_word});
        vavodo_locals_release(mark);
        vavodo_set_al(1);
        vavodo_ret();
        return;
    }
    vavodo_call_cdecl(sub_000E71A0, 0x000E9114, {slot, buffer, size});
    const bool read = (g_eax & 0xFF) != 0;
    vavodo_call_cdecl(sub_000E7170, 0x000E9115, {slot_word});
    if (read) {
        wr8(kMemLoaded, 1);
        wrf(kOpacity, 1.0f);
    }
    vavodo_locals_release(mark);
    vavodo_set_al(1);
    vavodo_ret();
}

// Opens the loaded in-memory film: al 1 when open (now or before), 0 when
// not loaded or the player refused it.
void sub_000E9200() {
    uint8_t answer = 0;
    if (rd8(kMemLoaded)) {
        if (rd8(kMemOpen)) {
            answer = 1;
        } else {
            vavodo_call_args(sub_0013E9E0, 0x000E9201, {rd32(kMemBuffer), kOpenFromMemory});
            wr32(kMemHandle, g_eax);
            if (g_eax) {
                wr8(kMemOpen, 1);
                wr8(kMemNoFrame, 1);
                answer = 1;
            }
        }
    }
    vavodo_set_al(answer);
    vavodo_ret();
}

// One frame of the open in-memory film, drawn at its opacity (blended
// below full opacity); nothing is drawn before its first frame.
void sub_000E9270() {
    if (!rd8(kMemOpen)) {
        vavodo_ret();
        return;
    }
    const uint32_t mark = g_esp;
    const uint32_t frame = vavodo_locals(kLockBytes + kStripBytes, 4);
    const uint32_t lock = frame, strip = frame + kLockBytes;
    const uint32_t film = rd32(kMemHandle), shown = rd32(kMemTexture);
    const bool new_frame = decode_into(film, shown, lock, 0x000E9271);
    frame_states(shown, 0x000E9275);
    if (rdf(kOpacity) < rdf(kOne)) render_state(kBlending, 1, kBlendingCopy, 0x000E927B);
    vavodo_fpush(static_cast<double>(rdf(kOpacity)) * static_cast<double>(rdf(kOpacityScale)));
    vavodo_call(sub_000FF7BC, 0x000E927C);
    const uint32_t colour = g_eax << 24 | 0xFFFFFF;
    if (!rd8(kMemNoFrame)) draw_frame(strip, colour, 0x000E927D);
    vavodo_call_args(sub_001160F0, 0x000E927E, {0});
    if (new_frame) {
        wr32(kMemTexture, 1 - shown);
        wr8(kMemNoFrame, 0);
    }
    vavodo_locals_release(mark);
    vavodo_ret();
}

// Closes the in-memory film: al 1 when it was open.
void sub_000E9240() {
    uint8_t answer = 0;
    if (rd8(kMemOpen)) {
        vavodo_call_args(sub_00140990, 0x000E9241, {rd32(kMemHandle)});
        wr32(kMemHandle, 0);
        wr8(kMemOpen, 0);
        answer = 1;
    }
    vavodo_set_al(answer);
    vavodo_ret();
}

void sub_000E9030() {
    g_eax = rd32(kPlayerBlockA);
    vavodo_ret();
}

void sub_000E9040() {
    g_eax = rd32(kPlayerBlockB);
    vavodo_ret();
}

// Always true (ecx = a player's record; the co-op replacement runs it in
// that player's context).
void sub_000E9100_gen() {
    vavodo_set_al(1);
    vavodo_ret();
}
