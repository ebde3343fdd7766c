// The terminal a command-line run talks to: whether a stream is one, its
// width, a prompt whose answer is not shown, and Ctrl+C / SIGTERM. termios
// and signals on POSIX systems, the console and its control handler on
// Windows.
#pragma once

#include <cstddef>

namespace platform {

// Lets the terminal take UTF-8 text and the line-redrawing controls the
// progress line uses.
void PrepareTerminalOutput();
// Whether descriptor `fd` (0, 1, 2) is a terminal, not a file, pipe or device.
bool IsTerminal(int fd);
// The width of the terminal on standard output; 0 when unknown.
int TerminalColumns();

// The terminal itself, for a password prompt even when standard input is a
// pipe; -1 when there is none.
int OpenTerminal();
void CloseTerminal(int terminal);
void WriteToTerminal(int terminal, const char* text, size_t length);
// One byte typed on `terminal` (read as from any descriptor): 1, or 0 at the
// end, or -1 on failure; -2 when a signal interrupted the wait.
int ReadByte(int fd, char& c);
// Keystrokes typed on `terminal` are not shown until ShowInput; until then
// an interrupt that ends the program puts the terminal back too.
bool HideInput(int terminal);
void ShowInput(int terminal);

// `handler` runs on Ctrl+C, on SIGTERM (POSIX) and when the console is
// closed (Windows). It may run in a signal handler or on a thread of its
// own: it may only touch lock-free flags and call the *FromInterrupt
// functions. Blocking reads are interrupted where the system allows.
void OnInterrupt(void (*handler)());
// A closed pipe on standard output is an error of the write, not the end of
// the program.
void IgnoreBrokenPipe();
// For an interrupt that must end the program at once.
void RestoreTerminalFromInterrupt();
void WriteErrorFromInterrupt(const char* text, size_t length);
[[noreturn]] void ExitFromInterrupt(int status);

} // namespace platform
