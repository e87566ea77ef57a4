#include "ui/sun_calibration_window.h"

#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

QString degrees(double value)
{
    return QString::number(value, 'f', 3);
}

QString signedDegrees(double value)
{
    return (value >= 0 ? QStringLiteral("+") : QString()) + QString::number(value, 'f', 3);
}

QTableWidget *makeTable(const QStringList &headers, const char *name, QWidget *parent)
{
    QTableWidget *t = new QTableWidget(0, headers.size(), parent);
    t->setObjectName(QLatin1String(name));
    t->setHorizontalHeaderLabels(headers);
    t->verticalHeader()->setVisible(false);
    t->horizontalHeader()->setStretchLastSection(true);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setSelectionMode(QAbstractItemView::NoSelection);
    return t;
}

void setRow(QTableWidget *t, int row, const QStringList &cells)
{
    for (int c = 0; c < cells.size(); ++c)
        t->setItem(row, c, new QTableWidgetItem(cells.at(c)));
}

} // namespace

SunCalibrationLog::SunCalibrationLog(const QString &filePath, QWidget *parent)
    : QWidget(parent, Qt::Window), m_path(filePath)
{
    setObjectName(QStringLiteral("sunCalibrationLog"));
    setWindowTitle(QStringLiteral("Юстировка по Солнцу"));
    QVBoxLayout *layout = new QVBoxLayout(this);
    layout->setContentsMargins(3, 3, 3, 3);
    layout->setSpacing(3);
    const auto caption = [this](const QString &text) {
        QLabel *l = new QLabel(text, this);
        l->setStyleSheet(QStringLiteral("QLabel { color : blue; font-weight: bold; }"));
        return l;
    };
    layout->addWidget(caption(QStringLiteral("Последние наведения (градусы, антенна минус Солнце)")));
    m_last = makeTable({QStringLiteral("Время (UTC)"), QStringLiteral("Азимут антенны"), QStringLiteral("Угол места антенны"),
                        QStringLiteral("ΔАзимут"), QStringLiteral("ΔУгол места")},
                       "sunCalibrationLast", this);
    layout->addWidget(m_last, 2);
    layout->addWidget(caption(QStringLiteral("Средние по месяцам")));
    m_months = makeTable({QStringLiteral("Месяц"), QStringLiteral("Наведений"), QStringLiteral("ΔАзимут"),
                          QStringLiteral("ΔУгол места")},
                         "sunCalibrationMonths", this);
    layout->addWidget(m_months, 1);
    m_drift = new QLabel(this);
    m_drift->setObjectName(QStringLiteral("sunCalibrationDrift"));
    layout->addWidget(m_drift);
    m_problem = new QLabel(this);
    m_problem->setObjectName(QStringLiteral("sunCalibrationProblem"));
    m_problem->setStyleSheet(QStringLiteral("QLabel { color : red; }"));
    m_problem->setWordWrap(true);
    layout->addWidget(m_problem);
    resize(640, 420);
}

QList<SunCalibrationEntry> SunCalibrationLog::entries() const
{
    QFile f(m_path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return parseSunCalibration(f.readAll());
}

bool SunCalibrationLog::record(const SunCalibrationEntry &entry)
{
    QFile f(m_path);
    const bool fresh = !f.exists() || f.size() == 0;
    bool written = f.open(QIODevice::WriteOnly | QIODevice::Append);
    if (written) {
        const QByteArray text = (fresh ? sunCalibrationHeader() : QByteArray()) + sunCalibrationLine(entry);
        written = f.write(text) == text.size();
        f.close();
        written = written && f.error() == QFileDevice::NoError;
    }
    m_problem->setText(written ? QString() : QStringLiteral("Не удалось записать файл %1").arg(m_path));
    reload();
    return written;
}

void SunCalibrationLog::showProblem(const QString &text)
{
    m_problem->setText(text);
}

void SunCalibrationLog::showWindow()
{
    reload();
    show();
    raise();
}

void SunCalibrationLog::reload()
{
    const QList<SunCalibrationEntry> all = entries();
    const int shown = std::min<int>(all.size(), kLastShown);
    m_last->setRowCount(shown);
    for (int i = 0; i < shown; ++i) {
        const SunCalibrationEntry &e = all.at(all.size() - 1 - i); // newest first
        setRow(m_last, i,
               {e.utc.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), degrees(e.antennaAzimuth), degrees(e.antennaElevation),
                signedDegrees(e.azimuthOffset()), signedDegrees(e.elevationOffset())});
    }
    m_last->resizeColumnsToContents();
    const QList<SunCalibrationMonth> months = sunCalibrationMonths(all);
    m_months->setRowCount(months.size());
    for (int i = 0; i < months.size(); ++i) {
        const SunCalibrationMonth &m = months.at(i);
        setRow(m_months, i,
               {m.month, QString::number(m.count), signedDegrees(m.azimuthOffset), signedDegrees(m.elevationOffset)});
    }
    const SunCalibrationDrift drift = sunCalibrationDrift(all);
    m_drift->setText(drift.known ? QStringLiteral("Дрейф: азимут %1°, угол места %2° за 30 суток")
                                       .arg(signedDegrees(drift.azimuthPerMonth), signedDegrees(drift.elevationPerMonth))
                                 : QStringLiteral("Дрейф: нужны наведения не менее чем за сутки"));
}
