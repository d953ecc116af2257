#pragma once
// Starts the second program of the tests (tst_dictionary_helper) in a folder.

#include <QProcess>
#include <QString>
#include <QStringList>
#include <memory>

namespace testsupport {

// With keepErrors its standard error is kept for readAllStandardError() rather than passed on.
std::unique_ptr<QProcess> startHelper(const QStringList& arguments, bool keepErrors = false);
// Reads lines of the helper's output until one starts with `prefix`; false when it ended first.
bool waitForLine(QProcess& p, const QString& prefix, QString* line = nullptr);

} // namespace testsupport
