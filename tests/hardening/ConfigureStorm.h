#pragma once

#include <atomic>
#include <thread>

/** Resizes every embedded web-view window on the display from a connection of its own, every
    couple of milliseconds, for as long as it lives. Each resize sends the embedding editor a
    configure event, so editors close and pages go down with such events arriving at any moment,
    as they do when a host's window manager or the web view itself reconfigures the window. */
class ConfigureStorm
{
public:
    ConfigureStorm();
    ~ConfigureStorm();

    long resizes() const noexcept { return count.load(); }

private:
    void run();

    std::atomic<bool> stopping { false };
    std::atomic<long> count { 0 };
    std::thread thread;
};
