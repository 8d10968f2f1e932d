#pragma once

#include <QObject>
#include <QQmlEngine>

class QQuickItem;

// What screen readers are told about a Qt Quick item beyond what Qt 6.4 tells them:
// a disabled item is reported disabled (and not focusable), and while an alert is up every
// item of its window outside the alert is reported invisible, so a screen reader skips
// what the mouse and keyboard can't reach behind it. Installed for every Qt Quick item of
// the process when the application object is made.
class AccessibleStates : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    // `alert` (the item that holds an alert's content) is shown until `alertHidden`.
    Q_INVOKABLE static void alertShown(QQuickItem *alert);
    Q_INVOKABLE static void alertHidden(QQuickItem *alert);

    // Whether `item` is behind a shown alert of its window.
    static bool isCovered(const QQuickItem *item);
};
