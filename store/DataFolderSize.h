#pragma once
// How much the data folder holds, as the main window's status bar shows it.
#include <QString>

// The bytes of every file in folder and its subfolders; 0 when it cannot be read.
qint64 DataFolderBytes(const QString& folder);
// "데이터 폴더 : 12.3 MB" (in the interface's language): KB below a
// megabyte, MB below a gigabyte, GB above, in units of 1024.
QString DataFolderSizeText(qint64 bytes);
