#include "backup/CopyResponseOutput.h"

#include <vector>

#include <wx/ffile.h>
#include <wx/log.h>

#include "Common/JsonDocument.h"
#include "backup/OutputFile.h"

bool WriteOutputFile(const wxString& path, std::string_view bytes)
{
    OutputFile output(path);
    if (!output.Create())
        return false;
    bool ok;
    {
        wxFFile file(output.GetTempPath(), "wb");
        if (!file.IsOpened())
            return false;
        ok = file.Write(bytes.data(), bytes.size()) == bytes.size() && file.Flush();
        // A failed final write can show only when the file is closed.
        ok = file.Close() && ok;
    }
    return ok && output.Commit();
}

StreamedOutput WriteOutputFileFrom(const wxString& path,
                                   const std::function<bool(const std::function<bool(std::string_view)>&)>& produce)
{
    OutputFile output(path);
    if (!output.Create())
        return StreamedOutput::WriteFailed;
    wxFFile file(output.GetTempPath(), "wb");
    if (!file.IsOpened())
        return StreamedOutput::WriteFailed;
    bool written = true;
    const bool produced = produce([&](std::string_view piece) {
        written = file.Write(piece.data(), piece.size()) == piece.size();
        return written;
    });
    if (!written)
        return StreamedOutput::WriteFailed;
    if (!produced)
        return StreamedOutput::Declined;
    // A failed final write can show only when the file is closed.
    const bool ok = file.Flush() && file.Close();
    return ok && output.Commit() ? StreamedOutput::Written : StreamedOutput::WriteFailed;
}

bool CopyOutputFile(const wxString& from, const wxString& to)
{
    wxFFile source(from, "rb");
    if (!source.IsOpened())
        return false;
    OutputFile output(to);
    if (!output.Create())
        return false;
    wxFFile file(output.GetTempPath(), "wb");
    if (!file.IsOpened())
        return false;
    std::vector<char> buffer(1 << 18);
    bool ok = true;
    while (ok) {
        const size_t got = source.Read(buffer.data(), buffer.size());
        if (source.Error())
            ok = false;
        else if (got > 0)
            ok = file.Write(buffer.data(), got) == got;
        if (got < buffer.size())
            break;
    }
    ok = ok && !source.Error() && file.Flush();
    ok = file.Close() && ok;
    return ok && output.Commit();
}

JsonDocument& PageJsonDocument()
{
    thread_local JsonDocument document;
    return document;
}

std::string& PageInputBuffer()
{
    thread_local std::string buffer;
    buffer.clear();
    return buffer;
}

std::string& PageOutputBuffer()
{
    thread_local std::string buffer;
    buffer.clear();
    return buffer;
}
