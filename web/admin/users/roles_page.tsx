import PlaceholderPage from "@/layout/placeholder_page";

export default function RolesPage() {
  return <PlaceholderPage title="角色" />;
}
