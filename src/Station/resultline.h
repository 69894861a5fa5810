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

    ResultLine() = default;
    ResultLine(const QString& text_, Color color_, const QString& item_ = QString())
        : text(text_), color(color_), item(item_)
    {
    }

    QString text;
    Color color = Prompt;
    // The test item the line belongs to ("FillLight", "Wifi", ...); empty for
    // lines of no item.
    QString item;
    // For a verdict: "pass", "fail" or "info" and what was measured; empty
    // for prompts and markers.
    QString verdict;
    QString value;

    // "prompt", "fail", "pass" or "marker".
    static QString color_name(Color color);
};
