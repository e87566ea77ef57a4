#include "ui/launch_values.h"

#include <algorithm>
#include <cmath>

namespace launch_values {

QString &replaceDecimalComma(QString &text)
{
    return text.replace(QLatin1Char(','), QLatin1Char('.'));
}

double numberOrZero(const QString &text)
{
    bool ok = false;
    const double v = text.toDouble(&ok);
    return ok && std::isfinite(v) ? v : 0.0;
}

bool outOfTolerance(double sonde, double surface, double tolerance)
{
    // The values are typed with a few decimals; a relative slack far below
    // their resolution keeps "equal" equal after binary rounding.
    const double slack = 1e-9 * std::max({1.0, std::abs(sonde), std::abs(surface), std::abs(tolerance)});
    return std::abs(sonde - surface) > tolerance + slack;
}

double surfaceMinusSonde(const QString &sondeText, const QString &surfaceText)
{
    bool sondeOk = false;
    bool surfaceOk = false;
    const double sonde = sondeText.toDouble(&sondeOk);
    const double surface = surfaceText.toDouble(&surfaceOk);
    if (!sondeOk || !surfaceOk || !std::isfinite(sonde) || !std::isfinite(surface))
        return kNoDelta;
    return surface - sonde;
}

QString deviationText(double sonde, double surface)
{
    return QString::number(sonde - surface, 'g', 6);
}

static QChar cloudChar(int index)
{
    if (index == kCloudUnknownIndex)
        return QLatin1Char('/');
    return QLatin1Char(static_cast<char>('0' + std::clamp(index, 0, 9)));
}

QString composeCloudCode(int nh, int cl, int h, int cm, int ch)
{
    QString code = QString::number(nh);
    code += cloudChar(cl);
    code += cloudChar(h);
    code += cloudChar(cm);
    code += cloudChar(ch);
    return code;
}

} // namespace launch_values
