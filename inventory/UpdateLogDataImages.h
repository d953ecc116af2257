#pragma once
// The form for one photograph of an inventory item, one row of LogDataImages: the item form's photos
// list runs it on its own thread to add, change or delete a photograph. Loading an image file and
// emptying the photograph write the row at once; a change that ends without OK gets its photograph
// back, and an insert that ends without OK loses its reserved row.

namespace platform {
class ThreadContext;
}

// Takes its request from ThreadRequest (1 insert, 2 change, 3 delete) and leaves 1 (completed) or 2
// (cancelled) in ThreadResponse. The thread's LogData buffer holds the item, its LogDataImages
// buffer the photo row (for an insert the row the list has primed and reserved).
void UpdateLogDataImages(platform::ThreadContext& ctx);
