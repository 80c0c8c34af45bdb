/*
 * Checks an address against a host-name pattern or an IPv6 parse, builds a bounded ping argument
 * list for the platform, and runs the program through QProcess. A local event loop lets the caller
 * wait while events still flow. Output is decoded as it arrives and passed to the sink, with a
 * final drain after the process ends.
 */
#include "pingcommand.h"

#include <QEventLoop>
#include <QHostAddress>
#include <QProcess>
#include <QRegularExpression>
#include <QStringDecoder>

namespace {

constexpr int MaxAddressLength = 253;
constexpr int EchoRequests = 4;
constexpr int ReplyTimeoutSeconds = 2;

// Each label has 1 to 63 letters, digits or hyphens and neither starts nor ends with a hyphen; a
// trailing dot is allowed. Dotted IPv4 addresses also match this pattern.
bool isHostName(const QString &address) {
    static const QRegularExpression hostName(
        QStringLiteral("^[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?"
                       "(?:\\.[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?)*\\.?$"));
    return hostName.match(address).hasMatch();
}

// The character filter runs first, then QHostAddress must parse the text as IPv6; "::1", for
// example, passes.
bool isIpv6Address(const QString &address) {
    static const QRegularExpression ipv6Characters(QStringLiteral("^[0-9A-Fa-f:.]+$"));
    if (!ipv6Characters.match(address).hasMatch())
        return false;
    QHostAddress host;
    return host.setAddress(address) && host.protocol() == QAbstractSocket::IPv6Protocol;
}

} // namespace

bool PingCommand::IsValidAddress(const QString &address) {
    if (address.isEmpty() || address.size() > MaxAddressLength)
        return false;
    return isHostName(address) || isIpv6Address(address);
}

QStringList PingCommand::Arguments(const QString &address) {
#ifdef Q_OS_WIN
    // On Windows, -w takes milliseconds, so the 2 seconds become 2000; elsewhere, -W takes
    // seconds.
    return {QStringLiteral("-n"), QString::number(EchoRequests), QStringLiteral("-w"),
            QString::number(ReplyTimeoutSeconds * 1000), address};
#else
    return {QStringLiteral("-c"), QString::number(EchoRequests), QStringLiteral("-W"),
            QString::number(ReplyTimeoutSeconds), address};
#endif
}

bool PingCommand::run(const QString &address, const OutputSink &sink) const {
    if (!IsValidAddress(address))
        return false;

    QProcess process;
    // Name resolution errors go to standard error here; the user must see them too.
    process.setProcessChannelMode(QProcess::MergedChannels);
    // One decoder keeps its state across chunks, so a multibyte character split between two reads
    // still decodes whole.
    QStringDecoder decoder(QStringDecoder::System);
    QObject::connect(&process, &QProcess::readyReadStandardOutput, &process,
                     [&] { sink(decoder.decode(process.readAllStandardOutput())); });

    QEventLoop loop;
    bool started = true;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    // Only FailedToStart ends the wait here; for any other error, the finished signal quits the
    // loop.
    QObject::connect(&process, &QProcess::errorOccurred, &loop, [&](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            started = false;
            loop.quit();
        }
    });

    process.start(m_program, Arguments(address), QIODevice::ReadOnly);
    // A start failure reported at once has already cleared started. The state check skips waiting
    // for a process that is no longer running.
    if (started && process.state() != QProcess::NotRunning)
        loop.exec();
    if (!started)
        return false;
    // Drains output that arrived after the last readyRead before finished.
    const QString rest = decoder.decode(process.readAllStandardOutput());
    if (!rest.isEmpty())
        sink(rest);
    return true;
}
