// Time and peak heap of each copy operation on one page of 1000 invoices.
//   quillvault_bench --benchmark_filter=Copy
#include <clocale>
#include <cstdlib>
#include <string>
#include <thread>

#include <benchmark/benchmark.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/init.h>
#include <wx/wfstream.h>
#include <wx/xml/xml.h>

#include "Common/CSVStore.h"
#include "Common/JsonWriter.h"
#include "Common/wxJSONFile.h"
#include "HeapCounter.h"
#include "InvoicePage.h"
#include "backup/WorkerThread.h"

namespace {

enum class Op { StructuredXML, RawXML, StructuredJSON, RawJSON, CSV };

const InvoicePage& Page()
{
    static const InvoicePage page = MakeInvoicePage();
    return page;
}

// A scratch folder for the response and output files of the run.
const wxString& Folder()
{
    static wxString folder = [] {
        std::string pattern = (wxFileName::GetTempDir() + "/quillvault-bench-XXXXXX").ToStdString();
        const char* made = mkdtemp(&pattern[0]);
        return wxString(made ? made : "/tmp");
    }();
    return folder;
}

void WriteBytes(const wxString& path, const std::string& bytes)
{
    wxFileOutputStream out(path);
    out.WriteAll(bytes.data(), bytes.size());
}

// The peak heap of one copy as the first page of a run meets it: on a thread
// of its own, so that nothing a thread keeps between pages (the JSON parser's
// room) is there yet and all of it is counted.
template <typename Run> long long ColdPeak(Run& run)
{
    long long peak = 0;
    std::thread([&] { peak = HeapPeakOf(run); }).join();
    return peak;
}

void ReportHeap(benchmark::State& state, long long peak, size_t pageSize)
{
    state.counters["page_MB"] = pageSize / 1e6;
    state.counters["peak_heap_MB"] = peak / 1e6;
}

void BM_Copy(benchmark::State& state, Op op)
{
    const bool xml = op == Op::StructuredXML || op == Op::RawXML;
    const std::string& bytes = xml ? Page().xml : Page().json;
    const wxString response = Folder() + (xml ? "/response-xml.txt" : "/response-json.txt");
    WriteBytes(response, bytes);
    const wxFileName output(Folder() + "/Bench-Invoice-1");

    WorkerThread* worker = new WorkerThread(nullptr);
    worker->structuredXML = op == Op::StructuredXML;
    worker->structuredJSON = op == Op::StructuredJSON;
    bool ok = true;
    int count = 0;
    auto copy = [&]() {
        count = 0;
        switch (op) {
        case Op::StructuredXML:
        case Op::RawXML:
            ok = worker->CopyResponseToXML(wxFileName(response), output, count);
            break;
        case Op::StructuredJSON:
        case Op::RawJSON:
            ok = worker->CopyResponseToJSON(wxFileName(response), output, count);
            break;
        default:
            ok = worker->CopyResponseToCSV(wxFileName(response), output, count);
            break;
        }
    };
    const long long peak = ColdPeak(copy);
    for (auto _ : state) {
        copy();
        if (!ok || count != 1000) {
            state.SkipWithError("copy failed");
            break;
        }
    }
    delete worker;
    ReportHeap(state, peak, bytes.size());
}

// The toolkit's own document, loaded and saved through a 1 MB buffer: the
// reference that the structured XML output must equal byte for byte.
void BM_XmlDocumentReference(benchmark::State& state)
{
    const wxString response = Folder() + "/response-xml.txt";
    WriteBytes(response, Page().xml);
    auto copy = [&]() {
        wxXmlDocument document;
        document.Load(response, "UTF-8");
        wxFileOutputStream file(Folder() + "/reference.xml");
        wxBufferedOutputStream buffered(file, 1 << 20);
        document.Save(buffered, 2);
        buffered.Sync();
    };
    const long long peak = ColdPeak(copy);
    for (auto _ : state)
        copy();
    ReportHeap(state, peak, Page().xml.size());
}

// The parts of the JSON operations on their own: reading and parsing the
// response file, writing the styled text into memory, flattening the table.
void BM_JsonPart(benchmark::State& state, int part)
{
    const wxString response = Folder() + "/response-json.txt";
    WriteBytes(response, Page().json);
    JsonDocument document;
    wxJSONFile::LoadFromFile(wxFileName(response), document);
    for (auto _ : state) {
        if (part == 0) {
            JsonDocument parsed;
            benchmark::DoNotOptimize(wxJSONFile::LoadFromFile(wxFileName(response), parsed));
        } else if (part == 1) {
            std::string text;
            WriteStyledJson(document.Root(), text);
            benchmark::DoNotOptimize(text.data());
        } else {
            CSVStore store;
            std::string text = Page().json;
            benchmark::DoNotOptimize(store.LoadJSONText(text));
        }
    }
}

} // namespace

BENCHMARK_CAPTURE(BM_JsonPart, Load, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_JsonPart, WriteStyled, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_JsonPart, Flatten, 2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Copy, StructuredXML, Op::StructuredXML)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Copy, RawXML, Op::RawXML)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Copy, StructuredJSON, Op::StructuredJSON)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Copy, RawJSON, Op::RawJSON)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Copy, CSV, Op::CSV)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XmlDocumentReference)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    std::setlocale(LC_ALL, "C.UTF-8");
    wxInitializer toolkit;
    if (!toolkit.IsOk())
        return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    wxFileName::Rmdir(Folder(), wxPATH_RMDIR_RECURSIVE);
    return 0;
}
