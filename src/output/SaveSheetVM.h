#pragma once

#include <QAbstractListModel>
#include <QObject>
#include <QQmlEngine>
#include <QStringList>
#include <QUrl>

// The folder the save sheet shows: its sub-folders first, then the files of the format
// being saved (so that the student sees what a name would replace), each sorted by name
// without regard to case. Hidden entries are left out.
class FolderListing : public QAbstractListModel {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)
public:
    enum Role { NameRole = Qt::UserRole + 1, IsFolderRole, PathRole };

    using QAbstractListModel::QAbstractListModel;

    void load(const QString &folder, const QString &suffix);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    struct Entry {
        QString name;
        bool isFolder = false;
    };
    const QList<Entry> &entries() const { return m_entries; }

Q_SIGNALS:
    void countChanged();

private:
    QString m_folder;
    QList<Entry> m_entries;
};

// The app's own save sheet, for desktops whose platform theme has no file dialog: a name
// field, the places (home, documents, desktop, downloads), the current folder with its
// enclosing folder and its sub-folders. The file name gets the format's suffix when it has
// none; saving over an existing file is confirmed by the screen first.
class SaveSheetVM : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString folder READ folder WRITE setFolder NOTIFY folderChanged)
    Q_PROPERTY(QString folderName READ folderName NOTIFY folderChanged)
    Q_PROPERTY(QString parentFolderName READ parentFolderName NOTIFY folderChanged)
    Q_PROPERTY(bool canGoUp READ canGoUp NOTIFY folderChanged)
    Q_PROPERTY(bool folderExists READ folderExists NOTIFY folderChanged)
    Q_PROPERTY(FolderListing *entries READ entries CONSTANT)
    Q_PROPERTY(QString fileName READ fileName WRITE setFileName NOTIFY fileNameChanged)
    Q_PROPERTY(QString suffix READ suffix WRITE setSuffix NOTIFY suffixChanged)
    Q_PROPERTY(QString targetName READ targetName NOTIFY targetChanged)
    Q_PROPERTY(QUrl targetUrl READ targetUrl NOTIFY targetChanged)
    Q_PROPERTY(bool canSave READ canSave NOTIFY targetChanged)
    Q_PROPERTY(QVariantList places READ places CONSTANT)
public:
    explicit SaveSheetVM(QObject *parent = nullptr);

    QString folder() const { return m_folder; }
    void setFolder(const QString &folder);
    QString folderName() const;
    QString parentFolderName() const;
    bool canGoUp() const;
    bool folderExists() const;
    FolderListing *entries() { return &m_entries; }
    QString fileName() const { return m_fileName; }
    void setFileName(const QString &name);
    QString suffix() const { return m_suffix; }
    void setSuffix(const QString &suffix);
    // The name that will be written: the typed name, with the suffix added when it has none.
    QString targetName() const;
    QUrl targetUrl() const;
    // A usable name: not empty, no folder separator, not "." or "..".
    bool canSave() const;
    // [{name, path}] of the standard places that exist.
    QVariantList places() const;

    // The folder a sheet opens in: the last one saved to in this process, else Documents,
    // else home.
    static QString startFolder();
    // Called once a file is written there.
    static void rememberFolder(const QString &folder);

    Q_INVOKABLE void goUp();
    // A row of the listing: a folder opens, a file lends its name to the name field.
    Q_INVOKABLE void choose(int row);
    Q_INVOKABLE void reload();
    Q_INVOKABLE bool targetExists() const;

Q_SIGNALS:
    void folderChanged();
    void fileNameChanged();
    void suffixChanged();
    void targetChanged();

private:
    QString m_folder;
    QString m_fileName;
    QString m_suffix;
    FolderListing m_entries;
};
