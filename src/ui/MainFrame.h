// The application's main window: the connected company, CONNECT/DISCONNECT,
// the output options and folder, BACKUP NOW, help and the Options menu.
#pragma once

#include <memory>

#include <wx/config.h>
#include <wx/frame.h>
#include <wx/progdlg.h>
#include <wx/thread.h>
#include <wx/timer.h>

#include "Common/ProfileLock.h"
#include "QBCommon/QBLockFile.h"
#include "QBCommon/QBOnline.h"
#include "backup/BackupListener.h"

class GuiUserInteraction;
class ShortenedField;
class StoredCompanyChoice;

// Window ids taken from the toolkit's id counter at program start, in this
// order, so that each group is a run of consecutive ids for the range handlers.
struct MainFrameIds {
    int deauthorise, extend;
    int connect, disconnect;
    int radioXML, radioJSON, radioCSV;
    int changeFolder, structuredXML, rawXML, structuredJSON, rawJSON, licence, checkUpdate;
    int systemAbout;
    int progressTimer, workerEvent, showMessage;
    int authCodeHelp; // help identifier of AuthCodeEntryDlg
    int aboutTimer;
    int openFolder;
    int attachments;
    int reports;
    int readOnly;
    int backups;
    int coreEntities;
    int incremental;
    int maxChain;
    static const MainFrameIds& Get();
};

class MainFrame : public wxFrame, public BackupListener {
public:
    MainFrame();
    ~MainFrame() override;
    bool TransferDataToWindow() override;

    // Part of start-up: the folder read from the settings.
    wxString savedFolder;

    bool PasswordCheck();
    void SaveLastPath();

    // BackupListener, called on the worker thread.
    void SetMessage(wxString text) override;
    bool IsCancelled() override;
    void QueueWorkerEvent(int value) override;
    void SetManifestPath(const wxString& path) override;
    void SetRunStatus(RunStatus status) override;
    void SetRunTimes(const RunTimings::Figures& figures) override;
    void SetFileCount(int saved, int expected) override;

    // Read by tests and dialogs.
    int GetHelpTopic() const { return helpTopic; }
    void SetHelpTopic(int topic) { helpTopic = topic; }
    bool IsConnected() const { return connected; }
    bool GetSaveAttachments() const { return saveAttachments; }
    bool GetSaveReports() const { return saveReports; }
    const wxString& GetOutputFolder() const { return outputFolder; }
    // The most incremental runs on top of one full backup.
    int GetMaxChain() const { return maxChain; }
    QBOnline& GetClient() { return client; }
    QBLockFile& GetLockFile() { return lockFile; }
    // Connects `other` to the stored company that `choice` names in the
    // credential file (its password checked already), at the endpoints of
    // this window's client and without any browser flow; false after saying
    // why. `other` keeps asking `choice`, which must outlive it.
    bool ConnectStoredCompany(QBOnline& other, StoredCompanyChoice& choice);
    wxProgressDialog* GetProgressDialog() const { return progressDialog; }
    bool IsExtendAllowed() const { return extendAllowed; }
    // Tests put the window into a connection state without a service.
    void SetConnectionStateForTests(bool isConnected, bool isExtendAllowed)
    {
        connected = isConnected;
        extendAllowed = isExtendAllowed;
        UpdateDefaultButton();
    }
    void SetCompanyForTests(const wxString& name, const wxString& id)
    {
        companyName = name;
        realmID = id;
        TransferDataToWindow();
    }
    // Return presses the next step: CONNECT, or once connected BACKUP NOW.
    void UpdateDefaultButton();

private:
    void CreateControls();
    void CreateMenus();
    void BindEvents();
    void ClearStatus();
    void ShowOutputFolder();
    // Gives the keyboard focus to the button once its state is up to date.
    void FocusButton(int id);
    void StartWorker();
    // The worker's latest message, and the progress box's text made of it.
    wxString WorkerMessage();
    wxString ProgressText();
    // The company and the output folder, as the progress box names them.
    wxString ProgressHeading() const;

    void OnShow(wxShowEvent& event);
    void TellFolderMissing(const wxString& missing);
    void OnClose(wxCloseEvent& event);
    // "A backup is running. Stop it and quit?"; on Yes the run is cancelled
    // and the program ends once it has stopped.
    bool AskStopAndQuit();
    // While a backup runs the window takes no input but its close box.
    void BlockInput(bool block);
    void OnFolder(wxCommandEvent& event);
    void OnOpenFolder(wxCommandEvent& event);
    void OnBackups(wxCommandEvent& event);
    void OnStructuredXML(wxCommandEvent& event);
    void OnRawXML(wxCommandEvent& event);
    void OnStructuredJSON(wxCommandEvent& event);
    void OnRawJSON(wxCommandEvent& event);
    // A check item of the menu that keeps a setting: `setting` follows it
    // and the configuration stores it under `key` at once.
    void BindSetting(int id, bool& setting, const char* key);
    // Asks for the most incremental runs on one full backup.
    void OnMaxChain(wxCommandEvent& event);
    void OnDeauthorise(wxCommandEvent& event);
    void OnReauthorise(wxCommandEvent& event);
    void OnAbout(wxCommandEvent& event);
    void OnHelpMain(wxCommandEvent& event);
    void OnHelpContext(wxCommandEvent& event);
    void OnLicence(wxCommandEvent& event);
    void OnCheckUpdate(wxCommandEvent& event);
    void OnQuit(wxCommandEvent& event);
    void OnBackup(wxCommandEvent& event);
    void OnConnect(wxCommandEvent& event);
    void OnDisconnect(wxCommandEvent& event);
    void OnChange(wxCommandEvent& event);
    void OnUpdateAccessMenu(wxUpdateUIEvent& event);
    void OnUpdateConnect(wxUpdateUIEvent& event);
    void OnUpdateBackup(wxUpdateUIEvent& event);
    void OnCharHook(wxKeyEvent& event);
    void OnProgressTimer(wxTimerEvent& event);
    // Cancel pressed in the progress box (its button, Escape or close box).
    void OnProgressCancel(wxEvent& event);
    void OnWorkerEvent(wxThreadEvent& event);
    void OnIdle(wxIdleEvent& event);
    void OnMessage(wxCommandEvent& event);

    // Members built first, in this order.
    QBLockFile lockFile;
    QBOnline client;
    // Held while a backup runs, so that no other run of this profile starts.
    ProfileLock profileLock;
    wxTimer progressTimer;
    wxCriticalSection messageLock;
    wxCriticalSection cancelLock;
    wxCriticalSection progressLock;
    wxString consumerKey;
    wxString consumerSecret;
    std::unique_ptr<GuiUserInteraction> interaction;

    wxString applicationName;
    wxString outputFolder;
    bool connected = false;
    bool saveXML = true;
    bool saveCSV = false;
    bool saveJSON = false;
    bool structuredXML = true;
    bool structuredJSON = true;
    bool saveAttachments = true;
    bool saveReports = true;
    // Only the original 32 entity types, for tools that expect exactly those files.
    bool coreEntitiesOnly = false;
    bool readOnlyBackups = false;
    // Only the changes since the newest complete backup, on a chain of at
    // most `maxChain` such runs.
    bool incrementalBackups = false;
    int maxChain = 30;
    bool extendAllowed = false;
    int helpTopic = 0;
    wxString companyName;
    wxString realmID;
    wxConfig* config = nullptr;
    ShortenedField* folderField = nullptr;
    ShortenedField* nameField = nullptr;
    ShortenedField* idField = nullptr;

    // The backup run.
    wxString message;
    // The last run's manifest, guarded by messageLock like the message.
    wxString manifestPath;
    RunStatus runStatus = RunStatus::Complete;
    bool cancelRequested = false;
    bool quitAfterRun = false;
    wxProgressDialog* progressDialog = nullptr;
    int lastPercent = 0;
    // Guarded by messageLock like the message.
    int filesSaved = 0;
    int filesExpected = 0;
};
