#include "ui/TransferWait.h"

#include <memory>
#include <thread>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/evtloop.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/stopwatch.h>
#include <wx/utils.h>

#include "ui/Resources.h"

namespace {

std::function<void(wxDialog*)> whileShown;

// The program's window on screen, if any (none before start-up shows it).
wxWindow* WaitingWindow()
{
    wxWindow* top = wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
    return top && top->IsShownOnScreen() ? top : nullptr;
}

class WaitBox : public wxDialog {
public:
    // `over` is the window that waits: the box belongs to it and opens over
    // it, not somewhere in the middle of the screen.
    WaitBox(wxWindow* over, std::atomic<bool>& cancelled)
        : wxDialog(over, wxID_ANY, "Quillvault", wxDefaultPosition, wxDefaultSize, wxCAPTION), cancelled(cancelled)
    {
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(new wxStaticText(this, wxID_ANY, "Waiting for QuickBooks Online..."), 0, wxALL, 15);
        cancel = new wxButton(this, wxID_CANCEL, "Cancel");
        sizer->Add(cancel, 0, wxALIGN_CENTRE | wxLEFT | wxRIGHT | wxBOTTOM, 15);
        SetSizerAndFit(sizer);
        SetIcon(ProgramIcon());
        if (over)
            CentreOnParent();
        else
            CentreOnScreen();
        cancel->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Cancel(); });
        Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { Cancel(); });
    }

private:
    void Cancel()
    {
        this->cancelled = true;
        cancel->SetLabel("Cancelling...");
        cancel->Disable();
    }

    std::atomic<bool>& cancelled;
    wxButton* cancel;
};

} // namespace

void TransferWait::Install()
{
    EasyCurl::SetThreadRunner(this);
}

void TransferWait::SetWhileShown(std::function<void(wxDialog*)> callback)
{
    whileShown = std::move(callback);
}

int TransferWait::Run(const std::function<int()>& perform)
{
    // A transfer started while the box serves events (none should) runs here.
    if (running)
        return perform();
    running = true;
    cancelled = false;

    std::atomic<bool> done{false};
    int result = 0;
    std::thread transfer([&] {
        result = perform();
        done = true;
    });

    // Events are served only if some loop is active; before the main loop
    // runs, a loop of our own serves them.
    std::unique_ptr<wxEventLoopBase> ownLoop;
    std::unique_ptr<wxEventLoopActivator> activator;
    if (!wxEventLoopBase::GetActive()) {
        ownLoop.reset(new wxGUIEventLoop);
        activator.reset(new wxEventLoopActivator(ownLoop.get()));
    }

    std::unique_ptr<wxWindowDisabler> disabler(new wxWindowDisabler);
    std::unique_ptr<WaitBox> box;
    wxStopWatch watch;
    while (!done) {
        if (!box && watch.Time() >= kShowAfterMs) {
            box.reset(new WaitBox(WaitingWindow(), cancelled));
            disabler.reset();
            disabler.reset(new wxWindowDisabler(box.get()));
            box->Show();
        }
        if (box && whileShown)
            whileShown(box.get());
        // Paints and the box's own input; no timers, so nothing else starts.
        wxEventLoopBase::GetActive()->YieldFor(wxEVT_CATEGORY_UI | wxEVT_CATEGORY_USER_INPUT);
        wxMilliSleep(20);
    }
    transfer.join();

    if (box) {
        box->Hide();
        box.reset();
    }
    disabler.reset();
    running = false;
    return result;
}

TransferWait& GuiTransferWait()
{
    static TransferWait wait;
    return wait;
}
