#include "platform/toolkit/ShortCut.h"

// Placeholder until the hot-key entry control lands.
QString ShortCutToText(TShortCut shortCut) { return shortCut ? QString::number(shortCut) : QString(); }
