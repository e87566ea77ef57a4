#include "data_server.h"

#include "event_hub.h"
#include "flight_view.h"
#include "rate_limit.h"
#include "store_worker.h"
#ifdef WEXA_SERVER_WIS2
#include "wis2_http.h"
#endif

#include <httplib.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHostInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <map>
#include <pthread.h>
#include <set>
#include <thread>

namespace wexa_server {

namespace {

constexpr qint64 kMaxMessageBytes = 1024 * 1024;

qint64 nowMs() { return QDateTime::currentMSecsSinceEpoch(); }
qint64 steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void logLine(const QString &text)
{
    const QByteArray line = QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toLatin1() + " wexa-server: " + text.toUtf8() + "\n";
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
}

// Peer addresses and station indices in log lines are already restricted
// to harmless characters; reasons from the form decoder are our own texts.
QString peerText(const httplib::Request &req) { return QString::fromStdString(req.remote_addr); }

void plain(httplib::Response &res, int status, const char *body)
{
    res.status = status;
    res.set_content(body, "text/plain; charset=utf-8");
}

void json(httplib::Response &res, const QByteArray &body)
{
    res.status = 200;
    res.set_content(body.constData(), size_t(body.size()), "application/json");
    res.set_header("Cache-Control", "no-store");
}

// Publishes every stored change to the pages of this process.
class LiveEvents : public StoreObserver
{
public:
    explicit LiveEvents(EventHub &hub) : m_hub(hub) {}
    void onUploadStored(const UploadChange &c) override
    {
        QJsonObject o;
        o.insert(QStringLiteral("type"), c.kind == TextKind::Coordinates ? QStringLiteral("track") : QStringLiteral("meteo"));
        o.insert(QStringLiteral("station"), c.stationIndex);
        o.insert(QStringLiteral("flight"), double(c.flightId));
        if (c.kind == TextKind::Coordinates)
            o.insert(QStringLiteral("points"), c.firstSeq + c.coords.size());
        else
            o.insert(QStringLiteral("meteoPoints"), c.firstSeq + c.meteo.size());
        o.insert(QStringLiteral("at"), double(nowMs()));
        m_hub.publish(QJsonDocument(o).toJson(QJsonDocument::Compact));
    }
    void onMessageStored(const QString &station, const QByteArray &, const QByteArray &sha, const QString &kind) override
    {
        QJsonObject o;
        o.insert(QStringLiteral("type"), QStringLiteral("message"));
        o.insert(QStringLiteral("station"), station);
        o.insert(QStringLiteral("kind"), kind);
        o.insert(QStringLiteral("sha256"), QString::fromLatin1(sha));
        o.insert(QStringLiteral("at"), double(nowMs()));
        m_hub.publish(QJsonDocument(o).toJson(QJsonDocument::Compact));
    }

private:
    EventHub &m_hub;
};

QString resolveWebRoot(const ServerConfig &config)
{
    if (!config.webRoot.isEmpty())
        return config.webRoot;
    const QString installed = QStringLiteral(WEXA_SERVER_INSTALLED_WEB);
    if (QFileInfo::exists(installed + QStringLiteral("/index.html")))
        return installed;
    const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/../share/wexa-server/web");
    if (QFileInfo::exists(beside + QStringLiteral("/index.html")))
        return QDir::cleanPath(beside);
    return QStringLiteral(WEXA_SERVER_SOURCE_WEB);
}

// The tile server's origin for the page's content policy: "" when none.
QString tileOrigin(const QString &tileUrl)
{
    if (tileUrl.isEmpty())
        return QString();
    QString probe = tileUrl;
    probe.replace(QRegularExpression(QStringLiteral("\\{[a-z]\\}")), QStringLiteral("0"));
    const QUrl url(probe);
    if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")) || url.host().isEmpty())
        return QString();
    return url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment).toString();
}

std::atomic<httplib::Server *> g_server{nullptr};

} // namespace

int serverMain(int argc, char **argv)
{
    QCoreApplication app(argc, argv); // Qt SQL's drivers need an application object
    QString configPath;
    int portOverride = -1;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--config") && i + 1 < args.size()) {
            configPath = args[++i];
        } else if (args[i] == QLatin1String("--port") && i + 1 < args.size()) {
            bool ok = false;
            portOverride = args[++i].toInt(&ok);
            if (!ok || portOverride < 0 || portOverride > 65535) {
                std::fprintf(stderr, "wexa-server: --port takes 0...65535\n");
                return 2;
            }
        } else if (args[i] == QLatin1String("--help") || args[i] == QLatin1String("-h")) {
            std::printf("usage: wexa-server --config FILE [--port N]\n"
                        "  the configuration is described in docs/server.md; --port 0 takes a free port\n");
            return 0;
        } else {
            std::fprintf(stderr, "wexa-server: unknown argument %s (see --help)\n", qPrintable(args[i]));
            return 2;
        }
    }
    if (configPath.isEmpty()) {
        std::fprintf(stderr, "wexa-server: --config FILE is needed\n");
        return 2;
    }
    ServerConfig config;
    QString error;
    if (!loadServerConfig(configPath, config, error)) {
        std::fprintf(stderr, "wexa-server: %s\n", qPrintable(error));
        return 2;
    }
    if (portOverride >= 0)
        config.port = portOverride;
#ifdef WEXA_SERVER_WIS2
    wis2::Wis2Config wis2Config;
    if (!wis2::wis2ConfigFrom(config, wis2Config, error)) {
        std::fprintf(stderr, "wexa-server: [wis2] %s\n", qPrintable(error));
        return 2;
    }
#endif

    // SIGTERM and SIGINT are taken by a thread of their own (sigwait), so
    // that the stop runs outside a signal handler.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    const QString origin = QStringLiteral("%1:%2:%3")
                               .arg(QHostInfo::localHostName())
                               .arg(QCoreApplication::applicationPid())
                               .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
    // Uploads go to one of several store threads (each its own database
    // connection), always the same one for a station, so one station's
    // uploads keep their order; on PostgreSQL the threads work at once.
    // The first thread also takes the messages, the page's reads and the
    // change log.
    const int storeThreads = config.storeThreads > 0 ? config.storeThreads
                                                     : config.database.backend == Backend::SQLite ? 1 : 4;
    std::vector<std::unique_ptr<StoreWorker>> workers;
    for (int i = 0; i < storeThreads; ++i) {
        workers.push_back(std::make_unique<StoreWorker>(config, origin));
        if (!workers.back()->start(error)) {
            std::fprintf(stderr, "wexa-server: %s\n", qPrintable(error));
            return 1;
        }
    }
    StoreWorker &worker = *workers.front();
    auto uploadWorker = [&](const QString &station) -> StoreWorker & {
        return *workers[size_t(qHash(station)) % workers.size()];
    };
    EventHub hub(config.maxEventClients);
    LiveEvents live(hub);
    for (auto &w : workers)
        w->call([&](Store &s) { s.addObserver(&live); return 0; });
#ifdef WEXA_SERVER_WIS2
    // WIS2 publication (docs/wis2.md): the outbox, the publisher and the
    // read-only data addresses, when [wis2] names a centre. The report's
    // messages go to the first store thread, so its observer lives there.
    wis2::Wis2Service wis2Service(config, wis2Config);
    wis2Service.setLog(logLine);
    if (!wis2Service.start(worker, error)) {
        std::fprintf(stderr, "wexa-server: WIS2: %s\n", qPrintable(error));
        for (auto &w : workers)
            w->stop();
        return 1;
    }
#endif
    RateLimiter limiter(config.uploadsPerMinute);
    std::mutex rateLogMutex;
    std::map<QString, qint64> rateLogged;

    httplib::Server svr;
    // Every page's event stream holds a thread; uploads (one connection
    // each, as the station sends them) share the other 32.
    const int threads = config.maxEventClients + 32;
    svr.new_task_queue = [threads] { return new httplib::ThreadPool(size_t(threads)); };
    svr.set_payload_max_length(size_t(config.maxBodyBytes));
    svr.set_read_timeout(30, 0);
    svr.set_write_timeout(30, 0);
    svr.set_keep_alive_max_count(1000);
    // An idle connection is closed after 2 s, so that a stop never waits long for one.
    svr.set_keep_alive_timeout(2);

    const QString tiles = tileOrigin(config.tileUrl);
    const std::string csp = QStringLiteral("default-src 'self'; img-src 'self' data:%1; style-src 'self'; script-src 'self';"
                                           " connect-src 'self'; frame-ancestors 'none'; base-uri 'none'; form-action 'none'")
                                .arg(tiles.isEmpty() ? QString() : QLatin1Char(' ') + tiles)
                                .toStdString();
    svr.set_post_routing_handler([csp](const httplib::Request &, httplib::Response &res) {
        res.set_header("X-Content-Type-Options", "nosniff");
        res.set_header("Content-Security-Policy", csp);
        res.set_header("Referrer-Policy", "no-referrer");
    });

    // Which station, and is it allowed from this peer; answers 403 itself.
    auto admit = [&](const QString &index, const httplib::Request &req, httplib::Response &res) -> const StationEntry * {
        const StationEntry *station = config.station(index);
        if (!station) {
            logLine(QStringLiteral("refused: station %1 is not in the configuration (peer %2, %3)").arg(index, peerText(req),
                                                                                                      QString::fromStdString(req.path)));
            plain(res, 403, "station not known\n");
            return nullptr;
        }
        const auto peer = parsePeerAddress(peerText(req));
        if (!peer || !station->acceptsPeer(*peer)) {
            logLine(QStringLiteral("refused: station %1 from %2, outside its networks").arg(index, peerText(req)));
            plain(res, 403, "not from this address\n");
            return nullptr;
        }
        return station;
    };
    auto rateOk = [&](const QString &index, const httplib::Request &req, httplib::Response &res) {
        if (limiter.allow(index + QLatin1Char(' ') + QString::fromStdString(req.path), steadyMs()))
            return true;
        {
            std::lock_guard<std::mutex> lock(rateLogMutex);
            qint64 &last = rateLogged[index];
            if (steadyMs() - last > 60000) {
                last = steadyMs();
                logLine(QStringLiteral("station %1 over its upload rate (%2 a minute): answered 429").arg(index).arg(config.uploadsPerMinute));
            }
        }
        res.set_header("Retry-After", "5");
        plain(res, 429, "too many uploads\n");
        return false;
    };

    // The body is read here, not by the library: its own reading refuses
    // every form body over 8 kB (a compiled-in bound of Debian's build),
    // and a station's text passes that a few minutes into a flight.
    auto readBody = [&](const httplib::ContentReader &reader, std::string &body) {
        return reader([&](const char *data, size_t n) {
            if (qint64(body.size() + n) > config.maxBodyBytes)
                return false;
            body.append(data, n);
            return true;
        });
    };
    auto uploadHandler = [&](TextKind kind) {
        return [&, kind](const httplib::Request &req, httplib::Response &res, const httplib::ContentReader &reader) {
            std::string body;
            if (!readBody(reader, body)) {
                plain(res, 413, "body too large\n");
                return;
            }
            UploadForm form;
            QString reason;
            if (!decodeUploadForm(QByteArray::fromRawData(body.data(), int(body.size())), form, reason)) {
                logLine(QStringLiteral("malformed upload from %1: %2").arg(peerText(req), reason));
                plain(res, 400, "malformed form\n");
                return;
            }
            if (!admit(form.fname, req, res) || !rateOk(form.fname, req, res))
                return;
            const qint64 at = nowMs();
            const IngestResult r = uploadWorker(form.fname).call([&](Store &s) { return s.ingestUpload(kind, form, at); });
            if (!r.ok) {
                logLine(QStringLiteral("upload of station %1 not stored: %2").arg(form.fname, r.error));
                plain(res, 500, "not stored\n");
                return;
            }
            plain(res, 200, "OK\n");
        };
    };
    svr.Post("/sonde/upc2.php", uploadHandler(TextKind::Coordinates));
    svr.Post("/sonde/upc2_tu.php", uploadHandler(TextKind::Meteo));

    // The report's messages: the bytes as the body; station, kind and the
    // file's name in the query.
    svr.Post("/sonde/message", [&](const httplib::Request &req, httplib::Response &res) {
        const QString index = QString::fromStdString(req.get_param_value("station"));
        const QString kind = QString::fromStdString(req.get_param_value("kind"));
        QString name = QFileInfo(QString::fromStdString(req.get_param_value("name"))).fileName();
        static const QRegularExpression indexPattern(QStringLiteral("^[0-9A-Za-z_-]{1,32}$"));
        static const QRegularExpression namePattern(QStringLiteral("^[0-9A-Za-z._-]{0,128}$"));
        if (!indexPattern.match(index).hasMatch() || (kind != QLatin1String("TEMP") && kind != QLatin1String("BUFR"))
            || !namePattern.match(name).hasMatch() || req.body.empty()) {
            plain(res, 400, "station, kind (TEMP or BUFR) and a body are needed\n");
            return;
        }
        if (qint64(req.body.size()) > kMaxMessageBytes) {
            plain(res, 413, "message too large\n");
            return;
        }
        if (!admit(index, req, res) || !rateOk(index, req, res))
            return;
        const QByteArray bytes(req.body.data(), int(req.body.size()));
        const qint64 at = nowMs();
        const MessageResult r = worker.call([&](Store &s) { return s.storeMessage(index, kind, name, bytes, at); });
        if (!r.ok) {
            logLine(QStringLiteral("message of station %1 not stored: %2").arg(index, r.error));
            plain(res, 500, "not stored\n");
            return;
        }
        const std::string body = (r.fresh ? "stored " : "known ") + r.sha256Hex.toStdString() + "\n";
        res.set_content(body, "text/plain; charset=utf-8");
    });

    // The page's API.
    svr.Get("/api/config", [&](const httplib::Request &, httplib::Response &res) {
        QJsonObject o;
        o.insert(QStringLiteral("tileUrl"), config.tileUrl);
        json(res, QJsonDocument(o).toJson(QJsonDocument::Compact));
    });
    svr.Get("/api/stations", [&](const httplib::Request &, httplib::Response &res) {
        const QByteArray body = worker.call([&](Store &s) {
            QJsonArray list;
            QString e;
            for (const StationEntry &st : config.stations) {
                QJsonObject o;
                o.insert(QStringLiteral("index"), st.index);
                o.insert(QStringLiteral("name"), st.name);
                o.insert(QStringLiteral("wigos"), st.wigosId);
                if (st.latitude) o.insert(QStringLiteral("latitude"), *st.latitude);
                if (st.longitude) o.insert(QStringLiteral("longitude"), *st.longitude);
                if (st.altitude) o.insert(QStringLiteral("altitude"), *st.altitude);
                FlightSummary f;
                if (s.newestFlight(st.index, f, e)) {
                    QJsonObject fo;
                    fo.insert(QStringLiteral("id"), double(f.id));
                    fo.insert(QStringLiteral("started"), double(f.startedMs));
                    fo.insert(QStringLiteral("updated"), double(f.updatedMs));
                    fo.insert(QStringLiteral("points"), f.points);
                    fo.insert(QStringLiteral("meteoPoints"), f.meteoPoints);
                    if (f.hasPosition) {
                        fo.insert(QStringLiteral("latitude"), f.latitude);
                        fo.insert(QStringLiteral("longitude"), f.longitude);
                    }
                    o.insert(QStringLiteral("flight"), fo);
                }
                list.append(o);
            }
            return QJsonDocument(list).toJson(QJsonDocument::Compact);
        });
        json(res, body);
    });
    svr.Get(R"(/api/track/(\d{1,18}))", [&](const httplib::Request &req, httplib::Response &res) {
        const qint64 id = QString::fromStdString(req.matches[1]).toLongLong();
        const int from = std::max(0, QString::fromStdString(req.get_param_value("from")).toInt());
        QByteArray body;
        const bool found = worker.call([&](Store &s) {
            FlightSummary f;
            QVector<FlightPoint> points;
            QString e;
            if (!s.flight(id, f, e) || !s.flightPoints(id, from, points, e))
                return false;
            body = trackJson(f, from, trackPoints(f, points));
            return true;
        });
        if (!found)
            return plain(res, 404, "no such flight\n");
        json(res, body);
    });
    svr.Get(R"(/api/flight/(\d{1,18}))", [&](const httplib::Request &req, httplib::Response &res) {
        const qint64 id = QString::fromStdString(req.matches[1]).toLongLong();
        FlightSummary f;
        QVector<FlightPoint> points;
        QVector<MeteoPoint> meteo;
        QVector<MessageInfo> messages;
        QByteArray bufr;
        const bool found = worker.call([&](Store &s) {
            QString e;
            if (!(s.flight(id, f, e) && s.flightPoints(id, 0, points, e) && s.flightMeteo(id, 0, meteo, e)
                  && s.flightMessages(id, messages, e)))
                return false;
            // The skew-T from the newest BUFR of the flight.
            for (int i = messages.size() - 1; i >= 0; --i)
                if (messages[i].kind == QLatin1String("BUFR")) {
                    MessageInfo info;
                    s.message(messages[i].sha256Hex, info, bufr, e);
                    break;
                }
            return true;
        });
        if (!found)
            return plain(res, 404, "no such flight\n");
        QVector<SoundingLevel> sounding;
        if (!bufr.isEmpty())
            decodeBufrSounding(bufr, sounding);
        // The arithmetic runs on the HTTP thread, not the store's.
        const QVector<TrackPoint> track = trackPoints(f, points);
        json(res, flightJson(f, track, meteoAtHeights(track, meteo), windProfile(f, points), messages, sounding));
    });
    svr.Get(R"(/api/message/([0-9a-f]{64}))", [&](const httplib::Request &req, httplib::Response &res) {
        const QByteArray sha = QByteArray::fromStdString(req.matches[1]);
        MessageInfo info;
        QByteArray body;
        const bool found = worker.call([&](Store &s) {
            QString e;
            return s.message(sha, info, body, e);
        });
        if (!found)
            return plain(res, 404, "no such message\n");
        res.set_content(body.constData(), size_t(body.size()),
                        info.kind == QLatin1String("TEMP") ? "text/plain; charset=utf-8" : "application/octet-stream");
        res.set_header("Content-Disposition", "attachment");
    });
    svr.Get("/api/events", [&](const httplib::Request &, httplib::Response &res) {
        auto client = hub.subscribe();
        if (!client)
            return plain(res, 503, "too many pages open\n");
        res.set_header("Cache-Control", "no-store");
        res.set_chunked_content_provider(
            "text/event-stream",
            [&hub, client](size_t, httplib::DataSink &sink) {
                std::deque<QByteArray> events;
                if (!hub.take(client, events, std::chrono::seconds(15)))
                    return false;
                std::string out;
                if (events.empty())
                    out = ": keep-alive\n\n";
                for (const QByteArray &e : events)
                    out += "data: " + e.toStdString() + "\n\n";
                return sink.write(out.data(), out.size());
            },
            [&hub, client](bool) { hub.unsubscribe(client); });
    });

    const QString webRoot = resolveWebRoot(config);
    if (!svr.set_mount_point("/", webRoot.toStdString()))
        logLine(QStringLiteral("the page's files are not at %1").arg(webRoot));
    svr.set_mount_point("/js/leaflet", "/usr/share/javascript/leaflet");
    svr.set_mount_point("/js/chart.js", "/usr/share/javascript/chart.js");

    // Changes stored by other server processes on the same database reach
    // this process's pages by the change log (every 250 ms). Sequence
    // numbers of transactions still open can show up late, so the look
    // goes back over the last ones and skips what was seen.
    std::atomic<bool> polling{true};
    std::thread poller([&] {
        qint64 maxSeen = 0;
        worker.call([&](Store &s) { QString e; s.lastChange(maxSeen, e); return 0; });
        std::set<qint64> seen;
        qint64 lastPrune = steadyMs();
        while (polling.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
            // Each process keeps the log short; ten minutes cover any page's catching up.
            if (steadyMs() - lastPrune > 60000) {
                lastPrune = steadyMs();
                const qint64 before = nowMs() - 600000;
                worker.call([&](Store &s) { QString e; return s.pruneChanges(before, e); });
            }
            QVector<ChangeRow> rows;
            worker.call([&](Store &s) { QString e; return s.changesSince(std::max<qint64>(0, maxSeen - 500), 2000, rows, e); });
            for (const ChangeRow &row : rows) {
                if (!seen.insert(row.seq).second)
                    continue;
                maxSeen = std::max(maxSeen, row.seq);
                if (row.origin == origin)
                    continue;
                QJsonObject o;
                o.insert(QStringLiteral("type"), row.kind);
                o.insert(QStringLiteral("station"), row.stationIndex);
                o.insert(QStringLiteral("flight"), double(row.flightId));
                if (row.kind == QLatin1String("track"))
                    o.insert(QStringLiteral("points"), row.points);
                else if (row.kind == QLatin1String("meteo"))
                    o.insert(QStringLiteral("meteoPoints"), row.meteoPoints);
                o.insert(QStringLiteral("at"), double(nowMs()));
                hub.publish(QJsonDocument(o).toJson(QJsonDocument::Compact));
            }
            while (!seen.empty() && *seen.begin() < maxSeen - 1000)
                seen.erase(seen.begin());
        }
    });

#ifdef WEXA_SERVER_WIS2
    if (wis2Config.enabled)
        wis2::registerWis2Routes(svr, worker, wis2Service);
#endif
    int port = config.port;
    bool bound = false;
    if (port == 0) {
        port = svr.bind_to_any_port(config.listen.toStdString());
        bound = port > 0;
    } else {
        bound = svr.bind_to_port(config.listen.toStdString(), port);
    }
    if (!bound) {
        logLine(QStringLiteral("cannot listen on %1 port %2").arg(config.listen).arg(config.port));
        polling = false;
        poller.join();
        return 1;
    }
    g_server = &svr;
    std::thread stopper([&] {
        int sig = 0;
        sigwait(&stopSignals, &sig);
        // The pages' event streams end first, so the server's threads are free to stop.
        hub.close();
        if (g_server.load())
            svr.stop();
    });
    const QString host = config.listen.contains(QLatin1Char(':')) ? QLatin1Char('[') + config.listen + QLatin1Char(']') : config.listen;
    std::printf("wexa-server: listening on http://%s:%d/ (database: %s, page files: %s)\n", qPrintable(host), port,
                config.database.backend == Backend::SQLite ? qPrintable(config.database.path) : "PostgreSQL",
                qPrintable(webRoot));
    std::fflush(stdout);
    logLine(QStringLiteral("%1 stations in the configuration").arg(config.stations.size()));
    svr.listen_after_bind();
    g_server = nullptr;
    hub.close();
    polling = false;
    poller.join();
    // Wake the signal thread if the server ended by itself.
    pthread_kill(stopper.native_handle(), SIGTERM);
    stopper.join();
#ifdef WEXA_SERVER_WIS2
    wis2Service.stop();
#endif
    for (auto &w : workers) {
        w->call([&](Store &s) { s.removeObserver(&live); return 0; });
        w->stop();
    }
    logLine(QStringLiteral("stopped"));
    return 0;
}

} // namespace wexa_server
