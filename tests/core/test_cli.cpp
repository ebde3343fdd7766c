// quillvault-cli run as a child process, as a scheduler or a person runs it:
// each run in its own throwaway profile, against the local sandbox.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <wx/dir.h>
#include <wx/filename.h>
#include <wx/uri.h>
#include <wx/utils.h>

#include "BuildSettings.h"
#include "Common/EasyCurl.h"
#include "Common/UserInteraction.h"
#include "QBCommon/Endpoints.h"
#include "QBCommon/QBLockFile.h"
#include "QBCommon/QBOnline.h"
#include "archive/RecordValue.h"
#include "backup/BackupListener.h"
#include "backup/WorkerThread.h"
#include "support/BackupFixture.h"
#include "support/CliProfile.h"
#include "support/CliRun.h"
#include "support/FileSizeLimit.h"
#include "support/Sanitizers.h"
#include "support/LogCapture.h"
#include "support/Sandbox.h"
#include "support/TempDir.h"

namespace {

// The entity and page of an output file, without the run's time stamp.
std::string WithoutStamp(const wxString& name)
{
    return std::regex_replace(Str(name), std::regex("-\\d{4}-\\d\\d-\\d\\d-\\d{6}"), "");
}

// Response times and the attachments' pre-signed addresses, signed afresh in
// every answer, differ from run to run; nothing else does.
std::string WithoutTimes(const std::string& content)
{
    static const std::regex times("time=\"[^\"]*\"|\"time\" ?: "
                                  "?\"[^\"]*\"|\"\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d+[-+]\\d\\d:\\d\\d\"|"
                                  "X-Amz-Date=[0-9TZ]+|X-Amz-Signature=[0-9a-f]+");
    return std::regex_replace(content, times, "TIME");
}

// Points this process's folders at a profile while the core objects that fix
// their folders at construction are made.
class ProfileFolders {
public:
    explicit ProfileFolders(const Profile& profile)
    {
        wxGetEnv("XDG_DATA_HOME", &saved);
        wxSetEnv("XDG_DATA_HOME", profile.Data());
    }
    ~ProfileFolders() { wxSetEnv("XDG_DATA_HOME", saved); }

private:
    wxString saved;
};

wxString ConsumerKey()
{
    return wxString::FromUTF8(DecodeConsumerSetting(QV_CONSUMER_KEY_B64).c_str());
}

// ---------------------------------------------------------------------------
// Without the service

TEST(CliCommandLine, BadArgumentsGetOneLineAndStatus2)
{
    REQUIRE_CLI();
    Profile profile;
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"frobnicate"},
        {"--frobnicate"},
        {"backup", "--frobnicate"},
        {"backup", "--format"},
        {"backup", "--format", "pdf"},
        {"backup", "--format", "csv", "--raw"},
        {"backup", "--all", "--format", "pdf"},
        {"backup", "--all", "--format", "csv", "--raw"},
        {"backup", "--all", "--parallel", "11"},
        {"backup", "--output"},
        {"backup", "--company", "--quiet"},
        {"backup", "stray"},
        {"backup", "--quiet", "--quiet"},
        {"backup", "--password", "s3cret-value"},
        {"backup", "--password=s3cret-value"},
        {"backup", "--password-file", "a", "--password-command", "b"},
        {"companies", "--company", "X"},
        {"authorise", "--company", "X"},
        {"convert", "--to", "csv", "only-one"},
        {"convert", "in", "out"},
        {"convert", "--to", "pdf", "in", "out"},
        {"help", "frobnicate"},
    };
    for (const auto& args : cases) {
        std::string shown;
        for (const auto& a : args)
            shown += a + " ";
        const RunResult result = RunCli(args, profile.Env(std::string()));
        EXPECT_EQ(result.status, 2) << shown << "\n" << result.err;
        EXPECT_EQ(CountLines(result.err), 1) << shown << "\n" << result.err;
        EXPECT_EQ(result.out, "") << shown;
        EXPECT_EQ(result.err.find("s3cret-value"), std::string::npos) << shown;
    }
    // Nothing was created on the way.
    EXPECT_TRUE(FolderEntries(profile.Data()).empty());
    EXPECT_FALSE(wxFileName::DirExists(profile.Home() + "/Quillvault"));
}

TEST(CliCommandLine, HelpOnEveryCommandListsTheExitStatuses)
{
    REQUIRE_CLI();
    Profile profile;
    const RunResult version = RunCli({"--version"}, profile.Env(std::string()));
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "quillvault-cli 1.1\n");

    for (const std::string command : {"", "backup", "companies", "authorise", "extend", "deauthorise", "convert",
                                      "verify", "prune", "export", "diff"}) {
        const RunResult help = command.empty() ? RunCli({"--help"}, profile.Env(std::string()))
                                               : RunCli({command, "--help"}, profile.Env(std::string()));
        EXPECT_EQ(help.status, 0) << command;
        EXPECT_EQ(help.err, "") << command;
        for (const char* code :
             {"  2  usage", "  3  password", "  4  authorisation", "  5  ", "  6  cancelled", "  13 diff", "  14 diff"})
            EXPECT_NE(help.out.find(code), std::string::npos) << command << " lacks " << code;
        if (!command.empty()) {
            EXPECT_EQ(help.out.rfind("Usage: quillvault-cli " + command, 0), 0u) << help.out;
            EXPECT_EQ(RunCli({"help", command}, profile.Env(std::string())).out, help.out);
        }
    }
}

TEST(CliConvert, SampleResponsesAndWhatIsNoResponsePage)
{
    REQUIRE_CLI();
    Profile profile;
    // The service samples sit beside the repository.
    const wxString sampleFolder = wxString(QV_SOURCE_DIR) + "/tests/fixtures/output/";
    ASSERT_TRUE(wxDir::Exists(sampleFolder)) << sampleFolder;
    struct Case {
        const char* input;
        std::vector<std::string> options;
        const char* output;  // as given on the command line
        const char* written; // the file expected, empty when none
        int status;
    };
    const std::vector<Case> cases = {
        {"invoice-query.xml", {"--to", "xml"}, "invoice.xml", "invoice.xml", 0},
        {"invoice-query.xml", {"--to", "xml", "--raw"}, "invoice-raw", "invoice-raw.xml", 0},
        {"companyinfo-read.xml", {"--to", "xml"}, "info.xml", "info.xml", 0},
        {"customer-query-page.json", {"--to", "csv"}, "customers.csv", "customers.csv", 0},
        {"customer-query-page.json", {"--to", "json", "--raw"}, "customers.json", "customers.json", 0},
        {"salesreceipt-query.json", {"--to", "json"}, "receipts.page", "receipts.page.json", 0},
        {"query-empty-page.json", {"--to", "csv"}, "empty.csv", "empty.csv", 0},
        // Faults, answers of other endpoints and the wrong kind of page.
        {"fault-query-400.json", {"--to", "csv"}, "fault.csv", "", 5},
        {"fault-auth-401.json", {"--to", "json"}, "fault.json", "", 5},
        {"fault-throttle-429.xml", {"--to", "xml"}, "throttle.xml", "", 5},
        {"reconnect-success.xml", {"--to", "xml"}, "tokens.xml", "", 5},
        {"journalentry-entity.xml", {"--to", "xml"}, "entity.xml", "", 5},
        {"invoice-query.xml", {"--to", "csv"}, "xml-as.csv", "", 5},
        {"customer-query-page.json", {"--to", "xml"}, "json-as.xml", "", 5},
        {"no-such-file.json", {"--to", "csv"}, "missing.csv", "", 2},
    };
    for (const Case& c : cases) {
        TempDir out;
        std::vector<std::string> args = {"convert"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(Str(sampleFolder + c.input));
        args.push_back(Str(out.File(c.output)));
        const RunResult result = RunCli(args, profile.Env(std::string()));
        EXPECT_EQ(result.status, c.status) << c.input << " " << c.output << "\n" << result.err;
        if (*c.written) {
            EXPECT_EQ(FolderEntries(out.Path()), std::vector<wxString>{c.written}) << c.input;
            EXPECT_EQ(result.out, "Wrote " + Str(out.File(c.written)) + "\n");
        } else {
            EXPECT_TRUE(FolderEntries(out.Path()).empty()) << c.input;
            EXPECT_EQ(CountLines(result.err), 1) << result.err;
        }
    }

    // Raw keeps the bytes; structured re-indents; CSV has one line per customer.
    TempDir out;
    const wxString invoice = sampleFolder + "invoice-query.xml";
    ASSERT_EQ(
        RunCli({"convert", "--to", "xml", "--raw", Str(invoice), Str(out.File("raw.xml"))}, profile.Env("")).status, 0);
    EXPECT_EQ(ReadFileBytes(out.File("raw.xml")), ReadFileBytes(invoice));
    ASSERT_EQ(RunCli({"convert", "--to", "xml", Str(invoice), Str(out.File("nice.xml"))}, profile.Env("")).status, 0);
    EXPECT_EQ(ReadFileBytes(out.File("nice.xml")).rfind("<?xml", 0), 0u);
    ASSERT_EQ(RunCli({"convert", "--to", "csv", Str(sampleFolder + "customer-query-page.json"), Str(out.File("c.csv"))},
                     profile.Env(""))
                  .status,
              0);
    const std::string csv = ReadFileBytes(out.File("c.csv"));
    EXPECT_NE(csv.find("\"QueryResponse/Customer[]/Id\""), std::string::npos);
    // The page's own tokens never reach the terminal.
    const RunResult tokens =
        RunCli({"convert", "--to", "xml", Str(sampleFolder + "reconnect-success.xml"), Str(out.File("t.xml"))},
               profile.Env(""));
    EXPECT_EQ(tokens.err.find("OAuthToken"), std::string::npos);
}

// Only the top of a page is looked at before it is converted: a page cut off
// is no page, and one that breaks further down is reported by the conversion,
// which reads it all. Nothing is written either way.
TEST(CliConvert, BrokenPagesAreReportedAndNothingWritten)
{
    REQUIRE_CLI();
    Profile profile;
    struct Case {
        const char* what;
        std::string page;
        const char* format;
        const char* message;
    };
    const Case cases[] = {
        {"JSON cut off", R"({"QueryResponse":{"Invoice":[{"Id":"1"},{"Id":)", "csv", "Not a JSON response page"},
        {"JSON cut off", R"({"QueryResponse":{"Invoice":[{"Id":"1"},{"Id":)", "json", "Not a JSON response page"},
        {"JSON with a bad value", R"({"QueryResponse":{"Item":[{"Id":tru}]},"time":"t"})", "json",
         "Error loading JSON response file"},
        {"JSON with a bad value", R"({"QueryResponse":{"Item":[{"Id":tru}]},"time":"t"})", "csv",
         "Error loading JSON response file"},
        {"XML with mismatched tags",
         "<IntuitResponse><QueryResponse><Item><Id>1</Id></Itm></QueryResponse></IntuitResponse>", "xml",
         "Error loading XML response file"},
        // The toolkit would drop the reference and leave the name empty.
        {"XML referring to a declared entity",
         "<!DOCTYPE IntuitResponse [<!ENTITY n \"Bakery\">]>"
         "<IntuitResponse><QueryResponse><Item><Name>&n;</Name></Item></QueryResponse></IntuitResponse>",
         "xml", "refers to the entity \"n\""},
    };
    for (const Case& c : cases) {
        TempDir in, out;
        const wxString page = in.File(std::string("page.") + (std::string(c.format) == "xml" ? "xml" : "json"));
        WriteFileBytes(page, c.page);
        const RunResult result =
            RunCli({"convert", "--to", c.format, Str(page), Str(out.File("copy"))}, profile.Env(std::string()));
        EXPECT_EQ(result.status, 5) << c.what << " to " << c.format << "\n" << result.err;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << c.what << " to " << c.format << "\n" << result.err;
        EXPECT_TRUE(FolderEntries(out.Path()).empty()) << c.what << " to " << c.format;
    }

    // A byte order mark in front of a page is no reason to refuse it.
    TempDir in, out;
    WriteFileBytes(in.File("bom.json"), "\xEF\xBB\xBF{\"QueryResponse\":{\"Item\":[{\"Id\":\"1\"}]}}");
    EXPECT_EQ(RunCli({"convert", "--to", "csv", Str(in.File("bom.json")), Str(out.File("bom.csv"))},
                     profile.Env(std::string()))
                  .status,
              0);
}

// A page holding one huge value, converted with less memory than it needs:
// an error and status 5, never an abort; with enough, the table. Each limit
// lies at another step of the work. (The address sanitizer needs more
// address space than any of these.)
TEST(CliConvert, AHugeValueWithTooLittleMemoryIsAnErrorNotAnAbort)
{
    REQUIRE_CLI();
#ifdef QV_ADDRESS_SANITIZER
    GTEST_SKIP() << "the address sanitizer cannot run under an address space limit";
#endif
    Profile profile;
    TempDir in, out;
    const size_t value = size_t(64) << 20;
    const std::pair<const char*, std::string> pages[] = {
        {"plain", std::string(value, 'x')},
        {"escaped",
         [&] {
             std::string text;
             while (text.size() < value)
                 text += "a\\n\\\"";
             return text;
         }()},
    };
    for (const auto& [what, text] : pages) {
        const wxString page = in.File(std::string(what) + ".json");
        WriteFileBytes(page,
                       R"({"QueryResponse":{"Item":[{"Id":"1","Name":")" + text + R"("}],"maxResults":1},"time":"t"})");
        std::set<int> statuses;
        for (const rlim_t megabytes : {200, 300, 400, 500, 600, 800, 1200, 0}) {
            SCOPED_TRACE(std::string(what) + ", " + std::to_string(megabytes) + " MB");
            CliProcess process({"convert", "--to", "csv", Str(page), Str(out.File("copy"))}, profile.Env(std::string()),
                               megabytes << 20);
            const RunResult result = process.Finish();
            statuses.insert(result.status);
            if (result.status == 5) {
                EXPECT_NE(result.err.find("Not enough memory"), std::string::npos) << result.err;
                EXPECT_FALSE(wxFileName::FileExists(out.File("copy.csv")));
            } else {
                EXPECT_EQ(result.status, 0) << result.err;
                EXPECT_GT(wxFileName::GetSize(out.File("copy.csv")).GetValue(), static_cast<wxLongLong_t>(value / 2));
                wxRemoveFile(out.File("copy.csv"));
            }
        }
        // Both outcomes were met: the limits reach the conversion.
        EXPECT_EQ(statuses, (std::set<int>{0, 5})) << what;
    }
}

// ---------------------------------------------------------------------------
// Against the sandbox, with one company authorised through the terminal

class CliSandbox : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!CliBuilt())
            return;
        sandbox = new Sandbox({"--profile", "tiny"});
        profile = new Profile;
        if (sandbox->Started())
            authorisation = new RunResult(AuthoriseThroughTerminal(*sandbox, *profile, kRealm));
    }

    static void TearDownTestSuite()
    {
        delete authorisation;
        delete profile;
        delete sandbox;
        authorisation = nullptr;
        profile = nullptr;
        sandbox = nullptr;
    }

    void SetUp() override
    {
        REQUIRE_CLI();
        ASSERT_TRUE(sandbox->Started());
        ASSERT_TRUE(authorisation && authorisation->status == 0)
            << (authorisation ? authorisation->out + authorisation->err : std::string());
    }

    static std::map<std::string, std::string> Env() { return profile->Env(sandbox->BaseURL()); }

    static std::vector<std::string> WithPassword(std::vector<std::string> args)
    {
        args.push_back("--password-file");
        args.push_back(Str(profile->PasswordFile()));
        return args;
    }

    static Sandbox* sandbox;
    static Profile* profile;
    static RunResult* authorisation;
};

Sandbox* CliSandbox::sandbox = nullptr;
Profile* CliSandbox::profile = nullptr;
RunResult* CliSandbox::authorisation = nullptr;

TEST_F(CliSandbox, AuthoriseOnTheTerminalStoresTheCompany)
{
    const std::string& out = authorisation->out;
    EXPECT_NE(out.find(sandbox->BaseURL() + "/Connect/Begin?oauth_token="), std::string::npos) << out;
    EXPECT_NE(out.find("Company ID : "), std::string::npos);
    EXPECT_NE(out.find(std::string("Authorised \"") + kCompany + "\" (company ID " + kRealm + ")"), std::string::npos)
        << out;
    EXPECT_EQ(authorisation->err, "");
    EXPECT_EQ(out.find(kPassword), std::string::npos);

    struct stat info;
    ASSERT_EQ(stat(profile->CredentialFile().utf8_str(), &info), 0);

    const RunResult companies = RunCli(WithPassword({"companies"}), Env());
    EXPECT_EQ(companies.status, 0) << companies.err;
    EXPECT_NE(companies.out.find(kCompany), std::string::npos);
    EXPECT_NE(companies.out.find(kRealm), std::string::npos);
    const wxDateTime today = wxDateTime::Today();
    EXPECT_NE(companies.out.find(Str(today.FormatISODate())), std::string::npos) << companies.out;
    EXPECT_NE(companies.out.find(Str((today + wxDateSpan::Days(180)).FormatISODate())), std::string::npos);
}

// Each form the desktop program offers, compared file for file with the
// backup worker run directly on the same company.
TEST_F(CliSandbox, BackupInEachFormMatchesTheWorkerRun)
{
    struct Form {
        std::vector<std::string> options;
        const char* extension;
        bool xml, json, csv, structured;
    };
    const std::vector<Form> forms = {
        {{}, "xml", true, false, false, true},
        {{"--format", "xml", "--raw"}, "xml", true, false, false, false},
        {{"--format", "json"}, "json", false, true, false, true},
        {{"--format", "json", "--raw"}, "json", false, true, false, false},
        {{"--format", "csv"}, "csv", false, false, true, true},
    };
    for (const Form& form : forms) {
        SCOPED_TRACE(std::string("format ") + form.extension + (form.structured ? "" : " raw"));
        TempDir cliOut, workerOut;
        // The worker run below saves no attachment files and no reports unless told to.
        std::vector<std::string> args = {"backup", "--no-attachments", "--no-reports", "--output", Str(cliOut.Path())};
        args.insert(args.end(), form.options.begin(), form.options.end());
        sandbox->Control("/_control/rate-limit?reset=1"); // the previous form's run
        const RunResult result = RunCli(WithPassword(args), Env());
        ASSERT_EQ(result.status, 0) << result.out << result.err;
        EXPECT_EQ(result.err, "");
        std::smatch counts;
        ASSERT_TRUE(std::regex_search(result.out, counts, std::regex("Downloaded (\\d+) of (\\d+) backup files\\.")));
        EXPECT_EQ(counts[1].str(), counts[2].str());
        // Where the time went and the reads, last; with --quiet nothing at
        // all is printed (CronLineBacksUpUnattended).
        EXPECT_TRUE(std::regex_search(result.out, std::regex("\nManifest: .*\nTime: [0-9.]+ s: pauses [0-9.]+ s, "
                                                             "waiting for the service [0-9.]+ s \\(\\d+ requests\\), "
                                                             "local work [0-9.]+ s \\(CPU [0-9.]+ s\\)\\.\n"
                                                             "Reads: \\d+ data requests to QuickBooks Online\\.\n$")))
            << result.out;

        const std::vector<wxString> cliFiles = DataFiles(cliOut.Path());
        EXPECT_EQ(std::to_string(cliFiles.size()), counts[1].str());
        const std::regex name(std::string(kCompany) + "-[A-Za-z]+-\\d{4}-\\d\\d-\\d\\d-\\d{6}(-\\d+)?\\." +
                              form.extension);
        for (const wxString& file : cliFiles)
            EXPECT_TRUE(std::regex_match(Str(file), name)) << file;

        {
            LogCapture log; // the in-process run's entries stay out of the test output
            FirstCompany chooser;
            ProfileFolders folders(*profile);
            QBLockFile profileLock;
            QBOnline profileClient;
            profileLock.SetUserInteraction(&chooser);
            profileClient.SetUserInteraction(&chooser);
            profileClient.SetEndpoints(Endpoints::ForBaseURL(sandbox->BaseURL()));
            wxString password = kPassword;
            ASSERT_TRUE(profileLock.Load(ConsumerKey()));
            ASSERT_TRUE(profileLock.CheckPassword(password));
            ASSERT_TRUE(
                profileClient.Connect(&profileLock, ConsumerKey(),
                                      wxString::FromUTF8(DecodeConsumerSetting(QV_CONSUMER_SECRET_B64).c_str())));
            // Another process's run just used the company's rate: this one
            // would wait out the service's minute after a throttle.
            sandbox->Control("/_control/rate-limit?reset=1");
            SilentListener listener;
            WorkerThread worker(&listener);
            worker.client = &profileClient;
            worker.outputFolder = workerOut.Path();
            worker.saveXML = form.xml;
            worker.saveJSON = form.json;
            worker.saveCSV = form.csv;
            worker.structuredXML = form.structured;
            worker.structuredJSON = form.structured;
            // The command line's defaults.
            worker.entities = EntitySet::All;
            worker.parallel = 10;
            EXPECT_EQ(Str(worker.RunHere()), counts[0].str());
            EXPECT_TRUE(log.Errors().empty()) << log.Dump();
        }

        const std::vector<wxString> workerFiles = DataFiles(workerOut.Path());
        ASSERT_EQ(workerFiles.size(), cliFiles.size());
        for (size_t i = 0; i < cliFiles.size(); ++i) {
            EXPECT_EQ(WithoutStamp(cliFiles[i]), WithoutStamp(workerFiles[i]));
            EXPECT_EQ(WithoutTimes(ReadFileBytes(cliOut.Path() + "/" + cliFiles[i])),
                      WithoutTimes(ReadFileBytes(workerOut.Path() + "/" + workerFiles[i])))
                << cliFiles[i];
        }
    }
}

TEST_F(CliSandbox, InterruptStopsAtTheNextPageWithThePartialCount)
{
    for (int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal == SIGINT ? "SIGINT" : "SIGTERM");
        TempDir out;
        CliProcess process(WithPassword({"backup", "--format", "json", "--output", Str(out.Path())}), Env());
        // Two files saved, some requests in flight.
        ASSERT_TRUE(process.WaitForOutput(std::regex("\\.\\.\\. \\(([2-9]|\\d\\d+) files")));
        process.Signal(signal);
        const RunResult result = process.Finish();
        EXPECT_EQ(result.status, 6) << result.out << result.err;
        std::smatch counts;
        ASSERT_TRUE(std::regex_search(result.err, counts,
                                      std::regex("Cancelled\\. Downloaded (\\d+) of (\\d+) backup files\\.")))
            << result.err;
        const int saved = std::stoi(counts[1].str());
        EXPECT_LT(saved, std::stoi(counts[2].str()));
        EXPECT_GE(saved, 2);
        EXPECT_EQ(DataFiles(out.Path()).size(), static_cast<size_t>(saved));
    }
}

// A request the service never answers: the first SIGTERM reaches it in
// flight, long before the transfer limit would end it.
TEST_F(CliSandbox, FirstSigtermEndsAStalledRequestQuickly)
{
    TempDir out;
    sandbox->Control("/_control/inject?kind=stall&count=1");
    CliProcess process(WithPassword({"backup", "--format", "json", "--output", Str(out.Path())}), Env());
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const auto signalled = std::chrono::steady_clock::now();
    process.Signal(SIGTERM);
    const RunResult result = process.Finish();
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - signalled).count();
    sandbox->Control("/_control/inject?kind=clear");
    EXPECT_EQ(result.status, 6) << result.out << result.err;
    EXPECT_LT(seconds, 10) << result.err;
    EXPECT_NE(result.err.find("Cancelled"), std::string::npos) << result.err;
    EXPECT_TRUE(DataFiles(out.Path()).empty());
}

// A password command that waits for nobody (a secret store asking on a
// screen no one looks at, say) does not keep SIGTERM from ending the run.
TEST_F(CliSandbox, SigtermEndsAPasswordCommandThatWaits)
{
    // Waiting with its output open, or after it has closed it.
    for (const char* command : {"sleep 30", "exec >&-; sleep 30"}) {
        SCOPED_TRACE(command);
        CliProcess process({"companies", "--password-command", command}, Env());
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const auto signalled = std::chrono::steady_clock::now();
        process.Signal(SIGTERM);
        const RunResult result = process.Finish();
        const auto seconds =
            std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - signalled).count();
        EXPECT_EQ(result.status, 6) << result.out << result.err;
        EXPECT_LT(seconds, 10) << result.err;
        EXPECT_EQ(result.err, "Cancelled.\n");
    }
}

TEST_F(CliSandbox, PasswordSources)
{
    const wxString open = profile->Folder("open-password");
    const wxString group = profile->Folder("group-password");
    const wxString wrong = profile->Folder("wrong-password");
    Profile::WritePasswordFile(open, std::string(kPassword) + "\n", 0644);
    Profile::WritePasswordFile(group, std::string(kPassword) + "\n", 0640);
    Profile::WritePasswordFile(wrong, "not-the-password\n", 0600);
    // A named pipe that nothing writes to is refused at once, not waited on.
    const wxString pipe = profile->Folder("pipe-password");
    ASSERT_EQ(mkfifo(pipe.fn_str(), 0600), 0);
    struct Case {
        std::vector<std::string> options;
        int status;
        const char* error;
    };
    const std::vector<Case> cases = {
        {{"--password-file", Str(profile->PasswordFile())}, 0, ""},
        {{"--password-command", std::string("printf '") + kPassword + "\\nsecond line\\n'"}, 0, ""},
        {{"--password-file", Str(open)}, 3, "(mode 0644): allow only its owner (chmod 600)"},
        {{"--password-file", Str(group)}, 3, "(mode 0640)"},
        {{"--password-file", Str(wrong)}, 3, "Invalid Password"},
        {{"--password-file", Str(profile->Folder("absent"))}, 3, "Cannot read the password file"},
        {{"--password-file", Str(pipe)}, 3, "is not a regular file"},
        {{"--password-command", "exit 7"}, 3, "The password command failed (exit status 7)."},
        {{"--password-command", "true"}, 3, "The password command printed no password."},
        // No source and no terminal to ask on, as under cron.
        {{}, 3, "No terminal to ask for the password on"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"companies"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const RunResult result = RunCli(args, Env());
        EXPECT_EQ(result.status, c.status) << (c.options.empty() ? "terminal" : c.options.back()) << "\n" << result.err;
        if (c.status == 0) {
            EXPECT_NE(result.out.find(kCompany), std::string::npos);
        } else {
            EXPECT_NE(result.err.find(c.error), std::string::npos) << result.err;
            EXPECT_EQ(CountLines(result.err), 1) << result.err;
            EXPECT_EQ(result.out.find(kCompany), std::string::npos);
        }
        EXPECT_EQ(result.out.find(kPassword), std::string::npos);
        EXPECT_EQ(result.err.find(kPassword), std::string::npos);
    }
}

TEST_F(CliSandbox, CompanyChoiceExpiryAndOutputFolderErrors)
{
    // A second, long expired record beside the authorised company.
    Profile other;
    ASSERT_TRUE(wxFileName::Mkdir(other.Data() + "/Quillvault", 0700));
    ASSERT_TRUE(wxCopyFile(profile->CredentialFile(), other.CredentialFile()));
    {
        ProfileFolders folders(other);
        QBLockFile lock;
        wxString password = kPassword;
        ASSERT_TRUE(lock.Load(ConsumerKey()));
        ASSERT_TRUE(lock.CheckPassword(password));
        wxString name = "Old Company";
        ASSERT_TRUE(
            lock.SaveAuthentication(name, "42", "token", "secret", wxDateTime::Today() - wxDateSpan::Days(200)));
    }
    const auto env = other.Env(sandbox->BaseURL());
    const std::string password = Str(other.PasswordFile());
    const wxString output = other.Folder("out");

    const RunResult several = RunCli({"backup", "--password-file", password, "--output", Str(output)}, env);
    EXPECT_EQ(several.status, 2);
    EXPECT_NE(several.err.find("Several companies are stored"), std::string::npos) << several.err;
    EXPECT_NE(several.err.find(std::string("  ") + kCompany + "\n"), std::string::npos);
    EXPECT_NE(several.err.find("  Old Company\n"), std::string::npos);

    const RunResult unknown = RunCli({"backup", "--company", "Nobody Ltd", "--password-file", password}, env);
    EXPECT_EQ(unknown.status, 2);
    EXPECT_EQ(CountLines(unknown.err), 1) << unknown.err;
    EXPECT_NE(unknown.err.find("no company named \"Nobody Ltd\""), std::string::npos) << unknown.err;

    const RunResult expired =
        RunCli({"backup", "--company", "Old Company", "--password-file", password, "--output", Str(output)}, env);
    EXPECT_EQ(expired.status, 4);
    EXPECT_EQ(CountLines(expired.err), 1) << expired.err;
    EXPECT_NE(expired.err.find("Authentication expired - need to re-Authorise!"), std::string::npos) << expired.err;

    const RunResult listing = RunCli({"companies", "--password-file", password}, env);
    EXPECT_EQ(listing.status, 0);
    EXPECT_NE(listing.out.find("expired"), std::string::npos) << listing.out;

    // An output folder that cannot be made: under a file, or a file itself.
    WriteFileBytes(other.Folder("plain-file"), "x");
    for (const wxString& folder : {other.Folder("plain-file/sub"), other.Folder("plain-file")}) {
        const RunResult unwritable =
            RunCli({"backup", "--company", kCompany, "--password-file", password, "--output", Str(folder)}, env);
        EXPECT_EQ(unwritable.status, 5) << folder;
        EXPECT_EQ(CountLines(unwritable.err), 1) << unwritable.err;
    }
    EXPECT_FALSE(wxDir::Exists(output));
}

TEST_F(CliSandbox, ExtendAndDeauthoriseASecondCompany)
{
    Profile second;
    // A fresh account has no data folder yet.
    ASSERT_TRUE(wxFileName::Rmdir(second.Data()));
    const RunResult authorised = AuthoriseThroughTerminal(*sandbox, second, kSecondRealm);
    ASSERT_EQ(authorised.status, 0) << authorised.out << authorised.err;
    const auto env = second.Env(sandbox->BaseURL());
    const std::string password = Str(second.PasswordFile());

    // A name changed at the service: without a terminal the question gets
    // No, and the run stops before it writes anything.
    sandbox->Control(std::string("/_control/rename?realm=") + kSecondRealm + "&name=Larkspur%20Garden%20Ltd");
    const RunResult renamed =
        RunCli({"backup", "--password-file", password, "--output", Str(second.Folder("out"))}, env);
    sandbox->Control(std::string("/_control/rename?realm=") + kSecondRealm + "&name=Larkspur%20Garden%20Supplies");
    EXPECT_EQ(renamed.status, 5);
    EXPECT_NE(renamed.err.find("Company Name Change: Company name mismatch!"), std::string::npos) << renamed.err;
    EXPECT_NE(renamed.err.find("Answered No"), std::string::npos);
    EXPECT_NE(renamed.err.find("Company Name mismatch in received CompanyInfo file!"), std::string::npos);
    EXPECT_TRUE(FolderEntries(second.Folder("out")).empty());

    // Too early: the service refuses and says why.
    const RunResult early = RunCli({"extend", "--password-file", password}, env);
    EXPECT_EQ(early.status, 4);
    EXPECT_NE(early.err.find("Error Code:212"), std::string::npos) << early.err;
    EXPECT_NE(early.err.find("Re-Authorise Failed."), std::string::npos);

    sandbox->Control("/_control/age-tokens?days=160");
    const RunResult extended = RunCli({"extend", "--password-file", password}, env);
    EXPECT_EQ(extended.status, 0) << extended.err;
    EXPECT_NE(extended.out.find("Extended the authorisation of \"Larkspur Garden Supplies\""), std::string::npos)
        << extended.out;

    const RunResult cancelled = RunCli({"deauthorise", "--password-file", password}, env);
    EXPECT_EQ(cancelled.status, 0) << cancelled.err;
    EXPECT_NE(cancelled.out.find("De-authorised \"Larkspur Garden Supplies\""), std::string::npos);

    // The record stays, but the service refuses it, and a backup must not
    // fall back to the browser.
    const RunResult refused =
        RunCli({"backup", "--password-file", password, "--output", Str(second.Folder("out"))}, env);
    EXPECT_EQ(refused.status, 4);
    EXPECT_NE(refused.err.find("need to re-Authorise"), std::string::npos) << refused.err;
    EXPECT_EQ(refused.out.find("Connect/Begin"), std::string::npos);
    EXPECT_TRUE(FolderEntries(second.Folder("out")).empty());
}

// Every stored company in one run, one failing mid-run by injection, and the
// offline check of what the runs left.
TEST_F(CliSandbox, EveryCompanyThenVerify)
{
    Profile both;
    for (const char* realm : {kRealm, kSecondRealm}) {
        const RunResult authorised = AuthoriseThroughTerminal(*sandbox, both, realm);
        ASSERT_EQ(authorised.status, 0) << authorised.out << authorised.err;
    }
    const auto env = both.Env(sandbox->BaseURL());
    const std::string password = Str(both.PasswordFile());
    auto countOf = [](const std::string& text, const std::string& pattern) {
        const std::regex expression(pattern);
        return std::distance(std::sregex_iterator(text.begin(), text.end(), expression), std::sregex_iterator());
    };

    // The first company's sixth data request fails, and so does its
    // resubmission: the vendors' count, one request at a time.
    sandbox->Control("/_control/inject?kind=slow&ms=1&count=5");
    sandbox->Control("/_control/inject?kind=fault&count=2");
    const wxString out = both.Folder("out");
    const RunResult all =
        RunCli({"backup", "--all", "--parallel", "1", "--password-file", password, "--output", Str(out)}, env);
    sandbox->Control("/_control/inject?kind=clear");
    EXPECT_EQ(all.status, 9) << all.out << all.err;
    EXPECT_EQ(countOf(all.out, ": Downloaded 37 of 37 backup files\\. Saved (\\d+) of \\1 report files\\. Saved "
                               "(\\d+) of \\2 attachment files\\. Reads: \\d+ data requests to QuickBooks Online\\. "
                               "Manifest: .*-Manifest-"),
              1)
        << all.out;
    EXPECT_EQ(countOf(all.err, ": failed\\. Downloaded \\d+ of 37 backup files\\. Reads: \\d+ data requests to "
                               "QuickBooks Online\\. Manifest: "),
              1)
        << all.err;
    EXPECT_NE(all.err.find("Backed up 1 of 2 companies"), std::string::npos) << all.err;

    RunResult verified = RunCli({"verify", Str(out)}, env);
    EXPECT_EQ(verified.status, 10) << verified.out << verified.err;
    EXPECT_EQ(countOf(verified.out, "(^|\\n)complete: "), 1) << verified.out;
    EXPECT_EQ(countOf(verified.out, "(^|\\n)incomplete: .*the run failed\\)"), 1) << verified.out;

    // Both at once, then one changed byte.
    const wxString parallel = both.Folder("parallel");
    const RunResult jobs =
        RunCli({"backup", "--all", "--jobs", "2", "--password-file", password, "--output", Str(parallel)}, env);
    EXPECT_EQ(jobs.status, 0) << jobs.out << jobs.err;
    EXPECT_EQ(countOf(jobs.out, ": Downloaded 37 of 37 backup files\\."), 2) << jobs.out;
    verified = RunCli({"verify", Str(parallel)}, env);
    EXPECT_EQ(verified.status, 0) << verified.out << verified.err;
    EXPECT_NE(verified.out.find("2 of 2 runs complete."), std::string::npos) << verified.out;

    const std::vector<wxString> files = DataFiles(parallel);
    ASSERT_FALSE(files.empty());
    std::string bytes = ReadFileBytes(parallel + "/" + files.back());
    bytes[bytes.size() / 2] ^= 1;
    WriteFileBytes(parallel + "/" + files.back(), bytes);
    verified = RunCli({"verify", "--quiet", Str(parallel)}, env);
    EXPECT_EQ(verified.status, 11) << verified.out << verified.err;
    EXPECT_NE(verified.out.find("  changed: " + Str(files.back()) + " (its SHA-256 differs)"), std::string::npos)
        << verified.out;
    EXPECT_EQ(countOf(verified.out, "(^|\\n)complete: "), 0) << "--quiet lists only what is wrong";
}

// The line from the documentation, run as cron runs it: no terminal, no
// input, a minimal environment, the output folder from the desktop settings.
TEST_F(CliSandbox, CronLineBacksUpUnattended)
{
    TempDir home;
    wxFileName::Mkdir(home.Path() + "/.local/share/Quillvault", 0700, wxPATH_MKDIR_FULL);
    wxFileName::Mkdir(home.Path() + "/.config", 0700, wxPATH_MKDIR_FULL);
    ASSERT_TRUE(wxCopyFile(profile->CredentialFile(), home.Path() + "/.local/share/Quillvault/setup.dat"));
    Profile::WritePasswordFile(home.File(".quillvault-password"), std::string(kPassword) + "\n", 0600);
    // The desktop program's setting, with an environment reference in it.
    WriteFileBytes(home.File(".config/Quillvault.conf"), "[INIT]\nLAST_PATH=$HOME/Backups\n");
    wxFileName::Mkdir(home.File("Backups"), 0700);

    const std::map<std::string, std::string> env = {{"HOME", Str(home.Path())},
                                                    {"PATH", std::string(QV_BINARY_DIR) + "/src:/usr/bin:/bin"},
                                                    {"SHELL", "/bin/sh"},
                                                    {"QUILLVAULT_SERVICE_URL", sandbox->BaseURL()},
                                                    // As every program run of these tests.
                                                    {"QUILLVAULT_THROTTLE_WAIT", "2"}};
    const char* const cronCommand = "quillvault-cli backup --quiet --password-file ~/.quillvault-password";

    int in[2];
    ASSERT_EQ(pipe(in), 0);
    TempDir logs;
    const pid_t pid = fork();
    if (pid == 0) {
        setsid();
        dup2(in[0], STDIN_FILENO);
        const int out = open(logs.File("out").utf8_str(), O_WRONLY | O_CREAT, 0600);
        const int err = open(logs.File("err").utf8_str(), O_WRONLY | O_CREAT, 0600);
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        std::vector<std::string> store;
        for (const auto& [k, v] : env)
            store.push_back(k + "=" + v);
        std::vector<char*> envp;
        for (auto& e : store)
            envp.push_back(&e[0]);
        envp.push_back(nullptr);
        execle("/bin/sh", "sh", "-c", cronCommand, static_cast<char*>(nullptr), envp.data());
        _exit(127);
    }
    close(in[0]);
    close(in[1]);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << ReadFileBytes(logs.File("err"));
    EXPECT_EQ(ReadFileBytes(logs.File("out")), "");
    EXPECT_EQ(ReadFileBytes(logs.File("err")), "");
    const std::vector<wxString> files = FolderEntries(home.File("Backups"));
    EXPECT_GE(files.size(), 32u);
    EXPECT_TRUE(std::any_of(files.begin(), files.end(), [](const wxString& f) {
        return f.StartsWith(wxString::FromUTF8(kCompany) + "-CompanyInfo-");
    }));
}

} // namespace

// ---------------------------------------------------------------------------
// Runs of one profile, the credential file and what the program prints

TEST_F(CliSandbox, OneBackupOfAProfileAtATimeAndItsFilesAreTheOwners)
{
    TempDir first, second;
    sandbox->Control("/_control/inject?kind=slow&seconds=8&ms=300");
    CliProcess running(WithPassword({"backup", "--format", "json", "--output", Str(first.Path())}), Env());
    ASSERT_TRUE(running.WaitForOutput(std::regex("Customer\\.\\.\\.")));

    const RunResult refused = RunCli(WithPassword({"backup", "--output", Str(second.Path())}), Env());
    EXPECT_EQ(refused.status, 7) << refused.out << refused.err;
    EXPECT_TRUE(std::regex_search(refused.err, std::regex("^This profile is in use: quillvault-cli backup \\(process "
                                                          "\\d+, started [-0-9: ]+\\) is backing it up\\. ")))
        << refused.err;
    EXPECT_TRUE(FolderEntries(second.Path()).empty());

    sandbox->Control("/_control/inject?kind=clear");
    const RunResult finished = running.Finish();
    EXPECT_EQ(finished.status, 0) << finished.out << finished.err;

    const wxString data = profile->Data() + "/Quillvault";
    struct stat info;
    ASSERT_EQ(stat(data.utf8_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    const std::vector<wxString> files = FolderEntries(data);
    EXPECT_NE(std::find(files.begin(), files.end(), "response.txt"), files.end());
    for (const wxString& file : files) {
        ASSERT_EQ(stat((data + "/" + file).utf8_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0600u) << file;
    }
}

TEST_F(CliSandbox, ANetworkErrorPrintsNoToken)
{
    TempDir out;
    sandbox->Control("/_control/inject?kind=reset&count=20");
    const RunResult result = RunCli(WithPassword({"backup", "--output", Str(out.Path())}), Env());
    sandbox->Control("/_control/inject?kind=clear");
    EXPECT_EQ(result.status, 12) << result.err;
    EXPECT_NE(result.err.find("Network Error"), std::string::npos) << result.err;
    for (const std::string& printed : {result.out, result.err}) {
        EXPECT_FALSE(std::regex_search(printed, std::regex("oauth_(token|signature)=[^*&\\s]"))) << printed;
        EXPECT_FALSE(std::regex_search(printed, std::regex("Bearer [^*\\s]"))) << printed;
    }
}

TEST_F(CliSandbox, NewPasswordDropsTheAuthorisationsOnlyWhenConfirmed)
{
    Profile other;
    ASSERT_TRUE(wxFileName::Mkdir(other.Data() + "/Quillvault", 0700, wxPATH_MKDIR_FULL));
    const std::string stored = ReadFileBytes(profile->CredentialFile());
    ASSERT_TRUE(WriteFileBytes(other.CredentialFile(), stored));
    const std::map<std::string, std::string> env = other.Env(sandbox->BaseURL());
    const wxString newPassword = other.Folder("new-password");
    Profile::WritePasswordFile(newPassword, "Another-secret-2\n", 0600);

    const RunResult unconfirmed = RunCli({"new-password", "--password-file", Str(newPassword)}, env);
    EXPECT_EQ(unconfirmed.status, 2) << unconfirmed.err;
    EXPECT_EQ(ReadFileBytes(other.CredentialFile()), stored);

    const RunResult confirmed = RunCli({"new-password", "--yes", "--password-file", Str(newPassword)}, env);
    EXPECT_EQ(confirmed.status, 0) << confirmed.out << confirmed.err;
    EXPECT_NE(confirmed.err.find(std::string("stored authorisations are dropped (\"") + kCompany + "\")"),
              std::string::npos)
        << confirmed.err;
    EXPECT_NE(confirmed.err.find("After password change Quillvault must be re-authorised on QuickBooks."),
              std::string::npos);
    EXPECT_EQ(CountLines(ReadFileBytes(other.CredentialFile())), 1);

    const RunResult listed = RunCli({"companies", "--password-file", Str(newPassword)}, env);
    EXPECT_EQ(listed.status, 0) << listed.err;
    EXPECT_NE(listed.out.find("No company is authorised yet"), std::string::npos) << listed.out;
}

// A folder, or a FIFO that nothing writes to (which would hold the open for
// ever), in the credential file's place.
TEST_F(CliSandbox, ACredentialFileThatCannotBeReadIsLeftAlone)
{
    for (const bool fifo : {false, true}) {
        Profile other;
        const wxString path = other.CredentialFile();
        if (fifo) {
            ASSERT_TRUE(wxFileName::Mkdir(wxFileName(path).GetPath(), 0700, wxPATH_MKDIR_FULL));
            ASSERT_EQ(mkfifo(path.fn_str(), 0600), 0);
        } else {
            ASSERT_TRUE(wxFileName::Mkdir(path, 0700, wxPATH_MKDIR_FULL));
        }
        const std::map<std::string, std::string> env = other.Env(sandbox->BaseURL());
        const std::string reason =
            "Error - Failed to read file: " + Str(path) + (fifo ? " Not a regular file\n" : " Is a directory\n");
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"companies"}, {"authorise"}, {"backup"}, {"new-password", "--yes"}}) {
            std::vector<std::string> withPassword = args;
            withPassword.push_back("--password-file");
            withPassword.push_back(Str(other.PasswordFile()));
            const RunResult result = RunCli(withPassword, env);
            EXPECT_EQ(result.status, 8) << args[0] << "\n" << result.out << result.err;
            EXPECT_NE(result.err.find(reason), std::string::npos) << args[0] << "\n" << result.err;
            EXPECT_TRUE(wxFileName::Exists(path, wxFILE_EXISTS_ANY)) << args[0];
        }
    }
}

// A profile's environment for new OAuth 2.0 authorisations with `redirect`
// ("page" or "loopback").
std::map<std::string, std::string> OAuth2Env(const Profile& profile, const Sandbox& sandbox, const char* redirect)
{
    std::map<std::string, std::string> env = profile.Env(sandbox.BaseURL());
    env["QUILLVAULT_AUTH_PROTOCOL"] = "oauth2";
    env["QUILLVAULT_OAUTH2_REDIRECT"] = redirect;
    return env;
}

// The consent page's address as authorise prints it: its redirect URI and state.
std::regex ConsentAddress()
{
    return std::regex("/connect/oauth2\\?[^\\s]*redirect_uri=([^&\\s]+)[^\\s]*&state=([A-Za-z0-9._~%-]+)");
}

// OAuth 2.0 on the command line, as a scheduled user meets it: authorise with
// the code page, back up, back up again after the access token expired (no
// prompt), and exit 4 with advice once the authorisation is revoked. No token
// the service issued, nor the client secret, may show up anywhere but in the
// credential file.
TEST(CliOAuth2, AuthoriseBackUpAcrossExpiryAndRevocation)
{
    REQUIRE_CLI();
    Sandbox sandbox({"--profile", "tiny"});
    ASSERT_TRUE(sandbox.Started());
    Profile profile;
    const std::map<std::string, std::string> env = OAuth2Env(profile, sandbox, "page");
    const std::string password = Str(profile.PasswordFile());
    std::string printed;

    CliProcess authorise({"authorise", "--password-file", password}, env);
    std::smatch consent;
    ASSERT_TRUE(authorise.WaitForOutput(ConsentAddress(), &consent));
    const std::string answer = sandbox.Control("/_control/consent-oauth2?redirect_uri=" + consent[1].str() +
                                               "&state=" + consent[2].str() + "&realm=" + kRealm);
    std::smatch code, realm;
    ASSERT_TRUE(std::regex_search(answer, code, std::regex("\"code\"\\s*:\\s*\"([^\"]+)\""))) << answer;
    ASSERT_TRUE(std::regex_search(answer, realm, std::regex("\"realmId\"\\s*:\\s*\"([^\"]+)\""))) << answer;
    authorise.Write(realm[1].str() + "\n" + code[1].str() + "\n");
    const RunResult authorised = authorise.Finish();
    ASSERT_EQ(authorised.status, 0) << authorised.out << authorised.err;
    printed += authorised.out + authorised.err;

    const RunResult listed = RunCli({"companies", "--password-file", password}, env);
    EXPECT_EQ(listed.status, 0) << listed.err;
    EXPECT_NE(listed.out.find("OAuth 2.0"), std::string::npos) << listed.out;
    printed += listed.out + listed.err;

    const wxString out = profile.Folder("out");
    const RunResult first =
        RunCli({"backup", "--format", "csv", "--password-file", password, "--output", Str(out)}, env);
    EXPECT_EQ(first.status, 0) << first.out << first.err;
    printed += first.out + first.err;

    sandbox.Control("/_control/expire-access");
    const RunResult second =
        RunCli({"backup", "--format", "json", "--password-file", password, "--output", Str(out)}, env);
    EXPECT_EQ(second.status, 0) << second.out << second.err;
    printed += second.out + second.err;

    // A renewal the credential file cannot take is the file's fault (8), not
    // a reason to authorise again.
    sandbox.Control("/_control/expire-access");
    const std::vector<std::string> renewing[] = {{"backup", "--password-file", password, "--output", Str(out)},
                                                 {"extend", "--password-file", password}};
    for (const auto& args : renewing) {
        const FileSizeLimit limit(1024); // the service's answers fit, the credential file does not
        const RunResult unstored = RunCli(args, env);
        EXPECT_EQ(unstored.status, 8) << args[0] << "\n" << unstored.out << unstored.err;
        EXPECT_NE(unstored.err.find("could not be stored in the credential file"), std::string::npos) << unstored.err;
        EXPECT_EQ(unstored.err.find("authorise"), std::string::npos) << unstored.err;
        printed += unstored.out + unstored.err;
    }

    // A token endpoint that fails is the service's trouble (12): try later,
    // nothing to authorise.
    for (const auto& args : renewing) {
        sandbox.Control("/_control/expire-access");
        sandbox.Control("/_control/inject?scope=tokens&count=1&kind=html");
        const RunResult trouble = RunCli(args, env);
        EXPECT_EQ(trouble.status, 12) << args[0] << "\n" << trouble.out << trouble.err;
        EXPECT_NE(trouble.err.find("QuickBooks Online is not answering properly (HTTP 503)"), std::string::npos)
            << trouble.err;
        EXPECT_EQ(trouble.err.find("authorise"), std::string::npos) << trouble.err;
        printed += trouble.out + trouble.err;
    }

    const RunResult revoked = RunCli({"deauthorise", "--password-file", password}, env);
    EXPECT_EQ(revoked.status, 0) << revoked.out << revoked.err;
    printed += revoked.out + revoked.err;
    const RunResult refused = RunCli({"backup", "--password-file", password, "--output", Str(out)}, env);
    EXPECT_EQ(refused.status, 4) << refused.out << refused.err;
    EXPECT_NE(refused.err.find("quillvault-cli authorise"), std::string::npos) << refused.err;
    printed += refused.out + refused.err;

    // The sandbox's access tokens start with this JWE header, its codes and
    // refresh tokens with "AB11" and the epoch.
    const std::regex issued("eyJlbmMiOiJBMTI4Q0JDLUhTMjU2IiwiYWxnIjoiZGlyIn0|AB11[0-9]{10}|"
                            "QuillvaultSandboxDemoClientSecret");
    EXPECT_FALSE(std::regex_search(printed, issued)) << printed;
    std::vector<wxString> places;
    for (const wxString& name : FolderEntries(out))
        places.push_back(out + "/" + name);
    for (const wxString& name : FolderEntries(profile.Data() + "/Quillvault"))
        if (name != "setup.dat")
            places.push_back(profile.Data() + "/Quillvault/" + name);
    for (const wxString& place : places) {
        if (wxFileName::FileExists(place)) {
            EXPECT_FALSE(std::regex_search(ReadFileBytes(place), issued)) << Str(place);
        }
    }
}

// Text from the network reaches the terminal with its control characters
// escaped: a redirect's error word cannot clear the screen or recolour it
// (its line break becomes a space, as in every one-line error).
TEST(CliOAuth2, ARedirectsErrorIsPrintedWithItsControlCharactersEscaped)
{
    REQUIRE_CLI();
    Sandbox sandbox({"--profile", "tiny"});
    ASSERT_TRUE(sandbox.Started());
    Profile profile;
    CliProcess authorise({"authorise", "--password-file", Str(profile.PasswordFile())},
                         OAuth2Env(profile, sandbox, "loopback"));
    std::smatch consent;
    ASSERT_TRUE(authorise.WaitForOutput(ConsentAddress(), &consent));
    const std::string redirect = Str(wxURI::Unescape(consent[1].str()));
    EasyCurl browser;
    wxString page;
    browser.GetURLToString(
        wxString::FromUTF8(redirect + "?state=" + consent[2].str() + "&error=%1B%5B2J%1B%5B31mdenied%07%0Dx%C2%9B"),
        page);
    const RunResult result = authorise.Finish();
    EXPECT_NE(result.status, 0);
    EXPECT_EQ(result.err.find_first_of("\x1b\x07\r"), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find("\xc2\x9b"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("\\x1b[2J\\x1b[31mdenied\\x07 x\\x9b"), std::string::npos) << result.err;
}

// ---------------------------------------------------------------------------
// diff

namespace {

FixtureRun DiffFixture(const std::string& stamp, const std::string& invoiceQty, const std::string& closeDate)
{
    FixtureRun run;
    run.stamp = stamp;
    run.pages = {
        {"CompanyInfo", JsonReadPage("CompanyInfo", "{\"Id\":\"1\",\"CompanyName\":\"Fixture Books\"}"), 0},
        {"Invoice",
         JsonQueryPage("Invoice",
                       {"{\"Id\":\"130\",\"DocNumber\":\"1037\",\"TxnDate\":\"2026-10-01\",\"Line\":[{\"Id\":"
                        "\"1\",\"SalesItemLineDetail\":{\"Qty\":" +
                        invoiceQty + "}}]}"}),
         1},
        {"Preferences",
         JsonQueryPage("Preferences",
                       {"{\"Id\":\"1\",\"AccountingInfoPrefs\":{\"BookCloseDate\":\"" + closeDate + "\"}}"}),
         1},
    };
    return run;
}

} // namespace

// Exit statuses and refusals on hand-made backups: no service needed.
TEST(CliDiff, StatusesOutputsAndRefusals)
{
    REQUIRE_CLI();
    TempDir folder;
    const std::map<std::string, std::string> env;
    const std::string first = Str(WriteFixtureRun(folder.Path(), DiffFixture("2026-12-01-080000", "3", "2026-09-30")));
    const std::string same = Str(WriteFixtureRun(folder.Path(), DiffFixture("2026-12-02-080000", "3.0", "2026-09-30")));
    const std::string open = Str(WriteFixtureRun(folder.Path(), DiffFixture("2026-12-03-080000", "4", "2026-09-30")));
    const std::string closed = Str(WriteFixtureRun(folder.Path(), DiffFixture("2026-12-04-080000", "5", "2026-10-31")));

    RunResult result = RunCli({"diff", first, same}, env);
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_NE(result.out.find("No differences in 3 entity types."), std::string::npos) << result.out;

    // The folder and the time stamp name a backup as well as its manifest.
    result = RunCli({"diff", first, Str(folder.Path()), "2026-12-03-080000"}, env);
    EXPECT_EQ(result.status, 13) << result.out << result.err;
    EXPECT_NE(result.out.find("changed: Invoice 130 \"1037\", dated 2026-10-01\n"
                              "  Line[1].SalesItemLineDetail.Qty: 3 -> 4\n"),
              std::string::npos)
        << result.out;

    result = RunCli({"diff", first, closed, "--json"}, env);
    EXPECT_EQ(result.status, 14) << result.out << result.err;
    EXPECT_NE(result.out.find("\"closingDate\":\"2026-10-31\""), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("{\"entity\":\"Invoice\",\"id\":\"130\",\"kind\":\"changed\",\"closedPeriod\":true,"),
              std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("\"members\":[{\"path\":\"Line[1].SalesItemLineDetail.Qty\",\"old\":3,\"new\":5}]"),
              std::string::npos)
        << result.out;

    // Only the entity types asked for; into a file.
    const std::string saved = Str(folder.File("changes.txt"));
    result = RunCli({"diff", first, closed, "--entity", "CompanyInfo", "--entity=Preferences", "--output", saved}, env);
    EXPECT_EQ(result.status, 13) << result.out << result.err;
    EXPECT_EQ(result.out, "");
    const std::string written = ReadFileBytes(folder.File("changes.txt"));
    EXPECT_NE(written.find("AccountingInfoPrefs.BookCloseDate: 2026-09-30 -> 2026-10-31"), std::string::npos)
        << written;
    EXPECT_EQ(written.find("Invoice"), std::string::npos) << written;

    struct Refusal {
        std::vector<std::string> args;
        int status;
        const char* message;
    };
    TempDir other;
    FixtureRun stranger = DiffFixture("2026-12-01-080000", "3", "2026-09-30");
    stranger.companyID = "999";
    const std::string strangerPath = Str(WriteFixtureRun(other.Path(), stranger));
    TempDir csvFolder;
    FixtureRun csv;
    csv.format = "csv";
    csv.pages = {{"Invoice", "Id\n130\n", 1}};
    const std::string csvPath = Str(WriteFixtureRun(csvFolder.Path(), csv));
    for (const Refusal& refusal : std::vector<Refusal>{
             {{"diff", first}, 2, "give two backups: the older and the newer"},
             {{"diff", first, strangerPath}, 2, "the backups are of different companies"},
             {{"diff", first, csvPath}, 2, "only backups in JSON or XML can be compared"},
             {{"diff", first, Str(folder.Path()), "2027-01-01-000000"}, 2, "no backup with time stamp"},
             {{"diff", first, same, "--entity", "Invoices"}, 2, "unknown entity type 'Invoices'"},
         }) {
        result = RunCli(refusal.args, env);
        EXPECT_EQ(result.status, refusal.status) << refusal.message << result.err;
        EXPECT_NE(result.err.find(refusal.message), std::string::npos) << result.err;
    }

    // A damaged backup is refused in verify's words, unless forced.
    const std::string page = Str(folder.File("Fixture_Books-Invoice-2026-12-02-080000.json"));
    std::string bytes = ReadFileBytes(wxString::FromUTF8(page));
    bytes.replace(bytes.find("3.0"), 3, "7.0");
    WriteFileBytes(wxString::FromUTF8(page), bytes);
    result = RunCli({"diff", first, same}, env);
    EXPECT_EQ(result.status, 11) << result.out << result.err;
    EXPECT_NE(result.err.find("damaged: Fixture_Books-Manifest-2026-12-02-080000.json (\"Fixture Books\", 3 of 3 "
                              "files)\n  changed: Fixture_Books-Invoice-2026-12-02-080000.json (its SHA-256 differs)"),
              std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find("--force"), std::string::npos) << result.err;
    result = RunCli({"diff", first, same, "--force"}, env);
    EXPECT_EQ(result.status, 13) << result.out << result.err;
    EXPECT_NE(result.out.find(", damaged)"), std::string::npos) << result.out;
}

// Backups of the same company in two forms hold the same records, and so
// does the company now.
TEST_F(CliSandbox, DiffOfTwoBackupsAndOfABackupWithTheCompanyNow)
{
    TempDir out;
    std::string manifests[3];
    const std::vector<std::vector<std::string>> forms = {
        {"--format", "json"}, {"--format", "xml", "--raw"}, {"--format", "xml"}};
    for (size_t i = 0; i < forms.size(); ++i) {
        std::vector<std::string> args = {"backup", "--no-attachments", "--no-reports", "--output", Str(out.Path())};
        args.insert(args.end(), forms[i].begin(), forms[i].end());
        const RunResult backup = RunCli(WithPassword(args), Env());
        ASSERT_EQ(backup.status, 0) << backup.out << backup.err;
        std::smatch manifest;
        ASSERT_TRUE(std::regex_search(backup.out, manifest, std::regex("Manifest: (.*)\n")));
        manifests[i] = Str(out.Path()) + "/" + manifest[1].str();
    }
    RunResult result;
    for (const std::string& xml : {manifests[1], manifests[2]}) {
        result = RunCli({"diff", manifests[0], xml}, Env());
        EXPECT_EQ(result.status, 0) << result.out << result.err;
        EXPECT_NE(result.out.find("No differences in 37 entity types."), std::string::npos) << result.out;
    }

    result = RunCli(WithPassword({"diff", manifests[1], "--live", "--json"}), Env());
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_NE(result.out.find("\"newer\":{\"companyName\":\"" + std::string(kCompany) + "\",\"companyID\":\"" + kRealm +
                              "\""),
              std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("\"live\":true"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("\"changes\":[]"), std::string::npos) << result.out;
    // Nothing of the company now is left behind in the output folder.
    EXPECT_EQ(DataFiles(out.Path()).size(), 111u);
}

namespace {

// Runs tests/support/sandbox_books.py on the sandbox's default company;
// answers what it printed, or "failed: ..." .
std::string ChangeBooks(const Sandbox& sandbox, const std::string& step)
{
    const std::string command = "/usr/bin/python3 '" + std::string(QV_SOURCE_DIR) +
                                "/tests/support/sandbox_books.py' " + sandbox.BaseURL() + " " + kRealm + " " + step +
                                " 2>&1";
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return "failed: cannot start " + command;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        out.append(buffer, n);
    const int status = pclose(pipe);
    return status == 0 ? out : "failed: " + out;
}

} // namespace

// Empty when the changes of a --json document are the five of the test
// below and, besides them, only the balances that the deleted bill moves
// (its vendor's, its accounts'): the service keeps those from the postings.
std::string FiveAndTheirBalances(const std::string& json)
{
    archive::Value document;
    std::string error;
    if (!archive::FromJson(json, document, error) || !document.Find("changes"))
        return "no JSON document: " + error;
    std::set<std::string> kinds;
    for (const archive::Value& change : document.Find("changes")->items()) {
        const std::string entity = change.Find("entity")->text(), kind = change.Find("kind")->text();
        bool balancesOnly = kind == "changed" && (entity == "Vendor" || entity == "Account");
        for (const archive::Value& member : change.Find("members")->items()) {
            const std::string path = member.Find("path")->text();
            balancesOnly = balancesOnly && (path == "Balance" || path.rfind("CurrentBalance", 0) == 0);
        }
        if (!balancesOnly && !kinds.insert(entity + " " + kind).second)
            return "twice: " + entity + " " + kind;
    }
    const std::set<std::string> five = {"Invoice changed", "Bill deleted", "Customer added", "Item deactivated",
                                        "CompanyInfo changed"};
    return kinds == five ? std::string() : "other changes than the five";
}

// The accountant's case: back up with the books closed, reopen them, edit an
// invoice inside the closed period, delete a bill, add a customer,
// deactivate an item, change the company's address, close again, back up
// again. The comparison finds exactly those five, in text, in JSON and
// against the company now.
TEST(CliSandboxChanges, FiveChangesInTextJsonAndAgainstTheCompanyNow)
{
    REQUIRE_CLI();
    Sandbox sandbox({"--profile", "tiny"});
    ASSERT_TRUE(sandbox.Started());
    Profile profile;
    const RunResult authorised = AuthoriseThroughTerminal(sandbox, profile, kRealm);
    ASSERT_EQ(authorised.status, 0) << authorised.out << authorised.err;
    const auto env = profile.Env(sandbox.BaseURL());
    const std::string password = Str(profile.PasswordFile());
    TempDir out;
    auto backup = [&]() {
        const RunResult run = RunCli({"backup", "--format", "json", "--no-attachments", "--output", Str(out.Path()),
                                      "--password-file", password},
                                     env);
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        std::smatch manifest;
        EXPECT_TRUE(std::regex_search(run.out, manifest, std::regex("Manifest: (.*)\n"))) << run.out;
        return Str(out.Path()) + "/" + manifest[1].str();
    };

    ASSERT_EQ(ChangeBooks(sandbox, "close 2022-12-31"), "");
    const std::string before = backup();
    ASSERT_EQ(ChangeBooks(sandbox, "reopen"), "");
    const std::string changed = ChangeBooks(sandbox, "edits");
    ASSERT_EQ(changed.rfind("{", 0), 0u) << changed;
    ASSERT_EQ(ChangeBooks(sandbox, "close 2022-12-31"), "");
    std::smatch ids;
    ASSERT_TRUE(std::regex_search(changed, ids,
                                  std::regex("\"invoice\": \"(\\d+)\", \"bill\": \"(\\d+)\", \"customer\": \"(\\d+)\", "
                                             "\"item\": \"(\\d+)\", \"oldLine1\": \"([^\"]*)\"")))
        << changed;
    const std::string invoice = ids[1], bill = ids[2], customer = ids[3], item = ids[4], oldLine1 = ids[5];
    // Wait a second: the second run needs a time stamp of its own.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    const std::string after = backup();

    const RunResult text = RunCli({"diff", before, after}, env);
    EXPECT_EQ(text.status, 14) << text.out << text.err;
    const std::string& t = text.out;
    EXPECT_NE(t.find("Closing date: 2022-12-31\n"), std::string::npos) << t;
    EXPECT_NE(t.find("In the closed period (dated on or before 2022-12-31):\n  changed: Invoice " + invoice),
              std::string::npos)
        << t;
    EXPECT_NE(t.find("  Line[1].Description: "), std::string::npos) << t;
    EXPECT_NE(t.find(" -> Corrected after closing\n"), std::string::npos) << t;
    EXPECT_NE(t.find("\ndeleted: Bill " + bill), std::string::npos) << t;
    EXPECT_NE(t.find("\nadded: Customer " + customer + " \"Brill Ltd\"\n"), std::string::npos) << t;
    EXPECT_NE(t.find("\ndeactivated: Item " + item), std::string::npos) << t;
    EXPECT_NE(t.find("  Active: true -> false\n"), std::string::npos) << t;
    EXPECT_NE(t.find("\nchanged: CompanyInfo 1"), std::string::npos) << t;
    EXPECT_NE(t.find("  CompanyAddr.Line1: " + oldLine1 + " -> 9 Harbour Quay\n"), std::string::npos) << t;

    const RunResult json = RunCli({"diff", before, after, "--json"}, env);
    EXPECT_EQ(json.status, 14) << json.err;
    const std::string& j = json.out;
    auto count = [](const std::string& text, const std::string& pattern) {
        const std::regex expression(pattern);
        return std::distance(std::sregex_iterator(text.begin(), text.end(), expression), std::sregex_iterator());
    };
    EXPECT_EQ(FiveAndTheirBalances(j), "") << j;
    EXPECT_NE(j.find("{\"entity\":\"Invoice\",\"id\":\"" + invoice + "\",\"kind\":\"changed\",\"closedPeriod\":true,"),
              std::string::npos)
        << j;
    EXPECT_NE(j.find("{\"path\":\"Line[1].Description\",\"old\":"), std::string::npos) << j;
    EXPECT_NE(j.find("{\"entity\":\"Bill\",\"id\":\"" + bill + "\",\"kind\":\"deleted\",\"closedPeriod\":false,"),
              std::string::npos)
        << j;
    EXPECT_NE(j.find("{\"entity\":\"Customer\",\"id\":\"" + customer + "\",\"kind\":\"added\",\"closedPeriod\":false,"),
              std::string::npos)
        << j;
    EXPECT_NE(j.find("{\"entity\":\"Item\",\"id\":\"" + item + "\",\"kind\":\"deactivated\""), std::string::npos) << j;
    EXPECT_NE(j.find("{\"path\":\"CompanyAddr.Line1\",\"old\":\"" + oldLine1 + "\",\"new\":\"9 Harbour Quay\"}"),
              std::string::npos)
        << j;

    // The company now shows the same five against the first backup, and
    // nothing against the second.
    const RunResult live = RunCli({"diff", before, "--live", "--json", "--password-file", password}, env);
    EXPECT_EQ(live.status, 14) << live.out << live.err;
    EXPECT_EQ(FiveAndTheirBalances(live.out), "") << live.out;
    EXPECT_NE(live.out.find("\"kind\":\"deactivated\""), std::string::npos) << live.out;
    const RunResult none = RunCli({"diff", after, "--live", "--password-file", password}, env);
    EXPECT_EQ(none.status, 0) << none.out << none.err;
    // Only what is asked for is read from the company.
    sandbox.Control("/_control/requests?clear=1");
    const RunResult items =
        RunCli({"diff", before, "--live", "--entity", "Item", "--json", "--password-file", password}, env);
    EXPECT_EQ(items.status, 13) << items.out << items.err;
    EXPECT_EQ(count(items.out, "\"kind\":"), 1) << items.out;
    EXPECT_NE(items.out.find("\"summary\":[{\"entity\":\"Item\",\"added\":0,\"changed\":0,\"deactivated\":1,"
                             "\"deleted\":0}]"),
              std::string::npos)
        << items.out;
    EXPECT_NE(items.out.find("\"closingDate\":\"2022-12-31\""), std::string::npos) << items.out;
    const std::string asked = sandbox.Control("/_control/requests");
    EXPECT_NE(asked.find("select * from Item "), std::string::npos) << asked;
    EXPECT_NE(asked.find("select * from Preferences "), std::string::npos) << asked;
    EXPECT_EQ(asked.find("select * from Invoice "), std::string::npos) << asked;
}
