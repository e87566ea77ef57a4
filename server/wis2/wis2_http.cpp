#include "wis2_http.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QUrlQuery>

#include <httplib.h>

namespace wexa_server::wis2 {

bool isDataFileName(const QString &name)
{
    static const QRegularExpression form(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9._-]{0,199}$"));
    return form.match(name).hasMatch() && !name.contains(QLatin1String(".."));
}

bool sameSecret(const QByteArray &a, const QByteArray &b)
{
    unsigned char diff = a.size() == b.size() ? 0 : 1;
    const QByteArray &longer = a.size() >= b.size() ? a : b;
    for (int i = 0; i < longer.size(); ++i)
        diff |= static_cast<unsigned char>((i < a.size() ? a[i] : 0) ^ (i < b.size() ? b[i] : 0));
    return diff == 0;
}

void registerWis2Routes(httplib::Server &server, StoreWorker &worker, Wis2Service &service)
{
    const char *dataPattern = R"(/wis2/data/([^/]+))";
    auto serve = [&worker](const httplib::Request &req, httplib::Response &res) {
        const QString name = QString::fromStdString(req.matches[1]);
        if (!isDataFileName(name)) {
            res.status = 404;
            res.set_content("not found\n", "text/plain");
            return;
        }
        const auto file = worker.call([name](Store &store) { return Outbox(store.database().sql()).file(name); });
        if (!file) {
            res.status = 404;
            res.set_content("not found\n", "text/plain");
        } else if (file->deleted) {
            res.status = 410;
            res.set_content("deleted\n", "text/plain");
        } else {
            res.status = 200;
            // One address, one content: caches may keep it.
            res.set_header("Cache-Control", "public, max-age=31536000, immutable");
            res.set_content(file->content.toStdString(), "application/bufr");
        }
    };
    server.Get(dataPattern, serve);
    auto readOnly = [](const httplib::Request &, httplib::Response &res) {
        res.status = 405;
        res.set_header("Allow", "GET, HEAD");
        res.set_content("read-only\n", "text/plain");
    };
    server.Post(dataPattern, readOnly);
    server.Put(dataPattern, readOnly);
    server.Patch(dataPattern, readOnly);
    server.Delete(dataPattern, readOnly);

    server.Post("/wis2/admin/delete", [&worker, &service](const httplib::Request &req, httplib::Response &res) {
        QString why;
        const QByteArray token = service.config().adminTokenFile.isEmpty()
            ? QByteArray() : readSecretFile(service.config().adminTokenFile, &why);
        const std::string header = req.get_header_value("Authorization");
        const QByteArray given = QByteArray::fromStdString(header).startsWith("Bearer ")
            ? QByteArray::fromStdString(header).mid(7) : QByteArray();
        if (token.isEmpty() || given.isEmpty() || !sameSecret(token, given)) {
            service.logLine(QStringLiteral("WIS2: deletion refused to %1 (%2)")
                                .arg(QString::fromStdString(req.remote_addr),
                                     token.isEmpty() ? QStringLiteral("no admin token configured") : QStringLiteral("wrong or no token")));
            res.status = token.isEmpty() ? 403 : 401;
            res.set_content("not allowed\n", "text/plain");
            return;
        }
        const QString dataId = QUrlQuery(QString::fromStdString(req.body)).queryItemValue(QStringLiteral("data_id"), QUrl::FullyDecoded);
        if (dataId.isEmpty() || dataId.size() > 400) {
            res.status = 400;
            res.set_content("data_id=... expected\n", "text/plain");
            return;
        }
        const Dataset dataset = service.config().dataset;
        const PublishResult r = worker.call([&](Store &store) {
            return Outbox(store.database().sql()).deleteSounding(dataset, dataId, QDateTime::currentDateTimeUtc());
        });
        if (!r.ok) {
            res.status = 404;
            res.set_content("no such data\n", "text/plain");
            return;
        }
        service.logLine(QStringLiteral("WIS2: %1 deleted on the request of %2").arg(dataId, QString::fromStdString(req.remote_addr)));
        service.wake();
        res.status = 200;
        res.set_content("deleted " + r.fileName.toStdString() + "\n", "text/plain");
    });
}

} // namespace wexa_server::wis2
