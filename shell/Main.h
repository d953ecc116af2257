#pragma once
// The main frame: the one top-level window, run on thread 1.

#include "platform/runtime/ThreadContext.h"

// The lists the frame starts on new contexts. The frame knows them only through this table,
// which the program hands it; a list that is missing has its commands disabled.
struct ListProcedures {
    platform::ThreadContext::Procedure BrowseLog;
    platform::ThreadContext::Procedure BrowseType;
    platform::ThreadContext::Procedure BrowseMake;
    platform::ThreadContext::Procedure BrowseModel;
    platform::ThreadContext::Procedure BrowseCaliber;
    platform::ThreadContext::Procedure BrowseBoughtWhere;
};

// Runs the frame; returns when it has closed.
void Main(platform::ThreadContext& ctx, const ListProcedures& lists);
