// The online game's flow outside play: the out-of-play tick (the host's
// WELCOMEs, the co-op host's map flow, the way back to the Online menu) and
// the host's save hand-off that starts the next co-op game. Game thread only.
#pragma once

// Each frame out of play (the step calls it); nothing in the lobby, without
// a role or before the first meeting; only the host's WELCOMEs until steps
// have run on the play screen.
void mk_net_game_over_tick_();
// The host's hand-off: the mission, the heroes and the save to every
// joiner, then the relaunch into the game. Blocks the game thread (up to
// 120 s for the save and 1.2 s of WELCOMEs), pumping the socket itself.
void flow_go();
