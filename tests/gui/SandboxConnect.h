// The main window's client authorised with the local sandbox as a user
// would authorise it: a new credential file, then the consent in the
// "browser" given through the sandbox's control interface.
#pragma once

#include <string>

#include <wx/string.h>

class MainFrame;
class QBOnline;
class Sandbox;
class ScriptedInteraction;

// `user` answers the core's questions from now on; the window is connected
// to the sandbox's default company afterwards.
bool ConnectToSandbox(MainFrame* window, const Sandbox& sandbox, ScriptedInteraction& user);

// Authorises the sandbox's company `realm` too, with `other` (which is left
// connected to it), into the window's credential file; the window stays
// connected to its company.
bool AuthoriseAnotherCompany(MainFrame* window, const Sandbox& sandbox, ScriptedInteraction& user, QBOnline& other,
                             const std::string& realm);
