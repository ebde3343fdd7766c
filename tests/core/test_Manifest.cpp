// The manifest a backup run leaves beside its files, and the offline check of
// a run against it: whole runs against the local sandbox.
#include <atomic>
#include <functional>
#include <cstdio>
#include <map>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <wx/dir.h>
#include <wx/filename.h>

#include "BuildSettings.h"
#include "backup/BackupListener.h"
#include "backup/ManifestRecorder.h"
#include "backup/ManifestVerify.h"
#include "backup/OutputFile.h"
#include "backup/WorkerThread.h"
#include "support/LogCapture.h"
#include "support/Sandbox.h"
#include "support/SandboxClient.h"
#include "support/TempDir.h"

namespace {

const char* const kCompany = "Harbourview Bakery & Caf\xc3\xa9";
const char* const kRealm = "123146096291789";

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
        ASSERT_TRUE(connection.connected) << log.Dump();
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
    SandboxClient connection;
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

// What the listener and the programs are told about a run is what its
// manifest records: a run that saved every page is not complete when its
// attachment list broke off or its manifest could not be written.
TEST_F(ManifestRun, ARunIsCompleteOnlyWhenItsManifestIsWrittenAndSaysSo)
{
    class Listener : public BackupListener {
    public:
        void SetMessage(wxString text) override
        {
            if (text == at && step) {
                step();
                step = nullptr;
            }
        }
        bool IsCancelled() override { return false; }
        void QueueWorkerEvent(int) override {}
        void SetRunStatus(RunStatus s) override { status = s; }

        wxString at; // the progress message at which `step` happens
        std::function<void()> step;
        RunStatus status = RunStatus::Complete;
    };
    struct Case {
        const char* what;
        const char* at;
        std::function<void(const wxString& folder)> step;
        RunStatus expected;
        bool manifest;
    };
    const Case cases[] = {
        // The service fails the list of attachment files, and its repeat.
        {"attachment list broken off", "Attachment files...",
         [&](const wxString&) { sandbox.Control("/_control/inject?kind=fault&count=2"); }, RunStatus::Incomplete, true},
        // A folder where the manifest goes, made once the run's stamp shows.
        {"manifest not written", "Attachable...",
         [](const wxString& folder) {
             for (const wxString& name : DataFilesIn(folder)) {
                 const int at = name.Find("-CompanyInfo-");
                 if (at != wxNOT_FOUND)
                     wxFileName::Mkdir(folder + "/" +
                                       ManifestFileName(name.Left(at), name.Mid(at + 13).BeforeLast('.')));
             }
         },
         RunStatus::Failed, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir out;
        Listener listener;
        listener.at = c.at;
        listener.step = [&] { c.step(out.Path()); };
        WorkerThread worker(&listener);
        worker.client = &connection.client;
        worker.outputFolder = out.Path();
        worker.saveXML = true;
        worker.saveAttachments = true;
        EXPECT_EQ(worker.RunHere().BeforeFirst('\n'), "Downloaded 32 of 32 backup files.") << log.Dump();
        EXPECT_EQ(worker.GetRunStatus(), c.expected) << log.Dump();
        EXPECT_EQ(listener.status, c.expected);
        EXPECT_EQ(worker.GetManifestPath().empty(), !c.manifest) << log.Dump();
        RunManifest m;
        wxString error;
        if (c.manifest) {
            ASSERT_TRUE(ReadManifest(worker.GetManifestPath(), m, error)) << error;
            EXPECT_EQ(m.status, c.expected);
        }
    }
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
        {"a FIFO in the manifest's place, which nothing writes to",
         [&](const wxString& folder) {
             wxRemoveFile(folder + "/" + manifestName);
             mkfifo((folder + "/" + manifestName).fn_str(), 0600);
         },
         "the manifest cannot be read"},
        {"a link to a device in the manifest's place",
         [&](const wxString& folder) {
             wxRemoveFile(folder + "/" + manifestName);
             ASSERT_EQ(symlink("/dev/zero", (folder + "/" + manifestName).fn_str()), 0);
         },
         "the manifest cannot be read"},
        {"a count of written files that disagrees with the list",
         [&](const wxString& folder) {
             std::string bytes = ReadFileBytes(folder + "/" + manifestName);
             const std::string from = "\"filesWritten\" : " + std::to_string(m.files.size());
             ASSERT_NE(bytes.find(from), std::string::npos);
             bytes.replace(bytes.find(from), from.size(), "\"filesWritten\" : " + std::to_string(m.files.size() + 1));
             WriteFileBytes(folder + "/" + manifestName, bytes);
         },
         "the manifest is damaged: it lists"},
        {"a file listed twice",
         [&](const wxString& folder) {
             RunManifest twice = m;
             twice.files.push_back(twice.files[1]);
             twice.filesExpected += 1;
             ASSERT_TRUE(WriteManifest(twice, folder + "/" + manifestName));
         },
         "listed twice: "},
        {"a manifest under another run's name",
         [&](const wxString& folder) {
             RunManifest other = m;
             other.stamp = "2002-02-02-000000";
             ASSERT_TRUE(WriteManifest(other, folder + "/" + manifestName));
         },
         "the manifest belongs to the run "},
        {"a cut-off temporary file of the run",
         [&](const wxString& folder) { WriteFileBytes(folder + "/." + invoice + ".4242-7.part", "<Intu"); },
         "not in the manifest: ."},
    };
    // Files of another run and other companies are no concern of this run.
    const std::vector<wxString> harmless = {m.namePart + "-Invoice-2001-01-01-000000-1.xml",
                                            "Other-Invoice-" + m.stamp + "-1.xml", m.namePart + "-notes.txt",
                                            ".Other-Invoice-" + m.stamp + "-1.xml.4242-7.part", ".directory"};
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

// The ID of a process that has ended: a child that exits at once.
unsigned long EndedProcessId()
{
    const pid_t child = fork();
    if (child == 0)
        _exit(0);
    waitpid(child, nullptr, 0);
    return static_cast<unsigned long>(child);
}

// A run's temporary name for `finalName`, as OutputFile makes it.
wxString TemporaryName(const wxString& finalName, unsigned long pid)
{
    return wxString::Format(".%s.%lu-5.part", finalName, pid);
}

// A run that finished: two page files and its manifest.
void WriteCompleteRun(const wxString& folder, const wxString& stamp, const wxString& companyName = "Acme Ltd",
                      const wxString& namePart = "Acme_Ltd", const wxString& format = "xml")
{
    RunManifest m;
    m.companyName = companyName;
    m.namePart = namePart;
    m.stamp = stamp;
    m.status = RunStatus::Complete;
    m.formats = {format};
    for (const char* entity : {"CompanyInfo", "Invoice"}) {
        ManifestFile file;
        file.name = m.namePart + "-" + entity + "-" + stamp + "." + format;
        file.entity = entity;
        file.format = format;
        WriteFileBytes(folder + "/" + file.name, std::string("<IntuitResponse/>") + entity);
        HashFile(folder + "/" + file.name, file.size, file.sha256);
        m.files.push_back(file);
    }
    m.filesExpected = 2;
    WriteManifest(m, folder + "/" + ManifestFileName(m.namePart, m.stamp));
}

struct CliResult {
    int status = -1;
    std::string out;
};

// quillvault-cli with `args`, its standard output and error together.
CliResult RunCliCommand(const std::string& args)
{
    CliResult result;
    const std::string command = std::string(QV_BINARY_DIR) + "/src/quillvault-cli " + args + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return result;
    char buffer[4096];
    for (size_t got; (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        result.out.append(buffer, got);
    const int status = pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// A backup run killed in the middle writes no manifest: the page files it put
// in place, its cut-off temporary files and its attachment folder belong to
// no manifest, and the folder is no complete backup.
TEST(RunsWithoutManifest, AKilledRunIsReportedAndOtherFilesAreNot)
{
    TempDir dir;
    const wxString done = "2026-12-15-040010";
    const wxString killed = "2026-12-16-040012";
    const wxString killedInManifest = "2026-12-17-040015";
    const unsigned long pid = EndedProcessId();
    WriteCompleteRun(dir.Path(), done);

    const wxString attachments = AttachmentFolderName("Acme_Ltd", killed);
    const wxString cutOffPage = TemporaryName("Acme_Ltd-Invoice-" + killed + "-1.xml", pid);
    const wxString cutOffAttachment = attachments + "/" + TemporaryName("18-contract.pdf", pid);
    ASSERT_TRUE(wxFileName::Mkdir(dir.File(attachments)));
    ASSERT_TRUE(wxFileName::Mkdir(dir.File("Photos")));
    const std::vector<wxString> killedFiles = {
        "Acme_Ltd-CompanyInfo-" + killed + ".xml", "Acme_Ltd-Customer-" + killed + "-1.xml",
        "Acme_Ltd-Customer-" + killed + "-2.xml",  cutOffPage,
        attachments + "/17-receipt.pdf",           cutOffAttachment};
    const wxString cutOffManifest = TemporaryName(ManifestFileName("Acme_Ltd", killedInManifest), pid);
    // A user's own files, named like backup files in part only.
    const std::vector<wxString> userFiles = {"notes.txt",
                                             "Acme_Ltd-notes-" + killed + ".txt",
                                             "Acme_Ltd-Invoice-" + killed + "-1.xml.bak",
                                             "Acme_Ltd-Receipts-" + killed + "-1.xml",
                                             "Acme_Ltd-Invoice-2026-12-16-04001-1.xml",
                                             "Invoice-" + killed + "-1.xml",
                                             TemporaryName("notes.txt", pid),
                                             ".directory",
                                             attachments + "/.directory",
                                             "Photos/" + TemporaryName("Acme_Ltd-Invoice-" + killed + "-1.xml", pid)};
    for (const wxString& name : killedFiles)
        ASSERT_TRUE(WriteFileBytes(dir.File(name), "x")) << name;
    ASSERT_TRUE(WriteFileBytes(dir.File(cutOffManifest), "{"));
    for (const wxString& name : userFiles)
        ASSERT_TRUE(WriteFileBytes(dir.File(name), "x")) << name;

    const std::vector<RunWithoutManifest> runs = FindRunsWithoutManifest(dir.Path());
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].manifestName, "Acme_Ltd-Manifest-" + killed + ".json");
    EXPECT_EQ(runs[0].files, 6);
    EXPECT_EQ(runs[0].temporaryFiles, (std::vector<wxString>{cutOffPage, cutOffAttachment}));
    EXPECT_EQ(runs[1].manifestName, "Acme_Ltd-Manifest-" + killedInManifest + ".json");
    EXPECT_EQ(runs[1].files, 1);
    EXPECT_EQ(runs[1].temporaryFiles, std::vector<wxString>{cutOffManifest});
    // The finished run is as it was.
    EXPECT_EQ(VerifyRun(dir.File(ManifestFileName("Acme_Ltd", done))).outcome, RunOutcome::Complete);

    if (access((std::string(QV_BINARY_DIR) + "/src/quillvault-cli").c_str(), X_OK) != 0)
        GTEST_SKIP() << "quillvault-cli is not built in this build folder";
    const std::string killedLine = "incomplete: Acme_Ltd-Manifest-" + std::string(killed.utf8_str()) +
                                   ".json is missing (the run was cut short and left 6 files)\n"
                                   "  temporary file left over: " +
                                   std::string(cutOffPage.utf8_str()) +
                                   "\n"
                                   "  temporary file left over: " +
                                   std::string(cutOffAttachment.utf8_str()) + "\n";
    const std::string manifestLine = "incomplete: Acme_Ltd-Manifest-" + std::string(killedInManifest.utf8_str()) +
                                     ".json is missing (the run was cut short and left 1 file)\n"
                                     "  temporary file left over: " +
                                     std::string(cutOffManifest.utf8_str()) + "\n";
    const CliResult all = RunCliCommand("verify '" + std::string(dir.Path().utf8_str()) + "'");
    EXPECT_EQ(all.status, 10) << all.out;
    EXPECT_EQ(all.out, "complete: Acme_Ltd-Manifest-" + std::string(done.utf8_str()) +
                           ".json (\"Acme Ltd\", 2 of 2 files)\n" + killedLine + manifestLine +
                           "1 of 3 runs complete.\n");
    const CliResult quiet = RunCliCommand("verify --quiet '" + std::string(dir.Path().utf8_str()) + "'");
    EXPECT_EQ(quiet.status, 10) << quiet.out;
    EXPECT_EQ(quiet.out, killedLine + manifestLine);
}

// A manifest names files in its own folder and in its run's attachment
// folder only: a file or the attachment folder that is a link leading
// anywhere else holds no file of the backup, whatever it holds.
TEST(VerifyRun, LinksLeadingOutsideTheFolderAreDamage)
{
    const wxString stamp = "2026-12-15-040010";
    const wxString attachmentFolder = AttachmentFolderName("Acme_Ltd", stamp);
    const wxString page = "Acme_Ltd-Invoice-" + stamp + ".xml";
    // A run with one attachment, and outside copies of its files.
    const auto makeRun = [&](const wxString& folder, const wxString& outside) {
        WriteCompleteRun(folder, stamp);
        RunManifest m;
        wxString error;
        EXPECT_TRUE(ReadManifest(folder + "/" + ManifestFileName("Acme_Ltd", stamp), m, error)) << error;
        wxFileName::Mkdir(folder + "/" + attachmentFolder);
        WriteFileBytes(folder + "/" + attachmentFolder + "/17-receipt.pdf", "%PDF");
        ManifestAttachment file;
        file.name = attachmentFolder + "/17-receipt.pdf";
        HashFile(folder + "/" + file.name, file.size, file.sha256);
        m.attachments.push_back(file);
        m.attachmentsExpected = 1;
        WriteManifest(m, folder + "/" + ManifestFileName("Acme_Ltd", stamp));
        wxCopyFile(folder + "/" + page, outside + "/" + page);
        wxFileName::Mkdir(outside + "/" + attachmentFolder);
        wxCopyFile(folder + "/" + file.name, outside + "/" + file.name);
    };
    const auto link = [](const wxString& target, const wxString& place) {
        if (wxFileName::DirExists(place))
            wxFileName::Rmdir(place, wxPATH_RMDIR_RECURSIVE);
        else
            wxRemoveFile(place);
        ASSERT_EQ(symlink(target.fn_str(), place.fn_str()), 0);
    };
    struct Case {
        const char* what;
        std::function<void(const wxString& folder, const wxString& outside)> change;
        wxString problem; // empty: still complete
    };
    const Case cases[] = {
        {"a page file linked outside",
         [&](const wxString& folder, const wxString& outside) { link(outside + "/" + page, folder + "/" + page); },
         "leads outside the folder: " + page},
        {"the attachment folder linked outside",
         [&](const wxString& folder, const wxString& outside) {
             link(outside + "/" + attachmentFolder, folder + "/" + attachmentFolder);
         },
         "leads outside the folder: " + attachmentFolder},
        {"an attachment file linked outside",
         [&](const wxString& folder, const wxString& outside) {
             link(outside + "/" + attachmentFolder + "/17-receipt.pdf",
                  folder + "/" + attachmentFolder + "/17-receipt.pdf");
         },
         "leads outside the folder: " + attachmentFolder + "/17-receipt.pdf"},
        {"a folder reached through a link", [&](const wxString&, const wxString&) {}, wxString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir, outside;
        makeRun(dir.Path(), outside.Path());
        ASSERT_EQ(VerifyRun(dir.File(ManifestFileName("Acme_Ltd", stamp))).outcome, RunOutcome::Complete);
        c.change(dir.Path(), outside.Path());
        // The whole folder through a link of its own is still the folder.
        const wxString viaLink = outside.File("via-link");
        ASSERT_EQ(symlink(dir.Path().fn_str(), viaLink.fn_str()), 0);
        const RunCheck check = VerifyRun(viaLink + "/" + ManifestFileName("Acme_Ltd", stamp));
        if (c.problem.empty()) {
            EXPECT_EQ(check.outcome, RunOutcome::Complete);
            EXPECT_TRUE(check.problems.empty());
            continue;
        }
        EXPECT_EQ(check.outcome, RunOutcome::Damaged);
        EXPECT_EQ(check.problems, std::vector<wxString>{c.problem});
    }
}

// A company's name may look like a manifest's: its page files are no
// manifests, and its run is found and checked like any other.
TEST(RunsWithoutManifest, ACompanyNamedLikeAManifestIsNoManifest)
{
    TempDir dir;
    const wxString stamp = "2027-01-03-120000";
    const wxString namePart = "x-Manifest-2027-01-01-000000";
    WriteCompleteRun(dir.Path(), stamp, namePart, namePart, "json");
    WriteCompleteRun(dir.Path(), "2027-01-01-000000", "x", "x", "json");
    const std::vector<wxString> manifests = FindManifests(dir.Path());
    ASSERT_EQ(manifests.size(), 2u);
    EXPECT_EQ(wxFileName(manifests[0]).GetFullName(), "x-Manifest-2027-01-01-000000-Manifest-" + stamp + ".json");
    EXPECT_EQ(wxFileName(manifests[1]).GetFullName(), "x-Manifest-2027-01-01-000000.json");
    for (const wxString& manifest : manifests)
        EXPECT_EQ(VerifyRun(manifest).outcome, RunOutcome::Complete) << manifest;
    EXPECT_TRUE(FindRunsWithoutManifest(dir.Path()).empty());

    if (access((std::string(QV_BINARY_DIR) + "/src/quillvault-cli").c_str(), X_OK) != 0)
        GTEST_SKIP() << "quillvault-cli is not built in this build folder";
    const CliResult verified = RunCliCommand("verify '" + std::string(dir.Path().utf8_str()) + "'");
    EXPECT_EQ(verified.status, 0) << verified.out;
    EXPECT_NE(verified.out.find("2 of 2 runs complete."), std::string::npos) << verified.out;
}

// verify MANIFEST with something else in the manifest's place: a damaged
// backup, not a name that leads nowhere.
TEST(VerifyRun, AManifestThatIsNoFileIsDamaged)
{
    if (access((std::string(QV_BINARY_DIR) + "/src/quillvault-cli").c_str(), X_OK) != 0)
        GTEST_SKIP() << "quillvault-cli is not built in this build folder";
    TempDir dir;
    ASSERT_EQ(mkfifo(dir.File("fifo-Manifest-2027-01-01-000000.json").fn_str(), 0600), 0);
    ASSERT_EQ(symlink("/dev/zero", dir.File("zero-Manifest-2027-01-01-000000.json").fn_str()), 0);
    for (const char* name : {"fifo-Manifest-2027-01-01-000000.json", "zero-Manifest-2027-01-01-000000.json"}) {
        const CliResult verified = RunCliCommand("verify '" + std::string(dir.File(name).utf8_str()) + "'");
        EXPECT_EQ(verified.status, 11) << name << "\n" << verified.out;
        EXPECT_NE(verified.out.find("the manifest cannot be read: it is not a regular file"), std::string::npos)
            << verified.out;
    }
    const CliResult nothing = RunCliCommand("verify '" + std::string(dir.File("none.json").utf8_str()) + "'");
    EXPECT_NE(nothing.out.find("no such folder or file"), std::string::npos) << nothing.out;
}

// A company whose name begins with a dot has hidden files: its run is found
// and checked like any other, not taken for one that was cut short.
TEST(RunsWithoutManifest, TheRunOfACompanyNamedWithALeadingDotHasItsManifest)
{
    TempDir dir;
    const wxString stamp = "2026-12-15-040010";
    WriteCompleteRun(dir.Path(), stamp, ".Net Traders", ".Net_Traders");
    const std::vector<wxString> manifests = FindManifests(dir.Path());
    ASSERT_EQ(manifests.size(), 1u);
    EXPECT_EQ(VerifyRun(manifests[0]).outcome, RunOutcome::Complete);
    EXPECT_TRUE(FindRunsWithoutManifest(dir.Path()).empty());
}

// A run starts by removing the temporary files and run markers of processes
// that have ended, in the folder and in the runs' attachment folders, and
// nothing else.
TEST_F(ManifestRun, ARunRemovesTemporaryFilesOfEndedProcessesOnly)
{
    TempDir out;
    const unsigned long ended = EndedProcessId();
    const wxString page = "Acme_Ltd-Invoice-2026-12-16-040012-1.xml";
    const wxString attachments = AttachmentFolderName("Acme_Ltd", "2026-12-16-040012");
    ASSERT_TRUE(wxFileName::Mkdir(out.File(attachments)));
    const wxString hiddenAttachments = AttachmentFolderName(".Net_Traders", "2026-12-16-040012");
    ASSERT_TRUE(wxFileName::Mkdir(out.File(hiddenAttachments)));
    ASSERT_TRUE(wxFileName::Mkdir(out.File("Photos")));
    const std::string endedText = std::to_string(ended);
    const std::string runningText = std::to_string(getpid());
    const wxString marker = ".Acme_Ltd-Run-2026-12-16-040013.reserved";
    struct Case {
        wxString name;
        bool removed;
        std::string text = "x";
    };
    const Case cases[] = {
        {TemporaryName(page, ended), true},
        {attachments + "/" + TemporaryName("18-contract.pdf", ended), true},
        {hiddenAttachments + "/" + TemporaryName("18-contract.pdf", ended), true},
        // Another run of this program may be writing it right now.
        {TemporaryName(page, static_cast<unsigned long>(getpid())), false},
        // A process that runs, perhaps of another user.
        {TemporaryName(page, 1), false},
        {TemporaryName(page, 0), false},
        {"Photos/" + TemporaryName(page, ended), false},
        {wxString::Format("%s.%lu-5.part", page, ended), false},
        {wxString::Format(".%s.%lu.part", page, ended), false},
        {wxString::Format(".%s.%lu-x.part", page, ended), false},
        {wxString::Format(".%lu-5.part", ended), false},
        {"notes.txt", false},
        {marker, true, endedText},
        {".Harbourview-Run-2026-12-16-040013.reserved", false, runningText},
        // Being made right now, or of an earlier version.
        {".Harbourview-Run-2026-12-16-040014.reserved", false, ""},
        {"Photos/" + marker, false, endedText},
        {"Acme_Ltd-Run-2026-12-16-040015.reserved", false, endedText},
    };
    for (const Case& c : cases)
        ASSERT_TRUE(WriteFileBytes(out.File(c.name), c.text)) << c.name;

    ASSERT_FALSE(Run(out.Path(), true, false).empty()) << log.Dump();
    for (const Case& c : cases)
        EXPECT_EQ(wxFileName::FileExists(out.File(c.name)), !c.removed) << c.name;
}

} // namespace
