// The CSV copy of a JSON page: the backup's copy renders the table while it
// flattens the document, the store keeps the table and writes it afterwards.
// Both must write the same file, and every line of it the header's width.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <wx/filefn.h>
#include <wx/filename.h>

#include "Common/CSVStore.h"
#include "FuzzSupport.h"
#include "backup/WorkerThread.h"

namespace {

// Fields per record of a CSV text; quoted line breaks are data.
std::vector<size_t> FieldCounts(const std::string& csv)
{
    std::vector<size_t> counts;
    size_t fields = 1;
    bool quoted = false;
    for (const char c : csv) {
        if (c == '"') {
            quoted = !quoted;
        } else if (c == ',' && !quoted) {
            ++fields;
        } else if (c == '\n' && !quoted) {
            counts.push_back(fields);
            fields = 1;
        }
    }
    return counts;
}

std::unique_ptr<WorkerThread> worker;

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    FuzzSetUp(argc, argv);
    worker.reset(new WorkerThread(nullptr));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const wxString response = FuzzPath("response.txt");
    const wxString copy = FuzzPath("Page.csv");
    const wxString kept = FuzzPath("kept.csv");
    FuzzWriteFile(response, std::string(reinterpret_cast<const char*>(data), size));
    for (const wxString& path : {copy, kept})
        if (wxFileExists(path))
            wxRemoveFile(path);

    int count = -1;
    const bool copied = worker->CopyResponseToCSV(wxFileName(response), wxFileName(FuzzPath("Page")), count);
    const bool written = wxFileExists(copy);
    CSVStore store;
    const bool stored = store.LoadJSON(response) && store.IsLoaded() && store.SaveCSV(kept);

    if (copied != written)
        FuzzFail("the copy's verdict and its file disagree");
    if (copied != stored)
        FuzzFail("the copy and the store disagree on converting the page");
    if (!copied)
        return 0;
    if (count < 0)
        FuzzFail("a negative record count");
    const std::string csv = FuzzReadFile(copy);
    if (csv != FuzzReadFile(kept))
        FuzzFail("the rendered CSV differs from the store's");
    const std::vector<size_t> counts = FieldCounts(csv);
    if (counts.empty())
        FuzzFail("a converted page without a header line");
    for (const size_t fields : counts)
        if (fields != counts.front())
            FuzzFail("a CSV line of another width than the header");
    return 0;
}
