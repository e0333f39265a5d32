#pragma once
// Files a killed or crashed run leaves in the data folder: content files and
// thumbnails that no clip lists any more, and the temporary files of an
// interrupted save. Only names of Pavlon's own making are ever touched.
#include <QSet>
#include <QString>
#include <string_view>
#include <unordered_set>

class TFolderListing;

// True for a name Pavlon itself gives files in the data folder that a
// start-up may remove when no clip lists it: a content file (32 upper-case
// hex digits and a decimal tick count), its ".bmp" thumbnail, and the
// temporary file of a save of one of those or of clipdata.xml, config.ini
// or form.dat.
bool IsOwnLeftoverName(const QString& name);

// Removes the regular files directly in folder whose names IsOwnLeftoverName
// accepts and that are not in listed (full paths; a listed content file keeps
// its thumbnail too). Returns how many were removed.
int RemoveLeftoverFiles(const QString& folder, const QSet<QString>& listed);

// The same from a listing of the folder already taken, against the names
// (in folder, as the file system stores them) of the files the clips list.
int RemoveLeftoverFiles(const QString& folder, const std::unordered_set<std::string_view>& listedNames,
                        const TFolderListing& listing);
