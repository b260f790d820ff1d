#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/app.h"

namespace orvane {

struct CliResult {
  bool show_help = false;
  std::optional<std::string> error;  // Chinese text for the user
  ServiceConfig config;
  double time_scale = 1;  // the service clock's speed; config.clock runs at it
};

// Parses --port, --object-store-port, --upload-part-size, --data-dir, --allow-origin
// (repeatable), --time-scale, --agent-pace, --agent-scripts, --export-max-rows and --help. A scripts file
// is read and checked here, so a bad one stops the start with its reason.
CliResult parse_command_line(const std::vector<std::string>& args);
std::string usage_text();
// $XDG_DATA_HOME/orvane-local-service, else ~/.local/share/orvane-local-service.
std::string default_data_dir();

}  // namespace orvane
