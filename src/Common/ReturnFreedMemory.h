// Giving memory that the program has freed back to the system.
#pragma once

// Returns the whole free pages of every heap to the system. A backup frees
// tables and texts of a page's size after every page; the allocator keeps
// such memory for later use, scattered among what is still in use, and over
// a long run of pages of varying sizes what it keeps grows with the company.
// Between pages this keeps a run's memory at what one page needs.
void ReturnFreedMemory();
