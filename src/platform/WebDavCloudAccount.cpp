/*
 * Keeps one WebDAV account and answers questions about it. The address and user name live in the
 * preferences, while the password lives in the credential store under a key built from both, with
 * a copy in memory once it is known. accountStatus and connection fetch the password through
 * readPassword, and only accountStatus contacts the server. signIn and signOut change the stored
 * state, raise a generation counter that keeps late password reads out of the cache, and announce
 * the change. Callers pass a context object, and their callback is dropped once it is destroyed.
 */
#include "platform/WebDavCloudAccount.h"

#include "platform/CredentialStore.h"
#include "platform/LogCategories.h"
#include "platform/Preferences.h"

#include <QHostAddress>
#include <QLoggingCategory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

namespace {

const QString kInvalidAddress = QStringLiteral("The server address is not valid.");
const QString kInsecureAddress = QStringLiteral(
    "The server address must start with https:// (plain http:// only for this computer).");
const QString kMissingUser = QStringLiteral("A user name is needed.");
const QString kMissingPassword = QStringLiteral("An app password is needed.");
const QString kSecretServiceFailed = QStringLiteral("The password could not be read: %1");
const QString kSecretWriteFailed = QStringLiteral("The password could not be stored: %1");
const QString kSecretDeleteFailed = QStringLiteral("The password could not be removed: %1");
const QString kNotWebDav =
    QStringLiteral("The server does not answer as a WebDAV server (HTTP %1).");
const QString kUnreachable = QStringLiteral("The server could not be reached: %1");

// Asks for a single small property, since the account check looks only at the HTTP status and does
// not parse the answer.
const QByteArray kPropfindBody =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
    "<d:propfind xmlns:d=\"DAV:\"><d:prop><d:resourcetype/></d:prop></d:propfind>";

bool isLoopbackHost(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

} // namespace

WebDavCloudAccount::WebDavCloudAccount(std::shared_ptr<Preferences> preferences,
                                       std::shared_ptr<CredentialStore> credentials,
                                       QObject *parent)
    : CloudAccount(parent), m_preferences(std::move(preferences)),
      m_credentials(std::move(credentials))
{
    // Milliseconds: a transfer that stalls for 15 seconds is aborted, and its reply still
    // finishes, so a waiting status check gets an answer.
    m_network.setTransferTimeout(15'000);
    // A redirect could carry the password elsewhere: answers are taken as they come.
    m_network.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

QString WebDavCloudAccount::serverUrlProblem(const QUrl &url)
{
    // User info is refused because the address is written to the preferences, where a password
    // inside it would end up in plain view. A query or fragment has no place in the address of a
    // collection.
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty() || url.hasQuery() ||
        url.hasFragment())
        return kInvalidAddress;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return {};
    if (scheme == QLatin1String("http") && isLoopbackHost(url.host()))
        return {};
    if (scheme == QLatin1String("http"))
        return kInsecureAddress;
    return kInvalidAddress;
}

QUrl WebDavCloudAccount::collectionUrl(const QUrl &url)
{
    // Gives equivalent spellings one form: "/dav/a/../files" and "/dav/files/" both become
    // "/dav/files/". Applying it again changes nothing, which secretKey relies on when it receives
    // an address that is already normalised.
    QUrl collection = url.adjusted(QUrl::NormalizePathSegments);
    if (!collection.path().endsWith(QLatin1Char('/')))
        collection.setPath(collection.path() + QLatin1Char('/'));
    return collection;
}

QByteArray WebDavCloudAccount::basicAuthorization(const QString &user, const QString &password)
{
    // User "a" with password "b" gives "Basic YTpi". Base64 only encodes the pair, so the header
    // must go only to addresses that pass serverUrlProblem.
    return "Basic " + (user + QLatin1Char(':') + password).toUtf8().toBase64();
}

QUrl WebDavCloudAccount::serverUrl() const
{
    return QUrl(m_preferences->stringValue(QLatin1String(serverUrlKey)));
}

QString WebDavCloudAccount::userName() const
{
    return m_preferences->stringValue(QLatin1String(userNameKey));
}

bool WebDavCloudAccount::isConfigured() const
{
    // Looks at the preferences alone; the password may still be missing from the credential store,
    // which shows only when it is read.
    return !serverUrl().isEmpty() && !userName().isEmpty();
}

QString WebDavCloudAccount::secretKey(const QUrl &serverUrl, const QString &user) const
{
    // Both parts identify the secret, so changing either the user or the address leads to another
    // entry. The address is normalised first so that a trailing slash makes no difference.
    return QStringLiteral("webdav:") + user + QLatin1Char('@') +
           collectionUrl(serverUrl).toString(QUrl::FullyEncoded);
}

void WebDavCloudAccount::readPassword(
    QObject *context,
    std::function<void(const std::optional<QString> &, bool notFound, const QString &)> done)
{
    if (m_password) {
        const QString password = *m_password;
        QPointer<QObject> guard(context);
        // Queued even though the password is at hand, so that `done` does not run before this call
        // has returned.
        QMetaObject::invokeMethod(
            this,
            [guard, done, password] {
                if (guard)
                    done(password, false, {});
            },
            Qt::QueuedConnection);
        return;
    }
    // Remembers which account the read belongs to. If the read starts at generation 3 and signOut
    // raises it to 4 meanwhile, the result still reaches the caller but is not cached, so the old
    // password cannot come back into memory.
    const quint64 generation = m_generation;
    QPointer<WebDavCloudAccount> self(this);
    QPointer<QObject> guard(context);
    m_credentials->readSecret(
        secretKey(serverUrl(), userName()), this,
        [self, guard, generation, done](const CredentialStore::Result &result) {
            if (!self || !guard)
                return;
            if (result.ok() && result.secret && generation == self->m_generation)
                self->m_password = result.secret;
            // Three outcomes: a password, nothing stored (a successful read without a secret
            // counts as this), or a failure with its text. The last branch dereferences the error,
            // so it depends on a failed result carrying one.
            if (result.ok() && result.secret)
                done(result.secret, false, {});
            else if (result.notFound || result.ok())
                done(std::nullopt, true, {});
            else
                done(std::nullopt, false, kSecretServiceFailed.arg(*result.error));
        });
}

void WebDavCloudAccount::accountStatus(QObject *context, StatusDone done)
{
    QPointer<QObject> guard(context);
    // Delivers the answers that need no password through the event loop, so the caller is not
    // called back from inside accountStatus.
    auto answer = [this, guard, done](CloudAccountStatus status, std::optional<QString> error) {
        QMetaObject::invokeMethod(
            this,
            [guard, done, status, error] {
                if (guard)
                    done({status, error});
            },
            Qt::QueuedConnection);
    };
    if (!isConfigured()) {
        answer(CloudAccountStatus::NoAccount, std::nullopt);
        return;
    }
    const QUrl base = serverUrl();
    // The stored address is checked again before the password is read, so a plain http address of
    // another computer in the preferences is not sent the password.
    if (const QString problem = serverUrlProblem(base); !problem.isEmpty()) {
        answer(CloudAccountStatus::CouldNotDetermine, problem);
        return;
    }
    // User and address are captured before the read, so the request goes out with the pair the
    // password was looked up for even if the account changes meanwhile.
    const QString user = userName();
    readPassword(this, [this, guard, done, base, user](const std::optional<QString> &password,
                                                       bool notFound, const QString &error) {
        if (!guard)
            return;
        if (!password) {
            if (notFound)
                done({CloudAccountStatus::NoAccount, std::nullopt});
            else
                done({CloudAccountStatus::CouldNotDetermine, error});
            return;
        }
        QNetworkRequest request(collectionUrl(base));
        request.setRawHeader("Authorization", basicAuthorization(user, *password));
        // Depth 0 asks about the collection itself and not its children, which keeps the answer
        // small however full the folder is.
        request.setRawHeader("Depth", "0");
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/xml; charset=utf-8");
        QNetworkReply *reply = m_network.sendCustomRequest(request, "PROPFIND", kPropfindBody);
        connect(reply, &QNetworkReply::finished, this, [reply, guard, done] {
            // Comes before the guard check so that the reply is freed even when the caller has
            // gone.
            reply->deleteLater();
            if (!guard)
                return;
            // Without an HTTP answer the attribute is unset and converts to 0, which leads to the
            // unreachable branch below.
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            // 207 Multi-Status is what a WebDAV server answers to PROPFIND. An ordinary web page
            // with 200, or a redirect such as 302 that is not followed, is reported as not WebDAV
            // with its number.
            if (status == 207) {
                done({CloudAccountStatus::Available, std::nullopt});
            } else if (status == 401 || status == 403) {
                done({CloudAccountStatus::Restricted, std::nullopt});
            } else if (status != 0) {
                done({CloudAccountStatus::CouldNotDetermine, kNotWebDav.arg(status)});
            } else {
                qCInfo(lcCloudAccount).noquote() << "Account check failed:" << reply->errorString();
                done({CloudAccountStatus::CouldNotDetermine,
                      kUnreachable.arg(reply->errorString())});
            }
        });
    });
}

// Hands out address, user and password without contacting the server. No value with an empty text
// means there is no account, which includes a password missing from the store; no value with a
// text describes a problem.
void WebDavCloudAccount::connection(QObject *context, ConnectionDone done)
{
    QPointer<QObject> guard(context);
    if (!isConfigured()) {
        QMetaObject::invokeMethod(
            this,
            [guard, done] {
                if (guard)
                    done(std::nullopt, QString());
            },
            Qt::QueuedConnection);
        return;
    }
    const QUrl base = serverUrl();
    const QString user = userName();
    if (const QString problem = serverUrlProblem(base); !problem.isEmpty()) {
        QMetaObject::invokeMethod(
            this,
            [guard, done, problem] {
                if (guard)
                    done(std::nullopt, problem);
            },
            Qt::QueuedConnection);
        return;
    }
    readPassword(this, [guard, done, base, user](const std::optional<QString> &password, bool,
                                                 const QString &error) {
        if (!guard)
            return;
        if (!password) {
            done(std::nullopt, error);
            return;
        }
        done(Connection{collectionUrl(base), user, *password}, QString());
    });
}

void WebDavCloudAccount::signIn(const QUrl &serverUrl, const QString &user, const QString &password,
                                QObject *context, Done done)
{
    QPointer<QObject> guard(context);
    auto fail = [this, guard, done](const QString &error) {
        QMetaObject::invokeMethod(
            this,
            [guard, done, error] {
                if (guard)
                    done(false, error);
            },
            Qt::QueuedConnection);
    };
    // The checks run in order and the first failure is reported; nothing has been stored by then.
    if (const QString problem = serverUrlProblem(serverUrl); !problem.isEmpty())
        return fail(problem);
    if (user.trimmed().isEmpty())
        return fail(kMissingUser);
    // Unlike the user name, the password is not trimmed, as spaces may belong to it.
    if (password.isEmpty())
        return fail(kMissingPassword);

    const QUrl collection = collectionUrl(serverUrl);
    const QString trimmedUser = user.trimmed();
    QPointer<WebDavCloudAccount> self(this);
    // The secret is written before the preferences, so a failed write leaves the previous account
    // as it was. The server is not asked whether it accepts the password; accountStatus finds that
    // out.
    m_credentials->writeSecret(
        secretKey(collection, trimmedUser), password, this,
        [self, guard, done, collection, trimmedUser,
         password](const CredentialStore::Result &result) {
            if (!self)
                return;
            if (!result.ok()) {
                if (guard)
                    done(false, kSecretWriteFailed.arg(*result.error));
                return;
            }
            // Must be worked out before the preferences are overwritten, as it is built from them.
            // When the same account signs in again the two keys are equal and the deletion below
            // is skipped, since it would remove the password just written.
            const QString oldKey = self->isConfigured()
                                       ? self->secretKey(self->serverUrl(), self->userName())
                                       : QString();
            // Raised together with the new cached password, so a read still under way for the
            // previous account cannot replace it.
            ++self->m_generation;
            self->m_password = password;
            self->m_preferences->setValue(QLatin1String(serverUrlKey),
                                          collection.toString(QUrl::FullyEncoded));
            self->m_preferences->setValue(QLatin1String(userNameKey), trimmedUser);
            // A password left under the previous account's key is removed.
            if (!oldKey.isEmpty() && oldKey != self->secretKey(collection, trimmedUser))
                self->m_credentials->deleteSecret(oldKey, self,
                                                  [](const CredentialStore::Result &) {});
            // Only the callback depends on the context; accountChanged goes out regardless,
            // because the stored account has changed either way.
            if (guard)
                done(true, QString());
            Q_EMIT self->accountChanged();
        });
}

void WebDavCloudAccount::signOut(QObject *context, Done done)
{
    QPointer<QObject> guard(context);
    // Signing out without an account succeeds and emits no accountChanged, as nothing changed.
    if (!isConfigured()) {
        QMetaObject::invokeMethod(
            this,
            [guard, done] {
                if (guard)
                    done(true, QString());
            },
            Qt::QueuedConnection);
        return;
    }
    // Taken while the preferences still hold the address and user; after the removal below the key
    // could no longer be built.
    const QString key = secretKey(serverUrl(), userName());
    // The account is forgotten locally before the secret is deleted. If the deletion fails, the
    // caller gets false and the reason, but isConfigured already answers false.
    ++m_generation;
    m_password.reset();
    m_preferences->remove(QLatin1String(serverUrlKey));
    m_preferences->remove(QLatin1String(userNameKey));
    QPointer<WebDavCloudAccount> self(this);
    m_credentials->deleteSecret(
        key, this, [self, guard, done](const CredentialStore::Result &result) {
            if (!self)
                return;
            // A secret that was already gone counts as success, because the wanted state is
            // reached.
            const bool ok = result.ok() || result.notFound;
            if (guard)
                done(ok, ok ? QString() : kSecretDeleteFailed.arg(*result.error));
            Q_EMIT self->accountChanged();
        });
}
