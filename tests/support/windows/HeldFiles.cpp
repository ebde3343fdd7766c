#include "support/HeldFiles.h"

bool HeldFilesCanBeRemoved()
{
    return false;
}
