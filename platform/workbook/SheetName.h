#pragma once
// The rules a sheet name must keep for spreadsheet programs to open the workbook.

#include <QString>
#include <QStringList>

namespace platform::workbook {

// Empty when name may be added beside the existing names; otherwise why it may not.
QString sheetNameError(const QString& name, const QStringList& existing);

} // namespace platform::workbook
