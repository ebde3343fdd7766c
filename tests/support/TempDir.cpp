#include "support/TempDir.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <wx/filename.h>

#include "BuildSettings.h"

TempDir::TempDir()
{
    std::string pattern = (wxFileName::GetTempDir() + "/quillvault-test-XXXXXX").ToStdString();
    char* made = mkdtemp(&pattern[0]);
    path = made ? wxString(made) : wxString();
}

TempDir::~TempDir()
{
    if (!path.empty())
        wxFileName::Rmdir(path, wxPATH_RMDIR_RECURSIVE);
}

wxString TempDir::File(const wxString& name) const
{
    return path + "/" + name;
}

std::string ReadFileBytes(const wxString& path)
{
    std::ifstream in(path.fn_str(), std::ios::binary);
    std::ostringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

bool WriteFileBytes(const wxString& path, const std::string& bytes)
{
    std::ofstream out(path.fn_str(), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

wxString FixturePath(const wxString& name)
{
    return wxString(QV_SOURCE_DIR) + "/tests/fixtures/" + name;
}
