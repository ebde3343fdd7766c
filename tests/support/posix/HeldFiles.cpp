#include "support/HeldFiles.h"

bool HeldFilesCanBeRemoved()
{
    return true;
}
