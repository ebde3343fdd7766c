// Ctrl+C and SIGTERM ask the running command to stop at its next test point
// and end a request that waits for the server; a second one ends the program
// at once.
#pragma once

// Installs the handlers. Blocking reads are interrupted (no SA_RESTART), so a
// prompt notices the request too.
void InstallCancelHandlers();

bool CancelRequested();
