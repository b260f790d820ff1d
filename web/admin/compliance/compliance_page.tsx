import PlaceholderPage from "@/layout/placeholder_page";

export default function CompliancePage() {
  return <PlaceholderPage title="合规" />;
}
