#pragma once
// The 16 by 16 pictures of the log's kind column, drawn rather than shipped.
#include <QImage>

inline constexpr int LogPictureSize = 16;

// List 1: green disc with a check, red octagon with a white cross, salmon disc.
// List 2: blue disc with a white "i", blue disc with a white "?", yellow star.
// A null image for any other list or index.
QImage DrawLogPicture(int list, int index);
int LogPictureCount(int list);
