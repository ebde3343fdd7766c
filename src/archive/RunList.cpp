#include "archive/RunList.h"

#include <algorithm>

#include <wx/filename.h>

#include "archive/ManifestChain.h"
#include "backup/ManifestVerify.h"

std::vector<RunListing> ListRuns(const wxString& folder)
{
    std::vector<RunListing> runs;
    for (const wxString& path : FindManifests(folder)) {
        RunListing run;
        run.manifestPath = path;
        if (ReadManifest(path, run.manifest, run.error)) {
            for (const ManifestEntity& entity : run.manifest.entities)
                run.records += entity.records;
        }
        runs.push_back(std::move(run));
    }
    std::stable_sort(runs.begin(), runs.end(), [](const RunListing& a, const RunListing& b) {
        return BeganLater(a.manifest, a.manifestPath, b.manifest, b.manifestPath);
    });
    return runs;
}

wxString FormatsText(const RunManifest& manifest)
{
    wxString text;
    for (const wxString& format : manifest.formats)
        text += (text.empty() ? "" : ", ") + format;
    return text;
}

wxString FormatsAndKindText(const RunManifest& manifest)
{
    if (!IsIncremental(manifest))
        return FormatsText(manifest);
    wxString base = manifest.base.name;
    base.EndsWith(".json", &base);
    const size_t at = base.rfind("-Manifest-");
    return FormatsText(manifest) + ", incremental of " +
           (at == wxString::npos ? manifest.base.name : base.Mid(at + std::char_traits<char>::length("-Manifest-")));
}
