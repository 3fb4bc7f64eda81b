#pragma once
#include <QString>
#include <functional>

class QWidget;

namespace frm {

// Where the screens' help pages are: REC_HELP_DIR when set, else the
// "share/rec22000/ajuda" folder next to the program's folder.
QString HelpFolder();
// The page of a screen code or help topic, <folder>/<code>.html (or .txt),
// or empty when there is none. Only a plain name (letters, digits, "_" and
// "-") names a file.
QString HelpPage(const QString& code);

// The host's help window. Without one, a page is shown as a message.
using HelpViewer = std::function<void(const QString& code, const QString& page)>;
void SetHelpViewer(HelpViewer viewer);

// Ajuda and F1: the screen's page in the help window, or the message that
// the screen has no help.
void ShowHelp(const QString& code);

// Makes F1 open the help of `code()` while the focus is inside `window`
// (vcl::BindHelpKey, with this help behind it).
void BindHelpKey(QWidget* window, std::function<QString()> code);

}  // namespace frm
