/*
 * Turns the store's save problem into a one-time alert. show() keeps the first non-empty message
 * and raises the flag, dismiss() lowers it, and both emit changed() so that QML reads the
 * properties again.
 */
#include "history/StoreNotice.h"

#include "history/PersistenceController.h"

#include <QCoreApplication>
#include <QQmlEngine>

StoreNotice::StoreNotice(PersistenceController &store, QObject *parent) : QObject(parent)
{
    connect(&store, &PersistenceController::saveProblemChanged, this, &StoreNotice::show);
    // A store that could not write from the start said so before anybody listened.
    if (!store.saveProblem().isEmpty())
        show(store.saveProblem());
}

StoreNotice *StoreNotice::create(QQmlEngine *, QJSEngine *)
{
    static StoreNotice *notice = [] {
        auto *created = new StoreNotice(PersistenceController::shared());
        if (auto *app = QCoreApplication::instance(); app && app->thread() == created->thread())
            created->setParent(app);
        return created;
    }();
    // Keeps the QML engine from deleting an object the static pointer still refers to.
    QJSEngine::setObjectOwnership(notice, QJSEngine::CppOwnership);
    return notice;
}

void StoreNotice::show(const QString &message)
{
    // m_shown outlasts a dismissal, so later problems are dropped.
    if (m_shown || message.isEmpty())
        return;
    m_shown = true;
    m_message = message;
    m_presented = true;
    Q_EMIT changed();
}

void StoreNotice::dismiss()
{
    if (!m_presented)
        return;
    m_presented = false;
    Q_EMIT changed();
}
