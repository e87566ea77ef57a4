// Finding windows by title for the quit messages, whatever the locale: the
// title a client sets as _NET_WM_NAME (UTF-8) wins; without it WM_NAME is
// decoded by its property type (STRING is ISO 8859-1, UTF8_STRING, and
// compound text with its escape sequences). A Qt client started without a
// UTF-8 locale writes its UTF-8 title bytes into a WM_NAME typed STRING,
// beside a correct _NET_WM_NAME: the title must still be found.
//
// The window cases run on a virtual X display of their own (Xvfb).
#include "app/platform.h"
#include "app/x11_text.h"

#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <clocale>

namespace {

// One way a client may have set its title.
struct TitleProperty
{
    const char *property; // "WM_NAME" or "_NET_WM_NAME"
    const char *type;     // "STRING", "UTF8_STRING", "COMPOUND_TEXT"
    QByteArray bytes;
};

const QByteArray kRussianUtf8 = QByteArray("\xd0\x9f\xd0\xbe\xd0\xb4\xd0\xb3\xd0\xbe\xd1\x82\xd0\xbe\xd0\xb2\xd0\xba\xd0\xb0 "
                                           "\xd0\xba \xd0\xbf\xd1\x83\xd1\x81\xd0\xba\xd1\x83");
// "Подготовка к пуску" as compound text: ISO 8859-5 designated into the right half.
const QByteArray kRussianCompound = QByteArray("\x1b-L\xbf\xde\xd4\xd3\xde\xe2\xde\xd2\xda\xd0 \xda \xdf\xe3\xe1\xda\xe3");

} // namespace

Q_DECLARE_METATYPE(x11text::Encoding)
Q_DECLARE_METATYPE(QList<TitleProperty>)

class TestAppWindowTitles : public QObject
{
    Q_OBJECT

    QProcess xvfb;
    Display *display = nullptr;

    Window createWindow(const QList<TitleProperty> &properties)
    {
        const Window w = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 10, 10, 0, 0, 0);
        for (const TitleProperty &p : properties)
            XChangeProperty(display, w, XInternAtom(display, p.property, False), XInternAtom(display, p.type, False), 8,
                            PropModeReplace, reinterpret_cast<const unsigned char *>(p.bytes.constData()),
                            p.bytes.size());
        Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
        XSetWMProtocols(display, w, &deleteWindow, 1);
        XSync(display, False);
        return w;
    }

    // The WM_DELETE_WINDOW message that reached `w`, waited for up to 2 s.
    bool receivedQuitMessage(Window w)
    {
        const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
        const Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
        QDeadlineTimer deadline(2000);
        while (!deadline.hasExpired()) {
            while (XPending(display)) {
                XEvent event;
                XNextEvent(display, &event);
                if (event.type == ClientMessage && event.xclient.window == w && event.xclient.message_type == protocols
                    && Atom(event.xclient.data.l[0]) == deleteWindow)
                    return true;
            }
            QTest::qWait(20);
        }
        return false;
    }

private slots:
    void initTestCase()
    {
        // The decoding must not lean on the locale: run the cases in C.
        std::setlocale(LC_ALL, "C");
    }

    void decode_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<x11text::Encoding>("encoding");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("complete");
        using E = x11text::Encoding;
        QTest::newRow("ascii string") << QByteArray("anglesvc") << E::String << QStringLiteral("anglesvc") << true;
        QTest::newRow("latin-1 string") << QByteArray("M\xe9t\xe9o") << E::String << QStringLiteral("Météo") << true;
        QTest::newRow("utf-8 string") << kRussianUtf8 << E::Utf8String << QStringLiteral("Подготовка к пуску") << true;
        QTest::newRow("compound, iso 8859-5") << kRussianCompound << E::CompoundText << QStringLiteral("Подготовка к пуску")
                                              << true;
        QTest::newRow("compound, latin-1 by default")
            << QByteArray("M\xe9t\xe9o") << E::CompoundText << QStringLiteral("Météo") << true;
        QTest::newRow("compound, sets switched")
            << QByteArray("TVIZA \x1b-L\xbf\xe3\xe1\xda \x1b-AM\xe9t\xe9o") << E::CompoundText
            << QStringLiteral("TVIZA Пуск Météo") << true;
        QTest::newRow("compound, utf-8 segment")
            << (QByteArray("TVIZA \x1b%G") + kRussianUtf8 + QByteArray("\x1b%@!")) << E::CompoundText
            << QStringLiteral("TVIZA Подготовка к пуску!") << true;
        QTest::newRow("compound, unterminated utf-8 segment")
            << (QByteArray("\x1b%G") + kRussianUtf8) << E::CompoundText << QStringLiteral("Подготовка к пуску") << true;
        QTest::newRow("compound, escape cut short") << QByteArray("ab\x1b-") << E::CompoundText << QStringLiteral("ab")
                                                    << false;
        QTest::newRow("compound, multi-byte set not known")
            << QByteArray("x\x1b$(B\xa4\xa2") << E::CompoundText << QStringLiteral("x") << false;
        QTest::newRow("unknown type") << QByteArray("abc") << E::Unknown << QString() << false;
    }

    void decode()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(x11text::Encoding, encoding);
        QFETCH(QString, title);
        QFETCH(bool, complete);
        bool ok = !complete;
        QCOMPARE(x11text::decode(bytes, encoding, &ok), title);
        QCOMPARE(ok, complete);
    }

    void foundAndToldToQuit_data()
    {
        QTest::addColumn<QList<TitleProperty>>("properties");
        QTest::addColumn<QString>("title");
        const QString russian = QStringLiteral("Подготовка к пуску");
        QTest::newRow("qt client without a locale")
            << QList<TitleProperty>{{"_NET_WM_NAME", "UTF8_STRING", kRussianUtf8}, {"WM_NAME", "STRING", kRussianUtf8}}
            << russian;
        QTest::newRow("wm_name compound text only")
            << QList<TitleProperty>{{"WM_NAME", "COMPOUND_TEXT", kRussianCompound}} << russian;
        QTest::newRow("wm_name utf8_string only") << QList<TitleProperty>{{"WM_NAME", "UTF8_STRING", kRussianUtf8}}
                                                  << russian;
        QTest::newRow("wm_name latin-1 string only")
            << QList<TitleProperty>{{"WM_NAME", "STRING", QByteArray("M\xe9t\xe9o")}} << QStringLiteral("Météo");
        QTest::newRow("ascii service title") << QList<TitleProperty>{{"WM_NAME", "STRING", QByteArray("tlmdecoder")}}
                                             << QStringLiteral("tlmdecoder");
        QTest::newRow("_net_wm_name of the wrong type falls back")
            << QList<TitleProperty>{{"_NET_WM_NAME", "STRING", QByteArray("garbage")}, {"WM_NAME", "STRING", QByteArray("motor")}}
            << QStringLiteral("motor");
    }

    void foundAndToldToQuit()
    {
        QFETCH(QList<TitleProperty>, properties);
        QFETCH(QString, title);
        if (!display) {
            if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
                QSKIP("Xvfb is needed (scripts/install-deps installs it)");
            xvfb.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                                                QStringLiteral("tcp")});
            QVERIFY2(xvfb.waitForStarted(5000), "Xvfb did not start");
            QByteArray number;
            while (!number.contains('\n') && xvfb.waitForReadyRead(10000))
                number += xvfb.readAllStandardOutput();
            QVERIFY2(!number.trimmed().isEmpty(), "Xvfb named no display within 10 s");
            qputenv("DISPLAY", ":" + number.trimmed());
            display = XOpenDisplay(nullptr);
            QVERIFY2(display, "the virtual display does not open");
        }
        const Window w = createWindow(properties);
        QVERIFY(platform::windowExists(title));
        QCOMPARE(platform::findWindows(title), QList<quint64>{quint64(w)});
        QCOMPARE(platform::findWindows(title.left(3), true), QList<quint64>{quint64(w)});
        QVERIFY(platform::findWindows(title.left(3)).isEmpty());
        QVERIFY(platform::postQuitMessage(title));
        QVERIFY2(receivedQuitMessage(w), "no WM_DELETE_WINDOW reached the window within 2 s");
        XDestroyWindow(display, w);
        XSync(display, False);
        QVERIFY(!platform::windowExists(title));
        QVERIFY(!platform::postQuitMessage(title));
    }

    void cleanupTestCase()
    {
        if (display)
            XCloseDisplay(display);
        if (xvfb.state() != QProcess::NotRunning) {
            xvfb.terminate();
            if (!xvfb.waitForFinished(3000))
                xvfb.kill();
            xvfb.waitForFinished(1000);
        }
    }
};

QTEST_GUILESS_MAIN(TestAppWindowTitles)
#include "tst_app_window_titles.moc"
