#pragma once
// The file a form updates, as the form flow needs it: write the primed row, update it, delete it
// with its confirmation, withdraw a reserved number, and copies of the record by which the flow
// tells "changed" and keeps the history. Levels as the table layer returns them (Levels.h).

#include <any>

namespace platform::ui {

class FormFile {
public:
    virtual ~FormFile() = default;

    // Before the record is prepared for a request (a form's key set-up).
    virtual int prepare() { return 0; }
    // Writes the record: over the reserved row when a number is reserved. 0 written; otherwise
    // the failure has been reported.
    virtual int insert() = 0;
    // Writes the record over the row it was read from. 0 written; 5 failed with an error (reported;
    // the form asks whether to try again); any other level: failed otherwise (reported).
    virtual int update() = 0;
    // Deletes the row (with its cascade). With ask the user confirms first. 0 deleted; 4 declined;
    // 5 failed.
    virtual int deleteRecord(bool ask) = 0;
    // Deletes the reserved row of an abandoned insert without asking; 0 also when none is reserved.
    virtual int cancelReservedNumber() = 0;

    // A copy of the whole record.
    virtual std::any copyRecord() const = 0;
    virtual bool differsFrom(const std::any& copy) const = 0;
    // Copies field `number` (counted from 1, in the record's order) from a copy into the record.
    // An empty copy stands for a cleared record.
    virtual void restoreField(int number, const std::any& copy) = 0;
};

} // namespace platform::ui
