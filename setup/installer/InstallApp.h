#pragma once
// The application object of LorvanInstall: its start-up is the whole control flow. The silent
// form runs without a display (package scripts call it); any other command line shows the
// dialog until it is closed. Either way the program then ends.

namespace orvel::setup {

class CInstallApp {
public:
    // Returns the process's exit status: that of the silent form, 0 after the dialog, 2 for a
    // command line that cannot be read.
    int InitInstance(int argc, char** argv);
};

}  // namespace orvel::setup
