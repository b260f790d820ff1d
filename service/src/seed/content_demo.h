#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace orvane {

class Connection;

// The content pipeline of one demo user: topics, content items in every state
// across the three platforms, and their content codes. `salt` (1 for the
// administrator, 2 for the operator) keeps ids and figures apart between users.
void seed_content_demo(Connection& conn, const std::string& user_id, std::int64_t now, int salt);

// Runs `seed` for each demo user that has an account, in salt order (the administrator
// 1, the operator 2), so every per-user seed gives the same user the same salt.
void for_each_demo_content_user(Connection& conn,
                                const std::function<void(const std::string& user_id, int salt)>& seed);

// The id of demo content item `n` (1-based, in the order of the demo table) of the
// user seeded with `salt`, so the publishing seed can refer to the same items.
std::string demo_content_id(int salt, int n);

// The content code of demo item `n` (stored only for the items given one), so tracked
// events and leads can come through the same codes.
std::string demo_code(int salt, int n);

// Publish records and calendar entries for the content items above; runs after
// seed_content_demo for the same user.
void seed_publishing_demo(Connection& conn, const std::string& user_id, std::int64_t now, int salt);

}  // namespace orvane
