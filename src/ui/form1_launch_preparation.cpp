// The launch data chain started from the main window.
#include "app/form1.h"

#include "ui/launch_data_chain.h"

void Form1::runSondeSetup()
{
    LaunchDataChain chain([this]() { loadCfg(); });
    const LaunchDataResult result = chain.run(checkDialog);
    if (result.checkAccepted) {
        sondeTDeltaAtSetup = result.temperatureDelta;
        sondeUDeltaAtSetup = result.humidityDelta;
    }
}
