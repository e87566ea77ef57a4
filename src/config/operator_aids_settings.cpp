#include "config/operator_aids_settings.h"

#include "config/value_conversion.h"

#include <QDomElement>

void readOperatorAidsSection(const QDomElement &section, OperatorAidsSettings &aids)
{
    const auto flag = [&section](const char *name, const char *byDefault) {
        return conversion::xmlBool(section.attribute(QLatin1String(name), QLatin1String(byDefault)));
    };
    aids.releaseDetection = flag("releaseDetection", "0");
    aids.releaseAutoStart = flag("releaseAutoStart", "0");
    aids.healthPanel = flag("healthPanel", "0");
    aids.alarmSound = flag("alarmSound", "1");
    aids.sunCalibration = flag("sunCalibration", "0");
}
