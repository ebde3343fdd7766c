// A client connected to the sandbox's default company through a fresh OAuth
// 1.0a authorisation, made as a user would make it, in a throwaway
// credential file; and the steps it is made of, for clients that live
// elsewhere (the main window's).
#pragma once

#include <string>

#include "QBCommon/QBLockFile.h"
#include "QBCommon/QBOnline.h"
#include "support/ScriptedInteraction.h"

class Sandbox;

// Creates a new credential file in `lockFile` and opens it with the test
// password; `user` answers its questions from then on.
void OpenTestCredentialFile(QBLockFile& lockFile, ScriptedInteraction& user);

// Points `client` at the sandbox and scripts `user` to accept the
// authorisation and give the sandbox's consent for `realm` (its default
// company when empty) when the browser would open. The script stays valid
// for later authorisations.
void ScriptSandboxConsent(const Sandbox& sandbox, ScriptedInteraction& user, QBOnline& client,
                          const std::string& realm = std::string());

// ScriptSandboxConsent, then the authorisation of `client` into `lockFile`
// (already open) with the program's consumer settings.
bool AuthoriseAtSandbox(const Sandbox& sandbox, ScriptedInteraction& user, QBOnline& client, QBLockFile& lockFile,
                        const std::string& realm = std::string());

class SandboxClient {
public:
    explicit SandboxClient(const Sandbox& sandbox);

    ScriptedInteraction user;
    QBLockFile lockFile;
    QBOnline client;
    bool connected = false;
};
