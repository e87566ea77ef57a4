#include "ui/form2.h"

#include "app/event_log.h"
#include "app/termination_signals.h"
#include "config/station_settings.h"
#include "ui_form2.h"

#include <QColor>
#include <QStandardItem>
#include <QStandardItemModel>

#include <QCompleter>

#include <cstdio>

Form2::Form2(QWidget *parent)
    : QDialog(parent)
    , selectionDone(false)
    , settings(StationSettings::instance())
    , ui(new Ui::Form2)
{
    ui->setupUi(this);

    settings->load();
    EventLog::instance()->write("wizard init\n");
    selectionDone = false;

    const int storedId = settings->selectedSondeType();

    ui->zondTypeBox2->clear();
    for (const SondeDef *def : qAsConst(settings->sondeDefs)) {
        ui->zondTypeBox2->addItem(def->Name, QVariant());
        if (def->refusal.isEmpty())
            continue;
        // Shown, so the operator sees why the type is missing, but marked
        // and not selectable: the station cannot use it.
        const int row = ui->zondTypeBox2->count() - 1;
        ui->zondTypeBox2->setItemData(row, QColor(Qt::red), Qt::ForegroundRole);
        ui->zondTypeBox2->setItemData(row, QStringLiteral("Запись каталога отклонена: ") + def->refusal, Qt::ToolTipRole);
        if (auto *model = qobject_cast<QStandardItemModel *>(ui->zondTypeBox2->model()))
            if (QStandardItem *item = model->item(row))
                item->setEnabled(false);
    }

    if (settings->forceSelectSonde) {
        ui->forceSelectSondeLabel->show();
        ui->zondTypeBox2->setEditable(true);
        // Typed names must match the catalogue exactly: they are never added
        // to it, and Enter must not silently correct the letter case.
        ui->zondTypeBox2->setInsertPolicy(QComboBox::NoInsert);
        if (QCompleter *completer = ui->zondTypeBox2->completer())
            completer->setCaseSensitivity(Qt::CaseSensitive);
        ui->zondTypeBox2->setCurrentText(QString());
    } else {
        ui->forceSelectSondeLabel->hide();
        ui->zondTypeBox2->setCurrentIndex(settings->sondePosition(storedId));
    }

    connect(ui->finishButton, SIGNAL(clicked()), this, SLOT(funcProcess()));
}

Form2::~Form2()
{
    delete ui;
}

void Form2::funcProcess()
{
    const QString text = ui->zondTypeBox2->currentText();
    if (text.isEmpty())
        return;

    int selection = -1;
    if (settings->forceSelectSonde) {
        // Exact, case-sensitive match; of equal names the later entry wins.
        for (int i = ui->zondTypeBox2->count() - 1; i >= 0; --i) {
            if (ui->zondTypeBox2->itemText(i) == text) {
                selection = i;
                break;
            }
        }
        if (selection < 0)
            return;
    } else {
        selection = ui->zondTypeBox2->currentIndex();
    }

    settings->writeNumBySondeDefIdx(selection);
    std::printf("Sonde saved! Data is:%d\n", selection);
    std::fflush(stdout);

    selectionDone = true;
    close();
}

void runSondeTypeSelection()
{
    Form2 *wizard = new Form2(nullptr);
    if (StationSettings::instance()->forceSelectSonde) {
        // With an empty catalogue no name can ever match; one showing is all
        // the operator gets instead of a page that can never be left.
        const bool anyChoice = !StationSettings::instance()->sondeDefs.isEmpty();
        do {
            wizard->exec();
            wizard->funcProcess();
            // A termination signal ends the dialog's loop: no new showing.
        } while (!wizard->selectionDone && anyChoice && !TerminationSignals::requested());
    } else {
        wizard->exec();
        wizard->funcProcess();
    }
    delete wizard;
}
