// A fresh folder under the system temporary folder, removed with its contents
// when the object goes away.
#pragma once

#include <wx/string.h>

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const wxString& Path() const { return path; }
    // Path of `name` inside the folder.
    wxString File(const wxString& name) const;

private:
    wxString path;
};

// Reads a whole file as bytes; empty when it cannot be read.
std::string ReadFileBytes(const wxString& path);
bool WriteFileBytes(const wxString& path, const std::string& bytes);
// Path of a test fixture (tests/fixtures) or a service sample.
wxString FixturePath(const wxString& name);
