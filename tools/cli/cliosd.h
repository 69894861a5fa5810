#pragma once

// `linestation-cli osd`: renders one overlay text into the dot matrix a camera
// would receive and writes it as a PBM picture. Like the label command it runs
// before the console application object exists, because painting text needs a
// GUI application (offscreen without a display).
class CliOsd
{
public:
    // True when the command line asks for the osd command.
    static bool is_osd_command(int argc, char* argv[]);
    // Exit status: 0 when a matrix was drawn, 1 when nothing was (an empty text
    // or one too large for the buffer), 2 for a usage mistake.
    static int run(int argc, char* argv[]);
};
