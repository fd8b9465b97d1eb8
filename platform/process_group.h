// Whether a stop of this process would be taken by the kernel.
#pragma once

// Async-signal-safe. True when this process's group is orphaned: no member has a parent
// in another group of the same session (a shell that could continue it). The kernel then
// discards a stop from the keyboard or SIGTSTP: the program was started as the window's
// own command (xterm -e, tmux new-session), or its shell has gone.
bool process_group_orphaned();
