// The station's boundaries towards what it does not control: the decoder
// name from the catalogue stays inside the services directory, the report
// program gets its arguments without a shell, the upload body carries
// exactly its five fields whatever the texts hold, and the local data
// server holds a bounded number of idle connections.
#include "config/sonde_decoder_path.h"
#include "config/station_settings.h"
#include "flight/report_program.h"
#include "flight/upload_form.h"
#include "net/simple_server.h"
#include "test_station.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>
#include <vector>

class TestSecurityBoundaries : public QObject
{
    Q_OBJECT

private slots:
    void decoderStaysInTheServicesDirectory_data()
    {
        QTest::addColumn<QString>("tlmProcessorName");
        QTest::addColumn<QString>("filePart");
        QTest::addColumn<bool>("namesAFile");
        QTest::newRow("plain name") << "tlmdecoder.exe" << "tlmdecoder" << true;
        QTest::newRow("foreign directory") << "C:/tools/dec.exe" << "/dec" << true;
        QTest::newRow("absolute path") << "/usr/bin/evil.exe" << "/evil" << true;
        QTest::newRow("climbing up") << "../../bin/sh.exe" << "/sh" << true;
        QTest::newRow("backslashes are part of the name") << "..\\..\\evil.exe" << "..\\..\\evil" << true;
        QTest::newRow("blank and line feed inside") << "my dec\nrm -rf x.exe" << "my dec\nrm -rf x" << true;
        QTest::newRow("parent after the last exe") << "dec.exe/.." << "/.." << false;
        QTest::newRow("parent through the dropped suffix") << "/...exe" << "/.." << false;
        QTest::newRow("dot through the dropped suffix") << "..exe" << "." << false;
        QTest::newRow("empty") << "" << "" << false;
        QTest::newRow("slash only") << "/" << "/" << false;
    }
    void decoderStaysInTheServicesDirectory()
    {
        QFETCH(QString, tlmProcessorName);
        QFETCH(QString, filePart);
        QFETCH(bool, namesAFile);

        const QString part = decoderFilePart(tlmProcessorName);
        QCOMPARE(part, filePart);
        QCOMPARE(decoderFilePartNamesAFile(part), namesAFile);
        if (!namesAFile)
            return;
        // What would be started sits directly in the services directory.
        const QString services = QStringLiteral("/opt/station/services/");
        const QFileInfo started(QDir::cleanPath(services + part));
        QCOMPARE(started.absolutePath(), QStringLiteral("/opt/station/services"));
    }

    // No shell sits between the station and the report program: blanks,
    // quotes, ";", "$(...)" and "*" arrive as they are and run nothing.
    void reportProgramGetsItsArgumentsVerbatim_data()
    {
        QTest::addColumn<QString>("crdFilePath");
        QTest::addColumn<bool>("firstPart");
        QTest::newRow("end of flight") << "/arch/2021/03/5.3.2021-14.7.crd" << false;
        QTest::newRow("first part") << "/arch/2021/03/5.3.2021-14.7.crd" << true;
        QTest::newRow("shell words in the archive path")
            << "/arch/a b;touch pwned;$(touch pwned2)`touch pwned3`/1.1.2022-9.5.crd" << false;
        QTest::newRow("quotes and a line feed") << "/arch/it's \"x\"\n&& touch pwned/1.1.2022-9.5.crd" << true;
    }
    void reportProgramGetsItsArgumentsVerbatim()
    {
        QFETCH(QString, crdFilePath);
        QFETCH(bool, firstPart);

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // A program path with a blank and shell characters of its own.
        const QString programDir = dir.filePath(QStringLiteral("my services;$(x)"));
        QVERIFY(QDir().mkpath(programDir));
        const QString program = programDir + QStringLiteral("/telegramm");
        QFile script(program);
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$(dirname \"$0\")/args\"\n");
        script.close();
        QVERIFY(script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        // A file in the working directory would show a "*" expanded by a shell.
        const QString before = QDir::currentPath();
        QVERIFY(QDir::setCurrent(dir.path()));
        QFile(dir.filePath(QStringLiteral("visible-to-a-glob"))).open(QIODevice::WriteOnly);

        QProcess process;
        const QStringList arguments = telegramArguments(crdFilePath, firstPart);
        const bool started = startReportProgram(process, program, arguments);
        QVERIFY(process.waitForFinished(10000));
        QDir::setCurrent(before);
        QVERIFY(started);

        QFile recorded(programDir + QStringLiteral("/args"));
        QVERIFY(recorded.open(QIODevice::ReadOnly));
        QList<QByteArray> got = recorded.readAll().split('\0');
        QCOMPARE(got.takeLast(), QByteArray());
        QCOMPARE(got.size(), 2);
        QCOMPARE(QString::fromUtf8(got.at(0)), arguments.at(0));
        QCOMPARE(QString::fromUtf8(got.at(1)), firstPart ? QStringLiteral("* 100") : QStringLiteral("*"));
        for (const char *name : {"pwned", "pwned2", "pwned3"}) {
            QVERIFY2(!QFile::exists(dir.filePath(QString::fromLatin1(name))), name);
            QVERIFY2(!QFile::exists(programDir + QLatin1Char('/') + QString::fromLatin1(name)), name);
        }
    }

    // Whatever the coordinate text or the settings' station texts hold, the
    // body has the five fields in their order, and each value decodes back.
    void uploadBodyCarriesExactlyFiveFields_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("index");
        QTest::addColumn<QString>("latitude");
        QTest::newRow("field added in the content") << "1\t2\n&fname=evil&x=y" << "12345" << "50.5";
        QTest::newRow("field added in a station text") << "0.00\n" << "1&station_lat=0" << "50.5=1";
        QTest::newRow("encoded delimiters stay encoded") << "%26fname%3Devil" << "%" << "%3D";
        QTest::newRow("fragment and header break") << "a#b" << "1\r\nX-Injected: 1" << "#";
        QTest::newRow("plus and blanks") << "+ +" << "+1" << " 50.5 ";
        QTest::newRow("non-ASCII and control bytes")
            << QString::fromUtf8("Т\x01\x7f") << QString::fromUtf8("станция") << QStringLiteral("\t");
    }
    void uploadBodyCarriesExactlyFiveFields()
    {
        QFETCH(QString, content);
        QFETCH(QString, index);
        QFETCH(QString, latitude);

        StationRecord station;
        station.index = index;
        station.latitude = latitude;
        station.longitude = QStringLiteral("30.25");
        station.altitude = QStringLiteral("100");
        const QByteArray body = encodeUploadForm(uploadForm(content, station));

        const QList<QByteArray> fields = body.split('&');
        QCOMPARE(fields.size(), 5);
        const QStringList keys{"content", "fname", "station_hgt", "station_lat", "station_lon"};
        const QStringList values{content, index, station.altitude, latitude, station.longitude};
        for (int i = 0; i < fields.size(); ++i) {
            const QList<QByteArray> pair = fields.at(i).split('=');
            QCOMPARE(pair.size(), 2);
            QCOMPARE(QString::fromLatin1(pair.at(0)), keys.at(i));
            QCOMPARE(QString::fromUtf8(QByteArray::fromPercentEncoding(pair.at(1))), values.at(i));
            for (const char c : pair.at(1))
                QVERIFY2(static_cast<unsigned char>(c) > ' ' && static_cast<unsigned char>(c) < 0x7f
                             && c != '#',
                         fields.at(i).constData());
        }
    }

    // Nobody takes the data server's connections; a local program that
    // opens many makes the station hold at most the server's pending limit.
    void localServerHoldsABoundedNumberOfConnections()
    {
        QList<_coord_item> coords;
        SimpleServer server(&coords, 0, nullptr);
        QVERIFY(server.isListening());
        const int limit = SimpleServer::kMaxConnections;
        const int clients = limit + 15;

        std::vector<std::unique_ptr<QTcpSocket>> peers;
        for (int i = 0; i < clients; ++i) {
            peers.emplace_back(new QTcpSocket);
            peers.back()->connectToHost(QHostAddress::LocalHost, server.serverPort());
        }
        for (auto &peer : peers)
            QVERIFY(peer->waitForConnected(5000)); // the kernel completes the handshake
        // The ones beyond the limit are closed; the station holds the rest.
        QTRY_VERIFY_WITH_TIMEOUT(std::count_if(peers.begin(), peers.end(),
                                               [](const std::unique_ptr<QTcpSocket> &p) {
                                                   return p->state() == QAbstractSocket::UnconnectedState;
                                               }) == clients - limit,
                                 5000);
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
        QCOMPARE(server.openConnections(), limit);
        QCOMPARE(int(server.findChildren<QTcpSocket *>().size()), limit);
    }
};

WEXA_TEST_MAIN(TestSecurityBoundaries)
#include "tst_security_boundaries.moc"
