#pragma once

namespace orvane {

class App;

// The users page's demo: the owner, a protected administrator, disabled users, a user
// with two roles and one with none, more users than one page, and custom roles (one
// held by users, some held by nobody). The demo operator works under the custom
// "内容运营" role, so its permissions can be changed on the permissions page.
void seed_users_demo(App& app);

}  // namespace orvane
