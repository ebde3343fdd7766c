// Checks a backup run against its manifest, offline: every listed file is
// there with its size and SHA-256, and no page file of the run is there that
// the manifest does not list.
#pragma once

#include <map>
#include <vector>

#include <wx/string.h>

#include "backup/Manifest.h"

// Ordered from good to bad: the worst run decides a folder's outcome.
// A run whose files are intact but whose reports fail the books checks lies
// between a run cut short and a damaged one.
enum class RunOutcome { Complete, Incomplete, BooksDoNotBalance, Damaged };

struct RunCheck {
    wxString manifestPath;
    RunManifest manifest; // as far as it could be read
    RunOutcome outcome = RunOutcome::Damaged;
    // One line each: "missing: NAME", "changed: NAME (...)", "not in the manifest: NAME", ...
    std::vector<wxString> problems;
    // The books checks that the run's reports failed, one line each.
    std::vector<wxString> booksProblems;
    // One line each: "short of the service's count: ENTITY (N of M records)",
    // for an entity whose records the run could not fetch in full.
    std::vector<wxString> shortEntities;
};

RunCheck VerifyRun(const wxString& manifestPath);

// Outcomes of runs checked before, by manifest path.
using KnownOutcomes = std::map<wxString, RunOutcome>;
// Of an incremental run: every backup it builds on, down to its full one,
// is there as named and whole; else `check` is damaged and says which base
// is not. Runs already in `known` are not checked again.
void VerifyBaseChain(RunCheck& check, KnownOutcomes& known);

// The manifests in `folder`, sorted by name.
std::vector<wxString> FindManifests(const wxString& folder);

// A run whose files are in a folder without its manifest: a run cut short
// (killed, or still being written), since a run writes its manifest last.
struct RunWithoutManifest {
    wxString manifestName; // the manifest the run would have written
    int files = 0;         // page, attachment and temporary files it left
    // "NAME" or "<attachment folder>/NAME", sorted: cut-off files that no
    // run will finish.
    std::vector<wxString> temporaryFiles;
};

// The runs in `folder` that left backup files but no manifest, sorted by
// manifest name. Files that are not named as a run's files are no concern.
std::vector<RunWithoutManifest> FindRunsWithoutManifest(const wxString& folder);

const char* RunOutcomeText(RunOutcome outcome);

// The run's line in verify's output: "complete: NAME ("Company", 64 of 64
// files)", with how the run ended when it did not complete.
wxString DescribeRunCheck(const RunCheck& check);

// The run's outcome in a few words, with what decided it where that is one
// thing: "books do not balance: TrialBalance (Accrual)", "damaged: its base
// is damaged" (or missing), "damaged: its chain is broken", "complete".
wxString RunCheckStatus(const RunCheck& check);
