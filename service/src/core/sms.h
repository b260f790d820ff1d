#pragma once

#include <string>

namespace orvane {

class App;
class Connection;

// The stand-in sends no SMS: the code is written to the service log as
// "[sms] code for {phone}: {code}". Refuses with 429 (data.retry_after) when asked too often.
void send_sms_code(App& app, Connection& conn, const std::string& phone, const std::string& purpose);

// Accepts a code once; wrong guesses count against it and burn it after the limit.
// Refuses with 400 for wrong, expired, used-up or missing codes.
void verify_sms_code(App& app, Connection& conn, const std::string& phone,
                     const std::string& purpose, const std::string& code);

}  // namespace orvane
