#pragma once
// Content files are opened, written and deleted only inside the data folder:
// a FileName taken from a copied or hand-edited clipdata.xml must not make the
// program touch a file anywhere else.
#include <QString>

// True when path names a regular file (or no file yet) directly or further
// down inside folder, with ".." and symbolic links resolved the way the
// kernel resolves them when the path is opened. A path that is itself a
// symbolic link, a folder, a device or a pipe is refused.
bool IsInsideFolder(const QString& path, const QString& folder);

// The same test against one folder resolved once, for many paths.
class TFolderGuard {
public:
  explicit TFolderGuard(const QString& folder);
  // present, when given, tells whether a regular file is there now (the
  // same look at the file answers both).
  bool Contains(const QString& path, bool* present = nullptr) const;
  const QString& Folder() const { return FFolder; }

private:
  QString FFolder;      // as given, ending in "/"
  QByteArray FReal;     // as the kernel resolves it, ending in "/"; empty when it does not
};

// IsInsideFolder with the program's data folder (TINIManager::GetDataFolder).
bool IsInsideDataFolder(const QString& path);
