// The test support library names its source files one by one; the support
// files below are compiled here until they are listed there.
#include "support/ScriptServer.cpp"
