// A client connected to the sandbox's default company through a fresh OAuth
// 1.0a authorisation, made as a user would make it, in a throwaway
// credential file.
#pragma once

#include "QBCommon/QBLockFile.h"
#include "QBCommon/QBOnline.h"
#include "support/ScriptedInteraction.h"

class Sandbox;

class SandboxClient {
public:
    explicit SandboxClient(const Sandbox& sandbox);

    ScriptedInteraction user;
    QBLockFile lockFile;
    QBOnline client;
    bool connected = false;
};
