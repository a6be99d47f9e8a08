// Folder enumeration: one entry per query, a host search per open folder,
// at most 64 searches at once.
#include "kernel/directory_search.h"

#include <cstring>
#include <mutex>
#include <string>

#include "kernel/bridge.h"
#include "kernel/bridges.h"
#include "kernel/file_objects.h"
#include "kernel/file_services.h"
#include "kernel/handles.h"
#include "kernel/path_mapping.h"
#include "platform/host_files.h"

namespace {

// A search belongs to its folder from its first query until its entries run
// out or the folder closes; only the thread querying that folder touches its
// search and entry.
struct dir_context {
    kfile* owner;  // null: free
    // Null until a host search has started. plat_dir_search_close gets that null on a folder's
    // first query.
    plat_dir_search* search;
    bool started;
    // Holds the current entry between finding it and writing it out.
    plat_dir_entry last;
};

dir_context s_dir_contexts[XBOX_DIR_SEARCHES];
// Guards who owns which slot. The calls that start and advance a host search run outside it.
std::mutex s_dir_cs;

const uint32_t kFixedPart = 64;

void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; i++) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

void put64(uint8_t* p, uint64_t v) {
    for (int i = 0; i < 8; i++) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// The owner is still set while the host search closes, so no other folder can claim the slot too
// early.
void end_search(dir_context* c) {
    plat_dir_search_close(c->search);
    std::lock_guard<std::mutex> lock(s_dir_cs);
    c->search = nullptr;
    c->started = false;
    c->owner = nullptr;
}

// Finds the folder's slot or claims a free one. Both passes run under one lock, so two threads
// cannot claim the same slot. Null means that all 64 are taken.
dir_context* context_for(kfile* folder) {
    std::lock_guard<std::mutex> lock(s_dir_cs);
    for (dir_context& c : s_dir_contexts)
        if (c.owner == folder) return &c;
    for (dir_context& c : s_dir_contexts) {
        if (c.owner) continue;
        c.owner = folder;
        c.search = nullptr;
        c.started = false;
        return &c;
    }
    return nullptr;
}

// A mask names entries of this folder only.
bool mask_acceptable(const std::u16string& mask) {
    // A lone .. has no separator and needs its own test; a mask like ..\x fails on the backslash
    // below.
    if (mask == u"..") return false;
    for (char16_t c : mask)
        if (c == u'\\' || c == u'/' || c == u':') return false;
    return true;
}

bool is_dot_entry(const std::u16string& name) {
    return name == u"." || name == u"..";
}

uint32_t answer(xbox_io_status* io, uint32_t status, uint32_t information) {
    io->status = status;
    io->information = information;
    return status;
}

}  // namespace

// Slots are matched by the folder's address, so this must run before that memory is used again;
// otherwise a new kfile at the same address would inherit the old search. A folder without a
// search is fine.
void dir_search_release(kfile* folder) {
    std::lock_guard<std::mutex> lock(s_dir_cs);
    for (dir_context& c : s_dir_contexts) {
        if (c.owner != folder) continue;
        plat_dir_search_close(c.search);
        c.search = nullptr;
        c.started = false;
        c.owner = nullptr;
    }
}

int dir_searches_active() {
    std::lock_guard<std::mutex> lock(s_dir_cs);
    int n = 0;
    for (const dir_context& c : s_dir_contexts)
        if (c.owner) n++;
    return n;
}

void xbox_DirContextRelease(host_handle handle) {
    kfile_ref ref(handle);
    if (ref.get()) dir_search_release(ref.get());
}

// Returns one entry per call, as a 64-byte record followed by the name. The folder's slot
// remembers the position, and restart begins again. Failures after a slot is claimed go through
// end_search, so they do not use up one of the 64.
uint32_t xbox_NtQueryDirectoryFile(host_handle handle, xbox_io_status* io, void* buffer, uint32_t length,
                                   uint32_t info_class, const xbox_ansi_string* mask, int restart) {
    if (!io || !buffer) return XSTATUS_INVALID_PARAMETER;
    io->information = 0;
    if (info_class != 1) return answer(io, XSTATUS_INVALID_INFO_CLASS, 0);
    if (length < kFixedPart) return answer(io, XSTATUS_BUFFER_TOO_SMALL, 0);
    kfile_ref ref(handle);
    kfile* folder = ref.get();
    if (!folder) return answer(io, XSTATUS_INVALID_HANDLE, 0);

    std::u16string pattern = u"*";
    if (mask && mask->Buffer) {
        // Ends at Length or at the first zero byte, whichever comes first, so Buffer needs no
        // terminator.
        std::string text(mask->Buffer, strnlen(mask->Buffer, mask->Length));
        pattern = xbox_path_from_ansi(text.c_str());
        if (!mask_acceptable(pattern)) {
            xbox_log(XBOX_LOG_WARN, "FILE", "NtQueryDirectoryFile: refused mask '%s'", text.c_str());
            return answer(io, XSTATUS_NAME_NOT_FOUND, 0);
        }
        if (pattern.empty()) pattern.assign(1, u'*');
    }

    dir_context* c = context_for(folder);
    if (!c) return answer(io, XSTATUS_INSUFFICIENT_RESOURCES, 0);

    bool found;
    // The mask takes effect only here: a query that goes on with a running search has its mask
    // checked but otherwise ignored.
    if (restart || !c->started) {
        plat_dir_search_close(c->search);
        c->search = nullptr;
        std::u16string path = folder->path;
        // Takes off the four-character prefix, so \\?\C:\games becomes C:\games.
        if (path.compare(0, 4, u"\\\\?\\") == 0) path.erase(0, 4);
        // The 1 added is for the separator between path and pattern, and the 1 taken off leaves
        // room for the final zero.
        if (path.empty() || path.size() > XBOX_PATH_CHARS - 1 ||
            path.size() + 1 + pattern.size() > XBOX_PATH_CHARS - 1) {
            end_search(c);
            return answer(io, XSTATUS_UNSUCCESSFUL, 0);
        }
        uint32_t error;
        c->search = plat_dir_search_start(path.c_str(), pattern.c_str(), &c->last, &error);
        found = c->search != nullptr;
        if (found) c->started = true;
    } else {
        found = plat_dir_search_next(c->search, &c->last);
    }
    while (found && is_dot_entry(c->last.name)) found = plat_dir_search_next(c->search, &c->last);
    // Covers a search that found nothing as well as one that ran out. As the slot is freed, a
    // further query on the folder starts again at the first entry.
    if (!found) {
        end_search(c);
        return answer(io, XSTATUS_NO_MORE_FILES, 0);
    }

    const plat_dir_entry& e = c->last;
    std::string name = xbox_path_to_ansi(e.name);
    uint32_t name_length = static_cast<uint32_t>(name.size());
    uint8_t* r = static_cast<uint8_t*>(buffer);
    // Clears the whole buffer, so bytes 0 to 7 and those after the name read as zero.
    std::memset(r, 0, length);
    put64(r + 8, e.info.creation);
    put64(r + 16, e.info.last_access);
    put64(r + 24, e.info.last_write);
    put64(r + 32, e.info.last_write);
    put64(r + 40, e.info.size);
    // Rounds up to a multiple of 4096: 5000 gives 8192 and 4096 stays. A size so large that adding
    // 4095 would wrap is passed on unrounded.
    put64(r + 48, e.info.size > ~uint64_t{0} - 4095 ? e.info.size : (e.info.size + 4095) & ~uint64_t{4095});
    put32(r + 56, e.info.attributes);
    put32(r + 60, name_length);
    // The name goes in whole or not at all: ten bytes need a length of 74. The field at offset 60
    // gives the full length either way.
    if (name_length && uint64_t{length} >= uint64_t{name_length} + kFixedPart)
        std::memcpy(r + kFixedPart, name.data(), name_length);
    return answer(io, XSTATUS_SUCCESS, name_length + kFixedPart);
}

namespace {

// Fits the longest 16-bit length, 65535, and a final zero. Each thread has its own, so concurrent
// queries do not overwrite each other's mask.
thread_local constinit char s_mask[65536 + 1];

}  // namespace

// NtQueryDirectoryFile(handle, event, completion routine, its context, status
// block, buffer, length, class, mask, restart)
void bridge_NtQueryDirectoryFile() {
    uint32_t handle = bridge_arg(0), guest_io = bridge_arg(4), buffer = bridge_arg(5), length = bridge_arg(6);
    // Only the low byte of restart counts; whatever is in the upper three is dropped.
    uint32_t info_class = bridge_arg(7), guest_mask = bridge_arg(8), restart = bridge_arg(9) & 0xFFu;
    if (!bridge_buf_ok(buffer, length, "NtQueryDirectoryFile")) {
        bridge_write_io(guest_io, XSTATUS_ACCESS_VIOLATION, 0);
        g_eax = XSTATUS_ACCESS_VIOLATION;
        return;
    }
    xbox_ansi_string mask = {0, 0, nullptr};
    if (guest_mask) {
        if (!bridge_buf_ok(guest_mask, 8, "NtQueryDirectoryFile")) {
            bridge_write_io(guest_io, XSTATUS_ACCESS_VIOLATION, 0);
            g_eax = XSTATUS_ACCESS_VIOLATION;
            return;
        }
        uint16_t mask_length = rd16(guest_mask);
        uint32_t mask_buffer = rd32(guest_mask + 4);
        // A null buffer leaves mask.Buffer null, which is passed on as no mask and lists
        // everything.
        if (mask_buffer) {
            if (!bridge_buf_ok(mask_buffer, mask_length, "NtQueryDirectoryFile")) {
                bridge_write_io(guest_io, XSTATUS_ACCESS_VIOLATION, 0);
                g_eax = XSTATUS_ACCESS_VIOLATION;
                return;
            }
            vavodo_copy_out(s_mask, mask_buffer, mask_length);
            s_mask[mask_length] = 0;
            mask.Length = mask_length;
            mask.MaximumLength = mask_length;
            mask.Buffer = s_mask;
        }
    }
    // The query fills this host copy, which goes to the guest afterwards. With no guest block the
    // query gets null and answers XSTATUS_INVALID_PARAMETER.
    xbox_io_status io = {XSTATUS_SUCCESS, 0};
    uint32_t status = xbox_NtQueryDirectoryFile(handle_to_host(handle), guest_io ? &io : nullptr,
                                                buffer ? vavodo_host(buffer) : nullptr, length, info_class,
                                                mask.Buffer ? &mask : nullptr, static_cast<int>(restart));
    if (guest_io) bridge_write_io(guest_io, io.status, io.information);
    g_eax = status;
}
