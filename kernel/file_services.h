// The kernel's file services: opens, reads and writes, information, folders
// and device controls, in host form (host arguments, console status codes),
// the hooks the modifications set, and the helpers the bridges share.
#pragma once
#include <cstdint>
#include <string>

#include "kernel/host_objects.h"
#include "kernel/rtl_strings.h"

// Object attributes as the services take them: the root folder (0: none) and
// the name (a null Buffer: no name).
struct xbox_object_attributes {
    host_handle root;
    xbox_ansi_string name;
    uint32_t attributes;
};

struct xbox_io_status {
    uint32_t status;
    uint32_t information;
};

// --- hooks of the modifications (null by default) ---------------------------

// After every read that names a byte offset: the kernel caller's return
// address, the offset and the requested length.
typedef void (*xbox_read_observer_fn)(uint32_t caller, uint64_t offset, uint32_t length);
extern xbox_read_observer_fn xbox_read_observer;
// An NtCreateFile failed because the host file does not exist (8-bit path).
typedef void (*xbox_on_missing_file_fn)(const char* host_path);
extern xbox_on_missing_file_fn xbox_on_missing_file;
// Asked when the game opens a movie; non-zero skips it.
typedef int (*xbox_movie_skip_fn)();
extern xbox_movie_skip_fn xbox_movie_skip_cb;

// --- opens ---------------------------------------------------------------------

uint32_t xbox_NtCreateFile(host_handle* handle, uint32_t access, const xbox_object_attributes* attributes,
                           xbox_io_status* io, uint64_t allocation, uint32_t file_attributes, uint32_t share,
                           uint32_t disposition, uint32_t options);
uint32_t xbox_NtOpenFile(host_handle* handle, uint32_t access, const xbox_object_attributes* attributes,
                         xbox_io_status* io, uint32_t share, uint32_t options);
uint32_t xbox_IoCreateFile(host_handle* handle, uint32_t access, const xbox_object_attributes* attributes,
                           xbox_io_status* io, uint64_t allocation, uint32_t file_attributes, uint32_t share,
                           uint32_t disposition, uint32_t options, uint32_t io_options);
// The host path of an object: relative to the root folder, or translated.
// XSTATUS_SUCCESS, or the status a refused or unknown path answers.
uint32_t translate_obj_path(const xbox_object_attributes* attributes, std::u16string* host);
// The host error of this thread's last failed host open.
uint32_t xbox_LastFileError();
// Non-zero while the game holds a movie file open.
int xbox_MoviePlaying();

// --- reads and writes ------------------------------------------------------------

// At `*offset` when it is given and not negative, else at the file position.
uint32_t xbox_NtReadFile(host_handle handle, void* buffer, uint32_t length, const int64_t* offset,
                         xbox_io_status* io);
uint32_t xbox_NtWriteFile(host_handle handle, const void* buffer, uint32_t length, const int64_t* offset,
                          xbox_io_status* io);

// --- information, folders, controls --------------------------------------------

uint32_t xbox_NtQueryInformationFile(host_handle handle, xbox_io_status* io, void* buffer, uint32_t length,
                                     uint32_t info_class);
uint32_t xbox_NtSetInformationFile(host_handle handle, xbox_io_status* io, const void* buffer, uint32_t length,
                                   uint32_t info_class);
uint32_t xbox_NtQueryVolumeInformationFile(host_handle handle, xbox_io_status* io, void* buffer, uint32_t length,
                                           uint32_t info_class);
// Fills the 56-byte network-open record.
uint32_t xbox_NtQueryFullAttributesFile(const xbox_object_attributes* attributes, void* record);
// `mask` may be null (every entry).
uint32_t xbox_NtQueryDirectoryFile(host_handle handle, xbox_io_status* io, void* buffer, uint32_t length,
                                   uint32_t info_class, const xbox_ansi_string* mask, int restart);
uint32_t xbox_NtFlushBuffersFile(host_handle handle, xbox_io_status* io);
uint32_t xbox_NtDeleteFile(const xbox_object_attributes* attributes);
uint32_t xbox_NtFsControlFile(host_handle handle, xbox_io_status* io, uint32_t code);
uint32_t xbox_NtDeviceIoControlFile(host_handle handle, xbox_io_status* io, uint32_t code);
// Ends every folder search of a handle.
void xbox_DirContextRelease(host_handle handle);

// --- bridge helpers --------------------------------------------------------------

// Whether [address, address + length) is guest memory a bridge may use: a
// zero length passes; otherwise above 4095 within the guest RAM, or in the
// contiguous window and the memory above it. A failure is reported once per
// call name and the caller answers XSTATUS_ACCESS_VIOLATION.
bool bridge_buf_ok(uint32_t address, uint32_t length, const char* call);
// The same rule without a report, for the small records a bridge reads or
// writes (status blocks, handles, counted strings).
bool guest_span_ok(uint32_t address, uint32_t length);
// Guest object attributes to the host form; the name goes into this thread's
// name buffer. A null pointer or an unusable name gives no name.
void bridge_build_oa(uint32_t guest_attributes, xbox_object_attributes* out);
// Writes {status, information} when the guest pointer is usable.
void bridge_write_io(uint32_t guest_io, uint32_t status, uint32_t information);
// Signals the event and calls the completion routine of a finished request.
void bridge_complete_file_io(uint32_t event, uint32_t routine, uint32_t context, uint32_t guest_io);

// Tests only: forgets the reported call names, the hooks and the open state.
void file_services_reset_for_tests();
void file_open_reset_for_tests();
