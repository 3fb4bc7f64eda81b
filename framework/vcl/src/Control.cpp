/*
 * Docks child widgets against the edges of their container and chains siblings into a tab order.
 * Both settings are kept as dynamic properties on the widgets themselves, so no separate list of
 * controls has to be kept in step. Setting an alignment installs one shared event filter on the
 * parent, which lays the children out again when the parent is resized, shown or asked for a new
 * layout. Realign reads what it needs from the properties at each call, so it can also be called
 * directly.
 */
#include "vcl/Control.h"

#include <QApplication>
#include <QEvent>
#include <QVariant>
#include <algorithm>
#include <vector>

#include "vcl/ExtCtrls.h"

namespace vcl {
namespace {

constexpr const char* kAlignProperty = "vclAlign";
constexpr const char* kTabOrderProperty = "vclTabOrder";

// Re-lays a container's aligned children when the container changes size.
class AlignFilter : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::Resize:
            case QEvent::Show:
            case QEvent::LayoutRequest:
            case QEvent::ContentsRectChange:
                if (auto* w = qobject_cast<QWidget*>(watched))
                    Realign(w);
                break;
            default: break;
        }
        // The event is only observed, so the container still handles it itself.
        return false;
    }
};

// Allocated once and never destroyed, so it outlives the widgets that have it installed.
AlignFilter& Filter() {
    static auto* filter = new AlignFilter();
    return *filter;
}

}  // namespace

TAlign AlignOf(const QWidget* control) {
    const QVariant v = control->property(kAlignProperty);
    return v.isValid() ? static_cast<TAlign>(v.toInt()) : alNone;
}

void SetAlignOf(QWidget* control, TAlign align) {
    control->setProperty(kAlignProperty, static_cast<int>(align));
    if (QWidget* parent = control->parentWidget()) {
        // Installing the same filter again only moves it to the front of the parent's list, so
        // this can run for each aligned child.
        parent->installEventFilter(&Filter());
        Realign(parent);
    }
}

void Realign(QWidget* container) {
    if (!container)
        return;
    QRect r = container->contentsRect();
    // A window keeps the top strip for its menu bar.
    if (QVariant reserved = container->property("vclReservedTop"); reserved.isValid())
        r.setTop(r.top() + reserved.toInt());
    std::vector<QWidget*> children;
    // A child that has never been shown also counts as hidden in Qt, so only one hidden by an
    // explicit call gives up its place.
    for (QObject* o : container->children())
        if (auto* w = qobject_cast<QWidget*>(o);
            w && !w->isWindow() && !(w->isHidden() && w->testAttribute(Qt::WA_WState_ExplicitShowHide)) &&
            AlignOf(w) != alNone)
            children.push_back(w);
    // Top and bottom go first and span the full width, left and right share the height between
    // them, and client gets the rest. In a 200x100 area, a top child 20 high and a left child 50
    // wide leave the client child 150x80 at (50, 20).
    for (TAlign pass : {alTop, alBottom, alLeft, alRight, alClient}) {
        for (QWidget* w : children) {
            if (AlignOf(w) != pass)
                continue;
            switch (pass) {
                case alTop:
                    w->setGeometry(r.left(), r.top(), r.width(), w->height());
                    r.setTop(r.top() + w->height());
                    break;
                case alBottom:
                    // QRect's bottom() is the last row inside, hence the + 1: for rows 0 to 99 and
                    // a height of 20 the child starts at 80, and the remaining area ends at 79.
                    w->setGeometry(r.left(), r.bottom() + 1 - w->height(), r.width(), w->height());
                    r.setBottom(r.bottom() - w->height());
                    break;
                case alLeft:
                    w->setGeometry(r.left(), r.top(), w->width(), r.height());
                    r.setLeft(r.left() + w->width());
                    break;
                case alRight:
                    w->setGeometry(r.right() + 1 - w->width(), r.top(), w->width(), r.height());
                    r.setRight(r.right() - w->width());
                    break;
                case alClient: w->setGeometry(r); break;
                case alNone: break;
            }
        }
    }
}

QWidget* ContainerFor(QWidget* parent) {
    if (auto* box = qobject_cast<TScrollBox*>(parent))
        return box->Content();
    return parent;
}

// Rebuilds the chain of all numbered siblings at each call, so the numbers may be set in any
// sequence. Equal numbers keep the order of the parent's child list, and siblings without a number
// are left out.
void SetTabOrderOf(QWidget* control, int order) {
    control->setProperty(kTabOrderProperty, order);
    QWidget* parent = control->parentWidget();
    if (!parent)
        return;
    std::vector<QWidget*> ordered;
    for (QObject* o : parent->children())
        if (auto* w = qobject_cast<QWidget*>(o); w && w->property(kTabOrderProperty).isValid())
            ordered.push_back(w);
    std::stable_sort(ordered.begin(), ordered.end(), [](QWidget* a, QWidget* b) {
        return a->property(kTabOrderProperty).toInt() < b->property(kTabOrderProperty).toInt();
    });
    for (std::size_t i = 1; i < ordered.size(); ++i)
        QWidget::setTabOrder(ordered[i - 1], ordered[i]);
}

QColor clInfoBk() { return QApplication::palette().color(QPalette::ToolTipBase); }
QColor clBtnFace() { return QApplication::palette().color(QPalette::Button); }

}  // namespace vcl
