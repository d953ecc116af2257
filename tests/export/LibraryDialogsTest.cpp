// libtaburex.so inside a Qt application: with no dialogs installed in its own seam it asks with a Qt
// Save-As dialog, before the busy cursor, and leaves neither the cursor nor the current folder changed.

#include "export/LibXLExport.h"
#include "tests/export/ExportFixture.h"
#include "tests/support/TempFolder.h"
#include "tests/workbook/XlsxPeek.h"

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QTimer>
#include <QtTest>

class LibraryDialogsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void saveAsDialog_data();
    void saveAsDialog();
};

void LibraryDialogsTest::saveAsDialog_data() {
    QTest::addColumn<bool>("accept");
    QTest::newRow("a name chosen") << true;
    QTest::newRow("cancelled") << false;
}

void LibraryDialogsTest::saveAsDialog() {
    QFETCH(bool, accept);
    testsupport::TempFolder folder;
    const QString current = QDir::currentPath();
    ExportFixture f;
    f.setTitle("Inventory List", 1, 2);
    f.setData(3, 1);
    f.addHeader(1, "Type", "@S80", 1);
    f.addRow({"Rifle"});
    f.buildQueues();
    const QByteArray group = f.groupBytes();

    QString title;
    QStringList filters;
    bool busyWhileAsked = true;
    QTimer poll;
    poll.setInterval(20);
    bool seen = false;
    // Answers the dialog as soon as it shows, and again on the next ticks until it has gone (a dialog
    // still setting itself up may not take the first answer).
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QFileDialog* dialog = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible())
                dialog = d;
        if (!dialog)
            return;
        if (!seen) {
            seen = true;
            title = dialog->windowTitle();
            filters = dialog->nameFilters();
            busyWhileAsked = QGuiApplication::overrideCursor() != nullptr;
        }
        if (accept) {
            // Typed as a user types it: selectFile() goes through the dialog's directory loading,
            // which may clear the name again before it is taken.
            if (auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                edit->setText(folder.file("picked"));
            static_cast<QDialog*>(dialog)->accept(); // QFileDialog::accept, which takes the name
        } else
            dialog->reject();
    });
    poll.start();
    char result[LIBXLEXPORT_RESULT_MAX + 1];
    const std::size_t length = LibXLExportXLS(&f.group, &f.headerQueue, &f.dataQueue, result, sizeof result);
    poll.stop();

    QCOMPARE(title, QStringLiteral("Save As ..."));
    QCOMPARE(filters, QStringList{QStringLiteral("Excel *.xlsx (*.xlsx)")});
    QVERIFY(!busyWhileAsked);
    QVERIFY(!QGuiApplication::overrideCursor());
    QCOMPARE(QDir::currentPath(), current);
    if (!accept) {
        QCOMPARE(QByteArray(result), QByteArray("Cancelled"));
        QCOMPARE(length, std::size_t(9));
        QCOMPARE(f.groupBytes(), group);
        return;
    }
    QCOMPARE(QByteArray(result), QByteArray());
    QCOMPARE(length, std::size_t(0));
    QCOMPARE(f.path(), folder.file("picked.xlsx"));
    QCOMPARE(
        xlsxpeek::readSheet(folder.file("picked.xlsx"), QStringLiteral("Sheet 1")).cells.value("A4").value,
        QStringLiteral("Rifle"));
}

QTEST_MAIN(LibraryDialogsTest)
#include "LibraryDialogsTest.moc"
