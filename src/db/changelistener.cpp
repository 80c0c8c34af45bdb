#include "changelistener.h"

#include "db_statements.h"
#include "dbsession.h"

#include <QSocketNotifier>
#include <libpq-fe.h>

namespace {

const QByteArray Channel = QByteArrayLiteral("exchange_changes");

} // namespace

ChangeListener::ChangeListener(DbSession &session, QObject *parent)
    : QObject(parent)
    , m_session(session) {}

ChangeListener::~ChangeListener() {
    if (!m_started)
        return;
    m_session.setAfterConnect({});
    m_session.setBeforeDisconnect({});
    m_session.setNotificationSink({});
}

void ChangeListener::start() {
    if (m_started)
        return;
    m_started = true;
    m_session.setNotificationSink([this](const QByteArray &channel, const QByteArray &payload) {
        if (channel == Channel)
            emit changed(QString::fromUtf8(payload));
    });
    m_session.setAfterConnect([this](DbSession &) { listen(); });
    // The socket closes with the connection; a notifier left on it would watch whatever file
    // takes its number next.
    m_session.setBeforeDisconnect([this](DbSession &) { stopWatching(); });
    if (m_session.isConnected())
        listen();
}

void ChangeListener::listen() {
    stopWatching();
    try {
        // A utility statement: sent whole, never prepared.
        m_session.exec(DbSql::ListenChangesSql, {}, false);
    } catch (const std::exception &) {
        // Without the notices the reader's own timer still brings every change, only later.
        return;
    }
    m_notifier = new QSocketNotifier(PQsocket(m_session.handle()), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &ChangeListener::readable);
}

void ChangeListener::stopWatching() {
    if (!m_notifier)
        return;
    // Possibly from within the notifier's own signal, through a reader that reconnected.
    m_notifier->setEnabled(false);
    m_notifier->deleteLater();
    m_notifier = nullptr;
}

void ChangeListener::readable() {
    // The probe reads what came; the notices in it reach the sink on the way.
    if (m_session.probe())
        return;
    // A backend that ended leaves its socket readable for good: stop watching it until the
    // next connection, and let the reader meet the loss now.
    m_notifier->setEnabled(false);
    emit changed(QString());
}
