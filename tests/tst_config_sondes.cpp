// The sonde catalogue: reading sondes.ini, the program's own value
// conversions, the lookups and the selection store.
#include "config/station_settings.h"
#include "config/value_conversion.h"
#include "test_station.h"

#include <QSettings>
#include <QTemporaryDir>

class TestSondes : public QObject
{
    Q_OBJECT

    QTemporaryDir archive;
    QSettings store{QStringLiteral("KVL_METEO"), QStringLiteral("VENTAROM")};

    static StationSettings *settings() { return StationSettings::instance(); }

    // A station whose catalogue is `ini`, listed in the manifest, loaded.
    void loadCatalogue(TestStation &station, const QByteArray &ini, bool listed = true)
    {
        station.activate();
        if (!listed)
            station.writeManifest();
        station.writeSondes(ini);
        if (listed)
            station.writeManifest();
        settings()->loadSondes();
    }

private slots:
    void initTestCase() { startEventLogIn(archive.path()); }

    void init()
    {
        store.remove(QStringLiteral("ZOND_TYPE_ID"));
        store.sync();
    }

    void integerConversions_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("value");
        QTest::newRow("plain") << "89" << 89;
        QTest::newRow("minus removed") << "-7" << 7;
        QTest::newRow("hex becomes octal up to the 9") << "0x59" << 5;
        QTest::newRow("leading zero then 8") << "089" << 0;
        QTest::newRow("octal") << "017" << 15;
        QTest::newRow("letters between digits") << "1a2" << 12;
        QTest::newRow("no digits") << "fast" << -1;
        QTest::newRow("empty") << "" << -1;
        QTest::newRow("too large") << "99999999999999999999999" << INT_MAX;
    }

    void integerConversions()
    {
        QFETCH(QString, text);
        QFETCH(int, value);
        QCOMPARE(conversion::catalogueInt(text, -1), value);
    }

    void realConversions_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("value");
        QTest::newRow("plain") << "8.0" << 8.0;
        QTest::newRow("number then text") << "2.5Hz" << 2.5;
        QTest::newRow("negative") << "-1.25" << -1.25;
        QTest::newRow("word") << "fast" << 99.0;
        QTest::newRow("comma stops") << "2,5" << 2.0;
        QTest::newRow("exponent") << "1e1" << 10.0;
        QTest::newRow("empty") << "" << 99.0;
    }

    void realConversions()
    {
        QFETCH(QString, text);
        QFETCH(double, value);
        QCOMPARE(conversion::catalogueReal(text, 99.0), value);
    }

    void entriesAndDefaults()
    {
        TestStation station;
        loadCatalogue(station,
                      "[Sonde0]\nName = MRZ\nFMCode = -7\nindex = 0\nTelemetryRateMeteo = fast\n"
                      "L616Code = \"09\"\nTlmProcessorName = C:/tools/dec.exe\nKillProcCmd = pkill dec\n"
                      "WmoRadiosondeType = \"62\"\n"
                      "[sonde1]\nNAME = AK2\nfmcode = 0x59\nIndex = 1\nProcType = 2\nTelemetryRateCoord = 0.5\n"
                      "[Sonde3]\nName = lost\n");
        const QList<SondeDef *> &defs = settings()->sondeDefs;
        QCOMPARE(defs.size(), 2); // reading stops at the missing Sonde2
        QCOMPARE(defs.at(0)->Name, QStringLiteral("MRZ"));
        QCOMPARE(defs.at(0)->FMCode, 7);
        QCOMPARE(defs.at(0)->TelemetryRateMeteo, 8.0f);
        QCOMPARE(defs.at(0)->L616Code, QStringLiteral("09"));
        // The optional WMO radiosonde type, quotes removed; empty without the key.
        QCOMPARE(defs.at(0)->WmoRadiosondeType, QStringLiteral("62"));
        QCOMPARE(defs.at(1)->WmoRadiosondeType, QString());
        QCOMPARE(defs.at(0)->TlmProcessorName, QStringLiteral("C:/tools/dec.exe"));
        QCOMPARE(defs.at(0)->KillProcCmd, QStringLiteral("pkill dec"));
        QCOMPARE(defs.at(0)->Type, 0);
        QCOMPARE(defs.at(0)->ProcType, 0);
        QCOMPARE(defs.at(1)->Name, QStringLiteral("AK2")); // names match without regard to case
        QCOMPARE(defs.at(1)->FMCode, 5);
        QCOMPARE(defs.at(1)->index, 1);
        QCOMPARE(defs.at(1)->ProcType, 2);
        QCOMPARE(defs.at(1)->TelemetryRateCoord, 0.5f);
        QCOMPARE(defs.at(1)->TelemetryRateMeteo, 8.0f);
        QCOMPARE(defs.at(1)->TlmProcessorName, QStringLiteral("notepad.exe"));
        QVERIFY(defs.at(1)->KillProcCmd.isEmpty());

        const QByteArray log = eventLogText();
        QVERIFY(log.contains(":\tLoaded 'sondes.ini'\n"));
        QVERIFY(log.contains(":\tSonde 1 MRZ 7 C:/tools/dec.exe 0 0 8.000000\n"));
        QVERIFY(log.contains(":\tSonde 2 AK2 5 notepad.exe 0 1 8.000000\n"));
        QVERIFY(log.contains(":\tconfig read ok\n"));
    }

    // The rates become counts of range messages (coordinate rate * 10, meteo
    // rate * 3, as ints): a rate whose count is no int takes the default.
    void ratesThatCannotBeCounts_data()
    {
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<float>("rate");
        QTest::addColumn<bool>("journalled");
        QTest::newRow("coordinate nan") << QByteArray("TelemetryRateCoord") << QByteArray("nan") << 1.0f << true;
        QTest::newRow("coordinate inf") << QByteArray("TelemetryRateCoord") << QByteArray("inf") << 1.0f << true;
        QTest::newRow("coordinate count beyond int") << QByteArray("TelemetryRateCoord") << QByteArray("3e8") << 1.0f << true;
        QTest::newRow("coordinate beyond float") << QByteArray("TelemetryRateCoord") << QByteArray("1e39") << 1.0f << true;
        QTest::newRow("meteo -inf") << QByteArray("TelemetryRateMeteo") << QByteArray("-infinity") << 8.0f << true;
        QTest::newRow("meteo count beyond int") << QByteArray("TelemetryRateMeteo") << QByteArray("-1e9") << 8.0f << true;
        QTest::newRow("meteo count just inside int") << QByteArray("TelemetryRateMeteo") << QByteArray("7e8") << 7e8f << false;
        // Zero and negative rates keep their meaning: a line every cycle.
        QTest::newRow("coordinate zero") << QByteArray("TelemetryRateCoord") << QByteArray("0") << 0.0f << false;
        QTest::newRow("meteo negative") << QByteArray("TelemetryRateMeteo") << QByteArray("-2") << -2.0f << false;
    }

    void ratesThatCannotBeCounts()
    {
        QFETCH(QByteArray, key);
        QFETCH(QByteArray, value);
        QFETCH(float, rate);
        QFETCH(bool, journalled);
        TestStation station;
        const int before = eventLogText().size();
        loadCatalogue(station, "[Sonde0]\nName = R\nindex = 0\n" + key + " = " + value + "\n");
        QCOMPARE(settings()->sondeDefs.size(), 1);
        const SondeDef *def = settings()->sondeDefs.first();
        QCOMPARE(key == "TelemetryRateCoord" ? def->TelemetryRateCoord : def->TelemetryRateMeteo, rate);
        const QByteArray logged = eventLogText().mid(before);
        QCOMPARE(logged.contains("Sonde0 " + key + " = " + value + " cannot be used as a rate, default"), journalled);
    }

    void awkwardFiles_data()
    {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<int>("entries");
        QTest::addColumn<QString>("firstName");
        QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF[Sonde0]\nName = BOM\n") << 1 << "BOM";
        QTest::newRow("name error ends the list") << QByteArray("[Sonde0]\nName = error\n[Sonde1]\nName = X\n") << 0 << "";
        QTest::newRow("continuation line") << QByteArray("[Sonde0]\nName = Two\n  Words\n") << 1 << "Two\nWords";
        QTest::newRow("duplicate key joins") << QByteArray("[Sonde0]\nName = A\nName = B\n") << 1 << "A\nB";
        QTest::newRow("comments") << QByteArray("; c\n# c\n[Sonde0]\nName = C ; trailing\n") << 1 << "C";
        QTest::newRow("colon separator") << QByteArray("[Sonde0]\nName: Colon\n") << 1 << "Colon";
        QTest::newRow("binary") << QByteArray("\x00\x01\xff[\x02]\n=\n\x7f", 9) << 0 << "";
        QTest::newRow("empty") << QByteArray() << 0 << "";
        QTest::newRow("over-long line") << QByteArray("[Sonde0]\nName = ") + QByteArray(500, 'x') + "\n" << 1
                                        << QString(200 - 8, QLatin1Char('x'));
    }

    void awkwardFiles()
    {
        QFETCH(QByteArray, ini);
        QFETCH(int, entries);
        QFETCH(QString, firstName);
        TestStation station;
        loadCatalogue(station, ini);
        QCOMPARE(settings()->sondeDefs.size(), entries);
        if (entries > 0) {
            // The reader cuts lines at its buffer; what matters is that the
            // name is a prefix of what was written and nothing crashes.
            if (ini.size() > 400)
                QVERIFY(firstName.startsWith(settings()->sondeDefs.at(0)->Name) && !settings()->sondeDefs.at(0)->Name.isEmpty());
            else
                QCOMPARE(settings()->sondeDefs.at(0)->Name, firstName);
        }
    }

    void aCatalogueFailingTheCheckStaysEmpty()
    {
        TestStation station;
        const int before = eventLogText().size();
        loadCatalogue(station, TestStation::defaultSondesIni(), false);
        QVERIFY(settings()->sondeDefs.isEmpty());
        QVERIFY(!eventLogText().mid(before).contains("sondes.ini"));
    }

    void theCatalogueIsReadOncePerRun()
    {
        TestStation station;
        loadCatalogue(station, TestStation::defaultSondesIni());
        QCOMPARE(settings()->sondeDefs.size(), 3);
        station.writeSondes("[Sonde0]\nName = Other\n");
        station.writeManifest();
        settings()->loadSondes();
        QCOMPARE(settings()->sondeDefs.size(), 3);
    }

    void lookups()
    {
        TestStation station;
        loadCatalogue(station,
                      "[Sonde0]\nName = Zero\nindex = 0\nFMCode = 11\nProcType = 1\nTelemetryRateMeteo = 4\nL616Code = \"55\"\n"
                      "[Sonde1]\nName = One\nindex = 1\nFMCode = 22\nProcType = 2\nTelemetryRateCoord = 3\nL616Code =\n"
                      "[Sonde2]\nName = Two\nindex = 2\nFMCode = 33\nL616Code = 77\n");
        StationSettings *s = settings();
        QCOMPARE(s->selectedSondeType(), 0); // nothing stored yet
        QCOMPARE(s->sondeProcType(), 1);
        QCOMPARE(s->sondeRateMeteo(), 4.0f);
        QCOMPARE(s->sondeL616Code(), QStringLiteral("55"));

        store.setValue(QStringLiteral("/ZOND_TYPE_ID"), 1);
        store.sync();
        QCOMPARE(s->selectedSondeType(), 1);
        QCOMPARE(s->sondeProcType(), 2);         // by id: "One"
        QCOMPARE(s->sondeRateCoord(), 3.0f);
        QCOMPARE(s->sondeL616Code(), QStringLiteral("/////")); // by position: "One", empty code
        QCOMPARE(s->sondeFMCode(0), 11);
        QCOMPARE(s->sondeFMCode(9), 0);
        QCOMPARE(s->sondeName(2), QStringLiteral("Two"));
        QCOMPARE(s->sondeName(9), QString());
        QCOMPARE(s->sondePosition(0), 0);
        QCOMPARE(s->sondePosition(2), 2);
        QCOMPARE(s->sondePosition(9), 0);

        // Selecting a position caches it and stores its index.
        s->writeNumBySondeDefIdx(2);
        QCOMPARE(s->selectedSondeCache, 2);
        QCOMPARE(store.value(QStringLiteral("/ZOND_TYPE_ID")).toInt(), 2);
        store.setValue(QStringLiteral("/ZOND_TYPE_ID"), 1);
        QCOMPARE(s->selectedSondeType(), 2); // the cache takes precedence

        const int before = eventLogText().size();
        s->writeNumBySondeDefIdx(3);
        s->writeNumBySondeDefIdx(-1);
        QCOMPARE(eventLogText().mid(before).count("idx error in writeNumBySondeDefIdx()\n"), 2);
        QCOMPARE(s->selectedSondeCache, 2);
        QCOMPARE(store.value(QStringLiteral("/ZOND_TYPE_ID")).toInt(), 1);
    }

    // Values that would pass silently and leave the station without lines
    // (a rate of 2e8: a line every 2e9 range messages; an index that is not
    // the position: the rates of no sonde; ProcType -1, read as 1: no meteo
    // line): the entry is refused at load, with a line naming the sonde, the
    // key and the accepted range, and every lookup treats it as missing.
    void refusedEntries_data()
    {
        QTest::addColumn<QByteArray>("entry");
        QTest::addColumn<QByteArray>("refusal"); // empty: accepted
        QTest::newRow("coordinate rate 2e8") << QByteArray("TelemetryRateCoord = 2e8")
                                             << QByteArray("TelemetryRateCoord = 2e8, accepted at most 100 (0 and below: every cycle)");
        QTest::newRow("meteo rate 7e8") << QByteArray("TelemetryRateMeteo = 7e8")
                                        << QByteArray("TelemetryRateMeteo = 7e8, accepted at most 100 (0 and below: every cycle)");
        QTest::newRow("meteo rate just over") << QByteArray("TelemetryRateMeteo = 100.5")
                                              << QByteArray("TelemetryRateMeteo = 100.5, accepted at most 100 (0 and below: every cycle)");
        QTest::newRow("rate at the limit") << QByteArray("TelemetryRateCoord = 100") << QByteArray();
        QTest::newRow("rate zero") << QByteArray("TelemetryRateCoord = 0") << QByteArray();
        QTest::newRow("rate negative") << QByteArray("TelemetryRateMeteo = -2") << QByteArray();
        QTest::newRow("index unequal to its position")
            << QByteArray("index = 1") << QByteArray("index = 1, accepted 0 (its position)");
        QTest::newRow("index missing, position 0") << QByteArray("Type = 1") << QByteArray();
        QTest::newRow("ProcType -1") << QByteArray("ProcType = -1") << QByteArray("ProcType = -1, accepted 0, 1 or 2");
        QTest::newRow("ProcType 3") << QByteArray("ProcType = 3") << QByteArray("ProcType = 3, accepted 0, 1 or 2");
        QTest::newRow("ProcType 2") << QByteArray("ProcType = 2") << QByteArray();
    }

    void refusedEntries()
    {
        QFETCH(QByteArray, entry);
        QFETCH(QByteArray, refusal);
        TestStation station;
        const int before = eventLogText().size();
        loadCatalogue(station, "[Sonde0]\nName = R\n" + (entry.startsWith("index") ? QByteArray() : QByteArray("index = 0\n"))
                                   + entry + "\nL616Code = 12\n");
        StationSettings *s = settings();
        QCOMPARE(s->sondeDefs.size(), 1); // kept, for the selection dialog to show
        QCOMPARE(s->sondeDefs.first()->refusal.toUtf8(), refusal.isEmpty() ? QByteArray() : refusal);
        const QByteArray logged = eventLogText().mid(before);
        QCOMPARE(logged.count("refused"), refusal.isEmpty() ? 0 : 1);
        if (!refusal.isEmpty())
            QVERIFY2(logged.contains(":\tSonde0 R refused: " + refusal), logged.constData());
        // As for a missing entry, by id and by position alike.
        const bool found = refusal.isEmpty();
        QCOMPARE(s->selectedSondeById() != nullptr, found);
        QCOMPARE(s->selectedSondeByPosition() != nullptr, found);
        QCOMPARE(s->sondeName(0).isEmpty(), !found);
        QCOMPARE(s->sondeL616Code(), found ? QStringLiteral("12") : QStringLiteral("/////"));
        if (!found) {
            QCOMPARE(s->sondeRateCoord(), 0.0f);
            QCOMPARE(s->sondeRateMeteo(), 0.0f);
            QCOMPARE(s->sondeProcType(), 0);
            QCOMPARE(s->sondeFMCode(0), 0);
        }
    }

    void selectionBeyondTheCatalogue()
    {
        TestStation station;
        loadCatalogue(station, "[Sonde0]\nName = Only\n");
        store.setValue(QStringLiteral("/ZOND_TYPE_ID"), 4);
        store.sync();
        QVERIFY(!settings()->selectedSondeByPosition());
        QCOMPARE(settings()->sondeL616Code(), QStringLiteral("/////"));
        QVERIFY(!settings()->selectedSondeById());
    }
};

WEXA_TEST_MAIN(TestSondes)
#include "tst_config_sondes.moc"
