#pragma once

#include <QString>

#include <algorithm>

// The colours of a state line on the sale screen (the registration of payments,
// the line to the centre), by level: fine, amber, red.
inline QString stateColours(int level)
{
    static const char *const colours[] = {"background: #d8f0d8; color: black;",
                                          "background: #ffc000; color: black;",
                                          "background: #d00000; color: white;"};
    return QLatin1String(colours[std::clamp(level, 0, 2)]);
}
