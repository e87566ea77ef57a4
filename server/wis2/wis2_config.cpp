#include "wis2_config.h"

#include <QFile>
#include <QUrl>

namespace wexa_server::wis2 {

bool parseWis2Key(const QString &key, const QString &value, Wis2Config &c, QString &error)
{
    bool ok = true;
    if (key == QLatin1String("centre_id")) {
        if (!isCentreId(value)) {
            error = QStringLiteral("centre_id is tld-centre-name in lower case (for example ru-example-centre)");
            return false;
        }
        c.dataset.centreId = value;
    } else if (key == QLatin1String("metadata_id")) c.dataset.metadataId = value;
    else if (key == QLatin1String("data_url")) {
        const QUrl url(value, QUrl::StrictMode);
        if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")) || url.host().isEmpty()) {
            error = QStringLiteral("data_url is an http or https address");
            return false;
        }
        QString v = value;
        while (v.endsWith(QLatin1Char('/')))
            v.chop(1);
        c.dataset.dataBaseUrl = v;
    } else if (key == QLatin1String("broker_host")) c.broker.host = value;
    else if (key == QLatin1String("broker_port")) {
        const int port = value.toInt(&ok);
        if (!ok || port < 1 || port > 65535) { error = QStringLiteral("broker_port must be 1...65535"); return false; }
        c.broker.port = port;
    } else if (key == QLatin1String("client_id")) c.broker.clientId = value;
    else if (key == QLatin1String("user")) c.broker.user = value;
    else if (key == QLatin1String("password_file")) c.broker.passwordFile = value;
    else if (key == QLatin1String("password")) {
        error = QStringLiteral("the broker password goes into a file named by password_file, not here");
        return false;
    } else if (key == QLatin1String("ca_file")) c.broker.caFile = value;
    else if (key == QLatin1String("cert_file")) c.broker.certFile = value;
    else if (key == QLatin1String("key_file")) c.broker.keyFile = value;
    else if (key == QLatin1String("keepalive")) {
        const int s = value.toInt(&ok);
        if (!ok || s < 5 || s > 3600) { error = QStringLiteral("keepalive must be 5...3600 seconds"); return false; }
        c.broker.keepaliveSeconds = s;
    } else if (key == QLatin1String("window")) {
        const int w = value.toInt(&ok);
        if (!ok || w < 1 || w > 1000) { error = QStringLiteral("window must be 1...1000"); return false; }
        c.broker.window = w;
    } else if (key == QLatin1String("admin_token_file")) c.adminTokenFile = value;
    else {
        error = QStringLiteral("unknown key %1 in [wis2]").arg(key);
        return false;
    }
    return true;
}

bool checkWis2Config(Wis2Config &c, QString &error)
{
    c.enabled = !c.dataset.centreId.isEmpty();
    if (!c.enabled)
        return true;
    if (c.dataset.dataBaseUrl.isEmpty()) { error = QStringLiteral("[wis2] needs data_url"); return false; }
    if (c.broker.host.isEmpty()) { error = QStringLiteral("[wis2] needs broker_host"); return false; }
    if (c.broker.clientId.isEmpty())
        c.broker.clientId = QStringLiteral("wexa-") + c.dataset.centreId;
    if (c.broker.user.isEmpty() != c.broker.passwordFile.isEmpty()) {
        error = QStringLiteral("[wis2] user and password_file go together");
        return false;
    }
    if (c.broker.certFile.isEmpty() != c.broker.keyFile.isEmpty()) {
        error = QStringLiteral("[wis2] cert_file and key_file go together");
        return false;
    }
    if (!c.broker.certFile.isEmpty() && c.broker.caFile.isEmpty()) {
        error = QStringLiteral("[wis2] a client certificate needs ca_file");
        return false;
    }
    return true;
}

QByteArray readSecretFile(const QString &path, QString *error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error) *error = QStringLiteral("cannot read %1: %2").arg(path, f.errorString());
        return QByteArray();
    }
    QByteArray line = f.readLine(4096);
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    if (line.isEmpty() && error)
        *error = QStringLiteral("%1 is empty").arg(path);
    return line;
}

} // namespace wexa_server::wis2
