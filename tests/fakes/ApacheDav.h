#pragma once

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>
#include <QUuid>
#include <algorithm>

#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

// A real WebDAV server for tests and benchmarks: Apache (mod_dav, mod_dav_fs, Basic
// authentication from an htpasswd file) on a free loopback port, configured in a fresh
// temporary folder (server root, document root, lock database, pid file, config) and run
// in the foreground as a child process. stop() and the destructor end it. As root it
// serves as nobody:nogroup, which then owns the folders it writes.
class ApacheDav {
public:
    // `workers`: server processes started and kept idle. A keep-alive connection holds one,
    // and more are only added about once a second: a benchmark comparing clients that each
    // keep four connections open wants as many as they hold together.
    explicit ApacheDav(int workers = 2)
        : m_password(QUuid::createUuid().toString(QUuid::WithoutBraces)), m_workers(workers)
    {
    }
    ~ApacheDav() { stop(); }
    ApacheDav(const ApacheDav &) = delete;
    ApacheDav &operator=(const ApacheDav &) = delete;

    static QString binary()
    {
        const QString configured = qEnvironmentVariable("OWLVANA_APACHE");
        if (!configured.isEmpty())
            return configured;
        return QStandardPaths::findExecutable(
            QStringLiteral("apache2"),
            {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/local/sbin")});
    }
    static QString modulesDir() { return QStringLiteral("/usr/lib/apache2/modules"); }
    static bool isAvailable()
    {
        return !binary().isEmpty() &&
               QFile::exists(modulesDir() + QStringLiteral("/mod_dav_fs.so")) &&
               !QStandardPaths::findExecutable(QStringLiteral("htpasswd")).isEmpty();
    }

    QString user() const { return QStringLiteral("student"); }
    QString password() const { return m_password; }
    quint16 port() const { return m_port; }
    // The account's base URL: a collection below the server root.
    QUrl baseUrl() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/dav/").arg(m_port)); }
    // Where the base URL's files are on disk.
    QString davPath() const { return m_root.path() + QStringLiteral("/htdocs/dav"); }
    QString errorLog() const
    {
        QFile file(m_root.path() + QStringLiteral("/error.log"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // Writes the configuration on first use, then starts the server and waits until it
    // accepts connections. Later calls restart it on the same port with the same files.
    bool start(QString *error)
    {
        if (isRunning())
            return true;
        if (!m_configured && !configure(error))
            return false;
        m_process = std::make_unique<QProcess>();
        m_process->setProcessChannelMode(QProcess::MergedChannels);
        // Its own session: on shutdown Apache signals its whole process group.
        m_process->setChildProcessModifier([] { ::setsid(); });
        m_process->start(binary(),
                         {QStringLiteral("-f"), m_root.path() + QStringLiteral("/httpd.conf"),
                          QStringLiteral("-DFOREGROUND")});
        if (!m_process->waitForStarted(10'000)) {
            *error = QStringLiteral("apache2 did not start: ") + m_process->errorString();
            return false;
        }
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 15'000) {
            if (m_process->state() != QProcess::Running) {
                *error = QStringLiteral("apache2 stopped: ") +
                         QString::fromUtf8(m_process->readAll()) + errorLog();
                return false;
            }
            QTcpSocket probe;
            probe.connectToHost(QStringLiteral("127.0.0.1"), m_port);
            if (probe.waitForConnected(200))
                return true;
            QThread::msleep(50);
        }
        *error = QStringLiteral("apache2 did not accept connections: ") + errorLog();
        return false;
    }

    // Stops the server at once (requests in flight are cut off) and waits for it.
    void stop()
    {
        if (!m_process)
            return;
        if (m_process->state() != QProcess::NotRunning) {
            ::kill(static_cast<pid_t>(m_process->processId()), SIGTERM);
            if (!m_process->waitForFinished(10'000)) {
                m_process->kill();
                m_process->waitForFinished(5'000);
            }
        }
        m_process.reset();
        // The listening socket is gone once the parent has exited.
    }

    bool isRunning() const { return m_process && m_process->state() == QProcess::Running; }

    // Removes everything below the base URL (between tests).
    void clearFiles()
    {
        QDir dav(davPath());
        for (const QFileInfo &entry :
             dav.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
            if (entry.isDir())
                QDir(entry.filePath()).removeRecursively();
            else
                QFile::remove(entry.filePath());
        }
    }

    // A file written straight into the server's storage, readable by the server.
    void writeFile(const QString &relativePath, const QByteArray &bytes)
    {
        const QString path = davPath() + QLatin1Char('/') + relativePath;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(bytes);
        file.close();
        handOver(path);
    }

private:
    bool configure(QString *error)
    {
        if (!m_root.isValid()) {
            *error = QStringLiteral("no temporary folder");
            return false;
        }
        {
            QTcpServer finder;
            if (!finder.listen(QHostAddress::LocalHost, 0)) {
                *error = QStringLiteral("no free port");
                return false;
            }
            m_port = finder.serverPort();
        }
        const QString root = m_root.path();
        for (const char *folder : {"htdocs/dav", "lock", "run"})
            QDir().mkpath(root + QLatin1Char('/') + QLatin1String(folder));

        QProcess htpasswd;
        htpasswd.start(QStandardPaths::findExecutable(QStringLiteral("htpasswd")),
                       {QStringLiteral("-i"), QStringLiteral("-m"), QStringLiteral("-c"),
                        root + QStringLiteral("/htpasswd"), user()});
        htpasswd.write(m_password.toUtf8());
        htpasswd.closeWriteChannel();
        if (!htpasswd.waitForFinished(10'000) || htpasswd.exitCode() != 0) {
            *error = QStringLiteral("htpasswd failed: ") + QString::fromUtf8(htpasswd.readAll());
            return false;
        }

        const bool asRoot = ::geteuid() == 0;
        QString config;
        auto line = [&config](const QString &text) { config += text + QLatin1Char('\n'); };
        line(QStringLiteral("ServerRoot \"%1\"").arg(root));
        line(QStringLiteral("ServerName 127.0.0.1"));
        line(QStringLiteral("Listen 127.0.0.1:%1").arg(m_port));
        line(QStringLiteral("PidFile \"%1/run/httpd.pid\"").arg(root));
        line(QStringLiteral("ErrorLog \"%1/error.log\"").arg(root));
        line(QStringLiteral("LogLevel warn"));
        line(QStringLiteral("Mutex file:%1/run default").arg(root));
        for (const char *module : {"mpm_prefork", "authn_core", "authn_file", "authz_core",
                                   "authz_user", "auth_basic", "dav", "dav_fs"}) {
            line(QStringLiteral("LoadModule %1_module \"%2/mod_%1.so\"")
                     .arg(QLatin1String(module), modulesDir()));
        }
        if (asRoot) {
            line(QStringLiteral("User nobody"));
            line(QStringLiteral("Group nogroup"));
        }
        line(QStringLiteral("StartServers %1").arg(m_workers));
        line(QStringLiteral("MinSpareServers %1").arg(m_workers));
        line(QStringLiteral("MaxSpareServers %1").arg(std::max(6, m_workers)));
        line(QStringLiteral("MaxRequestWorkers %1").arg(std::max(12, m_workers)));
        line(QStringLiteral("KeepAlive On"));
        line(QStringLiteral("DocumentRoot \"%1/htdocs\"").arg(root));
        line(QStringLiteral("DavLockDB \"%1/lock/DavLock\"").arg(root));
        line(QStringLiteral(
            "<Directory />\n  AllowOverride None\n  Require all denied\n</Directory>"));
        line(QStringLiteral("<Directory \"%1/htdocs/dav\">\n"
                            "  Dav On\n"
                            "  Options None\n"
                            "  AllowOverride None\n"
                            "  AuthType Basic\n"
                            "  AuthName \"Owlvana test\"\n"
                            "  AuthBasicProvider file\n"
                            "  AuthUserFile \"%1/htpasswd\"\n"
                            "  Require valid-user\n"
                            "</Directory>")
                 .arg(root));
        QFile file(root + QStringLiteral("/httpd.conf"));
        if (!file.open(QIODevice::WriteOnly)) {
            *error = QStringLiteral("cannot write httpd.conf");
            return false;
        }
        file.write(config.toUtf8());
        file.close();

        if (asRoot) {
            // The server's own user must reach its files and write the DAV and lock folders.
            ::chmod(QFile::encodeName(root).constData(), 0755);
            ::chmod(QFile::encodeName(root + QStringLiteral("/htpasswd")).constData(), 0644);
            handOver(root + QStringLiteral("/htdocs/dav"));
            handOver(root + QStringLiteral("/lock"));
        }
        m_configured = true;
        return true;
    }

    static void handOver(const QString &path)
    {
        if (::geteuid() != 0)
            return;
        const passwd *nobody = ::getpwnam("nobody");
        const group *nogroup = ::getgrnam("nogroup");
        if (!nobody || !nogroup)
            return;
        if (::chown(QFile::encodeName(path).constData(), nobody->pw_uid, nogroup->gr_gid) != 0)
            return;
    }

    QTemporaryDir m_root;
    QString m_password;
    int m_workers = 2;
    quint16 m_port = 0;
    bool m_configured = false;
    std::unique_ptr<QProcess> m_process;
};
