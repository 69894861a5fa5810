#pragma once

#include <QString>

// The reads of the page (tab, or tab and channel) a configuration dialog
// shows now, and whether its save may go out. A save sends every field of the
// page, so it may go only once everything it needs was read: while a read is
// on its way the page shows what was there before, and after a refused read
// it shows defaults the camera never had. Optional reads (a group only some
// cameras have) may fail without stopping the save. Used on one thread.
class ConfigPageReads
{
public:
    enum class State
    {
        Idle,    // nothing was read: no camera, or the page reads nothing
        Reading, // reads on their way
        Failed,  // a needed read was refused or got no answer
        Ready,   // everything needed has been read
    };

    // A new page: forgets the reads of the one before.
    void start();
    void sent();
    // One read of the current page came back.
    void answered(bool ok, bool required);

    int pending() const { return m_nPending; }
    State state() const;
    bool saveable() const { return state() == State::Ready; }
    // What the dialog shows about the page's reads; empty when ready or idle.
    QString text() const;

private:
    int m_nSent = 0;
    int m_nPending = 0;
    bool m_bFailed = false;
};
