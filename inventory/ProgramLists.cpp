/*
 * Fills a ListProcedures with six list procedures, the item list and its five pick lists, and
 * returns it by value.
 */
#include "inventory/ProgramLists.h"

#include "inventory/BrowseLog.h"
#include "inventory/PickLists.h"

ListProcedures ProgramLists() {
    ListProcedures lists;
    lists.BrowseLog = BrowseLog;
    lists.BrowseType = BrowseType;
    lists.BrowseMake = BrowseMake;
    lists.BrowseModel = BrowseModel;
    lists.BrowseCaliber = BrowseCaliber;
    lists.BrowseBoughtWhere = BrowseBoughtWhere;
    return lists;
}
