#pragma once

#include <string>

namespace orvane {

// Text placed in an HTML page the service builds: every character that could open a
// tag, an entity or leave an attribute value is escaped.
std::string html_escape(const std::string& text);

}  // namespace orvane
