/*
 * Runs the helper program from the folder of the test binary and reads its standard output line by
 * line, which lets a test wait for a known point in the helper's work.
 */
#include "tests/dictionary/HelperProcess.h"

#include <QCoreApplication>
#include <QDir>

namespace testsupport {

std::unique_ptr<QProcess> startHelper(const QStringList& arguments, bool keepErrors) {
    auto p = std::make_unique<QProcess>();
    p->setProcessChannelMode(keepErrors ? QProcess::SeparateChannels : QProcess::ForwardedErrorChannel);
    p->start(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("tst_dictionary_helper")),
             arguments);
    p->waitForStarted();
    return p;
}

bool waitForLine(QProcess& p, const QString& prefix, QString* line) {
    for (;;) {
        while (p.canReadLine()) {
            const QString l = QString::fromUtf8(p.readLine()).trimmed();
            if (l.startsWith(prefix)) {
                if (line)
                    *line = l;
                return true;
            }
        }
        // The loop stops only on a match or when the process has ended and no complete line is
        // left; the wait below is a polling step.
        if (p.state() == QProcess::NotRunning && !p.canReadLine())
            return false;
        p.waitForReadyRead(1000);
    }
}

} // namespace testsupport
