#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class PersistenceController;
class QJSEngine;
class QQmlEngine;

// Tells the student once that answers can't be saved, with the store's reason: the window
// shows an alert while `presented` is true, and dismissing it ends the notice for good.
class StoreNotice : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString message READ message NOTIFY changed)
    Q_PROPERTY(bool presented READ presented NOTIFY changed)
public:
    explicit StoreNotice(PersistenceController &store, QObject *parent = nullptr);

    // The notice of the process's one store.
    static StoreNotice *create(QQmlEngine *, QJSEngine *);

    QString message() const { return m_message; }
    bool presented() const { return m_presented; }
    Q_INVOKABLE void dismiss();

Q_SIGNALS:
    void changed();

private:
    void show(const QString &message);

    QString m_message;
    bool m_presented = false;
    bool m_shown = false;
};
