// Hand-made backup runs for the tests that read backups back: page files
// with the text a test gives and a manifest that lists them as a backup
// would.
#pragma once

#include <string>
#include <vector>

#include <wx/string.h>

struct FixturePage {
    std::string entity;
    std::string text; // the whole file
    int page = 1;     // 0 for the company information
};

// A report snapshot, written in the run's format.
struct FixtureReport {
    std::string report; // "TrialBalance", ...
    std::string basis;  // "Accrual", "Cash", "" for the aging reports
    int span = 0;       // the general ledger's spans from 1
    std::string parameters;
    std::string text; // the whole file
};

struct FixtureRun {
    std::string company = "Fixture Books";
    std::string companyID = "4620816365";
    std::string stamp = "2026-12-31-120000";
    std::string started = "2026-12-31T12:00:00+00:00";
    std::string format = "json"; // "json", "xml", "csv", with " raw" as a manifest states it
    std::vector<FixturePage> pages;
    std::vector<FixtureReport> reports; // none: a run that took no reports
    // An incremental run's base (its manifest's path); empty for a full run.
    std::string baseManifest;
};

// Writes the run into `folder`; answers the manifest's path.
wxString WriteFixtureRun(const wxString& folder, const FixtureRun& run);

// A query page of `entity` holding `records` (each a JSON object text).
std::string JsonQueryPage(const std::string& entity, const std::vector<std::string>& records);
// The company information's read answer.
std::string JsonReadPage(const std::string& entity, const std::string& record);
