#pragma once

#include <QColor>

// The app's accent ("AccentColor"): tints, selected states, outlines and alert buttons.
inline QColor accentColor()
{
    return QColor(0x5B, 0x4B, 0xDB);
}
