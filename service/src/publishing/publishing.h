#pragma once

// Publish records: the three ways an approved content item goes out (a link
// registered by hand, a platform publication run as a `publish` task, the local
// executor on the user's machine) and what follows them (metrics read-back,
// revocation, the content calendar). The routes, the task hooks, the approval effect
// and the demo seed all go through here, so every road leaves the item, its content
// code and the calendar in the same state.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/task_runner.h"

namespace orvane {

class App;
class Connection;
using json = nlohmann::json;

// --- The content item a publication is about ---

struct PublishableItem {
  std::string id;
  std::string title;
  std::string body;
  std::string platform_code;
  std::string status;
  std::optional<std::string> industry_pack_code;
  std::optional<std::string> cover;
  std::optional<std::string> platform_refusal;
};

// The user's own item, or nothing (another user's item is as good as unknown).
std::optional<PublishableItem> load_publishable_item(Connection& conn, const std::string& user_id,
                                                     const std::string& content_id);

// --- Records ---

// The record as the page and the executor read it; nothing for an unknown id or
// another user's record.
std::optional<json> publish_record_json(Connection& conn, const std::string& user_id, const std::string& id);
// The user's records, newest first.
json list_publish_records(Connection& conn, const std::string& user_id);

// Brings the user's platform records in line with their tasks (a running task shows
// its record publishing, a canceled one cancels it). Runs after the tasks were advanced.
void sync_records_with_tasks(Connection& conn, const std::string& user_id);

// Fields shared by every new record.
struct NewPublishRecord {
  std::string user_id;
  std::string content_id;
  std::string platform;
  std::string mode;    // platform, local_executor, manual
  std::string status;  // queued or published
  std::optional<std::string> platform_post_id;
  std::optional<std::string> publish_url;
  std::optional<std::string> account_id;
  std::optional<std::int64_t> scheduled_at;
  std::optional<std::int64_t> publish_time;
};
// Inserts the record, bound to the item's content code when it has one. Returns the id.
std::string insert_publish_record(Connection& conn, const NewPublishRecord& record, std::int64_t now_ms);

// A successful publication of a record: the record gets its post, the item, code,
// topic and calendar follow.
// A missing post id or address keeps what the record has.
void complete_publication(Connection& conn, const std::string& record_id, const std::optional<std::string>& post_id,
                          const std::optional<std::string>& publish_url, std::int64_t at_ms);
// A publication that will not happen: the record is canceled with the reason, its
// calendar entry too, and its task stops.
void cancel_record(Connection& conn, const std::string& record_id, const std::string& reason, std::int64_t at_ms);

// The post id and public address a platform gives a new post (no address for a
// platform this stand-in does not know). `account_name` names the X account.
std::pair<std::string, std::string> platform_post_for(const std::string& platform, const std::string& account_name);

// The next figures of a read-back from the ones stored: they only grow.
json next_metrics(const json& stored, const std::string& record_id, std::int64_t publish_time,
                  std::int64_t at_ms);

// The stages of a platform publication once nothing stands in its way.
std::vector<TaskStage> publish_stages();

// A platform's display name, or its code when it is not registered.
std::string platform_name(Connection& conn, const std::string& code);

struct PlatformPublication {
  std::string user_id;
  std::string content_id;
  std::string title;
  std::string platform;
  std::string account_id;
  std::string account_name;
  bool needs_approval = false;
  std::string approval_reason;  // empty: the medical-beauty reason the demo forms carry
  std::optional<std::int64_t> scheduled_at;
  std::vector<TaskStage> stages;  // empty: publish_stages()
};
struct QueuedPublication {
  std::string record_id;
  std::string task_id;
};
// Queues a platform publication at `now_ms`: its record, a calendar entry when it is
// scheduled, an approval form for the administrator when it needs one (the task then
// waits for the decision), and the `publish` task.
QueuedPublication queue_platform_publication(Connection& conn, const PlatformPublication& p, std::int64_t now_ms);

// The content:publish approval effect and the `publish` and `metrics` task hooks.
void install_publishing_hooks(App& app);

}  // namespace orvane
