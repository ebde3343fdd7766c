// The attachment files of a backup run: their names, and whole runs against
// the sandbox's storage host (bytes, renewal of expired URLs, a missing
// file, no credential of ours on the storage host, cancel mid-file).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <thread>
#include <utility>

#include <cryptopp/filters.h>
#include <cryptopp/hex.h>
#include <cryptopp/sha.h>
#include <gtest/gtest.h>
#include <wx/dir.h>
#include <wx/filename.h>

#include "Common/JsonDocument.h"
#include "backup/AttachmentList.h"
#include "backup/BackupListener.h"
#include "backup/ManifestVerify.h"
#include "backup/WorkerThread.h"
#include "support/LogCapture.h"
#include "support/Sandbox.h"
#include "support/SandboxClient.h"
#include "support/TempDir.h"

namespace {

TEST(AttachmentFileName, NamesStayInTheirFolder)
{
    struct Case {
        const char* fileName; // UTF-8
        const char* expected; // UTF-8
    } const cases[] = {
        {"Invoice 1001.pdf", "17-Invoice 1001.pdf"},
        {"../../etc/passwd", "17-____etc_passwd"},
        {"a/b:c?.pdf", "17-a_b_c_.pdf"},
        {"..\\..\\boot.ini", "17-____boot.ini"},
        {"tab\there<>|*\".txt", "17-tab_here_____.txt"},
        {"Lieferschein Müller – 王记茶楼 🥐.pdf", "17-Lieferschein Müller – 王记茶楼 🥐.pdf"},
        {"ends in dot.", "17-ends in dot_"},
        {"", "17"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AttachmentFileName("17", wxString::FromUTF8(c.fileName)), wxString::FromUTF8(c.expected))
            << c.fileName;
}

TEST(AttachmentFileName, LongNamesAreCutOnACharacterAndKeepTheirExtension)
{
    wxString longName;
    for (int i = 0; i < 200; ++i)
        longName += wxString::FromUTF8("é王");
    for (const wxString& id : {wxString("5000000000000000017"), wxString(300, '9')}) {
        const wxString name = AttachmentFileName(id, longName + ".pdf");
        const std::string bytes(name.utf8_str());
        EXPECT_LE(bytes.size(), 200u) << id;
        EXPECT_EQ(wxString::FromUTF8(bytes.data(), bytes.size()), name); // valid UTF-8
        EXPECT_TRUE(name.EndsWith(".pdf")) << name;
        EXPECT_EQ(name.Find('/'), wxNOT_FOUND);
    }
}

TEST(AttachmentFileName, OnlyWebURLsAreFetched)
{
    EXPECT_TRUE(IsWebURL("https://bucket.s3.amazonaws.com/x?X-Amz-Signature=1"));
    EXPECT_TRUE(IsWebURL("http://localhost:1/x"));
    EXPECT_FALSE(IsWebURL("file:///etc/passwd"));
    EXPECT_FALSE(IsWebURL("ftp://host/x"));
    EXPECT_FALSE(IsWebURL(""));
}

std::string FileSha256(const wxString& path)
{
    std::string digest;
    CryptoPP::SHA256 hash;
    if (!wxFileName::FileExists(path))
        return digest;
    CryptoPP::StringSource(
        ReadFileBytes(path), true,
        new CryptoPP::HashFilter(hash, new CryptoPP::HexEncoder(new CryptoPP::StringSink(digest), false)));
    return digest;
}

// The array `value` holds; empty when it is none.
simdjson::dom::array Items(simdjson::dom::element value)
{
    simdjson::dom::array items;
    EXPECT_EQ(value.get_array().get(items), simdjson::SUCCESS);
    return items;
}

std::string Text(simdjson::dom::element value, const char* name)
{
    simdjson::dom::element member;
    if (!JsonMember(value, name, member) || member.is_null())
        return std::string();
    return JsonValueTextUTF8(member);
}

class Listener : public BackupListener {
public:
    void SetMessage(wxString text) override
    {
        if (onMessage)
            onMessage(text);
    }
    std::function<void(const wxString&)> onMessage;
    bool IsCancelled() override { return cancel; }
    void QueueWorkerEvent(int value) override
    {
        if (value != -1 && (value < 1 || value > 99))
            badPercent = true;
    }
    std::atomic<bool> cancel{false};
    std::atomic<bool> badPercent{false};
};

const char* const kCompany = "Harbourview Bakery & Café";

class AttachmentRun : public ::testing::Test {
protected:
    AttachmentRun()
        : sandbox({"--profile", "tiny", "--size", "Attachable=8", "--large-attachment", "3000000"}), connection(sandbox)
    {
    }

    void SetUp() override
    {
        ASSERT_TRUE(sandbox.Started());
        ASSERT_TRUE(connection.connected) << log.Dump();
        const std::string list = sandbox.Control("/_control/attachments");
        ASSERT_TRUE(attachments.Parse(list, error)) << error;
        ASSERT_EQ(attachments.Root().type(), simdjson::dom::element_type::ARRAY) << list;
        sandbox.Control("/_control/storage-requests?clear=1");
        log.Clear();
    }

    wxString Run(bool withAttachments = true, int throttleLimitSeconds = 600)
    {
        WorkerThread worker(&listener);
        worker.client = &connection.client;
        worker.outputFolder = Folder();
        worker.saveXML = true;
        worker.saveAttachments = withAttachments;
        worker.throttleLimitSeconds = throttleLimitSeconds;
        worker.parallel = parallel;
        return worker.RunHere();
    }

    int parallel = 1;

    wxString Folder() const { return output.Path() + "/backup"; }

    // The run's manifest as written; fails the test when there is not one.
    RunManifest Manifest(wxString& path)
    {
        const std::vector<wxString> found = FindManifests(Folder());
        EXPECT_EQ(found.size(), 1u);
        RunManifest m;
        wxString why;
        path = found.empty() ? wxString() : found[0];
        EXPECT_TRUE(ReadManifest(path, m, why)) << why;
        return m;
    }

    // The run's attachment folder; empty when there is none.
    wxString AttachmentFolder() const
    {
        wxDir dir(Folder());
        wxString name;
        const wxString prefix = wxString::FromUTF8(kCompany) + "-Attachments-";
        if (!dir.IsOpened() || !dir.GetFirst(&name, prefix + "*", wxDIR_DIRS))
            return wxString();
        return Folder() + "/" + name;
    }

    // The saved file of Attachable `id`, empty when none.
    wxString SavedFile(const std::string& id) const
    {
        wxArrayString files;
        if (!AttachmentFolder().empty())
            wxDir::GetAllFiles(AttachmentFolder(), &files, wxString::FromUTF8(id) + "-*", wxDIR_FILES | wxDIR_HIDDEN);
        return files.size() == 1 ? files[0] : wxString();
    }

    int HiddenFiles() const
    {
        wxArrayString files;
        if (!AttachmentFolder().empty())
            wxDir::GetAllFiles(AttachmentFolder(), &files, ".*", wxDIR_FILES | wxDIR_HIDDEN);
        return static_cast<int>(files.size());
    }

    // Every storage request as the storage host logged it.
    void ForEachStorageRequest(const std::function<void(simdjson::dom::element)>& visit)
    {
        JsonDocument requests;
        ASSERT_TRUE(requests.Parse(sandbox.Control("/_control/storage-requests"), error)) << error;
        for (simdjson::dom::element request : Items(requests.Root()))
            visit(request);
    }

    // Files of the company, with their sizes and SHA-256; note-only records left out.
    std::map<std::string, std::string> Expected()
    {
        std::map<std::string, std::string> files;
        for (simdjson::dom::element item : Items(attachments.Root()))
            if (!Text(item, "sha256").empty())
                files[Text(item, "Id")] = Text(item, "sha256");
        return files;
    }

    std::string IdOf(const char* fileName)
    {
        for (simdjson::dom::element item : Items(attachments.Root()))
            if (Text(item, "FileName") == fileName)
                return Text(item, "Id");
        return std::string();
    }

    LogCapture log;
    Sandbox sandbox;
    SandboxClient connection;
    Listener listener;
    TempDir output;
    JsonDocument attachments;
    std::string error;
};

// Fresh URLs from the records, and URLs that expired before they were used.
TEST_F(AttachmentRun, EveryFileArrivesByteForByteWithoutOurCredentials)
{
    const std::map<std::string, std::string> expected = Expected();
    ASSERT_EQ(expected.size(), 7u); // eight Attachables, one a note only
    // The manifest lists the files in the service's order, however they arrive.
    std::vector<wxString> listOrder;
    for (const auto& [expired, inFlight] : {std::pair(false, 1), std::pair(true, 1), std::pair(true, 10)}) {
        SCOPED_TRACE(expired ? "expired record URLs" : "fresh record URLs");
        SCOPED_TRACE(testing::Message() << inFlight << " in flight");
        parallel = inFlight;
        if (expired) {
            wxDir::Remove(Folder(), wxPATH_RMDIR_RECURSIVE);
            sandbox.Control("/_control/storage?record_url_age=901");
            sandbox.Control("/_control/storage-requests?clear=1");
            sandbox.Control("/_control/requests?clear=1");
        }
        if (inFlight > 1 && !listOrder.empty()) // the first listed file arrives last
            sandbox.Control("/_control/storage-inject?kind=delay&ms=1500&always=1&id=" +
                            std::string(listOrder[0].AfterLast('/').BeforeFirst('-').utf8_str()));
        EXPECT_EQ(Run(), "Downloaded 32 of 32 backup files.\nSaved 7 of 7 attachment files.") << log.Dump();
        EXPECT_TRUE(log.Errors().empty()) << log.Dump();
        EXPECT_FALSE(listener.badPercent);
        sandbox.Control("/_control/storage-inject?kind=clear");
        wxString manifestPath;
        std::vector<wxString> listed;
        for (const ManifestAttachment& file : Manifest(manifestPath).attachments)
            listed.push_back(file.name.AfterLast('/'));
        if (listOrder.empty())
            listOrder = listed;
        EXPECT_EQ(listed, listOrder);

        for (const auto& [id, sha256] : expected) {
            const wxString path = SavedFile(id);
            ASSERT_FALSE(path.empty()) << id;
            EXPECT_EQ(FileSha256(path), sha256) << path;
        }
        EXPECT_EQ(HiddenFiles(), 0);

        int refused = 0;
        ForEachStorageRequest([&](simdjson::dom::element request) {
            simdjson::dom::element headers;
            ASSERT_TRUE(JsonMember(request, "headers", headers));
            simdjson::dom::object fields;
            ASSERT_EQ(headers.get_object().get(fields), simdjson::SUCCESS);
            for (auto [name, value] : fields) {
                const std::string header(name);
                const std::string text = JsonValueTextUTF8(value);
                EXPECT_NE(wxString(header).Lower(), "authorization");
                EXPECT_EQ(text.find("oauth_"), std::string::npos) << header;
                EXPECT_EQ(text.find("Bearer"), std::string::npos) << header;
            }
            EXPECT_EQ(Text(request, "query").find("oauth_"), std::string::npos);
            if (Text(request, "status") == "403")
                ++refused;
        });
        // Each expired URL was refused once and its file fetched again through a fresh one.
        EXPECT_EQ(refused, expired ? 7 : 0);
        const std::string dataLog = sandbox.Control("/_control/requests");
        EXPECT_EQ(dataLog.find("/download/") != std::string::npos, expired);
    }
}

TEST_F(AttachmentRun, AMissingFileIsReportedAndTheRunGoesOn)
{
    const std::string missing = IdOf("receipt.jpg");
    ASSERT_FALSE(missing.empty());
    sandbox.Control("/_control/storage-inject?kind=missing&always=1&id=" + missing);

    EXPECT_EQ(Run(), "Downloaded 32 of 32 backup files.\nSaved 6 of 7 attachment files.") << log.Dump();
    const std::vector<wxString> errors = log.Errors();
    ASSERT_EQ(errors.size(), 1u) << log.Dump();
    EXPECT_TRUE(errors[0].Contains("receipt.jpg")) << errors[0];
    EXPECT_TRUE(errors[0].Contains("404")) << errors[0];
    EXPECT_TRUE(SavedFile(missing).empty());
    EXPECT_FALSE(SavedFile(IdOf("scan archive 2023.pdf")).empty()); // a file after it
    EXPECT_EQ(HiddenFiles(), 0);

    // The set is not whole, though every file it holds is intact.
    wxString path;
    const RunManifest m = Manifest(path);
    EXPECT_EQ(m.status, RunStatus::Incomplete);
    EXPECT_EQ(m.attachmentsExpected, 7);
    EXPECT_EQ(m.attachments.size(), 6u);
    const RunCheck check = VerifyRun(path);
    EXPECT_EQ(check.outcome, RunOutcome::Incomplete);
    EXPECT_TRUE(check.problems.empty()) << check.problems[0];
}

// The attachment step gives up on throttling that never lifts, as the pages do.
TEST_F(AttachmentRun, ThrottlingThatNeverLiftsEndsTheStep)
{
    bool injected = false;
    listener.onMessage = [&](const wxString& text) {
        if (!injected && text == "Attachment files...") {
            injected = true;
            sandbox.Control("/_control/inject?kind=throttle&seconds=120");
        }
    };
    const wxString result = Run(true, 3);
    EXPECT_TRUE(injected);
    EXPECT_TRUE(result.StartsWith("Downloaded 32 of 32 backup files.")) << result;
    const std::vector<wxString> errors = log.Errors();
    const wxString expected = "QuickBooks Online has refused the requests as too many for a minute; the backup stops "
                              "here. Please try again later.";
    EXPECT_NE(std::find(errors.begin(), errors.end(), expected), errors.end()) << log.Dump();
    wxString path;
    EXPECT_NE(Manifest(path).status, RunStatus::Complete);
}

TEST_F(AttachmentRun, TheManifestListsEveryFileAndVerifyFindsAChangedByte)
{
    ASSERT_EQ(Run(), "Downloaded 32 of 32 backup files.\nSaved 7 of 7 attachment files.") << log.Dump();
    wxString path;
    const RunManifest m = Manifest(path);
    EXPECT_EQ(m.status, RunStatus::Complete);
    EXPECT_EQ(m.attachmentsExpected, 7);
    const wxString folderName = wxFileName(AttachmentFolder()).GetFullName();
    EXPECT_EQ(folderName, AttachmentFolderName(m.namePart, m.stamp));
    const std::map<std::string, std::string> expected = Expected();
    ASSERT_EQ(m.attachments.size(), expected.size());
    for (const auto& [id, sha256] : expected) {
        const wxString saved = folderName + "/" + wxFileName(SavedFile(id)).GetFullName();
        const auto listed = std::find_if(m.attachments.begin(), m.attachments.end(),
                                         [&](const ManifestAttachment& file) { return file.name == saved; });
        ASSERT_NE(listed, m.attachments.end()) << saved;
        EXPECT_EQ(listed->sha256, sha256) << saved;
        EXPECT_EQ(listed->size, wxFileName::GetSize(SavedFile(id)).GetValue()) << saved;
    }
    RunCheck check = VerifyRun(path);
    EXPECT_EQ(check.outcome, RunOutcome::Complete);
    EXPECT_TRUE(check.problems.empty()) << check.problems[0];

    const wxString receipt = SavedFile(IdOf("receipt.jpg"));
    const wxString listedName = folderName + "/" + wxFileName(receipt).GetFullName();
    std::string bytes = ReadFileBytes(receipt);
    bytes[bytes.size() / 2] ^= 1;
    WriteFileBytes(receipt, bytes);
    WriteFileBytes(AttachmentFolder() + "/99-planted.pdf", "x");
    check = VerifyRun(path);
    EXPECT_EQ(check.outcome, RunOutcome::Damaged);
    EXPECT_EQ(check.problems, (std::vector<wxString>{"changed: " + listedName + " (its SHA-256 differs)",
                                                     "not in the manifest: " + folderName + "/99-planted.pdf"}));

    wxRemoveFile(receipt);
    check = VerifyRun(path);
    ASSERT_FALSE(check.problems.empty());
    EXPECT_EQ(check.problems[0], "missing: " + listedName);
}

TEST_F(AttachmentRun, LeftOutWhenNotWanted)
{
    EXPECT_EQ(Run(false), "Downloaded 32 of 32 backup files.") << log.Dump();
    EXPECT_TRUE(AttachmentFolder().empty());
    int requests = 0;
    ForEachStorageRequest([&](simdjson::dom::element) { ++requests; });
    EXPECT_EQ(requests, 0);
}

TEST_F(AttachmentRun, CancelStopsALargeDownloadAndLeavesNoFinalFile)
{
    const std::string large = IdOf("scan archive 2023.pdf");
    ASSERT_FALSE(large.empty());
    // About 30 seconds for the whole file.
    sandbox.Control("/_control/storage-inject?kind=slow&ms=600&always=1&id=" + large);

    std::atomic<bool> done{false};
    std::thread run([&] {
        Run();
        done = true;
    });
    // Cancel once part of the large file is on disk.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool partial = false;
    while (!done && std::chrono::steady_clock::now() < deadline && !partial) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        wxArrayString files;
        if (!AttachmentFolder().empty())
            wxDir::GetAllFiles(AttachmentFolder(), &files, ".*" + wxString::FromUTF8(large) + "*.part",
                               wxDIR_FILES | wxDIR_HIDDEN);
        partial = files.size() == 1 && wxFileName::GetSize(files[0]) > 0;
    }
    ASSERT_TRUE(partial) << log.Dump();
    const auto cancelledAt = std::chrono::steady_clock::now();
    listener.cancel = true;
    run.join();
    const auto took = std::chrono::steady_clock::now() - cancelledAt;
    EXPECT_LT(took, std::chrono::seconds(10));
    EXPECT_TRUE(SavedFile(large).empty());
    EXPECT_EQ(HiddenFiles(), 0);
}

} // namespace
