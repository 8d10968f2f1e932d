/*
 * Builds a complete nginx configuration around the shipped relay files and runs it. The caller
 * sets the option fields, calls start(), then uses baseUrl() and the generated keys for requests
 * and reads the logs afterwards. start() copies and edits the shipped files once, then makes up to
 * three attempts, each with a new port, newly written port-dependent files and a new process.
 * Requests enter the relay's server on m_port and go to the upstream directly or, with tlsFront
 * set, through a second server in the same nginx.
 */
#pragma once

// The relay configuration of deploy/relay run by a real nginx, for the relay test and the
// relay benchmark: a temporary folder with the shipped relay files, the test's own listener
// (a free loopback port), upstream (plain HTTP on loopback) and secrets made at start, and
// nginx as a child process that is stopped with this object, or when its parent dies.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>
#include <memory>
#include <optional>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace RelayFixture {

// Names under .invalid never resolve. The relay connects to the upstream by address, so this is
// just the host name it uses for the provider when tlsFront is not set.
inline const QByteArray kProviderHost = "provider.invalid";

// Gives two hex digits per byte, so randomHex(14) is 28 characters long.
inline QString randomHex(int bytes)
{
    QByteArray raw(bytes, Qt::Uninitialized);
    for (char &c : raw)
        c = char(QRandomGenerator::system()->bounded(256));
    return QString::fromLatin1(raw.toHex());
}

// A well-formed partial key made now: four fields, 30 characters.
inline QString makePartialKey()
{
    // The fields take digits 0-6, 7-13, 14-20 and 21-26 of the 28, and with three separators that
    // makes 7 + 7 + 7 + 6 + 3 = 30. The last digit is left over.
    const QString hex = randomHex(14);
    return hex.mid(0, 7) + u'|' + hex.mid(7, 7) + u'|' + hex.mid(14, 7) + u'|' + hex.mid(21, 6);
}

// Listening on port 0 lets the system choose a free port, and the probe closes on return so that
// nginx can bind it. The port is not reserved in between, which is why start() tries again with
// another one. Returns 0 if listening fails.
inline quint16 freeLoopbackPort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

// Replaces the whole file and reports a short write as failure. The folder must exist already.
inline bool writeFile(const QString &path, const QByteArray &contents)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(contents) == contents.size();
}

// A file that cannot be opened reads as empty, so callers can't tell it from an empty one.
inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// nginx with the relay configuration, in a temporary folder of its own.
class RelayNginx {
public:
    // Stopping here comes before the members are destroyed, so nginx ends while its temporary
    // folder still exists.
    ~RelayNginx() { stop(); }

    // Both keys are made anew by start(), which overwrites earlier values; read them after it has
    // returned.
    QString providerKey;
    QString partialKey;
    // Off: the locations are used without their rate limits (for measurements that send
    // more requests than any student would).
    bool rateLimits = true;
    // Set: the whole-body deadline in seconds instead of the shipped one (relay.conf).
    std::optional<int> bodyDeadlineSeconds;
    // Set: the provider is reached over TLS as shipped (the shipped provider.conf with only
    // the address and the CA file changed), through a TLS front on loopback that presents
    // `certificate` and passes requests on to the upstream in plain HTTP, with the server
    // name the relay asked for in the header X-Test-Server-Name.
    struct TlsFront {
        // These paths go into the nginx configuration unquoted, so they must not contain spaces or
        // semicolons. caFile has to verify the certificate, since the relay checks it as shipped.
        QString certificate;
        QString key;
        QString caFile;
    };
    std::optional<TlsFront> tlsFront;

    // Starts nginx in front of the upstream on `upstreamPort`; `problem` says why not.
    bool start(quint16 upstreamPort, QString *problem)
    {
        // With a list of folders given, findExecutable() searches just those and not PATH.
        const QString nginx = QStandardPaths::findExecutable(
            QStringLiteral("nginx"), {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin"),
                                      QStringLiteral("/usr/local/sbin")});
        if (nginx.isEmpty()) {
            *problem = QStringLiteral("nginx is not installed (scripts/install-deps.sh)");
            return false;
        }
        const QString source = qEnvironmentVariable("OWLVANA_SOURCE_DIR");
        const QString shipped = source + QStringLiteral("/deploy/relay");
        // The isEmpty() test matters: with the variable unset, the path would become /deploy/relay
        // at the root of the file system.
        if (source.isEmpty() || !QFile::exists(shipped + QStringLiteral("/relay.conf"))) {
            *problem = QStringLiteral("OWLVANA_SOURCE_DIR does not hold deploy/relay");
            return false;
        }
        if (!m_dir.isValid()) {
            *problem = QStringLiteral("no temporary folder");
            return false;
        }
        providerKey = QStringLiteral("sk-relaytest-") + randomHex(24);
        partialKey = makePartialKey();

        const QString root = m_dir.path();
        const QString conf = root + QStringLiteral("/conf/owlvana-relay");
        for (const QString &sub : {QStringLiteral("/conf/owlvana-relay/secrets"),
                                   QStringLiteral("/logs"), QStringLiteral("/temp")})
            QDir().mkpath(root + sub);
        for (const QString &name :
             {QStringLiteral("relay.conf"), QStringLiteral("locations.conf")}) {
            // QFile::copy() does not overwrite, so once these files are in place another start()
            // on the same object fails here. Use a new object for each run.
            if (!QFile::copy(shipped + u'/' + name, conf + u'/' + name)) {
                *problem = QStringLiteral("cannot copy ") + name;
                return false;
            }
        }
        if (!rateLimits) {
            const QString locations = conf + QStringLiteral("/locations.conf");
            QByteArray text;
            // Matches lines that begin with the directive in the first column; an indented one
            // stays.
            for (const QByteArray &line : readFile(locations).split('\n')) {
                if (!line.startsWith("limit_req zone="))
                    text += line + '\n';
            }
            // Removed first because QFile::copy() also copies permissions, and a read-only source
            // would leave a copy that can't be opened for writing.
            QFile::remove(locations);
            writeFile(locations, text);
        }
        if (bodyDeadlineSeconds) {
            const QString relay = conf + QStringLiteral("/relay.conf");
            QByteArray text = readFile(relay);
            const QByteArray shippedDeadline = "map $host $owlvana_body_deadline {\n    default ";
            const qsizetype at = text.indexOf(shippedDeadline);
            if (at < 0) {
                *problem = QStringLiteral("relay.conf no longer has the body deadline map");
                return false;
            }
            // Replaces what stands between "default " and the next semicolon, so a deadline of 2
            // gives "default 2;" whatever the shipped value was.
            const qsizetype value = at + shippedDeadline.size();
            text.replace(value, text.indexOf(';', value) - value,
                         QByteArray::number(*bodyDeadlineSeconds));
            QFile::remove(relay);
            writeFile(relay, text);
        }
        const QByteArray r = root.toUtf8();
        QByteArray main;
        // The modules the shipped nginx.conf loads.
        for (const QByteArray &line :
             readFile(shipped + QStringLiteral("/nginx.conf")).split('\n')) {
            if (line.startsWith("load_module "))
                main += line + '\n';
        }
        // Without "daemon off" nginx would fork and its first process would exit, leaving QProcess
        // with nothing to watch or stop.
        main += "daemon off;\nworker_processes 1;\n";
        if (geteuid() == 0)
            main += "user root root;\n"; // CI runs as root; the workers must read this folder
        main += "pid " + r + "/nginx.pid;\n";
        main += "error_log " + r + "/logs/error.log info;\n";
        main += "events { worker_connections 256; }\n";
        // Relative includes are resolved from the folder of nginx.conf, that is conf/ in the
        // temporary folder. The access_log line names the owlvana_relay format and has to follow
        // relay.conf, because nginx wants a log format defined before its use.
        main += "http {\n";
        for (const char *kind : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"})
            main += "    " + QByteArray(kind) + "_temp_path " + r + "/temp/" + kind + ";\n";
        main += "    include owlvana-relay/relay.conf;\n";
        main += "    include owlvana-relay/provider.conf;\n";
        main += "    access_log " + r + "/logs/access.log owlvana_relay;\n";
        main += "    include owlvana-relay/site.conf;\n";
        main += "}\n";

        // The shipped provider.conf verifies TLS to the provider; here the upstream is the
        // fake model server on plain HTTP.
        const QByteArray provider = "upstream owlvana_provider {\n    server 127.0.0.1:" +
                                    QByteArray::number(upstreamPort) +
                                    ";\n    keepalive 8;\n}\n"
                                    "map $host $owlvana_provider_scheme {\n    default http;\n}\n"
                                    "map $host $owlvana_provider_host {\n    default " +
                                    kProviderHost + ";\n}\n";
        QByteArray shippedProvider;
        if (tlsFront) {
            shippedProvider = readFile(shipped + QStringLiteral("/provider.conf"));
            for (const char *expected :
                 {"server api.openai.com:443;", "/etc/ssl/certs/ca-certificates.crt;"}) {
                // replace() does nothing when the text is not found, and the relay would then
                // contact the real provider or check against the system's CA file. Requiring
                // exactly one match turns a changed provider.conf into a clear failure.
                if (shippedProvider.count(expected) != 1) {
                    *problem = QStringLiteral("provider.conf no longer has ") +
                               QString::fromLatin1(expected);
                    return false;
                }
            }
            shippedProvider.replace("/etc/ssl/certs/ca-certificates.crt;",
                                    tlsFront->caFile.toUtf8() + ";");
        }
        // The map entry gives the key back as its own value.
        const QByteArray keys =
            "\"" + partialKey.toUtf8() + "\" \"" + partialKey.toUtf8() + "\";\n";
        const QByteArray providerKeyLine =
            "proxy_set_header Authorization \"Bearer " + providerKey.toUtf8() + "\";\n";

        // The files that depend on the ports are rewritten in each attempt. An attempt that fails
        // leaves its text in `problem` even if a later one succeeds, so `problem` counts only when
        // start() returns false.
        for (int attempt = 0; attempt < 3; ++attempt) {
            m_port = freeLoopbackPort();
            QByteArray site = "server {\n    listen 127.0.0.1:" + QByteArray::number(m_port) +
                              ";\n    include owlvana-relay/locations.conf;\n}\n";
            QByteArray providerConf = provider;
            if (tlsFront) {
                quint16 frontPort = freeLoopbackPort();
                // The first probe is closed by now, so the system may hand out the same port
                // again, and the relay and the front need one each.
                while (frontPort == m_port)
                    frontPort = freeLoopbackPort();
                const QByteArray front = "127.0.0.1:" + QByteArray::number(frontPort);
                providerConf = shippedProvider;
                providerConf.replace("server api.openai.com:443;", "server " + front + ";");
                // The front ends TLS and forwards in plain HTTP. Buffering is off so that a
                // streamed answer reaches the relay as it is produced, and $ssl_server_name holds
                // the name sent in the TLS handshake.
                site += "server {\n    listen " + front +
                        " ssl;\n"
                        "    ssl_certificate " +
                        tlsFront->certificate.toUtf8() +
                        ";\n"
                        "    ssl_certificate_key " +
                        tlsFront->key.toUtf8() +
                        ";\n"
                        "    location / {\n"
                        "        proxy_pass http://127.0.0.1:" +
                        QByteArray::number(upstreamPort) +
                        ";\n"
                        "        proxy_http_version 1.1;\n"
                        "        proxy_buffering off;\n"
                        "        proxy_set_header Connection \"\";\n"
                        "        proxy_set_header Host $host;\n"
                        "        proxy_set_header X-Test-Server-Name $ssl_server_name;\n"
                        "    }\n}\n";
            }
            if (!writeFile(root + QStringLiteral("/conf/nginx.conf"), main) ||
                !writeFile(conf + QStringLiteral("/provider.conf"), providerConf) ||
                !writeFile(conf + QStringLiteral("/site.conf"), site) ||
                !writeFile(conf + QStringLiteral("/secrets/partial-keys.map"), keys) ||
                !writeFile(conf + QStringLiteral("/secrets/provider-key.conf"), providerKeyLine)) {
                *problem = QStringLiteral("cannot write the configuration");
                return false;
            }
            m_process = std::make_unique<QProcess>();
            m_process->setProcessChannelMode(QProcess::MergedChannels);
            // nginx goes when the test process goes, even when it crashes.
            m_process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
            // The -e option sends errors from before the configuration is read to the test's own
            // log instead of the built-in path.
            m_process->start(nginx,
                             {QStringLiteral("-p"), root + u'/', QStringLiteral("-c"),
                              root + QStringLiteral("/conf/nginx.conf"), QStringLiteral("-e"),
                              root + QStringLiteral("/logs/error.log")});
            // This shows just that the program was launched; whether it accepts connections is
            // checked below. A failed launch is not tried again.
            if (!m_process->waitForStarted(5000)) {
                *problem = QStringLiteral("nginx did not start: ") + m_process->errorString();
                return false;
            }
            if (waitUntilListening())
                return true;
            *problem = QStringLiteral("nginx did not listen: ") +
                       QString::fromUtf8(m_process->readAll() + errorLog());
            // The output is read before this call because stop() discards the process and its
            // buffers. nginx may still be running without listening, so it has to end before the
            // next attempt.
            stop();
        }
        return false;
    }

    void stop()
    {
        // Makes a call before start(), or a second call, do nothing.
        if (!m_process)
            return;
        if (m_process->state() != QProcess::NotRunning) {
            // If nginx has not ended within five seconds it is killed, so stop() can block for up
            // to about ten.
            m_process->terminate(); // fast shutdown
            if (!m_process->waitForFinished(5000)) {
                m_process->kill();
                m_process->waitForFinished(5000);
            }
        }
        // From here output() returns nothing, but the log files stay readable until this object is
        // destroyed.
        m_process.reset();
    }

    // The port is 0 until start() has picked one.
    QUrl baseUrl() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_port)); }
    QByteArray accessLog() const
    {
        return readFile(m_dir.path() + QStringLiteral("/logs/access.log"));
    }
    QByteArray errorLog() const
    {
        return readFile(m_dir.path() + QStringLiteral("/logs/error.log"));
    }
    // Reading takes the data out of the process buffer, so a second call returns only what arrived
    // since the first.
    QByteArray output() const { return m_process ? m_process->readAll() : QByteArray(); }

private:
    bool waitUntilListening()
    {
        QElapsedTimer timer;
        timer.start();
        // A try can last 200 ms and is followed by a pause of 50 ms, until ten seconds have
        // passed. The connection carries no request and closes when the socket goes out of scope.
        while (timer.elapsed() < 10000) {
            if (m_process->state() == QProcess::NotRunning)
                return false;
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, m_port);
            if (socket.waitForConnected(200))
                return true;
            QThread::msleep(50);
        }
        return false;
    }

    // Declared before the process so that it is destroyed after it; its destructor deletes the
    // folder with the configuration, keys and logs.
    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_process;
    quint16 m_port = 0;
};

} // namespace RelayFixture
