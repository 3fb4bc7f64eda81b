/*
 * Works out the help topic for a window and passes it to the installed request handler. A window
 * keeps its topic as a function in a named child object, so the text is computed when help is
 * asked for. BindHelpKey ties F1 to one window's topic, while HelpTopicAround searches outwards
 * from a widget.
 */
#include "vcl/HelpKey.h"

#include <QAction>
#include <QWidget>

#include "vcl/Handler.h"

namespace vcl {
namespace {

constexpr const char* kTopicName = "vclHelpTopic";

// Kept as a child of its window, so it goes with it.
class TopicHolder : public QObject {
public:
    TopicHolder(QWidget* window, HelpTopic topic) : QObject(window), topic(std::move(topic)) {
        setObjectName(QLatin1String(kTopicName));
    }
    HelpTopic topic;
};

TopicHolder* HolderOf(const QWidget* widget) {
    // Searching direct children only keeps a window from picking up the topic of one nested inside
    // it.
    return widget->findChild<TopicHolder*>(QLatin1String(kTopicName), Qt::FindDirectChildrenOnly);
}

std::function<void(const QString&)>& Request() {
    static std::function<void(const QString&)> request;
    return request;
}

}  // namespace

void SetHelpTopic(QWidget* window, HelpTopic topic) {
    // One holder per window: a second call replaces the topic.
    if (TopicHolder* holder = HolderOf(window))
        holder->topic = std::move(topic);
    else
        new TopicHolder(window, std::move(topic));
}

void BindHelpKey(QWidget* window, HelpTopic topic) {
    SetHelpTopic(window, std::move(topic));
    auto* action = new QAction(window);
    action->setObjectName(QStringLiteral("actAjuda"));
    action->setShortcut(QKeySequence(Qt::Key_F1));
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    window->addAction(action);
    QObject::connect(action, &QAction::triggered, window, [window] {
        const TopicHolder* holder = HolderOf(window);
        // With no topic function the request still goes out, with an empty topic.
        const QString topic = holder && holder->topic ? holder->topic() : QString();
        RunGuarded([&] { RequestHelp(topic); });
    });
}

QString HelpTopicAround(const QWidget* widget) {
    // An empty topic does not end the search; the next parent is asked.
    for (const QWidget* w = widget; w; w = w->parentWidget())
        if (const TopicHolder* holder = HolderOf(w); holder && holder->topic)
            if (const QString topic = holder->topic(); !topic.isEmpty())
                return topic;
    return {};
}

void SetHelpRequest(std::function<void(const QString& topic)> request) { Request() = std::move(request); }

void RequestHelp(const QString& topic) {
    // Until a handler is installed, requests are dropped.
    if (Request())
        Request()(topic);
}

}  // namespace vcl
