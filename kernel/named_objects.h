// Names of events and mutants created under the named-object directory
// (root 0xFFFFFFFC): a name held by a live object of the same kind opens
// that object again; the name is forgotten when the object's last handle
// closes.
#pragma once
#include <cstdint>
#include <string>

#include "kernel/host_objects.h"

enum : uint32_t {
    KERNEL_NAMED_OBJECT_ROOT = 0xFFFFFFFCu,
    XSTATUS_OBJECT_NAME_EXISTS = 0x40000000u,
    XSTATUS_OBJECT_TYPE_MISMATCH = 0xC0000024u,
};

// The name the object attributes at `attributes` give under the named-object
// directory; false when there are none, they name another root, or the name
// is empty.
bool named_object_name(uint32_t attributes, std::string* name);

// Creates a named object through `create` (which stores a new host handle
// and answers a status), or opens the live one of the same kind: a new
// handle to it and XSTATUS_OBJECT_NAME_EXISTS. A name held by the other kind
// answers XSTATUS_OBJECT_TYPE_MISMATCH and creates nothing. One lock covers
// the lookup and the creation, so two creators of one name meet.
uint32_t named_object_create_or_open(const std::string& name, host_object_kind kind, host_handle* out,
                                     uint32_t (*create)(host_handle* out, uint32_t a, uint32_t b), uint32_t a,
                                     uint32_t b);

// The object behind `data` is gone: its name is free again.
void named_object_forget(const void* data);

// Tests only: forgets every name.
void named_objects_reset_for_tests();
