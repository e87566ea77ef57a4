// The WIS2 notification message, topic, data identifier and WIGOS
// identifier, and our check of a message against the WNM requirements
// (Manual on WIS, Volume II, appendix E), each finding naming its clause.
#include "sounding_bufr.h"
#include "wis2_config.h"
#include "wis2_notification.h"
#include "wnm_check.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <functional>

using namespace wexa_server::wis2;

Q_DECLARE_METATYPE(std::function<void(QJsonObject &)>)

namespace {

NotificationInput sample(Operation op)
{
    NotificationInput n;
    n.operation = op;
    n.messageId = QStringLiteral("31e9d66a-cd83-4174-9429-b932f1abe1be");
    n.dataId = soundingDataId(QStringLiteral("ru-example-centre"), QStringLiteral("0-20000-0-26063"),
                              QDateTime(QDate(2026, 12, 30), QTime(11, 2, 0), Qt::UTC));
    n.metadataId = QStringLiteral("urn:wmo:md:ru-example-centre:upper-air");
    n.wigosId = QStringLiteral("0-20000-0-26063");
    n.dataTime = QDateTime(QDate(2026, 12, 30), QTime(11, 2, 0), Qt::UTC);
    n.pubTime = QDateTime(QDate(2026, 12, 30), QTime(12, 50, 18, 314), Qt::UTC);
    n.latitude = 59.97;
    n.longitude = 30.3;
    n.elevation = 4;
    n.href = QStringLiteral("https://data.example.org/wis2/data/WIGOS_0-20000-0-26063_20261230T110200_0123456789abcdef.bufr");
    n.content = QByteArrayLiteral("abc");
    return n;
}

QByteArray fixture()
{
    QFile f(QStringLiteral(WEXA_WIS2_TEST_DATA "/niamey-61052-2016-04-02.bufr"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestWis2Notification : public QObject
{
    Q_OBJECT
private slots:
    void centreId_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("country and centre") << "ru-example-centre" << true;
        QTest::newRow("international") << "int-eumetsat" << true;
        QTest::newRow("test suffix") << "ca-eccc-msc-test" << true;
        QTest::newRow("upper case") << "RU-example" << false;
        QTest::newRow("no centre name") << "ru" << false;
        QTest::newRow("dot") << "ru.example" << false;
        QTest::newRow("slash would add a topic level") << "ru-a/b" << false;
        QTest::newRow("MQTT wildcard") << "ru-#" << false;
        QTest::newRow("empty") << "" << false;
    }
    void centreId()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QCOMPARE(isCentreId(text), valid);
    }

    void wigosId_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("WMO station number") << "0-20000-0-26063" << true;
        QTest::newRow("upper-air station SI 1") << "0-20001-0-57816" << true;
        QTest::newRow("national issuer, letters") << "0-643-1-AB12cd" << true;
        QTest::newRow("16 characters") << "0-20000-0-0123456789abcdef" << true;
        QTest::newRow("17 characters") << "0-20000-0-0123456789abcdefg" << false;
        QTest::newRow("series other than 0") << "1-20000-0-26063" << false;
        QTest::newRow("issuer over 65534") << "0-65535-0-26063" << false;
        QTest::newRow("issue over 65534") << "0-20000-65535-26063" << false;
        QTest::newRow("leading zero") << "0-020000-0-26063" << false;
        QTest::newRow("no local identifier") << "0-20000-0-" << false;
        QTest::newRow("three blocks") << "0-20000-26063" << false;
        QTest::newRow("bare index") << "26063" << false;
        QTest::newRow("space") << "0-20000-0-26 63" << false;
        QTest::newRow("topic separator") << "0-20000-0-26/63" << false;
    }
    void wigosId()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QCOMPARE(isWigosStationId(text), valid);
    }

    void topicAndDataId()
    {
        // WTH: origin/a/wis2/{centre-id}/data/core/weather then the
        // sub-discipline levels; "temp" is upper-air observations.
        QCOMPARE(upperAirTopic(QStringLiteral("ru-example-centre")),
                 QStringLiteral("origin/a/wis2/ru-example-centre/data/core/weather/surface-based-observations/temp"));
        const QDateTime launch(QDate(2026, 12, 30), QTime(11, 2, 7), Qt::UTC);
        QCOMPARE(soundingDataId(QStringLiteral("ru-example-centre"), QStringLiteral("0-20000-0-26063"), launch),
                 QStringLiteral("wis2/ru-example-centre/data/core/weather/surface-based-observations/temp/WIGOS_0-20000-0-26063_20261230T110207"));
        // Local time in, UTC out.
        QCOMPARE(soundingDataId(QStringLiteral("ru-example-centre"), QStringLiteral("0-20000-0-26063"), launch.toOffsetFromUtc(3 * 3600)),
                 soundingDataId(QStringLiteral("ru-example-centre"), QStringLiteral("0-20000-0-26063"), launch));
    }

    void messageWhole()
    {
        // Byte for byte, so that a change of form shows here first.
        const QByteArray expected =
            "{\"conformsTo\":[\"http://wis.wmo.int/spec/wnm/1/conf/core\"],"
            "\"geometry\":{\"coordinates\":[30.3,59.97,4],\"type\":\"Point\"},"
            "\"id\":\"31e9d66a-cd83-4174-9429-b932f1abe1be\","
            "\"links\":[{\"href\":\"https://data.example.org/wis2/data/WIGOS_0-20000-0-26063_20261230T110200_0123456789abcdef.bufr\","
            "\"length\":3,\"rel\":\"canonical\",\"type\":\"application/bufr\"}],"
            "\"properties\":{\"data_id\":\"wis2/ru-example-centre/data/core/weather/surface-based-observations/temp/WIGOS_0-20000-0-26063_20261230T110200\","
            "\"datetime\":\"2026-12-30T11:02:00Z\","
            "\"integrity\":{\"method\":\"sha512\",\"value\":\"3a81oZNherrMQXNJriBBMRLm+k6JqX6iCp7u5ktV05ohkpkqJ0/BqDa6PCOj/uu9RU1EI2Q86A4qmslPpUyknw==\"},"
            "\"metadata_id\":\"urn:wmo:md:ru-example-centre:upper-air\","
            "\"pubtime\":\"2026-12-30T12:50:18.314Z\","
            "\"wigos_station_identifier\":\"0-20000-0-26063\"},"
            "\"type\":\"Feature\"}";
        QCOMPARE(buildNotification(sample(Operation::New)), expected);
    }

    void operations_data()
    {
        QTest::addColumn<int>("operation");
        QTest::addColumn<QString>("rel");
        QTest::addColumn<bool>("hasIntegrity");
        QTest::newRow("new data") << int(Operation::New) << "canonical" << true;
        QTest::newRow("corrected report") << int(Operation::Update) << "update" << true;
        QTest::newRow("deletion") << int(Operation::Deletion) << "deletion" << false;
    }
    void operations()
    {
        QFETCH(int, operation);
        QFETCH(QString, rel);
        QFETCH(bool, hasIntegrity);
        const QByteArray json = buildNotification(sample(Operation(operation)));
        QCOMPARE(checkNotificationMessage(json), QStringList());
        const QJsonObject m = QJsonDocument::fromJson(json).object();
        const QJsonObject link = m.value(QLatin1String("links")).toArray().at(0).toObject();
        QCOMPARE(link.value(QLatin1String("rel")).toString(), rel);
        const QJsonObject p = m.value(QLatin1String("properties")).toObject();
        QCOMPARE(p.contains(QLatin1String("integrity")), hasIntegrity);
        QCOMPARE(link.contains(QLatin1String("length")), hasIntegrity);
        // Every version of a sounding is the same data (WNM 1.12: the time
        // identifies the original data in updates and deletions).
        QCOMPARE(p.value(QLatin1String("data_id")).toString(), sample(Operation::New).dataId);
        QCOMPARE(p.value(QLatin1String("datetime")).toString(), QStringLiteral("2026-12-30T11:02:00Z"));
    }

    void noPosition()
    {
        NotificationInput n = sample(Operation::New);
        n.latitude.reset();
        const QByteArray json = buildNotification(n);
        QVERIFY(QJsonDocument::fromJson(json).object().value(QLatin1String("geometry")).isNull());
        QCOMPARE(checkNotificationMessage(json), QStringList());
    }

    void coordinatesWithoutNoise()
    {
        // ecCodes gives 13.290000000000001 for the 13.29 the BUFR holds.
        NotificationInput n = sample(Operation::New);
        n.latitude = 13.290000000000001;
        n.longitude = 2.1000000000000001;
        n.elevation = 222.00000000000003;
        QVERIFY(buildNotification(n).contains("\"coordinates\":[2.1,13.29,222]"));
    }

    void freshIdentifiers()
    {
        const QString a = newMessageId(), b = newMessageId();
        QVERIFY(a != b);
        NotificationInput n = sample(Operation::New);
        n.messageId = a;
        QCOMPARE(checkNotificationMessage(buildNotification(n)), QStringList());
    }

    // Each row breaks one requirement of a good message; the check must
    // name that clause.
    void checkFindsBreaks_data()
    {
        using Edit = std::function<void(QJsonObject &)>;
        QTest::addColumn<Edit>("edit");
        QTest::addColumn<QString>("clause");
        auto props = [](std::function<void(QJsonObject &)> f) {
            return Edit([f](QJsonObject &m) {
                QJsonObject p = m.value(QLatin1String("properties")).toObject();
                f(p);
                m.insert(QStringLiteral("properties"), p);
            });
        };
        auto link = [](std::function<void(QJsonObject &)> f) {
            return Edit([f](QJsonObject &m) {
                QJsonArray links = m.value(QLatin1String("links")).toArray();
                QJsonObject l = links.at(0).toObject();
                f(l);
                links.replace(0, l);
                m.insert(QStringLiteral("links"), links);
            });
        };
        QTest::newRow("no id") << Edit([](QJsonObject &m) { m.remove(QStringLiteral("id")); }) << "/req/core/identifier A";
        QTest::newRow("id not a UUID") << Edit([](QJsonObject &m) { m.insert(QStringLiteral("id"), QStringLiteral("message-1")); }) << "/req/core/identifier A";
        QTest::newRow("no conformsTo") << Edit([](QJsonObject &m) { m.remove(QStringLiteral("conformsTo")); }) << "/req/core/conformance A";
        QTest::newRow("conformsTo elsewhere") << Edit([](QJsonObject &m) { m.insert(QStringLiteral("conformsTo"), QJsonArray{QStringLiteral("http://example.org/x")}); }) << "/req/core/conformance B";
        QTest::newRow("no type") << Edit([](QJsonObject &m) { m.remove(QStringLiteral("type")); }) << "/req/core/type A";
        QTest::newRow("type not Feature") << Edit([](QJsonObject &m) { m.insert(QStringLiteral("type"), QStringLiteral("FeatureCollection")); }) << "/req/core/type B";
        QTest::newRow("no geometry") << Edit([](QJsonObject &m) { m.remove(QStringLiteral("geometry")); }) << "/req/core/geometry A";
        QTest::newRow("latitude first") << Edit([](QJsonObject &m) {
            m.insert(QStringLiteral("geometry"), QJsonObject{{QStringLiteral("type"), QStringLiteral("Point")},
                                                            {QStringLiteral("coordinates"), QJsonArray{59.97, 190.0}}});
        }) << "/req/core/geometry A";
        QTest::newRow("LineString") << Edit([](QJsonObject &m) {
            m.insert(QStringLiteral("geometry"), QJsonObject{{QStringLiteral("type"), QStringLiteral("LineString")},
                                                            {QStringLiteral("coordinates"), QJsonArray{}}});
        }) << "/req/core/geometry B";
        QTest::newRow("no properties") << Edit([](QJsonObject &m) { m.remove(QStringLiteral("properties")); }) << "/req/core/validation B";
        QTest::newRow("no pubtime") << props([](QJsonObject &p) { p.remove(QStringLiteral("pubtime")); }) << "/req/core/pubtime A";
        QTest::newRow("pubtime with offset") << props([](QJsonObject &p) { p.insert(QStringLiteral("pubtime"), QStringLiteral("2026-12-30T15:50:18+03:00")); }) << "/req/core/pubtime B, C";
        QTest::newRow("pubtime compact") << props([](QJsonObject &p) { p.insert(QStringLiteral("pubtime"), QStringLiteral("20261230T125018Z")); }) << "/req/core/pubtime B, C";
        QTest::newRow("no data_id") << props([](QJsonObject &p) { p.remove(QStringLiteral("data_id")); }) << "/req/core/data_id A";
        QTest::newRow("no datetime") << props([](QJsonObject &p) { p.remove(QStringLiteral("datetime")); }) << "/req/core/temporal A";
        QTest::newRow("start without end") << props([](QJsonObject &p) {
            p.remove(QStringLiteral("datetime"));
            p.insert(QStringLiteral("start_datetime"), QStringLiteral("2026-12-30T11:02:00Z"));
        }) << "/req/core/temporal A";
        QTest::newRow("datetime 30 February") << props([](QJsonObject &p) { p.insert(QStringLiteral("datetime"), QStringLiteral("2026-02-30T11:02:00Z")); }) << "/req/core/temporal B, C";
        QTest::newRow("no integrity") << props([](QJsonObject &p) { p.remove(QStringLiteral("integrity")); }) << "/rec/core/integrity A";
        QTest::newRow("md5") << props([](QJsonObject &p) {
            p.insert(QStringLiteral("integrity"), QJsonObject{{QStringLiteral("method"), QStringLiteral("md5")}, {QStringLiteral("value"), QStringLiteral("kAFQmDzST7DWlj99KOF/cg==")}});
        }) << "/rec/core/integrity A";
        QTest::newRow("digest in hex") << props([](QJsonObject &p) {
            p.insert(QStringLiteral("integrity"), QJsonObject{{QStringLiteral("method"), QStringLiteral("sha512")}, {QStringLiteral("value"), QStringLiteral("ddaf35a193617aba")}});
        }) << "/rec/core/integrity A";
        QTest::newRow("sha256 digest said sha512") << props([](QJsonObject &p) {
            p.insert(QStringLiteral("integrity"), QJsonObject{{QStringLiteral("method"), QStringLiteral("sha512")}, {QStringLiteral("value"), QStringLiteral("ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0=")}});
        }) << "/rec/core/integrity A";
        QTest::newRow("no links") << Edit([](QJsonObject &m) { m.remove(QStringLiteral("links")); }) << "/req/core/links A";
        QTest::newRow("empty links") << Edit([](QJsonObject &m) { m.insert(QStringLiteral("links"), QJsonArray()); }) << "/req/core/links B";
        QTest::newRow("link without href") << link([](QJsonObject &l) { l.remove(QStringLiteral("href")); }) << "/req/core/links B";
        QTest::newRow("file address") << link([](QJsonObject &l) { l.insert(QStringLiteral("href"), QStringLiteral("file:///var/lib/x.bufr")); }) << "/req/core/links D";
        QTest::newRow("relative address") << link([](QJsonObject &l) { l.insert(QStringLiteral("href"), QStringLiteral("/wis2/data/x.bufr")); }) << "/req/core/links D";
        QTest::newRow("rel item only") << link([](QJsonObject &l) { l.insert(QStringLiteral("rel"), QStringLiteral("item")); }) << "/req/core/links E, F, G";
        QTest::newRow("no length") << link([](QJsonObject &l) { l.remove(QStringLiteral("length")); }) << "/rec/core/links B";
        QTest::newRow("length as text") << link([](QJsonObject &l) { l.insert(QStringLiteral("length"), QStringLiteral("3")); }) << "/rec/core/links B";
        QTest::newRow("no media type") << link([](QJsonObject &l) { l.remove(QStringLiteral("type")); }) << "/rec/core/links B";
        QTest::newRow("over 8192 bytes") << props([](QJsonObject &p) { p.insert(QStringLiteral("_comment"), QString(9000, QLatin1Char('x'))); }) << "/req/core/message_size A";
    }
    void checkFindsBreaks()
    {
        QFETCH(std::function<void(QJsonObject &)>, edit);
        QFETCH(QString, clause);
        QJsonObject m = QJsonDocument::fromJson(buildNotification(sample(Operation::New))).object();
        edit(m);
        const QStringList findings = checkNotificationMessage(QJsonDocument(m).toJson(QJsonDocument::Compact));
        bool named = false;
        for (const QString &f : findings)
            named = named || f.startsWith(clause + QLatin1Char(':'));
        if (!named)
            qWarning() << findings;
        QVERIFY(named);
    }

    void checkRefusesWhatIsNotJson_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("array") << QByteArray("[]");
        QTest::newRow("cut") << buildNotification(sample(Operation::New)).left(100);
        QTest::newRow("binary") << QByteArray("\x00\xff\x01", 3);
    }
    void checkRefusesWhatIsNotJson()
    {
        QFETCH(QByteArray, bytes);
        const QStringList findings = checkNotificationMessage(bytes);
        QVERIFY(!findings.isEmpty());
        QVERIFY(findings.first().startsWith(QLatin1String("/req/core/validation A")));
    }

    void config_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("centre") << "centre_id" << "ru-example-centre" << true;
        QTest::newRow("centre upper case") << "centre_id" << "RU-X" << false;
        QTest::newRow("data url") << "data_url" << "https://data.example.org/" << true;
        QTest::newRow("data url ftp") << "data_url" << "ftp://data.example.org" << false;
        QTest::newRow("password in the file") << "password" << "secret" << false;
        QTest::newRow("port 0") << "broker_port" << "0" << false;
        QTest::newRow("unknown key") << "passwort_file" << "/x" << false;
    }
    void config()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(bool, accepted);
        Wis2Config c;
        QString error;
        QCOMPARE(parseWis2Key(key, value, c, error), accepted);
        QCOMPARE(error.isEmpty(), accepted);
        // A refused password is never repeated in the message.
        QVERIFY(!error.contains(QLatin1String("secret")));
    }

    void bufrFixture()
    {
        const QByteArray bufr = fixture();
        QVERIFY(!bufr.isEmpty());
        const SoundingBufr s = readSoundingBufr(bufr);
        QVERIFY2(s.ok, qPrintable(s.error));
        QCOMPARE(s.stationIndex, QStringLiteral("61052"));
        QCOMPARE(s.launchUtc, QDateTime(QDate(2016, 4, 2), QTime(10, 36, 30), Qt::UTC));
        QVERIFY(s.latitude && qAbs(*s.latitude - 13.29) < 1e-6);
        QVERIFY(s.longitude && qAbs(*s.longitude - 2.1) < 1e-6);
        QVERIFY(s.elevation && qAbs(*s.elevation - 222) < 1e-6);
    }

    void bufrRefused_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray bufr = fixture();
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("text") << QByteArray("TTAA 52111 61052");
        QTest::newRow("cut in half") << bufr.left(bufr.size() / 2);
        QByteArray padded = bufr;
        padded.insert(bufr.size() - 4, QByteArray(8, '\0'));
        QTest::newRow("length field wrong") << padded;
        QTest::newRow("two messages") << bufr + bufr;
        QByteArray edition3 = bufr;
        edition3[7] = 3;
        QTest::newRow("edition 3") << edition3;
    }
    void bufrRefused()
    {
        QFETCH(QByteArray, bytes);
        const SoundingBufr s = readSoundingBufr(bytes);
        QVERIFY(!s.ok);
        QVERIFY(!s.error.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestWis2Notification)
#include "tst_wis2_notification.moc"
