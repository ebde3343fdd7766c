// What every fuzz target shares: a console application object whose standard
// paths point into a private temporary profile, the UTF-8 locale, toolkit
// assertions that abort, and a log that keeps every entry to itself (entries
// may quote the input, and the input may look like a credential).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include <wx/string.h>

// Once, from LLVMFuzzerInitialize.
void FuzzSetUp(int* argc, char*** argv);

// This process's private temporary folder, and a path inside it.
const wxString& FuzzFolder();
wxString FuzzPath(const char* name);

// Whole-file helpers that abort when the file system lets the target down.
void FuzzWriteFile(const wxString& path, const std::string& bytes);
std::string FuzzReadFile(const wxString& path);

// A broken promise of the code under test: says which one and aborts.
[[noreturn]] void FuzzFail(const char* what);
