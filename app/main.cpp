// Kestrova: the program's entry point. It hands the frame the lists it can start.

#include "inventory/BrowseLog.h"
#include "inventory/PickLists.h"
#include "shell/StartApplication.h"

int main(int argc, char** argv) {
    ListProcedures lists;
    lists.BrowseLog = BrowseLog;
    lists.BrowseType = BrowseType;
    lists.BrowseMake = BrowseMake;
    lists.BrowseModel = BrowseModel;
    lists.BrowseCaliber = BrowseCaliber;
    lists.BrowseBoughtWhere = BrowseBoughtWhere;
    return ProgramEntry(argc, argv, lists);
}
