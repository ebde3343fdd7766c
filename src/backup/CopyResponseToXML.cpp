#include "backup/WorkerThread.h"

#include <wx/buffer.h>
#include <wx/filefn.h>
#include <wx/log.h>
#include <wx/wfstream.h>
#include <wx/xml/xml.h>

#include "Common/FileBytes.h"
#include "Common/XmlLoad.h"
#include "Common/gwxFileCommon.h"
#include "QBCommon/QBOnline.h"
#include "backup/CopyResponseOutput.h"
#include "backup/CopyResponseXmlReindent.h"
#include "backup/OutputFile.h"

namespace {

// The toolkit's serialisation with an indentation step of 2, through a large
// buffer: its writer hands the stream many tiny pieces.
bool SaveDocument(const wxXmlDocument& document, const wxString& path)
{
    OutputFile output(path);
    if (!output.Create())
        return false;
    wxFileOutputStream file(output.GetTempPath());
    if (!file.IsOk())
        return false;
    bool ok;
    {
        wxBufferedOutputStream buffered(file, 1 << 20);
        ok = document.Save(buffered, 2);
        buffered.Sync();
        ok = ok && buffered.GetLastError() == wxSTREAM_NO_ERROR;
    }
    ok = ok && file.GetLastError() == wxSTREAM_NO_ERROR;
    ok = file.Close() && ok;
    return ok && output.Commit();
}

} // namespace

bool WorkerThread::CopyResponseToXML(wxFileName response, wxFileName output, int& count)
{
    count = 0;
    const wxString responsePath = response.GetFullPath();
    if (!response.FileExists()) {
        FileNotFoundMessage(responsePath);
        return false;
    }
    output.SetExt("xml");
    const wxString outputPath = output.GetFullPath();

    // A file that cannot be read goes the toolkit's way, which reports it.
    std::string& page = PageInputBuffer();
    const bool read = ReadFileBytes(responsePath, page);

    // A page as the service writes it goes to the file as it is made.
    if (structuredXML && read) {
        const StreamedOutput written = WriteOutputFileFrom(
            outputPath, [&](const XmlTextWriter& write) { return ReindentPlainXmlTo(page, write, count); });
        if (written == StreamedOutput::Written)
            return true;
        if (written == StreamedOutput::WriteFailed) {
            // The count as on success, although the text never got
            // (completely) written; a page that does not load is reported
            // as such, as when the file can be written.
            if (ReindentXml(page, nullptr, count) == XmlReindent::NotLoadable) {
                wxLogError("Error loading XML response file:\n%s", responsePath);
                return false;
            }
            wxLogError("Error saving to XML file:\n%s", outputPath);
            return false;
        }
    }

    // The fast way gives the toolkit's bytes in a fraction of the time; what
    // it leaves alone goes the toolkit's way. A structured page that got this
    // far was declined by the plain reader already.
    std::string& text = PageOutputBuffer();
    const XmlReindent outcome =
        read ? ReindentXml(page, structuredXML ? &text : nullptr, count, !structuredXML) : XmlReindent::LeftToToolkit;
    switch (outcome) {
    case XmlReindent::Written: {
        const bool ok = structuredXML ? WriteOutputFile(outputPath, text) : CopyOutputFile(responsePath, outputPath);
        if (!ok) {
            wxLogError("Error saving to XML file:\n%s", outputPath);
            return false;
        }
        return true;
    }
    case XmlReindent::NotLoadable:
        wxLogError("Error loading XML response file:\n%s", responsePath);
        return false;
    case XmlReindent::TooLargeToWrite:
        wxLogError("Document nested too deeply to write in structured form:\n%s", responsePath);
        wxLogError("Error saving to XML file:\n%s", outputPath);
        return false;
    case XmlReindent::LeftToToolkit:
        break;
    }

    wxXmlDocument document;
    if (!LoadXmlFile(document, responsePath) || !document.GetRoot()) {
        wxLogError("Error loading XML response file:\n%s", responsePath);
        return false;
    }
    QBOnline::ReadQueryNumResults(document, count);

    UseStructuredXmlDeclaration(document);
    const bool ok = structuredXML ? SaveDocument(document, outputPath) : CopyOutputFile(responsePath, outputPath);
    if (!ok) {
        wxLogError("Error saving to XML file:\n%s", outputPath);
        return false;
    }
    return true;
}
