/*
 * Returns the local wall-clock time split into its calendar fields.
 */
#include <windows.h>

#include "platform/window_host.h"

plat_local_time plat_local_date_time() {
    SYSTEMTIME t;
    GetLocalTime(&t);
    return {t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds};
}
