// How the process meets signals and exhausted memory.
#pragma once

// A processor fault, or a signal whose default ends the process (interrupts and termination
// requests from outside among them), gives the terminal back, removes an unfinished save
// and ends the process by that signal; SIGPIPE and SIGXFSZ are ignored, so that a failed
// write reports itself. An abort request from outside is ignored.
// Without a terminal held, a signal from outside is left as the process found it: it waits
// while a file is saved, and then there is nothing to give back or remove. One the process
// was started ignoring (nohup) stays ignored either way.
void install_signal_handlers(bool terminal_held);

// Exhausted memory: the terminal back, the message on standard error, status 255.
[[noreturn]] void out_of_memory();
