// The server's pure core: the configuration, networks, the station's form,
// what of an upload is new, the station's line formats, the flight's view.
#include "bufr_sounding.h"
#include "flight_view.h"
#include "rate_limit.h"
#include "server_config.h"
#include "upload_text.h"

#include <QtTest>

using namespace wexa_server;

Q_DECLARE_METATYPE(UploadVerdict)

class TestServerCore : public QObject
{
    Q_OBJECT
private slots:
    void config()
    {
        ServerConfig c;
        QString error;
        QVERIFY2(parseServerConfig("# network\n[server]\nport = 9000\ntile_url = https://t.example/{z}/{x}/{y}.png\n"
                                   "[database]\nbackend = postgresql\nhost = /run/postgresql\nname = net\n"
                                   "[station 26063]\nwigos = 0-20000-0-26063\nlatitude = 59.97\nlongitude = 30.30\n"
                                   "networks = 10.0.0.0/8, 2001:db8::/32\n[station 27612]\n",
                                   c, error),
                 qPrintable(error));
        QCOMPARE(c.port, 9000);
        QCOMPARE(c.database.backend, Backend::PostgreSQL);
        QCOMPARE(c.stations.size(), 2);
        QCOMPARE(c.station(QStringLiteral("26063"))->wigosId, QStringLiteral("0-20000-0-26063"));
        QCOMPARE(*c.station(QStringLiteral("26063"))->latitude, 59.97);
        QVERIFY(!c.station(QStringLiteral("27612"))->latitude);
        QCOMPARE(c.station(QStringLiteral("26063"))->networks.size(), 2);
        QVERIFY(!c.station(QStringLiteral("99999")));
    }

    void configErrors_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("error");
        QTest::newRow("unknown key") << QByteArray("[server]\nprot = 1\n") << "line 2: unknown key prot";
        QTest::newRow("station twice") << QByteArray("[station 1]\n[station 1]\n") << "line 2: station 1 is listed twice";
        QTest::newRow("bad network") << QByteArray("[station 1]\nnetworks = 10.0.0.0/33\n") << "line 2: not a network";
        QTest::newRow("password in the file") << QByteArray("[database]\npassword = x\n") << "line 2: the password goes into a file";
        QTest::newRow("key outside a section") << QByteArray("port = 1\n") << "line 1: key outside a section";
        QTest::newRow("latitude out of range") << QByteArray("[station 1]\nlatitude = 91\n") << "line 2: latitude must be";
    }
    void configErrors()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, error);
        ServerConfig c;
        QString got;
        QVERIFY(!parseServerConfig(text, c, got));
        QVERIFY2(got.startsWith(error), qPrintable(got));
    }

    void networks_data()
    {
        QTest::addColumn<QString>("block");
        QTest::addColumn<QString>("peer");
        QTest::addColumn<bool>("inside");
        QTest::newRow("v4 inside") << "192.0.2.0/24" << "192.0.2.77" << true;
        QTest::newRow("v4 outside") << "192.0.2.0/24" << "192.0.3.1" << false;
        QTest::newRow("v4 host") << "127.0.0.1" << "127.0.0.1" << true;
        QTest::newRow("v4 host, other") << "127.0.0.1" << "127.0.0.2" << false;
        QTest::newRow("v4 mapped peer") << "127.0.0.0/8" << "::ffff:127.1.2.3" << true;
        QTest::newRow("odd prefix") << "10.64.0.0/10" << "10.127.255.255" << true;
        QTest::newRow("odd prefix, outside") << "10.64.0.0/10" << "10.128.0.0" << false;
        QTest::newRow("v6") << "2001:db8::/32" << "2001:db8:1::5" << true;
        QTest::newRow("v6 outside") << "2001:db8::/32" << "2001:db9::1" << false;
        QTest::newRow("v4 block, v6 peer") << "0.0.0.0/0" << "::1" << false;
    }
    void networks()
    {
        QFETCH(QString, block);
        QFETCH(QString, peer);
        QFETCH(bool, inside);
        const auto b = parseNetworkBlock(block);
        QVERIFY(b);
        const auto p = parsePeerAddress(peer);
        QVERIFY(p);
        QCOMPARE(b->contains(*p), inside);
    }

    void form_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("fname");
        QTest::newRow("the station's own example")
            << QByteArray("content=0.00%09250.00%091.57%090.02%0A&fname=12345&station_hgt=100&station_lat=50.5&station_lon=30.25")
            << true << QByteArray("0.00\t250.00\t1.57\t0.02\n") << "12345";
        QTest::newRow("plus is a space") << QByteArray("fname=1&content=a+b%2B") << true << QByteArray("a b+") << "1";
        QTest::newRow("other fields ignored") << QByteArray("x=1&fname=2&content=") << true << QByteArray() << "2";
        QTest::newRow("no content") << QByteArray("fname=2") << false << QByteArray() << "";
        QTest::newRow("escape cut at the end") << QByteArray("fname=2&content=%0") << false << QByteArray() << "";
        QTest::newRow("index with a space") << QByteArray("fname=2%202&content=") << false << QByteArray() << "";
        QTest::newRow("binary content") << QByteArray("fname=2&content=%00%FF") << true << QByteArray("\0\xff", 2) << "2";
    }
    void form()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, ok);
        QFETCH(QByteArray, content);
        QFETCH(QString, fname);
        UploadForm f;
        QString error;
        QCOMPARE(decodeUploadForm(body, f, error), ok);
        if (ok) {
            QCOMPARE(f.content, content);
            QCOMPARE(f.fname, fname);
        }
    }

    void decision_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<bool>("hasRun");
        QTest::addColumn<QByteArray>("upload");
        QTest::addColumn<UploadVerdict>("verdict");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::newRow("first upload") << QByteArray() << false << QByteArray("a\nb\n") << UploadVerdict::NewRun << 0 << 4;
        QTest::newRow("grown") << QByteArray("a\n") << true << QByteArray("a\nb\n") << UploadVerdict::Extends << 2 << 4;
        QTest::newRow("same again") << QByteArray("a\nb\n") << true << QByteArray("a\nb\n") << UploadVerdict::Unchanged << 4 << 4;
        QTest::newRow("only a cut line more") << QByteArray("a\n") << true << QByteArray("a\nbb") << UploadVerdict::Unchanged << 2 << 2;
        QTest::newRow("shorter") << QByteArray("a\nb\n") << true << QByteArray("a\n") << UploadVerdict::NewRun << 0 << 2;
        QTest::newRow("changed beginning") << QByteArray("a\n") << true << QByteArray("c\nb\n") << UploadVerdict::NewRun << 0 << 4;
        QTest::newRow("nothing whole yet") << QByteArray() << false << QByteArray("0.00") << UploadVerdict::Unchanged << 0 << 0;
    }
    void decision()
    {
        QFETCH(QByteArray, stored);
        QFETCH(bool, hasRun);
        QFETCH(QByteArray, upload);
        QFETCH(UploadVerdict, verdict);
        QFETCH(int, from);
        QFETCH(int, to);
        std::optional<StoredRun> run;
        if (hasRun)
            run = StoredRun{stored.size(), fnv1a64(stored.constData(), stored.size())};
        const UploadDecision d = decideUpload(run, upload);
        QCOMPARE(d.verdict, verdict);
        if (verdict != UploadVerdict::Unchanged || hasRun) {
            QCOMPARE(int(d.from), from);
            QCOMPARE(int(d.to), to);
        }
        if (verdict != UploadVerdict::Unchanged)
            QCOMPARE(d.hash, fnv1a64(upload.constData(), to)); // what the next upload is checked against
    }

    void coordLines()
    {
        const QByteArray text = "0.00\t150.00\t2.09\t0.03\n61\t12346\t1.571\t0.524\r\nbad line\n0\t1\t2\n0.00\t140.00\t1.00\t0.02\n";
        int skipped = 0;
        const QVector<CoordLine> lines = parseCoordLines(text, 0, text.size(), &skipped);
        QCOMPARE(lines.size(), 3);
        QCOMPARE(skipped, 2);
        QVERIFY(lines[0].launch);
        QVERIFY(!lines[1].launch);
        QCOMPARE(lines[1].t, 61.0);
        QCOMPARE(lines[1].range, 12346.0);
        QCOMPARE(lines[1].azimuth, 1.571);
        QVERIFY(lines[2].launch);
        // A flight line at time 0 ("%.0f") is no launch line.
        QVERIFY(!parseCoordLines("0\t150\t2.090\t0.030\n", 0, 19).value(0).launch);
    }

    void meteoLines()
    {
        const QByteArray text = "0.00\t12.50\t80.00\n25\t999.90\t999.9\n1e5\t1\t1\n";
        int skipped = 0;
        const QVector<MeteoLine> lines = parseMeteoLines(text, 0, text.size(), &skipped);
        QCOMPARE(lines.size(), 2);
        QCOMPARE(skipped, 1);
        QVERIFY(lines[0].surface);
        QCOMPARE(lines[1].temperature, 999.9);
    }

    void flightView()
    {
        FlightSummary f;
        f.latitude = 60;
        f.longitude = 30;
        f.altitude = 100;
        f.hasPosition = true;
        // 10 km due east at an elevation of 0: about 0.18 degrees of longitude at 60 N.
        const TrackPoint east = trackPoint(f, FlightPoint{0, 0, 10000, 3.14159265358979 / 2, 0});
        QVERIFY(std::abs(east.latitude - 60) < 1e-4);
        QVERIFY(std::abs(east.longitude - 30.1797) < 1e-3);
        QVERIFY(east.height > 100); // the earth falls away under a level line
        // Straight up: the height is the range above the station.
        const TrackPoint up = trackPoint(f, FlightPoint{1, 10, 5000, 0, 3.14159265358979 / 2});
        QVERIFY(std::abs(up.height - 5100) < 1);
        QVector<TrackPoint> track{{0, 0, 0, 100}, {10, 0, 0, 200}, {20, 0, 0, 400}};
        QCOMPARE(*heightAt(track, 15), 300.0);
        QVERIFY(!heightAt(track, 21));
        const QVector<MeteoAtHeight> m = meteoAtHeights(track, {{0, 5, 10, 50}, {1, 12, 999.9, 999.9}, {2, 30, 1, 1}});
        QCOMPARE(m.size(), 1);
        QCOMPARE(m[0].height, 150.0);
        // A sonde drifting north at 10 m/s at constant elevation: wind from the south.
        QVector<FlightPoint> pts;
        for (int i = 0; i <= 12; ++i)
            pts.append(FlightPoint{i, i * 10.0, 1000 + 100.0 * i, 0, 0.5});
        const QVector<WindLevel> w = windProfile(f, pts, 60);
        QCOMPARE(w.size(), 2);
        QVERIFY2(std::abs(w[0].direction - 180) < 0.5, qPrintable(QString::number(w[0].direction)));
        QVERIFY2(std::abs(w[0].speed - 10 * std::cos(0.5)) < 0.05, qPrintable(QString::number(w[0].speed)));
    }

    void bufrSounding()
    {
        QFile f(QStringLiteral(WEXA_SERVER_SOURCE_DIR "/../report/tests/data/niamey-61052-2016-04-02.bufr"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVector<SoundingLevel> levels;
        QVERIFY(decodeBufrSounding(f.readAll(), levels));
        QVERIFY2(levels.size() > 20, qPrintable(QString::number(levels.size())));
        // Niamey in April: a hot surface near 980 hPa, far below freezing at 200 hPa.
        QVERIFY2(levels.first().pressureHpa > 900 && levels.first().pressureHpa < 1010, qPrintable(QString::number(levels.first().pressureHpa)));
        // The 1000 hPa level lies under the ground there: no temperature.
        QVERIFY(!levels.first().temperatureC);
        bool cold = false, hot = false;
        for (const SoundingLevel &l : levels) {
            if (l.pressureHpa < 210 && l.temperatureC && *l.temperatureC < -40)
                cold = true;
            if (l.pressureHpa > 900 && l.temperatureC && *l.temperatureC > 25)
                hot = true;
        }
        QVERIFY(cold);
        QVERIFY(hot);
        QVERIFY(!decodeBufrSounding("BUFR garbage that is no message", levels));
        QVERIFY(!decodeBufrSounding("TTAA", levels));
    }

    void rateLimit()
    {
        RateLimiter r(60); // one a second, a burst of 15
        int passed = 0;
        for (int i = 0; i < 20; ++i)
            passed += r.allow(QStringLiteral("a"), 0);
        QCOMPARE(passed, 15);
        QVERIFY(!r.allow(QStringLiteral("a"), 500));
        QVERIFY(r.allow(QStringLiteral("a"), 1000));
        QVERIFY(r.allow(QStringLiteral("b"), 1000)); // stations apart
    }
};

QTEST_GUILESS_MAIN(TestServerCore)
#include "tst_server_core.moc"
