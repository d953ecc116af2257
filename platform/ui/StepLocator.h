#pragma once
// Jumps in a list by typed characters. A character first moves the highlight one row down; when
// that row's locator field begins with the character (letter case ignored) that is all; otherwise
// the list goes to the first row at or after the character in upper case (followed by character
// 254 in a descending order, so that it lands on the first row of that letter from the top).
// Typing one letter again and again steps through the rows that begin with it.

#include <QChar>

namespace platform::ui {

class Browse;

class StepLocator {
public:
    virtual ~StepLocator() = default;
    virtual void takeKey(Browse& browse, QChar character);
};

} // namespace platform::ui
