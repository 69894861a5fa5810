/*
 * Wraps each libmicrohttpd handle camsim holds (daemon, response, POST processor,
 * library-allocated text) in a std::unique_ptr whose deleter calls that handle's own release
 * function, so an owner frees it once on scope exit.
 */
#pragma once

#include <microhttpd.h>

#include <memory>

// Owners for the libmicrohttpd handles camsim holds, so every early return
// releases them.
struct MhdDaemonDeleter
{
    void operator()(MHD_Daemon* daemon) const { MHD_stop_daemon(daemon); }
};
struct MhdResponseDeleter
{
    void operator()(MHD_Response* response) const { MHD_destroy_response(response); }
};
struct MhdPostProcessorDeleter
{
    void operator()(MHD_PostProcessor* processor) const { MHD_destroy_post_processor(processor); }
};
struct MhdFreeDeleter
{
    // Text returned by libmicrohttpd is released with MHD_free, not free or delete.
    void operator()(char* text) const { MHD_free(text); }
};

using MhdDaemonPtr = std::unique_ptr<MHD_Daemon, MhdDaemonDeleter>;
using MhdResponsePtr = std::unique_ptr<MHD_Response, MhdResponseDeleter>;
using MhdPostProcessorPtr = std::unique_ptr<MHD_PostProcessor, MhdPostProcessorDeleter>;
using MhdTextPtr = std::unique_ptr<char, MhdFreeDeleter>;
