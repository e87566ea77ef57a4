#pragma once

// A main window built from a temporary station for the flight-data tests,
// and a small HTTP data server that records every upload.

#include "app/form1.h"
#include "config/station_settings.h"
#include "http_receiver.h"
#include "modal_answer.h"
#include "test_station.h"

#include <QComboBox>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrlQuery>
#include <memory>


// The test station's settings with some attributes replaced.
inline QByteArray flightSettings(quint16 dataServerPort, const QList<QPair<QByteArray, QByteArray>> &edits = {})
{
    QByteArray xml = TestStation::defaultSettingsXml();
    xml.replace("nettelemetryPort=\"18080\"", "nettelemetryPort=\"" + QByteArray::number(dataServerPort) + "\"");
    for (const auto &e : edits)
        xml.replace(e.first, e.second);
    return xml;
}

// Prepares `station` as an installation and builds the window with the sonde
// type `sondeName` chosen in the start-up selection.
inline std::unique_ptr<Form1> makeFlightWindow(TestStation &station, const QByteArray &settings,
                                               const QString &sondeName, QObject *parent)
{
    station.install(settings);
    station.resetUserStore();
    answerSondeSelection(sondeName, parent);
    return std::unique_ptr<Form1>(new Form1);
}

// Answers the next message boxes with the first of `texts` that the box has
// as a button (a box with none of them is closed), recording the title and
// text of each box answered.
class BoxAnswerer : public ModalAnswerer
{
public:
    BoxAnswerer(const QStringList &texts, int times, QObject *parent)
        : ModalAnswerer(
              [this, texts](QWidget *modal) {
                  QMessageBox *box = qobject_cast<QMessageBox *>(modal);
                  if (!box)
                      return false;
                  titles.append(box->windowTitle());
                  this->texts.append(box->text());
                  for (const QString &text : texts)
                      for (QAbstractButton *b : box->buttons())
                          if (b->text() == text) {
                              b->click();
                              return true;
                          }
                  box->done(-1);
                  return true;
              },
              times, parent)
    {
    }
    QStringList titles;
    QStringList texts;
};

inline QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
