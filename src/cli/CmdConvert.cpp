#include <new>
#include <string>

#include <wx/filename.h>

#include "Common/FileBytes.h"
#include "Common/JsonReader.h"
#include "Common/gwxFileCommon.h"
#include "backup/WorkerThread.h"
#include "cli/CliArgs.h"
#include "cli/CliConsole.h"
#include "cli/CliExit.h"
#include "cli/Commands.h"
#include "cli/ResponsePage.h"

int RunConvert(const CommandArgs& args)
{
    const std::vector<OptionSpec> specs = {{"to", true}, {"raw", false}};
    ParsedArgs parsed;
    wxString error;
    if (!ParseArgs(args, specs, parsed, error))
        return UsageError("convert", error);
    if (!parsed.Has("to"))
        return UsageError("convert", "--to csv|json|xml is required");
    const wxString format = parsed.Value("to");
    if (format != "xml" && format != "json" && format != "csv")
        return UsageError("convert", "unknown format '" + format + "' (csv, json or xml)");
    const bool raw = parsed.Has("raw");
    if (raw && format == "csv")
        return UsageError("convert", "--raw applies to xml and json only");
    if (parsed.positional.size() != 2)
        return UsageError("convert", "needs an input file and an output file");

    wxFileName input(parsed.positional[0]);
    input.MakeAbsolute();
    if (!input.FileExists()) {
        FileNotFoundMessage(input.GetFullPath());
        return kExitUsage;
    }

    wxFileName output(parsed.positional[1]);
    output.MakeAbsolute();
    if (wxFileName::DirExists(output.GetFullPath()))
        return UsageError("convert", "the output '" + output.GetFullPath() + "' is a folder; name a file");
    // The copy operations set the extension themselves.
    if (output.GetExt().CmpNoCase(format) == 0)
        output.ClearExt();
    else if (output.HasExt())
        output.SetName(output.GetFullName()), output.ClearExt();
    wxFileName written = output;
    written.SetExt(format);
    if (written.SameAs(input))
        return UsageError("convert", "the output would replace the input");

    Console& console = Console::Get();
    const bool xmlIn = format == "xml";
    bool isPage = false;
    bool noMemory = false;
    try {
        std::string bytes;
        if (ReadFileBytes(input.GetFullPath(), bytes) && !bytes.empty()) {
            if (xmlIn) {
                isPage = IsXMLResponsePage(bytes);
            } else if (format == "csv") {
                // The CSV copy reads the page with this thread's reader next,
                // in the room made for it here.
                simdjson::ondemand::parser* reader = nullptr;
                const simdjson::error_code made = ThreadJsonReader(bytes.size(), reader);
                noMemory = made == simdjson::MEMALLOC;
                isPage = !made && IsJSONResponsePage(bytes, *reader);
            } else {
                // The JSON copy needs no reader: this one's index of the page
                // is given back before the copy starts.
                simdjson::ondemand::parser own;
                isPage = IsJSONResponsePage(bytes, own);
            }
        }
    } catch (const std::bad_alloc&) {
        noMemory = true;
    }
    if (noMemory) {
        console.Err("Not enough memory to read the response page: " + input.GetFullPath());
        return kExitBackup;
    }
    if (!isPage) {
        console.Err(wxString::Format("Not %s response page of QuickBooks Online: %s", xmlIn ? "an XML" : "a JSON",
                                     input.GetFullPath()));
        return kExitBackup;
    }

    WorkerThread copier(nullptr);
    copier.structuredXML = !raw;
    copier.structuredJSON = !raw;
    int count = 0;
    bool ok;
    if (format == "xml")
        ok = copier.CopyResponseToXML(input, output, count);
    else if (format == "json")
        ok = copier.CopyResponseToJSON(input, output, count);
    else
        ok = copier.CopyResponseToCSV(input, output, count);
    if (!ok)
        return kExitBackup;
    console.Data("Wrote " + written.GetFullPath());
    return kExitOk;
}
