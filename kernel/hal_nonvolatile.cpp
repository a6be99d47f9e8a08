// The console's non-volatile settings: a few fixed answers; saves are
// ignored (the settings are read-only here).
#include <cstring>

#include "kernel/bridge.h"
#include "kernel/hal_services.h"
#include "kernel/memory_services_access.h"

struct nv_setting {
    uint32_t index;
    uint32_t value;
};

// Every setting is a 32-bit value of type 4.
static const nv_setting kSettings[] = {
    {0x00, 0xFFFFFED4u},  // time zone bias: -300 minutes
    {0x07, 1},            // language
    {0x08, 3},            // video flags
    {0x09, 0},            // audio flags
    {0x0A, 0},            // parental control: games
    {0x0C, 0},            // parental control: movies
    {0x11, 0},
    {0x12, 1},
};
static const uint32_t kTypeDword = 4;

static void put(uint32_t* where, uint32_t value) {
    if (where) *where = value;
}

uint32_t xbox_ExQueryNonVolatileSetting(uint32_t index, uint32_t* type, void* value, uint32_t length,
                                        uint32_t* result_length) {
    if (!value) return XSTATUS_INVALID_PARAMETER;
    xbox_log(XBOX_LOG_DEBUG, "XBOX", "ExQueryNonVolatileSetting: index=0x%02X len=%u", index, length);
    for (const nv_setting& s : kSettings) {
        if (s.index != index) continue;
        if (length >= 4) {
            memcpy(value, &s.value, 4);
            put(type, kTypeDword);
            put(result_length, 4);
        }
        return XSTATUS_SUCCESS;
    }
    xbox_log(XBOX_LOG_WARN, "XBOX", "ExQueryNonVolatileSetting: unhandled index 0x%02X", index);
    memset(value, 0, length);
    put(type, kTypeDword);
    put(result_length, length);
    return XSTATUS_SUCCESS;
}

// (index, type pointer, value pointer, value length, result length pointer)
void bridge_ExQueryNonVolatileSetting() {
    uint32_t index = bridge_arg(0), type_ptr = bridge_arg(1), value_ptr = bridge_arg(2), length = bridge_arg(3),
             result_ptr = bridge_arg(4);
    if (value_ptr && !kmem_writable(value_ptr, length)) {
        g_eax = XSTATUS_ACCESS_VIOLATION;
        return;
    }
    uint32_t type = 0, result_length = 0;
    uint32_t status = xbox_ExQueryNonVolatileSetting(index, &type, value_ptr ? vavodo_host(value_ptr) : nullptr,
                                                     length, &result_length);
    // Outputs the service left alone stay untouched in guest memory too.
    if (type && type_ptr) kmem_put32(type_ptr, type);
    if (type && result_ptr) kmem_put32(result_ptr, result_length);
    g_eax = status;
}

uint32_t xbox_ExSaveNonVolatileSetting(uint32_t index, uint32_t type, const void* value, uint32_t length) {
    (void)type;
    (void)value;
    xbox_log(XBOX_LOG_INFO, "XBOX", "ExSaveNonVolatileSetting: index=0x%02X len=%u (ignored - read-only on PC)", index,
             length);
    return XSTATUS_SUCCESS;
}

// (index, type, value pointer, length)
void bridge_ExSaveNonVolatileSetting() {
    uint32_t value = bridge_arg(2);
    g_eax = xbox_ExSaveNonVolatileSetting(bridge_arg(0), bridge_arg(1), value ? vavodo_host(value) : nullptr,
                                          bridge_arg(3));
}
