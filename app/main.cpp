// Kestrova: the program's entry point. It hands the frame the lists it can start.

#include "inventory/ProgramLists.h"
#include "shell/StartApplication.h"

int main(int argc, char** argv) {
    return ProgramEntry(argc, argv, ProgramLists());
}
