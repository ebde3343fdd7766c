// The main window: its controls, labels and menus, which commands are enabled
// in each connection state, DISCONNECT, and closing it.
#include <cstdlib>
#include <memory>

#include <gtest/gtest.h>
#include <wx/config.h>
#include <wx/button.h>
#include <wx/menu.h>
#include <wx/radiobut.h>
#include <wx/statbox.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>

#include "BuildSettings.h"
#include "app/MainApp.h"
#include "app/Platform.h"
#include "gui/GuiTestSupport.h"
#include "ui/MainFrame.h"

namespace {

template <class T> T* Find(wxWindow* frame, int id)
{
    wxWindow* window = frame->FindWindow(id);
    EXPECT_NE(window, nullptr) << "no window with id " << id;
    return wxDynamicCast(window, T);
}

std::vector<wxString> StaticBoxLabels(wxWindow* window)
{
    std::vector<wxString> labels;
    for (wxWindow* child : window->GetChildren()) {
        if (auto* box = wxDynamicCast(child, wxStaticBox))
            labels.push_back(box->GetLabel());
        for (const wxString& label : StaticBoxLabels(child))
            labels.push_back(label);
    }
    return labels;
}

std::vector<wxTextCtrl*> TextFields(wxWindow* window)
{
    std::vector<wxTextCtrl*> fields;
    for (wxWindow* child : window->GetChildren()) {
        if (auto* text = wxDynamicCast(child, wxTextCtrl))
            fields.push_back(text);
        for (wxTextCtrl* text : TextFields(child))
            fields.push_back(text);
    }
    return fields;
}

} // namespace

TEST(ShellWindow, ControlsCarryTheirLabelsAndLayout)
{
    TestMainFrame frame;
    const MainFrameIds& ids = MainFrameIds::Get();

    EXPECT_EQ(frame->GetTitle(), "Quillvault");
    // The task bar and the window switcher show the icon large (GTK passes on
    // nothing of 256 pixels or more): not the 48-pixel one scaled up.
    for (int size : {32, 48, 128})
        EXPECT_TRUE(frame->GetIcons().GetIcon(size, wxIconBundle::FALLBACK_NONE).IsOk()) << size;
    EXPECT_EQ(frame->GetName(), "frame");
    EXPECT_FALSE(frame->HasFlag(wxRESIZE_BORDER));
    EXPECT_FALSE(frame->HasFlag(wxMAXIMIZE_BOX));
    EXPECT_GE(frame->GetSize().x, 500);
    ASSERT_NE(frame->GetStatusBar(), nullptr);
    EXPECT_EQ(frame->GetStatusBar()->GetFieldsCount(), 1);
    EXPECT_EQ(frame->GetStatusBar()->GetName(), "statusBar");
    EXPECT_TRUE(frame->GetScreenRect().Contains(frame->GetStatusBar()->GetScreenRect()));

    const struct {
        int id;
        const char* label;
    } buttons[] = {{ids.connect, "CONNECT TO\n&QUICKBOOKS"},
                   {ids.disconnect, "&DISCONNECT"},
                   {wxID_OK, "BACKUP &NOW"},
                   {wxID_CANCEL, "E&XIT"}};
    for (const auto& b : buttons) {
        auto* button = Find<wxButton>(frame.get(), b.id);
        ASSERT_NE(button, nullptr) << b.label;
        EXPECT_EQ(button->GetLabel(), b.label);
        EXPECT_EQ(button->GetFont().GetWeight(), wxFONTWEIGHT_BOLD) << b.label;
        EXPECT_GE(button->GetSize().x, 85) << b.label;
    }
    EXPECT_EQ(frame->GetDefaultItem(), frame->FindWindow(ids.connect));

    const struct {
        int id;
        const char* label;
        bool selected;
    } radios[] = {{ids.radioXML, "QuickBooks X&ML Files   ", true},
                  {ids.radioJSON, "QuickBooks &JSON Files", false},
                  {ids.radioCSV, "&Spreadsheet CSV Files", false}};
    for (const auto& r : radios) {
        auto* radio = Find<wxRadioButton>(frame.get(), r.id);
        ASSERT_NE(radio, nullptr) << r.label;
        EXPECT_EQ(radio->GetLabel(), r.label);
        EXPECT_EQ(radio->GetValue(), r.selected) << r.label;
    }

    EXPECT_EQ(StaticBoxLabels(frame.get()), (std::vector<wxString>{"Connected Company:", "Backup Options:"}));
    // The company's name and ID, then the output folder.
    const std::vector<wxTextCtrl*> fields = TextFields(frame.get());
    ASSERT_EQ(fields.size(), 3u);
    for (wxTextCtrl* field : fields)
        EXPECT_FALSE(field->IsEditable());

    SaveScreenshot(frame.get(), "main-window");
}

TEST(ShellWindow, MenusHoldTheirEntriesWithHelpStrings)
{
    TestMainFrame frame;
    const MainFrameIds& ids = MainFrameIds::Get();
    wxMenuBar* bar = frame->GetMenuBar();
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(bar->GetMenuCount(), 2u);
    EXPECT_EQ(bar->GetMenuLabel(0), "&Options");
    EXPECT_EQ(bar->GetMenuLabel(1), "&Help");

    const int separator = wxID_SEPARATOR;
    const struct {
        int id;
        const char* label;
        wxItemKind kind;
        const char* help;
    } entries[2][18] = {
        {{ids.changeFolder, "&Change Output Folder", wxITEM_NORMAL,
          "Select the folder where downloaded files will be saved."},
         {ids.backups, "&Backups in the Output Folder...", wxITEM_NORMAL,
          "List, check and compare the backups in the output folder."},
         {separator, "", wxITEM_SEPARATOR, ""},
         {ids.structuredXML, "&Structured XML Files", wxITEM_RADIO,
          "Save structured XML files with added tabs and line-breaks."},
         {ids.rawXML, "&Raw QuickBooks XML", wxITEM_RADIO,
          "Save raw XML as it comes from QuickBooks, without added tabs or line-breaks."},
         {separator, "", wxITEM_SEPARATOR, ""},
         {ids.structuredJSON, "Structured &JSON Files", wxITEM_RADIO,
          "Save structured JSON files with added tabs and line-breaks."},
         {ids.rawJSON, "Ra&w QuickBooks JSON", wxITEM_RADIO,
          "Save raw JSON as it comes from QuickBooks, without added tabs or line-breaks."},
         {separator, "", wxITEM_SEPARATOR, ""},
         {ids.attachments, "Back Up &Attachment Files", wxITEM_CHECK,
          "Save the files attached to the company's records into a folder of each backup."},
         {ids.reports, "Back Up Re&ports", wxITEM_CHECK,
          "Save the company's reports as of the day of each backup: trial balance, balance sheet, profit and loss, "
          "general ledger, aged receivables and payables."},
         {ids.readOnly, "Make Finished Backups Read-&Only", wxITEM_CHECK,
          "Take the write permission from each finished backup's files, so that nothing changes them."},
         {ids.coreEntities, "Only the &Original 32 Record Types", wxITEM_CHECK,
          "Back up only the 32 record types of earlier versions, without the newer ones."},
         {ids.incremental, "Back Up Only Changes Since the &Last Backup", wxITEM_CHECK,
          "Fetch only the records changed, created or deleted since the newest complete backup in the output folder; "
          "a full backup is made when none can be built on."},
         {ids.maxChain, "Longest C&hain of Incremental Backups...", wxITEM_NORMAL,
          "Set how many incremental backups may build on one full backup; the backup after them is a full one."},
         {separator, "", wxITEM_SEPARATOR, ""},
         {ids.deauthorise, "&De-authorise QuickBooks Access", wxITEM_NORMAL,
          "Cancel Quillvault Authorisation to access this Company."},
         {ids.extend, "&Extend QuickBooks Access", wxITEM_NORMAL,
          "Extend Quillvault Authorisation to access this Company for another 180 days."}},
        {{wxID_HELP, "&View Help\tCtrl+F1", wxITEM_NORMAL, "Open help file"},
         {separator, "", wxITEM_SEPARATOR, ""},
         {ids.licence, "&Licence", wxITEM_NORMAL, "View software licence information"},
         {ids.checkUpdate, "&Check for Updates...", wxITEM_NORMAL, "Check online for program updates"},
         {separator, "", wxITEM_SEPARATOR, ""},
         {wxID_ABOUT, "&About Quillvault...", wxITEM_NORMAL, nullptr}},
    };
    const size_t counts[2] = {18, 6};

    for (size_t m = 0; m < 2; ++m) {
        const wxMenuItemList& items = bar->GetMenu(m)->GetMenuItems();
        ASSERT_EQ(items.size(), counts[m]);
        size_t i = 0;
        for (wxMenuItem* item : items) {
            const auto& expected = entries[m][i++];
            SCOPED_TRACE(expected.label);
            EXPECT_EQ(item->GetKind(), expected.kind);
            if (expected.kind == wxITEM_SEPARATOR)
                continue;
            EXPECT_EQ(item->GetId(), expected.id);
            EXPECT_EQ(item->GetItemLabel(), expected.label);
            if (expected.help) {
                EXPECT_EQ(item->GetHelp(), expected.help);
            }
        }
    }
    // Highlighting an entry shows its help string in the status bar; About has none.
    const struct {
        int id;
        const char* status;
    } highlights[] = {{ids.licence, "View software licence information"}, {wxID_ABOUT, ""}};
    for (const auto& h : highlights) {
        frame->SetStatusText("before");
        wxMenuEvent highlight(wxEVT_MENU_HIGHLIGHT, h.id);
        frame->GetEventHandler()->ProcessEvent(highlight);
        EXPECT_EQ(frame->GetStatusBar()->GetStatusText(), h.status);
    }

    // The first entry of each radio group is checked at start.
    EXPECT_TRUE(bar->IsChecked(ids.structuredXML));
    EXPECT_TRUE(bar->IsChecked(ids.structuredJSON));
    // Reports and attachments are backed up unless unchecked, the others are
    // off at first, and each choice is remembered as soon as it is made.
    EXPECT_TRUE(frame->GetSaveReports());
    EXPECT_TRUE(frame->GetSaveAttachments());
    const struct {
        int id;
        const char* key;
        bool initially;
    } settings[] = {{ids.attachments, "INIT/ATTACHMENTS", true},
                    {ids.reports, "INIT/REPORTS", true},
                    {ids.readOnly, "INIT/READ_ONLY", false},
                    {ids.coreEntities, "INIT/CORE_ENTITIES", false},
                    {ids.incremental, "INIT/INCREMENTAL", false}};
    for (const auto& setting : settings) {
        SCOPED_TRACE(setting.key);
        EXPECT_EQ(bar->IsChecked(setting.id), setting.initially);
        wxCommandEvent change(wxEVT_MENU, setting.id);
        change.SetInt(setting.initially ? 0 : 1);
        frame->GetEventHandler()->ProcessEvent(change);
        // A store of its own reads the file as the window left it.
        std::unique_ptr<wxConfig> store(NewSettingsStore("Quillvault", "Tessaly Software"));
        bool remembered = setting.initially;
        EXPECT_TRUE(store->Read(setting.key, &remembered));
        EXPECT_EQ(remembered, !setting.initially);
    }
    EXPECT_FALSE(frame->GetSaveReports());
    EXPECT_FALSE(frame->GetSaveAttachments());
    std::unique_ptr<wxConfig> store(NewSettingsStore("Quillvault", "Tessaly Software"));
    for (const auto& setting : settings)
        store->DeleteEntry(setting.key);
    store->Flush();
}

TEST(ShellWindow, EachAltLetterOfTheWindowLeadsToOnePlace)
{
    // A letter shared by a menu and a button opens the menu, or only moves
    // the focus between the two: the button's key then never presses it.
    TestMainFrame frame;
    MnemonicLetters letters;
    wxMenuBar* bar = frame->GetMenuBar();
    for (size_t m = 0; m < bar->GetMenuCount(); ++m)
        AddMnemonic(bar->GetMenuLabel(m), letters);
    ControlMnemonics(frame.get(), letters);
    size_t found = 0;
    for (const auto& entry : letters)
        found += entry.second.size();
    EXPECT_GE(found, 4u) << "the menus' and the folder buttons' letters were not found";
    EXPECT_EQ(SharedMnemonics(letters), "");
}

TEST(ShellWindow, EveryMenuHelpStringFitsTheStatusBarWhole)
{
    // Extend's help string depends on the protocol of the connection.
    const struct {
        const char* protocol;
        bool connected;
    } states[] = {{"oauth1", false}, {"oauth2", true}};
    for (const auto& state : states) {
        SCOPED_TRACE(state.protocol);
        setenv(QV_AUTH_PROTOCOL_VARIABLE, state.protocol, 1);
        TestMainFrame frame;
        unsetenv(QV_AUTH_PROTOCOL_VARIABLE);
        frame->SetConnectionStateForTests(state.connected, false);
        frame->UpdateWindowUI(wxUPDATE_UI_RECURSE);
        PumpEvents();
        wxStatusBar* status = frame->GetStatusBar();
        const wxMenuBar* bar = frame->GetMenuBar();
        for (size_t m = 0; m < bar->GetMenuCount(); ++m) {
            for (const wxMenuItem* item : bar->GetMenu(m)->GetMenuItems()) {
                // About keeps the toolkit's stock help string, which the window never shows.
                if (item->GetHelp().empty() || item->GetId() == wxID_ABOUT)
                    continue;
                SCOPED_TRACE(item->GetHelp());
                // The bar only learns whether text fits when it paints it: a
                // text too long for any window first shows that it does.
                status->SetStatusText(wxString('x', 400));
                ASSERT_TRUE(WaitUntil([status] { return status->GetField(0).IsEllipsized(); }, 5));
                wxMenuEvent highlight(wxEVT_MENU_HIGHLIGHT, item->GetId());
                frame->GetEventHandler()->ProcessEvent(highlight);
                EXPECT_EQ(status->GetStatusText(), item->GetHelp());
                EXPECT_TRUE(WaitUntil([status] { return !status->GetField(0).IsEllipsized(); }, 2))
                    << "cut short in a status bar " << status->GetSize().x << " pixels wide";
            }
        }
    }
}

TEST(ShellWindow, CommandsAreEnabledByConnectionState)
{
    const MainFrameIds& ids = MainFrameIds::Get();
    // An OAuth 2.0 access can be renewed at any time; an OAuth 1.0a one only
    // from day 152.
    const struct {
        const char* state;
        const char* protocol;
        bool connected, extendAllowed;
        bool connect, disconnect, backup, deauthorise, extend;
    } table[] = {
        {"not connected", "oauth1", false, false, true, false, false, false, false},
        {"connected, younger than 152 days", "oauth1", true, false, false, true, true, true, false},
        {"connected, 152 to 179 days", "oauth1", true, true, false, true, true, true, true},
        {"extension without a connection", "oauth1", false, true, true, false, false, false, false},
        {"OAuth 2.0, not connected", "oauth2", false, false, true, false, false, false, false},
        {"OAuth 2.0, connected", "oauth2", true, false, false, true, true, true, true},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.state);
        setenv(QV_AUTH_PROTOCOL_VARIABLE, row.protocol, 1);
        TestMainFrame frame;
        unsetenv(QV_AUTH_PROTOCOL_VARIABLE);
        frame->SetConnectionStateForTests(row.connected, row.extendAllowed);
        frame->UpdateWindowUI(wxUPDATE_UI_RECURSE);
        EXPECT_EQ(frame->FindWindow(ids.connect)->IsEnabled(), row.connect);
        EXPECT_EQ(frame->FindWindow(ids.disconnect)->IsEnabled(), row.disconnect);
        EXPECT_EQ(frame->FindWindow(wxID_OK)->IsEnabled(), row.backup);
        EXPECT_EQ(frame->GetMenuBar()->IsEnabled(ids.deauthorise), row.deauthorise);
        EXPECT_EQ(frame->GetMenuBar()->IsEnabled(ids.extend), row.extend);
        // Never touched by the connection state.
        EXPECT_TRUE(frame->FindWindow(wxID_CANCEL)->IsEnabled());
        EXPECT_TRUE(frame->GetMenuBar()->IsEnabled(ids.changeFolder));
    }
}

TEST(ShellWindow, DisconnectEmptiesTheCompanyAndReturnsToNotConnected)
{
    TestMainFrame frame;
    frame->SetConnectionStateForTests(true, true);
    std::vector<wxTextCtrl*> fields = TextFields(frame.get());
    ASSERT_EQ(fields.size(), 3u);
    fields[0]->ChangeValue("Sample Company");
    fields[1]->ChangeValue("9130355377271234");

    SendCommand(frame.get(), MainFrameIds::Get().disconnect, wxEVT_BUTTON);

    EXPECT_FALSE(frame->IsConnected());
    EXPECT_FALSE(frame->IsExtendAllowed());
    EXPECT_EQ(fields[0]->GetValue(), "");
    EXPECT_EQ(fields[1]->GetValue(), "");
    frame->UpdateWindowUI(wxUPDATE_UI_RECURSE);
    EXPECT_TRUE(frame->FindWindow(MainFrameIds::Get().connect)->IsEnabled());
}

TEST(ShellWindow, CloseBoxAndExitBothEndTheApplication)
{
    const struct {
        const char* how;
        bool exitButton;
        bool helpOpen;
    } ways[] = {{"close box", false, false}, {"EXIT", true, false}, {"close box with help open", false, true}};
    for (const auto& way : ways) {
        SCOPED_TRACE(way.how);
        TestMainFrame frame;
        MainFrame* window = frame.get();
        if (way.helpOpen) {
            ASSERT_TRUE(wxGetApp().helpController->DisplayContents());
        }
        wxTheApp->CallAfter([window, &way] {
            if (way.exitButton)
                SendCommand(window, wxID_CANCEL, wxEVT_BUTTON);
            else
                window->Close();
        });
        MainLoopWatchdog watchdog;
        // Returns once the last window is gone and the main loop has ended.
        wxGetApp().OnRun();
        const bool gone = !wxTopLevelWindows.Find(window);
        EXPECT_TRUE(gone);
        if (gone)
            frame.Release();
    }
}
