#pragma once
// Where the file dialogs of exports and statements start: the folder the
// operator saved in last (kept with the operator's options), else the home
// folder, and a name that says whose and when ("renegociacoes-empresa-01-
// 2026-06-15.xlsx").
#include <QString>

// `kind` and the company, then today's date, then `suffix` (".xlsx").
QString DatedFileName(const QString& kind, const QString& company, const QString& suffix);
// `fileName` in the folder the last file was saved in.
QString SuggestedPath(const QString& fileName);
// The folder of `path`, saved, for the next dialog.
void RememberFolder(const QString& path);
