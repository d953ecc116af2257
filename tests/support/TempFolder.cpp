/*
 * Makes a temporary folder current process-wide and leaves it before m_dir's destructor removes
 * it.
 */
#include "tests/support/TempFolder.h"

#include <QDir>

namespace testsupport {

TempFolder::TempFolder() : m_previous(QDir::currentPath()) {
    QDir::setCurrent(m_dir.path());
}

TempFolder::~TempFolder() {
    QDir::setCurrent(m_previous);
}

} // namespace testsupport
