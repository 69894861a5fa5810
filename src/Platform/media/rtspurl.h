#pragma once

#include <string>

// Puts percent-encoded credentials into an rtsp:// address; FFmpeg decodes them
// again before it answers the camera's challenge.
std::string rtsp_url_with_credentials(const std::string& url, const std::string& user, const std::string& password);
