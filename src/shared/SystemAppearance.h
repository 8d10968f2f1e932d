#pragma once

#include <QObject>
#include <QQmlEngine>

// Whether the desktop is in dark mode. Qt 6.4 has no colour-scheme hint, so it is read
// from the application palette; OWLVANA_APPEARANCE=dark|light overrides it (screenshots).
class SystemAppearance : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY darkChanged)
public:
    explicit SystemAppearance(QObject *parent = nullptr);

    bool dark() const { return m_dark; }
    void setDark(bool dark);

Q_SIGNALS:
    void darkChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    static bool darkFromSystem();
    bool m_dark = false;
};
