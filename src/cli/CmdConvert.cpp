#include <string>

#include <wx/filename.h>
#include <wx/xml/xml.h>

#include "Common/FileBytes.h"
#include "Common/JsonDocument.h"
#include "Common/XmlLoad.h"
#include "Common/gwxFileCommon.h"
#include "backup/CopyResponseJsonReindent.h"
#include "backup/WorkerThread.h"
#include "cli/CliArgs.h"
#include "cli/CliConsole.h"
#include "cli/CliExit.h"
#include "cli/Commands.h"

namespace {

// A page of the data API in XML: an IntuitResponse that is not a fault.
bool IsXMLResponsePage(const wxString& path)
{
    wxXmlDocument document;
    if (!LoadXmlFile(document, path, true) || !document.GetRoot())
        return false;
    const wxXmlNode* root = document.GetRoot();
    if (root->GetName() != "IntuitResponse")
        return false;
    for (const wxXmlNode* child = root->GetChildren(); child; child = child->GetNext()) {
        if (child->GetType() == wxXML_ELEMENT_NODE)
            return child->GetName() != "Fault";
    }
    return false;
}

// A page of the data API in JSON: an object holding at least one object
// (QueryResponse, CompanyInfo or an entity) and no fault.
bool IsJSONResponsePage(const wxString& path)
{
    // Most pages are told without a parsed document.
    JsonPageFacts facts;
    if (ReindentJsonFile(path, nullptr, facts))
        return facts.rootIsObject && !facts.hasFault && facts.holdsObject;
    std::string text;
    if (!ReadFileBytes(path, text) || text.empty())
        return false;
    JsonDocument document;
    std::string error;
    if (!document.Parse(text, error))
        return false;
    simdjson::dom::object object;
    if (document.Root().get(object) != simdjson::SUCCESS)
        return false;
    bool holdsObject = false;
    for (auto member : object) {
        if (member.key == "Fault" || member.key == "fault")
            return false;
        if (member.value.type() == simdjson::dom::element_type::OBJECT)
            holdsObject = true;
    }
    return holdsObject;
}

} // namespace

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
    if (xmlIn ? !IsXMLResponsePage(input.GetFullPath()) : !IsJSONResponsePage(input.GetFullPath())) {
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
