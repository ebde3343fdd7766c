#include "support/TempDir.h"

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include <wx/filefn.h>
#include <wx/filename.h>

#include "BuildSettings.h"

TempDir::TempDir()
{
    // A new folder of a name nobody has taken, private to this user, on
    // every system; named as mkdtemp() names them (six letters or digits).
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static std::mt19937_64 random(std::random_device{}());
    for (int attempt = 0; attempt < 100 && path.empty(); ++attempt) {
        wxString candidate = wxFileName::GetTempDir() + wxFILE_SEP_PATH + "quillvault-test-";
        for (int i = 0; i < 6; ++i)
            candidate += letters[random() % (sizeof letters - 1)];
        if (wxMkDir(candidate, 0700) == 0)
            path = candidate;
    }
}

TempDir::~TempDir()
{
    if (!path.empty())
        wxFileName::Rmdir(path, wxPATH_RMDIR_RECURSIVE);
}

wxString TempDir::File(const wxString& name) const
{
    return path + wxFILE_SEP_PATH + name;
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
