/*
 * Tests a proposed sheet name rule by rule, from its own characters to the names already taken.
 * The tests run in order, so a name that breaks several rules gets only the first reason.
 */
#include "platform/workbook/SheetName.h"

namespace platform::workbook {

QString sheetNameError(const QString& name, const QStringList& existing) {
    if (name.isEmpty())
        return QStringLiteral("a sheet name cannot be empty");
    // QString::size counts UTF-16 units, so a character outside the basic plane, such as an emoji,
    // uses two of the 31.
    if (name.size() > 31)
        return QStringLiteral("a sheet name holds at most 31 characters");
    for (QChar c : name) {
        if (QStringView(u":\\/?*[]").contains(c))
            return QStringLiteral("a sheet name cannot hold any of : \\ / ? * [ ]");
        if (c.unicode() < 0x20) // cannot be written in the workbook's XML
            return QStringLiteral("a sheet name cannot hold control characters");
    }
    if (name.startsWith(QLatin1Char('\'')) || name.endsWith(QLatin1Char('\'')))
        return QStringLiteral("a sheet name cannot begin or end with an apostrophe");
    if (name.compare(QLatin1String("History"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("the sheet name History is reserved");
    for (const QString& other : existing)
        if (other.compare(name, Qt::CaseInsensitive) == 0)
            return QStringLiteral("a sheet of that name exists");
    return {};
}

} // namespace platform::workbook
