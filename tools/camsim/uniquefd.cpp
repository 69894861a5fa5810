/*
 * Closes the held descriptor whenever it is destroyed, reset or move-assigned over; a moved-from
 * object holds -1 and so closes nothing.
 */
#include "uniquefd.h"

#include <unistd.h>

UniqueFd::UniqueFd(int fd) : m_fd(fd) {}

UniqueFd::~UniqueFd()
{
    reset();
}

UniqueFd::UniqueFd(UniqueFd&& other) noexcept : m_fd(other.m_fd)
{
    other.m_fd = -1;
}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept
{
    if (this != &other) {
        reset(other.m_fd);
        other.m_fd = -1;
    }
    return *this;
}

void UniqueFd::reset(int fd)
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = fd;
}
