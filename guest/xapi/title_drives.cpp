// The title's two data drives at start-up: a directory per title under a
// base directory, linked to a drive name; the second also gets the metadata
// file with the title's name and copies of two image sections.
#include "guest/xapi/xapi_calls.h"

namespace {

constexpr uint32_t kInitAnsiString = 0x0016FFF0, kCreateFile = 0x00170050, kClose = 0x0016FFDC,
                   kQuerySystemTime = 0x0016FFC4, kSetFile = 0x00170038, kQueryFile = 0x0017003C,
                   kWriteFile = 0x00170034, kCreateSymbolicLink = 0x00170090;

// Image data: the id format, the section names, the metadata file name and
// texts, and the names of the two section copies.
constexpr uint32_t kIdFormat = 0x00184D2C, kMetadataSection = 0x001850CC, kSecondSection = 0x001850C0,
                   kThirdSection = 0x001850B4, kMetadataName = 0x00184FE8, kMetadataFormat = 0x00184E8C,
                   kMetadataKey = 0x00185048, kMetadataEnd = 0x0018508C, kSecondCopyName = 0x00184FFC,
                   kThirdCopyName = 0x00185010;

// The two mappings' counted strings: link name and base directory each.
constexpr uint32_t kFirstLink = 0x001D8100, kFirstBase = 0x001D8108, kSecondLink = 0x001D8110,
                   kSecondBase = 0x001D8118;

constexpr uint32_t kNotADirectory = 0xC0000103u, kNameCollision = 0xC0000035u, kNoSection = 0xFFFFFFFFu;
constexpr uint32_t kPathBytes = 260, kTextUnits = 142;

void attributes_for(uint32_t attributes, uint32_t name) {
    wr32(attributes, 0);
    wr32(attributes + 4, name);
    wr32(attributes + 8, 0x40);
}

uint32_t copy_text(uint32_t to, uint32_t from) {
    const uint32_t bytes = vavodo_guest_strlen(from, 0xFFFFFFFFu) + 1;
    xapi_move_bytes(from, to, bytes);
    return bytes;
}

// Frame of one mapping on the guest stack.
struct Locals {
    uint32_t path, text, first, second, handle, handle2, io, attributes, basic, open_info;
};

Locals lay_out(uint32_t base) {
    Locals l;
    l.path = base;
    l.text = l.path + kPathBytes;
    l.first = l.text + 2 * kTextUnits;
    l.second = l.first + 8;
    l.handle = l.second + 8;
    l.handle2 = l.handle + 4;
    l.io = l.handle2 + 4;
    l.attributes = l.io + 8;
    l.basic = l.attributes + 12;
    l.open_info = l.basic + 40;
    return l;
}
constexpr uint32_t kLocalBytes = kPathBytes + 2 * kTextUnits + 8 + 8 + 4 + 4 + 8 + 12 + 40 + 56;

// The metadata file in the directory `l.path` names: the title-metadata
// section's bytes or the generated "key=name" text, written only into an
// empty file. Returns the status.
uint32_t write_metadata(const Locals& l, uint32_t h1, uint32_t title_name) {
    const uint32_t end = vavodo_guest_strlen(l.path, kPathBytes);
    vavodo_call_args(sub_000FA74C, 0x000FE12A, {l.path + end, kMetadataName, kPathBytes - end});
    vavodo_kernel_call(kInitAnsiString, 0x000FE13B, {l.second, l.path});
    attributes_for(l.attributes, l.second);
    uint32_t status =
        vavodo_kernel_call(kCreateFile, 0x000FE16B, {l.handle2, 0x40100000, l.attributes, l.io, 0, 4, 1, 3, 0x22});
    wr8(l.path + end, 0);
    if (xapi_failed(status)) return status == kNameCollision ? 0 : status;
    const uint32_t file = rd32(l.handle2);
    status = vavodo_kernel_call(kQueryFile, 0x000FE18D, {file, l.io, l.open_info, 56, 34});
    if (!xapi_failed(status) && rd32(l.open_info + 40) == 0 && rd32(l.open_info + 44) == 0) {
        uint32_t address = 0;
        if (h1 != kNoSection) {
            vavodo_call_args(sub_000F9CA2, 0x000FE1B8, {h1});
            address = g_eax;
        }
        if (address) {
            vavodo_call_args(sub_000F9D17, 0x000FE1C7, {h1});
            status = vavodo_kernel_call(kWriteFile, 0x000FE1D9, {file, 0, 0, 0, l.io, address, g_eax, 0});
            vavodo_call_args(sub_000F9CC3, 0x000FE1E4, {h1});
        } else {
            // Byte-order mark, key, '=', the title's name, line end.
            vavodo_call_cdecl(sub_001014A0, 0x000FE210,
                              {l.text, kTextUnits, kMetadataFormat, 0xFEFF, kMetadataKey, 0x3D, title_name,
                               kMetadataEnd});
            status = vavodo_kernel_call(kWriteFile, 0x000FE22E, {file, 0, 0, 0, l.io, l.text, 2 * g_eax, 0});
        }
    }
    vavodo_kernel_call(kClose, 0x000FE23A, {file});
    return status;
}

}  // namespace

// Maps one drive: (link name, base directory, id text, create flag, title
// name or 0, touch flag): a status; pops 24. A base ending in a backslash
// loses it from its length field (the caller's string changes).
void sub_000FDF80() {
    const uint32_t link = vavodo_arg(0), base = vavodo_arg(1), id = vavodo_arg(2), create = vavodo_arg(3);
    const uint32_t title_name = vavodo_arg(4), touch = vavodo_arg(5);
    const uint32_t ebx = g_ebx, edi = g_edi;
    g_ebx = 0;
    g_edi = 0x80;
    const uint32_t mark = g_esp;
    const Locals l = lay_out(vavodo_locals(kLocalBytes, 4));
    uint32_t status = 0;

    // The base directory first, created when missing.
    attributes_for(l.attributes, base);
    status =
        vavodo_kernel_call(kCreateFile, 0x000FDFC5, {l.handle, 0x100001, l.attributes, l.io, 0, 0x80, 3, 3, 0x4021});
    if (xapi_failed(status) && status != kNotADirectory) goto done;
    if (!xapi_failed(status)) vavodo_kernel_call(kClose, 0x000FDFD5, {rd32(l.handle)});

    {
        copy_text(l.path, rd32(base + 4));
        const uint32_t length = rd16(base);
        if (length > 0 && rd8(l.path + length - 1) == '\\')
            wr16(base, static_cast<uint16_t>(length - 1));
        else
            wr8(l.path + length, '\\');
        copy_text(l.path + rd16(base) + 1, id);
    }
    vavodo_kernel_call(kInitAnsiString, 0x000FE045, {l.first, l.path});
    attributes_for(l.attributes, l.first);
    status = vavodo_kernel_call(kCreateFile, 0x000FE082,
                                {l.handle, 0x120117, l.attributes, l.io, 0, 0x80, 3, create ? 3u : 1u, 0x4021});
    if (xapi_failed(status)) goto done;

    if (touch) {
        vavodo_fill(l.basic, 0, 40);
        vavodo_kernel_call(kQuerySystemTime, 0x000FE0A6, {l.basic + 16});
        vavodo_kernel_call(kSetFile, 0x000FE0BB, {rd32(l.handle), l.io, l.basic, 40, 4});
    }
    if (title_name) {
        vavodo_call_args(sub_000F9C3B, 0x000FE0D0, {kMetadataSection});
        const uint32_t h1 = g_eax;
        vavodo_call_args(sub_000F9C3B, 0x000FE0DD, {kSecondSection});
        const uint32_t h2 = g_eax;
        vavodo_call_args(sub_000F9C3B, 0x000FE0EA, {kThirdSection});
        const uint32_t h3 = g_eax;
        g_edi = kPathBytes;
        if (h1 != kNoSection || rd16(title_name) != 0) status = write_metadata(l, h1, title_name);
        if (!xapi_failed(status) && h2 != kNoSection) {
            vavodo_call_args(sub_000FDE99, 0x000FE266, {h2, l.path, kPathBytes, kSecondCopyName});
            status = g_eax;
            if (!xapi_failed(status) && h3 != kNoSection) {
                vavodo_call_args(sub_000FDE99, 0x000FE289, {h3, l.path, kPathBytes, kThirdCopyName});
                status = g_eax;
            }
        }
    }
    vavodo_kernel_call(kClose, 0x000FE295, {rd32(l.handle)});
    if (!xapi_failed(status)) status = vavodo_kernel_call(kCreateSymbolicLink, 0x000FE2A7, {link, l.first});

done:
    vavodo_locals_release(mark);
    g_ebx = ebx;
    g_edi = edi;
    g_eax = status;
    vavodo_ret(24);
}

// Maps both of the title's drives: (title id, title name): the status of the
// last mapping; pops 8. The id in text is the directory's name.
void sub_000FE2B4() {
    const uint32_t title = vavodo_arg(0), name = vavodo_arg(1);
    const uint32_t mark = g_esp, id = vavodo_locals(12, 4);
    vavodo_call_cdecl(sub_000FF763, 0x000FE2CB, {id, kIdFormat, title});
    vavodo_call_args(sub_000FDF80, 0x000FE2E7, {kFirstLink, kFirstBase, id, 1, 0, 0});
    if (!xapi_failed(g_eax)) vavodo_call_args(sub_000FDF80, 0x000FE305, {kSecondLink, kSecondBase, id, 1, name, 0});
    vavodo_locals_release(mark);
    vavodo_ret(8);
}
