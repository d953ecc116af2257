#pragma once
// The lists of the inventory as the program hands them to the frame.

#include "shell/Main.h"

ListProcedures ProgramLists();
