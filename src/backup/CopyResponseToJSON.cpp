#include "backup/WorkerThread.h"

#include <string>
#include <vector>

#include <wx/filefn.h>
#include <wx/log.h>

#include "Common/FileBytes.h"
#include "Common/JsonDocument.h"
#include "Common/JsonWriter.h"
#include "Common/gwxFileCommon.h"
#include "Common/wxJSONFile.h"
#include "QBCommon/QBOnline.h"
#include "backup/CopyResponseJsonReindent.h"
#include "backup/CopyResponseOutput.h"

namespace {

// The spaces that styled writing puts in front of its lines: 3 per level on
// every line. This is what makes deep documents grow; a page of records needs
// little more than its own size.
size_t StyledIndentation(simdjson::dom::element root)
{
    using simdjson::dom::element_type;
    struct Open {
        bool isObject;
        simdjson::dom::object::iterator member, memberEnd;
        simdjson::dom::array::iterator element, elementEnd;
    };
    std::vector<Open> stack;
    size_t spaces = 0;
    auto enter = [&](simdjson::dom::element value) {
        if (value.type() == element_type::OBJECT) {
            const simdjson::dom::object object = value.get_object().value_unsafe();
            stack.push_back(Open{true, object.begin(), object.end(), {}, {}});
        } else if (value.type() == element_type::ARRAY) {
            const simdjson::dom::array array = value.get_array().value_unsafe();
            stack.push_back(Open{false, {}, {}, array.begin(), array.end()});
        }
    };
    enter(root);
    while (!stack.empty()) {
        Open& top = stack.back();
        simdjson::dom::element child;
        if (top.isObject ? top.member == top.memberEnd : top.element == top.elementEnd) {
            stack.pop_back();
            spaces += 3 * stack.size(); // the closing bracket's line
            continue;
        }
        if (top.isObject)
            child = (top.member++).value();
        else
            child = *top.element++;
        spaces += 3 * stack.size();
        enter(child);
    }
    return spaces;
}

} // namespace

bool WorkerThread::CopyResponseToJSON(wxFileName response, wxFileName output, int& count)
{
    const wxString responsePath = response.GetFullPath();
    if (!response.FileExists()) {
        FileNotFoundMessage(responsePath);
        return false;
    }
    output.SetExt("json");
    // The indentation that structured writing may put in front of its lines
    // before the document counts as nested too deeply.
    const size_t spaceLimit = 32 * wxFileName::GetSize(responsePath).GetValue() + (64 << 20);
    {
        // A page the re-indenter vouches for needs no parsed document; its
        // structured text goes to the file as it is made.
        JsonPageFacts facts;
        const wxString outputPath = output.GetFullPath();
        if (structuredJSON) {
            std::string& page = PageInputBuffer();
            const StreamedOutput written =
                ReadFileBytes(responsePath, page) && !page.empty()
                    ? WriteOutputFileFrom(
                          outputPath,
                          [&](const JsonTextWriter& write) { return ReindentJsonTo(page, write, facts, spaceLimit); })
                    : StreamedOutput::Declined;
            if (written == StreamedOutput::Written) {
                ReadQueryNumResults(facts, count);
                return true;
            }
            if (written == StreamedOutput::WriteFailed) {
                // The count as on success, although the text never got
                // (completely) written.
                std::string* const checkOnly = nullptr;
                if (ReindentJson(page, checkOnly, facts))
                    ReadQueryNumResults(facts, count);
                wxLogError("Error saving to JSON file:\n%s", outputPath);
                return false;
            }
        } else if (ReindentJsonFile(responsePath, nullptr, facts, spaceLimit)) {
            ReadQueryNumResults(facts, count);
            if (CopyOutputFile(responsePath, outputPath))
                return true;
            wxLogError("Error saving to JSON file:\n%s", outputPath);
            return false;
        }
    }
    JsonDocument& document = PageJsonDocument();
    if (!wxJSONFile::LoadFromFile(response, document)) {
        wxLogError("Error loading JSON response file:\n%s", responsePath);
        return false;
    }
    // The count is left as the caller set it when the page has none.
    if (document.IsValid())
        QBOnline::ReadQueryNumResults(document.Root(), count);

    const wxString outputPath = output.GetFullPath();
    bool ok;
    if (structuredJSON && StyledIndentation(document.Root()) > spaceLimit) {
        wxLogError("Document nested too deeply to write in structured form:\n%s", responsePath);
        wxLogError("Error saving to JSON file:\n%s", outputPath);
        return false;
    }
    if (structuredJSON) {
        std::string& text = PageOutputBuffer();
        WriteStyledJson(document.Root(), text);
        ok = WriteOutputFile(outputPath, text);
    } else {
        ok = CopyOutputFile(responsePath, outputPath);
    }
    if (!ok) {
        wxLogError("Error saving to JSON file:\n%s", outputPath);
        return false;
    }
    return true;
}
