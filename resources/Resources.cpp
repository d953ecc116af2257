#include "resources/Resources.h"

#include <QDir>
#include <QFile>
#include <QHash>

#include <array>
#include <mutex>

// Outside any namespace: the registration function that rcc generates lives in the global one.
void initKestrovaResources() {
    static std::once_flag once;
    std::call_once(once, [] { Q_INIT_RESOURCE(resources); });
}

namespace {

QString iconKey(const QString& name) {
    QString key = name.trimmed().toLower();
    key.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (key.startsWith(QLatin1String(":/")))
        key.remove(0, 2);
    while (key.startsWith(QLatin1String("./")))
        key.remove(0, 2);
    static constexpr std::array<QLatin1StringView, 3> folders{
        QLatin1StringView("newname/ico/"), QLatin1StringView("icons/"), QLatin1StringView("ico/")};
    for (const QLatin1StringView folder : folders) {
        if (key.startsWith(folder)) {
            key.remove(0, folder.size());
            break;
        }
    }
    if (key.endsWith(QLatin1String(".ico")) || key.endsWith(QLatin1String("_ico")) ||
        key.endsWith(QLatin1String(".svg")))
        key.chop(4);
    return key;
}

} // namespace

QString kestrovaIconPath(const QString& name) {
    const QString key = iconKey(name);
    // Anything left that names a folder or climbs out of one is not an icon of ours.
    if (key.isEmpty() || key.contains(QLatin1Char('/')) || key.startsWith(QLatin1Char('.')))
        return {};
    initKestrovaResources();
    const QString path = QLatin1String(":/icons/") + key + QLatin1String(".svg");
    return QFile::exists(path) ? path : QString();
}

QIcon kestrovaIcon(const QString& name) {
    const QString path = kestrovaIconPath(name);
    if (path.isEmpty())
        return QIcon();
    // One icon a file for the whole program: a window opened again neither parses its pictures
    // again nor draws them again at the sizes drawn before. Never destroyed, as the application's
    // pixmaps go before static objects do.
    static std::mutex lock;
    static auto* icons = new QHash<QString, QIcon>;
    const std::lock_guard<std::mutex> held(lock);
    auto it = icons->constFind(path);
    if (it == icons->constEnd())
        it = icons->insert(path, QIcon(path));
    return *it;
}

QStringList kestrovaIconNames() {
    initKestrovaResources();
    QStringList names;
    const QStringList files =
        QDir(QStringLiteral(":/icons")).entryList({QStringLiteral("*.svg")}, QDir::Files);
    for (const QString& file : files)
        names.append(file.chopped(4));
    names.sort();
    return names;
}
