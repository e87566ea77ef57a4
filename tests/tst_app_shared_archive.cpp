// The archive as the operators of one station share it: the month's folder
// is made at the start inside a shared (set-group-ID, group-writable)
// archive, shared the same way, and the journal and the flight's files made
// in it are group-writable whatever the umask; the journal's first lines,
// written before the folder existed, are kept. A station that cannot write
// its archive says so on standard error, in the journal, in the window's
// status bar and on the health panel's archive row.
#include "app/event_log.h"
#include "app/form1.h"
#include "app/line_file.h"
#include "file_bytes.h"
#include "modal_answer.h"
#include "test_station.h"
#include "ui_form1.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

#include <memory>

namespace {
mode_t modeOf(const QString &path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode : 0;
}

// Standard error of this process, kept in a file while it lives.
class StderrCapture
{
public:
    StderrCapture()
    {
        m_file.open();
        std::fflush(stderr);
        m_saved = ::dup(2);
        ::dup2(m_file.handle(), 2);
    }
    ~StderrCapture() { release(); }
    QByteArray release()
    {
        if (m_saved >= 0) {
            std::fflush(stderr);
            ::dup2(m_saved, 2);
            ::close(m_saved);
            m_saved = -1;
        }
        return readAll(m_file.fileName());
    }

private:
    QTemporaryFile m_file;
    int m_saved = -1;
};
} // namespace

class TestSharedArchive : public QObject
{
    Q_OBJECT

    std::unique_ptr<Form1> window(TestStation &station, const QString &archiveDir)
    {
        station.install(TestStation::defaultSettingsXml());
        station.resetUserStore();
        // The journal starts where the station will: in the month's folder.
        startEventLogIn(archiveDir);
        answerSondeSelection(QStringLiteral("MRZ-3AK"), this);
        return std::unique_ptr<Form1>(new Form1);
    }

private slots:
    void monthFolderIsMadeSharedAndItsFilesGroupWritable()
    {
        const mode_t savedMask = ::umask(022);
        TestStation station;
        QTemporaryDir root;
        const QString archive = root.filePath(QStringLiteral("archive"));
        QVERIFY(QDir().mkpath(archive));
        QVERIFY(::chmod(QFile::encodeName(archive).constData(), 02775) == 0);
        const QDate today = QDate::currentDate();
        const QString month = archive + QStringLiteral("/%1/%2").arg(today.year()).arg(today.month(), 2, 10, QLatin1Char('0'));
        QVERIFY(!QDir(month).exists());

        std::unique_ptr<Form1> w = window(station, month);
        ::umask(savedMask);
        QCOMPARE(w->archiveDir, month);
        for (const QString &dir : {month, QFileInfo(month).path()}) {
            const mode_t mode = modeOf(dir);
            QVERIFY2(S_ISDIR(mode) && (mode & S_ISGID) && (mode & S_IWGRP), qPrintable(dir + QString::number(mode, 8)));
        }
        QVERIFY(w->archiveProblem.isEmpty());

        // The journal's first lines, written before the folder was made,
        // are in its file, in order, and the file is group-writable.
        const QString journal = QString::fromUtf8(EventLog::instance()->logPath());
        QVERIFY(journal.startsWith(month + QLatin1Char('/')));
        const QList<QByteArray> lines = eventLogText().split('\n');
        QVERIFY2(lines.size() > 3, eventLogText().constData());
        QVERIFY(lines.at(0).endsWith(":\tWEXA: Using archive path"));
        QVERIFY(lines.at(1).endsWith(":\t" + journal.toUtf8()));
        QVERIFY(eventLogText().contains("Journal lines held while the journal could not be written: "));
        QVERIFY2(modeOf(journal) & S_IWGRP, qPrintable(QString::number(modeOf(journal), 8)));

        // A flight file made in it is group-writable too.
        const QString flightFile = month + QStringLiteral("/1.1.2026-9.5.crd");
        QCOMPARE(linefile::createNew(flightFile, "0.00\t150.00\t2.09\t0.03\n"), linefile::Result::Written);
        QCOMPARE(linefile::append(flightFile, "1\t151\t2.090\t0.030\n", linefile::Links::Refuse), linefile::Result::Written);
        QVERIFY(modeOf(flightFile) & S_IWGRP);
        QVERIFY(EventLog::instance()->problem().isEmpty());
    }

    // Outside a shared archive the umask is respected as before.
    void privateArchiveKeepsTheUmask()
    {
        const mode_t savedMask = ::umask(022);
        QTemporaryDir root;
        const QString dir = root.filePath(QStringLiteral("2026/12"));
        QVERIFY(linefile::makeDirectories(dir));
        const QString file = dir + QStringLiteral("/a.tu");
        QCOMPARE(linefile::append(file, "x\n", linefile::Links::Refuse), linefile::Result::Written);
        ::umask(savedMask);
        QCOMPARE(modeOf(dir) & 07777, mode_t(0755));
        QCOMPARE(modeOf(file) & 07777, mode_t(0644));
    }

    void anArchiveThatCannotBeWrittenIsTold()
    {
        TestStation station;
        QTemporaryDir root;
        // A regular file where a folder of the archive should be.
        QFile blocker(root.filePath(QStringLiteral("archive")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const QDate today = QDate::currentDate();
        const QString month = root.filePath(QStringLiteral("archive/%1/%2").arg(today.year()).arg(today.month(), 2, 10, QLatin1Char('0')));

        StderrCapture err;
        std::unique_ptr<Form1> w = window(station, month);
        {
            QSettings store(QStringLiteral("KVL_METEO"), QStringLiteral("VENTAROM"));
            QCOMPARE(store.value(QStringLiteral("ARCHIVE_PATH")).toString(), w->archiveDir);
        }
        const QByteArray said = err.release();
        QVERIFY2(said.contains("WEXA: the archive directory cannot be written: " + month.toUtf8()), said.constData());
        QVERIFY2(said.contains("WEXA: the journal " + EventLog::instance()->logPath() + " cannot be written"),
                 said.constData());
        QVERIFY(w->archiveProblem.startsWith(QStringLiteral("Архив не записывается: ") + month));
        auto *label = w->findChild<QLabel *>(QStringLiteral("storageProblemLabel"));
        QVERIFY(label);
        w->show();
        QVERIFY(label->isVisible());
        QVERIFY2(label->text().contains(w->archiveProblem), qPrintable(label->text()));
        QVERIFY(label->text().contains(QStringLiteral("Журнал не записывается")));
        // The journal holds its lines, the refusal among them.
        QVERIFY(EventLog::instance()->heldLines() > 0);
        EventLog::instance()->resetForTests();
    }
};

WEXA_TEST_MAIN(TestSharedArchive)
#include "tst_app_shared_archive.moc"
