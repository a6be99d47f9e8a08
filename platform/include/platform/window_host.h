// What the game window needs of the host besides the window itself.
#pragma once

// The local date and time, for screenshot names.
struct plat_local_time {
    int year, month, day, hour, minute, second, millisecond;
};
plat_local_time plat_local_date_time();
