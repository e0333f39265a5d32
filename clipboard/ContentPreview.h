#pragma once
// A clip's content file read for showing, never for the clipboard: the text
// (or the copied files' names) and the picture a tooltip shows. Only files
// inside the data folder are opened; a damaged file gives nothing.
#include <QImage>
#include <QString>
#include <optional>

// The clip's text as the capture reads it (copied files first, as their
// names one a line; then UTF8_STRING, text/plain;charset=utf-8, STRING,
// text/plain), up to its first zero byte, cut to maxChars characters (never
// inside a surrogate pair).
std::optional<QString> ReadContentText(const QString& fileName, int maxChars);

// The clip's picture (PNG and BMP first, then any raster image type the
// readers know), scaled down to fit maxSide x maxSide, keeping its
// proportions; a smaller picture keeps its size. Null when there is none.
QImage ReadContentImage(const QString& fileName, int maxSide);

// The text a picture clip carries beside its picture (spreadsheet cells
// copied as a picture and as text), as ReadContentText gives it, on one
// line: line breaks and tabs become spaces. Empty when there is none. Kept
// for each version of the file (its size and time), so that finding clips by
// their text reads each file once.
QString PictureClipText(const QString& fileName, int maxChars);
