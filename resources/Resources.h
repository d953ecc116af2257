#pragma once
// The program's own icons and its wallpaper, carried in the resources of kestrova_resources.
//
// Every icon is one SVG under ":/icons/<name>.svg". The windows name their icons as icon files
// ("Icons\delivery-list.ico", "NewName\ico\shopping-basket-grey.ico", "INSERT.ICO", "close.ICO"):
// kestrovaIcon() takes such a name as it stands. The same files are also carried under the names of
// the window extender's icon-resource rule, backslashes made slashes and ".ico" made "_ico"
// (":/Icons/delivery-list_ico", ":/INSERT_ICO").

#include <QIcon>
#include <QString>
#include <QStringList>

// Registers the resources. Linking kestrova_resources registers them already; this is for code that
// wants to be sure before the first use. Safe to call any number of times, from any thread.
void initKestrovaResources();

// The resource path (":/icons/<name>.svg") of the icon that a window names, or an empty string for a
// name the program carries no icon for. The name is taken without regard to case; backslashes count as
// slashes; blanks around it, a leading ".\", a leading ":/", one of the folders "Icons\", "ico\" and
// "NewName\ico\", and an ending ".ico" (or "_ico", ".svg") are ignored.
QString kestrovaIconPath(const QString& name);

// The icon that a window names (see kestrovaIconPath); a null icon for an unknown name.
QIcon kestrovaIcon(const QString& name);

// The names of the icons carried, without folder or ending ("attach", "barcode", ...), sorted.
QStringList kestrovaIconNames();

// The frame's wallpaper, a PNG image.
inline constexpr char kestrovaWallpaperPath[] = ":/wallpaper.png";
