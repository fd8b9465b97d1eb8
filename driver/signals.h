// How the process meets signals and exhausted memory.
#pragma once

// Interrupts and termination requests are ignored; a processor fault, or a signal whose
// default ends the process, gives the terminal back, removes an unfinished save and ends
// the process by that signal; SIGPIPE and SIGXFSZ are ignored, so that a failed write
// reports itself.
// Without a terminal held, a signal from outside is left to its default: it waits while a
// file is saved, and then there is nothing to give back or remove.
void install_signal_handlers(bool terminal_held);

// Exhausted memory: the terminal back, the message on standard error, status 255.
[[noreturn]] void out_of_memory();
