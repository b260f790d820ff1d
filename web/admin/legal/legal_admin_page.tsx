import PlaceholderPage from "@/layout/placeholder_page";

export default function LegalAdminPage() {
  return <PlaceholderPage title="协议" />;
}
