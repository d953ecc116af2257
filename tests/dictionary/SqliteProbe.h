#pragma once
// Looks at a database file from outside the table layer, through a connection of its own.

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace testsupport {

// Every row of a query, each column as text (NULL as a null QString); an empty list on failure.
// Opened for writing where the file allows it, so that a journal left by a killed program is rolled back.
QList<QStringList> query(const QString& path, const QString& sql);
// The first column of the first row, or a null QString.
QString scalar(const QString& path, const QString& sql);
// Runs statements; returns the driver's error text, empty on success.
QString execute(const QString& path, const QString& sql);

} // namespace testsupport
