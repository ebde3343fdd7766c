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

// The folder chooser is GTK's own dialog: the folder it shows can only be
// asked of GTK, which the toolkit already has loaded.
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
    step.answer = [answer](wxDialog*) { return answer; };
    steps.push_back(std::move(step));
    return *this;
}

DialogDriver& DialogDriver::MessageBoxWhere(const wxString& title, std::function<bool(const wxString&)> accepts,
                                            const wxString& description, int answer)
{
    Step step;
    step.description = "message box \"" + title + "\": " + description;
    step.matches = [title, accepts](wxDialog* d) {
        auto* box = wxDynamicCast(d, wxMessageDialog);
        return box && (title.empty() || box->GetTitle() == title) && accepts(box->GetMessage());
    };
    step.answer = [answer](wxDialog*) { return answer; };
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
    step.drive = [entry, shot, listed](wxDialog* d) {
        auto* choice = wxDynamicCast(d, wxSingleChoiceDialog);
        wxListBox* list = FindListBox(choice);
        ASSERT_NE(list, nullptr) << "the choice dialog has no list";
        if (listed)
            *listed = list->GetStrings();
        const int index = list->FindString(entry, true);
        ASSERT_NE(index, wxNOT_FOUND) << "the choice dialog does not list \"" << entry.utf8_str().data() << "\"";
        choice->SetSelection(index);
        Press(choice, shot, wxID_OK);
    };
    steps.push_back(std::move(step));
    return *this;
}

DialogDriver& DialogDriver::Folder(const wxString& path, wxString* startPath)
{
    Step step;
    step.description = "folder chooser";
    step.matches = [](wxDialog* d) { return wxDynamicCast(d, wxDirDialog) != nullptr; };
    step.drive = [path, startPath](wxDialog* d) {
        auto* chooser = wxDynamicCast(d, wxDirDialog);
        if (startPath)
            *startPath = CurrentFolder(chooser);
        // The user opens the folder, then presses the button that selects it.
        AcceptDirDialog(chooser, path);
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
    seen.openBeneath = open.size();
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
    if (step.answer) {
        seen.answer = step.answer(dialog);
        history.push_back(seen);
        return seen.answer;
    }

    // Shown for real: the test main's catch-all hook, asked after this one,
    // lets it through while it is open.
    ++RealDialogsAllowed();
    open[dialog] = history.size();
    history.push_back(seen);
    auto drive = step.drive;
    dialog->CallAfter([dialog, drive] {
        drive(dialog);
        // A dialog left open would block the scenario for good.
        if (dialog->IsModal()) {
            ADD_FAILURE() << "dialog \"" << dialog->GetTitle().utf8_str().data() << "\" stayed open";
            dialog->EndModal(wxID_CANCEL);
        }
    });
    return wxID_NONE;
}

void DialogDriver::Exit(wxDialog* dialog)
{
    const auto it = open.find(dialog);
    if (it == open.end())
        return;
    history[it->second].answer = dialog->GetReturnCode();
    open.erase(it);
    --RealDialogsAllowed();
}

void DialogDriver::Press(wxDialog* dialog, const wxString& shot, int button)
{
    if (!shot.empty())
        SaveScreenshot(dialog, shot);
    EXPECT_TRUE(ClickButton(dialog, button))
        << "dialog \"" << dialog->GetTitle().utf8_str().data() << "\" has no button " << button;
}
