#include "resultline.h"

QString ResultLine::color_name(Color color)
{
    switch (color) {
    case Prompt:
        return QStringLiteral("prompt");
    case Fail:
        return QStringLiteral("fail");
    case Pass:
        return QStringLiteral("pass");
    case Marker:
        return QStringLiteral("marker");
    }
    return QString();
}
