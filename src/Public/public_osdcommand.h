#pragma once

#include "public_orderedjson.h"

#include <QString>

// The "Data" objects of the three overlay commands, from the values of the
// configuration dialog's OSD tab. Each renders its lattices into the
// process-wide buffers (GUI thread only). A position is a button id, 1 top
// left, 2 top right, 3 bottom left, 4 bottom right, or -1 when no button is
// checked; the key is then left out and the camera keeps its own.

// frmSingleLineOSD: the time overlay and the channel title.
struct PUBLIC_SingleLineOsd
{
    bool timeEnabled = false;
    int dateFormat = 0; // index of the date format box
    int hourFormat = 0; // index of the 24/12 hour box
    int timeLocation = -1;
    bool titleEnabled = false;
    QString title;
    int titleLocation = -1;
    int mainFontSize = 0; // point sizes, the font size boxes' item data
    int subFontSize = 0;
};
OrderedJson PUBLIC_SingleLineOsdData(const PUBLIC_SingleLineOsd& osd);

// frmMultiLineOSD: free text whose lines are separated by "\n".
struct PUBLIC_MultiLineOsd
{
    bool enabled = false;
    QString text;
    int location = -1;
    int mainFontSize = 0;
    int subFontSize = 0;
};
OrderedJson PUBLIC_MultiLineOsdData(const PUBLIC_MultiLineOsd& osd);

// frmIotOsdCfg: the time overlay and two titles of IoT models.
struct PUBLIC_IotOsd
{
    int mainFontSize = 0;
    int subFontSize = 0;
    int dateFormat = 0;
    int timeLocation = -1;
    QString firstTitle;
    QString secondTitle;
    int titleLocation = -1;
};
OrderedJson PUBLIC_IotOsdData(const PUBLIC_IotOsd& osd);
