// A newcomer's first hour with the program, through its real windows and
// against the local sandbox service: first start, a new password, the first
// authorisation in the browser, a backup in each of the three forms,
// reconnecting through the company chooser, extending and cancelling the
// authorisation, the update check, the output folder, help and EXIT.
#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <simdjson.h>
#include <wx/button.h>
#include <wx/dir.h>
#include <wx/evtloop.h>
#include <wx/filename.h>
#include <wx/html/helpfrm.h>
#include <wx/log.h>
#include <wx/menu.h>
#include <wx/radiobut.h>
#include <wx/regex.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/toplevel.h>
#include <wx/utils.h>
#include <wx/xml/xml.h>

#include "BuildSettings.h"
#include "QBCommon/Endpoints.h"
#include "QBCommon/OAuth2Record.h"
#include "QBCommon/QBLockFile.h"
#include "app/HelpBook.h"
#include "app/MainApp.h"
#include "app/MyLogGui.h"
#include "gui/ConsentBrowser.h"
#include "gui/DialogDriver.h"
#include "gui/GuiTestSupport.h"
#include "support/Sandbox.h"
#include "support/TempDir.h"
#include "ui/AboutDialog.h"
#include "ui/AuthCodeEntryDlg.h"
#include "ui/MainFrame.h"
#include "ui/NewPassDlg.h"
#include "ui/PasswordDlg.h"

namespace {

// The entity types of a backup, in the order the service is asked for them;
// the first comes from the company information, the others from queries.
const char* const kEntities[32] = {"CompanyInfo",   "Customer",     "Vendor",          "Employee",      "Invoice",
                                   "Purchase",      "Bill",         "BillPayment",     "CreditMemo",    "Deposit",
                                   "Estimate",      "JournalEntry", "Payment",         "PurchaseOrder", "RefundReceipt",
                                   "SalesReceipt",  "TimeActivity", "Transfer",        "VendorCredit",  "Account",
                                   "Budget",        "Class",        "CompanyCurrency", "Department",    "Item",
                                   "PaymentMethod", "TaxAgency",    "TaxCode",         "TaxRate",       "Term",
                                   "Preferences",   "Attachable"};

const char* const kCompanyUTF8 = "Harbourview Bakery & Caf\xC3\xA9";
const char* const kRealm = "123146096291789";
const char* const kPassword = "Bakery-Books-2026";
const int kPageSize = 1000;
// The sandbox's default company: the tiny profile, with invoices enough for two pages.
const int kInvoices = 1001;

wxString Company()
{
    return wxString::FromUTF8(kCompanyUTF8);
}

wxArrayString Names(std::initializer_list<wxString> names)
{
    wxArrayString list;
    for (const wxString& name : names)
        list.push_back(name);
    return list;
}

// Records what the program logs; everything is still passed on to the
// program's own log display, so that the user's boxes appear as they would.
class LogRecorder : public wxLog {
public:
    std::vector<LogEntry> entries;

    bool Has(wxLogLevel level, const wxString& text) const
    {
        return std::any_of(entries.begin(), entries.end(),
                           [&](const LogEntry& e) { return e.level == level && e.text == text; });
    }
    wxString Dump() const
    {
        wxString text;
        for (const LogEntry& e : entries)
            text += wxString::Format("[%lu] %s\n", static_cast<unsigned long>(e.level), e.text);
        return text;
    }

protected:
    void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo&) override
    {
        entries.push_back({level, msg});
    }
};

// Calls `tick` from the event loop at a steady rate.
class PollTimer : public wxTimer {
public:
    explicit PollTimer(std::function<void()> tick) : tick(std::move(tick)) {}
    void Notify() override { tick(); }

private:
    std::function<void()> tick;
};

// Runs an event loop, as the program's main loop would, until `done` holds;
// gives up after `seconds` so that a hang becomes a failure. `done` is never
// asked from inside a yield, so it may take screenshots.
bool RunUntil(const std::function<bool()>& done, int seconds)
{
    if (done())
        return true;
    wxGUIEventLoop loop;
    bool reached = false;
    bool asking = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    PollTimer poll([&] {
        if (asking || !loop.IsRunning() || loop.IsYielding())
            return;
        asking = true;
        reached = done();
        asking = false;
        if (reached || std::chrono::steady_clock::now() > deadline)
            loop.Exit();
    });
    poll.Start(20);
    loop.Run();
    poll.Stop();
    return reached;
}

std::string UrlEncode(const std::string& text)
{
    std::string encoded;
    for (unsigned char c : text) {
        if (isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~')
            encoded += static_cast<char>(c);
        else
            encoded += wxString::Format("%%%02X", c).ToStdString();
    }
    return encoded;
}

// The file's lines as CSV records: quoted fields may hold commas, doubled
// quotes and line breaks.
std::vector<std::vector<std::string>> ParseCSV(const std::string& text)
{
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> row;
    std::string field;
    bool quoted = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            row.push_back(field);
            field.clear();
        } else if (c == '\n') {
            row.push_back(field);
            field.clear();
            rows.push_back(row);
            row.clear();
        } else if (c != '\r') {
            field += c;
        }
    }
    if (!field.empty() || !row.empty()) {
        row.push_back(field);
        rows.push_back(row);
    }
    return rows;
}

// How many lines the CSV conversion writes for `value`: scalars mark the row
// being built as pending, each array element starts a row of its own, and an
// object's members are walked scalars first, then objects, then arrays.
int FlattenedRows(simdjson::dom::element value, bool& pending)
{
    using simdjson::dom::element_type;
    switch (value.type()) {
    case element_type::ARRAY: {
        int rows = 0;
        const simdjson::dom::array items = value.get_array().value();
        for (simdjson::dom::element item : items) {
            pending = true;
            rows += FlattenedRows(item, pending);
            if (pending)
                ++rows;
            pending = false;
        }
        return rows;
    }
    case element_type::OBJECT: {
        int rows = 0;
        for (int pass = 0; pass < 3; ++pass) {
            const simdjson::dom::object members = value.get_object().value();
            for (simdjson::dom::key_value_pair member : members) {
                const element_type type = member.value.type();
                const int kind = type == element_type::ARRAY ? 2 : type == element_type::OBJECT ? 1 : 0;
                if (kind == pass)
                    rows += FlattenedRows(member.value, pending);
            }
        }
        return rows;
    }
    default:
        pending = true;
        return 0;
    }
}

// What the service holds of one entity type, inactive records of name lists
// included, as a backup asks for them.
struct EntityData {
    std::vector<std::string> ids;
    std::vector<int> csvRows; // per page
    // The counts say how many pages there are: a last full page has no empty one after it.
    int Pages() const { return std::max(1, (static_cast<int>(ids.size()) + kPageSize - 1) / kPageSize); }
};

wxArrayString FilesIn(const wxString& folder)
{
    wxArrayString paths;
    wxDir::GetAllFiles(folder, &paths, wxEmptyString, wxDIR_FILES);
    wxArrayString names;
    for (const wxString& path : paths)
        names.push_back(wxFileName(path).GetFullName());
    names.Sort();
    return names;
}

} // namespace

class Acceptance : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The steps of the scenario, in order.
    void FirstStart();
    void ConnectWithNewAuthorisation();
    void Backup(int radioId, const wxString& extension, const wxString& shot);
    void Disconnect(const wxString& shot);
    void ConnectThroughChooser(bool extensionOffered, const wxString& shot);
    void AgeTheAuthorisation(int days);
    void ExpireTheAccessToken();
    void Extend();
    void Deauthorise();
    void ConnectAfterDeauthorisation();
    void CheckForUpdates();
    void ChangeOutputFolder();
    void HelpAndAbout();
    void Exit();

    // Sets an environment variable for this test only.
    void SetEnvironment(const char* name, const wxString& value);
    // Runs `action` from the event loop, as a click by the user would be.
    void Do(std::function<void()> action);
    void Click(int id);
    void Menu(int id);
    void SelectForm(int radioId);
    bool ButtonEnabled(int id);
    bool MenuEnabled(int id);
    wxString Status() const;
    wxString Field(const wxString& label) const;
    void Shot(wxWindow* window, const wxString& name);
    // The codes dialog step: the browser's address is followed on the
    // consent page and the codes typed in as a user pastes them.
    // `reason`: why a new consent is asked for, said before the notice.
    void ExpectAuthorisationFlow(const wxString& shot, const wxString& reason = wxString());
    // With a loopback redirect the browser finishes on its own: it runs
    // beside the program and is joined once the connection is made.
    void FinishBrowser();
    bool OAuth2() const { return ProtocolSetting() == AuthProtocol::OAuth2; }
    bool Loopback() const { return OAuth2() && LoopbackRedirectSetting(); }
    void ExpectPasswordPrompt(const wxString& shot);
    void CheckBackupFiles(const wxArrayString& files, const wxString& extension);
    void CheckPageContent(const wxString& path, const wxString& extension, const std::string& entity, int page);

    const MainFrameIds& ids = MainFrameIds::Get();
    TempDir profile;
    ConsentBrowser browser;
    std::unique_ptr<Sandbox> sandbox;
    std::map<std::string, EntityData> expected;
    std::vector<std::pair<wxString, std::unique_ptr<wxString>>> savedEnvironment;
    std::unique_ptr<DialogDriver> dialogs;
    MyLogGui* logDisplay = nullptr;
    wxLog* previousLog = nullptr;
    wxLogChain* logChain = nullptr;
    LogRecorder* log = nullptr;
    std::unique_ptr<TestMainFrame> window;
    MainFrame* frame = nullptr;
    int screenshotNumber = 0;
    std::set<wxString> stampsSeen;
    std::thread loopbackBrowser;
    std::string loopbackError;
};

void Acceptance::SetUp()
{
    // The desktop configuration the toolkit's link opener reads may already
    // be cached from the test profile; the fresh one gets it too.
    wxString dataHome, configHome;
    wxGetEnv("XDG_DATA_HOME", &dataHome);
    wxGetEnv("XDG_CONFIG_HOME", &configHome);
    if (!dataHome.empty() && !configHome.empty())
        browser.RegisterIn(dataHome, configHome);
    browser.RegisterIn(profile.File("data"), profile.File("config"));

    sandbox = std::make_unique<Sandbox>(
        std::vector<std::string>{"--profile", "tiny", "--size", "Invoice=" + std::to_string(kInvoices)});
    ASSERT_TRUE(sandbox->Started()) << "the sandbox did not start";

    // A profile of its own: no credential file, no settings, no output yet.
    const std::pair<const char*, wxString> environment[] = {
        {"HOME", profile.Path()},
        {"XDG_DATA_HOME", profile.File("data")},
        {"XDG_CONFIG_HOME", profile.File("config")},
        {QV_SERVICE_URL_VARIABLE, wxString(sandbox->BaseURL())},
        {"BROWSER", browser.Command()},
    };
    for (const auto& variable : environment)
        SetEnvironment(variable.first, variable.second);

    // What the service holds, read through its control interface.
    for (int e = 1; e < 32; ++e) {
        const std::string entity = kEntities[e];
        const std::string body = sandbox->Control("/_control/records?entity=" + entity);
        simdjson::dom::parser parser;
        simdjson::dom::element document;
        ASSERT_EQ(parser.parse(body).get(document), simdjson::SUCCESS) << entity << ": " << body.substr(0, 200);
        std::vector<simdjson::dom::element> all;
        simdjson::dom::array records;
        ASSERT_EQ(document["records"].get_array().get(records), simdjson::SUCCESS) << entity;
        for (simdjson::dom::element record : records)
            all.push_back(record);
        EntityData data;
        for (simdjson::dom::element record : all)
            data.ids.emplace_back(record["Id"].get_string().value());
        for (int page = 0; page < data.Pages(); ++page) {
            const size_t first = static_cast<size_t>(page) * kPageSize;
            const size_t last = std::min(all.size(), first + kPageSize);
            // An empty page still holds the response's time.
            int rows = first < last ? 0 : 1;
            for (size_t i = first; i < last; ++i) {
                bool pending = true;
                rows += FlattenedRows(all[i], pending);
                if (pending)
                    ++rows;
            }
            data.csvRows.push_back(rows);
        }
        expected[entity] = data;
    }
    ASSERT_EQ(expected["Invoice"].ids.size(), static_cast<size_t>(kInvoices));

    // The program's own log display, with a recorder beside it.
    logDisplay = new MyLogGui;
    previousLog = wxLog::SetActiveTarget(logDisplay);
    log = new LogRecorder;
    logChain = new wxLogChain(log);

    dialogs = std::make_unique<DialogDriver>();
}

void Acceptance::TearDown()
{
    if (loopbackBrowser.joinable())
        loopbackBrowser.join();
    if (frame && frame->GetProgressDialog()) {
        // A run that did not end must not outlive its window.
        ClickButton(frame->GetProgressDialog(), wxID_CANCEL);
        RunUntil([this] { return frame->GetProgressDialog() == nullptr; }, 60);
    }
    if (wxTheApp->GetTopWindow() == frame)
        wxTheApp->SetTopWindow(nullptr);
    if (wxGetApp().helpController)
        wxGetApp().helpController->SetParentWindow(nullptr);
    window.reset();
    frame = nullptr;
    if (dialogs) {
        wxLog::FlushActive();
        EXPECT_TRUE(dialogs->Done()) << "dialogs that never came: " << dialogs->Remaining().utf8_str().data();
    }
    dialogs.reset();
    if (logChain) {
        delete logChain; // deletes the recorder too
        wxLog::SetActiveTarget(previousLog);
        delete logDisplay;
    }
    sandbox.reset();
    for (const auto& variable : savedEnvironment) {
        if (variable.second)
            wxSetEnv(variable.first, *variable.second);
        else
            wxUnsetEnv(variable.first);
    }
    ReloadAppSettings();
}

void Acceptance::SetEnvironment(const char* name, const wxString& value)
{
    wxString old;
    savedEnvironment.emplace_back(name, wxGetEnv(name, &old) ? std::make_unique<wxString>(old) : nullptr);
    wxSetEnv(name, value);
}

void Acceptance::Do(std::function<void()> action)
{
    auto finished = std::make_shared<bool>(false);
    wxTheApp->CallAfter([action, finished] {
        action();
        *finished = true;
    });
    ASSERT_TRUE(RunUntil([finished] { return *finished; }, 300)) << "the command did not finish";
    PumpEvents();
}

void Acceptance::Click(int id)
{
    ASSERT_TRUE(ButtonEnabled(id)) << "button " << id << " is disabled";
    Do([this, id] { ClickButton(frame, id); });
}

void Acceptance::Menu(int id)
{
    ASSERT_TRUE(MenuEnabled(id)) << "menu entry " << id << " is disabled";
    Do([this, id] { SendCommand(frame, id); });
}

void Acceptance::SelectForm(int radioId)
{
    auto* radio = wxDynamicCast(frame->FindWindow(radioId), wxRadioButton);
    ASSERT_NE(radio, nullptr);
    radio->SetValue(true);
    // What the toolkit sends when the user clicks it.
    wxCommandEvent click(wxEVT_RADIOBUTTON, radioId);
    click.SetEventObject(radio);
    click.SetInt(1);
    radio->GetEventHandler()->ProcessEvent(click);
}

bool Acceptance::ButtonEnabled(int id)
{
    frame->UpdateWindowUI(wxUPDATE_UI_RECURSE);
    wxWindow* button = frame->FindWindow(id);
    return button && button->IsEnabled();
}

bool Acceptance::MenuEnabled(int id)
{
    wxMenu* menu = nullptr;
    wxMenuItem* item = frame->GetMenuBar()->FindItem(id, &menu);
    if (!item)
        return false;
    // As when the user opens the menu.
    menu->UpdateUI(frame);
    return item->IsEnabled();
}

wxString Acceptance::Status() const
{
    return frame->GetStatusBar()->GetStatusText(0);
}

wxString Acceptance::Field(const wxString& label) const
{
    // The read-only field that follows its label.
    bool labelSeen = false;
    std::function<wxTextCtrl*(wxWindow*)> find = [&](wxWindow* parent) -> wxTextCtrl* {
        for (wxWindow* child : parent->GetChildren()) {
            if (auto* text = wxDynamicCast(child, wxStaticText))
                labelSeen = labelSeen || text->GetLabel() == label;
            else if (auto* field = wxDynamicCast(child, wxTextCtrl); field && labelSeen)
                return field;
            if (wxTextCtrl* inner = find(child))
                return inner;
        }
        return nullptr;
    };
    wxTextCtrl* field = find(frame);
    EXPECT_NE(field, nullptr) << "no field labelled " << label.utf8_str().data();
    return field ? field->GetValue() : wxString();
}

void Acceptance::Shot(wxWindow* window, const wxString& name)
{
    SaveScreenshot(window, wxString::Format("acceptance-%02d-%s", ++screenshotNumber, name));
}

void Acceptance::ExpectPasswordPrompt(const wxString& shot)
{
    dialogs->Dialog<PasswordDlg>(
        "Enter Quillvault Password",
        [](PasswordDlg* dialog) {
            EXPECT_TRUE(dialog->GetMaskedCtrl()->IsShown());
            dialog->GetMaskedCtrl()->SetValue(kPassword);
        },
        wxString::Format("acceptance-%02d-%s", ++screenshotNumber, shot));
}

void Acceptance::ExpectAuthorisationFlow(const wxString& shot, const wxString& reason)
{
    const wxString after = Loopback() ? "After you have Authorised access, the browser hands the authorisation back "
                                        "to Quillvault\nby itself: there is nothing to copy.\n\n"
                                      : "After you have Authorised access, you will receive an acess code to copy "
                                        "from\nthe browser into Quillvault.\n\n";
    const wxString notice = "Quillvault is about to open a web browser window to connect with QuickBooks Online.\n\n"
                            "When you log into QuickBooks in the browser, you will be asked to Authorise Quillvault\n"
                            "to access your account.\n" +
                            after + "Please click OK to proceed.";
    dialogs->MessageBox("Initiating Browser Connection", reason + notice, wxID_OK);

    const size_t openedBefore = browser.Opened().size();
    // The build's protocol of new authorisations decides the consent page.
    const std::string consentPage =
        sandbox->BaseURL() +
        (ProtocolSetting() == AuthProtocol::OAuth1 ? "/Connect/Begin?oauth_token=" : "/connect/oauth2?");
    if (Loopback()) {
        // The program waits for its listener while the user consents in
        // the browser; nothing is typed.
        loopbackError = "the browser never finished";
        loopbackBrowser = std::thread([this, openedBefore, consentPage] {
            const std::string url = browser.WaitForOpened(openedBefore, 60);
            if (url.compare(0, consentPage.size(), consentPage) != 0) {
                loopbackError = "the browser was not opened on the consent page: \"" + url + "\"";
                return;
            }
            std::string error;
            loopbackError = ConsentBrowser::AuthoriseToLoopback(url, kCompanyUTF8, kRealm, error) ? "" : error;
        });
        return;
    }
    dialogs->Dialog<AuthCodeEntryDlg>(
        "Enter QuickBooks Authorisation Codes",
        [this, openedBefore, consentPage](AuthCodeEntryDlg* dialog) {
            // The browser was started before the dialog appeared.
            const std::string url = browser.WaitForOpened(openedBefore, 30);
            ASSERT_EQ(url.compare(0, consentPage.size(), consentPage), 0)
                << "the browser was not opened on the consent page: \"" << url << "\"";
            AuthorisationCodes codes;
            std::string error;
            ASSERT_TRUE(ConsentBrowser::Authorise(url, kCompanyUTF8, kRealm, codes, error)) << error;
            EXPECT_EQ(codes.companyId, kRealm);
            // Pasted from the page with the blanks a selection picks up.
            dialog->GetCompanyIdCtrl()->SetValue(" " + wxString::FromUTF8(codes.companyId) + "\t");
            dialog->GetAuthorisationCodeCtrl()->SetValue(wxString::FromUTF8(codes.authorisationCode) + " ");
        },
        wxString::Format("acceptance-%02d-%s", ++screenshotNumber, shot));
}

void Acceptance::FinishBrowser()
{
    if (!loopbackBrowser.joinable())
        return;
    loopbackBrowser.join();
    EXPECT_EQ(loopbackError, "");
}

void Acceptance::FirstStart()
{
    window = std::make_unique<TestMainFrame>();
    frame = window->get();
    // As start-up leaves it: the only window, owning the help windows.
    wxTheApp->SetTopWindow(frame);
    wxGetApp().helpController->SetParentWindow(frame);

    EXPECT_EQ(frame->GetTitle(), "Quillvault");
    EXPECT_EQ(Status(), "");
    EXPECT_EQ(Field("Company Name :"), "");
    EXPECT_EQ(Field("QuickBooks ID :"), "");
    EXPECT_TRUE(ButtonEnabled(ids.connect));
    EXPECT_FALSE(ButtonEnabled(ids.disconnect));
    EXPECT_FALSE(ButtonEnabled(wxID_OK));
    EXPECT_FALSE(MenuEnabled(ids.deauthorise));
    EXPECT_FALSE(MenuEnabled(ids.extend));
    auto* xml = wxDynamicCast(frame->FindWindow(ids.radioXML), wxRadioButton);
    ASSERT_NE(xml, nullptr);
    EXPECT_TRUE(xml->GetValue());
    EXPECT_EQ(frame->GetOutputFolder(), profile.File("Quillvault"));
    EXPECT_TRUE(wxFileName::DirExists(frame->GetOutputFolder()));
    EXPECT_FALSE(wxFileName::FileExists(frame->GetLockFile().GetFilePath()));
    Shot(frame, "first-start");
}

void Acceptance::ConnectWithNewAuthorisation()
{
    dialogs->Dialog<NewPassDlg>(
        "New Quillvault Password",
        [](NewPassDlg* dialog) {
            dialog->GetPasswordCtrl()->SetValue(kPassword);
            dialog->GetConfirmationCtrl()->SetValue(kPassword);
        },
        wxString::Format("acceptance-%02d-%s", ++screenshotNumber, "new-password"));
    // No company stored yet: no chooser, straight to the browser.
    ExpectAuthorisationFlow("authorisation-codes");

    Click(ids.connect);
    FinishBrowser();

    ASSERT_TRUE(dialogs->Done()) << "still expected: " << dialogs->Remaining().utf8_str().data();
    EXPECT_TRUE(frame->IsConnected()) << log->Dump().utf8_str().data();
    EXPECT_EQ(Status(), "Connected.");
    EXPECT_EQ(Field("Company Name :"), Company());
    EXPECT_EQ(Field("QuickBooks ID :"), kRealm);
    EXPECT_FALSE(ButtonEnabled(ids.connect));
    EXPECT_TRUE(ButtonEnabled(ids.disconnect));
    EXPECT_TRUE(ButtonEnabled(wxID_OK));
    EXPECT_TRUE(MenuEnabled(ids.deauthorise));
    // OAuth 2.0 renews at any time; OAuth 1.0a only near the end of its 180 days.
    EXPECT_EQ(MenuEnabled(ids.extend), ProtocolSetting() == AuthProtocol::OAuth2);
    EXPECT_EQ(frame->GetLockFile().GetNames(), Names({Company()}));
    EXPECT_TRUE(wxFileName::FileExists(frame->GetLockFile().GetFilePath()));
    Shot(frame, "connected");
}

void Acceptance::Backup(int radioId, const wxString& extension, const wxString& shot)
{
    SelectForm(radioId);
    ASSERT_TRUE(ButtonEnabled(wxID_OK));
    const wxArrayString before = FilesIn(frame->GetOutputFolder());

    // One file per entity type and page: 37, and the second invoice page.
    const int files = 38;
    // The result first (the backup files, then the report and the attachment
    // files when the run saves them: every one of them), then the run's manifest and the
    // folder; OK (the box's Cancel id) closes it without opening the folder.
    const wxString folder = frame->GetOutputFolder();
    const wxString company = Company();
    dialogs->MessageBoxWhere(
        "",
        [files, folder, company](const wxString& text) {
            wxRegEx result("^Downloaded " + wxString::Format("%i of %i", files, files) +
                           " backup files\\.(\nSaved ([0-9]+) of ([0-9]+) report files\\.)?"
                           "(\nSaved ([0-9]+) of ([0-9]+) attachment files\\.)?"
                           "\n\nManifest:\n.*-Manifest-[0-9]{4}-[0-9]{2}-[0-9]{2}-[0-9]{6}\\.json"
                           "\n\nSaved in:\n");
            if (!result.Matches(text) || result.GetMatch(text, 2) != result.GetMatch(text, 3) ||
                result.GetMatch(text, 5) != result.GetMatch(text, 6))
                return false;
            return text.EndsWith("Saved in:\n" + folder) && text.Contains("\n" + company + "-Manifest-");
        },
        "the result, the attachments, the manifest and the folder", wxID_CANCEL);

    bool started = false;
    bool dialogSeen = false;
    bool photographed = false;
    wxString title, text;
    wxTheApp->CallAfter([&] {
        ClickButton(frame, wxID_OK);
        started = true;
        if (wxProgressDialog* progress = frame->GetProgressDialog()) {
            dialogSeen = true;
            title = progress->GetTitle();
            // Only the window's close box still answers, to ask before it stops the run.
            EXPECT_FALSE(frame->FindWindow(wxID_OK)->IsEnabled()) << "the progress dialog leaves the window usable";
            EXPECT_FALSE(frame->GetMenuBar()->IsEnabledTop(0)) << "the progress dialog leaves the menus usable";
        }
    });
    const bool ended = RunUntil(
        [&] {
            wxProgressDialog* progress = frame->GetProgressDialog();
            if (started && progress && !photographed && progress->GetValue() >= 30) {
                // The next request is held back, so that the dialog stays
                // up while it is photographed.
                sandbox->Control("/_control/inject?kind=slow&count=1&ms=4000");
                text = progress->GetMessage();
                Shot(progress, shot);
                photographed = true;
            }
            return started && !progress && dialogs->Done();
        },
        300);
    sandbox->Control("/_control/inject?kind=clear");
    ASSERT_TRUE(ended) << "the run did not end with its result; still expected: "
                       << dialogs->Remaining().utf8_str().data() << "\n"
                       << log->Dump().utf8_str().data();
    EXPECT_TRUE(dialogSeen) << "no progress dialog";
    EXPECT_EQ(title, "Backup Progress");
    EXPECT_TRUE(photographed) << "the run ended before its progress could be seen";
    if (photographed) {
        EXPECT_TRUE(text.StartsWith("Downloading, please wait or press [Cancel]\n")) << text.utf8_str().data();
        // It names the company, the folder and the file being fetched.
        EXPECT_TRUE(text.Contains("\nCompany: ")) << text.utf8_str().data();
        EXPECT_TRUE(text.Contains("\nInto: ")) << text.utf8_str().data();
        EXPECT_TRUE(text.Contains("...   file ")) << text.utf8_str().data();
    }
    EXPECT_TRUE(frame->IsEnabled());
    EXPECT_FALSE(wxIsBusy());
    EXPECT_EQ(Status(), "");

    wxArrayString added;
    for (const wxString& name : FilesIn(frame->GetOutputFolder()))
        if (before.Index(name) == wxNOT_FOUND && !name.Contains("-Manifest-") && !name.Contains("-Attachments-") &&
            !name.Contains("-Report-"))
            added.push_back(name);
    CheckBackupFiles(added, extension);
}

void Acceptance::CheckBackupFiles(const wxArrayString& files, const wxString& extension)
{
    // Every name carries the run's one time stamp.
    const wxString prefix = Company() + "-";
    const wxString info = prefix + "CompanyInfo";
    wxString stamp;
    for (const wxString& name : files)
        if (name.StartsWith(info + "-") && name.EndsWith("." + extension))
            stamp = name.Mid(info.length(), name.length() - info.length() - extension.length() - 1);
    ASSERT_FALSE(stamp.empty()) << "no company information file among " << wxJoin(files, ' ').utf8_str().data();
    ASSERT_TRUE(wxRegEx("^-[0-9]{4}-[0-9]{2}-[0-9]{2}-[0-9]{6}$").Matches(stamp)) << stamp.utf8_str().data();
    EXPECT_TRUE(stampsSeen.insert(stamp).second) << "two runs with one time stamp";

    std::set<wxString> wanted;
    wanted.insert(prefix + "CompanyInfo" + stamp + "." + extension);
    for (int e = 1; e < 32; ++e)
        for (int page = 1; page <= expected[kEntities[e]].Pages(); ++page)
            wanted.insert(wxString::Format("%s%s%s-%i.%s", prefix, kEntities[e], stamp, page, extension));
    // The newer types after them, one page each in this company.
    for (const char* added :
         {"CustomerType", "RecurringTransaction", "TaxPayment", "CreditCardPayment", "ExchangeRate"})
        wanted.insert(wxString::Format("%s%s%s-1.%s", prefix, added, stamp, extension));
    const std::set<wxString> written(files.begin(), files.end());
    EXPECT_EQ(written, wanted);
    EXPECT_EQ(written.size(), 38u);

    const wxString folder = frame->GetOutputFolder() + "/";
    CheckPageContent(folder + prefix + "CompanyInfo" + stamp + "." + extension, extension, "CompanyInfo", 0);
    for (int e = 1; e < 32; ++e)
        for (int page = 1; page <= expected[kEntities[e]].Pages(); ++page)
            CheckPageContent(folder + wxString::Format("%s%s%s-%i.%s", prefix, kEntities[e], stamp, page, extension),
                             extension, kEntities[e], page);
}

void Acceptance::CheckPageContent(const wxString& path, const wxString& extension, const std::string& entity, int page)
{
    SCOPED_TRACE(std::string(wxFileName(path).GetFullName().utf8_str()));
    ASSERT_TRUE(wxFileName::FileExists(path));
    std::vector<std::string> wantedIds;
    if (page > 0) {
        const EntityData& data = expected[entity];
        const size_t first = static_cast<size_t>(page - 1) * kPageSize;
        for (size_t i = first; i < std::min(data.ids.size(), first + kPageSize); ++i)
            wantedIds.push_back(data.ids[i]);
    }
    std::vector<std::string> ids;
    std::string companyName;

    if (extension == "xml") {
        wxXmlDocument document;
        ASSERT_TRUE(document.Load(path, "UTF-8"));
        // Written structured: nested elements on lines of their own, indented.
        EXPECT_NE(ReadFileBytes(path).find("\n  <"), std::string::npos) << "not indented";
        ASSERT_EQ(document.GetRoot()->GetName(), "IntuitResponse");
        for (wxXmlNode* part = document.GetRoot()->GetChildren(); part; part = part->GetNext()) {
            if (page == 0 && part->GetName() == "CompanyInfo") {
                for (wxXmlNode* field = part->GetChildren(); field; field = field->GetNext())
                    if (field->GetName() == "CompanyName")
                        companyName = field->GetNodeContent().utf8_str();
            }
            if (page > 0 && part->GetName() == "QueryResponse") {
                for (wxXmlNode* record = part->GetChildren(); record; record = record->GetNext()) {
                    if (record->GetType() != wxXML_ELEMENT_NODE)
                        continue;
                    EXPECT_EQ(record->GetName(), entity);
                    for (wxXmlNode* field = record->GetChildren(); field; field = field->GetNext())
                        if (field->GetName() == "Id")
                            ids.emplace_back(field->GetNodeContent().utf8_str());
                }
            }
        }
    } else if (extension == "json") {
        simdjson::dom::parser parser;
        simdjson::dom::element document;
        ASSERT_EQ(parser.load(std::string(path.utf8_str())).get(document), simdjson::SUCCESS);
        if (page == 0) {
            std::string_view name;
            EXPECT_EQ(document["CompanyInfo"]["CompanyName"].get_string().get(name), simdjson::SUCCESS);
            companyName = std::string(name);
        } else {
            simdjson::dom::element response;
            ASSERT_EQ(document["QueryResponse"].get(response), simdjson::SUCCESS);
            simdjson::dom::array records;
            if (response[entity].get_array().get(records) == simdjson::SUCCESS)
                for (simdjson::dom::element record : records)
                    ids.emplace_back(record["Id"].get_string().value());
        }
        // Written structured: one member per line, indented.
        EXPECT_NE(ReadFileBytes(path).find("\n   \""), std::string::npos) << "not indented";
    } else {
        const auto rows = ParseCSV(ReadFileBytes(path));
        ASSERT_FALSE(rows.empty());
        const std::vector<std::string>& header = rows[0];
        for (size_t i = 1; i < rows.size(); ++i)
            ASSERT_EQ(rows[i].size(), header.size()) << "line " << i + 1 << " has another width than the header";
        EXPECT_EQ(header[0], "time");
        const auto column = [&](const std::string& name) {
            return std::find(header.begin(), header.end(), name) - header.begin();
        };
        if (page == 0) {
            const size_t at = column("CompanyInfo/CompanyName");
            ASSERT_LT(at, header.size());
            ASSERT_GE(rows.size(), 2u);
            companyName = rows[1][at];
        } else {
            EXPECT_EQ(static_cast<int>(rows.size()) - 1, expected[entity].csvRows[page - 1]) << "lines";
            const size_t at = column("QueryResponse/" + entity + "[]/Id");
            if (!wantedIds.empty()) {
                ASSERT_LT(at, header.size()) << "no Id column";
            }
            for (size_t i = 1; at < header.size() && i < rows.size(); ++i)
                if (ids.empty() || ids.back() != rows[i][at])
                    ids.push_back(rows[i][at]);
        }
    }

    if (page == 0)
        EXPECT_EQ(companyName, kCompanyUTF8);
    else
        EXPECT_EQ(ids, wantedIds);
}

void Acceptance::Disconnect(const wxString& shot)
{
    Click(ids.disconnect);
    EXPECT_FALSE(frame->IsConnected());
    EXPECT_EQ(Field("Company Name :"), "");
    EXPECT_EQ(Field("QuickBooks ID :"), "");
    EXPECT_TRUE(ButtonEnabled(ids.connect));
    EXPECT_FALSE(ButtonEnabled(wxID_OK));
    if (!shot.empty())
        Shot(frame, shot);
}

void Acceptance::ConnectThroughChooser(bool extensionOffered, const wxString& shot)
{
    ExpectPasswordPrompt("password");
    wxArrayString listed;
    dialogs->Choice("Select QuickBooks Company", Company(),
                    wxString::Format("acceptance-%02d-%s", ++screenshotNumber, "company-chooser"), &listed);
    if (extensionOffered)
        dialogs->MessageBox("Option to Extend Authorisation",
                            "Warning: Quillvault authorisation to access the accounts of this company will soon "
                            "expire.\nDo you want to automatically renew for another 180 days?\n",
                            wxID_NO);

    Click(ids.connect);

    ASSERT_TRUE(dialogs->Done()) << "still expected: " << dialogs->Remaining().utf8_str().data();
    EXPECT_EQ(listed, Names({Company(), "--NEW--"}));
    if (extensionOffered) {
        const DialogDriver::Seen& offer = dialogs->History().back();
        EXPECT_EQ(offer.yesLabel, "YES NOW");
        EXPECT_EQ(offer.noLabel, "LATER");
    }
    EXPECT_TRUE(frame->IsConnected()) << log->Dump().utf8_str().data();
    EXPECT_EQ(Status(), "Connected.");
    EXPECT_EQ(Field("Company Name :"), Company());
    EXPECT_EQ(Field("QuickBooks ID :"), kRealm);
    // An OAuth 2.0 access renews at any time.
    EXPECT_EQ(MenuEnabled(ids.extend), extensionOffered || OAuth2());
    Shot(frame, shot);
}

void Acceptance::AgeTheAuthorisation(int days)
{
    // The stored record and the service's tokens both grow older, as if the
    // authorisation had been given `days` ago.
    QBLockFile& file = frame->GetLockFile();
    wxString companyId;
    std::string token, secret;
    wxDateTime date;
    ASSERT_TRUE(file.LoadAuthentication(Company(), companyId, token, secret, date));
    wxString name = Company();
    ASSERT_TRUE(file.SaveAuthentication(name, companyId, token, secret, wxDateTime::Now() - wxDateSpan::Days(days)));
    std::fill(token.begin(), token.end(), ' ');
    std::fill(secret.begin(), secret.end(), ' ');
    ASSERT_NE(sandbox->Control("/_control/age-tokens?days=" + std::to_string(days)), "");
}

void Acceptance::ExpireTheAccessToken()
{
    // An hour later: the access token the program holds is refused from now on.
    ASSERT_NE(sandbox->Control("/_control/expire-access"), "");
}

void Acceptance::Extend()
{
    if (OAuth2()) {
        const wxString renewed = "Access to " + Company() + " is renewed until ";
        dialogs->MessageBoxWhere(
            "", [renewed](const wxString& text) { return text.StartsWith(renewed); }, "access renewed until", wxID_OK);
    }
    Menu(ids.extend);
    EXPECT_TRUE(RunUntil([this] { return dialogs->Done(); }, 30))
        << "still expected: " << dialogs->Remaining().utf8_str().data();
    EXPECT_EQ(Status(), "Done.");
    EXPECT_TRUE(log->Has(wxLOG_Status, "Extending Access for " + Company()));
    EXPECT_TRUE(frame->IsConnected());
    if (OAuth2()) {
        // The refresh token was renewed: access ends 100 days from now.
        OAuth2Record record;
        ASSERT_EQ(frame->GetLockFile().LoadOAuth2Authentication(Company(), record), QBLockFile::RecordKind::OAuth2);
        EXPECT_EQ(record.companyId, kRealm);
        const wxTimeSpan left = record.refreshExpires - wxDateTime::Now();
        EXPECT_GE(left.GetDays(), 99);
        EXPECT_LE(left.GetDays(), 100);
        EXPECT_EQ(frame->GetLockFile().GetNames(), Names({Company()}));
        Shot(frame, "extended");
        return;
    }
    EXPECT_EQ(frame->GetClient().GetAuthorisationAge(), 0);

    // The renewed authorisation is stored under the same name, dated today.
    wxString companyId;
    std::string token, secret;
    wxDateTime date;
    ASSERT_TRUE(frame->GetLockFile().LoadAuthentication(Company(), companyId, token, secret, date));
    EXPECT_EQ(AuthorisationAgeDays(date), 0);
    EXPECT_EQ(companyId, kRealm);
    EXPECT_EQ(frame->GetLockFile().GetNames(), Names({Company()}));
    std::fill(token.begin(), token.end(), ' ');
    std::fill(secret.begin(), secret.end(), ' ');
    Shot(frame, "extended");
}

void Acceptance::Deauthorise()
{
    sandbox->Control("/_control/requests?clear=1");
    // Asked first, since only a new consent undoes it.
    dialogs->MessageBox("De-authorise QuickBooks Access",
                        "Cancel Quillvault's access to " + Company() + "? Backups of it will need a new authorisation.",
                        wxID_YES);
    // And afterwards says what happened and what comes next.
    const wxString told = "Quillvault's access to " + Company() +
                          " is cancelled. To back it up again, connect and authorise Quillvault anew.";
    dialogs->MessageBoxWhere(
        "Quillvault Information",
        [told](const wxString& text) {
            wxString joined = text;
            joined.Replace("\n", " ");
            return joined == told;
        },
        "what De-authorise did", wxID_OK);
    Menu(ids.deauthorise);
    RunUntil([this] { return dialogs->Done(); }, 10);
    ASSERT_TRUE(dialogs->Done()) << "still expected: " << dialogs->Remaining().utf8_str().data();
    EXPECT_EQ(Status(), "Done.");
    EXPECT_TRUE(log->Has(wxLOG_Status, "De-Authorising Access To " + Company()));
    EXPECT_FALSE(frame->IsConnected());
    EXPECT_EQ(Field("Company Name :"), "");
    EXPECT_EQ(Field("QuickBooks ID :"), "");
    EXPECT_TRUE(ButtonEnabled(ids.connect));
    EXPECT_FALSE(MenuEnabled(ids.deauthorise));
    EXPECT_NE(sandbox->Control("/_control/requests")
                  .find(OAuth2() ? "/v2/oauth2/tokens/revoke" : "/api/v1/connection/disconnect"),
              std::string::npos);
    // The company keeps its record.
    EXPECT_EQ(frame->GetLockFile().GetNames(), Names({Company()}));
    Shot(frame, "deauthorised");
}

void Acceptance::ConnectAfterDeauthorisation()
{
    sandbox->Control("/_control/requests?clear=1");
    ExpectPasswordPrompt("password-again");
    wxArrayString listed;
    dialogs->Choice("Select QuickBooks Company", Company(), wxString(), &listed);
    // The service refuses the cancelled tokens: a new authorisation follows.
    ExpectAuthorisationFlow("authorisation-codes-again",
                            "QuickBooks Online no longer accepts the stored authorisation of \"" + Company() +
                                "\" (it was cancelled or has expired), so a new one is needed.\n\n");

    Click(ids.connect);
    FinishBrowser();

    ASSERT_TRUE(dialogs->Done()) << "still expected: " << dialogs->Remaining().utf8_str().data();
    EXPECT_TRUE(log->Has(wxLOG_Status, "Authentication failed - need to re-Authorise!"))
        << log->Dump().utf8_str().data();
    EXPECT_TRUE(frame->IsConnected());
    EXPECT_EQ(Status(), "Connected.");
    EXPECT_EQ(Field("Company Name :"), Company());
    EXPECT_EQ(Field("QuickBooks ID :"), kRealm);
    // The new authorisation replaced the company's record.
    EXPECT_EQ(frame->GetLockFile().GetNames(), Names({Company()}));

    // The stored tokens were refused once, the new ones accepted.
    const std::string info = std::string("/v3/company/") + kRealm + "/companyinfo/" + kRealm;
    simdjson::dom::parser parser;
    simdjson::dom::element requests;
    ASSERT_EQ(parser.parse(sandbox->Control("/_control/requests")).get(requests), simdjson::SUCCESS);
    std::vector<int64_t> statuses;
    simdjson::dom::array entries;
    ASSERT_EQ(requests.get_array().get(entries), simdjson::SUCCESS);
    for (simdjson::dom::element request : entries) {
        std::string_view path;
        int64_t status = 0;
        if (request["path"].get_string().get(path) == simdjson::SUCCESS && path == info &&
            request["status"].get_int64().get(status) == simdjson::SUCCESS)
            statuses.push_back(status);
    }
    EXPECT_EQ(statuses, (std::vector<int64_t>{401, 200}));
}

void Acceptance::CheckForUpdates()
{
    const size_t opened = browser.Opened().size();
    ASSERT_NE(sandbox->Control("/_control/versions?text=" + UrlEncode("Ledgerline Payroll,3.2\r\nQuillvault,1.2\r\n")),
              "");
    dialogs->MessageBox(
        "Update Available",
        "A newer version of Quillvault (1.2) is available.\n\nDo you want to go online to download it?\n", wxID_NO);
    Menu(ids.checkUpdate);
    EXPECT_TRUE(dialogs->Done()) << "still expected: " << dialogs->Remaining().utf8_str().data();
    EXPECT_EQ(browser.Opened().size(), opened) << "No opened the product page";

    ASSERT_NE(sandbox->Control("/_control/versions?text=" + UrlEncode("Ledgerline Payroll,3.2\r\nQuillvault,1.1\r\n")),
              "");
    dialogs->MessageBox("Quillvault Information", "Quillvault is up to date.", wxID_OK);
    Menu(ids.checkUpdate);
    EXPECT_TRUE(RunUntil([this] { return dialogs->Done(); }, 30))
        << "still expected: " << dialogs->Remaining().utf8_str().data();
}

void Acceptance::ChangeOutputFolder()
{
    const wxString chosen = profile.File("Backups elsewhere");
    ASSERT_TRUE(wxFileName::Mkdir(chosen));
    const wxString previous = frame->GetOutputFolder();
    wxString startedAt;
    dialogs->Folder(chosen, &startedAt);
    Menu(ids.changeFolder);
    EXPECT_TRUE(dialogs->Done()) << "still expected: " << dialogs->Remaining().utf8_str().data();
    EXPECT_EQ(startedAt, previous);
    EXPECT_EQ(frame->GetOutputFolder(), chosen);
    EXPECT_EQ(Status(), "Set Output Folder: " + chosen);
    EXPECT_EQ(ReadLastPath(), chosen);
    Shot(frame, "output-folder-changed");
}

void Acceptance::HelpAndAbout()
{
    Menu(wxID_HELP);
    auto* help = dynamic_cast<HelpBook*>(wxGetApp().helpController);
    ASSERT_NE(help, nullptr);
    wxHtmlHelpFrame* helpFrame = help->GetFrame();
    EXPECT_NE(helpFrame, nullptr) << "no help window";
    if (helpFrame) {
        EXPECT_TRUE(helpFrame->IsShown());
        Shot(helpFrame, "help");
        // The user closes it.
        Do([helpFrame] { helpFrame->Close(); });
        EXPECT_EQ(help->GetFrame(), nullptr);
    }

    dialogs->Dialog<AboutDialog>(
        "About Quillvault...", [](AboutDialog* about) { EXPECT_TRUE(about->GetOKButton()->IsShown()); },
        wxString::Format("acceptance-%02d-%s", ++screenshotNumber, "about-box"));
    Menu(wxID_ABOUT);
    EXPECT_TRUE(dialogs->Done()) << "still expected: " << dialogs->Remaining().utf8_str().data();
}

void Acceptance::Exit()
{
    wxTheApp->SetTopWindow(nullptr);
    wxWeakRef<wxWindow> alive(frame);
    Click(wxID_CANCEL);
    EXPECT_FALSE(alive) << "EXIT left the main window open";
    if (!alive) {
        window->Release();
        frame = nullptr;
    }
}

TEST_F(Acceptance, NewcomersFirstHourThroughTheRealWindows)
{
    ASSERT_NO_FATAL_FAILURE(FirstStart());
    ASSERT_NO_FATAL_FAILURE(ConnectWithNewAuthorisation());

    Backup(ids.radioXML, "xml", "progress-xml");
    Backup(ids.radioJSON, "json", "progress-json");
    Backup(ids.radioCSV, "csv", "progress-csv");
    ASSERT_FALSE(HasFatalFailure());

    ASSERT_NO_FATAL_FAILURE(Disconnect("disconnected"));
    ASSERT_NO_FATAL_FAILURE(ConnectThroughChooser(false, "reconnected"));

    if (OAuth2()) {
        // An hour later the access token has run out: connecting renews it
        // without asking anything.
        ASSERT_NO_FATAL_FAILURE(ExpireTheAccessToken());
        ASSERT_NO_FATAL_FAILURE(Disconnect(wxString()));
        ASSERT_NO_FATAL_FAILURE(ConnectThroughChooser(false, "reconnected-after-expiry"));
    } else {
        ASSERT_NO_FATAL_FAILURE(AgeTheAuthorisation(160));
        ASSERT_NO_FATAL_FAILURE(Disconnect(wxString()));
        ASSERT_NO_FATAL_FAILURE(ConnectThroughChooser(true, "extension-offered"));
    }
    ASSERT_NO_FATAL_FAILURE(Extend());

    ASSERT_NO_FATAL_FAILURE(Deauthorise());
    ASSERT_NO_FATAL_FAILURE(ConnectAfterDeauthorisation());

    ASSERT_NO_FATAL_FAILURE(CheckForUpdates());
    ASSERT_NO_FATAL_FAILURE(ChangeOutputFolder());
    ASSERT_NO_FATAL_FAILURE(HelpAndAbout());
    ASSERT_NO_FATAL_FAILURE(Exit());
}

// The OAuth 2.0 loopback redirect: the browser hands the authorisation back
// by itself, an expired access token is renewed without a word, and a revoked
// one leads to a new consent in the browser.
TEST_F(Acceptance, LoopbackRedirectAuthoriseBackUpAndReconnect)
{
    SetEnvironment(QV_AUTH_PROTOCOL_VARIABLE, "oauth2");
    SetEnvironment(QV_OAUTH2_REDIRECT_VARIABLE, "loopback");
    ASSERT_NO_FATAL_FAILURE(FirstStart());
    ASSERT_NO_FATAL_FAILURE(ConnectWithNewAuthorisation());
    Backup(ids.radioJSON, "json", "loopback-progress-json");
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_NO_FATAL_FAILURE(ExpireTheAccessToken());
    ASSERT_NO_FATAL_FAILURE(Disconnect(wxString()));
    ASSERT_NO_FATAL_FAILURE(ConnectThroughChooser(false, "loopback-reconnected"));
    ASSERT_NO_FATAL_FAILURE(Deauthorise());
    ASSERT_NO_FATAL_FAILURE(ConnectAfterDeauthorisation());
    ASSERT_NO_FATAL_FAILURE(Exit());
}

// OAuth 1.0a as it always was: the codes copied from the page, the offer to
// renew for another 180 days near the end of the authorisation.
TEST_F(Acceptance, OAuth1AuthoriseBackUpAndExtend)
{
    SetEnvironment(QV_AUTH_PROTOCOL_VARIABLE, "oauth1");
    ASSERT_NO_FATAL_FAILURE(FirstStart());
    ASSERT_NO_FATAL_FAILURE(ConnectWithNewAuthorisation());
    Backup(ids.radioXML, "xml", "oauth1-progress-xml");
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_NO_FATAL_FAILURE(AgeTheAuthorisation(160));
    ASSERT_NO_FATAL_FAILURE(Disconnect(wxString()));
    ASSERT_NO_FATAL_FAILURE(ConnectThroughChooser(true, "oauth1-extension-offered"));
    ASSERT_NO_FATAL_FAILURE(Extend());
    ASSERT_NO_FATAL_FAILURE(Exit());
}
