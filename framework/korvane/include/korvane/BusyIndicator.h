#pragma once

class QWidget;

namespace korvane {

// The busy indication around long server work: the wait cursor, and the
// animated indicator that the Interaction seam draws over the application's
// main window (the desktop's; a test script records it).
// Calls nest: each ActiveShowAvi adds one level and each DeactiveShowAvi
// removes one; the cursor goes back only when the count returns to 0, and a
// DeactiveShowAvi at 0 does nothing. Each call that changes the count is
// reported through vcl::Interaction::BusyChanged (true on, false off), which
// keeps its own count the same way, so the indicator stays up until the
// outermost off.
// `mainWindow` is the window the caller means (the application's main
// window) and `kind` names the animation; the desktop draws one indicator
// for every kind, over the application's main window.
void ActiveShowAvi(QWidget* mainWindow, int kind);
void DeactiveShowAvi();

// Current nesting depth (0: no indication shown).
int ShowAviDepth();

}  // namespace korvane
