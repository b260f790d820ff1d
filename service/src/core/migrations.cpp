/*
 * Holds the database schema as an ordered list of versioned SQL scripts and brings a connection up
 * to date by running the scripts it has not recorded yet. schema_migrations() builds that list
 * once and hands out the same vector on every call. apply_migrations() takes such a list and keeps
 * a schema_migrations table of applied versions. It runs each pending script in its own
 * transaction, together with the insert that records the script's version. A database therefore
 * moves forward script by script, never reruns a script whose version is recorded, and the caller
 * learns whether the database had no recorded versions before the call.
 */
#include "core/migrations.h"

#include "core/db.h"

namespace orvane {

// Returns a reference to a single vector that lives until the program exits, so callers may hold
// on to the reference. The function-local static is built on the first call only, and the language
// guarantees that this initialisation runs once even when several threads make the first call at
// the same moment. Each entry is brace-initialised as a version number, a short name and the SQL
// script text. apply_migrations reads these back as version, name and sql, using the number as the
// key and storing the name beside it.
const std::vector<Migration>& schema_migrations() {
  // Scripts run in vector order, and each may rely on tables made by earlier entries. Version 12
  // adds columns to publish_records and content_items, which come from versions 7 and 11. Version
  // 18 indexes tracking_events, which comes from version 15. Version 30 copies platform_options
  // from version 5 into a new table with a wider category check, drops the old table and renames
  // the new one. Each copied row keeps its code, name, category and sort_order and gets a fresh
  // random id through the column default. Versions 9 and 19 also seed rows, and versions 24 and 27
  // add triggers that abort any UPDATE or DELETE.
  static const std::vector<Migration> migrations = {
      {1, "accounts_and_foundation", R"SQL(
CREATE TABLE users (
  id TEXT PRIMARY KEY,
  phone TEXT NOT NULL UNIQUE,
  nickname TEXT,
  avatar_file TEXT,
  status TEXT NOT NULL DEFAULT 'active' CHECK (status IN ('active', 'disabled')),
  is_protected INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL
);
CREATE TABLE roles (
  id TEXT PRIMARY KEY,
  code TEXT NOT NULL UNIQUE,
  name TEXT NOT NULL,
  description TEXT,
  is_builtin INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL
);
CREATE TABLE permissions (
  code TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  module TEXT NOT NULL,
  module_name TEXT NOT NULL,
  sort_order INTEGER NOT NULL
);
CREATE TABLE role_permissions (
  role_id TEXT NOT NULL REFERENCES roles(id) ON DELETE CASCADE,
  permission_code TEXT NOT NULL REFERENCES permissions(code) ON DELETE CASCADE,
  PRIMARY KEY (role_id, permission_code)
);
CREATE TABLE user_roles (
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  role_id TEXT NOT NULL REFERENCES roles(id),
  PRIMARY KEY (user_id, role_id)
);
CREATE TABLE sms_codes (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  phone TEXT NOT NULL,
  purpose TEXT NOT NULL,
  code_hash TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  expires_at INTEGER NOT NULL,
  attempts INTEGER NOT NULL DEFAULT 0,
  consumed_at INTEGER
);
CREATE INDEX sms_codes_by_phone ON sms_codes(phone, purpose, created_at);
CREATE TABLE access_tokens (
  token_hash TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  created_at INTEGER NOT NULL,
  expires_at INTEGER NOT NULL
);
CREATE INDEX access_tokens_by_user ON access_tokens(user_id);
CREATE TABLE notifications (
  id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  title TEXT NOT NULL,
  body TEXT NOT NULL,
  category TEXT NOT NULL,
  link TEXT,
  read_at INTEGER,
  created_at INTEGER NOT NULL
);
CREATE INDEX notifications_by_user ON notifications(user_id, created_at);
CREATE TABLE export_jobs (
  id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  status TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  completed_at INTEGER,
  size_bytes INTEGER NOT NULL DEFAULT 0,
  file_name TEXT,
  stored_file TEXT,
  error TEXT
);
CREATE INDEX export_jobs_by_user ON export_jobs(user_id, created_at);
CREATE TABLE deletion_requests (
  id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  reason TEXT NOT NULL DEFAULT '',
  status TEXT NOT NULL CHECK (status IN ('pending', 'cancelled')),
  created_at INTEGER NOT NULL,
  scheduled_at INTEGER NOT NULL,
  cancelled_at INTEGER
);
CREATE INDEX deletion_requests_due ON deletion_requests(status, scheduled_at);
CREATE TABLE legal_documents (
  code TEXT PRIMARY KEY,
  title TEXT NOT NULL,
  content TEXT NOT NULL,
  updated_at INTEGER NOT NULL
);
CREATE TABLE subscription_plans (
  code TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  cycle TEXT NOT NULL CHECK (cycle IN ('week', 'month')),
  price_amount TEXT NOT NULL,
  grant_amount TEXT NOT NULL,
  is_active INTEGER NOT NULL DEFAULT 1,
  sort_order INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE subscriptions (
  id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  plan_code TEXT NOT NULL REFERENCES subscription_plans(code),
  cycle TEXT NOT NULL,
  refundable_amount TEXT NOT NULL DEFAULT '0.00',
  current_period_start INTEGER NOT NULL,
  current_period_end INTEGER NOT NULL,
  status TEXT NOT NULL DEFAULT 'active'
);
CREATE INDEX subscriptions_by_user ON subscriptions(user_id, status);
CREATE TABLE chat_sessions (
  id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  title TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL
);
CREATE INDEX chat_sessions_by_user ON chat_sessions(user_id, updated_at);
)SQL"},
      {2, "service_meta", R"SQL(
CREATE TABLE service_meta (
  key TEXT PRIMARY KEY,
  value TEXT NOT NULL
);
)SQL"},
      {3, "tasks", R"SQL(
CREATE TABLE tasks (
  id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  task_type TEXT NOT NULL,
  business_key TEXT NOT NULL,
  payload TEXT NOT NULL DEFAULT '{}',
  plan TEXT NOT NULL,
  attempt INTEGER NOT NULL DEFAULT 1,
  status TEXT NOT NULL CHECK (status IN ('queued', 'dispatched', 'running', 'waiting_human',
                                         'succeeded', 'failed', 'canceled', 'expired')),
  stage TEXT NOT NULL DEFAULT '',
  progress INTEGER NOT NULL DEFAULT 0,
  result TEXT,
  error_message TEXT,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL,
  run_started_at INTEGER NOT NULL,
  finished_at INTEGER,
  scheduled_at INTEGER,
  expires_at INTEGER
);
CREATE INDEX tasks_by_user ON tasks(user_id, created_at);
CREATE INDEX tasks_unfinished ON tasks(status) WHERE status IN ('queued', 'dispatched', 'running', 'waiting_human');
)SQL"},
      {4, "media_assets", R"SQL(
CREATE TABLE media_assets (
  id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  kind TEXT NOT NULL CHECK (kind IN ('image', 'video')),
  prompt TEXT,
  params TEXT NOT NULL DEFAULT '{}',
  provider TEXT NOT NULL,
  model_id TEXT NOT NULL DEFAULT '',
  size_bytes INTEGER NOT NULL,
  mime_type TEXT NOT NULL,
  stored_file TEXT NOT NULL,
  in_library INTEGER NOT NULL DEFAULT 1,
  created_at INTEGER NOT NULL
);
CREATE INDEX media_assets_by_user ON media_assets(user_id, in_library, kind, created_at);
CREATE TABLE media_uploads (
  object_key TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  token_hash TEXT NOT NULL,
  upload_id TEXT,
  kind TEXT NOT NULL,
  filename TEXT NOT NULL,
  mime_type TEXT NOT NULL,
  size_bytes INTEGER NOT NULL,
  part_size INTEGER,
  total_parts INTEGER,
  created_at INTEGER NOT NULL,
  expires_at INTEGER NOT NULL
);
CREATE INDEX media_uploads_due ON media_uploads(expires_at);
)SQL"},
      {5, "platform_accounts", R"SQL(
CREATE TABLE platform_options (
  code TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  category TEXT NOT NULL CHECK (category IN ('content_platform', 'third_party')),
  sort_order INTEGER NOT NULL
);
CREATE TABLE platform_accounts (
  id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  platform_code TEXT NOT NULL,
  account_name TEXT NOT NULL,
  account_type TEXT NOT NULL DEFAULT 'content',
  status TEXT NOT NULL DEFAULT 'active',
  health TEXT NOT NULL DEFAULT 'unknown'
    CHECK (health IN ('unknown', 'healthy', 'warning', 'error')),
  health_reason TEXT,
  last_checked_at INTEGER,
  -- What the next health check finds: the stand-in for asking the platform.
  check_health TEXT NOT NULL DEFAULT 'healthy'
    CHECK (check_health IN ('unknown', 'healthy', 'warning', 'error')),
  check_reason TEXT,
  avatar_url TEXT,
  external_id TEXT,
  created_at INTEGER NOT NULL
);
CREATE INDEX platform_accounts_by_user ON platform_accounts(user_id, created_at);
CREATE TABLE platform_authorizers (
  id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  provider TEXT NOT NULL CHECK (provider IN ('wechat', 'zhihu', 'x')),
  platform_code TEXT NOT NULL,
  display_name TEXT NOT NULL,
  avatar_url TEXT,
  status TEXT NOT NULL CHECK (status IN ('active', 'unbound')),
  authorized_at INTEGER NOT NULL,
  -- The WeChat-side authorisation this record mirrors (sync), if any.
  remote_key TEXT,
  created_at INTEGER NOT NULL
);
CREATE INDEX platform_authorizers_by_user ON platform_authorizers(user_id, provider, created_at);
-- Authorisations that exist on the WeChat side and that a sync brings in.
CREATE TABLE wechat_remote_authorizations (
  remote_key TEXT NOT NULL,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  platform_code TEXT NOT NULL,
  nick_name TEXT NOT NULL,
  authorized_at INTEGER NOT NULL,
  sort_order INTEGER NOT NULL,
  PRIMARY KEY (user_id, remote_key)
);
CREATE TABLE authorization_links (
  token_hash TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  provider TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  expires_at INTEGER NOT NULL,
  used_at INTEGER
);
)SQL"},
      {7, "chat_messages_and_publish_records", R"SQL(
CREATE TABLE chat_messages (
  id TEXT PRIMARY KEY,
  session_id TEXT NOT NULL REFERENCES chat_sessions(id) ON DELETE CASCADE,
  seq INTEGER NOT NULL,
  role TEXT NOT NULL CHECK (role IN ('user', 'assistant')),
  content TEXT NOT NULL,
  finish_reason TEXT,
  tool_calls TEXT NOT NULL DEFAULT '[]',
  interaction TEXT NOT NULL DEFAULT '[]',
  skill_codes TEXT NOT NULL DEFAULT '[]',
  reference_asset_ids TEXT NOT NULL DEFAULT '[]',
  subagent TEXT,
  created_at INTEGER NOT NULL
);
CREATE UNIQUE INDEX chat_messages_in_order ON chat_messages(session_id, seq);
CREATE TABLE publish_records (
  id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  content_id TEXT NOT NULL,
  platform TEXT NOT NULL,
  unique_code TEXT,
  short_link TEXT,
  platform_post_id TEXT,
  publish_url TEXT,
  publish_mode TEXT NOT NULL CHECK (publish_mode IN ('platform', 'local_executor', 'manual')),
  snapshot_version INTEGER,
  snapshot_artifact_id TEXT,
  status TEXT NOT NULL CHECK (status IN ('queued', 'running', 'published', 'failed', 'revoked', 'canceled')),
  last_error TEXT,
  metrics TEXT NOT NULL DEFAULT '{}',
  publish_time INTEGER,
  scheduled_at INTEGER,
  created_at INTEGER NOT NULL
);
CREATE INDEX publish_records_by_user ON publish_records(user_id, created_at);
)SQL"},
      {8, "approvals", R"SQL(
CREATE TABLE approval_forms (
  id TEXT PRIMARY KEY,
  action TEXT NOT NULL,
  target_id TEXT NOT NULL,
  target_title TEXT,
  status TEXT NOT NULL CHECK (status IN ('pending', 'approved', 'rejected', 'canceled')),
  requested_by TEXT REFERENCES users(id) ON DELETE SET NULL,
  requested_by_name TEXT NOT NULL DEFAULT '',
  assignee_id TEXT REFERENCES users(id) ON DELETE SET NULL,
  assignee_name TEXT,
  approver_role TEXT,
  reason TEXT,
  before_json TEXT,
  after_json TEXT,
  rollback_json TEXT,
  decided_by TEXT REFERENCES users(id) ON DELETE SET NULL,
  decided_by_name TEXT,
  decided_at INTEGER,
  decision_comment TEXT,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL
);
CREATE INDEX approval_forms_by_assignee ON approval_forms(assignee_id, status, created_at);
CREATE INDEX approval_forms_by_decider ON approval_forms(decided_by, status);
-- Every decision and transfer of a form: the trace the approvals page promises.
CREATE TABLE approval_form_events (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  approval_id TEXT NOT NULL REFERENCES approval_forms(id) ON DELETE CASCADE,
  actor_id TEXT REFERENCES users(id) ON DELETE SET NULL,
  actor_name TEXT NOT NULL,
  kind TEXT NOT NULL CHECK (kind IN ('approve', 'reject', 'cancel', 'transfer')),
  from_assignee_id TEXT,
  to_assignee_id TEXT,
  comment TEXT,
  created_at INTEGER NOT NULL
);
CREATE INDEX approval_form_events_by_form ON approval_form_events(approval_id, actor_id);
-- Session-level confirmations, one row each, kept as their audit trail.
CREATE TABLE session_confirmations (
  id TEXT PRIMARY KEY,
  session_id TEXT NOT NULL REFERENCES chat_sessions(id) ON DELETE CASCADE,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  tool_name TEXT NOT NULL,
  reason TEXT,
  status TEXT NOT NULL CHECK (status IN ('waiting', 'allowed-once', 'rejected', 'timed-out', 'abandoned',
                                         'remembered')),
  remember INTEGER NOT NULL DEFAULT 0,
  requested_at INTEGER NOT NULL,
  decided_at INTEGER
);
CREATE INDEX session_confirmations_waiting ON session_confirmations(status) WHERE status = 'waiting';
-- Tools a user allowed with "remember": not asked about again in that session until expires_at.
CREATE TABLE session_tool_grants (
  session_id TEXT NOT NULL REFERENCES chat_sessions(id) ON DELETE CASCADE,
  tool_name TEXT NOT NULL,
  confirmation_id TEXT NOT NULL,
  granted_at INTEGER NOT NULL,
  expires_at INTEGER NOT NULL,
  PRIMARY KEY (session_id, tool_name)
);
)SQL"},
      {9, "subagent_roles", R"SQL(
CREATE TABLE subagent_roles (
  role_code TEXT PRIMARY KEY,
  label TEXT NOT NULL,
  display_name TEXT NOT NULL,
  enabled INTEGER NOT NULL DEFAULT 1,
  tool_name TEXT NOT NULL,
  provider TEXT NOT NULL,
  version INTEGER NOT NULL DEFAULT 1,
  sort_order INTEGER NOT NULL,
  tools TEXT NOT NULL DEFAULT '[]',
  skills TEXT NOT NULL DEFAULT '[]',
  updated_at INTEGER,
  updated_by TEXT
);
INSERT INTO subagent_roles(role_code, label, display_name, enabled, tool_name, provider, sort_order, tools, skills)
VALUES
  ('data_analyst', '数据分析师', '小数', 1, 'mcp__tallow__delegate_data_analyst', 'tallow', 1,
   '[{"code":"mcp__tallow__query_content_metrics","display_name":"查询内容数据"},{"code":"mcp__tallow__query_attribution","display_name":"查询归因报表"},{"code":"mcp__tallow__render_chart","display_name":"绘制图表"}]',
   '[{"code":"data_analysis","display_name":"数据分析"},{"code":"weekly_report","display_name":"周报撰写"}]'),
  ('competitor_researcher', '竞品研究员', '小研', 1, 'mcp__tallow__delegate_competitor_researcher', 'tallow', 2,
   '[{"code":"mcp__tallow__search_competitor_posts","display_name":"搜索竞品内容"},{"code":"mcp__tallow__fetch_web_page","display_name":"读取网页"}]',
   '[{"code":"competitor_watch","display_name":"竞品监测"}]'),
  ('copywriter', '文案策划', '小文', 1, 'mcp__tallow__delegate_copywriter', 'tallow', 3,
   '[{"code":"mcp__tallow__list_topics","display_name":"读取选题"},{"code":"mcp__tallow__draft_content","display_name":"撰写草稿"},{"code":"mcp__tallow__search_media","display_name":"检索素材"}]',
   '[{"code":"wechat_article","display_name":"公众号长文"},{"code":"zhihu_answer","display_name":"知乎回答"},{"code":"xhs_note","display_name":"小红书笔记"}]'),
  ('compliance_reviewer', '合规审核', '小审', 1, 'mcp__tallow__delegate_compliance_reviewer', 'tallow', 4,
   '[{"code":"mcp__tallow__check_compliance","display_name":"合规检查"},{"code":"mcp__tallow__read_publish_policy","display_name":"读取发布策略"}]',
   '[{"code":"ad_law_review","display_name":"广告法审核"}]'),
  ('visual_designer', '视觉设计', '小美', 0, 'mcp__tallow__delegate_visual_designer', 'tallow', 5,
   '[{"code":"mcp__tallow__generate_media","display_name":"生成图片"},{"code":"mcp__tallow__edit_image","display_name":"编辑图片"}]',
   '[{"code":"poster_design","display_name":"海报设计"},{"code":"cover_design","display_name":"封面设计"}]');
)SQL"},
      {10, "report_artifacts", R"SQL(
CREATE TABLE report_artifacts (
  id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  session_id TEXT REFERENCES chat_sessions(id) ON DELETE SET NULL,
  file_name TEXT NOT NULL,
  content TEXT NOT NULL,
  size_bytes INTEGER NOT NULL,
  created_at INTEGER NOT NULL
);
CREATE INDEX report_artifacts_by_user ON report_artifacts(user_id, created_at);
CREATE TABLE report_open_tickets (
  ticket_hash TEXT PRIMARY KEY,
  artifact_id TEXT NOT NULL REFERENCES report_artifacts(id) ON DELETE CASCADE,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  created_at INTEGER NOT NULL,
  expires_at INTEGER NOT NULL
);
CREATE INDEX report_open_tickets_by_expiry ON report_open_tickets(expires_at);
)SQL"},
      {11, "content_records", R"SQL(
CREATE TABLE content_topics (
  id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  title TEXT NOT NULL,
  source TEXT NOT NULL,
  reason TEXT,
  score REAL NOT NULL DEFAULT 0,
  status TEXT NOT NULL CHECK (status IN ('idea', 'selected', 'generated', 'published')),
  priority INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL
);
CREATE INDEX content_topics_by_user ON content_topics(user_id, created_at);
CREATE TABLE content_items (
  id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  topic_id TEXT REFERENCES content_topics(id) ON DELETE SET NULL,
  title TEXT NOT NULL,
  body TEXT NOT NULL DEFAULT '',
  brief TEXT NOT NULL DEFAULT '',
  platform_code TEXT NOT NULL,
  content_type TEXT NOT NULL CHECK (content_type IN ('copy', 'image_text', 'video')),
  industry_pack_code TEXT,
  target_language TEXT NOT NULL DEFAULT 'zh-CN',
  version INTEGER NOT NULL DEFAULT 1,
  status TEXT NOT NULL CHECK (status IN ('draft', 'pending_review', 'approved', 'rejected', 'published')),
  gate_report TEXT,
  cover TEXT,
  factual_review_enabled INTEGER NOT NULL DEFAULT 0,
  ai_generated INTEGER NOT NULL DEFAULT 1,
  media_refs TEXT NOT NULL DEFAULT '[]',
  created_at INTEGER NOT NULL,
  approved_at INTEGER,
  updated_at INTEGER NOT NULL
);
CREATE INDEX content_items_by_user ON content_items(user_id, created_at);
CREATE TABLE content_codes (
  content_id TEXT PRIMARY KEY REFERENCES content_items(id) ON DELETE CASCADE,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  code TEXT NOT NULL UNIQUE,
  status TEXT NOT NULL CHECK (status IN ('pending', 'active', 'expired', 'archived')),
  target_url TEXT NOT NULL DEFAULT '',
  utm_params TEXT NOT NULL DEFAULT '{}',
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL
);
)SQL"},
      {12, "publishing", R"SQL(
-- Which account published, the task doing it and the approval it waits for.
ALTER TABLE publish_records ADD COLUMN account_id TEXT;
ALTER TABLE publish_records ADD COLUMN task_id TEXT;
ALTER TABLE publish_records ADD COLUMN approval_form_id TEXT;
-- What the platform answers a metrics read of this post instead of figures: the
-- stand-in for a post deleted on the platform.
ALTER TABLE publish_records ADD COLUMN metrics_error TEXT;
CREATE INDEX publish_records_by_task ON publish_records(task_id);
CREATE INDEX publish_records_by_form ON publish_records(approval_form_id);
-- What the platform says when asked to publish this item: the stand-in for the
-- platform's own content review (null: it accepts).
ALTER TABLE content_items ADD COLUMN platform_refusal TEXT;
CREATE TABLE content_calendar (
  id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  kind TEXT NOT NULL CHECK (kind IN ('publication', 'event')),
  status TEXT NOT NULL CHECK (status IN ('planned', 'published', 'canceled')),
  scheduled_at INTEGER NOT NULL,
  title TEXT,
  platform_code TEXT,
  event_type TEXT,
  content_id TEXT,
  record_id TEXT,
  created_at INTEGER NOT NULL
);
CREATE INDEX content_calendar_by_user ON content_calendar(user_id, scheduled_at);
CREATE INDEX content_calendar_by_record ON content_calendar(record_id);
)SQL"},
      {13, "content_versions", R"SQL(
-- The stored snapshot object of each version of a content item, kept exactly as
-- written: the item's reference records the SHA-256 of these bytes.
CREATE TABLE content_snapshots (
  artifact_id TEXT PRIMARY KEY,
  content_id TEXT NOT NULL REFERENCES content_items(id) ON DELETE CASCADE,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  version INTEGER NOT NULL,
  path TEXT NOT NULL,
  object TEXT NOT NULL,
  created_at INTEGER NOT NULL
);
CREATE INDEX content_snapshots_by_content ON content_snapshots(content_id, version);
)SQL"},
      {14, "strategy", R"SQL(
-- Every weight a topic has had; the highest version is the one in effect.
CREATE TABLE strategy_weight_versions (
  id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  topic_id TEXT NOT NULL REFERENCES content_topics(id) ON DELETE CASCADE,
  version INTEGER NOT NULL,
  weight INTEGER NOT NULL,
  dimension TEXT NOT NULL,
  reason TEXT,
  suggestion_id TEXT,
  created_at INTEGER NOT NULL,
  UNIQUE (topic_id, version)
);
CREATE INDEX strategy_weight_versions_by_user ON strategy_weight_versions(user_id, topic_id);
-- Counts rather than rates: rates and the p value are derived on read, exactly.
CREATE TABLE strategy_ab_tests (
  id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  variant_a_content_id TEXT NOT NULL,
  variant_b_content_id TEXT NOT NULL,
  metric TEXT NOT NULL CHECK (metric IN ('click_rate', 'lead_rate', 'consultation_rate')),
  range_days INTEGER NOT NULL,
  min_sample INTEGER NOT NULL,
  sample_a INTEGER NOT NULL DEFAULT 0,
  sample_b INTEGER NOT NULL DEFAULT 0,
  hits_a INTEGER NOT NULL DEFAULT 0,
  hits_b INTEGER NOT NULL DEFAULT 0,
  winner TEXT CHECK (winner IN ('a', 'b')),
  status TEXT NOT NULL CHECK (status IN ('running', 'completed')),
  created_at INTEGER NOT NULL,
  evaluated_at INTEGER,
  ended_at INTEGER
);
CREATE INDEX strategy_ab_tests_by_user ON strategy_ab_tests(user_id, created_at);
CREATE TABLE strategy_suggestions (
  id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  type TEXT NOT NULL CHECK (type IN ('feedback', 'ab', 'rhythm', 'pdca')),
  title TEXT NOT NULL,
  status TEXT NOT NULL CHECK (status IN ('pending', 'adopted', 'dismissed', 'rolled_back')),
  detail TEXT NOT NULL DEFAULT '{}',
  -- What adopting a feedback suggestion replaced: [{topic_id, previous_weight}], so a
  -- rollback restores the weights in effect at adoption rather than at generation.
  applied TEXT,
  created_at INTEGER NOT NULL,
  adopted_at INTEGER,
  dismissed_at INTEGER,
  rolled_back_at INTEGER
);
CREATE INDEX strategy_suggestions_by_user ON strategy_suggestions(user_id, created_at);
)SQL"},
      {15, "leads_and_tracking", R"SQL(
-- The lead pool of one account. Everything here but the status, the owner and the
-- unsubscribe mark comes from strangers through public forms and tracked events.
CREATE TABLE leads (
  id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  customer_id TEXT NOT NULL,
  name TEXT,
  phone TEXT,
  phone_masked TEXT,
  source_content_id TEXT,
  source_code TEXT,
  channel TEXT NOT NULL,
  status TEXT NOT NULL CHECK (status IN ('new', 'following', 'converted', 'lost')),
  score INTEGER NOT NULL DEFAULT 0,
  score_grade TEXT NOT NULL DEFAULT 'low' CHECK (score_grade IN ('high', 'medium', 'low')),
  score_reasons TEXT NOT NULL DEFAULT '[]',
  assigned_to TEXT,
  tags TEXT NOT NULL DEFAULT '[]',
  asset_id TEXT,
  variant TEXT,
  unsubscribed_at INTEGER,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL
);
CREATE INDEX leads_by_user ON leads(user_id, created_at);
-- Every tracked audience action. Impressions and clicks arrive in batches, so one row
-- may stand for `quantity` actions; a lead's own actions are single rows tied to it.
-- The attribution report, its drill-down and a lead's behaviour trail all read here,
-- so their figures agree by construction.
CREATE TABLE tracking_events (
  id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  event_type TEXT NOT NULL,
  content_id TEXT,
  code TEXT,
  channel TEXT NOT NULL,
  source TEXT NOT NULL,
  lead_id TEXT REFERENCES leads(id) ON DELETE SET NULL,
  quantity INTEGER NOT NULL DEFAULT 1 CHECK (quantity > 0),
  occurred_at INTEGER NOT NULL
);
CREATE INDEX tracking_events_by_user ON tracking_events(user_id, occurred_at);
CREATE INDEX tracking_events_by_lead ON tracking_events(lead_id, occurred_at);
)SQL"},
      {16, "capture_assets", R"SQL(
-- The entries that catch leads: landing pages, live QR codes and the like. A slug is
-- the public path of the page or scan address, unique across the whole service since
-- those addresses carry no account.
CREATE TABLE capture_assets (
  id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  type TEXT NOT NULL CHECK (type IN ('wecom', 'landing_page', 'mini_program', 'phone', 'qr_code')),
  slug TEXT UNIQUE,
  status TEXT NOT NULL CHECK (status IN ('active', 'draft', 'paused')),
  config TEXT NOT NULL DEFAULT '{}',
  page_hash TEXT,
  -- Live QR codes: scans counted per target, in target order (JSON array of integers).
  target_used TEXT NOT NULL DEFAULT '[]',
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL
);
CREATE INDEX capture_assets_by_user ON capture_assets(user_id, created_at);
)SQL"},
      {17, "followup", R"SQL(
-- The platform user a lead came from on a direct-message channel, so a sequence step
-- without its own recipient reaches the lead where it was met.
ALTER TABLE leads ADD COLUMN dm_user_id TEXT;
-- The outside platform's users that direct messages can reach (the stand-in's
-- directory, looked up by id or by @username).
CREATE TABLE dm_directory (
  user_id TEXT PRIMARY KEY,
  username TEXT NOT NULL,
  display_name TEXT NOT NULL,
  avatar_url TEXT
);
CREATE INDEX dm_directory_by_username ON dm_directory(lower(username));
-- A platform account used as a direct-message channel. Only the relation is kept:
-- the login state stays with the account's authorisation.
CREATE TABLE dm_bindings (
  id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  channel_code TEXT NOT NULL,
  account_id TEXT NOT NULL REFERENCES platform_accounts(id) ON DELETE CASCADE,
  status TEXT NOT NULL CHECK (status IN ('active', 'disabled')),
  created_at INTEGER NOT NULL,
  UNIQUE (account_id, channel_code)
);
-- The account's conversations live with the account on the platform, so they
-- outlive an unbinding and show again when the account is bound anew.
CREATE TABLE dm_messages (
  id TEXT PRIMARY KEY,
  account_id TEXT NOT NULL REFERENCES platform_accounts(id) ON DELETE CASCADE,
  peer_id TEXT NOT NULL,
  direction TEXT NOT NULL,
  text TEXT NOT NULL,
  created_at INTEGER NOT NULL
);
CREATE INDEX dm_messages_by_peer ON dm_messages(account_id, peer_id, created_at);
CREATE TABLE dm_sequences (
  id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  status TEXT NOT NULL CHECK (status IN ('draft', 'active', 'paused')),
  dsl TEXT NOT NULL,
  version INTEGER NOT NULL DEFAULT 1,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL
);
-- A lead walking through one sequence. The definition is copied in at enrolment, so
-- editing the sequence never changes a plan already under way.
CREATE TABLE dm_enrollments (
  id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  sequence_id TEXT NOT NULL REFERENCES dm_sequences(id) ON DELETE CASCADE,
  lead_id TEXT NOT NULL REFERENCES leads(id) ON DELETE CASCADE,
  sequence_name TEXT NOT NULL,
  dsl TEXT NOT NULL,
  version INTEGER NOT NULL,
  status TEXT NOT NULL CHECK (status IN ('running', 'completed', 'exited', 'failed')),
  current_step INTEGER NOT NULL DEFAULT 0,
  next_run_at INTEGER,
  exit_reason TEXT,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL
);
CREATE INDEX dm_enrollments_by_lead ON dm_enrollments(lead_id, created_at);
CREATE INDEX dm_enrollments_due ON dm_enrollments(status, next_run_at);
)SQL"},
      {18, "attribution", R"SQL(
-- Identifiers made on the identifier page: unlike a content item's own code they name
-- a platform and a channel, and may point at content the service does not store.
CREATE TABLE attribution_codes (
  code TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  content_id TEXT NOT NULL,
  content_title TEXT,
  platform TEXT NOT NULL,
  channel TEXT NOT NULL,
  status TEXT NOT NULL CHECK (status IN ('pending', 'active', 'expired', 'archived')),
  target_url TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL
);
CREATE INDEX attribution_codes_by_user ON attribution_codes(user_id, created_at);
-- The file an export task produced, kept for its download.
CREATE TABLE attribution_exports (
  task_id TEXT PRIMARY KEY REFERENCES tasks(id) ON DELETE CASCADE,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  dataset TEXT NOT NULL,
  body TEXT NOT NULL,
  created_at INTEGER NOT NULL
);
CREATE INDEX tracking_events_by_code ON tracking_events(code);
)SQL"},
      {19, "billing", R"SQL(
-- Money is kept as integer millionths of a yuan (micros) and written out as decimal
-- strings, so no amount ever passes through floating point.
CREATE TABLE billing_accounts (
  user_id TEXT PRIMARY KEY REFERENCES users(id) ON DELETE CASCADE,
  recharge_micros INTEGER NOT NULL DEFAULT 0 CHECK (recharge_micros >= 0),
  subscription_micros INTEGER NOT NULL DEFAULT 0 CHECK (subscription_micros >= 0),
  consumed_micros INTEGER NOT NULL DEFAULT 0 CHECK (consumed_micros >= 0),
  updated_at INTEGER NOT NULL
);
CREATE TABLE payment_orders (
  id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  out_trade_no TEXT NOT NULL UNIQUE,
  order_type TEXT NOT NULL CHECK (order_type IN ('credit_pack', 'subscription')),
  plan_code TEXT REFERENCES subscription_plans(code),
  channel TEXT NOT NULL CHECK (channel IN ('alipay', 'wechat_pay')),
  amount_micros INTEGER NOT NULL CHECK (amount_micros > 0),
  -- What paying credits: the amount for a recharge, the plan's grant for a subscription.
  grant_micros INTEGER NOT NULL CHECK (grant_micros >= 0),
  status TEXT NOT NULL
    CHECK (status IN ('pending', 'paid', 'closed', 'refunding', 'partially_refunded', 'refunded')),
  refunded_micros INTEGER NOT NULL DEFAULT 0 CHECK (refunded_micros >= 0),
  channel_txn_id TEXT,
  idempotency_key TEXT NOT NULL,
  -- The 模拟支付 page's address carries a random token; only its hash is kept.
  pay_token_hash TEXT UNIQUE,
  created_at INTEGER NOT NULL,
  expires_at INTEGER NOT NULL,
  paid_at INTEGER,
  closed_at INTEGER,
  UNIQUE (user_id, idempotency_key)
);
CREATE INDEX payment_orders_by_user ON payment_orders(user_id, created_at);
CREATE INDEX payment_orders_by_paid ON payment_orders(paid_at);
CREATE TABLE gift_entries (
  id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  source TEXT NOT NULL CHECK (source IN ('signup', 'first_recharge', 'monthly', 'campaign', 'compensation', 'admin')),
  remark TEXT,
  amount_micros INTEGER NOT NULL CHECK (amount_micros >= 0),
  granted_micros INTEGER NOT NULL CHECK (granted_micros >= 0),
  used_micros INTEGER NOT NULL DEFAULT 0 CHECK (used_micros >= 0),
  expires_at INTEGER,
  created_at INTEGER NOT NULL
);
CREATE INDEX gift_entries_by_user ON gift_entries(user_id, created_at);
CREATE TABLE refund_requests (
  id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  kind TEXT NOT NULL CHECK (kind IN ('recharge', 'subscription')),
  order_no TEXT NOT NULL,
  amount_micros INTEGER NOT NULL CHECK (amount_micros > 0),
  status TEXT NOT NULL
    CHECK (status IN ('pending', 'approved', 'processing', 'succeeded', 'rejected', 'failed')),
  reason TEXT NOT NULL,
  idempotency_key TEXT NOT NULL,
  channel_refund_no TEXT,
  approval_id TEXT REFERENCES approval_forms(id) ON DELETE SET NULL,
  requested_at INTEGER NOT NULL,
  decided_at INTEGER,
  completed_at INTEGER,
  UNIQUE (user_id, idempotency_key)
);
CREATE INDEX refund_requests_by_user ON refund_requests(user_id, requested_at);
CREATE INDEX refund_requests_by_status ON refund_requests(status, requested_at);
-- Which paid orders a refund draws on, newest first, and how much from each.
CREATE TABLE refund_request_orders (
  refund_id TEXT NOT NULL REFERENCES refund_requests(id) ON DELETE CASCADE,
  order_id TEXT NOT NULL REFERENCES payment_orders(id) ON DELETE CASCADE,
  amount_micros INTEGER NOT NULL CHECK (amount_micros > 0),
  PRIMARY KEY (refund_id, order_id)
);
-- Model use per user, UTC day and billing item: what the user was charged and what it
-- cost the platform.
CREATE TABLE usage_daily (
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  stat_date TEXT NOT NULL,
  billing_item TEXT NOT NULL CHECK (billing_item IN ('dialogue', 'text', 'image', 'video')),
  quantity INTEGER NOT NULL DEFAULT 0 CHECK (quantity >= 0),
  charged_micros INTEGER NOT NULL DEFAULT 0 CHECK (charged_micros >= 0),
  cost_micros INTEGER NOT NULL DEFAULT 0 CHECK (cost_micros >= 0),
  record_count INTEGER NOT NULL DEFAULT 0 CHECK (record_count >= 0),
  PRIMARY KEY (user_id, stat_date, billing_item)
);
CREATE INDEX usage_daily_by_date ON usage_daily(stat_date);
CREATE TABLE payment_channels (
  channel TEXT PRIMARY KEY CHECK (channel IN ('alipay', 'wechat_pay')),
  available INTEGER NOT NULL DEFAULT 1,
  reason TEXT,
  sort_order INTEGER NOT NULL
);
CREATE TABLE reconciliation_runs (
  id TEXT PRIMARY KEY,
  task_id TEXT REFERENCES tasks(id) ON DELETE SET NULL,
  started_at INTEGER NOT NULL,
  checked_at INTEGER,
  checked_accounts INTEGER NOT NULL DEFAULT 0,
  duration_ms INTEGER NOT NULL DEFAULT 0,
  differences_json TEXT NOT NULL DEFAULT '[]'
);
CREATE INDEX reconciliation_runs_by_check ON reconciliation_runs(checked_at);
-- What each payment channel reports having settled per UTC day, which the daily
-- reconciliation holds against the paid orders of that day.
CREATE TABLE channel_settlements (
  channel TEXT NOT NULL CHECK (channel IN ('alipay', 'wechat_pay')),
  stat_date TEXT NOT NULL,
  amount_micros INTEGER NOT NULL CHECK (amount_micros >= 0),
  order_count INTEGER NOT NULL CHECK (order_count >= 0),
  PRIMARY KEY (channel, stat_date)
);
-- One row: whether a difference has paused new billable calls.
CREATE TABLE billing_state (
  id INTEGER PRIMARY KEY CHECK (id = 1),
  halted INTEGER NOT NULL DEFAULT 0,
  halted_reason TEXT,
  halted_at INTEGER
);
INSERT INTO billing_state(id, halted) VALUES (1, 0);
INSERT INTO payment_channels(channel, available, reason, sort_order) VALUES
  ('alipay', 1, NULL, 1), ('wechat_pay', 1, NULL, 2);
)SQL"},
      {22, "refund_channel_due", R"SQL(
-- When the payment channel reports an accepted refund finished on its own; without it
-- (its report was lost) only a sync of the result completes the refund.
ALTER TABLE refund_requests ADD COLUMN channel_due_at INTEGER;
)SQL"},
      {23, "models", R"SQL(
-- The AI models the service calls, by role. Call parameters are one JSON object.
CREATE TABLE models (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  provider TEXT NOT NULL,
  model_id TEXT NOT NULL,
  model_role TEXT NOT NULL CHECK (model_role IN ('main', 'generation', 'embedding')),
  capabilities_json TEXT NOT NULL DEFAULT '[]',
  enabled INTEGER NOT NULL DEFAULT 1,
  is_default INTEGER NOT NULL DEFAULT 0,
  config_json TEXT NOT NULL DEFAULT '{}',
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL
);
-- At most one default per role, whatever a writer forgets.
CREATE UNIQUE INDEX models_one_default_per_role ON models(model_role) WHERE is_default = 1;
-- Connection fields; a secret's value is only ever stored sealed (AES-256-GCM).
CREATE TABLE model_fields (
  model_id TEXT NOT NULL REFERENCES models(id) ON DELETE CASCADE,
  position INTEGER NOT NULL,
  field_key TEXT NOT NULL,
  secret INTEGER NOT NULL,
  plain_value TEXT,
  sealed_value TEXT,
  CHECK (secret = 0 OR plain_value IS NULL),
  PRIMARY KEY (model_id, field_key)
);
)SQL"},
      {24, "prompt_versions", R"SQL(
-- Stored versions of the editable prompts. A save or a rollback only ever adds a row;
-- the newest row of a key is the text in effect, and no key's row is changed or removed.
CREATE TABLE prompt_versions (
  prompt_key TEXT NOT NULL,
  version INTEGER NOT NULL CHECK (version >= 1),
  content TEXT NOT NULL,
  digest TEXT NOT NULL,
  created_by TEXT,
  created_at INTEGER NOT NULL,
  PRIMARY KEY (prompt_key, version)
);
CREATE TRIGGER prompt_versions_no_update BEFORE UPDATE ON prompt_versions
BEGIN SELECT RAISE(ABORT, 'prompt versions are append-only'); END;
CREATE TRIGGER prompt_versions_no_delete BEFORE DELETE ON prompt_versions
BEGIN SELECT RAISE(ABORT, 'prompt versions are append-only'); END;
)SQL"},
      {25, "skills_and_tools", R"SQL(
-- Runtime tools the agent calls and the skills (procedures, some with scripts) it
-- follows. Both are defined by the service; administrators only switch them.
CREATE TABLE agent_tools (
  code TEXT PRIMARY KEY,
  display_name TEXT NOT NULL,
  model_id TEXT,
  description TEXT NOT NULL,
  category TEXT NOT NULL,
  capabilities TEXT NOT NULL DEFAULT '[]',
  credential_env TEXT,
  version INTEGER NOT NULL DEFAULT 1,
  enabled INTEGER NOT NULL DEFAULT 1,
  sort_order INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE agent_skills (
  name TEXT PRIMARY KEY,
  display_name TEXT NOT NULL,
  description TEXT NOT NULL,
  layer TEXT NOT NULL,
  stage TEXT NOT NULL,
  platforms TEXT NOT NULL DEFAULT '[]',
  script_count INTEGER NOT NULL DEFAULT 0 CHECK (script_count >= 0),
  execution_channel TEXT,
  required_tools TEXT NOT NULL DEFAULT '[]',
  -- A fixed generation skill backs the generation chain itself and cannot be switched off.
  fixed INTEGER NOT NULL DEFAULT 0,
  version INTEGER NOT NULL DEFAULT 1,
  enabled INTEGER NOT NULL DEFAULT 1,
  sort_order INTEGER NOT NULL DEFAULT 0
);
)SQL"},
      {26, "price_versions", R"SQL(
-- The current price per model code and billing item; every change overwrites the row
-- and raises its version. Amounts in micros.
CREATE TABLE price_versions (
  id TEXT PRIMARY KEY,
  model_code TEXT NOT NULL,
  billing_item TEXT NOT NULL CHECK (billing_item IN ('dialogue', 'text', 'image', 'video')),
  version INTEGER NOT NULL DEFAULT 1 CHECK (version >= 1),
  input_micros INTEGER NOT NULL DEFAULT 0 CHECK (input_micros >= 0),
  output_micros INTEGER NOT NULL DEFAULT 0 CHECK (output_micros >= 0),
  cached_input_micros INTEGER NOT NULL DEFAULT 0 CHECK (cached_input_micros >= 0),
  unit_micros INTEGER NOT NULL DEFAULT 0 CHECK (unit_micros >= 0),
  cost_input_micros INTEGER NOT NULL DEFAULT 0 CHECK (cost_input_micros >= 0),
  cost_output_micros INTEGER NOT NULL DEFAULT 0 CHECK (cost_output_micros >= 0),
  cost_cached_input_micros INTEGER NOT NULL DEFAULT 0 CHECK (cost_cached_input_micros >= 0),
  cost_unit_micros INTEGER NOT NULL DEFAULT 0 CHECK (cost_unit_micros >= 0),
  effective_from INTEGER NOT NULL,
  status TEXT NOT NULL DEFAULT 'active',
  updated_by TEXT,
  UNIQUE (model_code, billing_item)
);
)SQL"},
      {27, "audit_log", R"SQL(
-- Allow and deny decisions on audited actions. Names and texts are copied in, not
-- referenced, so an entry outlives the user, the record and the request it speaks of.
CREATE TABLE audit_log (
  id TEXT PRIMARY KEY,
  created_at INTEGER NOT NULL,
  action TEXT NOT NULL,
  actor_name TEXT NOT NULL,
  actor_channel TEXT NOT NULL,
  ip_address TEXT,
  device TEXT,
  target_type TEXT NOT NULL,
  target_id TEXT NOT NULL,
  decision TEXT NOT NULL CHECK (decision IN ('allowed', 'denied')),
  error_code TEXT,
  outcome TEXT,
  request_id TEXT,
  before_json TEXT,
  after_json TEXT
);
CREATE INDEX audit_log_newest ON audit_log(created_at DESC, id);
CREATE INDEX audit_log_action ON audit_log(action, created_at DESC);
-- The trail is evidence: nothing may rewrite or remove an entry.
CREATE TRIGGER audit_log_no_update BEFORE UPDATE ON audit_log
BEGIN SELECT RAISE(ABORT, 'audit entries are append-only'); END;
CREATE TRIGGER audit_log_no_delete BEFORE DELETE ON audit_log
BEGIN SELECT RAISE(ABORT, 'audit entries are append-only'); END;
)SQL"},
      {28, "industry_packs", R"SQL(
-- Industry packs: the presets an industry swaps into the common layer. The current and
-- every earlier preset are kept per version, so a rollout can serve the previous one and
-- a rollback can bring it back.
CREATE TABLE industry_packs (
  code TEXT PRIMARY KEY,
  status TEXT NOT NULL DEFAULT 'disabled' CHECK (status IN ('enabled', 'disabled')),
  version INTEGER NOT NULL DEFAULT 1 CHECK (version >= 1),
  previous_version INTEGER,
  rollout_percent INTEGER NOT NULL DEFAULT 0 CHECK (rollout_percent BETWEEN 0 AND 100),
  sort_order INTEGER NOT NULL DEFAULT 0,
  updated_at INTEGER NOT NULL
);
CREATE TABLE industry_pack_versions (
  pack_code TEXT NOT NULL REFERENCES industry_packs(code) ON DELETE CASCADE,
  version INTEGER NOT NULL,
  name TEXT NOT NULL,
  description TEXT NOT NULL,
  preset_json TEXT NOT NULL,
  required_adapters_json TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  PRIMARY KEY (pack_code, version)
);
-- What each lead-capture channel adapter can do: a channel serves a pack only when it
-- can both send and report receipts.
CREATE TABLE catch_channel_capabilities (
  channel_key TEXT NOT NULL,
  capability TEXT NOT NULL CHECK (capability IN ('send', 'receipt')),
  PRIMARY KEY (channel_key, capability)
);
-- The tracked content events and the envelope versions the event gateway accepts.
-- Events are only ever added.
CREATE TABLE event_definitions (
  code TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  category TEXT NOT NULL CHECK (category IN ('base', 'industry')),
  industry_codes_json TEXT NOT NULL DEFAULT '[]',
  key_fields_json TEXT NOT NULL DEFAULT '[]',
  description TEXT NOT NULL,
  sort_order INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE event_schema_versions (
  version INTEGER PRIMARY KEY,
  is_current INTEGER NOT NULL DEFAULT 0,
  supported INTEGER NOT NULL DEFAULT 1
);
)SQL"},
      {29, "compliance_and_publish_policies", R"SQL(
-- The content gate's rules and the publish policy matrix: one document each, replaced
-- whole on every save. The lists are JSON arrays of text.
CREATE TABLE compliance_rules (
  id INTEGER PRIMARY KEY CHECK (id = 1),
  version INTEGER NOT NULL,
  enabled INTEGER NOT NULL DEFAULT 1,
  updated_at INTEGER,
  updated_by TEXT,
  ad_law_patterns TEXT NOT NULL DEFAULT '[]',
  allowed_media_sources TEXT NOT NULL DEFAULT '[]',
  ai_label_required_types TEXT NOT NULL DEFAULT '[]',
  ai_label_terms TEXT NOT NULL DEFAULT '[]',
  manual_content_types TEXT NOT NULL DEFAULT '[]',
  manual_industries TEXT NOT NULL DEFAULT '[]'
);
CREATE TABLE publish_policy_document (
  id INTEGER PRIMARY KEY CHECK (id = 1),
  version INTEGER NOT NULL,
  default_policy TEXT NOT NULL CHECK (default_policy IN ('approval', 'auto')),
  updated_at INTEGER,
  updated_by TEXT
);
CREATE TABLE publish_policy_rules (
  id TEXT PRIMARY KEY,
  position INTEGER NOT NULL,
  platform_code TEXT NOT NULL,
  content_type TEXT NOT NULL,
  channel TEXT NOT NULL,
  account_risk TEXT NOT NULL CHECK (account_risk IN ('*', 'low', 'medium', 'high')),
  policy TEXT NOT NULL CHECK (policy IN ('approval', 'auto')),
  enabled INTEGER NOT NULL,
  version INTEGER NOT NULL,
  UNIQUE (platform_code, content_type, channel, account_risk)
);
)SQL"},
      {30, "platform_registry", R"SQL(
-- The registry gains lead-capture channels, an id for paths, a change time and the
-- credential fields a third party presets. The defaults keep older inserts (code,
-- name, category, sort_order) working.
CREATE TABLE platform_options_next (
  id TEXT NOT NULL UNIQUE DEFAULT ('plt_' || lower(hex(randomblob(8)))),
  code TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  category TEXT NOT NULL CHECK (category IN ('content_platform', 'catch_channel', 'third_party')),
  sort_order INTEGER NOT NULL CHECK (sort_order >= 0),
  updated_at INTEGER NOT NULL DEFAULT 0,
  credential_fields TEXT NOT NULL DEFAULT '[]'
);
INSERT INTO platform_options_next(code, name, category, sort_order)
  SELECT code, name, category, sort_order FROM platform_options;
DROP TABLE platform_options;
ALTER TABLE platform_options_next RENAME TO platform_options;
)SQL"},
      {31, "credentials", R"SQL(
CREATE TABLE credentials (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  platform_code TEXT NOT NULL,
  status TEXT NOT NULL CHECK (status IN ('active', 'disabled')),
  rotated_at INTEGER,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL
);
-- Secret values are sealed per credential and key; plain_value holds the others.
CREATE TABLE credential_fields (
  credential_id TEXT NOT NULL REFERENCES credentials(id) ON DELETE CASCADE,
  position INTEGER NOT NULL,
  field_key TEXT NOT NULL,
  secret INTEGER NOT NULL,
  plain_value TEXT,
  sealed_value TEXT,
  PRIMARY KEY (credential_id, field_key)
);
-- A change waiting for its approval form: the edit as it will be applied, new secrets
-- already sealed, so the form itself never carries one.
CREATE TABLE credential_changes (
  form_id TEXT PRIMARY KEY,
  credential_id TEXT NOT NULL REFERENCES credentials(id) ON DELETE CASCADE,
  kind TEXT NOT NULL CHECK (kind IN ('rotate', 'revoke', 'restore', 'delete')),
  name TEXT,
  status TEXT,
  fields_json TEXT,
  created_at INTEGER NOT NULL
);
CREATE INDEX credential_changes_by_credential ON credential_changes(credential_id);
)SQL"},
  };
  // New schema changes go in as new entries with an unused version number. Their place in the
  // vector decides when they run relative to the others. A recorded version is skipped by its
  // number alone. Editing the SQL or the name of an entry that a database has already applied
  // therefore changes nothing in that database. A fresh database, by contrast, runs the edited
  // text, and the two would end up with different schemas under the same recorded versions.
  return migrations;
}

// Takes the list as a parameter rather than calling schema_migrations() itself, so any list of
// entries can be applied to the given connection, in the order the list holds them. Returns true
// only when schema_migrations held no rows at the start of the call, which is the case for a newly
// created database file. On a database with at least one recorded version it returns false, even
// if this call went on to apply further versions. Bookkeeping and scripts share the one connection
// passed in.
bool apply_migrations(Connection& conn, const std::vector<Migration>& migrations) {
  // IF NOT EXISTS lets this statement run on every start. The first call on an empty database
  // creates the bookkeeping table, and later calls leave the table and its rows untouched. Because
  // version is the primary key, the table holds at most one row per version. This statement runs
  // before and outside the per-entry transactions below, so the table exists before any version
  // check reads it.
  conn.exec(
      "CREATE TABLE IF NOT EXISTS schema_migrations ("
      " version INTEGER PRIMARY KEY, name TEXT NOT NULL, applied_at TEXT NOT NULL)");
  // Counted once, before the loop, so the rows inserted below do not change the answer. For
  // example, on a fresh file the table was created just above and the count is 0, so was_new is
  // true. A second start then finds one row per version applied the first time, so the count is
  // above 0 and was_new is false. This holds even if the list has since gained entries that this
  // call will apply.
  bool was_new = conn.scalar("SELECT COUNT(*) FROM schema_migrations") == 0;
  // Entries run in vector order, not sorted by version number. The loop needs neither consecutive
  // nor ascending numbers. For each entry it only asks whether that entry's own version already
  // has a row. An entry placed earlier in the vector runs earlier, even if its number is higher
  // than a later one's.
  for (const auto& m : migrations) {
    // One transaction per entry, opened before the version check. The check, the script and the
    // row that records it form one unit. Versions committed in earlier iterations stay committed
    // whatever happens to this one.
    Transaction tx(conn);
    // Checked inside the write lock, so two processes starting at once apply it once.
    if (conn.scalar("SELECT COUNT(*) FROM schema_migrations WHERE version = ?", m.version) > 0) {
      // Skipping by number means the stored name and the script text are never compared with the
      // entry. If a version appears twice in the list, the second entry is skipped as well,
      // because the first one already inserted and committed its row earlier in this loop. A
      // skipped entry leaves the transaction scope without calling commit.
      continue;
    }
    // The whole script goes in one call, including its many statements, trigger bodies with their
    // own semicolons, and SQL comments. As a result, every table, index, seed row and trigger a
    // script creates lands inside the same transaction as the row that records its version.
    conn.exec(m.sql);
    // Recording the version in the same transaction and after the script means a version gets a
    // row only when the script's call returned and the unit was committed. applied_at comes from
    // SQLite's own clock in UTC, as text shaped like YYYY-MM-DDTHH:MM:SSZ. This function takes no
    // clock of its own, and nothing here reads the value back; only version drives the skip check.
    conn.run("INSERT INTO schema_migrations(version, name, applied_at) VALUES (?, ?, "
             "strftime('%Y-%m-%dT%H:%M:%SZ', 'now'))",
             m.version, m.name);
    // Committing here ends this version's unit before the next entry opens its own. Each version
    // therefore becomes durable on its own, and a problem in a later script cannot undo one that
    // was already committed. The next call picks up at the first listed version that still has no
    // row.
    tx.commit();
  }
  // Reports the state found before this call, not whether anything was applied. A caller that
  // needs to know whether new versions ran must compare the recorded rows itself.
  return was_new;
}

}  // namespace orvane
