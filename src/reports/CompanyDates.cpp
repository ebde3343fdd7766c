#include "reports/CompanyDates.h"

#include <string>

#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/xml/xml.h>

#include "Common/FileBytes.h"
#include "Common/JsonDocument.h"
#include "Common/XmlLoad.h"

namespace {

const char* const kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                               "July",    "August",   "September", "October", "November", "December"};

void Apply(const wxString& month, const wxString& start, ReportDates& dates)
{
    for (int i = 0; i < 12; ++i) {
        if (month.CmpNoCase(kMonths[i]) == 0)
            dates.fiscalStartMonth = i + 1;
    }
    wxDateTime day;
    wxString::const_iterator end;
    if (!start.empty() && day.ParseFormat(start.Left(10), "%Y-%m-%d", &end))
        dates.firstDate = day;
}

} // namespace

void ReadCompanyDates(const wxString& path, ReportDates& dates)
{
    std::string text;
    if (!ReadFileBytes(path, text))
        return;
    const size_t first = text.find_first_not_of(" \t\r\n\xef\xbb\xbf");
    if (first == std::string::npos)
        return;
    if (text[first] == '{') {
        JsonDocument document;
        std::string error;
        simdjson::dom::element info, month, start;
        if (!document.Parse(text, error) || !JsonMember(document.Root(), "CompanyInfo", info))
            return;
        Apply(JsonMember(info, "FiscalYearStartMonth", month) ? JsonValueText(month) : wxString(),
              JsonMember(info, "CompanyStartDate", start) ? JsonValueText(start) : wxString(), dates);
        return;
    }
    if (!XmlDepthWithin(text))
        return;
    wxLogNull quiet;
    wxMemoryInputStream stream(text.data(), text.size());
    wxXmlDocument document;
    if (!document.Load(stream, "UTF-8") || !document.GetRoot())
        return;
    for (const wxXmlNode* info = document.GetRoot()->GetChildren(); info; info = info->GetNext()) {
        if (info->GetType() != wxXML_ELEMENT_NODE || info->GetName() != "CompanyInfo")
            continue;
        wxString month, start;
        for (const wxXmlNode* field = info->GetChildren(); field; field = field->GetNext()) {
            if (field->GetName() == "FiscalYearStartMonth")
                month = field->GetNodeContent();
            else if (field->GetName() == "CompanyStartDate")
                start = field->GetNodeContent();
        }
        Apply(month, start, dates);
    }
}
