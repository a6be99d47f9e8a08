// The game program's neighbours that the runtime and the kernel reach only
// through hooks (they do not link them): the graphics front end, the game
// window, the host movie player and the audio processor's readers. Set
// before the start-up lays out memory, which starts the acknowledge thread.
#pragma once

void vavodo_connect_program_neighbours();
