#include "shared/AccessibleStates.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QList>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQuick/private/qaccessiblequickitem_p.h>
#include <QtQuick/private/qquickitem_p.h>

namespace {

// The alerts on screen, in the order they were shown.
QList<QPointer<QQuickItem>> &shownAlerts()
{
    static QList<QPointer<QQuickItem>> alerts;
    return alerts;
}

// Tells listeners that what lies behind `alert` changed its visibility.
void announceCoverChange(const QQuickItem *alert)
{
    QQuickWindow *window = alert->window();
    if (!QAccessible::isActive() || !window)
        return;
    const auto screens = window->contentItem()->childItems();
    for (QQuickItem *screen : screens) {
        if (screen->isAncestorOf(alert))
            continue;
        QAccessible::State changed;
        changed.invisible = true;
        QAccessibleStateChangeEvent event(screen, changed);
        QAccessible::updateAccessibility(&event);
    }
}

class StatefulQuickItem : public QAccessibleQuickItem {
public:
    explicit StatefulQuickItem(QQuickItem *item) : QAccessibleQuickItem(item)
    {
        // Tell listeners when the item's enabled state flips; Qt 6.4 sends nothing then.
        QObject::connect(item, &QQuickItem::enabledChanged, item, [item] {
            if (!QAccessible::isActive())
                return;
            QAccessible::State changed;
            changed.disabled = true;
            QAccessibleStateChangeEvent event(item, changed);
            QAccessible::updateAccessibility(&event);
        });
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleQuickItem::state();
        if (!item()->isEnabled()) {
            state.disabled = true;
            state.focusable = false;
        }
        // A check box can be checked, whatever the control under it says.
        if (role() == QAccessible::CheckBox || role() == QAccessible::RadioButton)
            state.checkable = true;
        if (AccessibleStates::isCovered(item()))
            state.invisible = true;
        return state;
    }
};

// Asked before Qt Quick's own factory: the most derived class name comes first, and Qt
// Quick's answers only for the QQuickItem class itself.
QAccessibleInterface *statefulItemFactory(const QString &, QObject *object)
{
    auto *item = qobject_cast<QQuickItem *>(object);
    if (!item || !QQuickItemPrivate::get(item)->isAccessible)
        return nullptr;
    return new StatefulQuickItem(item);
}

void installFactory()
{
    QAccessible::installFactory(statefulItemFactory);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(installFactory)

void AccessibleStates::alertShown(QQuickItem *alert)
{
    if (!alert || shownAlerts().contains(alert))
        return;
    shownAlerts().append(alert);
    announceCoverChange(alert);
}

void AccessibleStates::alertHidden(QQuickItem *alert)
{
    if (!alert || !shownAlerts().removeAll(alert))
        return;
    announceCoverChange(alert);
}

bool AccessibleStates::isCovered(const QQuickItem *item)
{
    for (const QPointer<QQuickItem> &alert : std::as_const(shownAlerts())) {
        if (alert && alert->window() == item->window() && alert != item &&
            !alert->isAncestorOf(item))
            return true;
    }
    return false;
}
