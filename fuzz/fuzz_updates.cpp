// The update check's reading of the downloaded version list: the body's
// bytes to text, this program's line found in it, and the comparison of the
// listed version with the program's own.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Common/CheckUpdatesCurl.h"
#include "Common/EasyCurl.h"
#include "FuzzSupport.h"

namespace {

using Verdict = CheckUpdates::Verdict;

void CheckListed(const wxString& list, const wxString& name)
{
    wxString version = "untouched";
    if (!CheckUpdates::FindVersion(list, name, version))
        return;
    if (version.empty())
        FuzzFail("a version found empty");
    for (const wxUniChar edge : {version[0], version.Last()})
        if (wxString(" ,\t\r\n").Find(edge) != wxNOT_FOUND)
            FuzzFail("a version with a separator left at its edge");
    if (CheckUpdates::Compare(version, version) != Verdict::UpToDate)
        FuzzFail("a version is not up to date with itself");
    // The verdicts of the two directions must not both say newer.
    for (const char* own : {"1.1", "0", "1e3", "-2.5"}) {
        if (CheckUpdates::Compare(own, version) == Verdict::NewerAvailable &&
            CheckUpdates::Compare(version, own) == Verdict::NewerAvailable)
            FuzzFail("two versions each newer than the other");
    }
    double value = 0;
    CheckUpdates::ToDecimal(version, value);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    FuzzSetUp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    CheckListed(BodyText(bytes), "Quillvault");

    // The first line names the program, the rest is its list.
    const size_t lineEnd = bytes.find('\n');
    if (lineEnd != std::string::npos)
        CheckListed(BodyText(bytes.substr(lineEnd + 1)), BodyText(bytes.substr(0, lineEnd)));
    return 0;
}
