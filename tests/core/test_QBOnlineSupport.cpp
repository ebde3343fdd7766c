// The test support library names its source files one by one; the scripted
// user is compiled here until it is listed there.
#include "support/ScriptedInteraction.cpp"
