#include "gui/DialogDriver.h"

#include <cstdlib>
#include <memory>

#include <cxxabi.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <wx/choicdlg.h>
#include <wx/dirdlg.h>
#include <wx/listbox.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>

#include "gui/GuiTestSupport.h"

namespace {

// The first static text of a dialog: the message of the program's own
// dialogs and of the choice dialog.
wxString FirstLabel(wxWindow* window)
{
    for (wxWindow* child : window->GetChildren()) {
        if (auto* text = wxDynamicCast(child, wxStaticText))
            return text->GetLabel();
        const wxString inner = FirstLabel(child);
        if (!inner.empty())
            return inner;
    }
    return wxString();
}

wxListBox* FindListBox(wxWindow* window)
{
    for (wxWindow* child : window->GetChildren()) {
        if (auto* list = wxDynamicCast(child, wxListBox))
            return list;
        if (wxListBox* inner = FindListBox(child))
            return inner;
    }
    return nullptr;
}

// The folder chooser is GTK's own dialog: its folder can only be set and its
// choice confirmed through GTK, which the toolkit already has loaded.
template <class Function> Function* Gtk(const char* name)
{
    return reinterpret_cast<Function*>(dlsym(RTLD_DEFAULT, name));
}

wxString CurrentFolder(wxDirDialog* chooser)
{
    auto* get = Gtk<char*(void*)>("gtk_file_chooser_get_current_folder");
    auto* release = Gtk<void(void*)>("g_free");
    if (!get || !release)
        return wxString();
    char* folder = get(chooser->GetHandle());
    const wxString path = folder ? wxString::FromUTF8(folder) : wxString();
    release(folder);
    return path;
}

} // namespace

DialogDriver::DialogDriver()
{
    Register();
}

DialogDriver::~DialogDriver()
{
    Unregister();
}

wxString DialogDriver::TypeName(const std::type_info& type)
{
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    return status == 0 && name ? wxString(name.get()) : wxString(type.name());
}

DialogDriver::Seen DialogDriver::Describe(wxDialog* dialog)
{
    Seen seen;
    seen.className = TypeName(typeid(*dialog));
    seen.title = dialog->GetTitle();
    if (auto* box = wxDynamicCast(dialog, wxMessageDialog)) {
        seen.message = box->GetMessage();
        seen.yesLabel = box->GetYesLabel();
        seen.noLabel = box->GetNoLabel();
    } else {
        seen.message = FirstLabel(dialog);
    }
    return seen;
}

DialogDriver& DialogDriver::MessageBox(const wxString& title, const wxString& text, int answer)
{
    Step step;
    step.description = "message box \"" + title + "\": " + text;
    step.matches = [title, text](wxDialog* d) {
        auto* box = wxDynamicCast(d, wxMessageDialog);
        return box && (title.empty() || box->GetTitle() == title) && box->GetMessage() == text;
    };
    step.run = [answer](wxDialog*) { return answer; };
    steps.push_back(std::move(step));
    return *this;
}

DialogDriver& DialogDriver::Choice(const wxString& caption, const wxString& entry, const wxString& shot,
                                   wxArrayString* listed)
{
    Step step;
    step.description = "choice \"" + caption + "\"";
    step.matches = [caption](wxDialog* d) {
        return wxDynamicCast(d, wxSingleChoiceDialog) && d->GetTitle() == caption;
    };
    step.run = [entry, shot, listed](wxDialog* d) {
        auto* choice = wxDynamicCast(d, wxSingleChoiceDialog);
        wxListBox* list = FindListBox(choice);
        if (!list) {
            ADD_FAILURE() << "the choice dialog has no list";
            return static_cast<int>(wxID_CANCEL);
        }
        if (listed)
            *listed = list->GetStrings();
        const int index = list->FindString(entry, true);
        if (index == wxNOT_FOUND) {
            ADD_FAILURE() << "the choice dialog does not list \"" << entry.utf8_str().data() << "\"";
            return static_cast<int>(wxID_CANCEL);
        }
        // Its OK ends a modal loop that does not run here, so the pick is
        // made on its list and answered from the hook.
        choice->Show();
        choice->SetSelection(index);
        if (!shot.empty())
            SaveScreenshot(choice, shot);
        choice->Hide();
        return static_cast<int>(wxID_OK);
    };
    steps.push_back(std::move(step));
    return *this;
}

DialogDriver& DialogDriver::Folder(const wxString& path, wxString* startPath)
{
    Step step;
    step.description = "folder chooser";
    step.matches = [](wxDialog* d) { return wxDynamicCast(d, wxDirDialog) != nullptr; };
    step.run = [path, startPath](wxDialog* d) {
        auto* chooser = wxDynamicCast(d, wxDirDialog);
        auto* setFolder = Gtk<int(void*, const char*)>("gtk_file_chooser_set_current_folder");
        auto* respond = Gtk<void(void*, int)>("gtk_dialog_response");
        if (!chooser->GetHandle() || !setFolder || !respond) {
            ADD_FAILURE() << "the folder chooser is not GTK's";
            return static_cast<int>(wxID_CANCEL);
        }
        chooser->Show();
        PumpEvents(1);
        if (startPath)
            *startPath = CurrentFolder(chooser);
        // The user opens the folder, then presses the button that selects it.
        setFolder(chooser->GetHandle(), path.utf8_str());
        for (int i = 0; i < 100 && CurrentFolder(chooser) != path; ++i)
            PumpEvents(1);
        const int accept = -3; // GTK_RESPONSE_ACCEPT
        respond(chooser->GetHandle(), accept);
        PumpEvents(1);
        if (chooser->IsShown()) {
            ADD_FAILURE() << "the folder chooser stayed open";
            chooser->Hide();
            return static_cast<int>(wxID_CANCEL);
        }
        return static_cast<int>(wxID_OK);
    };
    steps.push_back(std::move(step));
    return *this;
}

wxString DialogDriver::Remaining() const
{
    wxString text;
    for (const Step& step : steps)
        text += (text.empty() ? "" : "; ") + step.description;
    return text.empty() ? wxString("none") : text;
}

int DialogDriver::Enter(wxDialog* dialog)
{
    Seen seen = Describe(dialog);
    if (steps.empty() || !steps.front().matches(dialog)) {
        ADD_FAILURE() << "unexpected dialog " << seen.className.utf8_str().data() << " \""
                      << seen.title.utf8_str().data() << "\": " << seen.message.utf8_str().data()
                      << "\nexpected: " << (steps.empty() ? "none" : steps.front().description.utf8_str().data());
        seen.answer = wxID_CANCEL;
        history.push_back(seen);
        return wxID_CANCEL;
    }
    Step step = std::move(steps.front());
    steps.pop_front();
    seen.answer = step.run(dialog);
    history.push_back(seen);
    return seen.answer;
}

int DialogDriver::RunShown(wxDialog* dialog, const std::function<void()>& fill, const wxString& shot, int button)
{
    dialog->Show();
    PumpEvents(1);
    fill();
    if (!shot.empty())
        SaveScreenshot(dialog, shot);
    if (!ClickButton(dialog, button)) {
        ADD_FAILURE() << "dialog \"" << dialog->GetTitle().utf8_str().data() << "\" has no button " << button;
        dialog->Hide();
        return wxID_CANCEL;
    }
    PumpEvents(1);
    // Not being modal here, a dialog that accepts the click hides itself.
    if (dialog->IsShown()) {
        ADD_FAILURE() << "dialog \"" << dialog->GetTitle().utf8_str().data() << "\" stayed open after button "
                      << button;
        dialog->Hide();
        return wxID_CANCEL;
    }
    return button;
}
