#pragma once

#include <QString>

// One line of the result list as the station writes it. The colour is a
// meaning, not a paint value: the window maps it to its palette, the command
// line prints it.
struct ResultLine
{
    enum Color
    {
        Prompt, // black: prompts and neutral information
        Fail,   // red
        Pass,   // green
        Marker, // blue: start, stop and finish of a run
    };

    QString text;
    Color color = Prompt;
    // The test item the line belongs to ("FillLight", "Wifi", ...); empty for
    // lines of no item.
    QString item;

    // "prompt", "fail", "pass" or "marker".
    static QString color_name(Color color);
};
