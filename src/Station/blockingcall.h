#pragma once

#include <functional>

// A blocking device call (an upload, a synchronous command) made from the GUI
// thread: it runs on a pool thread while the caller's events keep being
// served, so the window never freezes on a slow camera. The call must not use
// objects that may go while it runs; whoever waits must check that it still
// exists afterwards.
class BlockingCall
{
public:
    static bool run(const std::function<bool()>& call);
    static int run_int(const std::function<int()>& call);
};
