/*
 * Builds the plain-text block that ends a feedback mail from the application's version and what
 * uname() reports. mailBody() joins the parts in a fixed order and reads each value afresh. A
 * failing uname() leaves the device type empty and the OS version at "0.0.0", so the mail still
 * gets its block.
 */
#include "app/SupportDiagnostics.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <sys/utsname.h>

namespace SupportDiagnostics {
namespace {
const char *const kSimulatorModelVariable = "SIMULATOR_MODEL_IDENTIFIER";
const QString kSeparator = QStringLiteral("------------------------------------");
const QString kKeepInfo =
    QStringLiteral("\n\nPlease don't remove the info below for debug purposes:\n\n");
const QString kVersionLabel = QStringLiteral(" Version: ");
const QString kDeviceLabel = QStringLiteral("\nDevice Type: ");
const QString kOsLabel = QStringLiteral("\nOS Version: ");

// A utsname field up to its terminating NUL, with any NUL bytes dropped.
QString fieldText(const char *field, size_t size)
{
    QByteArray bytes(field, qsizetype(size));
    // The whole fixed-size array was copied, so this strips the padding behind the text.
    bytes.replace('\0', QByteArray());
    return QString::fromLocal8Bit(bytes);
}
} // namespace

QString appVersion()
{
    return QCoreApplication::applicationVersion();
}

QString deviceModelIdentifier()
{
    // Being set is enough: a variable set to nothing gives an empty device type, and uname() is
    // not asked.
    if (qEnvironmentVariableIsSet(kSimulatorModelVariable))
        return qEnvironmentVariable(kSimulatorModelVariable);
    struct utsname info {};
    if (uname(&info) != 0)
        return {};
    return fieldText(info.machine, sizeof(info.machine));
}

QString versionTriple(const QString &release)
{
    static const QRegularExpression leadingNumbers(
        QStringLiteral("^(\\d+)(?:\\.(\\d+))?(?:\\.(\\d+))?"));
    const auto match = leadingNumbers.match(release);
    // Each part goes through a number, which drops leading zeros: "5.04-rc1" gives 5, 4 and a
    // missing third part, so "5.4.0". Text that does not start with a digit gives "0.0.0".
    auto part = [&match](int index) {
        const QString text = match.captured(index);
        return text.isEmpty() ? QStringLiteral("0") : QString::number(text.toULongLong());
    };
    return part(1) + QLatin1Char('.') + part(2) + QLatin1Char('.') + part(3);
}

QString osVersion()
{
    struct utsname info {};
    if (uname(&info) != 0)
        return versionTriple(QString());
    return versionTriple(fieldText(info.release, sizeof(info.release)));
}

QString mailBody(const QString &appName)
{
    return QString(12, QLatin1Char('\n')) + kSeparator + kKeepInfo + appName + kVersionLabel +
           appVersion() + kDeviceLabel + deviceModelIdentifier() + kOsLabel + osVersion();
}

} // namespace SupportDiagnostics
