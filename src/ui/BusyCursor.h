// The application's busy cursor (MainApp::busyCursor) shown while connecting
// and backing up.
#pragma once

void BeginAppBusyCursor();
void EndAppBusyCursor();
