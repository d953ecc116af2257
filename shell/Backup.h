#pragma once
// The frame's backup command: every file and sub-folder of the folder that holds the program is
// copied into a folder the user picks, with progress and a question before a file is replaced.

#include <QString>

class QWidget;

// The title of the backup's folder dialog.
inline constexpr char BackupFolderTitle[] = "Select backup destination dirve:\\folder";

// The folder that holds the program file, as the backup copies it.
QString BackupSourceFolder(const QString& programPath);

// Asks for the destination and copies the folder that holds programPath into it. The current folder
// is the same afterwards, whatever the dialog browsed and however the copy ended.
void Backup(QWidget* parent, const QString& programPath);
