#include "http_receiver.h"
#include "test_station.h"
#include "uploader_in_thread.h"

#include "config/station_settings.h"
#include "flight/request_manager.h"
#include "flight/upload_form.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

namespace {

QMap<QString, QString> exampleForm(const QString &content)
{
    StationRecord station;
    station.index = "12345";
    station.altitude = "100";
    station.latitude = "50.5";
    station.longitude = "30.25";
    return uploadForm(content, station);
}

// A loopback port on which nothing listens.
quint16 closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

} // namespace

class TestFlightUpload : public QObject
{
    Q_OBJECT
private slots:
    void formBody_data();
    void formBody();
    void formBodyDecodesInPhp();
    void serverUrl_data();
    void serverUrl();
    void launchUploadArrivesExactly();
    void quickUploadsKeepTheirContent();
    void meteoUploadPath();
    void failuresAreReported_data();
    void failuresAreReported();
    void slowServerNeverBlocks();
    void failureStreakLogsOnce();
    void stopUploaderIsSafe();
};

void TestFlightUpload::formBody_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("index");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("launch line") << "0.00\t250.00\t1.57\t0.02\n" << "12345"
                                 << QByteArray("content=0.00%09250.00%091.57%090.02%0A&fname=12345"
                                               "&station_hgt=100&station_lat=50.5&station_lon=30.25");
    QTest::newRow("space is %20") << "a b" << "st 1"
                                  << QByteArray("content=a%20b&fname=st%201&station_hgt=100&station_lat=50.5&station_lon=30.25");
    QTest::newRow("delimiters and percent") << "a&b=c%41+d" << "#1"
                                            << QByteArray("content=a%26b%3Dc%2541%2Bd&fname=%231&station_hgt=100"
                                                          "&station_lat=50.5&station_lon=30.25");
    QTest::newRow("non-ASCII as UTF-8") << QString::fromUtf8("Т") << "~x_y-z.w"
                                        << QByteArray("content=%D0%A2&fname=~x_y-z.w&station_hgt=100"
                                                      "&station_lat=50.5&station_lon=30.25");
    // A form decoder reads a bare "+" as a space: "+59.97" must not arrive as " 59.97".
    QTest::newRow("plus in keys and values") << "+59.97" << "+1"
                                             << QByteArray("content=%2B59.97&fname=%2B1&station_hgt=100"
                                                           "&station_lat=50.5&station_lon=30.25");
    QTest::newRow("outside the basic plane") << QString::fromUtf8("\xF0\x9F\x8E\x88 ") + QChar(0xD800) << "a"
                                             << QByteArray("content=%F0%9F%8E%88%20%EF%BF%BD&fname=a&station_hgt=100"
                                                           "&station_lat=50.5&station_lon=30.25");
    QTest::newRow("empty content") << "" << "" << QByteArray("content=&fname=&station_hgt=100&station_lat=50.5&station_lon=30.25");
}

void TestFlightUpload::formBody()
{
    QFETCH(QString, content);
    QFETCH(QString, index);
    QFETCH(QByteArray, body);
    QMap<QString, QString> form = exampleForm(content);
    form["fname"] = index;
    QCOMPARE(encodeUploadForm(form), body);
}

// The data server's script is PHP: its own form decoder must give back every
// value as sent. Qt's query decoding reads "+" as "+", so only a real form
// decoder shows what a "+" turns into.
void TestFlightUpload::formBodyDecodesInPhp()
{
    const QString php = QStandardPaths::findExecutable(QStringLiteral("php"));
    QVERIFY2(!php.isEmpty(), "php (Debian's php-cli, installed by scripts/install-deps) is not on PATH");
    const QStringList values = {
        QStringLiteral("+59.97"),
        QStringLiteral("+ & = % %2B %20 ; # ? / @ ! $ ' ( ) * , :"),
        QStringLiteral("a b\tc\nd\r\n"),
        QString::fromUtf8("\xD0\xA2\xD0\xB5\xD0\xBC\xD0\xBF\xD0\xB5\xD1\x80\xD0\xB0\xD1\x82\xD1\x83\xD1\x80\xD0\xB0 \xC2\xB0 \xF0\x9F\x8E\x88"),
        QStringLiteral("0.00\t250.00\t1.57\t0.02\n10.00\t300.00\t1.57\t0.10\n"),
        QString(),
        QStringLiteral("~-._"),
    };
    QMap<QString, QString> form;
    for (int i = 0; i < values.size(); ++i)
        form.insert(QStringLiteral("k%1+").arg(i), values.at(i));
    QProcess decoder;
    decoder.start(php, {QStringLiteral("-n"), QStringLiteral("-r"),
                        QStringLiteral("parse_str(file_get_contents('php://stdin'), $f);"
                                       "echo json_encode($f, JSON_UNESCAPED_UNICODE);")});
    QVERIFY2(decoder.waitForStarted(10000), "php did not start");
    decoder.write(encodeUploadForm(form));
    decoder.closeWriteChannel();
    QVERIFY2(decoder.waitForFinished(20000), "php did not finish");
    QCOMPARE(decoder.exitCode(), 0);
    const QByteArray output = decoder.readAllStandardOutput();
    QJsonParseError error;
    const QJsonObject decoded = QJsonDocument::fromJson(output, &error).object();
    QVERIFY2(error.error == QJsonParseError::NoError, output.constData());
    QCOMPARE(decoded.size(), form.size());
    for (auto it = form.cbegin(); it != form.cend(); ++it) {
        // PHP turns "+" in a key into "_" only where it is a space or a dot;
        // the escaped "+" stays a "+".
        QVERIFY2(decoded.contains(it.key()), qPrintable(it.key() + " missing in " + output));
        QCOMPARE(decoded.value(it.key()).toString(), it.value());
    }
}

void TestFlightUpload::serverUrl_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("url");
    QTest::newRow("port missing from the file") << "data.example" << -1 << "http://data.example/sonde/upc2.php";
    QTest::newRow("port 80") << "data.example" << 80 << "http://data.example/sonde/upc2.php";
    QTest::newRow("own port") << "data.example" << 8080 << "http://data.example:8080/sonde/upc2.php";
    QTest::newRow("port out of range") << "data.example" << 70000 << "http://data.example/sonde/upc2.php";
    QTest::newRow("no server named") << "" << -1
                                     << "http://" + StationSettings::defaultNettelemetryServer() + "/sonde/upc2.php";
}

void TestFlightUpload::serverUrl()
{
    QFETCH(QString, server);
    QFETCH(int, port);
    QFETCH(QString, url);
    QCOMPARE(dataServerUrl(server, port, kCoordUploadPath).toString(), url);
}

void TestFlightUpload::launchUploadArrivesExactly()
{
    HttpReceiver server;
    StationSettings *settings = StationSettings::instance();
    settings->nettelemetryServer = "127.0.0.1";
    settings->nettelemetryPort = server.port();
    settings->station->index = "12345";
    settings->station->altitude = "100";
    settings->station->latitude = "50.5";
    settings->station->longitude = "30.25";

    UploaderInThread up;
    up.uploader->uploadCoordinates("0.00\t250.00\t1.57\t0.02\n");
    QTRY_COMPARE_WITH_TIMEOUT(server.requests.size(), 1, 10000);
    const HttpRequest &r = server.requests.first();
    QCOMPARE(r.method, QByteArray("POST"));
    QCOMPARE(r.path, QByteArray("/sonde/upc2.php"));
    QCOMPARE(r.headers.value("user-agent"), QByteArray("RequestManager 1.0"));
    QCOMPARE(r.headers.value("content-type"), QByteArray("application/x-www-form-urlencoded"));
    QCOMPARE(r.body, QByteArray("content=0.00%09250.00%091.57%090.02%0A&fname=12345&station_hgt=100"
                                "&station_lat=50.5&station_lon=30.25"));
    QTRY_COMPARE_WITH_TIMEOUT(up.successes, 1, 10000);
    QVERIFY(up.failures.isEmpty());
}

void TestFlightUpload::quickUploadsKeepTheirContent()
{
    HttpReceiver server;
    UploaderInThread up;
    const QUrl url = dataServerUrl("127.0.0.1", server.port(), kCoordUploadPath);
    QString crdText = "0.00\t250.00\t1.57\t0.02\n";
    up.uploader->postForm(url, exampleForm(crdText));
    crdText += "10\t300\t1.571\t0.100\n";
    up.uploader->postForm(url, exampleForm(crdText));
    QTRY_COMPARE_WITH_TIMEOUT(server.requests.size(), 2, 10000);
    QSet<QByteArray> bodies;
    for (const HttpRequest &r : server.requests)
        bodies.insert(r.body);
    QCOMPARE(bodies, (QSet<QByteArray>{encodeUploadForm(exampleForm("0.00\t250.00\t1.57\t0.02\n")),
                                       encodeUploadForm(exampleForm(crdText))}));
    QTRY_COMPARE_WITH_TIMEOUT(up.successes, 2, 10000);
}

void TestFlightUpload::meteoUploadPath()
{
    HttpReceiver server;
    StationSettings *settings = StationSettings::instance();
    settings->nettelemetryServer = "127.0.0.1";
    settings->nettelemetryPort = server.port();
    UploaderInThread up;
    up.uploader->uploadMeteo("0.00\t15.30\t72.00\n");
    QTRY_COMPARE_WITH_TIMEOUT(server.requests.size(), 1, 10000);
    QCOMPARE(server.requests.first().path, QByteArray("/sonde/upc2_tu.php"));
    QVERIFY(server.requests.first().body.startsWith("content=0.00%0915.30%0972.00%0A&fname="));
}

void TestFlightUpload::failuresAreReported_data()
{
    QTest::addColumn<QByteArray>("status"); // empty: nobody listens
    QTest::addColumn<QString>("reasonPart");
    QTest::newRow("connection refused") << QByteArray() << "refused";
    QTest::newRow("server error") << QByteArray("500 Internal Server Error") << "500";
    QTest::newRow("not found") << QByteArray("404 Not Found") << "404";
    QTest::newRow("redirection") << QByteArray("302 Found\r\nLocation: http://127.0.0.1:1/") << "302";
}

void TestFlightUpload::failuresAreReported()
{
    QFETCH(QByteArray, status);
    QFETCH(QString, reasonPart);
    HttpReceiver server;
    server.setStatus(status);
    const quint16 port = status.isEmpty() ? closedPort() : server.port();
    UploaderInThread up;
    up.uploader->postForm(dataServerUrl("127.0.0.1", port, kCoordUploadPath), exampleForm("x"));
    QTRY_COMPARE_WITH_TIMEOUT(up.failures.size(), 1, 10000);
    QVERIFY2(up.failures.first().contains(reasonPart, Qt::CaseInsensitive), qPrintable(up.failures.first()));
    QCOMPARE(up.successes, 0);
}

void TestFlightUpload::slowServerNeverBlocks()
{
    HttpReceiver server;
    server.setMode(HttpReceiver::Silent);
    UploaderInThread up;
    up.uploader->setReplyTimeout(300);
    const QUrl url = dataServerUrl("127.0.0.1", server.port(), kCoordUploadPath);
    for (int i = 0; i < 3; ++i)
        up.uploader->postForm(url, exampleForm(QString::number(i)));
    // postForm returned without an answer: nothing has been decided yet.
    QCOMPARE(up.failures.size() + up.successes, 0);
    QTRY_COMPARE_WITH_TIMEOUT(server.requests.size(), 3, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(up.failures.size(), 3, 10000);
    QVERIFY2(up.failures.first().contains("no answer"), qPrintable(up.failures.first()));
    QCOMPARE(up.successes, 0);
}

void TestFlightUpload::failureStreakLogsOnce()
{
    UploadFailureStreak streak;
    QVERIFY(streak.succeeded().isEmpty());
    QCOMPARE(streak.failed("refused"), QByteArray("Data server upload failed: refused"));
    QVERIFY(streak.failed("refused").isEmpty());
    QVERIFY(streak.failed("500").isEmpty());
    QCOMPARE(streak.succeeded(), QByteArray("Data server upload works again"));
    QVERIFY(streak.succeeded().isEmpty());
    QVERIFY(!streak.failed("timeout").isEmpty());
}

void TestFlightUpload::stopUploaderIsSafe()
{
    RequestManager *none = nullptr;
    QThread *noThread = nullptr;
    stopUploader(none, noThread);
    QVERIFY(!none && !noThread);

    // Stopped while a request is still unanswered.
    HttpReceiver server;
    server.setMode(HttpReceiver::Silent);
    auto *uploader = new RequestManager;
    auto *thread = new QThread;
    uploader->moveToThread(thread);
    thread->start();
    QPointer<RequestManager> watch(uploader);
    uploader->postForm(dataServerUrl("127.0.0.1", server.port(), kCoordUploadPath), exampleForm("x"));
    QTRY_COMPARE_WITH_TIMEOUT(server.requests.size(), 1, 10000);
    stopUploader(uploader, thread);
    QVERIFY(!uploader && !thread);
    QVERIFY(watch.isNull());
}

WEXA_TEST_MAIN(TestFlightUpload)
#include "tst_flight_upload.moc"
