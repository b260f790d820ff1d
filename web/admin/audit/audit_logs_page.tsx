import PlaceholderPage from "@/layout/placeholder_page";

export default function AuditLogsPage() {
  return <PlaceholderPage title="审计日志" />;
}
