#pragma once

// The pages the service shows in place of an outside party (the platform that
// authorises an account, the channel that takes a payment): a plain card in the
// browser that runs no script and posts only back to itself.

#include <string>

#include "core/http.h"

namespace orvane {

// A page titled `title` with `heading` over `body_html` (already escaped by the caller).
Reply stand_in_page(int status, const std::string& title, const std::string& heading, const std::string& body_html);

// A page that only reports an outcome: `text` in success or failure colour, and a note
// that the page may be closed.
Reply stand_in_message(int status, const std::string& title, const std::string& heading, const std::string& text,
                       bool ok);

}  // namespace orvane
