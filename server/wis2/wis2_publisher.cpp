#include "wis2_publisher.h"

#include <QDateTime>
#include <QRandomGenerator>

#include <mosquitto.h>

namespace wexa_server::wis2 {

namespace {
struct LibraryInit
{
    LibraryInit() { mosquitto_lib_init(); }
    ~LibraryInit() { mosquitto_lib_cleanup(); }
};
constexpr int kMaxBackoffMs = 60000;
} // namespace

Publisher::Publisher(Outbox *outbox, const BrokerConfig &config, QObject *parent)
    : QObject(parent), m_outbox(outbox), m_config(config)
{
    static LibraryInit init;
    m_misc.setInterval(500);
    connect(&m_misc, &QTimer::timeout, this, [this] {
        if (m_mosq && m_read)
            afterIo(mosquitto_loop_misc(m_mosq));
    });
    m_reconnect.setSingleShot(true);
    connect(&m_reconnect, &QTimer::timeout, this, &Publisher::connectNow);
    // Notifications queued by another server process on the same database.
    m_poll.setInterval(1000);
    connect(&m_poll, &QTimer::timeout, this, &Publisher::pump);
}

Publisher::~Publisher()
{
    stop();
}

bool Publisher::start(QString *error)
{
    m_mosq = mosquitto_new(m_config.clientId.toUtf8().constData(), /*clean_session=*/false, this);
    if (!m_mosq) {
        if (error) *error = QStringLiteral("libmosquitto cannot make a client");
        return false;
    }
    mosquitto_int_option(m_mosq, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    mosquitto_connect_callback_set(m_mosq, &Publisher::onConnect);
    mosquitto_disconnect_callback_set(m_mosq, &Publisher::onDisconnect);
    mosquitto_publish_callback_set(m_mosq, &Publisher::onPublish);
    // Our window, not libmosquitto's, limits what is in flight.
    mosquitto_max_inflight_messages_set(m_mosq, 0);
    if (!m_config.user.isEmpty()) {
        QString why;
        const QByteArray password = readSecretFile(m_config.passwordFile, &why);
        if (password.isEmpty()) {
            if (error) *error = QStringLiteral("broker password: %1").arg(why);
            return false;
        }
        if (mosquitto_username_pw_set(m_mosq, m_config.user.toUtf8().constData(), password.constData()) != MOSQ_ERR_SUCCESS) {
            if (error) *error = QStringLiteral("libmosquitto refuses the user name");
            return false;
        }
    }
    if (!m_config.caFile.isEmpty()) {
        const int rc = mosquitto_tls_set(m_mosq, m_config.caFile.toUtf8().constData(), nullptr,
                                         m_config.certFile.isEmpty() ? nullptr : m_config.certFile.toUtf8().constData(),
                                         m_config.keyFile.isEmpty() ? nullptr : m_config.keyFile.toUtf8().constData(), nullptr);
        if (rc != MOSQ_ERR_SUCCESS) {
            if (error) *error = QStringLiteral("TLS: %1").arg(QString::fromUtf8(mosquitto_strerror(rc)));
            return false;
        }
    }
    m_stopping = false;
    m_misc.start();
    m_poll.start();
    connectNow();
    return true;
}

void Publisher::stop()
{
    m_stopping = true;
    m_misc.stop();
    m_poll.stop();
    m_reconnect.stop();
    if (m_mosq) {
        if (m_connected) {
            mosquitto_disconnect(m_mosq);
            mosquitto_loop_write(m_mosq, 1);
        }
        dropSocket();
        mosquitto_destroy(m_mosq);
        m_mosq = nullptr;
    }
    m_connected = false;
    m_inFlight.clear();
}

void Publisher::connectNow()
{
    if (!m_mosq || m_stopping)
        return;
    const QByteArray host = m_config.host.toUtf8();
    // The first connect sets the broker's address; later ones keep the
    // client's state (what is in flight is sent again after CONNACK).
    const int rc = m_everConnected
        ? mosquitto_reconnect_async(m_mosq)
        : mosquitto_connect_async(m_mosq, host.constData(), m_config.port, m_config.keepaliveSeconds);
    if (rc != MOSQ_ERR_SUCCESS) {
        emit logLine(QStringLiteral("WIS2 broker %1:%2 not reached: %3")
                         .arg(m_config.host).arg(m_config.port).arg(QString::fromUtf8(mosquitto_strerror(rc))));
        scheduleReconnect();
        return;
    }
    m_everConnected = true;
    watchSocket();
}

void Publisher::scheduleReconnect()
{
    if (m_stopping || m_reconnect.isActive())
        return;
    // A little jitter so that several servers do not return in step.
    const int delay = m_backoffMs + int(QRandomGenerator::global()->bounded(m_backoffMs / 4 + 1));
    m_backoffMs = qMin(m_backoffMs * 2, kMaxBackoffMs);
    m_reconnect.start(delay);
}

void Publisher::watchSocket()
{
    dropSocket();
    const int fd = mosquitto_socket(m_mosq);
    if (fd < 0) {
        scheduleReconnect();
        return;
    }
    m_read = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    connect(m_read.get(), &QSocketNotifier::activated, this, [this] {
        if (m_mosq)
            afterIo(mosquitto_loop_read(m_mosq, 16));
    });
    m_write = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Write);
    connect(m_write.get(), &QSocketNotifier::activated, this, [this] {
        if (m_mosq)
            afterIo(mosquitto_loop_write(m_mosq, 16));
    });
    updateWriteWatch();
}

void Publisher::dropSocket()
{
    // Notifiers must go before their descriptor is closed or reused.
    m_read.reset();
    m_write.reset();
}

void Publisher::updateWriteWatch()
{
    if (m_write)
        m_write->setEnabled(m_mosq && mosquitto_want_write(m_mosq));
}

void Publisher::afterIo(int rc)
{
    if (!m_mosq)
        return;
    if (rc != MOSQ_ERR_SUCCESS || mosquitto_socket(m_mosq) < 0) {
        handleDisconnect(rc);
        return;
    }
    updateWriteWatch();
}

void Publisher::handleDisconnect(int rc)
{
    dropSocket();
    const bool was = m_connected;
    m_connected = false;
    if (was) {
        emit logLine(QStringLiteral("WIS2 broker %1:%2 lost: %3")
                         .arg(m_config.host).arg(m_config.port).arg(QString::fromUtf8(mosquitto_strerror(rc))));
        emit connectedChanged(false);
    }
    scheduleReconnect();
}

void Publisher::onConnect(mosquitto *, void *self, int rc)
{
    auto *p = static_cast<Publisher *>(self);
    if (rc != 0) {
        emit p->logLine(QStringLiteral("WIS2 broker %1:%2 refused the connection: %3")
                            .arg(p->m_config.host).arg(p->m_config.port).arg(QString::fromUtf8(mosquitto_connack_string(rc))));
        return; // the broker closes; the disconnect brings the next attempt
    }
    p->m_connected = true;
    p->m_backoffMs = 1000;
    emit p->logLine(QStringLiteral("WIS2 broker %1:%2 connected").arg(p->m_config.host).arg(p->m_config.port));
    emit p->connectedChanged(true);
    // Deferred: we are inside libmosquitto's read.
    QMetaObject::invokeMethod(p, &Publisher::pump, Qt::QueuedConnection);
}

void Publisher::onDisconnect(mosquitto *, void *self, int rc)
{
    auto *p = static_cast<Publisher *>(self);
    if (p->m_stopping)
        return;
    QMetaObject::invokeMethod(p, [p, rc] { p->handleDisconnect(rc == 0 ? MOSQ_ERR_CONN_LOST : rc); }, Qt::QueuedConnection);
}

void Publisher::onPublish(mosquitto *, void *self, int mid)
{
    auto *p = static_cast<Publisher *>(self);
    const auto it = p->m_inFlight.find(mid);
    if (it == p->m_inFlight.end())
        return;
    const Handed h = it.value();
    p->m_inFlight.erase(it);
    if (!p->m_outbox->markAcknowledged(h.seq, QDateTime::currentMSecsSinceEpoch()))
        emit p->logLine(QStringLiteral("WIS2 outbox: %1").arg(p->m_outbox->lastError()));
    emit p->acknowledged(h.seq, h.messageId);
    QMetaObject::invokeMethod(p, &Publisher::pump, Qt::QueuedConnection);
}

void Publisher::wake()
{
    pump();
}

void Publisher::pump()
{
    if (!m_mosq || !m_connected)
        return;
    while (m_inFlight.size() < m_config.window) {
        const QVector<OutboxEntry> batch = m_outbox->pending(m_lastHandedSeq, m_config.window - int(m_inFlight.size()));
        if (batch.isEmpty())
            break;
        for (const OutboxEntry &e : batch) {
            int mid = 0;
            const QByteArray topic = e.topic.toUtf8();
            const int rc = mosquitto_publish(m_mosq, &mid, topic.constData(), e.payload.size(), e.payload.constData(),
                                             /*qos=*/1, /*retain=*/false);
            if (rc != MOSQ_ERR_SUCCESS) {
                // Not handed over: the next connection takes it from the outbox.
                updateWriteWatch();
                return;
            }
            m_inFlight.insert(mid, Handed{e.seq, e.messageId});
            m_lastHandedSeq = e.seq;
        }
    }
    updateWriteWatch();
}

} // namespace wexa_server::wis2
