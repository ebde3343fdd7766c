#include <wx/wx.h>
// Placeholder entry point until the application object lands.
class PlaceholderApp : public wxApp {
public:
    bool OnInit() override
    {
        (new wxFrame(nullptr, wxID_ANY, "Quillvault"))->Show();
        return true;
    }
};
wxIMPLEMENT_APP(PlaceholderApp);
