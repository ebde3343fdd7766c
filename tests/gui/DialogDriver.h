// Answers the modal dialogs of a scenario in the order the scenario expects
// them, and fails the test on any other.
//
// Message boxes are native under GTK and never run the toolkit's event loop:
// they are answered without being shown, as the toolkit's test hook does,
// after their caption and text have been checked. Every other dialog is shown
// for real and runs its own modal loop; from inside that loop it is filled
// through its controls, photographed, and closed by a click on one of its
// buttons, so that its own handlers and validators decide how it ends.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <typeinfo>
#include <vector>

#include <wx/arrstr.h>
#include <wx/dialog.h>
#include <wx/modalhook.h>
#include <wx/string.h>

class DialogDriver : public wxModalDialogHook {
public:
    // What the scenario saw of one dialog.
    struct Seen {
        wxString className;
        wxString title;
        wxString message;
        wxString yesLabel, noLabel;
        int answer = 0;
        // Dialogs of the scenario still open beneath this one when it came.
        size_t openBeneath = 0;
    };

    DialogDriver();
    ~DialogDriver() override;
    DialogDriver(const DialogDriver&) = delete;
    DialogDriver& operator=(const DialogDriver&) = delete;

    // A message box with exactly this caption (empty: any) and text, answered
    // with the button id `answer`.
    DialogDriver& MessageBox(const wxString& title, const wxString& text, int answer);
    // A message box with this caption (empty: any) whose text `accepts`.
    DialogDriver& MessageBoxWhere(const wxString& title, std::function<bool(const wxString&)> accepts,
                                  const wxString& description, int answer);

    // A dialog of class T with exactly this title (empty: any): `fill` sets
    // its controls, a screenshot named `shot` is taken (none when empty), then
    // the button `button` is clicked, which must close it.
    template <class T>
    DialogDriver& Dialog(const wxString& title, std::function<void(T*)> fill, const wxString& shot,
                         int button = wxID_OK)
    {
        Step step;
        step.description = TypeName(typeid(T)) + " \"" + title + "\"";
        step.matches = [title](wxDialog* d) {
            return dynamic_cast<T*>(d) && (title.empty() || d->GetTitle() == title);
        };
        step.drive = [fill, shot, button](wxDialog* d) {
            if (fill)
                fill(dynamic_cast<T*>(d));
            Press(d, shot, button);
        };
        steps.push_back(std::move(step));
        return *this;
    }

    // The single-choice dialog with this caption: its entries go to `listed`,
    // it is photographed as `shot`, and `entry` is picked with OK.
    DialogDriver& Choice(const wxString& caption, const wxString& entry, const wxString& shot, wxArrayString* listed);

    // The folder chooser: `path` is opened in it and chosen; the folder it
    // started in goes to `startPath`. (The toolkit does not know the size of
    // GTK's own dialog, so it is not photographed.)
    DialogDriver& Folder(const wxString& path, wxString* startPath);

    // Every expected dialog has been answered.
    bool Done() const { return steps.empty(); }
    // The expectations still waiting, for failure messages.
    wxString Remaining() const;
    const std::vector<Seen>& History() const { return history; }

protected:
    int Enter(wxDialog* dialog) override;
    void Exit(wxDialog* dialog) override;

private:
    struct Step {
        wxString description;
        std::function<bool(wxDialog*)> matches;
        // Either answers without showing the dialog, or drives it while shown.
        std::function<int(wxDialog*)> answer;
        std::function<void(wxDialog*)> drive;
    };

    // Photographs `dialog` as `shot` (when not empty) and clicks `button`.
    static void Press(wxDialog* dialog, const wxString& shot, int button);
    static Seen Describe(wxDialog* dialog);
    static wxString TypeName(const std::type_info& type);

    std::deque<Step> steps;
    std::vector<Seen> history;
    // Dialogs shown for real and still open, with their place in `history`.
    std::map<wxDialog*, size_t> open;
};
