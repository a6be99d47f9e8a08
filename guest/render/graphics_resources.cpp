// Graphics resources: registration of a resource header by its type, vertex
// and index buffers in pool memory, the "xb" texture files (check,
// registration, loading by name), the texture records that point to a file
// and the three kinds of block holders the loaders wrap blocks in.
#include "guest/app/package_area.h"
#include "guest/render/xb_texture.h"
#include "guest/text/model_load.h"
#include "runtime/vavodo.h"

using namespace render;

namespace {

// Messages and the file extension (image data).
constexpr uint32_t kMsgVersion = 0x0017C008;    // signature right, version wrong
constexpr uint32_t kMsgSignature = 0x0017C024;  // wrong signature
constexpr uint32_t kMsgReadFailed = 0x0017C058;
constexpr uint32_t kMsgNoMemory = 0x0017C06C;
constexpr uint32_t kMsgNotOpened = 0x0017C088;
constexpr uint32_t kExtension = 0x0017C0A8;  // four characters and the terminator

constexpr uint32_t kWriteCombined = 0x402;  // read-write, write-combined pages

// The name buffer on the loader's stack: the name and the five bytes of the
// extension. A longer name would run over the frame.
constexpr uint32_t kNameBufferBytes = 256, kExtensionBytes = 5;
constexpr uint32_t kLongestName = kNameBufferBytes - kExtensionBytes;  // 251
constexpr uint32_t kFileAlignment = 128;

// The 36-byte holder.
constexpr uint32_t kLargeHolderBytes = 36;
constexpr uint32_t kMinusOne = 0xBF800000;  // -1.0f, an immediate of the guest code

bool second_arena(uint32_t arena) { return (arena & 0xFF) == 1; }

// A buffer's header and data: both allocations are made as the game makes
// them; when either answers 0 nothing is written but the 0 at *out.
void make_buffer(uint32_t ra, uint32_t common, bool index) {
    const uint32_t size = vavodo_arg(0), out = vavodo_arg(1), arena = vavodo_arg(2);
    if (second_arena(arena)) vavodo_call_cdecl(sub_000E6D30, ra, {xb::kResourceBytes, 16});
    else vavodo_call_cdecl(sub_000E6BD0, ra + 1, {xb::kResourceBytes, 16});
    const uint32_t header = g_eax;
    if (index) {
        if (second_arena(arena)) vavodo_call_cdecl(sub_000E6D30, ra + 2, {size, 16});
        else vavodo_call_cdecl(sub_000E6BD0, ra + 3, {size, 16});
    } else {
        if (second_arena(arena)) vavodo_call_cdecl(sub_000E6F90, ra + 2, {size, 16});
        else vavodo_call_cdecl(sub_000E6F10, ra + 3, {size, 16});
    }
    const uint32_t data = g_eax;
    if (header == 0 || data == 0) {
        VAVODO_LOG_ONCE("[RES] buffer of %u bytes: pool exhausted\n", size);
        wr32(out, 0);
        vavodo_ret();
        return;
    }
    wr32(header + xb::kResourceCommon, common);
    for (uint32_t k = 4; k < xb::kResourceBytes; k += 4) wr32(header + k, 0);
    vavodo_call_cdecl(sub_000DFE60, ra + 4, {data, header});
    wr32(out, header);
    vavodo_ret();
}

// The pool allocation of a factory: the pool's top end for a nonzero arena
// byte, else the game pool.
uint32_t allocate(uint32_t bytes, bool top_end, uint32_t ra) {
    if (top_end) vavodo_call_cdecl(sub_000E6CE0, ra, {bytes});
    else vavodo_call_cdecl(sub_000E6B50, ra + 1, {bytes});
    return g_eax;
}

// The base constructor on `object` (it zeroes three words).
void construct(uint32_t object, uint32_t ra) {
    g_ecx = object;
    vavodo_call(sub_00097A70, ra);
}

// A texture record for `file`; eax = the record or 0.
void make_record(uint32_t file, uint32_t word, uint32_t arena, uint32_t ra, uint32_t pops) {
    const uint32_t record = allocate(xb::kRecordBytes, (arena & 0xFF) != 0, ra);
    if (record != 0) {
        construct(record + xb::kRecordBase, ra + 2);
        wr32(record + xb::kRecordMethods, xb::kRecordMethodTable);
        wr32(record + xb::kRecordWord, word);
        wr32(record + xb::kRecordFile, file);
    }
    g_eax = record;
    vavodo_ret(pops);
}

// A 16-byte holder of `block`, or 0 when the pool has none.
uint32_t make_holder(uint32_t block, uint32_t ra) {
    vavodo_call_cdecl(sub_000E6B50, ra, {xb::kHolderBytes});
    const uint32_t holder = g_eax;
    if (holder == 0) return 0;
    construct(holder, ra + 1);
    wr32(holder + xb::kHolderBlock, block);
    return holder;
}

}  // namespace

// Registration by type (base, resource header); pops 0. Vertex buffers,
// textures and push buffers go through the library, index buffers take the
// base directly; other types are left alone.
void sub_000DFE60() {
    const uint32_t base = vavodo_arg(0), header = vavodo_arg(1);
    const uint32_t common = rd32(header + xb::kResourceCommon);
    switch (common & xb::kResourceTypeMask) {
    case xb::kTypeVertexBuffer:
    case xb::kTypeTexture:
    case xb::kTypePushBuffer:
        wr32(header + xb::kResourceCommon, common | xb::kRegistered);
        vavodo_call_args(sub_00119110, 0x000DFE61, {header, base});
        break;
    case xb::kTypeIndexBuffer:
        wr32(header + xb::kResourceCommon, common | xb::kRegistered);
        wr32(header + xb::kResourceData, rd32(header + xb::kResourceData) + base);
        break;
    default:
        break;
    }
    vavodo_ret();
}

// Vertex buffer (size, out, arena byte); pops 0. Header and data from the
// second arena or the contiguous arena for arena 1, else from the pool and
// the contiguous arena's other end.
void sub_000DFEC0() { make_buffer(0x000DFEC1, 1, false); }

// Index buffer (size, out, arena byte); pops 0. Header and data from the
// same allocator.
void sub_000DFF20() { make_buffer(0x000DFF21, 0x10001, true); }

// Check of an "xb" file; this = file; pops 0; al = 1 when the signature and
// version are right, else 0 after a message; the rest of eax kept.
void sub_000E2070() {
    const uint32_t file = g_ecx;
    if (rd8(file + xb::kSignature) != xb::kSignature0 || rd8(file + xb::kSignature + 1) != xb::kSignature1) {
        vavodo_call_cdecl(sub_000E3CA0, 0x000E2071, {kMsgSignature});
        vavodo_set_al(0);
    } else if (rd16(file + xb::kVersion) != xb::kCurrentVersion) {
        vavodo_call_cdecl(sub_000E3CA0, 0x000E2072, {kMsgVersion});
        vavodo_set_al(0);
    } else {
        vavodo_set_al(1);
    }
    vavodo_ret();
}

// Registration of an "xb" file (base, file); pops 0; al = 1. A bad header
// is reported and registered all the same.
void sub_000E2140() {
    const uint32_t base = vavodo_arg(0), file = vavodo_arg(1);
    g_ecx = file;
    vavodo_call(sub_000E2070, 0x000E2141);
    vavodo_call_args(sub_000F8A33, 0x000E2142,
                     {base + rd32(file + xb::kDataOffset), rd32(file + xb::kByteCount), kWriteCombined});
    vavodo_call_cdecl(sub_000DFE60, 0x000E2143, {base, file + xb::kResource});
    vavodo_set_al(1);
    vavodo_ret();
}

// Loading an "xb" file by name (name, a word not read); pops 0; eax = the
// registered file in pool memory, or 0 after a message naming it. A name
// too long for the buffer counts as a file that does not open; a file too
// short for its header, or whose texel data lies outside it, as a failed
// read.
void sub_000E2480() {
    const uint32_t name = vavodo_arg(0);
    const uint32_t mark = g_esp;
    const uint32_t slot_word = vavodo_locals(4 + kNameBufferBytes, 4);
    const uint32_t buffer = slot_word + 4;
    const uint32_t length = vavodo_guest_strlen(name, kLongestName + 1);
    uint32_t slot = 0;
    if (length <= kLongestName) {
        for (uint32_t i = 0; i < length; i++) wr8(buffer + i, rd8(name + i));
        for (uint32_t i = 0; i < kExtensionBytes; i++) wr8(buffer + length + i, rd8(kExtension + i));
        vavodo_call_cdecl(sub_000E70D0, 0x000E2481, {buffer});
        slot = g_eax;
    } else {
        char shown[64];
        vavodo_guest_cstr(shown, sizeof shown, name);
        VAVODO_LOG_ONCE("[XB] texture name \"%s...\" longer than %u characters: not opened\n", shown, kLongestName);
    }
    wr32(slot_word, slot);
    auto fail = [&](uint32_t message, uint32_t print_ra, uint32_t close_ra) {
        vavodo_call_cdecl(sub_000E3CA0, print_ra, {message, name});
        if (close_ra != 0) vavodo_call_cdecl(sub_000E7170, close_ra, {slot_word});
        vavodo_locals_release(mark);
        g_eax = 0;
        vavodo_ret();
    };
    if (slot == 0) return fail(kMsgNotOpened, 0x000E2482, 0);

    vavodo_call_cdecl(sub_000E70B0, 0x000E2483, {slot});
    const uint32_t size = g_eax;
    vavodo_call_cdecl(sub_000E6BD0, 0x000E2484, {size, kFileAlignment});
    const uint32_t block = g_eax;
    if (block == 0) return fail(kMsgNoMemory, 0x000E2485, 0x000E2486);

    vavodo_call_cdecl(sub_000E71A0, 0x000E2487, {slot, block, size});
    bool read = (g_eax & 0xFF) != 0;
    if (read) {
        // The header's offset and count steer the protection call and every
        // later texel read: they must stay inside what was read.
        const bool inside = size >= xb::kHeaderBytes &&
                            uint64_t{rd32(block + xb::kDataOffset)} + rd32(block + xb::kByteCount) <= size;
        if (!inside) {
            char shown[64];
            vavodo_guest_cstr(shown, sizeof shown, name);
            VAVODO_LOG_ONCE("[XB] texture file %s: texel data outside the file\n", shown);
            read = false;
        }
    }
    if (!read) return fail(kMsgReadFailed, 0x000E2488, 0x000E2489);

    vavodo_call_cdecl(sub_000E7170, 0x000E248A, {slot_word});
    vavodo_locals_release(mark);
    vavodo_call_cdecl(sub_000E2140, 0x000E248B, {block, block});
    g_eax = block;
    vavodo_ret();
}

// Four bytes in front of the loader run into it.
void sub_000E247C() { vavodo_jump(sub_000E2480); }

// Texture record from a file loaded by name (name, word, arena byte);
// pops 12; eax = the record or 0.
void sub_000E2DD0() {
    const uint32_t name = vavodo_arg(0), word = vavodo_arg(1), arena = vavodo_arg(2);
    vavodo_call_cdecl(sub_000E2480, 0x000E2DD1, {name, arena});
    const uint32_t file = g_eax;
    if (file == 0) {
        g_eax = 0;
        vavodo_ret(12);
        return;
    }
    make_record(file, word, arena, 0x000E2DD2, 12);
}

// Texture record from a file in memory (file, word, arena byte); pops 12;
// eax = the record or 0. The file is registered first.
void sub_000E2E40() {
    const uint32_t file = vavodo_arg(0), word = vavodo_arg(1), arena = vavodo_arg(2);
    vavodo_call_cdecl(sub_000E2140, 0x000E2E41, {file, file});
    make_record(file, word, arena, 0x000E2E42, 12);
}

// Holder of an object-database block (block); pops 4; eax = the holder or 0.
// The block is fixed up once it has a holder.
void sub_000E2740() {
    const uint32_t block = vavodo_arg(0);
    const uint32_t holder = make_holder(block, 0x000E2741);
    if (holder != 0) vavodo_call_cdecl(sub_00017560, 0x000E2743, {block});
    g_eax = holder;
    vavodo_ret(4);
}

// 36-byte holder (block); pops 4; eax = the holder or 0.
void sub_000E2780() {
    const uint32_t block = vavodo_arg(0);
    vavodo_call_cdecl(sub_000E6B50, 0x000E2781, {kLargeHolderBytes});
    const uint32_t holder = g_eax;
    if (holder != 0) {
        construct(holder, 0x000E2782);
        wr32(holder + xb::kHolderBlock, block);
        wr32(holder + 16, 0);
        wr32(holder + 20, 0);
        wr32(holder + 24, 0);
        wr32(holder + 28, kMinusOne);
        wr32(holder + 32, 0);
    }
    g_eax = holder;
    vavodo_ret(4);
}

namespace {

// A texture bank from the level package keeps its header, part records and
// data offset inside the package; false (logged) when it does not. A bank
// outside the package is not bounded.
bool bank_fits_package(uint32_t block) {
    uint32_t bytes = 0;
    if (!app::in_level_package(block, bytes)) return true;
    if (text::model_image_fits(block, bytes) && rd32(block + text::ModelImage::kDataOffset) <= bytes) return true;
    VAVODO_LOG_ONCE("[XB] texture bank at %08X reaches past its package: not loaded\n", block);
    return false;
}

}  // namespace

// Texture-bank holder (block); pops 4; eax = the holder or 0. Its bank
// object is made and loaded from the block; without one, or for a bank that
// reaches past its package, +12 stays 0 and nothing is loaded.
void sub_000E27E0() {
    const uint32_t block = vavodo_arg(0);
    vavodo_call_cdecl(sub_000E6B50, 0x000E27E1, {xb::kHolderBytes});
    const uint32_t holder = g_eax;
    if (holder != 0) {
        construct(holder, 0x000E27E2);
        if (bank_fits_package(block)) {
            vavodo_call_cdecl(sub_000E6B50, 0x000E27E3, {xb::kBankBytes});
            const uint32_t bank = g_eax;
            wr32(holder + xb::kHolderBlock, bank);
            if (bank != 0) {
                g_ecx = bank;
                vavodo_call_args(sub_0003D560, 0x000E27E4, {block});
            }
        } else {
            wr32(holder + xb::kHolderBlock, 0);
        }
    }
    g_eax = holder;
    vavodo_ret(4);
}

// Holder of a render-pass resource bundle (block); pops 4; eax = the holder
// or 0. The bundle is set up once it has a holder.
void sub_000E2EB0() {
    const uint32_t block = vavodo_arg(0);
    const uint32_t holder = make_holder(block, 0x000E2EB1);
    if (holder != 0) vavodo_call_cdecl(sub_00025740, 0x000E2EB3, {block});
    g_eax = holder;
    vavodo_ret(4);
}

// Plain holder (block); pops 4; eax = the holder or 0.
void sub_000E2EF0() {
    const uint32_t block = vavodo_arg(0);
    g_eax = make_holder(block, 0x000E2EF1);
    vavodo_ret(4);
}
