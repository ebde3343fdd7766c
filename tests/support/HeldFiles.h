// Whether a file that the program holds open can be removed by others: on
// POSIX systems it can; on Windows the program holds its response file
// without delete sharing, so that the file cannot go missing under it.
#pragma once

bool HeldFilesCanBeRemoved();
