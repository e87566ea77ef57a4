#include "ui/launch_data_chain.h"

#include "ui/mydialogcheck.h"
#include "ui/mydialogground.h"
#include "ui/mydialogsonde.h"

#include <memory>
#include <utility>

LaunchDataChain::LaunchDataChain(ApplySettings applySettings)
    : m_applySettings(std::move(applySettings))
{
}

LaunchDataResult LaunchDataChain::run(MyDialogCheck *&checkDialog, LaunchDataStep start)
{
    LaunchDataResult result;
    LaunchDataStep step = start;
    for (;;) {
        switch (step) {
        case LaunchDataStep::Sonde: {
            // The page stores its values itself, whichever way it closes.
            std::unique_ptr<MyDialogSonde> page(new MyDialogSonde(nullptr));
            if (page->exec() != QDialog::Accepted)
                return result;
            if (m_applySettings)
                m_applySettings();
            step = LaunchDataStep::Ground;
            break;
        }
        case LaunchDataStep::Ground: {
            std::unique_ptr<MyDialogGround> page(new MyDialogGround(nullptr));
            if (page->exec() == QDialog::Accepted) {
                if (m_applySettings)
                    m_applySettings();
                step = LaunchDataStep::Check;
            } else {
                step = LaunchDataStep::Sonde;
            }
            break;
        }
        case LaunchDataStep::Check: {
            if (!checkDialog)
                checkDialog = new MyDialogCheck(nullptr);
            checkDialog->refreshSurfaceValues();
            if (checkDialog->exec() != QDialog::Accepted) {
                step = LaunchDataStep::Ground;
                break;
            }
            if (m_applySettings)
                m_applySettings();
            result.checkAccepted = true;
            result.temperatureDelta = checkDialog->temperatureDelta();
            result.humidityDelta = checkDialog->humidityDelta();
            return result;
        }
        }
    }
}
