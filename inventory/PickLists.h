#pragma once
// The five pick lists and the forms they run for a row. A list takes no request when the frame
// starts it on a context of its own (maintenance: add, change and delete entries), or the select
// request (4) when the item form runs it on its own context to choose an entry: it then leaves 1 in
// ThreadResponse with the chosen text in the table's record buffer, or 2 with the buffer as it was.
// A form takes the request 1 insert, 2 change or 3 delete from ThreadRequest, works on the row that
// its list has put in the record buffer and leaves 1 completed or 2 cancelled in ThreadResponse.

namespace platform {
class ThreadContext;
}

void BrowseType(platform::ThreadContext& ctx);
void BrowseMake(platform::ThreadContext& ctx);
void BrowseModel(platform::ThreadContext& ctx);
void BrowseCaliber(platform::ThreadContext& ctx);
void BrowseBoughtWhere(platform::ThreadContext& ctx);

void UpdateType(platform::ThreadContext& ctx);
void UpdateMake(platform::ThreadContext& ctx);
void UpdateModel(platform::ThreadContext& ctx);
void UpdateCaliber(platform::ThreadContext& ctx);
void UpdateBoughtWhere(platform::ThreadContext& ctx);
