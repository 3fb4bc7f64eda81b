#pragma once

class QWidget;

namespace korvane {

// The busy indication around long server work: the wait cursor plus an
// animated strip across the foot of `mainWindow` (when one is given).
// Calls nest: each ActiveShowAvi adds one level, each DeactiveShowAvi removes
// one, and the indication goes away only when the count is back at 0; a
// DeactiveShowAvi at 0 does nothing. Every call that changes the count is
// reported through vcl::Interaction::BusyChanged (true on, false off).
// `kind` names the animation; this desktop draws the same strip for every
// kind, captioned "Aguarde...".
void ActiveShowAvi(QWidget* mainWindow, int kind);
void DeactiveShowAvi();

// Current nesting depth (0: no indication shown).
int ShowAviDepth();
// The strip currently shown, or null.
QWidget* ShowAviWidget();

}  // namespace korvane
