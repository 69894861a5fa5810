#pragma once

#include <QtGlobal>

#include <mutex>

// Lets the callbacks of device commands, which run on request threads, reach a
// window that may be closed and deleted before they come back. The window
// detaches the guard in its destructor; whatever arrives after that is dropped.
// Reads belong to a load (a tab or channel shown); an answer to a load that a
// newer one has replaced is dropped too, so a late reply for the channel shown
// before never fills the widgets of the one shown now.
template <typename Owner> class ReplyGuard
{
public:
    explicit ReplyGuard(Owner* owner) : m_pOwner(owner) {}

    void detach()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_pOwner = nullptr;
    }

    // Starts a new load and forgets the reads of the one before.
    quint64 next_load()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_nPendingReads = 0;
        return ++m_nLoad;
    }

    quint64 current_load() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_nLoad;
    }

    // A read of load went out; it counts until its answer is delivered.
    void begin_read(quint64 load)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (load == m_nLoad)
            ++m_nPendingReads;
    }

    // Reads of the current load whose answers have not been delivered yet.
    int pending_reads() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_nPendingReads;
    }

    // Runs post(owner) while the owner lives and load is still current. The
    // lock is held meanwhile, so the owner cannot go away: post must only
    // queue (emit a signal connected with Qt::QueuedConnection).
    template <typename Post> bool deliver_read(quint64 load, Post&& post)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_pOwner || load != m_nLoad)
            return false;
        if (m_nPendingReads > 0)
            --m_nPendingReads;
        post(m_pOwner);
        return true;
    }

    // As deliver_read for answers that belong to no load (saves).
    template <typename Post> bool deliver(Post&& post)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_pOwner)
            return false;
        post(m_pOwner);
        return true;
    }

private:
    // Guards m_pOwner, m_nLoad and m_nPendingReads.
    mutable std::mutex m_mutex;
    Owner* m_pOwner;
    quint64 m_nLoad = 0;
    int m_nPendingReads = 0;
};
