import PlaceholderPage from "@/layout/placeholder_page";

export default function PublishPoliciesPage() {
  return <PlaceholderPage title="发布策略" />;
}
