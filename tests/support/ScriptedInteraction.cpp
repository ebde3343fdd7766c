#include "support/ScriptedInteraction.h"

int ScriptedInteraction::ChooseFromList(const wxString& caption, const wxString& message, const wxArrayString& list)
{
    asked.push_back({Kind::Choose, caption, message, list});
    if (choices.empty())
        return -1;
    const int answer = choices.front();
    choices.pop_front();
    return answer;
}

bool ScriptedInteraction::ConfirmOkCancel(const wxString& caption, const wxString& text)
{
    asked.push_back({Kind::Confirm, caption, text, {}});
    if (confirmations.empty())
        return false;
    const bool answer = confirmations.front();
    confirmations.pop_front();
    return answer;
}

bool ScriptedInteraction::AskYesNo(const wxString& caption, const wxString& text)
{
    asked.push_back({Kind::YesNo, caption, text, {}});
    if (yesNo.empty())
        return false;
    const bool answer = yesNo.front();
    yesNo.pop_front();
    return answer;
}

void ScriptedInteraction::OpenBrowser(const wxString& url)
{
    asked.push_back({Kind::Browser, wxString(), url, {}});
    if (onBrowser)
        onBrowser(url);
}

void ScriptedInteraction::WaitForBrowser(int milliseconds)
{
    asked.push_back({Kind::Wait, wxString(), wxString::Format("%d", milliseconds), {}});
}

bool ScriptedInteraction::EnterAuthorisationCodes(const wxString& title, wxString& companyId,
                                                  wxString& authorisationCode)
{
    asked.push_back({Kind::Codes, title, wxString(), {}});
    return enterCodes && enterCodes(companyId, authorisationCode);
}

int ScriptedInteraction::Count(Kind kind) const
{
    int count = 0;
    for (const auto& q : asked)
        if (q.kind == kind)
            ++count;
    return count;
}

ScriptedInteraction::Question ScriptedInteraction::Last(Kind kind) const
{
    for (auto it = asked.rbegin(); it != asked.rend(); ++it)
        if (it->kind == kind)
            return *it;
    return Question{kind, wxString(), wxString(), {}};
}
