import PlaceholderPage from "@/layout/placeholder_page";

export default function UsersPage() {
  return <PlaceholderPage title="用户" />;
}
