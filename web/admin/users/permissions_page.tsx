import PlaceholderPage from "@/layout/placeholder_page";

export default function PermissionsPage() {
  return <PlaceholderPage title="权限" />;
}
