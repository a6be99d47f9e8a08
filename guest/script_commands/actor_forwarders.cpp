// The actor script helpers that the script commands own: a tracker
// forwarder, the type-51 post, the brain's retarget and a character
// routine.
#include "guest/actors/message_queue.h"
#include "guest/actors/script_helpers.h"

using namespace actors;
using namespace actors::script_helper;

// (object): activated.
void sub_000C5E20_gen() {
    activate(1);
}

// (actor, p2 .. p5).
void sub_000C5E90() {
    forward(sub_000C2AC0, tracker_of(vavodo_arg(0)), 0x000C5E91,
            {vavodo_arg(1), vavodo_arg(2), vavodo_arg(3), vavodo_arg(4)}, 20);
}

// (recipient, sender, parameter): message type 51.
void sub_000C5F20() {
    forward(sub_000C7030, kMessageQueue, 0x000C5F21, {51, vavodo_arg(0), vavodo_arg(1), vavodo_arg(2)}, 12);
}

// (character, value).
void sub_000C60D0() {
    forward(sub_00080410, vavodo_arg(0), 0x000C60D1, {vavodo_arg(1)}, 8);
}

// (actor): the brain's retarget; like every member it pops its argument.
void sub_000C5FF0() {
    forward(sub_00053BC0, brain_of(vavodo_arg(0)), 0x000C5FF1, {}, 4);
}
