/*
 * Looks windows up by object name among the visible top-level widgets and clicks a button found
 * through own().
 */
#include "tests/support/Windows.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>

namespace testsupport {

QList<QWidget*> shownWindows(const QString& name) {
    QList<QWidget*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == name && w->isVisible())
            out.append(w);
    return out;
}

QWidget* shownWindow(const QString& name) {
    const QList<QWidget*> shown = shownWindows(name);
    return shown.isEmpty() ? nullptr : shown.first();
}

void press(QWidget* window, const char* name) {
    auto* b = own<QPushButton>(window, name);
    // A failed check returns before the click; b is tested first because the next check
    // dereferences it.
    QVERIFY2(b, name);
    QVERIFY2(b->isEnabled(), name);
    QTest::mouseClick(b, Qt::LeftButton);
}

} // namespace testsupport
