// Kestrova: the program's entry point. It hands the frame the lists it can start.

#include "shell/StartApplication.h"

int main(int argc, char** argv) {
    ListProcedures lists;
    return ProgramEntry(argc, argv, lists);
}
