#pragma once

#include <QString>
#include <QStringList>
#include <functional>

// Runs the system's ping for one address and hands its output over as it arrives.
// The address is passed as a single argument, never through a shell, and only host names
// and IP addresses are accepted, so the address can neither become an option of ping nor
// a command of its own.
class PingCommand {
public:
    using OutputSink = std::function<void(const QString &)>;

    // The program run; "ping" found through the search path unless changed (tests use a script).
    void setProgram(const QString &program) { m_program = program; }
    QString program() const { return m_program; }

    // A DNS host name, an IPv4 or an IPv6 address, at most 253 characters.
    static bool IsValidAddress(const QString &address);
    // The arguments for one bounded run against the address.
    static QStringList Arguments(const QString &address);

    // Runs the command and waits for its end while the user interface keeps working. Standard
    // output and error are decoded from the system's 8-bit code page and passed to sink piece by
    // piece. False when the address is refused or the program could not be started.
    bool run(const QString &address, const OutputSink &sink) const;

private:
    QString m_program = QStringLiteral("ping");
};
