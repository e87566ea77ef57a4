// The outbox in the database: a sounding and its notification stored
// together, a corrected report as an update of the same data identifier, a
// deletion, the order and the acknowledgements, and that nothing written is
// lost when the database is closed and opened again.
#include "sounding_bufr.h"
#include "sounding_fixture.h"
#include "wis2_outbox.h"
#include "wnm_check.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QtTest>

using namespace wexa_server::wis2;

namespace {

Dataset dataset()
{
    return Dataset{QStringLiteral("ru-example-centre"), QStringLiteral("urn:wmo:md:ru-example-centre:upper-air"),
                   QStringLiteral("https://data.example.org")};
}

SoundingToPublish sounding(const QByteArray &bufr, const QString &wigos = QStringLiteral("0-20000-0-61052"))
{
    return soundingToPublish(bufr, readSoundingBufr(bufr), wigos);
}

QJsonObject json(const OutboxEntry &e)
{
    return QJsonDocument::fromJson(e.payload).object();
}

QString rel(const OutboxEntry &e)
{
    return json(e).value(QLatin1String("links")).toArray().at(0).toObject().value(QLatin1String("rel")).toString();
}

} // namespace

class TestWis2Outbox : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    int m_serial = 0;
    QString m_connection;

    QSqlDatabase open(const QString &file)
    {
        m_connection = QStringLiteral("outbox-%1").arg(++m_serial);
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
        db.setDatabaseName(m_dir.filePath(file));
        if (!db.open())
            qFatal("cannot open the database");
        return db;
    }

private slots:
    void publishUpdateDelete()
    {
        QSqlDatabase db = open(QStringLiteral("a.sqlite"));
        Outbox outbox(db);
        QString error;
        QVERIFY2(outbox.ensureSchema(&error), qPrintable(error));
        QVERIFY2(outbox.ensureSchema(&error), qPrintable(error)); // applied once

        const QDateTime now(QDate(2026, 12, 30), QTime(12, 0), Qt::UTC);
        const QByteArray first = soundingVariant(52, 36);
        const PublishResult a = outbox.publishSounding(dataset(), sounding(first), now);
        QVERIFY2(a.ok, qPrintable(a.error));
        QCOMPARE(a.operation, Operation::New);
        QCOMPARE(a.dataId, QStringLiteral("wis2/ru-example-centre/data/core/weather/surface-based-observations/temp/WIGOS_0-20000-0-61052_20160402T103600"));

        // The report program sending the same file again says nothing new.
        const PublishResult again = outbox.publishSounding(dataset(), sounding(first), now.addSecs(5));
        QVERIFY(again.ok && again.alreadyPublished);

        // Corrected in the report window and sent again: same station and
        // launch, another file: an update of the same data.
        const QByteArray corrected = soundingVariant(52, 36, 5);
        QVERIFY(corrected != first);
        const PublishResult b = outbox.publishSounding(dataset(), sounding(corrected), now.addSecs(60));
        QVERIFY2(b.ok, qPrintable(b.error));
        QCOMPARE(b.operation, Operation::Update);
        QCOMPARE(b.dataId, a.dataId);
        QVERIFY(b.fileName != a.fileName);

        const PublishResult c = outbox.deleteSounding(dataset(), a.dataId, now.addSecs(120));
        QVERIFY2(c.ok, qPrintable(c.error));
        QCOMPARE(c.fileName, b.fileName); // the current version is what goes
        QVERIFY(!outbox.deleteSounding(dataset(), a.dataId, now.addSecs(180)).ok); // nothing left to delete

        const QVector<OutboxEntry> pending = outbox.pending(0, 100);
        QCOMPARE(pending.size(), 3);
        QVERIFY(pending[0].seq < pending[1].seq && pending[1].seq < pending[2].seq);
        QCOMPARE(rel(pending[0]), QStringLiteral("canonical"));
        QCOMPARE(rel(pending[1]), QStringLiteral("update"));
        QCOMPARE(rel(pending[2]), QStringLiteral("deletion"));
        QSet<QString> ids;
        for (const OutboxEntry &e : pending) {
            QCOMPARE(checkNotificationMessage(e.payload), QStringList());
            QCOMPARE(e.topic, QStringLiteral("origin/a/wis2/ru-example-centre/data/core/weather/surface-based-observations/temp"));
            QCOMPARE(json(e).value(QLatin1String("properties")).toObject().value(QLatin1String("data_id")).toString(), a.dataId);
            ids.insert(e.messageId);
        }
        QCOMPARE(ids.size(), 3);

        // The files: both versions kept, both answered as deleted now.
        const auto fa = outbox.file(a.fileName), fb = outbox.file(b.fileName);
        QVERIFY(fa && fb);
        QCOMPARE(fa->content, first);
        QCOMPARE(fb->content, corrected);
        QVERIFY(fa->deleted && fb->deleted);
        QVERIFY(!outbox.file(QStringLiteral("../../etc/passwd")));

        // Acknowledged ones leave the queue; the others keep their order.
        QVERIFY(outbox.markAcknowledged(pending[0].seq, 1));
        QCOMPARE(outbox.pendingCount(), 2);
        QCOMPARE(outbox.pending(0, 100).first().seq, pending[1].seq);
        QCOMPARE(outbox.pending(pending[1].seq, 100).first().seq, pending[2].seq);
        QVERIFY(outbox.pruneAcknowledged(2));
        QCOMPARE(outbox.pendingCount(), 2);
    }

    void newAgainAfterDeletion()
    {
        QSqlDatabase db = open(QStringLiteral("b.sqlite"));
        Outbox outbox(db);
        QString error;
        QVERIFY(outbox.ensureSchema(&error));
        const QDateTime now(QDate(2026, 12, 30), QTime(12, 0), Qt::UTC);
        const PublishResult a = outbox.publishSounding(dataset(), sounding(soundingVariant(52, 36)), now);
        QVERIFY(outbox.deleteSounding(dataset(), a.dataId, now.addSecs(1)).ok);
        const PublishResult b = outbox.publishSounding(dataset(), sounding(soundingVariant(52, 36, 3)), now.addSecs(2));
        QVERIFY(b.ok);
        QCOMPARE(b.operation, Operation::New);
    }

    void refusedWithoutWigos_data()
    {
        QTest::addColumn<QString>("wigos");
        QTest::newRow("none") << QString();
        QTest::newRow("bare index") << "61052";
        QTest::newRow("quote") << "0-20000-0-1'; DROP TABLE wis2_outbox; --";
    }
    void refusedWithoutWigos()
    {
        QFETCH(QString, wigos);
        QSqlDatabase db = open(QStringLiteral("c.sqlite"));
        Outbox outbox(db);
        QString error;
        QVERIFY(outbox.ensureSchema(&error));
        const qint64 before = outbox.pendingCount();
        const PublishResult r = outbox.publishSounding(dataset(), sounding(soundingVariant(52, 36), wigos), QDateTime::currentDateTimeUtc());
        QVERIFY(!r.ok);
        QCOMPARE(outbox.pendingCount(), before);
    }

    void survivesReopening()
    {
        const QDateTime now(QDate(2026, 12, 30), QTime(12, 0), Qt::UTC);
        QVector<qint64> seqs;
        {
            QSqlDatabase db = open(QStringLiteral("d.sqlite"));
            Outbox outbox(db);
            QString error;
            QVERIFY(outbox.ensureSchema(&error));
            for (int i = 0; i < 5; ++i)
                seqs << outbox.publishSounding(dataset(), sounding(soundingVariant(i + 1, 0)), now).seq;
            QVERIFY(outbox.markAcknowledged(seqs[0], 1));
            db.close();
        }
        QSqlDatabase::removeDatabase(m_connection);
        QSqlDatabase db = open(QStringLiteral("d.sqlite"));
        Outbox outbox(db);
        QString error;
        QVERIFY(outbox.ensureSchema(&error));
        const QVector<OutboxEntry> pending = outbox.pending(0, 100);
        QCOMPARE(pending.size(), 4);
        for (int i = 0; i < 4; ++i)
            QCOMPARE(pending[i].seq, seqs[i + 1]);
    }
};

QTEST_GUILESS_MAIN(TestWis2Outbox)
#include "tst_wis2_outbox.moc"
