#pragma once

namespace orvane {

class App;

// The audit log page's demo: some days of allow and deny decisions over content
// review, publishing, approvals, task retries, compliance and credential changes, by
// the demo users through the desktop app and the agent; entries with and without
// address and device, with an error code, an outcome or neither, and with before and
// after values or none. More than three pages of twenty. No secret appears in them.
void seed_audit_demo(App& app);

}  // namespace orvane
