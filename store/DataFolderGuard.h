#pragma once
// Content files are opened, written and deleted only inside the data folder:
// a FileName taken from a copied or hand-edited clipdata.xml must not make the
// program touch a file anywhere else.
#include <QByteArray>
#include <QString>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

// True when path names a regular file (or no file yet) directly or further
// down inside folder, with ".." and symbolic links resolved the way the
// kernel resolves them when the path is opened. A path that is itself a
// symbolic link, a folder, a device or a pipe is refused.
bool IsInsideFolder(const QString& path, const QString& folder);

// The names in one folder as one readdir lists them, each with its type
// (DT_* of dirent.h; DT_UNKNOWN where the file system does not tell).
class TFolderListing {
public:
  // False when the folder cannot be read.
  bool Read(const char* folder);
  // The type of name, or -1 when the listing does not hold it.
  int Type(std::string_view name) const;
  const std::vector<std::pair<std::string_view, unsigned char>>& Entries() const { return FEntries; }

private:
  std::string FNames;  // every name, one after the other; the views point into it
  std::vector<std::pair<std::string_view, unsigned char>> FEntries;
  std::unordered_map<std::string_view, unsigned char> FIndex;
};

// The same test against one folder resolved once, for many paths.
class TFolderGuard {
public:
  explicit TFolderGuard(const QString& folder);
  // present, when given, tells whether a regular file is there now (the
  // same look at the file answers both).
  bool Contains(const QString& path, bool* present = nullptr) const;
  const QString& Folder() const { return FFolder; }

  // Reads the folder's names once (one readdir); until DropListing, a name
  // directly in the folder is answered from that list instead of one lstat
  // each. For a load, which looks at every clip's file while nothing else
  // writes the folder. False when the folder cannot be read (lstat then).
  bool TakeListing();
  // A listing of this folder taken elsewhere (a thread at start-up).
  void AdoptListing(std::shared_ptr<const TFolderListing> listing) { FListing = std::move(listing); }
  void DropListing() { FListing.reset(); }
  // The listing taken; null without one.
  const TFolderListing* Listing() const { return FListing.get(); }

private:
  QString FFolder;      // as given, ending in "/"
  QByteArray FReal;     // as the kernel resolves it, ending in "/"; empty when it does not
  QByteArray FGiven;    // FFolder encoded for the file system
  std::shared_ptr<const TFolderListing> FListing;  // copies of the guard share it
};

// IsInsideFolder with the program's data folder (TINIManager::GetDataFolder).
bool IsInsideDataFolder(const QString& path);

// Makes the data folder when it is missing; then empty when it and the files
// the program keeps in it (clipdata.xml, config.ini, form.dat) are this
// user's and no symbolic links, otherwise one sentence saying what is wrong.
QString DataFolderProblem(const QString& folder);
