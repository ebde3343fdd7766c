// The manifest a backup run leaves beside its files, and the offline check of
// a run against it: whole runs against the local sandbox.
#include <atomic>
#include <map>

#include <gtest/gtest.h>
#include <wx/dir.h>
#include <wx/filename.h>

#include "BuildSettings.h"
#include "QBCommon/Endpoints.h"
#include "QBCommon/QBLockFile.h"
#include "QBCommon/QBOnline.h"
#include "backup/BackupListener.h"
#include "backup/ManifestRecorder.h"
#include "backup/ManifestVerify.h"
#include "backup/WorkerThread.h"
#include "support/LogCapture.h"
#include "support/Sandbox.h"
#include "support/ScriptedInteraction.h"
#include "support/TempDir.h"

namespace {

const char* const kCompany = "Harbourview Bakery & Caf\xc3\xa9";
const char* const kRealm = "123146096291789";

std::string Between(const std::string& text, const std::string& before, const std::string& after)
{
    const size_t start = text.find(before);
    if (start == std::string::npos)
        return std::string();
    const size_t from = start + before.size();
    return text.substr(from, text.find(after, from) - from);
}

class CancellingListener : public BackupListener {
public:
    void SetMessage(wxString text) override
    {
        if (!cancelAt.empty() && text == cancelAt)
            cancel = true;
    }
    bool IsCancelled() override { return cancel; }
    void QueueWorkerEvent(int) override {}
    void SetManifestPath(const wxString& path) override { manifest = path; }

    wxString cancelAt; // the progress message at which the user cancels
    std::atomic<bool> cancel{false};
    wxString manifest;
};

// A client connected to the sandbox's default company over OAuth 1.0a.
class Connected {
public:
    explicit Connected(const Sandbox& sandbox)
    {
        wxString password = "test-password";
        lockFile.CreateFile(password);
        lockFile.Load(DecodeConsumerSetting(QV_CONSUMER_KEY_B64));
        password = "test-password";
        lockFile.CheckPassword(password);
        lockFile.SetUserInteraction(&user);
        client.SetUserInteraction(&user);
        Endpoints endpoints = Endpoints::ForBaseURL(sandbox.BaseURL());
        endpoints.newAuthorisations = AuthProtocol::OAuth1;
        client.SetEndpoints(endpoints);
        user.confirmations.push_back(true);
        std::string requestToken;
        user.onBrowser = [&](const wxString& url) { requestToken = Between(url.ToStdString(), "oauth_token=", "&"); };
        user.enterCodes = [&](wxString& companyId, wxString& code) {
            const std::string answer = sandbox.Control("/_control/consent?oauth_token=" + requestToken);
            companyId = Between(answer, "\"realmId\": \"", "\"");
            code = Between(answer, "\"oauth_verifier\": \"", "\"");
            return !code.empty();
        };
        ok = client.Connect(&lockFile, DecodeConsumerSetting(QV_CONSUMER_KEY_B64),
                            DecodeConsumerSetting(QV_CONSUMER_SECRET_B64));
    }

    ScriptedInteraction user;
    QBLockFile lockFile;
    QBOnline client;
    bool ok = false;
};

std::vector<wxString> DataFilesIn(const wxString& folder)
{
    std::vector<wxString> names;
    wxDir dir(folder);
    wxString name;
    for (bool more = dir.GetFirst(&name, wxEmptyString, wxDIR_FILES); more; more = dir.GetNext(&name))
        if (!name.Contains("-Manifest-"))
            names.push_back(name);
    std::sort(names.begin(), names.end());
    return names;
}

class ManifestRun : public ::testing::Test {
protected:
    ManifestRun() : sandbox({"--profile", "tiny"}), connection(sandbox) {}

    void SetUp() override
    {
        ASSERT_TRUE(sandbox.Started());
        ASSERT_TRUE(connection.ok) << log.Dump();
    }

    // A run into `folder`; returns the manifest the listener was given.
    wxString Run(const wxString& folder, bool xml, bool csv, const wxString& cancelAt = wxString())
    {
        CancellingListener listener;
        listener.cancelAt = cancelAt;
        WorkerThread worker(&listener);
        worker.client = &connection.client;
        worker.outputFolder = folder;
        worker.saveXML = xml;
        worker.saveCSV = csv;
        worker.RunHere();
        EXPECT_EQ(worker.GetManifestPath(), listener.manifest);
        return listener.manifest;
    }

    Sandbox sandbox;
    LogCapture log;
    Connected connection;
};

TEST_F(ManifestRun, CompleteRunListsEveryFileAsWritten)
{
    TempDir out;
    const wxDateTime before = wxDateTime::Now();
    const wxString path = Run(out.Path(), true, true);
    ASSERT_FALSE(path.empty()) << log.Dump();
    EXPECT_TRUE(log.Errors().empty()) << log.Dump();
    EXPECT_EQ(wxFileName(path).GetPath(), out.Path());

    RunManifest m;
    wxString error;
    ASSERT_TRUE(ReadManifest(path, m, error)) << error;
    EXPECT_EQ(wxFileName(path).GetFullName(), ManifestFileName(m.namePart, m.stamp));
    EXPECT_EQ(m.namePart, wxString::FromUTF8(kCompany));
    EXPECT_EQ(m.companyName, wxString::FromUTF8(kCompany));
    EXPECT_EQ(m.companyID, kRealm);
    EXPECT_EQ(m.protocol, "OAuth 1.0a");
    EXPECT_EQ(m.programVersion, ProgramVersion());
    EXPECT_EQ(m.formats, (std::vector<wxString>{"xml", "csv"}));
    EXPECT_EQ(m.status, RunStatus::Complete);
    EXPECT_EQ(m.filesExpected, 64);
    EXPECT_TRUE(m.started.StartsWith(before.Format("%Y-%m-%dT"))) << m.started;
    EXPECT_LE(m.started, m.ended);

    // Every file on disk is listed once, with the bytes it holds now.
    std::vector<wxString> listed;
    for (const ManifestFile& file : m.files) {
        listed.push_back(file.name);
        std::uint64_t size = 0;
        std::string sha256;
        ASSERT_TRUE(HashFile(out.File(file.name), size, sha256)) << file.name;
        EXPECT_EQ(size, file.size) << file.name;
        EXPECT_EQ(sha256, file.sha256) << file.name;
        EXPECT_TRUE(file.name.EndsWith("." + file.format)) << file.name;
        EXPECT_TRUE(file.name.Contains("-" + file.entity + "-" + m.stamp)) << file.name;
    }
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, DataFilesIn(out.Path()));

    // Records per entity: each page counted once, though written as XML and CSV.
    ASSERT_EQ(m.entities.size(), 32u);
    EXPECT_EQ(m.entities[0].name, "CompanyInfo");
    EXPECT_EQ(m.entities[0].records, 1);
    std::map<wxString, int> pageRecords;
    for (const ManifestFile& file : m.files)
        if (file.format == "xml")
            pageRecords[file.entity] += file.records;
    for (const ManifestEntity& entity : m.entities) {
        EXPECT_EQ(entity.pages, 1) << entity.name;
        EXPECT_EQ(entity.records, pageRecords[entity.name]) << entity.name;
        EXPECT_EQ(entity.reported, -1) << entity.name << ": pages of a select * say no total";
    }
    EXPECT_GT(pageRecords["Customer"], 0);

    const RunCheck check = VerifyRun(path);
    EXPECT_EQ(check.outcome, RunOutcome::Complete);
    EXPECT_TRUE(check.problems.empty());
}

TEST_F(ManifestRun, CancelledRunListsWhatWasWritten)
{
    TempDir out;
    const wxString path = Run(out.Path(), false, true, "Vendor...");
    ASSERT_FALSE(path.empty()) << log.Dump();
    RunManifest m;
    wxString error;
    ASSERT_TRUE(ReadManifest(path, m, error)) << error;
    EXPECT_EQ(m.status, RunStatus::Cancelled);
    EXPECT_EQ(m.filesExpected, 32);
    std::vector<wxString> listed;
    for (const ManifestFile& file : m.files)
        listed.push_back(file.name);
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, DataFilesIn(out.Path()));
    EXPECT_GE(listed.size(), 2u);
    EXPECT_LT(listed.size(), 32u);

    const RunCheck check = VerifyRun(path);
    EXPECT_EQ(check.outcome, RunOutcome::Incomplete);
    EXPECT_TRUE(check.problems.empty());
}

TEST_F(ManifestRun, RunThatWroteNothingLeavesNoManifest)
{
    TempDir out;
    sandbox.Control(std::string("/_control/rename?realm=") + kRealm + "&name=Other");
    const wxString path = Run(out.Path(), true, false);
    sandbox.Control(std::string("/_control/rename?realm=") + kRealm +
                    "&name=" + "Harbourview%20Bakery%20%26%20Caf%C3%A9");
    EXPECT_TRUE(path.empty());
    wxDir dir(out.Path());
    EXPECT_FALSE(dir.HasFiles());
}

TEST_F(ManifestRun, VerifyFindsEachKindOfDamage)
{
    TempDir original;
    const wxString path = Run(original.Path(), true, false);
    ASSERT_FALSE(path.empty()) << log.Dump();
    RunManifest m;
    wxString error;
    ASSERT_TRUE(ReadManifest(path, m, error)) << error;
    const wxString invoice = m.namePart + "-Invoice-" + m.stamp + "-1.xml";
    const wxString manifestName = wxFileName(path).GetFullName();

    struct Case {
        const char* what;
        std::function<void(const wxString& folder)> damage;
        const char* problem; // the start of the one problem line
    };
    const std::vector<Case> cases = {
        {"one changed byte",
         [&](const wxString& folder) {
             std::string bytes = ReadFileBytes(folder + "/" + invoice);
             bytes[bytes.size() / 2] ^= 1;
             WriteFileBytes(folder + "/" + invoice, bytes);
         },
         "changed: "},
        {"a shorter file",
         [&](const wxString& folder) {
             const std::string bytes = ReadFileBytes(folder + "/" + invoice);
             WriteFileBytes(folder + "/" + invoice, bytes.substr(1));
         },
         "changed: "},
        {"a missing file", [&](const wxString& folder) { wxRemoveFile(folder + "/" + invoice); }, "missing: "},
        {"an extra page file",
         [&](const wxString& folder) {
             wxCopyFile(folder + "/" + invoice, folder + "/" + m.namePart + "-Invoice-" + m.stamp + "-2.xml");
         },
         "not in the manifest: "},
        {"a manifest that is cut off",
         [&](const wxString& folder) {
             const std::string bytes = ReadFileBytes(folder + "/" + manifestName);
             WriteFileBytes(folder + "/" + manifestName, bytes.substr(0, bytes.size() / 2));
         },
         "the manifest is no backup manifest"},
        {"a manifest pointing outside its folder",
         [&](const wxString& folder) {
             std::string bytes = ReadFileBytes(folder + "/" + manifestName);
             const std::string from = "\"name\" : \"" + std::string(m.files[3].name.utf8_str()) + "\"";
             bytes.replace(bytes.find(from), from.size(), "\"name\" : \"../setup.dat\"");
             WriteFileBytes(folder + "/" + manifestName, bytes);
         },
         "the manifest is damaged"},
    };
    // Files of another run and other companies are no concern of this run.
    const std::vector<wxString> harmless = {m.namePart + "-Invoice-2001-01-01-000000-1.xml",
                                            "Other-Invoice-" + m.stamp + "-1.xml", m.namePart + "-notes.txt"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir copy;
        for (const wxString& name : DataFilesIn(original.Path()))
            ASSERT_TRUE(wxCopyFile(original.File(name), copy.File(name)));
        ASSERT_TRUE(wxCopyFile(path, copy.File(manifestName)));
        for (const wxString& name : harmless)
            WriteFileBytes(copy.File(name), "x");
        ASSERT_EQ(VerifyRun(copy.File(manifestName)).outcome, RunOutcome::Complete);

        c.damage(copy.Path());
        const RunCheck check = VerifyRun(copy.File(manifestName));
        EXPECT_EQ(check.outcome, RunOutcome::Damaged);
        ASSERT_EQ(check.problems.size(), 1u);
        EXPECT_TRUE(check.problems[0].StartsWith(c.problem)) << check.problems[0];
    }
}

// A manifest is read from a folder anyone may have written to: an attachment
// name leads into the run's own attachment folder or the manifest is refused.
TEST(ManifestAttachments, NamesOutsideTheRunsAttachmentFolderAreRefused)
{
    RunManifest m;
    m.namePart = "Harbourview";
    m.stamp = "2024-05-01-020000";
    m.status = RunStatus::Complete;
    m.attachmentsExpected = 1;
    m.attachments.resize(1);
    m.attachments[0].size = 3;
    m.attachments[0].sha256 = std::string(64, 'a');
    const wxString folder = AttachmentFolderName(m.namePart, m.stamp);
    EXPECT_EQ(folder, "Harbourview-Attachments-2024-05-01-020000");
    struct Case {
        wxString name;
        bool accepted;
    };
    const Case cases[] = {
        {folder + "/17-receipt.jpg", true},
        {folder + wxString::FromUTF8("/17-Lieferschein M\xc3\xbcller.pdf"), true},
        {"17-receipt.jpg", false},
        {folder, false},
        {folder + "/", false},
        {folder + "/..", false},
        {folder + "/../setup.dat", false},
        {folder + "/sub/17-receipt.jpg", false},
        {folder + "\\17-receipt.jpg", false},
        {"../" + folder + "/17-receipt.jpg", false},
        {"/etc/passwd", false},
        {"Other-Attachments-2024-05-01-020000/17-receipt.jpg", false},
        {"Harbourview-Attachments-2001-01-01-000000/17-receipt.jpg", false},
    };
    TempDir dir;
    for (const Case& c : cases) {
        m.attachments[0].name = c.name;
        ASSERT_TRUE(WriteManifest(m, dir.File("m.json")));
        RunManifest read;
        wxString error;
        EXPECT_EQ(ReadManifest(dir.File("m.json"), read, error), c.accepted) << c.name;
        if (c.accepted) {
            ASSERT_EQ(read.attachments.size(), 1u);
            EXPECT_EQ(read.attachments[0].name, c.name);
            EXPECT_EQ(read.attachmentsExpected, 1);
        }
    }
}

TEST(ManifestPages, ReportedTotalWhereThePageStatesOne)
{
    struct Case {
        const char* page;
        bool found;
        int total;
    };
    const Case cases[] = {
        {"<?xml version=\"1.0\"?>\n<IntuitResponse time=\"t\">\n  <QueryResponse startPosition=\"1\" "
         "maxResults=\"7\" totalCount=\"5\">\n",
         true, 5},
        {"<IntuitResponse><QueryResponse startPosition=\"1\" maxResults=\"2\"><Vendor totalCount=\"9\"/>", false, 0},
        {"{\"QueryResponse\":{\"Vendor\":[{\"Id\":\"1\",\"totalCount\":3}],\"maxResults\":1,\"totalCount\":26}}", true,
         26},
        {"{\"QueryResponse\":{\"Vendor\":[{\"Id\":\"1\",\"totalCount\":3}],\"maxResults\":1}}", false, 0},
        {"{\"QueryResponse\":{\"totalCount\":", false, 0},
        {"{\"QueryResponse\":{\"totalCount\":\"26\"}}", false, 0},
        {"{\"QueryResponse\":{\"totalCount\":26.0}}", false, 0},
        {"{\"QueryResponse\":{\"totalCount\":-1}}", false, 0},
        {"{\"QueryResponse\":{\"totalCount\":2147483648}}", false, 0},
        {"{\"QueryResponse\":{\"totalCount\":{}}}", false, 0},
        {"{\"QueryResponse\":{\"totalCount\":4,\"totalCount\":6},\"QueryResponse\":{\"totalCount\":5}}", true, 4},
        {"{\"time\":\"t\",\"QueryResponse\":{\"maxResults\":1,\"totalCount\":2147483647}}", true, 2147483647},
        // Text that the re-indenter leaves to the parser: a lone surrogate.
        {"{\"QueryResponse\":{\"Vendor\":[{\"Name\":\"\\ud800\"}],\"totalCount\":7}}", true, 7},
    };
    TempDir dir;
    for (const Case& c : cases) {
        WriteFileBytes(dir.File("page"), c.page);
        int total = -1;
        EXPECT_EQ(ReadReportedTotal(dir.File("page"), total), c.found) << c.page;
        if (c.found) {
            EXPECT_EQ(total, c.total) << c.page;
        }
    }
}

} // namespace
