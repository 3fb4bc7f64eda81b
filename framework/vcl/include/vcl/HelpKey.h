#pragma once
#include <QString>
#include <functional>

class QWidget;

namespace vcl {

// F1 everywhere: each window names the help topic it shows, and F1 in the
// window or in any of its controls asks for that topic's page. The framework's
// help (frm) installs what asking does; without it F1 does nothing.
using HelpTopic = std::function<QString()>;

// The topic of `window`, without a key of its own (the main window, whose
// screens have their own F1).
void SetHelpTopic(QWidget* window, HelpTopic topic);
// The topic of `window`, and F1 to show it while the focus is inside it.
void BindHelpKey(QWidget* window, HelpTopic topic);
// The topic of the nearest window around `widget` that has one, or empty:
// what a question or message opened over it explains itself with.
QString HelpTopicAround(const QWidget* widget);

void SetHelpRequest(std::function<void(const QString& topic)> request);
void RequestHelp(const QString& topic);

}  // namespace vcl
