#pragma once

#include <QString>

// The arithmetic and text rules of the launch-preparation pages, kept free of
// widgets so that they can be checked on their own.
namespace launch_values {

// Marks a deviation that could not be computed (a field that is not a number).
constexpr double kNoDelta = -999.0;

// Option index in the cloud groups CL, h, CM and CH that stands for "not
// visible / unknown"; it is written as "/" in the cloud code.
constexpr int kCloudUnknownIndex = 10;

// Typed numbers may use a decimal comma; the station stores and shows a point.
// Works in place because the settings keep the corrected text.
QString &replaceDecimalComma(QString &text);

// The value of a field for the tolerance tests: a text that is not a number
// counts as 0.
double numberOrZero(const QString &text);

// True when |sonde - surface| exceeds the tolerance. A difference equal to the
// tolerance is within it, also when the decimal texts do not subtract exactly
// in binary (-29.9 and -30.0 against 0.1).
bool outOfTolerance(double sonde, double surface, double tolerance);

// Surface minus sonde, or kNoDelta when either text is not a number.
double surfaceMinusSonde(const QString &sondeText, const QString &surfaceText);

// Sonde minus surface, as shown in the deviation fields ('g', 6 digits).
QString deviationText(double sonde, double surface);

// The five-character cloud group Nh CL h CM CH from the option indexes.
QString composeCloudCode(int nh, int cl, int h, int cm, int ch);

} // namespace launch_values
