#pragma once

// `linestation-cli label`: prints one label row through the station's own
// printing code. It runs before the console application object exists because
// drawing a label needs a GUI application (offscreen without a display).
class CliLabel
{
public:
    // True when the command line asks for the label command.
    static bool is_label_command(int argc, char* argv[]);
    // Exit status: the print result (a negative one modulo 256), 2 for a usage mistake.
    static int run(int argc, char* argv[]);
};
