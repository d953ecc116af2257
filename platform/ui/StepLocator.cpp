/*
 * Answers a typed character by moving the highlight before comparing, so that a repeated letter
 * advances, and searches only when the new row does not match; without records the move is
 * skipped.
 */
#include "platform/ui/StepLocator.h"

#include "platform/ui/Browse.h"

namespace platform::ui {

void StepLocator::takeKey(Browse& browse, QChar character) {
    if (browse.records() > 0)
        browse.moveDown();
    const QString field = browse.locatorField();
    const QString value = browse.highlightedValue(field).toString();
    if (!value.isEmpty() && value.at(0).toCaseFolded() == character.toCaseFolded())
        return;
    QString wanted(character.toUpper());
    if (browse.locatorDescending())
        wanted += QChar(254);
    browse.locate({wanted});
}

} // namespace platform::ui
