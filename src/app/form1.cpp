// Construction, wiring and shutdown of the main window.
#include "app/form1.h"

#include "app/app_paths.h"
#include "app/event_log.h"
#include "app/platform.h"
#include "config/station_settings.h"
#include "flight/report_program.h"
#include "flight/request_manager.h"
#include "net/client.h"
#include "net/services.h"
#include "net/simple_server.h"
#include "ui/azimuth_display.h"
#include "ui/beam_display.h"
#include "ui/kept_background_canvas.h"
#include "ui/mydialogcheck.h"
#include "ui/plot_axes.h"
#include "ui/repaint_throttle.h"
#include "ui/speedometer_dial.h"
#include "ui/speedometer_progress_bar.h"
#include "ui_form1.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QStatusBar>
#include <QThread>
#include <QTimer>
#include <qwt_plot.h>
#include <qwt_plot_curve.h>
#include <qwt_slider.h>

namespace {
const char kVersion[] = "1.01.15";
// Frequency word of 1680 MHz: (1680 - 200) / 0.1 + 0.5, truncated.
const int kStartupFrequencyWord = static_cast<int>((1680.0 - 200.0) / 0.1 + 0.5);
const int kStartupDelayMs = 3000;
const int kRangeProfileShown = 396;
const int kRangeWatchIntervalMs = 1000;
} // namespace

Client *&Form1::linkFor(services::Link link)
{
    switch (link) {
    case services::Link::Angle:
        return angleClient;
    case services::Link::Range:
        return rangeClient;
    case services::Link::Drive:
        return driveClient;
    case services::Link::Telemetry:
        break;
    }
    return telemetryClient;
}

Form1::Form1(QWidget *parent)
    : QMainWindow(parent)
{
    // 2. the designed widgets
    ui = new Ui::Form1;
    ui->setupUi(this);
    // The journal's own trouble shows in the status bar (it may have begun
    // before the window, at the program's first lines).
    EventLog::instance()->setProblemHandler([this](const QString &) { showStorageProblems(); });
    showStorageProblems();
    // Plain numbers on the scales, and what each flight plot's axes carry.
    setUpWindowScales(ui);

    // 3. state
    flightRecord = new FlightRecord;
    autoSearchThen = ui->checkBox5->isChecked();
    serviceHost = QStringLiteral("localhost");
    ui->startButton->setEnabled(true);

    // 4. where the service programs live
    servicesDir = servicesDirectory();

    // 5. the four links, each executable checked before its data is trusted
    // (the telemetry decoder is checked once the sonde type is known)
    for (const services::Service &service : services::kServices) {
        Client *link = new Client(serviceHost, service.port, service.name);
        linkFor(service.link) = link;
        if (service.executable)
            link->checkServiceFile(servicesDir + platform::executableFileName(QLatin1String(service.executable)));
    }

    // 6. status labels
    for (const services::Service &service : services::kServices)
        linkFor(service.link)->setStatusLabel(findChild<QLabel *>(QLatin1String(service.statusLabel)));

    // 7. settings
    loadCfg();

    // 8. azimuth and elevation indicators
    azimuthDisplay = new AzimuthDisplay(ui->groupBox1);
    azimuthDisplay->siteAzimuth = ui->azLabel->text().toInt(nullptr, 10);
    beamDisplay = new BeamDisplay(ui->groupBox2);
    beamDisplay->siteElevation = ui->elLabel->text().toInt(nullptr, 10);

    // 9. and 10. the signal level
    createLevelIndicator();
    levelLabel = new QLabel(ui->groupBoxsp);
    levelLabel->setGeometry(57, 48, 40, 30);
    levelLabel->setAlignment(Qt::AlignHCenter);
    levelLabel->setText(QStringLiteral("0.0"));

    // 11. frequency slider: 1665 to 1695 MHz in 0.5 MHz steps
    ui->qwtSlider1->setScale(1665, 1695);
    ui->qwtSlider1->setTotalSteps(60);
    ui->qwtSlider1->setValue(1680);
    ui->qwtSlider1->setScaleMaxMinor(10);
    ui->qwtSlider1->setScaleMaxMajor(5);
    ui->qwtSlider1->setTracking(true);

    // 12. angle fields
    ui->azdegLabel->setText(QStringLiteral("0"));
    ui->azduLabel->setText(QStringLiteral("0.00"));
    ui->eldegLabel->setText(QStringLiteral("0"));
    ui->elduLabel->setText(QStringLiteral("0.00"));
    ui->autoDistance->setChecked(true);

    // 13. echo profile; replotted at every paint of the window, so its
    // canvas keeps its background and border and draws only the curve anew.
    {
        auto *canvas = new KeptBackgroundCanvas;
        canvas->setObjectName(ui->qwtPlot1->canvas()->objectName());
        ui->qwtPlot1->setCanvas(canvas);
    }
    rangeCurve = new QwtPlotCurve(QStringLiteral("y = sin(x)"));
    rangeCurve->setRenderHint(QwtPlotItem::RenderAntialiased);
    rangeCurve->setPen(QPen(Qt::red));
    for (int k = 0; k < kRangeProfileShown; ++k) {
        rangeProfileX[k] = k * 0.1;
        rangeProfileY[k] = 0;
    }
    rangeCurve->setRawSamples(rangeProfileX, rangeProfileY, kRangeProfileShown);
    rangeCurve->attach(ui->qwtPlot1);
    ui->qwtPlot1->replot();
    ui->qwtPlot1->enableAxis(QwtPlot::xBottom, false);
    ui->qwtPlot1->enableAxis(QwtPlot::yLeft, false);

    // 14.
    ui->startButton->setEnabled(true);
    ui->textLabel1_3_3prev->hide();
    ui->altLabelPrev->hide();

    // 15. sonde type and telemetry decoder; shows the window
    startSondeDecoder();

    // 16. range-service set-up
    changeState();

    // 17. and 18. timers and the report program's process
    telegramTimer = new QTimer(this);
    connect(telegramTimer, &QTimer::timeout, this, &Form1::TelegrammTimerHandler); // 1
    clockTimer = new QTimer(this);
    connect(clockTimer, &QTimer::timeout, this, &Form1::updateTime); // 2
    clockTimer->start(1000);
    connect(this, &Form1::writeCoordSignal, this, &Form1::timerHandler); // 3
    telegramProcess = new ReportProcess(this);
    discardOutputOf(*telegramProcess, [](qint64) {
        EventLog::instance()->write(QByteArrayLiteral("Report program wrote more than ") + QByteArray::number(kReportOutputCap / 1024)
                                    + " KiB: the rest of its output is not read");
    });
    motorTimer = new QTimer(this);
    connect(motorTimer, &QTimer::timeout, this, &Form1::motorTimerHandler); // 4
    asTimer = new QTimer(this);
    connect(asTimer, &QTimer::timeout, this, &Form1::asTimerHandler); // 5
    startupTimer = new QTimer(this);
    lockTimer = new QTimer(this);
    overstTimer = new QTimer(this);
    // The range link drives the main cycle; its silence is watched apart.
    rangeWatchClock.start();
    rangeWatchTimer = new QTimer(this);
    connect(rangeWatchTimer, &QTimer::timeout, this, &Form1::rangeLinkCheck);
    rangeWatchTimer->start(kRangeWatchIntervalMs);

    // 19. local data server
    localServer = new SimpleServer(&flightRecord->coordList, services::kLocalServerPort, this);

    // 20.
    ui->launchdateTimeEdit->setDateTime(QDateTime::currentDateTime());
    ui->searchButton->setEnabled(false);
    ui->label_6->setText(QTime::currentTime().toString(QStringLiteral("hh:mm:ss")));
    aimAzimuth = 0;
    aimElevation = 0;
    checkDialog = nullptr;
    label7Caption = ui->label_7->text();
    ui->label_7->setText(QString());

    // 21. version
    statusBar()->addPermanentWidget(new QLabel(QStringLiteral("Версия WEXA: ") + QLatin1String(kVersion)), 2);

    // 22.
    ui->cbHalfDeg->setChecked(false);

    // 23. connections 6 to 47
    makeConnections();

    // 24.
    resize(StationSettings::instance()->startWidth, StationSettings::instance()->startHeight);

    // 25. height plot with its 5 m/s reference line
    ui->qwtPlotHeight->setAxisScale(QwtPlot::yLeft, 0, 40);
    ui->qwtPlotHeight->setAxisScale(QwtPlot::xBottom, 0, 7200);
    ui->qwtPlotHeight->detachItems(QwtPlotItem::Rtti_PlotItem, true);
    QwtPlotCurve *reference = new QwtPlotCurve();
    reference->setSamples(QVector<double>{0, 7200}, QVector<double>{0, 36});
    reference->setPen(QPen(Qt::black, 1, Qt::DotLine));
    reference->attach(ui->qwtPlotHeight);
    ui->qwtPlotHeight->replot();

    // 26. uploader in its own thread
    if (StationSettings::instance()->telemetryEnabled) {
        uploadThread = new QThread();
        uploader = new RequestManager();
        uploader->moveToThread(uploadThread);
        connectUploader();
        uploadThread->start(QThread::InheritPriority);
    }

    // The indicators change at every angle report; the screen needs them
    // at a display rate, not at the report rate.
    // WEXA_PAINT_INTERVAL_MS overrides the interval for the figures that
    // measure what painting costs.
    bool intervalSet = false;
    const int interval = qEnvironmentVariableIntValue("WEXA_PAINT_INTERVAL_MS", &intervalSet);
    repaintThrottle = new RepaintThrottle(this, intervalSet && interval >= 0 ? interval : kIndicatorPaintIntervalMs);

    setUpOperatorAids();
}

void Form1::createLevelIndicator()
{
    if (indicatorType == 0) {
        SpeedoMeterProgressBar *bar = new SpeedoMeterProgressBar(ui->groupBoxsp);
        bar->setGeometry(10, 15, 130, 30);
        bar->setRange(0, 40);
        bar->setValue(0);
        bar->setTextVisible(false);
        bar->setPalette(palette());
        bar->setOrientation(Qt::Horizontal);
        bar->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
        bar->setStyleSheet(QStringLiteral("             QProgressBar::chunk {                 background-color: rgb(255,0,0);                             }"));
        levelIndicator = bar;
        levelMeter = bar;
    } else {
        SpeedoMeterDial *dial = new SpeedoMeterDial(ui->groupBoxsp);
        dial->setGeometry(35, -5, 95, 90);
        dial->setMaximumSize(80, 80);
        dial->setScale(0, 5);
        dial->setScaleStepSize(1);
        QPalette p = dial->palette();
        p.setColor(QPalette::WindowText, QColor(240, 240, 240, 255));
        dial->setPalette(p);
        dial->setStyleSheet(QStringLiteral("background: #f0f0f0;"));
        levelIndicator = dial;
        levelMeter = dial;
    }
}

void Form1::makeConnections()
{
    connect(angleClient, &Client::receiveData, this, &Form1::readUpperMachine);             // 6
    connect(rangeClient, &Client::receiveData, this, &Form1::readDistance);                 // 7
    connect(rangeClient, &Client::clientConnected, this, &Form1::changeState);              // 8
    connect(telemetryClient, &Client::receiveData, this, &Form1::readTelemetry);            // 9
    connect(telemetryClient, &Client::clientConnected, this, &Form1::telemetryConnected);   // 10
    connect(angleClient, &Client::clientConnected, this, &Form1::startupSequencePrepare);   // 11
    connect(startupTimer, &QTimer::timeout, this, &Form1::startupSequenceRun);              // 12
    connect(lockTimer, &QTimer::timeout, this, &Form1::lockSequenceRun);                    // 13
    connect(overstTimer, &QTimer::timeout, this, &Form1::overstSequenceRun);                // 14
    connect(this, &Form1::motorFLStop, this, &Form1::motorFastLeftAndStop);                // 15
    connect(this, &Form1::motorFRStop, this, &Form1::motorFastRightAndStop);               // 16
    connect(this, &Form1::motorSL, this, &Form1::motorSlowLeft);                           // 17
    connect(this, &Form1::motorSR, this, &Form1::motorSlowRight);                          // 18
    connect(this, &Form1::motorSp, this, &Form1::motorStop);                               // 19
    connect(this, &Form1::motorFR, this, &Form1::motorFastRight);                          // 20
    connect(this, &Form1::motorFL, this, &Form1::motorFastLeft);                           // 21
    connect(this, &Form1::telegramRun, this, &Form1::runTelegramm);                // 22
    connect(ui->configButton, &QAbstractButton::clicked, this, &Form1::configDialog);                // 23
    connect(ui->btnRightAlways, &QAbstractButton::toggled, this, &Form1::butRightAlwaysSlot);    // 24
    connect(ui->btnStop, &QAbstractButton::pressed, this, &Form1::bStop);                            // 25
    connect(ui->btnLeftAlways, &QAbstractButton::toggled, this, &Form1::bLeftAlwaysSlot);        // 26
    connect(ui->LockButton, &QAbstractButton::toggled, this, &Form1::LockOn);                    // 27
    connect(ui->farnearBox, &QCheckBox::stateChanged, this, &Form1::farNearToggle);         // 28
    connect(ui->startButton, &QAbstractButton::clicked, this, &Form1::startButtonClicked);           // 29
    connect(ui->ButtonUp, &QAbstractButton::clicked, this, &Form1::bUp);                             // 30
    connect(ui->ButtonDown, &QAbstractButton::clicked, this, &Form1::bDown);                         // 31
    connect(ui->btnLeftOnce, &QAbstractButton::clicked, this, &Form1::bLeftOnce);                    // 32
    connect(ui->btnRightOnce, &QAbstractButton::clicked, this, &Form1::bRightOnce);                  // 33
    connect(ui->checkBox3, &QCheckBox::stateChanged, this, &Form1::changeState);            // 34
    connect(ui->scrollBar1, &QAbstractSlider::valueChanged, this, &Form1::sliderVal);             // 35
    connect(ui->searchButton, &QAbstractButton::pressed, this, &Form1::autoSearch);                  // 36
    connect(ui->cbAtt, &QAbstractButton::clicked, this, &Form1::cbAttToggle);                        // 37
    connect(ui->checkBox5, &QAbstractButton::toggled, this, &Form1::AutoSearchThenToggled);      // 38
    connect(ui->qwtSlider1, &QwtAbstractSlider::valueChanged, this, &Form1::freqChanged);        // 39
    connect(ui->PllButton, &QAbstractButton::toggled, this, &Form1::PllOn);                      // 40
    connect(ui->allowFinish, &QCheckBox::stateChanged, this, &Form1::allowFinishClicked);   // 41
    connect(ui->AimButton, &QAbstractButton::clicked, this, &Form1::AimPressed);                     // 42
    connect(ui->SolarAimButton, &QAbstractButton::clicked, this, &Form1::SolarAimPressed);           // 43
    connect(ui->armButton, &QAbstractButton::clicked, this, &Form1::armButton);                      // 44
    connect(ui->telegrammButton, &QAbstractButton::clicked, this, &Form1::runTelegrammNoData);       // 45
    connect(ui->dtResetButton, &QAbstractButton::clicked, this, &Form1::resetLaunchCounter);         // 46
    connect(ui->changeRZOType, &QAbstractButton::clicked, this, &Form1::changeRZOTypeClicked);       // 47

    // A link that came up while the sonde selection was open announced its
    // connection before anything listened; give it its handling now, once.
    if (rangeClient->isConnected())
        changeState();
    if (telemetryClient->isConnected())
        telemetryConnected();
    if (angleClient->isConnected())
        startupSequencePrepare();
}

Form1::~Form1()
{
    EventLog::instance()->setProblemHandler(nullptr);
    // The service programs' windows are asked to quit.
    for (const char *title : services::kQuitTitles)
        platform::postQuitMessage(QString::fromLatin1(title));

    // The uploader lives in its thread: it is deleted there, then the thread ends.
    stopUploader(uploader, uploadThread);

    runSondeKillCommand();

    delete checkDialog;
    checkDialog = nullptr;
    delete infoWarningBox;
    delete ui;
    ui = nullptr;
    delete angleClient;
    delete rangeClient;
    delete driveClient;
    delete telemetryClient;
    delete flightRecord;
}

void Form1::showValue(QLabel *field, const QString &text)
{
    if (repaintThrottle)
        repaintThrottle->setFieldText(field, text);
    else
        field->setText(text);
}

void Form1::updateTime()
{
    showValue(ui->label_6, QTime::currentTime().toString(QStringLiteral("HH:mm:ss")));
}

void Form1::configDialog()
{
    runSondeSetup();
}

void Form1::startupSequencePrepare()
{
    startupTimer->setSingleShot(true);
    startupTimer->start(kStartupDelayMs);
}

void Form1::startupSequenceRun()
{
    freqCode = kStartupFrequencyWord;
    writeToUpperMachine();
    EventLog::instance()->write("Start WEXA sequence finished - ready for working.");
}

void Form1::closeWithoutQuestion()
{
    closeConfirmed = true;
    close();
}

void Form1::closeEvent(QCloseEvent *event)
{
    if (!closeConfirmed) {
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Предупреждение"), QStringLiteral("Завершить работу?"),
                        QMessageBox::NoButton, this);
        QPushButton *yes = box.addButton(QStringLiteral("Да"), QMessageBox::AcceptRole);
        QPushButton *no = box.addButton(QStringLiteral("Нет"), QMessageBox::RejectRole);
        box.setDefaultButton(yes);
        box.exec();
        if (box.clickedButton() == no) {
            event->ignore();
            return;
        }
    }
    if (telegramProcess && telegramProcess->state() == QProcess::Running)
        telegramProcess->kill();
    event->accept();
}
