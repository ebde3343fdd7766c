// Reading lines from the terminal or standard input, with or without echo.
#pragma once

#include <string>

#include <wx/string.h>

enum class ReadResult { Line, EndOfInput, Interrupted };

// Reads one line (without its line end) from `fd` byte by byte, so that
// nothing beyond the line is consumed. Stops early when a cancel signal
// arrives. Lines longer than `limit` bytes are cut.
ReadResult ReadLineFrom(int fd, std::string& line, size_t limit = 4096);

// Asks for a secret on the controlling terminal with echo switched off.
// Returns false with `error` set when there is no terminal to ask on.
bool ReadHiddenLine(const wxString& prompt, std::string& line, ReadResult& result, wxString& error);

// Whether standard input is a terminal (questions can be asked there).
bool StdinIsTerminal();
