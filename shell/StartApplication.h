#pragma once
// The spine of the program: the entry point, the start-up procedure and the thread handlers.

#include "shell/Main.h"

namespace platform {
class ThreadContext;
}

// The process entry point: starts the runtime (the Qt application), runs StartApplication on
// thread 1 and ends the process. Returns the process's exit code.
int ProgramEntry(int argc, char** argv, const ListProcedures& lists);

// The program's main procedure: prepares the global objects and thread 1's dictionary, reads the
// language and runs the main frame; when the frame has closed it releases the global objects.
void StartApplication(platform::ThreadContext& ctx, const ListProcedures& lists);

// Registers the thread-start and thread-end handlers (tables, thread globals, dictionary).
void RegisterThreadHandlers();
