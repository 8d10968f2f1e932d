#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QStringList>
#include <QVariantList>

// The "Recognition Languages" screen: the recognition engine's installed languages, each
// on or off, and a one-line summary for the settings row. Nothing chosen yet means the
// engine's default (the system's language and English), shown as on. The student's choice
// is the "recognitionLanguages" preference, in the order the languages were turned on;
// the last language on stays on.
class RecognitionLanguagesVM : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // One entry per installed language: {code, name, nativeName, on, canChange}.
    Q_PROPERTY(QVariantList languages READ languages NOTIFY languagesChanged)
    Q_PROPERTY(QString summary READ summary NOTIFY languagesChanged)
    Q_PROPERTY(bool available READ available CONSTANT)
public:
    explicit RecognitionLanguagesVM(QObject *parent = nullptr);

    QVariantList languages() const;
    QString summary() const;
    // Whether the engine offers a choice at all.
    bool available() const { return !m_installed.isEmpty(); }

    // The languages photos are read with now, most likely first.
    QStringList chosen() const;

    // Turns `code` on or off; refuses to turn off the last language, or an unknown one.
    Q_INVOKABLE void setLanguageOn(const QString &code, bool on);

    // A language's name in English ("German"), its code when it has none.
    static QString displayName(const QString &code);
    // Its name in itself ("Deutsch"), empty when it has none or it equals the English one.
    static QString nativeName(const QString &code);

Q_SIGNALS:
    void languagesChanged();

private:
    QStringList m_installed;
    QStringList m_defaults;
};
