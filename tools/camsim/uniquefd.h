#pragma once

// Owns one POSIX file descriptor and closes it when it goes out of scope, so no
// early return can leak a socket.
class UniqueFd
{
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd);
    ~UniqueFd();

    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    UniqueFd(UniqueFd&& other) noexcept;
    UniqueFd& operator=(UniqueFd&& other) noexcept;

    int get() const { return m_fd; }
    bool isValid() const { return m_fd >= 0; }
    void reset(int fd = -1);

private:
    int m_fd = -1;
};
