// Structured JSON two ways: the re-indenter straight from the text and the
// styled writer over the parsed document. Whatever the re-indenter takes on,
// the parser must accept, and the bytes and page facts must be the writer's;
// what the writer writes must parse again. Numbers beyond the parser's range,
// which the re-indenter keeps as written, are hidden from the parser and put
// back into its text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Common/JsonDocument.h"
#include "Common/JsonReindent.h"
#include "Common/JsonWriter.h"
#include "Common/NumberText.h"
#include "FuzzSupport.h"
#include "support/WideNumbers.h"

namespace {

struct Reference {
    bool parsed = false;
    bool wideNumbers = false; // hidden from the parser, written back as they came
    std::string text;
    JsonPageFacts facts;
    int total = -1; // QueryResponse's totalCount, when a whole number up to INT_MAX
};

// The total a backup's manifest reads from the re-indenter's facts.
int TotalFromFacts(const JsonPageFacts& facts)
{
    int total = 0;
    return facts.totalCountFound && ParseBase10Int(facts.totalCount, total) && total >= 0 ? total : -1;
}

bool RefusedForANumber(const std::string& error)
{
    return error == simdjson::error_message(simdjson::NUMBER_ERROR) ||
           error == simdjson::error_message(simdjson::NUMBER_OUT_OF_RANGE);
}

void ReadReference(std::string_view input, Reference& r)
{
    JsonDocument document;
    std::string error;
    // Most inputs parse, or fail for another reason, as they are; only a
    // number refusal is worth the slower pass that hides wide numbers.
    WideNumbers numbers;
    if (!document.Parse(input, error)) {
        if (!RefusedForANumber(error))
            return;
        const std::string marked = MarkWideNumbers(std::string(input), numbers);
        if (numbers.numbers.empty() || !document.Parse(marked, error))
            return;
    }
    r.parsed = true;
    r.wideNumbers = !numbers.numbers.empty();
    const simdjson::dom::element root = document.Root();
    WriteStyledJson(root, r.text);
    PutBackWideNumbers(r.text, numbers);
    simdjson::dom::object object;
    r.facts.rootIsObject = root.get(object) == simdjson::SUCCESS;
    if (r.facts.rootIsObject) {
        for (auto member : object) {
            if (member.key == "Fault" || member.key == "fault")
                r.facts.hasFault = true;
            if (member.value.type() == simdjson::dom::element_type::OBJECT)
                r.facts.holdsObject = true;
        }
    }
    simdjson::dom::element response, maxResults;
    r.facts.queryResponseFound = JsonMember(root, "QueryResponse", response);
    if (r.facts.queryResponseFound && JsonMember(response, "maxResults", maxResults)) {
        r.facts.maxResultsFound = true;
        r.facts.maxResults = JsonValueTextUTF8(maxResults);
        PutBackWideNumbers(r.facts.maxResults, numbers);
    }
    simdjson::dom::element totalCount;
    int64_t total = 0;
    if (r.facts.queryResponseFound && JsonMember(response, "totalCount", totalCount) &&
        totalCount.get_int64().get(total) == simdjson::SUCCESS && total >= 0 && total <= 0x7fffffff)
        r.total = static_cast<int>(total);
}

void CheckFacts(const JsonPageFacts& got, const JsonPageFacts& expected)
{
    if (got.rootIsObject != expected.rootIsObject || got.hasFault != expected.hasFault ||
        got.holdsObject != expected.holdsObject || got.queryResponseFound != expected.queryResponseFound ||
        got.maxResultsFound != expected.maxResultsFound || got.maxResults != expected.maxResults)
        FuzzFail("the re-indenter's page facts differ from the parsed document's");
}

// The indentation the styled text puts in front of its lines, in total: what
// the re-indenter's space limit counts. Strings never hold a raw line feed.
size_t LeadingSpaces(const std::string& text)
{
    size_t total = 0;
    bool lineStart = true;
    for (const char c : text) {
        if (c == '\n')
            lineStart = true;
        else if (c == ' ' && lineStart)
            ++total;
        else
            lineStart = false;
    }
    return total;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    FuzzSetUp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    Reference reference;
    ReadReference(input, reference);
    if (reference.parsed && !reference.wideNumbers) {
        JsonDocument again;
        std::string error;
        if (!again.Parse(reference.text, error))
            FuzzFail("the styled text of a parsed document does not parse");
    }

    std::string text = "kept ";
    JsonPageFacts facts, checked;
    const bool taken = ReindentJson(input, &text, facts);
    if (ReindentJson(input, nullptr, checked) != taken)
        FuzzFail("checking a document and writing it disagree on taking it on");
    if (!taken)
        return 0;
    if (!reference.parsed)
        FuzzFail("the re-indenter took on a document the parser refuses");
    if (text.compare(0, 5, "kept ") != 0 || text.compare(5, std::string::npos, reference.text) != 0)
        FuzzFail("the re-indenter's text differs from the styled writer's");
    CheckFacts(facts, reference.facts);
    CheckFacts(checked, reference.facts);
    if (TotalFromFacts(facts) != reference.total || TotalFromFacts(checked) != reference.total)
        FuzzFail("the re-indenter's totalCount differs from the parsed document's");

    // A space limit refuses exactly the documents whose indentation exceeds it.
    const size_t limit = size;
    std::string limited;
    JsonPageFacts limitedFacts;
    const bool fits = LeadingSpaces(reference.text) <= limit;
    if (ReindentJson(input, &limited, limitedFacts, limit) != fits)
        FuzzFail("the space limit is not applied to the indentation");
    if (fits && limited != reference.text)
        FuzzFail("the re-indenter's text under a space limit differs");
    return 0;
}
