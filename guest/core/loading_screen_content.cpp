// What the loading screen shows: a picture in the lower right corner, a
// model that turns a little further every frame, and after a fatal error a
// notice. The picture and the model come from sections of the executable
// image, copied into physical memory once at start-up so they stay while the
// level data in the pool is replaced.
#include "guest/core/render_state.h"
#include "runtime/vavodo.h"

namespace {

// The content's resources: the model's texture bank and the three headers.
const uint32_t kBank = 0x6B1D50, kModelHeader = 0x6B1D70, kShadowHeader = 0x6B1F78, kPictureHeaderPointer = 0x6B1FF8;
// The control block's view of the model.
const uint32_t kView = 0x30;
// A resource header: 128 bytes at the start of its section, the data behind.
const uint32_t kHeaderBytes = 128, kWidth = 4, kHeight = 8, kResource = 44, kDataOffset = 48, kDataSize = 64;

// Image constants: the unsigned conversion's 2^32, the angle's step, limit
// and turn, the model's angle factors and its tilts.
const uint32_t kTwoTo32 = 0x170628, kAngleStep = 0x17C6E0, kAngleLimit = 0x170570, kAngleTurn = 0x1705C0;
const uint32_t kAngleUnit = 0x17C6D4, kAngleScale = 0x17056C, kTiltX = 0x1707A8, kTiltZero = 0x18AC58,
               kTiltY = 0x17C6DC;
const uint32_t kAngle = 0x6B2750;

// The picture's lower right corner on the 640 x 480 screen.
const int32_t kPictureRight = 530, kPictureBottom = 441;
// The model's placement on screen and its lift.
const uint32_t kPlaceX = 0x43720000, kPlaceY = 0x43280000, kLift = 0x438C0000;  // 242.0, 168.0, 280.0

// The Direct3D library's render-state copies and texture-stage 0 words.
const uint32_t kDepthWriteCopy = 0x124490, kDepthFunctionCopy = 0x124474, kBlendCopy = 0x12447C;
const uint32_t kStage0 = 0x124190, kDirty = 0x12418C;

// The notice: the string table, the text's id and the list record.
const uint32_t kStringTable = 0x3A7B44, kNoticeString = 301;
const uint32_t kNoticeBytes = 984, kNoticeTitleId = 0x1C8, kNoticeFlag = 0x1CC, kNoticeText = 0x1D4,
               kNoticeBuffer = 0x1D8;

// A physical block as the loaders ask for it: any address, page-aligned,
// read-write.
uint32_t allocate_physical(uint32_t bytes, uint32_t return_address) {
    vavodo_call_args(sub_000F89F0, return_address, {bytes, 0xFFFFFFFF, 4096, 4});
    return g_eax;
}

// A section's handle by name, or 0 when there is none: the system library
// answers 0xFFFFFFFF for a name it does not find.
uint32_t find_section(uint32_t name, uint32_t return_address) {
    vavodo_call_args(sub_000F9C3B, return_address, {name});
    return g_eax == 0xFFFFFFFF ? 0 : g_eax;
}

// A 32-bit integer loaded as signed, with 2^32 added when negative: the
// guest's unsigned conversion, rounded where it stores the float.
float unsigned_to_float(uint32_t value) {
    double v = static_cast<double>(static_cast<int32_t>(value));
    if (static_cast<int32_t>(value) < 0) v += static_cast<double>(rdf(kTwoTo32));
    return vavodo_f32(v);
}

// A section's name for a report.
struct SectionName {
    char text[64];
};
SectionName section_name(uint32_t name) {
    SectionName n;
    vavodo_guest_cstr(n.text, sizeof n.text, name);
    return n;
}

float sum(float a, float b) {
    return vavodo_f32(static_cast<double>(a) + static_cast<double>(b));
}

}  // namespace

// Texture bank from a section (bank, name). A missing section, a section
// that does not load or a failed allocation would copy the section to or
// from guest address 0: the bank is then left unloaded.
void sub_000E7260() {
    const uint32_t bank = vavodo_arg(0), name = vavodo_arg(1);
    const uint32_t section = find_section(name, 0x000E7261);
    if (section == 0) {
        VAVODO_LOG_ONCE("[LOADSCR] section \"%s\" not found: the model's textures are not loaded\n",
                        section_name(name).text);
        vavodo_ret();
        return;
    }
    vavodo_call_args(sub_000F9D17, 0x000E7262, {section});
    const uint32_t bytes = g_eax;
    vavodo_call_args(sub_000F9CA2, 0x000E7263, {section});
    const uint32_t source = g_eax;
    const uint32_t block = source ? allocate_physical(bytes, 0x000E7264) : 0;
    if (block == 0) {
        VAVODO_LOG_ONCE("[LOADSCR] section \"%s\" (%u bytes) not loaded or no physical memory for it: the model's "
                        "textures are not loaded\n",
                        section_name(name).text, bytes);
        if (source) vavodo_call_args(sub_000F9CC3, 0x000E7265, {section});
        vavodo_ret();
        return;
    }
    vavodo_copy_in(block, vavodo_host(source), bytes);
    vavodo_call_args(sub_000F9CC3, 0x000E7266, {section});
    g_ecx = bank;
    vavodo_call_args(sub_0003D560, 0x000E7267, {block});
    vavodo_ret();
}

// Resource from a section (header, name): the 128-byte header, then its data
// into physical memory, registered with the render code. A missing section, a
// section that does not load or a failed allocation leaves the header as it
// was and registers nothing.
void sub_000E72C0() {
    const uint32_t header = vavodo_arg(0), name = vavodo_arg(1);
    const uint32_t section = find_section(name, 0x000E72C1);
    if (section == 0) {
        VAVODO_LOG_ONCE("[LOADSCR] section \"%s\" not found: its resource is not loaded\n", section_name(name).text);
        vavodo_ret();
        return;
    }
    vavodo_call_args(sub_000F9CA2, 0x000E72C2, {section});
    const uint32_t source = g_eax;
    const uint32_t bytes = source ? rd32(source + kDataSize) : 0;
    const uint32_t block = source ? allocate_physical(bytes, 0x000E72C3) : 0;
    if (block == 0) {
        VAVODO_LOG_ONCE("[LOADSCR] section \"%s\" (%u bytes) not loaded or no physical memory for it: its resource "
                        "is not loaded\n",
                        section_name(name).text, bytes);
        if (source) vavodo_call_args(sub_000F9CC3, 0x000E72C4, {section});
        vavodo_ret();
        return;
    }
    vavodo_copy_in(header, vavodo_host(source), kHeaderBytes);
    vavodo_copy_in(block, vavodo_host(source + kHeaderBytes), bytes);
    wr32(header + kDataOffset, 0);
    vavodo_call_cdecl(sub_000E2140, 0x000E72C5, {block, header});
    vavodo_call_args(sub_000F9CC3, 0x000E72C6, {section});
    vavodo_ret();
}

// The picture and the model (this in ecx = the control block).
void sub_000E7410() {
    const uint32_t block = g_ecx;
    vavodo_call(sub_000E1DE0, 0x000E7411);
    const uint32_t picture = rd32(kPictureHeaderPointer);
    vavodo_call_args(sub_00117AD0, 0x000E7412, {0, picture + kResource});

    // A triangle strip of four textured vertices whose lower right corner
    // is at (530, 441).
    const uint32_t width = rd32(picture + kWidth), height = rd32(picture + kHeight);
    const float x0 = unsigned_to_float(static_cast<uint32_t>(kPictureRight) - width);
    const float y0 = unsigned_to_float(static_cast<uint32_t>(kPictureBottom) - height);
    const float w = unsigned_to_float(width), h = unsigned_to_float(height);
    const float x1 = sum(x0, w), y1 = sum(y0, h);
    const float corners[4][4] = {{x0, y0, 0.0f, 0.0f}, {x0, y1, 0.0f, 1.0f}, {x1, y0, 1.0f, 0.0f}, {x1, y1, 1.0f, 1.0f}};

    const uint32_t mark = g_esp;
    const uint32_t vertices = vavodo_locals(4 * 28 + 2 * 64, 4);
    const uint32_t placement = vertices + 4 * 28, model = placement + 64;
    for (uint32_t i = 0; i < 4; i++) {
        const uint32_t v = vertices + 28 * i;
        wrf(v, corners[i][0]);
        wrf(v + 4, corners[i][1]);
        wrf(v + 8, 1.0f);
        wrf(v + 12, 1.0f);
        wr32(v + 16, 0xFFFFFFFF);
        wrf(v + 20, corners[i][2]);
        wrf(v + 24, corners[i][3]);
    }
    vavodo_call_cdecl(sub_000E2000, 0x000E7413, {38});
    render_state(0x4035C, 0, kDepthWriteCopy, 0x000E7414);       // no depth writes
    render_state(0x40354, 0x207, kDepthFunctionCopy, 0x000E7415);  // depth test always passes
    render_state(0x40304, 1, kBlendCopy, 0x000E7416);              // blending on
    for (uint32_t word : {0u, 4u, 8u}) wr32(kStage0 + word, 3);
    for (uint32_t word : {12u, 16u}) wr32(kStage0 + word, 2);
    wr32(kStage0 + 20, 0);
    wr32(kDirty, rd32(kDirty) | 1);
    vavodo_call_args(sub_001181A0, 0x000E7417, {6, 4, vertices, 28});
    render_state(0x40354, 0x206, kDepthFunctionCopy, 0x000E7418);  // less or equal
    render_state(0x4035C, 1, kDepthWriteCopy, 0x000E7419);
    render_state(0x40304, 0, kBlendCopy, 0x000E741A);
    for (uint32_t word : {0u, 4u, 8u}) wr32(kStage0 + word, 1);
    wr32(kDirty, rd32(kDirty) | 1);

    // The model turns; the angle wraps only past the limit (a sum that is
    // not a number stays as it is).
    float angle = sum(rdf(kAngle), rdf(kAngleStep));
    if (static_cast<double>(angle) > static_cast<double>(rdf(kAngleLimit))) angle = vavodo_f32(static_cast<double>(angle) - static_cast<double>(rdf(kAngleTurn)));
    wrf(kAngle, angle);

    g_ecx = placement;
    vavodo_call(sub_0001FED0, 0x000E741B);
    g_ecx = placement;
    vavodo_call_args(sub_0001FF40, 0x000E741C, {kPlaceX, kPlaceY, 0});

    const double k = static_cast<double>(rdf(kAngleUnit)) * static_cast<double>(rdf(kAngleScale));
    auto scaled = [k](float a) { return vavodo_bits(vavodo_f32(static_cast<double>(a) * k)); };
    g_ecx = model;
    vavodo_call(sub_0001FED0, 0x000E741D);
    g_ecx = model;
    vavodo_call_args(sub_00025800, 0x000E741E, {scaled(rdf(kTiltX)), 0, 0});
    g_ecx = model;
    vavodo_call_args(sub_00025800, 0x000E741F, {scaled(rdf(kTiltZero)), 0, scaled(angle)});
    g_ecx = model;
    vavodo_call_args(sub_00025800, 0x000E7420, {0, scaled(rdf(kTiltY)), 0});
    g_ecx = model;
    vavodo_call_args(sub_0001FF40, 0x000E7421, {0, kLift, 0});

    g_ecx = kBank;
    vavodo_call_args(sub_0003E070, 0x000E7422, {block + kView, model, placement, kModelHeader, kShadowHeader});
    vavodo_locals_release(mark);
    vavodo_ret();
}

// The notice screen: a list screen titled with string 301.
void sub_000E79A0() {
    const uint32_t mark = g_esp;
    const uint32_t record = vavodo_locals(kNoticeBytes, 4);
    g_ecx = record;
    vavodo_call(sub_000D0450, 0x000E79A1);
    g_ecx = kStringTable;
    vavodo_call_args(sub_0003FB20, 0x000E79A2, {kNoticeString});
    const uint32_t text = g_eax;
    vavodo_call_cdecl(sub_000F8A60, 0x000E79A3, {record + kNoticeBuffer, text});
    wr8(record + kNoticeFlag, 0);
    g_ecx = record;
    vavodo_call(sub_000D04B0, 0x000E79A4);
    wr32(record + kNoticeText, record + kNoticeBuffer);
    wr32(record + kNoticeTitleId, 0);
    g_ecx = record;
    vavodo_call(sub_000C9B60, 0x000E79A5);
    vavodo_locals_release(mark);
    vavodo_ret();
}
