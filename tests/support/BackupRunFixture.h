// Whole backup runs against the local sandbox: a listener that records what
// the run reports, and a fixture that runs a backup into a temporary folder
// with a client connected through a fresh authorisation.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <set>
#include <vector>

#include <gtest/gtest.h>
#include <wx/dir.h>
#include <wx/filename.h>

#include "QBCommon/CompanyName.h"
#include "backup/BackupListener.h"
#include "backup/WorkerThread.h"
#include "support/LogCapture.h"
#include "support/Sandbox.h"
#include "support/SandboxClient.h"
#include "support/TempDir.h"

inline const char* const kCompany = "Harbourview Bakery & Café";

class RecordingListener : public BackupListener {
public:
    void SetMessage(wxString text) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        message = text;
        messages.insert(text);
        if (onMessage)
            onMessage(text);
    }
    bool IsCancelled() override { return cancel; }
    void QueueWorkerEvent(int value) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        events.push_back(value);
    }
    void SetRunTimes(const RunTimings::Figures& figures) override { times = figures; }

    std::mutex mutex;
    wxString message;
    std::set<wxString> messages;
    std::vector<int> events;
    RunTimings::Figures times;
    std::atomic<bool> cancel{false};
    std::function<void(const wxString&)> onMessage;
};

class BackupRun : public ::testing::Test {
protected:
    BackupRun() : sandbox({"--profile", "tiny"}), connection(sandbox) {}

    void SetUp() override
    {
        ASSERT_TRUE(sandbox.Started());
        ASSERT_TRUE(connection.connected) << log.Dump();
        ASSERT_EQ(connection.client.GetCompanyName(), wxString::FromUTF8(kCompany));
        sandbox.Control("/_control/requests?clear=1");
        log.Clear();
    }

    int throttleLimitSeconds = 600;
    // The run's own default unless a test needs a shorter wait (not -1).
    int throttleWaitSeconds = -1;
    int parallel = 1;
    EntitySet entities = EntitySet::Core;
    bool incremental = false;
    int maxChain = 30;
    // The manifest and the reads of the last run.
    wxString manifestPath;
    int dataReads = 0;

    // Runs a backup on this thread and returns its final message.
    wxString Run(bool xml, bool json, bool csv, bool structured = true)
    {
        WorkerThread* worker = new WorkerThread(&listener);
        worker->client = &connection.client;
        worker->outputFolder = output.Path() + "/backup";
        worker->saveXML = xml;
        worker->saveJSON = json;
        worker->saveCSV = csv;
        worker->structuredXML = structured;
        worker->structuredJSON = structured;
        worker->throttleLimitSeconds = throttleLimitSeconds;
        if (throttleWaitSeconds >= 0)
            worker->throttleWaitSeconds = throttleWaitSeconds;
        worker->parallel = parallel;
        worker->entities = entities;
        worker->incremental = incremental;
        worker->maxChain = maxChain;
        const wxString result = worker->RunHere();
        manifestPath = worker->GetManifestPath();
        dataReads = worker->GetDataReads();
        delete worker;
        // The run gave its name back: no marker stays behind.
        wxArrayString markers;
        if (wxDirExists(output.Path() + "/backup"))
            wxDir::GetAllFiles(output.Path() + "/backup", &markers, "*.reserved", wxDIR_FILES | wxDIR_HIDDEN);
        EXPECT_TRUE(markers.empty()) << markers[0];
        return result;
    }

    wxArrayString Files() const
    {
        wxArrayString files;
        if (wxDirExists(output.Path() + "/backup"))
            wxDir::GetAllFiles(output.Path() + "/backup", &files, wxEmptyString, wxDIR_FILES);
        // The data files only; the run's manifest has tests of its own.
        for (size_t i = files.size(); i-- > 0;)
            if (files[i].Contains("-Manifest-"))
                files.RemoveAt(i);
        files.Sort();
        return files;
    }

    int DataRequests()
    {
        const std::string log = sandbox.Control("/_control/requests");
        int count = 0;
        for (size_t at = log.find("\"path\": \"/v3/"); at != std::string::npos;
             at = log.find("\"path\": \"/v3/", at + 1))
            ++count;
        return count;
    }

    LogCapture log;
    Sandbox sandbox;
    SandboxClient connection;
    RecordingListener listener;
    TempDir output;
};
