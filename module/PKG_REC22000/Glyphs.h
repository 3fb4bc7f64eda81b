#pragma once
#include <QPixmap>

// Two-state tool-button glyphs (enabled, disabled side by side), drawn so the
// module ships no image files.
QPixmap FilterGlyph();
QPixmap SearchGlyph();
